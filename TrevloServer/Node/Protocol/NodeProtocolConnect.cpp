// Logging in to a NAS of each generation and reading its name.
#include "TrevloServer/Node/NodeWorker.h"
#include "TrevloServer/Node/Protocol/NodeProtocolLegacy.h"
#include "TrevloServer/Node/Protocol/NodeProtocolV20.h"
#include "TrevloServer/Node/Protocol/NodeProtocolV30.h"
#include "TrevloServer/Protocol30/FunctionNodeBaseV30.h"
#include "TrevloServer/Protocol30/LoginCommand.h"
#include "TrevloServer/Protocol30/ServerInfoCommands.h"
#include "TrevloServer/Transport/UrlCodec.h"
#include "TrevloServer/Xml/AuthLoginResultXml.h"
#include "TrevloServer/Xml/CgiResultXml.h"
#include "platform/Tick.h"

namespace {

constexpr uint32_t kLoginPauseMs = 1200;
constexpr int kLoginAttempts = 4;

// The name read of generations 0.0 to 2.0 (2.0 with the session id).
int RunServerNameQuery(CNodeState& state, CNodeRequests& requests, bool v2, int* errCode)
{
    LegacyRequest request;
    request.opName = v2 ? "CSvrNodeBase::QueryV2ServerName" : "CSvrNodeBase::QueryV1ServerName";
    request.cgi = "cfg.cgi";
    CgiParams q;
    q.Fixed("type", "get").Fixed("section", "System").Text("field", "Server Name");
    if (v2)
        q.SessionId(state.SessionId());
    request.query = q.Fixed("ver", "2.0").Join();
    QueryServerNameResultXml reply;
    bool parsed = false;
    int result = requests.RunXmlRequest(request, reply, parsed);
    if (result != NODE_RESULT_OK || !parsed)
        return result;
    int32_t code = 0;
    result = VkXmlParserBase::HeadNodeResult(reply.Result, reply.Errcode, v2, &code);
    if (result == NODE_RESULT_OK)
        state.SetServerName(reply.Value);
    if (result != NODE_RESULT_OK)
        return requests.HeadFailed(request, result, code, reply.ErrmsgText(), errCode);
    requests.LogLine(request.opName + (v2 ? ": Leave, server name=" : ": Leave, Server name=") +
                     reply.Value + "...");
    return result;
}

} // namespace

int CNodeProtocolLegacy::QueryServerName(int* errCode)
{
    return RunServerNameQuery(m_state, m_requests, false, errCode);
}

int CNodeProtocolV20::QueryServerName(int* errCode)
{
    return RunServerNameQuery(m_state, m_requests, true, errCode);
}

int CNodeProtocol::CheckAuthorization(int* retry, const wxString& user, int* errCode)
{
    const wxString op = "CSvrNodeBase::CheckAuthorization";
    m_state.BuildAuthToken(false);
    LegacyRequest request;
    request.opName = op;
    request.postPath = "/cgi-bin/authLogin.cgi";
    request.contentType = "application/x-www-form-urlencoded; charset=UTF-8";
    request.auth = LegacyRequest::Auth::None;
    // The user name goes into the form encoded, so it cannot add a field of its own.
    request.body = CgiParams()
                       .Text("user", user)
                       .Encoded("pwd", m_state.AuthTokenForRequest())
                       .Fixed("admin", "1")
                       .Join();
    std::string body;
    bool stopped = false;
    int result = m_requests.SendLegacyRequest(request, body, stopped);
    if (result != NODE_RESULT_OK || stopped)
        return result;
    AuthLoginResultXml reply;
    // A reply that cannot be read is no refusal: the NAS could not answer the login.
    if (body.empty() || reply.Parse(body.c_str()) != 1) {
        m_requests.LogLine(op + ": Parse xml failed");
        return NODE_RESULT_OPERATION_FAILED;
    }
    if (reply.authPassed == 1 && reply.isAdmin != 0) {
        m_state.SetSessionId(reply.authSid);
        m_requests.NoteLogin();
        return NODE_RESULT_OK;
    }
    if (errCode)
        *errCode = reply.errorValue;
    if (reply.authPassed == 1) {
        m_requests.LogLine(op + ": Check admin - Auth failed");
    } else {
        if (retry)
            *retry = reply.authMessageRet;
        m_requests.LogLine(op + ": Check xml result - Auth failed");
    }
    return NODE_RESULT_AUTH_FAILED;
}

int CNodeProtocolV20::Login(const wxString& user, int* errCode)
{
    int login = NODE_RESULT_AUTH_FAILED;
    for (int attempt = 0; attempt < kLoginAttempts; ++attempt) {
        int again = 0;
        login = CheckAuthorization(&again, user, errCode);
        // Every attempt is followed by the pause, the good one too: the NAS needs it.
        trevlo::SleepMs(kLoginPauseMs);
        if (login == NODE_RESULT_OK || again == 0)
            break;
    }
    if (login == NODE_RESULT_AUTH_FAILED)
        m_requests.NoteLoginRefused();
    return login;
}

int CNodeProtocolLegacy::Connect(const wxString&, bool)
{
    int err = 0;
    return QueryServerName(&err);
}

int CNodeProtocolV20::Connect(const wxString& user, bool offline)
{
    int err = 0;
    // A worker reconnecting may find the session of the last login still valid; when the NAS
    // refused it and the renewal's login was refused too, the same credentials go no second time.
    if (offline) {
        const int name = QueryServerName(&err);
        if (name == NODE_RESULT_OK)
            return NODE_RESULT_OK;
        if (name == NODE_RESULT_AUTH_FAILED && m_requests.LoginRefused())
            return name;
    }
    int login = Login(user, &err);
    return login == NODE_RESULT_OK ? QueryServerName(&err) : login;
}

// The NAS name after a 3.0 login. A reply without a usable name (the command failed, yet the NAS
// answered) names the NAS after its host on a first connection; the worker's offline connection
// records it as a failed step and keeps the name.
int CNodeProtocolV30::ReadServerName(CFunctionNodeBaseV30* endpoint, bool offline)
{
    GetServerNameCommand command(endpoint);
    if (command.Execute()) {
        m_state.SetServerName(command.GetServerName());
        return NODE_RESULT_OK;
    }
    const int result = command.GetResult();
    if (result == NODE_RESULT_OK && !offline) {
        m_state.NameAfterHost();
        return NODE_RESULT_OK;
    }
    if (result == NODE_RESULT_AUTH_FAILED && endpoint)
        endpoint->ClearSessionId();
    m_worker.OnServiceFailure(result, POLL_STEP_SERVER_NAME, "QueryV3ServerName");
    return result;
}

int CNodeProtocolV30::Connect(const wxString& user, bool offline)
{
    CFunctionNodeBaseV30* endpoint = Endpoint();
    const wxString token = CNodeState::EncodeLoginPassword(m_state.GetLoginData().password);
    if (!offline) {
        LoginCommand login(endpoint, user, token);
        login.Execute();
        if (login.GetResult() == NODE_RESULT_OK)
            return ReadServerName(endpoint, false);
        // Anything but a refusal leaves the login to the worker's next cycle.
        return login.GetResult() == NODE_RESULT_AUTH_FAILED ? NODE_RESULT_AUTH_FAILED
                                                            : NODE_RESULT_OK;
    }
    int result = NODE_RESULT_AUTH_FAILED;
    for (int attempt = 0; attempt < kLoginAttempts; ++attempt) {
        LoginCommand login(endpoint, user, token);
        result = login.Run();
        if (result == NODE_RESULT_OK)
            return ReadServerName(endpoint, true);
        // The pause between attempts ends early when the node is stopped.
        if (attempt + 1 < kLoginAttempts &&
            (m_worker.m_hStopEvent.Wait(kLoginPauseMs) || m_state.IsStopping()))
            break;
    }
    return result;
}
