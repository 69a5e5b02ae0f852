// Deleting one task and starting, pausing, stopping or moving it, on every generation. The NAS is
// asked at once; the changed task shows up in the lists of the next poll cycle.
//
// The verb comes typed from the command's row; the list status or task type is the client's word
// read once (TaskListWord), and only the words of that table reach a query: anything else is
// refused before a byte is sent. A change counts only when the NAS confirmed it: a reply that
// cannot be read is a failure.
#include "TrevloServer/Node/Protocol/NodeProtocolLegacy.h"
#include "TrevloServer/Node/Protocol/NodeProtocolV20.h"
#include "TrevloServer/Node/Protocol/NodeProtocolV30.h"
#include "TrevloServer/Protocol30/TaskCommands.h"
#include "TrevloServer/Xml/CgiResultXml.h"

#include <mutex>
#include <string>

namespace {

LegacyRequest TaskRequest(const char* name, LegacyRequest::Auth auth, std::string query)
{
    LegacyRequest request;
    request.opName = wxString("CSvrNodeBase::") + name;
    request.userAgent = "Trevlo";
    request.auth = auth;
    request.cgi = auth == LegacyRequest::Auth::Basic ? "DL_Task_Option.cgi" : "GM_Task_Option.cgi";
    request.query = std::move(query);
    return request;
}

// A value outside its set: refused before anything is sent.
int Refuse(CNodeRequests& requests, const char* name, const char* what)
{
    requests.LogLine(wxString("CSvrNodeBase::") + name + ": Invalid " + what);
    return NODE_RESULT_REQUEST_FAILED;
}

// The 3.0 command of a verb. The 3.0 service has no stop (only a pause) and no queue moves for a
// single task: null for those.
const char* V30Operation(IpcTaskVerb verb)
{
    switch (verb) {
    case IpcTaskVerb::Restart: return "restartTask";
    case IpcTaskVerb::Pause: return "stopTask";
    case IpcTaskVerb::Resume: return "resumeTask";
    default: return nullptr;
    }
}

} // namespace

bool CNodeProtocolV30::HasTaskOperation(IpcTaskVerb verb) const
{
    return V30Operation(verb) != nullptr;
}

int CNodeProtocolLegacy::DelTask(TaskListWord status, int32_t taskIndex, uint32_t deleteFile,
                                 int* errCode)
{
    const char* name = "DeleteV1Task";
    if (!status.IsListStatus())
        return Refuse(m_requests, name, "status");
    CgiParams q;
    q.Fixed("status", status.Text()).Fixed("todo", "delete").Number("task_index", taskIndex);
    q.Number("delete_file", deleteFile);
    return m_requests.RunLegacyWrite(TaskRequest(name, LegacyRequest::Auth::Basic, q.Join()),
                                     errCode, false);
}

int CNodeProtocolV20::DelTask(TaskListWord type, int32_t taskId, uint32_t deleteFile, int* errCode)
{
    const char* name = "DeleteV2Task";
    if (!type.IsV20Type())
        return Refuse(m_requests, name, "task type");
    CgiParams q;
    q.Fixed("todo", "delete").Number("task_id", taskId).Number("delete_file", deleteFile);
    q.Fixed("type", type.Text()).Fixed("ver", "2.0").SessionId(m_state.SessionId());
    const int result = m_requests.RunLegacyWrite(
        TaskRequest(name, LegacyRequest::Auth::None, q.Join()), errCode, true);
    if (result == NODE_RESULT_OK && type.GetKind() == TaskListWord::Kind::BT) {
        // The cached file list of a deleted torrent task would never be claimed again.
        const auto caches = m_state.Locked();
        for (int i = 0; i < caches.Tasks().GetBTFileInfoCount();) {
            const server::CBTFileInfoArray* files = caches.Tasks().GetBTFileInfo(i);
            if (files && files->m_nTaskId == taskId)
                caches.Tasks().RemoveBTFileInfo(i);
            else
                ++i;
        }
    }
    return result;
}

int CNodeProtocolV30::DelTask(TaskListWord type, int32_t taskId, uint32_t deleteFile, int*)
{
    GeneralTaskIDCommand command(Endpoint(), "delTask", type.V30Type(), taskId,
                                 deleteFile != 0 ? 1 : 0);
    return Run(command, "Delete Task FAIL");
}

int CNodeProtocolLegacy::OperationTask(IpcTaskVerb verb, TaskListWord status, int32_t taskIndex,
                                       int* errCode)
{
    const char* name = "OperationV1Task";
    if (!IpcTaskVerbText(verb))
        return Refuse(m_requests, name, "operation");
    if (!status.IsListStatus())
        return Refuse(m_requests, name, "status");
    CgiParams q;
    q.Fixed("status", status.Text()).Fixed("todo", IpcTaskVerbText(verb));
    q.Number("task_index", taskIndex);
    return m_requests.RunLegacyWrite(TaskRequest(name, LegacyRequest::Auth::Basic, q.Join()),
                                     errCode, false);
}

int CNodeProtocolV20::OperationTask(IpcTaskVerb verb, TaskListWord type, int32_t taskId,
                                    int* errCode)
{
    const char* name = "OperationV2Task";
    if (!IpcTaskVerbText(verb))
        return Refuse(m_requests, name, "operation");
    if (!type.IsV20Type())
        return Refuse(m_requests, name, "task type");
    CgiParams q;
    q.Fixed("todo", IpcTaskVerbText(verb)).Number("task_id", taskId).Fixed("type", type.Text());
    q.Fixed("ver", "2.0").SessionId(m_state.SessionId());
    return m_requests.RunLegacyWrite(TaskRequest(name, LegacyRequest::Auth::None, q.Join()),
                                     errCode, true);
}

int CNodeProtocolV30::OperationTask(IpcTaskVerb verb, TaskListWord type, int32_t taskId, int*)
{
    const char* operation = V30Operation(verb);
    if (!operation) {
        m_requests.LogLine(wxString("Operation not handled for this generation [") +
                           (IpcTaskVerbText(verb) ? IpcTaskVerbText(verb) : "") + "]");
        return NODE_RESULT_REQUEST_FAILED;
    }
    GeneralTaskIDCommand command(Endpoint(), operation, type.V30Type(), taskId, 0);
    return Run(command, "Operation FAIL");
}
