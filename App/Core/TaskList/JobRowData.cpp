#include "App/Core/TaskList/JobRowData.h"

#include "Common/ContentDigest.h"

#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/GuiStrings.h"
#include "Common/TextHelpers.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <iterator>

namespace {

wxString IntText(long long value)
{
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof(buf), value);
    return AsciiText(buf, static_cast<size_t>(res.ptr - buf));
}

// The status texts, looked up once per build rather than once per row: a list of 10,000 tasks
// would otherwise search the string table 10,000 times per poll.
struct StatusTexts {
    wxString finished = GuiString(IDS_JOB_FINISHED);
    wxString paused = GuiString(IDS_JOB_PAUSED);
    wxString queued = GuiString(IDS_JOB_QUEUED);
    wxString checking = GuiString(IDS_JOB_CHECKING);
    wxString metadata = GuiString(IDS_JOB_METADATA);
    wxString downloading = GuiString(IDS_JOB_DOWNLOADING);
    wxString seeding = GuiString(IDS_JOB_SEEDING);
    wxString allocating = GuiString(IDS_JOB_ALLOCATING);
    wxString waiting = GuiString(IDS_JOB_WAITING);
    wxString failed = GuiString(IDS_JOB_FAILED);
    wxString stopped = GuiString(IDS_JOB_STOPPED);
    wxString unknown = GuiString(IDS_JOB_UNKNOWN);

    std::vector<const wxString*> All() const
    {
        return {&finished, &paused,     &queued,  &checking, &metadata, &downloading,
                &seeding,  &allocating, &waiting, &failed,   &stopped,  &unknown};
    }
    // The texts take part in every row's digest: rows of another language are built again.
    uint64_t Seed(uint64_t kind) const
    {
        CContentDigest d(kind);
        for (const wxString* t : All())
            d.Add(*t);
        return d.Value();
    }

    const wxString& BT(int status, bool paused, bool v3) const
    {
        if (status == 5)
            return finished;
        if (paused)
            return this->paused;
        switch (status) {
        case 1: return queued;
        case 2: return checking;
        case 3: return metadata;
        case 4: return downloading;
        case 6: return seeding;
        case 7: return allocating;
        case 8: return waiting;
        case 9: return v3 ? failed : unknown;
        default: return unknown;
        }
    }
    const wxString& Http(int status, bool paused) const
    {
        if (status == 3)
            return finished;
        if (paused)
            return this->paused;
        switch (status) {
        case 1: return waiting;
        case 2: return downloading;
        case 4: return stopped;
        default: return unknown;
        }
    }
};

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

// Locale-independent "%.2f" into buf; "0.00" for what cannot be written.
size_t Fixed2Chars(double value, char (&buf)[64])
{
    const auto res = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::fixed, 2);
    if (res.ec != std::errc()) {
        std::memcpy(buf, "0.00", 4);
        return 4;
    }
    return static_cast<size_t>(res.ptr - buf);
}

// The status texts of the current language, for the cells asked for between two refreshes: the
// string table is searched once a refresh, not once a cell.
StatusTexts& CurrentStatusTexts()
{
    static StatusTexts texts;
    return texts;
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

int V3TypeCode(int32_t type)
{
    switch (type) {
    case TASK_TYPE_BT: return 1;
    case TASK_TYPE_HTTP: return 2;
    case TASK_TYPE_FTP: return 3;
    default: return 0;
    }
}

// What a "3.0" row's priority cell shows, as a number: equal numbers, equal texts.
int64_t V3PriorityShown(int32_t position, int32_t type)
{
    if (position < 1 || position > 499)
        return -1;
    const int kind = type == TASK_TYPE_BT                                ? 1
                     : (type == TASK_TYPE_HTTP || type == TASK_TYPE_FTP) ? 2
                                                                         : 0;
    return int64_t{position} * 4 + kind;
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

} // namespace

wxString ByteSize(uint64_t value, int unit, int decimals)
{
    wxString text;
    FormatByteSize(value, unit, decimals, text);
    return text;
}

wxString RateText(int32_t rate) { return ByteSize(static_cast<uint32_t>(rate), 0, 1) + wxS("/s"); }

wxString DashWhenEmpty(const wxString& text) { return text.empty() ? wxString(wxS("--")) : text; }

bool CJobDownloadData::IsEqual(const CJobDownloadData& o) const
{
    return nId == o.nId && strName == o.strName && strSize == o.strSize &&
           strProgress == o.strProgress && strStatus == o.strStatus &&
           strSeedPeer == o.strSeedPeer && strDownloadRate == o.strDownloadRate &&
           strUploadRate == o.strUploadRate && strTimeLeft == o.strTimeLeft &&
           strShareRate == o.strShareRate && strDht == o.strDht;
}

bool CJobPauseData::IsEqual(const CJobPauseData& o) const
{
    return nId == o.nId && strName == o.strName && strSize == o.strSize &&
           strProgress == o.strProgress && strDownloadTotal == o.strDownloadTotal &&
           strUploadTotal == o.strUploadTotal && strShareTime == o.strShareTime &&
           strStartTime == o.strStartTime && strDht == o.strDht;
}

bool CJobFinishData::IsEqual(const CJobFinishData& o) const
{
    return nId == o.nId && strName == o.strName && strSize == o.strSize &&
           strFinishTime == o.strFinishTime && strDownloadTotal == o.strDownloadTotal &&
           strUploadTotal == o.strUploadTotal && strShareTime == o.strShareTime &&
           strStartTime == o.strStartTime;
}

bool CBTJobData::IsEqual(const CBTJobData& o) const
{
    const Values& w = o.v;
    return nPosition == o.nPosition && nTaskId == o.nTaskId && activity == o.activity &&
           bV3 == o.bV3 && v.nStatus == w.nStatus && v.bPaused == w.bPaused &&
           v.nProgress == w.nProgress && v.nDownloadRate == w.nDownloadRate &&
           v.nUploadRate == w.nUploadRate && v.nSeeds == w.nSeeds && v.nPeers == w.nPeers &&
           v.nRatingBits == w.nRatingBits && v.nSize == w.nSize && v.name == w.name &&
           v.startTime == w.startTime && v.finishTime == w.finishTime && v.timeLeft == w.timeLeft &&
           (!bV3 || V3PriorityShown(v.nQueuePosition, v.nType) ==
                        V3PriorityShown(w.nQueuePosition, w.nType));
}

wxString CBTJobData::Status() const { return CurrentStatusTexts().BT(v.nStatus, v.bPaused, bV3); }

wxString CBTJobData::Size() const { return ByteSize(v.nSize, 1, 2); }

wxString CBTJobData::DownloadRate() const { return RateText(v.nDownloadRate); }

wxString CBTJobData::UploadRate() const { return RateText(v.nUploadRate); }

wxString CBTJobData::Seeds() const { return IntText(v.nSeeds); }

wxString CBTJobData::Peers() const { return IntText(v.nPeers); }

wxString CBTJobData::Progress() const { return IntText(v.nProgress); }

wxString CBTJobData::ShareRatio() const
{
    return FormatFixed2(static_cast<double>(std::bit_cast<float>(v.nRatingBits)) * 100.0);
}

wxString CBTJobData::FinishTime() const
{
    wxString text = v.finishTime.Text();
    return bV3 ? DashWhenEmpty(text) : text;
}

const wxString& TaskTypeText(int32_t type)
{
    static const wxString types[] = {wxString(), wxS("BT"), wxS("HTTP"), wxS("FTP")};
    return types[V3TypeCode(type)];
}

const wxString& CBTJobData::Type() const
{
    static const wxString none;
    return bV3 ? TaskTypeText(v.nType) : none;
}

int CBTJobData::TypeCode() const { return bV3 ? V3TypeCode(v.nType) : 0; }

wxString CBTJobData::Priority() const
{
    if (!bV3)
        return wxString();
    const int64_t shown = V3PriorityShown(v.nQueuePosition, v.nType);
    if (shown < 0)
        return wxS("--");
    static const char* const kinds[] = {"", "BT", "HTTP/FTP"};
    char buf[32];
    const int length =
        std::snprintf(buf, sizeof buf, "%d (%s)", v.nQueuePosition, kinds[shown % 4]);
    return AsciiText(buf, static_cast<size_t>(length));
}

bool CHttpJobData::IsEqual(const CHttpJobData& o) const
{
    return nId == o.nId && strName == o.strName && strStatus == o.strStatus &&
           strSize == o.strSize && strRate == o.strRate && strDownloaded == o.strDownloaded &&
           strProgress == o.strProgress && strStartTime == o.strStartTime &&
           strFinishTime == o.strFinishTime && activity == o.activity;
}

bool CRSSJobData::IsEqual(const CRSSJobData& o) const
{
    return nId == o.nId && strTitle == o.strTitle && strLabel == o.strLabel && nState == o.nState &&
           strFeedUrl == o.strFeedUrl && strEnclosureUrl == o.strEnclosureUrl;
}

const std::vector<wxString>& CSearchResultJobData::KindTexts()
{
    static const std::vector<wxString> kinds = {wxS("BT"), wxS("HTTP"), wxS("FTP"),
                                                wxS("DOWNLOADED")};
    return kinds;
}

const wxString& CSearchResultJobData::KindText() const
{
    static const wxString unknown;
    const std::vector<wxString>& kinds = KindTexts();
    return nKind < kinds.size() ? kinds[nKind] : unknown;
}

bool CSearchResultJobData::IsEqual(const CSearchResultJobData& o) const
{
    return nKind == o.nKind && strName == o.strName && strSize == o.strSize &&
           strTime == o.strTime && strCategories == o.strCategories && strSeeds == o.strSeeds &&
           strPeers == o.strPeers && strSite == o.strSite && strLink == o.strLink &&
           strEnclosureUrl == o.strEnclosureUrl;
}

uint64_t RowTextsDigest()
{
    // The cells asked for until the next refresh read the texts of the language now in use.
    StatusTexts& current = CurrentStatusTexts();
    current = StatusTexts();
    return current.Seed(0);
}

std::vector<wxString> TaskStatusTexts()
{
    const StatusTexts texts;
    std::vector<wxString> out;
    for (const wxString* text : texts.All())
        out.push_back(*text);
    return out;
}

wxString BTStatusText(int status, bool paused, bool v3)
{
    return StatusTexts().BT(status, paused, v3);
}

wxString RssStateText(int state)
{
    switch (state) {
    case 1: return GuiString(IDS_JOB_RSS_DOWNLOADED);
    case 2: return GuiString(IDS_JOB_RSS_FAILED);
    default: return GuiString(IDS_JOB_RSS_NEW);
    }
}

wxString FormatFixed2(double value)
{
    char buf[64];
    return AsciiText(buf, Fixed2Chars(value, buf));
}

wxString FormatSearchTime(uint32_t seconds)
{
    if (seconds == 0)
        return wxS("--");
    const time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    if (!localtime_r(&t, &local))
        return wxS("--");
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return wxString::FromAscii(buf);
}

namespace {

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
                row.strProgress = IntText(t->Progress);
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
        row.strSeeds = IntText(static_cast<int32_t>(r->seeds));
        row.strPeers = IntText(static_cast<int32_t>(r->peers));
        row.strSite = GetRecordText(r->engine);
        row.strLink = GetRecordText(r->link);
        row.strEnclosureUrl = GetRecordText(r->enclosure_url);
        Append(rows, std::move(row));
    }
}
