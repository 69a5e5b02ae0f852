// The node's protocol 3.0 endpoint, the pattern of its 3.0 operations, and the task-wide
// operations.
#include "TrevloServer/Node/Base64.h"
#include "TrevloServer/Node/SvrNodeBase.h"
#include "TrevloServer/Protocol30/FunctionNodeBaseV30.h"
#include "TrevloServer/Protocol30/TaskCommands.h"
#include "TrevloServer/Transport/UrlCodec.h"

#include <climits>
#include <new>

bool CSvrNodeBase::EnsureFunctionNode(NasGeneration generation)
{
    // An endpoint is never deleted once made, not even for another version text: a command on
    // another thread may be using it.
    if (!generation.Is30())
        return false;
    std::lock_guard lock(m_state.m_csNode);
    if (!m_pFunctionNode) {
        try {
            m_pFunctionNode = std::make_unique<CFunctionNodeBaseV30>(m_requests);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    return true;
}

CFunctionNodeBaseV30* CSvrNodeBase::FunctionNodeV30()
{
    EnsureFunctionNode(NasGeneration::V30);
    std::lock_guard lock(m_state.m_csNode);
    return m_pFunctionNode.get();
}

int CSvrNodeBase::RunV30Operation(TrevloFunction& command, const wxString& failureText)
{
    if (command.Execute())
        return NODE_RESULT_OK;
    // A value outside the request's rules: nothing was sent, the request itself is refused.
    if (command.GetResult() == NODE_RESULT_REQUEST_FAILED) {
        m_requests.LogLine(failureText);
        return NODE_RESULT_REQUEST_FAILED;
    }
    if (command.GetResult() == NODE_RESULT_AUTH_FAILED && command.GetNode())
        command.GetNode()->ClearSessionId();
    m_requests.LogLine(failureText);
    return NODE_RESULT_OPERATION_FAILED;
}

int CSvrNodeBase::ResumeAllV3()
{
    GeneralTaskCommand command(FunctionNodeV30(), "resumeAll", "all", -1);
    return RunV30Operation(command, "Resume All Task FAIL");
}

int CSvrNodeBase::PauseAllV3(uint32_t minutes)
{
    // A negative value would send no time at all, which is not what the client asked for.
    const int32_t value = minutes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(minutes);
    GeneralTaskCommand command(FunctionNodeV30(), "stopAll", "all", value);
    return RunV30Operation(command, "Pause All Task FAIL");
}

int CSvrNodeBase::ChangePriorityV3(uint32_t taskId, const wxString& type, const wxString& priority,
                                   int32_t move)
{
    ChangePriorityCommand command(FunctionNodeV30(), type == "HTTP" ? "http" : "bt", taskId,
                                  priority, move);
    return RunV30Operation(command, "Change Priority FAIL");
}

int CSvrNodeBase::RemoveAllV3(uint32_t deleteData)
{
    DelAllCommand command(FunctionNodeV30(), "all", "completed", deleteData != 0 ? 1 : 0);
    return RunV30Operation(command, "Delete Task FAIL");
}
