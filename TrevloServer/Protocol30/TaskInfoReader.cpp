/*
 * Reads task detail replies and added-torrent replies as streamed JSON callbacks (Value and End at
 * each depth), then stores what was read. TorrentFilesReader feeds the file list's elements into
 * m_files through ListReader's Resize and Store, and keeps the root's members of an added reply.
 * TaskInfoReading also tracks "taskInfo" and its three groups. After ReadJsonStream succeeds,
 * StoreBTTaskInfo or StoreHttpTaskInfo copies the results into the CTaskInfoArray under the node
 * lock, and an exception from the standard library becomes false. Reading runs without the lock;
 * only the storing takes it.
 */
#include "TrevloServer/Protocol30/TaskInfoReader.h"

#include "Common/IpcReplyShape.h"
#include "TrevloServer/Protocol30/JsonValueRules.h"

#include <cstring>
#include <exception>
#include <memory>
#include <unordered_set>

using namespace json30;

namespace {

// Missing, null or object are the shapes a reply may use for a container; any other kind (a
// string, a number, an array) means the reply has another shape.
bool ObjectOrMissing(Scalar::Kind kind)
{
    return kind == Scalar::Kind::Missing || kind == Scalar::Kind::Null ||
           kind == Scalar::Kind::Object;
}

// A string as it is; any other value as none.
Scalar StringOnly(const Scalar& v) { return v.IsString() ? v : Scalar(); }

} // namespace

// ---------------------------------------------------------------------------------------------
// The files

TorrentFilesReader::TorrentFilesReader(Reply reply, const std::atomic<bool>& stopFlag)
    : ListReader(reply == Reply::Added
                     ? std::initializer_list<std::string_view>{"fileList"}
                     : std::initializer_list<std::string_view>{"taskInfo", "fileList"},
                 {"index", "checked", "path"}, kMaxTorrentFiles, stopFlag),
      m_reply(reply)
{
}

// A depth-0 value starts a new document, so the root members of an earlier reply are dropped.
// Depth-1 members are kept only for an added reply, whose "fileName" sits at the root. Every value
// is then also passed to ListReader, which finds the file list.
bool TorrentFilesReader::Value(int depth, std::string_view key, const Scalar& value)
{
    if (depth == 0)
        m_root.Clear();
    else if (depth == 1 && m_reply == Reply::Added)
        m_root.Take(key, value);
    return ListReader::Value(depth, key, value);
}

bool TorrentFilesReader::Resize(int count)
{
    // Growing never fails here; new records start zeroed.
    m_files.resize(static_cast<size_t>(count), tagFileInfo{});
    return true;
}

void TorrentFilesReader::Store(int index, const Scalar& element, const RootMembers& m)
{
    tagFileInfo& file = m_files[static_cast<size_t>(index)];
    // Each record is reset first, so nothing from an earlier reply survives in it.
    file = tagFileInfo{};
    // A detail reply's element that is neither an object nor null stays a zero record, while an
    // added reply reads every element.
    if (m_reply == Reply::Detail && !IsReadableElement(element))
        return;
    file.Index = static_cast<uint32_t>(NumberOrText(m.Get("index")));
    file.Checked = Flag(NumberOrText(m.Get("checked")));
    // An added reply's path counts only as a string; a detail reply's path goes through SetText
    // whatever its kind.
    SetText(file.Path, m_reply == Reply::Added ? StringOnly(m.Get("path")) : m.Get("path"));
}

bool TorrentFilesReader::StoreAdded(server::CBTFileInfoArray& files) const
{
    if (!Readable())
        return false;
    tagBTTaskDetail detail = files.Detail();
    SetText(detail.Name, StringOnly(FileName()));
    files.SetDetail(detail);
    const int count = static_cast<int>(m_files.size());
    files.SetSize(count);
    // Only as many files are copied as the array could take: with 500 files read and room for 300,
    // the first 300 are copied.
    const int kept = files.GetSize() < count ? files.GetSize() : count;
    for (int i = 0; i < kept; ++i)
        *files.GetAt(i) = m_files[static_cast<size_t>(i)];
    return true;
}

// ---------------------------------------------------------------------------------------------
// The detail reply

TaskInfoReading::TaskInfoReading(const std::atomic<bool>& stopFlag)
    : TorrentFilesReader(Reply::Detail, stopFlag),
      m_groups{RootMembers{"creationDate", "name", "comment", "creator", "pieceLength", "numPieces",
                           "infohash", "error", "nextAnnounce", "seedingTime"},
               RootMembers{"activeTime", "movefilefolder", "dlFolder", "dlRate", "ulRate", "size",
                           "totalWantedDone", "allTimeUpload", "seed", "peer", "startTime",
                           "finishTime", "timeLeft", "status", "name"},
               RootMembers{"download", "progress", "isPaused", "dlRate", "name", "moveFolder",
                           "startTime", "finishTime", "timeLeft", "status"}}
{
}

bool TaskInfoReading::Value(int depth, std::string_view key, const Scalar& value)
{
    // The names' order matches the Group enum, so g indexes both m_kinds and m_groups.
    static constexpr std::string_view kGroupNames[kGroups] = {"infoData", "btData", "httpData"};
    // A new document clears every per-reply field, so a reading used twice keeps nothing from the
    // first reply.
    if (depth == 0) {
        m_infoKind = Scalar::Kind::Missing;
        m_kinds.fill(Scalar::Kind::Missing);
        for (RootMembers& g : m_groups)
            g.Clear();
        m_group = -1;
        m_inInfo = m_firstReadable = false;
        m_firstPath.clear();
    } else if (depth == 1) {
        // Any root member ends the "taskInfo" scope, and only an object "taskInfo" opens it for
        // its groups.
        m_inInfo = false;
        if (key == "taskInfo") {
            m_infoKind = value.kind;
            m_inInfo = value.kind == Scalar::Kind::Object;
        }
    } else if (depth == 2 && m_inInfo) {
        m_group = -1;
        // Each group key records its kind and clears the group; when a key repeats, the last one
        // wins. Only an object group routes its depth-3 members into m_groups.
        for (int g = 0; g < kGroups; ++g)
            if (key == kGroupNames[g]) {
                m_kinds[static_cast<size_t>(g)] = value.kind;
                m_groups[static_cast<size_t>(g)].Clear();
                if (value.kind == Scalar::Kind::Object)
                    m_group = g;
            }
    } else if (depth == 3 && m_group >= 0) {
        m_groups[static_cast<size_t>(m_group)].Take(key, value);
    }
    // Every value still goes to the base reader, so the file list under "taskInfo" is read
    // alongside the groups.
    return TorrentFilesReader::Value(depth, key, value);
}

bool TaskInfoReading::End(int depth)
{
    // Closing a depth-2 container ends the current group, and closing depth 1 ends "taskInfo", so
    // later keys at those depths are not taken into them.
    if (depth == 2)
        m_group = -1;
    else if (depth == 1)
        m_inInfo = false;
    return TorrentFilesReader::End(depth);
}

void TaskInfoReading::Store(int index, const Scalar& element, const RootMembers& m)
{
    // The base fills the record first; the first element also keeps its shape and its path, when
    // that path is a string.
    TorrentFilesReader::Store(index, element, m);
    if (index != 0)
        return;
    m_firstReadable = IsReadableElement(element);
    const Scalar& path = m.Get("path");
    m_firstPath = path.IsString() ? std::string(path.text) : std::string();
}

namespace {

// The file list that holds, or may take, the details of taskId (see the header).
server::CBTFileInfoArray* ChooseFileList(server::CTaskInfoArray& tasks, int taskId)
{
    const int listed = tasks.GetBTCount(BT_LIST_ALL);
    // Only the first n file lists are searched, n being the smaller of the listed task count and
    // the file list count.
    const int n = listed < tasks.GetBTFileInfoCount() ? listed : tasks.GetBTFileInfoCount();
    // Three passes: a list already holding taskId, then a free list, then a list whose id belongs
    // to no task of list 0. Either of the last two is given taskId. For example, with listed ids
    // 7, 8, 9 and file lists holding 7, free and 4, task 9 takes the free one; without a free one,
    // it takes the one holding 4.
    for (int i = 0; i < n; ++i) {
        server::CBTFileInfoArray* files = tasks.GetBTFileInfo(i);
        if (files->m_nTaskId == taskId)
            return files;
    }
    for (int i = 0; i < n; ++i) {
        server::CBTFileInfoArray* files = tasks.GetBTFileInfo(i);
        if (files->m_nTaskId == server::CBTFileInfoArray::kFreeTaskId) {
            files->m_nTaskId = taskId;
            return files;
        }
    }
    std::unordered_set<int32_t> ids;
    // The set holds every listed id, not only the first n, so a list is taken over only when its
    // task has really left list 0.
    for (int i = 0; i < listed; ++i)
        ids.insert(static_cast<int32_t>(tasks.GetBTTaskID(i, BT_LIST_ALL)));
    for (int i = 0; i < n; ++i) {
        server::CBTFileInfoArray* files = tasks.GetBTFileInfo(i);
        if (!ids.count(files->m_nTaskId)) {
            files->m_nTaskId = taskId;
            return files;
        }
    }
    // No list can take the task when each of the first n belongs to another listed task.
    return nullptr;
}

// The index of the first task of the all list with the id, or -1.
int FindTask(const server::CTaskInfoArray& tasks, int taskId)
{
    const int listed = tasks.GetBTCount(BT_LIST_ALL);
    for (int i = 0; i < listed; ++i)
        if (static_cast<int32_t>(tasks.GetBTTaskID(i, BT_LIST_ALL)) == taskId)
            return i;
    return -1;
}

void ReadDetails(const TaskInfoReading& r, server::CBTFileInfoArray& files,
                 const std::atomic<bool>& stopFlag)
{
    auto detail = std::make_unique<tagBTTaskDetail>();
    tagBTTaskDetail& d = *detail;
    const RootMembers& info = r.Members(TaskInfoReading::kInfoData);
    const RootMembers& bt = r.Members(TaskInfoReading::kBtData);
    // Every detail field is set here even when its member is absent, unlike the counters, which
    // skip absent members.
    SetText(d.Creation_Date, info.Get("creationDate"));
    SetText(d.Name, info.Get("name"));
    SetText(d.Comment, info.Get("comment"));
    SetText(d.Creator, info.Get("creator"));
    SetText(d.Piece_Length, info.Get("pieceLength"));
    SetText(d.Num_Pieces, info.Get("numPieces"));
    SetText(d.Infohash, info.Get("infohash"));
    SetText(d.Error, info.Get("error"));
    SetText(d.Next_Announce, info.Get("nextAnnounce"));
    SetText(d.Seeding_Time, info.Get("seedingTime"));
    SetText(d.Active_Time, bt.Get("activeTime"));
    SetText(d.movefilefolder, bt.Get("movefilefolder"));
    SetText(d.dl_folder, bt.Get("dlFolder"));
    files.SetDetail(d);

    const std::vector<tagFileInfo>& read = r.Files();
    files.SetSize(static_cast<int>(read.size()));
    const int made = files.GetSize();
    // Records not reached before a stop keep what they held.
    for (int i = 0; i < made && !stopFlag.load(std::memory_order_relaxed); ++i)
        *files.GetAt(i) = read[static_cast<size_t>(i)];
}

// A value of a detail reply, or null when the reply lacks it (missing or null). A detail reply
// may say less than the list: a task's detail asked as a torrent's, when the NAS answers with an
// HTTP task's "httpData", has no "btData" at all. What it lacks keeps the list's value instead of
// turning it into an empty one.
const Scalar* Given(const RootMembers& group, std::string_view name)
{
    const Scalar& v = group.Get(name);
    return v.kind == Scalar::Kind::Missing || v.kind == Scalar::Kind::Null ? nullptr : &v;
}

// The field from the value of that name read by `rule`, when the reply gives one.
template <typename Field, typename Rule>
void SetGiven(Field& field, const RootMembers& group, std::string_view name, Rule rule)
{
    if (const Scalar* v = Given(group, name))
        field = static_cast<Field>(rule(*v));
}

template <size_t N>
void SetGivenText(char16_t (&field)[N], const RootMembers& group, std::string_view name)
{
    if (const Scalar* v = Given(group, name))
        SetText(field, *v);
}

// These lambdas wrap the readers so that SetGiven can take them as a rule.
constexpr auto kNumberOrText = [](const Scalar& v) { return NumberOrText(v); };
constexpr auto kInt64OrText = [](const Scalar& v) { return Int64OrText(v); };

void ReadBTCounters(const RootMembers& bt, tagBTTaskInfo& task)
{
    SetGiven(task.DL_Rate, bt, "dlRate", kNumberOrText);
    SetGiven(task.UL_Rate, bt, "ulRate", kNumberOrText);
    SetGiven(task.Size, bt, "size", kInt64OrText);
    SetGiven(task.Total_Wanted_Done, bt, "totalWantedDone", kInt64OrText);
    SetGiven(task.All_Time_Upload, bt, "allTimeUpload", kInt64OrText);
    SetGiven(task.Seed, bt, "seed", kNumberOrText);
    SetGiven(task.Peer, bt, "peer", kNumberOrText);
    SetGivenText(task.Start_Time, bt, "startTime");
    SetGivenText(task.Finish_Time, bt, "finishTime");
    SetGivenText(task.Time_Left, bt, "timeLeft");
}

bool BTTaskInfo(const TaskInfoReading& r, server::CTaskInfoArray& tasks, int taskId,
                const std::atomic<bool>& stopFlag, std::recursive_mutex& nodeLock)
{
    // The file list's shape and the "taskInfo" shape are checked before the lock is taken, so a
    // reply of another shape never waits on the node lock.
    if (!r.Readable() || !ObjectOrMissing(r.InfoKind()))
        return false;
    std::lock_guard<std::recursive_mutex> lock(nodeLock);
    server::CBTFileInfoArray* files = ChooseFileList(tasks, taskId);
    const int task = FindTask(tasks, taskId);
    const bool btReadable = ObjectOrMissing(r.Kind(TaskInfoReading::kBtData));
    bool read = false;
    // The details need a file list and usable "infoData" and "btData" shapes; the counters below
    // need the task in list 0 and a usable "btData". Either one alone makes the result true: a
    // task absent from list 0 with a file list found still stores its details.
    if (files && ObjectOrMissing(r.Kind(TaskInfoReading::kInfoData)) && btReadable) {
        ReadDetails(r, *files, stopFlag);
        read = true;
    }
    if (task >= 0 && btReadable) {
        tasks.EditBTTask(task, BT_LIST_ALL, [&](tagBTTaskInfo& record) {
            ReadBTCounters(r.Members(TaskInfoReading::kBtData), record);
        });
        read = true;
    }
    return read;
}

bool HttpTaskInfo(const TaskInfoReading& r, server::CTaskInfoArray& tasks, int taskId,
                  std::recursive_mutex& nodeLock)
{
    // Only the root must be an object here; the file list's shape does not matter for an HTTP
    // task.
    if (!r.IsObject() || !ObjectOrMissing(r.InfoKind()) ||
        !ObjectOrMissing(r.Kind(TaskInfoReading::kHttpData)))
        return false;
    const RootMembers& data = r.Members(TaskInfoReading::kHttpData);

    std::lock_guard<std::recursive_mutex> lock(nodeLock);
    int found = -1;
    const int listed = tasks.GetBTCount(BT_LIST_ALL);
    // The first record with the id whose type is HTTP is taken; a BitTorrent record with the same
    // id is passed over.
    for (int i = 0; i < listed && found < 0; ++i)
        if (static_cast<int32_t>(tasks.GetBTTaskID(i, BT_LIST_ALL)) == taskId &&
            tasks.GetBTTaskType(i, BT_LIST_ALL) == TASK_TYPE_HTTP)
            found = i;
    if (found < 0)
        return false;
    tasks.EditBTTask(found, BT_LIST_ALL, [&](tagBTTaskInfo& task) {
        // "download" is read with Integer64, where the "btData" sizes use Int64OrText.
        SetGiven(task.Total_Wanted_Done, data, "download",
                 [](const Scalar& v) { return Integer64(v); });
        SetGiven(task.Progress, data, "progress", kNumberOrText);
        SetGiven(task.Is_Paused, data, "isPaused",
                 [](const Scalar& v) { return Flag(NumberOrText(v)); });
        SetGiven(task.DL_Rate, data, "dlRate", kNumberOrText);
        SetGivenText(task.Name, data, "name");
        SetGivenText(task.moveFolder, data, "moveFolder");
        SetGivenText(task.Start_Time, data, "startTime");
        SetGivenText(task.Finish_Time, data, "finishTime");
        SetGivenText(task.Time_Left, data, "timeLeft");
    });
    return true;
}

} // namespace

bool StoreBTTaskInfo(const TaskInfoReading& reading, server::CTaskInfoArray& tasks, int taskId,
                     const std::atomic<bool>& stopFlag, std::recursive_mutex& nodeLock)
{
    // Any std::exception from storing becomes false; the lock_guard releases the node lock as the
    // stack unwinds.
    try {
        return BTTaskInfo(reading, tasks, taskId, stopFlag, nodeLock);
    } catch (const std::exception&) {
        return false;
    }
}

bool StoreHttpTaskInfo(const TaskInfoReading& reading, server::CTaskInfoArray& tasks, int taskId,
                       std::recursive_mutex& nodeLock)
{
    try {
        return HttpTaskInfo(reading, tasks, taskId, nodeLock);
    } catch (const std::exception&) {
        return false;
    }
}

bool ParseBTTaskInfoJson(std::string_view body, server::CTaskInfoArray& tasks, int taskId,
                         const std::atomic<bool>& stopFlag, std::recursive_mutex& nodeLock)
{
    TaskInfoReading reading(stopFlag);
    // Storing runs only when the whole body was read as JSON.
    return ReadJsonStream(body, reading) &&
           StoreBTTaskInfo(reading, tasks, taskId, stopFlag, nodeLock);
}

bool ParseHttpTaskInfoJson(std::string_view body, server::CTaskInfoArray& tasks, int taskId,
                           const std::atomic<bool>& stopFlag, std::recursive_mutex& nodeLock)
{
    TaskInfoReading reading(stopFlag);
    return ReadJsonStream(body, reading) && StoreHttpTaskInfo(reading, tasks, taskId, nodeLock);
}
