// Deleting one task and starting, pausing, stopping or moving it, on every generation. The NAS is
// asked at once; the changed task shows up in the lists of the next poll cycle.
//
// The list status, task type and verb come from a client and go into the query unencoded, so
// each is checked against the words the NAS knows and anything else is refused before a byte is
// sent. A change counts only when the NAS confirmed it: a reply that cannot be read is a failure.
#include "TrevloServer/Node/Protocol/NodeProtocolLegacy.h"
#include "TrevloServer/Node/Protocol/NodeProtocolV20.h"
#include "TrevloServer/Node/Protocol/NodeProtocolV30.h"
#include "TrevloServer/Protocol30/TaskCommands.h"
#include "TrevloServer/Xml/CgiResultXml.h"

#include <initializer_list>
#include <mutex>
#include <string>

namespace {

const std::initializer_list<const char*> kListStatuses = {"run", "pause", "finish"};
const std::initializer_list<const char*> kV2TaskTypes = {"bt", "http_ftp"};
const std::initializer_list<const char*> kVerbs = {"restart", "pause", "stop",
                                                   "up",      "down",  "resume"};

bool IsOneOf(const wxString& value, std::initializer_list<const char*> words)
{
    for (const char* word : words)
        if (value == word)
            return true;
    return false;
}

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
int Refuse(CNodeRequests& requests, const wxString& opName, const char* what)
{
    requests.LogLine(opName + ": Invalid " + what);
    return NODE_RESULT_REQUEST_FAILED;
}

// The 3.0 command of a verb. The 3.0 service has no stop (only a pause) and no queue moves for a
// single task: null for those.
const char* V3TaskOperation(const wxString& verb)
{
    return verb == "restart"  ? "restartTask"
           : verb == "pause"  ? "stopTask"
           : verb == "resume" ? "resumeTask"
                              : nullptr;
}

} // namespace

bool CNodeProtocolV30::HasTaskOperation(const wxString& verb) const
{
    return V3TaskOperation(verb) != nullptr;
}

int CNodeProtocolLegacy::DelTask(const wxString& status, int32_t taskIndex, uint32_t deleteFile,
                                 int* errCode)
{
    const char* name = "DeleteV1Task";
    if (!IsOneOf(status, kListStatuses))
        return Refuse(m_requests, wxString("CSvrNodeBase::") + name, "status");
    const LegacyRequest request = TaskRequest(
        name, LegacyRequest::Auth::Basic,
        "status=" + status.utf8_string() + "&todo=delete&task_index=" + std::to_string(taskIndex) +
            "&delete_file=" + std::to_string(deleteFile));
    return m_requests.RunLegacyWrite(request, errCode, false);
}

int CNodeProtocolV20::DelTask(const wxString& type, int32_t taskId, uint32_t deleteFile,
                              int* errCode)
{
    const char* name = "DeleteV2Task";
    if (!IsOneOf(type, kV2TaskTypes))
        return Refuse(m_requests, wxString("CSvrNodeBase::") + name, "task type");
    const LegacyRequest request = TaskRequest(name, LegacyRequest::Auth::None,
                                              "todo=delete&task_id=" + std::to_string(taskId) +
                                                  "&delete_file=" + std::to_string(deleteFile) +
                                                  "&type=" + type.utf8_string() +
                                                  "&ver=2.0&sid=" + m_state.EncodedSessionId());
    const int result = m_requests.RunLegacyWrite(request, errCode, true);
    if (result == NODE_RESULT_OK && type == "bt") {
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

int CNodeProtocolV30::DelTask(const wxString& type, int32_t taskId, uint32_t deleteFile, int*)
{
    GeneralTaskIDCommand command(Endpoint(), "delTask", type == "HTTP" ? "http" : "bt", taskId,
                                 deleteFile != 0 ? 1 : 0);
    return Run(command, "Delete Task FAIL");
}

int CNodeProtocolLegacy::OperationTask(const wxString& verb, const wxString& status,
                                       int32_t taskIndex, int* errCode)
{
    const char* name = "OperationV1Task";
    if (!IsOneOf(verb, kVerbs))
        return Refuse(m_requests, wxString("CSvrNodeBase::") + name, "operation");
    if (!IsOneOf(status, kListStatuses))
        return Refuse(m_requests, wxString("CSvrNodeBase::") + name, "status");
    const LegacyRequest request =
        TaskRequest(name, LegacyRequest::Auth::Basic,
                    "status=" + status.utf8_string() + "&todo=" + verb.utf8_string() +
                        "&task_index=" + std::to_string(taskIndex));
    return m_requests.RunLegacyWrite(request, errCode, false);
}

int CNodeProtocolV20::OperationTask(const wxString& verb, const wxString& type, int32_t taskId,
                                    int* errCode)
{
    const char* name = "OperationV2Task";
    if (!IsOneOf(verb, kVerbs))
        return Refuse(m_requests, wxString("CSvrNodeBase::") + name, "operation");
    if (!IsOneOf(type, kV2TaskTypes))
        return Refuse(m_requests, wxString("CSvrNodeBase::") + name, "task type");
    const LegacyRequest request =
        TaskRequest(name, LegacyRequest::Auth::None,
                    "todo=" + verb.utf8_string() + "&task_id=" + std::to_string(taskId) + "&type=" +
                        type.utf8_string() + "&ver=2.0&sid=" + m_state.EncodedSessionId());
    return m_requests.RunLegacyWrite(request, errCode, true);
}

int CNodeProtocolV30::OperationTask(const wxString& verb, const wxString& type, int32_t taskId,
                                    int*)
{
    if (!IsOneOf(verb, kVerbs)) {
        m_requests.LogLine("Operation FAIL - invalid operation");
        return NODE_RESULT_REQUEST_FAILED;
    }
    const char* operation = V3TaskOperation(verb);
    if (!operation) {
        m_requests.LogLine("Operation not handled for this generation [" + verb + "]");
        return NODE_RESULT_REQUEST_FAILED;
    }
    GeneralTaskIDCommand command(Endpoint(), operation, type == "HTTP" ? "http" : "bt", taskId, 0);
    return Run(command, "Operation FAIL");
}
