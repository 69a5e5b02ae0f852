// Torrent task files and details: reading them into the node's per-task cache (the file lists
// of the task cache) and choosing which files of a torrent are downloaded.
//
// A generation 2.0 reply is stored only when it was read and the NAS reported success; a reply
// that never arrived whole (empty, unreadable, or cut short by a stop) is a failure, so the
// caller never takes an old cache for a fresh answer.
#include "TrevloServer/Node/Protocol/NodeProtocolV20.h"
#include "TrevloServer/Node/Protocol/NodeProtocolV30.h"
#include "TrevloServer/Protocol30/TaskCommands.h"
#include "TrevloServer/Protocol30/TaskInfoReader.h"
#include "TrevloServer/Records/RecordCopy.h"
#include "TrevloServer/Xml/CgiResultXml.h"
#include "TrevloServer/Xml/TaskDetailXml.h"
#include "TrevloServer/Xml/TaskFileListXml.h"

#include <cstring>
#include <mutex>
#include <string>
#include <utility>

namespace {

constexpr const char* kTaskOptionCgi = "GM_Task_Option.cgi";

// A request of the torrent file operations: "Trevlo2", no authorization line (the session id
// travels in the query), one blank before the not-OK status.
LegacyRequest TaskOptionRequest(const char* opName, std::string query)
{
    LegacyRequest request;
    request.opName = opName;
    request.cgi = kTaskOptionCgi;
    request.query = std::move(query);
    request.auth = LegacyRequest::Auth::None;
    request.userAgent = "Trevlo2";
    request.twoBlanksBeforeStatus = false;
    return request;
}

// The cached file list that belongs to the task: the one holding its id, else the first free
// one, which the task then claims. Null when neither exists. A negative id claims nothing: it
// would pass for the mark of a free slot. Called under the node lock.
server::CBTFileInfoArray* ClaimFileList(server::CTaskInfoArray& tasks, int32_t taskId)
{
    if (taskId < 0)
        return nullptr;
    const int count = tasks.GetBTFileInfoCount();
    for (int i = 0; i < count; ++i) {
        server::CBTFileInfoArray* slot = tasks.GetBTFileInfo(i);
        if (slot && slot->m_nTaskId == taskId)
            return slot;
    }
    for (int i = 0; i < count; ++i) {
        server::CBTFileInfoArray* slot = tasks.GetBTFileInfo(i);
        if (slot && slot->m_nTaskId == server::CBTFileInfoArray::kFreeTaskId) {
            slot->m_nTaskId = taskId;
            return slot;
        }
    }
    return nullptr;
}

// Makes the slot's files those of the reply, overwriting only records that differ. A stop ends
// the copy early; the records not reached keep what they held. False when the list could not
// be grown to the reply's length.
bool StoreFiles(server::CBTFileInfoArray& slot, const TaskFileListXml& reply,
                const std::atomic<bool>& stop)
{
    const int count = reply.GetCount();
    const bool sized = slot.SetSize(count) != 0;
    const int made = slot.GetSize();
    for (int i = 0; i < made && !stop.load(); ++i) {
        tagFileInfo* cached = slot.GetAt(i);
        const tagFileInfo* read = reply.GetAt(i);
        if (!read)
            std::memset(cached, 0, sizeof(*cached));
        else
            CopyIfChanged(*cached, *read);
    }
    return sized;
}

// The end of the two 2.0 cache queries: the request, then, under the node lock, the verdict on
// the reply's head and the store into the task's slot. The NAS's 903 counts as refused
// credentials.
template <class Reply, class Store>
int RunCacheQuery(CNodeState& state, CNodeRequests& requests, const LegacyRequest& request,
                  Reply& reply, int32_t taskId, int* errCode, Store store)
{
    bool parsed = false;
    const int sent = requests.RunXmlRequest(request, reply, parsed);
    if (sent != NODE_RESULT_OK)
        return sent;
    if (!parsed)
        return NODE_RESULT_OPERATION_FAILED;

    int32_t code = 0;
    int head;
    bool slotFound = false;
    bool stored = false;
    {
        const auto caches = state.Locked();
        head = VkXmlParserBase::HeadNodeResult(reply.Result, reply.Errcode, true, &code);
        if (head == NODE_RESULT_OK) {
            server::CBTFileInfoArray* slot = ClaimFileList(caches.Tasks(), taskId);
            slotFound = slot != nullptr;
            stored = slot && store(*slot);
        }
    }
    if (head != NODE_RESULT_OK)
        return requests.HeadFailed(request, head, code, reply.ErrmsgText(), errCode);
    if (!slotFound) {
        requests.LogLine(request.opName + ": Can't find task id");
        return NODE_RESULT_OPERATION_FAILED;
    }
    return stored ? NODE_RESULT_OK : NODE_RESULT_OPERATION_FAILED;
}

} // namespace

int CNodeProtocolV20::QueryBTFiles(int32_t taskId, int* errCode)
{
    return QueryBTFile(taskId, errCode);
}

int CNodeProtocolV30::QueryBTFiles(int32_t taskId, int* errCode)
{
    return QueryTaskDetail(taskId, "bt", errCode);
}

int CNodeProtocolV20::QueryBTFile(int32_t taskId, int* errCode)
{
    const char* opName = "CSvrNodeBase::QueryBTFile";
    if (!m_state.Generation().Is20()) {
        m_requests.LogLine(wxString(opName) + ": Version failed");
        return NODE_RESULT_REQUEST_FAILED;
    }
    const LegacyRequest request = TaskOptionRequest(
        opName, WithSession(CgiParams().Fixed("todo", "get_file_list").Number("task_id", taskId)));
    TaskFileListXml reply;
    return RunCacheQuery(m_state, m_requests, request, reply, taskId, errCode,
                         [&](server::CBTFileInfoArray& slot) {
                             return StoreFiles(slot, reply, m_state.StopFlag());
                         });
}

int CNodeProtocolV20::QueryBTTaskDetail(int32_t taskId, int* errCode)
{
    const char* opName = "CSvrNodeBase::QueryBTTaskDetail";
    if (!m_state.Generation().Is20()) {
        m_requests.LogLine(wxString(opName) + ": Version failed");
        return NODE_RESULT_REQUEST_FAILED;
    }
    const LegacyRequest request =
        TaskOptionRequest(opName, WithSession(CgiParams()
                                                  .Fixed("todo", "get_info_data")
                                                  .Number("task_id", taskId)
                                                  .Fixed("type", "bt")));
    TaskDetailXml reply;
    return RunCacheQuery(
        m_state, m_requests, request, reply, taskId, errCode, [&](server::CBTFileInfoArray& slot) {
            if (std::memcmp(&slot.Detail(), &reply.Detail, sizeof(reply.Detail)) != 0 &&
                !m_state.IsStopping())
                slot.SetDetail(reply.Detail);
            return true;
        });
}

int CNodeProtocolV20::SetBTFileState(int32_t taskId, int32_t fileIndex, uint32_t checked,
                                     int* errCode)
{
    CgiParams q;
    q.Fixed("todo", "set_download")
        .Number("task_id", taskId)
        .Number(checked == 1 ? "checked_index" : "unchecked_index", fileIndex);
    const LegacyRequest request = TaskOptionRequest("CSvrNodeBase::SetBTFileState", WithSession(q));
    CgiResultXml reply;
    bool parsed = false;
    int result = m_requests.RunXmlRequest(request, reply, parsed);
    if (result != NODE_RESULT_OK)
        return result;
    // Only the NAS's own word counts as done.
    if (!parsed)
        return NODE_RESULT_OPERATION_FAILED;
    int32_t code = 0;
    result = VkXmlParserBase::HeadNodeResult(reply.Result, reply.Errcode, false, &code);
    if (result != NODE_RESULT_OK)
        return m_requests.HeadFailed(request, result, code, reply.ErrmsgText(), errCode);
    return result;
}

int CNodeProtocolV20::QueryTaskDetail(int32_t taskId, TaskListWord, int* errCode)
{
    // The files are asked for only once the details came: an answer with details but no files
    // is no answer.
    if (QueryBTTaskDetail(taskId, errCode) != NODE_RESULT_OK)
        return NODE_RESULT_OPERATION_FAILED;
    if (QueryBTFile(taskId, errCode) != NODE_RESULT_OK)
        return NODE_RESULT_OPERATION_FAILED;
    return NODE_RESULT_OK;
}

int CNodeProtocolV30::QueryTaskDetail(int32_t taskId, TaskListWord type, int*)
{
    // Without an id the NAS cannot name a task, and the reader would take a free cache slot
    // for a task id.
    if (taskId < 0)
        return NODE_RESULT_OPERATION_FAILED;

    const bool http = type.IsV30Http();
    TaskInfoReading reading(m_state.StopFlag());
    GeneralTaskCommand command(Endpoint(), "getTaskInfo", http ? "http" : "bt", taskId);
    command.ReadReplyInto(&reading);
    // A failure here is the client's to report; the poll cycle sees to the session.
    if (!command.Execute())
        return NODE_RESULT_OPERATION_FAILED;
    const auto tasks = m_state.TasksForReader();
    const bool read =
        http ? StoreHttpTaskInfo(reading, tasks.cache, taskId, tasks.lock)
             : StoreBTTaskInfo(reading, tasks.cache, taskId, m_state.StopFlag(), tasks.lock);
    return read ? NODE_RESULT_OK : NODE_RESULT_OPERATION_FAILED;
}

int CNodeProtocolV30::SetBTFileList(int32_t taskId, const wxString& fileName,
                                    const wxString& checked, const wxString& unchecked)
{
    // The command encodes the name and the indexes itself.
    setTaskFileList command(Endpoint(), "bt", taskId, fileName, checked, unchecked);
    return Run(command, "Operation FAIL");
}
