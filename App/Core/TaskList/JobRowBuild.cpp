#include "App/Core/TaskList/JobRowBuild.h"
#include "App/Core/TaskList/JobStatusTexts.h"

#include "App/Core/Base/FrameMessages.h"
#include "Common/ContentDigest.h"
#include "Common/TextHelpers.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace {

// The same decisions as StatusTexts::BT and ::Http, without the words.
JobActivity BTActivity(int status, bool paused)
{
    if (status == 5)
        return JobActivity::Other;
    if (paused)
        return JobActivity::Paused;
    return status == 4 || status == 8 ? JobActivity::Transferring : JobActivity::Other;
}

JobActivity HttpActivity(int status, bool paused)
{
    if (status == 3)
        return JobActivity::Other;
    if (paused)
        return JobActivity::Paused;
    return status == 1 || status == 2 ? JobActivity::Transferring : JobActivity::Other;
}

template <class T> bool SetValue(T& field, T value)
{
    const bool changed = field != value;
    field = std::move(value);
    return changed;
}

bool SetText(CInternedText& field, const CInternedText& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

// A row built again keeps the sort key made of it while what the key was made of is unchanged:
// the first-number key is the position alone, a column's key one of the row's values. A list
// whose rates all move then keys no row again while it is shown in the records' own order.
void ForgetKeyUnlessSame(CBTJobData& row, bool generationChanged, bool positionChanged,
                         bool anyChanged)
{
    const bool firstNumberKey = row.nKeyTag == -1;
    if (generationChanged || positionChanged || (anyChanged && !firstNumberKey))
        row.nKeyTag = -2;
}

// Sets every value a task row has from the task, whatever the object held before; true when
// something the row shows (what CBTJobData::IsEqual compares) changed. Texts are taken as the
// task's own handles, and a handle equal to the one held is not even written: a row whose rates
// move touches nothing but its numbers.
bool FillBTRow(CBTJobData& row, const CompactBTTask& t, bool v3)
{
    CBTJobData::Values& v = row.v;
    const bool generationChanged = SetValue(row.bV3, v3);
    const int position = v3 ? t.queuePosition - 1 : static_cast<int>(t.nIndex);
    const bool positionChanged = SetValue(row.nPosition, position);
    const int64_t priorityBefore = row.bV3 ? V3PriorityShown(v.nQueuePosition, v.nType) : 0;
    bool changed = generationChanged | positionChanged;
    changed |= SetValue(row.nTaskId, static_cast<int>(t.ID));
    changed |= SetValue(row.activity, BTActivity(t.Status, t.Is_Paused != 0));
    changed |= SetValue(v.nStatus, t.Status);
    changed |= SetValue(v.bPaused, t.Is_Paused != 0);
    changed |= SetValue(v.nProgress, t.Progress);
    changed |= SetValue(v.nDownloadRate, t.DL_Rate);
    changed |= SetValue(v.nUploadRate, t.UL_Rate);
    changed |= SetValue(v.nSeeds, t.Seed);
    changed |= SetValue(v.nPeers, t.Peer);
    changed |= SetValue(v.nRatingBits, std::bit_cast<uint32_t>(t.Rating));
    changed |= SetValue(v.nSize, t.Size);
    changed |= SetText(v.name, t.Name);
    changed |= SetText(v.startTime, t.Start_Time);
    changed |= SetText(v.finishTime, t.Finish_Time);
    changed |= SetText(v.timeLeft, t.Time_Left);
    static const CInternedText none;
    bool unshownChanged = SetValue(v.nType, v3 ? t.type : 0);
    unshownChanged |= SetValue(v.nQueuePosition, v3 ? t.queuePosition : 0);
    unshownChanged |= SetText(v.user, v3 ? t.user : none);
    if (v3)
        changed |= generationChanged || priorityBefore != V3PriorityShown(t.queuePosition, t.type);
    row.nSourceHash = 0;
    ForgetKeyUnlessSame(row, generationChanged, positionChanged, changed || unshownChanged);
    return changed;
}

template <class Row> void Append(JobRows& rows, Row&& row)
{
    rows.push_back(std::make_shared<std::decay_t<Row>>(std::forward<Row>(row)));
}

// The part of a task that its row shows: everything but the torrent details.
uint64_t BTRecordDigest(const CompactBTTask& t, uint64_t seed) { return t.Digest(seed); }

// A task row's digest: from the bytes the state decoder read the record from when it knows them
// (digested on the connection's reader thread), else from the record itself.
uint64_t BTRowDigest(const CTaskInfoArray& tasks, int list, int index, const CompactBTTask& t,
                     uint64_t seed)
{
    if (const uint64_t item = tasks.BTItemDigest(list, index)) {
        CContentDigest d(seed ^ 0xD1B54A32D192ED03ull);
        d.Add(&item, sizeof item);
        return d.Value();
    }
    return BTRecordDigest(t, seed);
}

template <class Record> uint64_t RecordDigest(const Record& record, uint64_t seed)
{
    CContentDigest d(seed);
    d.Add(&record, sizeof record);
    return d.Value();
}

// Takes the previous refresh's row of the same record, or builds one; the row remembers the
// digest either way.
template <class Build>
void AppendRow(JobRows& rows, CJobRowReuse* reuse, uint64_t hash, Build build)
{
    if (reuse) {
        bool sameRecord = false;
        if (JobRowPtr row = reuse->TakeFor(hash, nullptr, sameRecord)) {
            rows.push_back(std::move(row));
            return;
        }
    }
    Append(rows, build());
    rows.back()->nSourceHash = hash;
}

// A task row of either generation: the previous refresh's row of the same record as it is; else
// the shown row of the same task (see BTRowIdentity) built again in place; else a spare object,
// or a new one, filled whole. `fill` sets every field and tells whether what the row shows
// changed.
template <class Fill>
void AppendBTRow(JobRows& rows, CJobRowReuse* reuse, uint64_t hash, const BTRowIdentity& identity,
                 Fill fill)
{
    if (reuse) {
        bool sameRecord = false;
        JobRowPtr taken = reuse->TakeFor(hash, &identity, sameRecord);
        if (taken && sameRecord) {
            rows.push_back(std::move(taken));
            return;
        }
        if (taken) {
            auto row = std::static_pointer_cast<CBTJobData>(std::move(taken));
            const bool shownChanged = fill(*row);
            row->nSourceHash = hash;
            reuse->NoteRebuilt(*row, rows.size(), shownChanged);
            rows.push_back(std::move(row));
            return;
        }
    }
    std::shared_ptr<CBTJobData> row = reuse ? reuse->TakeSpareBT() : nullptr;
    if (!row)
        row = std::make_shared<CBTJobData>();
    fill(*row);
    row->nSourceHash = hash;
    rows.push_back(std::move(row));
}

// The parts of a task its row reads: the numbers, then the texts' handles.
constexpr size_t kReadParts[] = {0, 64, offsetof(CompactBTTask, Name),
                                 offsetof(CompactBTTask, moveFolder)};

// Ten thousand rows built again touch ten thousand records and row objects that the poll's other
// work has pushed out of the caches, and each wait for memory would follow the one before.
// Asking early for what a row a few records on will read lets the waits overlap.
void PrefetchAhead(const CTaskInfoArray& tasks, int list, int i, int count,
                   const CJobRowReuse* reuse)
{
    constexpr int kAhead = 4;
    if (i + kAhead < count) {
        if (const CompactBTTask* t = tasks.GetBTTask(i + kAhead, list)) {
            for (size_t offset : kReadParts)
                __builtin_prefetch(reinterpret_cast<const char*>(t) + offset);
        }
    }
    // The row is not read here, not even for its kind: that would wait for it. Asking for memory
    // past a smaller row's end is harmless.
    if (const CJobBaseData* row = reuse ? reuse->PlacedAhead(kAhead) : nullptr) {
        const auto start = reinterpret_cast<uintptr_t>(row);
        for (size_t offset = 0; offset < sizeof(CBTJobData); offset += 64)
            __builtin_prefetch(reinterpret_cast<const void*>(start + offset));
    }
}

int V2ListOfCategory(int category)
{
    switch (category) {
    case TRVCAT_ALL: return BT_LIST_ALL;
    case TRVCAT_ACTIVE: return BT_LIST_ACTIVE;
    case TRVCAT_DOWNLOADING: return BT_LIST_DOWNLOADING;
    case TRVCAT_INACTIVE: return BT_LIST_INACTIVE;
    case TRVCAT_COMPLETED: return BT_LIST_COMPLETED;
    case TRVCAT_PAUSED: return BT_LIST_PAUSED;
    default: return -1;
    }
}

// A row of each record of one list of a 0.0, 0.5 or 1.0 NAS; `seed` tells the lists' digests
// apart, `make` builds the row of a record that changed.
template <class At, class Make>
void AppendLegacyList(JobRows& rows, CJobRowReuse* reuse, int count, At at, uint64_t seed,
                      Make make)
{
    for (int i = 0; i < count; ++i)
        if (const auto* t = at(i))
            AppendRow(rows, reuse, RecordDigest(*t, seed), [t, &make] { return make(t); });
}

} // namespace

void BuildLegacyRows(int category, const CTaskInfoArray& tasks, JobRows& rows, CJobRowReuse* reuse)
{
    if (category == TRVCAT_RUN) {
        AppendLegacyList(
            rows, reuse, tasks.GetRunCount(), [&](int i) { return tasks.GetRunTask(i); }, 1,
            [](const tagTaskInfo_Run* t) {
                CJobDownloadData row;
                row.nId = static_cast<int>(t->nId);
                row.strName = GetRecordText(t->szName);
                row.strSize = GetRecordText(t->szSize);
                row.strProgress = GetRecordText(t->szProgress);
                row.strStatus = GetRecordText(t->szStatus);
                row.strSeedPeer = GetRecordText(t->szSeedPeer);
                row.strDownloadRate = GetRecordText(t->szDownloadRate);
                row.strUploadRate = GetRecordText(t->szUploadRate);
                row.strTimeLeft = GetRecordText(t->szTimeLeft);
                row.strShareRate = GetRecordText(t->szShareRate);
                row.strDht = GetRecordText(t->szDht);
                return row;
            });
    } else if (category == TRVCAT_PAUSED) {
        AppendLegacyList(
            rows, reuse, tasks.GetPauseCount(), [&](int i) { return tasks.GetPauseTask(i); }, 2,
            [](const tagTaskInfo_Pause* t) {
                CJobPauseData row;
                row.nId = static_cast<int>(t->nId);
                row.strName = GetRecordText(t->szName);
                row.strSize = GetRecordText(t->szSize);
                row.strProgress = GetRecordText(t->szProgress);
                row.strDownloadTotal = GetRecordText(t->szDownloadTotal);
                row.strUploadTotal = GetRecordText(t->szUploadTotal);
                row.strShareTime = GetRecordText(t->szShareTime);
                row.strStartTime = GetRecordText(t->szStartTime);
                row.strDht = GetRecordText(t->szDht);
                return row;
            });
    } else if (category == TRVCAT_FINISHED) {
        AppendLegacyList(
            rows, reuse, tasks.GetFinishCount(), [&](int i) { return tasks.GetFinishTask(i); }, 3,
            [](const tagTaskInfo_Finish* t) {
                CJobFinishData row;
                row.nId = static_cast<int>(t->nId);
                row.strName = GetRecordText(t->szName);
                row.strSize = GetRecordText(t->szSize);
                row.strFinishTime = GetRecordText(t->szFinishTime);
                row.strDownloadTotal = GetRecordText(t->szDownloadTotal);
                row.strUploadTotal = GetRecordText(t->szUploadTotal);
                row.strShareTime = GetRecordText(t->szShareTime);
                row.strStartTime = GetRecordText(t->szStartTime);
                return row;
            });
    }
}

void BuildV2Rows(int& maxPosition, int category, const CTaskInfoArray& tasks, JobRows& rows,
                 CJobRowReuse* reuse)
{
    const StatusTexts texts;
    if (category == TRVCAT_HTTP) {
        const uint64_t seed = texts.Seed(4);
        for (int i = 0; i < tasks.GetHttpCount(); ++i) {
            const tagHttpTaskInfo* t = tasks.GetHttpTask(i);
            if (!t)
                continue;
            AppendRow(rows, reuse, RecordDigest(*t, seed), [t, &texts] {
                CHttpJobData row;
                row.nId = static_cast<int>(t->ID);
                row.strName = GetRecordText(t->Name);
                row.strStatus = texts.Http(t->Status, t->Is_Paused != 0);
                row.activity = HttpActivity(t->Status, t->Is_Paused != 0);
                const auto bytes = [](uint64_t v) {
                    return ByteSize(v, 0, static_cast<int64_t>(v) <= 0 ? 1 : 2);
                };
                row.strSize = bytes(t->Size);
                row.strRate = RateText(t->DL_Rate);
                row.strDownloaded = bytes(t->Downloaded);
                row.strProgress = IntegerText(t->Progress);
                row.strStartTime = DashWhenEmpty(GetRecordText(t->Start_Time));
                row.strFinishTime = DashWhenEmpty(GetRecordText(t->Finish_Time));
                return row;
            });
        }
        return;
    }
    if (category < TRVCAT_ALL || category > TRVCAT_COMPLETED)
        return;
    const int list = V2ListOfCategory(category);
    const uint64_t seed = texts.Seed(5);
    rows.reserve(rows.size() + static_cast<size_t>(std::max(tasks.GetBTTaskCount(list), 0)));
    const int count = tasks.GetBTTaskCount(list);
    for (int i = 0; i < count; ++i) {
        PrefetchAhead(tasks, list, i, count, reuse);
        const CompactBTTask* t = tasks.GetBTTask(i, list);
        if (!t)
            continue;
        if (t->nIndex > static_cast<uint32_t>(maxPosition))
            maxPosition = static_cast<int>(t->nIndex);
        AppendBTRow(rows, reuse, BTRowDigest(tasks, list, i, *t, seed),
                    BTRowIdentity{false, static_cast<int>(t->nIndex), 0, &t->Name},
                    [&](CBTJobData& row) { return FillBTRow(row, *t, false); });
    }
}

void BuildV3Rows(int& maxPosition, int category, const CTaskInfoArray& tasks, JobRows& rows,
                 CJobRowReuse* reuse)
{
    const StatusTexts texts;
    const uint64_t seed = texts.Seed(6);
    int list = V2ListOfCategory(category);
    if (list < 0)
        list = BT_LIST_ALL;
    rows.reserve(rows.size() + static_cast<size_t>(std::max(tasks.GetBTTaskCount(list), 0)));
    const int count = tasks.GetBTTaskCount(list);
    for (int i = 0; i < count; ++i) {
        PrefetchAhead(tasks, list, i, count, reuse);
        const CompactBTTask* t = tasks.GetBTTask(i, list);
        if (!t)
            continue;
        const uint32_t position = static_cast<uint32_t>(t->queuePosition) - 1u;
        if (position < 500u && position > static_cast<uint32_t>(maxPosition))
            maxPosition = static_cast<int>(position);
        AppendBTRow(rows, reuse, BTRowDigest(tasks, list, i, *t, seed),
                    BTRowIdentity{true, static_cast<int>(t->ID), V3TypeCode(t->type)},
                    [&](CBTJobData& row) { return FillBTRow(row, *t, true); });
    }
}

void BuildRowsByGeneration(const CTaskInfoArray& tasks, int& maxPosition, int category,
                           JobRows& rows, NasGeneration generation, CJobRowReuse* reuse)
{
    maxPosition = 0;
    if (generation.IsLegacy())
        BuildLegacyRows(category, tasks, rows, reuse);
    else if (generation.Is20())
        BuildV2Rows(maxPosition, category, tasks, rows, reuse);
    else if (generation.Is30())
        BuildV3Rows(maxPosition, category, tasks, rows, reuse);
}

void BuildRssRows(JobRows& rows, const CTaskInfoArray& tasks, int feedIndex)
{
    for (int f = 0; f < tasks.GetRSSUserTitleCount(); ++f) {
        if (feedIndex != -1 && f != feedIndex)
            continue;
        const tagRSSUser_Title* feed = tasks.GetRSSUserTitle(f);
        if (!feed)
            continue;
        const wxString label = GetRecordText(feed->User_Title);
        const wxString url = GetRecordText(feed->URL);
        for (uint32_t i = 0; i < feed->FilledItemCount(); ++i) {
            const tagRSSFeedItem& item = feed->Items[i];
            CRSSJobData row;
            row.nId = static_cast<int>(item.ID);
            row.strTitle = GetRecordText(item.Title);
            row.strLabel = label;
            row.nState = static_cast<int>(item.Downloaded);
            row.strFeedUrl = url;
            row.strEnclosureUrl = GetRecordText(item.Enclosure_URL);
            Append(rows, std::move(row));
        }
    }
}

void BuildSearchRows(const CTaskInfoArray& tasks, JobRows& rows)
{
    for (int i = 0; i < tasks.GetSearchResultCount(); ++i) {
        const _TrevloV3_Search_Result_Info* r = tasks.GetSearchResult(i);
        if (!r)
            continue;
        CSearchResultJobData row;
        row.nKind = r->nKind;
        row.strName = GetRecordText(r->name);
        row.strSize = ByteSize(r->size, 0, 1);
        row.strTime = FormatSearchTime(r->time);
        row.strCategories = GetRecordText(r->category);
        row.strSeeds = IntegerText(static_cast<int32_t>(r->seeds));
        row.strPeers = IntegerText(static_cast<int32_t>(r->peers));
        row.strSite = GetRecordText(r->engine);
        row.strLink = GetRecordText(r->link);
        row.strEnclosureUrl = GetRecordText(r->enclosure_url);
        Append(rows, std::move(row));
    }
}
