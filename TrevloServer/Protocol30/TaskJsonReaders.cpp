// The task list and task detail readers.
#include "TrevloServer/Protocol30/JsonReaders.h"
#include "TrevloServer/Protocol30/JsonValueRules.h"

#include <cstring>
#include <exception>
#include <memory>
#include <unordered_set>

using namespace json30;

namespace {

void ReadTask(const Json::Value& element, tagBTTaskInfo& task)
{
    task.ID = static_cast<uint32_t>(NumberOrText(Member(element, "id")));

    // The status is a small code: a real (even 2.0) or a boolean is not one, and leaves the
    // previous status rather than inventing a new one.
    int32_t status = 0;
    if (IntegerOrText(Member(element, "status"), status))
        task.Status = status;

    task.UL_Rate = NumberOrText(Member(element, "ulRate"));
    task.DL_Rate = NumberOrText(Member(element, "dlRate"));

    const Json::Value* rating = Member(element, "rating");
    const float value = rating && rating->isString() ? TextFloat(rating) : Number(rating);
    // The NAS sends -1 for "not rated".
    task.Rating = value == -1.0f ? 0.0f : value;

    task.Size = static_cast<uint64_t>(TextInt64(Member(element, "size")));
    task.Progress = NumberOrText(Member(element, "progress"));
    task.Is_Paused = Flag(NumberOrText(Member(element, "isPaused")));

    // Newer firmware sends the position as a string under the right name; older firmware sends
    // a number under the misspelt one, and a number under the right name is not trusted.
    const Json::Value* position = Member(element, "queuePosition");
    task.queuePosition = position && position->isString()
                             ? TextInt(position)
                             : Integer(Member(element, "queuePosision"));

    SetText(task.Name, Member(element, "name"));
    SetText(task.Finish_Time, Member(element, "finishTime"));
    SetText(task.user, Member(element, "user"));

    const Json::Value* type = Member(element, "type");
    if (type && type->isString()) {
        const std::string_view text = String(type);
        if (text == "bt")
            task.type = TASK_TYPE_BT;
        else if (text == "http")
            task.type = TASK_TYPE_HTTP;
        else if (text == "ftp")
            task.type = TASK_TYPE_FTP;
    }
}

bool TaskList(std::recursive_mutex& nodeLock, const Json::Value& document,
              server::CTaskInfoArray& tasks, int listType, const std::atomic<bool>& stopFlag)
{
    if (!document.isObject())
        return false;
    std::lock_guard<std::recursive_mutex> lock(nodeLock);
    tasks.pauseAllTime = NumberOrText(Member(document, "pauseAllTime"));
    if (listType < 0 || listType >= kBTListTypeCount)
        return false;

    const Json::Value* list = Member(document, "taskList");
    const int count = ListCount(list, kMaxJsonTaskCount);
    if (count < 0)
        return false;
    tasks.SetBTCount(listType, count);
    if (listType == BT_LIST_ALL)
        tasks.SetBTFileInfoCount(count);

    // A failed resize leaves the list shorter; read what it holds.
    const int made = tasks.GetBTCount(listType);
    server::CTaskInfoArray::BTScratch scratch;
    tasks.EditBTTasks(listType, 0, made, scratch, [&](int i, tagBTTaskInfo& task) {
        if (stopFlag.load(std::memory_order_relaxed))
            return false;
        // Generation 3.0 has no tracker text; one left from generation 2.0 would mislead.
        std::memset(task.Current_Tracker, 0, sizeof(task.Current_Tracker));
        const Json::Value& element = (*list)[static_cast<Json::ArrayIndex>(i)];
        if (IsReadableElement(element))
            ReadTask(element, task);
        else
            std::memset(&task, 0, sizeof(task));
        return true;
    });
    return true;
}

// The file list that holds, or may take, the details of taskId (see the header).
server::CBTFileInfoArray* ChooseFileList(server::CTaskInfoArray& tasks, int taskId)
{
    const int listed = tasks.GetBTCount(BT_LIST_ALL);
    const int n = listed < tasks.GetBTFileInfoCount() ? listed : tasks.GetBTFileInfoCount();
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
    for (int i = 0; i < listed; ++i)
        ids.insert(static_cast<int32_t>(tasks.GetBTTaskID(i, BT_LIST_ALL)));
    for (int i = 0; i < n; ++i) {
        server::CBTFileInfoArray* files = tasks.GetBTFileInfo(i);
        if (!ids.count(files->m_nTaskId)) {
            files->m_nTaskId = taskId;
            return files;
        }
    }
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

void ReadDetails(const Json::Value* info, const Json::Value* bt, const Json::Value* fileList,
                 server::CBTFileInfoArray& files, const std::atomic<bool>& stopFlag)
{
    auto detail = std::make_unique<tagBTTaskDetail>();
    tagBTTaskDetail& d = *detail;
    const Json::Value& infoData = info ? *info : Json::Value::nullSingleton();
    const Json::Value& btData = bt ? *bt : Json::Value::nullSingleton();
    SetText(d.Creation_Date, Member(infoData, "creationDate"));
    SetText(d.Name, Member(infoData, "name"));
    SetText(d.Comment, Member(infoData, "comment"));
    SetText(d.Creator, Member(infoData, "creator"));
    SetText(d.Piece_Length, Member(infoData, "pieceLength"));
    SetText(d.Num_Pieces, Member(infoData, "numPieces"));
    SetText(d.Infohash, Member(infoData, "infohash"));
    SetText(d.Error, Member(infoData, "error"));
    SetText(d.Next_Announce, Member(infoData, "nextAnnounce"));
    SetText(d.Seeding_Time, Member(infoData, "seedingTime"));
    SetText(d.Active_Time, Member(btData, "activeTime"));
    SetText(d.movefilefolder, Member(btData, "movefilefolder"));
    SetText(d.dl_folder, Member(btData, "dlFolder"));
    files.SetDetail(d);

    const int count = ListCount(fileList, kMaxJsonFileCount);
    files.SetSize(count);
    const int made = files.GetSize();
    for (int i = 0; i < made && !stopFlag.load(std::memory_order_relaxed); ++i) {
        tagFileInfo& file = *files.GetAt(i);
        const Json::Value& element = (*fileList)[static_cast<Json::ArrayIndex>(i)];
        if (!IsReadableElement(element)) {
            std::memset(&file, 0, sizeof(file));
            continue;
        }
        file.Index = static_cast<uint32_t>(NumberOrText(Member(element, "index")));
        file.Checked = Flag(NumberOrText(Member(element, "checked")));
        SetText(file.Path, Member(element, "path"));
    }
}

void ReadBTCounters(const Json::Value* bt, tagBTTaskInfo& task)
{
    const Json::Value& btData = bt ? *bt : Json::Value::nullSingleton();
    task.DL_Rate = NumberOrText(Member(btData, "dlRate"));
    task.UL_Rate = NumberOrText(Member(btData, "ulRate"));
    task.Size = static_cast<uint64_t>(Int64OrText(Member(btData, "size")));
    task.Total_Wanted_Done = static_cast<uint64_t>(Int64OrText(Member(btData, "totalWantedDone")));
    task.All_Time_Upload = static_cast<uint64_t>(Int64OrText(Member(btData, "allTimeUpload")));
    task.Seed = NumberOrText(Member(btData, "seed"));
    task.Peer = NumberOrText(Member(btData, "peer"));
    SetText(task.Start_Time, Member(btData, "startTime"));
    SetText(task.Finish_Time, Member(btData, "finishTime"));
    SetText(task.Time_Left, Member(btData, "timeLeft"));
}

bool BTTaskInfo(const Json::Value& document, server::CTaskInfoArray& tasks, int taskId,
                const std::atomic<bool>& stopFlag, std::recursive_mutex& nodeLock)
{
    const Json::Value* taskInfo = Member(document, "taskInfo");
    if (!document.isObject() || !IsObjectOrMissing(taskInfo))
        return false;
    const Json::Value& info = taskInfo ? *taskInfo : Json::Value::nullSingleton();
    const Json::Value* infoData = Member(info, "infoData");
    const Json::Value* btData = Member(info, "btData");
    const Json::Value* fileList = Member(info, "fileList");
    if (ListCount(fileList, kMaxJsonFileCount) < 0)
        return false;

    std::lock_guard<std::recursive_mutex> lock(nodeLock);
    server::CBTFileInfoArray* files = ChooseFileList(tasks, taskId);
    const int task = FindTask(tasks, taskId);
    const bool btReadable = IsObjectOrMissing(btData);
    bool read = false;
    if (files && IsObjectOrMissing(infoData) && btReadable) {
        ReadDetails(infoData, btData, fileList, *files, stopFlag);
        read = true;
    }
    if (task >= 0 && btReadable) {
        tasks.EditBTTask(task, BT_LIST_ALL,
                         [&](tagBTTaskInfo& record) { ReadBTCounters(btData, record); });
        read = true;
    }
    return read;
}

bool HttpTaskInfo(const Json::Value& document, server::CTaskInfoArray& tasks, int taskId,
                  std::recursive_mutex& nodeLock)
{
    const Json::Value* taskInfo = Member(document, "taskInfo");
    if (!document.isObject() || !IsObjectOrMissing(taskInfo))
        return false;
    const Json::Value* httpData =
        taskInfo ? Member(*taskInfo, "httpData") : nullptr;
    if (!IsObjectOrMissing(httpData))
        return false;
    const Json::Value& data = httpData ? *httpData : Json::Value::nullSingleton();

    std::lock_guard<std::recursive_mutex> lock(nodeLock);
    int found = -1;
    const int listed = tasks.GetBTCount(BT_LIST_ALL);
    for (int i = 0; i < listed && found < 0; ++i)
        if (static_cast<int32_t>(tasks.GetBTTaskID(i, BT_LIST_ALL)) == taskId &&
            tasks.GetBTTaskType(i, BT_LIST_ALL) == TASK_TYPE_HTTP)
            found = i;
    if (found < 0)
        return false;
    tasks.EditBTTask(found, BT_LIST_ALL, [&](tagBTTaskInfo& task) {
        task.Total_Wanted_Done = static_cast<uint64_t>(Integer64(Member(data, "download")));
        task.Progress = NumberOrText(Member(data, "progress"));
        task.Is_Paused = Flag(NumberOrText(Member(data, "isPaused")));
        task.DL_Rate = NumberOrText(Member(data, "dlRate"));
        SetText(task.Name, Member(data, "name"));
        SetText(task.moveFolder, Member(data, "moveFolder"));
        SetText(task.Start_Time, Member(data, "startTime"));
        SetText(task.Finish_Time, Member(data, "finishTime"));
        SetText(task.Time_Left, Member(data, "timeLeft"));
    });
    return true;
}

} // namespace

bool ParseTaskListJson(std::recursive_mutex& nodeLock, const Json::Value& document,
                       server::CTaskInfoArray& tasks, int listType,
                       const std::atomic<bool>& stopFlag)
{
    try {
        return TaskList(nodeLock, document, tasks, listType, stopFlag);
    } catch (const std::exception&) {
        return false;
    }
}

bool ParseBTTaskInfoJson(const Json::Value& document, server::CTaskInfoArray& tasks, int taskId,
                         const std::atomic<bool>& stopFlag, std::recursive_mutex& nodeLock)
{
    try {
        return BTTaskInfo(document, tasks, taskId, stopFlag, nodeLock);
    } catch (const std::exception&) {
        return false;
    }
}

bool ParseHttpTaskInfoJson(const Json::Value& document, server::CTaskInfoArray& tasks,
                           int taskId, std::recursive_mutex& nodeLock)
{
    try {
        return HttpTaskInfo(document, tasks, taskId, nodeLock);
    } catch (const std::exception&) {
        return false;
    }
}
