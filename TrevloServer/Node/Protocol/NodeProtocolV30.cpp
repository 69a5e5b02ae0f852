// The 3.0 endpoint, the pattern of every 3.0 operation, and the task-wide operations.
#include "TrevloServer/Node/Protocol/NodeProtocolV30.h"
#include "TrevloServer/Protocol30/FunctionNodeBaseV30.h"
#include "TrevloServer/Protocol30/LoginCommand.h"
#include "TrevloServer/Protocol30/TaskCommands.h"

#include <climits>
#include <new>

// Out of line: the endpoint's type is complete only here.
CNodeProtocolV30::CNodeProtocolV30(CNodeState& state, CNodeRequests& requests, CNodeWorker& worker)
    : CNodeProtocol(state, requests, worker)
{
}

CNodeProtocolV30::~CNodeProtocolV30() = default;

CFunctionNodeBaseV30* CNodeProtocolV30::Endpoint()
{
    // An endpoint is never deleted once made, not even for another version text: a command on
    // another thread may be using it.
    const auto hold = m_state.Locked();
    if (!m_pEndpoint) {
        try {
            m_pEndpoint = std::make_unique<CFunctionNodeBaseV30>(
                m_requests, [this](CFunctionNodeBaseV30& endpoint) {
                    m_requests.LogLine("Session refused, login again");
                    return SavedLogin(&endpoint).Run();
                });
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return m_pEndpoint.get();
}

LoginCommand CNodeProtocolV30::SavedLogin(CFunctionNodeBaseV30* endpoint) const
{
    const auto data = m_state.GetLoginData();
    return LoginCommand(endpoint, data.user, CNodeState::EncodeLoginPassword(data.password));
}

int CNodeProtocolV30::Run(TrevloFunction& command, const wxString& failureText)
{
    return command.Execute() ? NODE_RESULT_OK : Failed(command, failureText);
}

int CNodeProtocolV30::Failed(const TrevloFunction& command, const wxString& failureText)
{
    m_requests.LogLine(failureText);
    // A value outside the request's rules: nothing was sent, the request itself is refused.
    if (command.WasRefused())
        return NODE_RESULT_REQUEST_FAILED;
    // Whatever step of the exchange failed (an upload's file and transport failures included),
    // the NAS did not do what was asked.
    if (command.GetResult() == NODE_RESULT_AUTH_FAILED && command.GetNode())
        command.GetNode()->ClearSessionId();
    return NODE_RESULT_OPERATION_FAILED;
}

int CNodeProtocolV30::ResumeAll()
{
    GeneralTaskCommand command(Endpoint(), "resumeAll", "all", -1);
    return Run(command, "Resume All Task FAIL");
}

int CNodeProtocolV30::PauseAll(uint32_t minutes)
{
    // A negative value would send no time at all, which is not what the client asked for.
    const int32_t value = minutes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(minutes);
    GeneralTaskCommand command(Endpoint(), "stopAll", "all", value);
    return Run(command, "Pause All Task FAIL");
}

int CNodeProtocolV30::ChangePriority(uint32_t taskId, TaskListWord type, const wxString& priority,
                                     int32_t move)
{
    ChangePriorityCommand command(Endpoint(), type.V30Type(), taskId, priority, move);
    return Run(command, "Change Priority FAIL");
}

int CNodeProtocolV30::RemoveAll(uint32_t deleteData)
{
    DelAllCommand command(Endpoint(), "all", "completed", deleteData != 0 ? 1 : 0);
    return Run(command, "Delete Task FAIL");
}
