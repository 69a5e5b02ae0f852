// Finding a NAS's protocol generation, logging in and reading its name.
#include "TrevloServer/Node/Base64.h"
#include "TrevloServer/Node/SvrNodeBase.h"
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
} // namespace

int CSvrNodeBase::QueryGathermillVersion(int* errCode)
{
    LegacyRequest request;
    request.opName = "CSvrNodeBase::QueryGathermillVersion";
    request.cgi = "cfg.cgi";
    request.query = "type=getgmver&ver=2.0";
    request.auth = LegacyRequest::Auth::Basic;
    request.allow404 = true;
    request.logSuffix = "\n";
    CgiResultXml reply;
    bool parsed = false;
    int result = m_requests.RunXmlRequest(request, reply, parsed);
    if (result == NODE_RESULT_NOT_FOUND) {
        m_requests.LogLine(request.opName + ": Check http status - 404\n");
        return NODE_RESULT_NOT_FOUND;
    }
    if (result != NODE_RESULT_OK || !parsed)
        return result;
    int32_t code = 0;
    wxString version;
    {
        std::lock_guard lock(m_state.m_csNode);
        result = VkXmlParserBase::HeadNodeResult(reply.Result, reply.Errcode, false, &code);
        SetVersion(result == NODE_RESULT_OK ? reply.VersionText() : wxString());
        version = m_state.m_strVersion;
    }
    if (result != NODE_RESULT_OK) {
        if (errCode)
            *errCode = code;
        m_requests.LogLine(request.opName + ": Check xml result failed[" + reply.ErrmsgText() +
                           "]\n");
        return result;
    }
    m_requests.LogLine(request.opName + ": Leave, version=" + version + "...\n");
    return result;
}

int CSvrNodeBase::QueryV1ServerName(int* errCode) { return QueryServerName(false, errCode); }

int CSvrNodeBase::QueryV2ServerName(int* errCode) { return QueryServerName(true, errCode); }

int CSvrNodeBase::QueryServerName(bool v2, int* errCode)
{
    LegacyRequest request;
    request.opName = v2 ? "CSvrNodeBase::QueryV2ServerName" : "CSvrNodeBase::QueryV1ServerName";
    request.cgi = "cfg.cgi";
    request.query =
        v2 ? "type=get&section=System&field=Server%20Name&sid=" + m_state.EncodedSessionId() +
                 "&ver=2.0"
           : "type=get&section=System&field=Server%20Name&ver=2.0";
    QueryServerNameResultXml reply;
    bool parsed = false;
    int result = m_requests.RunXmlRequest(request, reply, parsed);
    if (result != NODE_RESULT_OK || !parsed)
        return result;
    int32_t code = 0;
    {
        std::lock_guard lock(m_state.m_csNode);
        result = VkXmlParserBase::HeadNodeResult(reply.Result, reply.Errcode, v2, &code);
        if (result == NODE_RESULT_OK)
            m_state.m_strServerName = reply.Value;
    }
    if (result != NODE_RESULT_OK)
        return m_requests.HeadFailed(request, result, code, reply.ErrmsgText(), errCode);
    m_requests.LogLine(request.opName + (v2 ? ": Leave, server name=" : ": Leave, Server name=") +
                       reply.Value + "...");
    return result;
}

int CSvrNodeBase::CheckAuthorization(int* retry, const wxString& user, int* errCode)
{
    const wxString op = "CSvrNodeBase::CheckAuthorization";
    m_state.BuildAuthToken(false);
    LegacyRequest request;
    request.opName = op;
    request.postPath = "/cgi-bin/authLogin.cgi";
    request.contentType = "application/x-www-form-urlencoded; charset=UTF-8";
    request.auth = LegacyRequest::Auth::None;
    // The user name goes into the form encoded, so it cannot add a field of its own.
    {
        std::lock_guard lock(m_state.m_csNode);
        request.body = "user=" + UrlEncodeUtf8(user) + "&pwd=" + m_state.m_szAuthToken + "&admin=1";
    }
    std::string body;
    bool stopped = false;
    int result = m_requests.SendLegacyRequest(request, body, stopped);
    if (result != NODE_RESULT_OK || stopped)
        return result;
    AuthLoginResultXml reply;
    if (body.empty() || reply.Parse(body.c_str()) != 1) {
        m_requests.LogLine(op + ": Parse xml failed");
        return NODE_RESULT_AUTH_FAILED;
    }
    if (reply.authPassed == 1 && reply.isAdmin != 0) {
        std::lock_guard lock(m_state.m_csNode);
        m_state.m_szSessionId = reply.authSid;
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

int CSvrNodeBase::LoginV2(const wxString& user, int* errCode)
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
    return login;
}

int CSvrNodeBase::ConnectServer(const wxString& host, const wxString& user, int port,
                                const wxString& password, int secure)
{
    {
        std::lock_guard lock(m_state.m_csNode);
        m_state.m_nPort = port;
        m_state.m_strUser = user;
        m_state.m_strPassword = password;
        m_state.m_strHost = host;
        m_state.m_bSecure = secure;
        m_state.m_szHost = CStringToUtf8(host);
    }
    m_state.BuildAuthToken(true);
    int err = 0;
    int result = QueryGathermillVersion(&err);
    if (result == NODE_RESULT_NOT_FOUND) {
        SetVersion("3.0");
        result = NODE_RESULT_OK;
    }
    if (result != NODE_RESULT_OK)
        return result;
    const NasGeneration version = Generation();
    m_state.BuildAuthToken(version.IsLegacy());
    if (version.IsLegacy())
        return QueryV1ServerName(&err);
    if (version.Is20()) {
        int login = LoginV2(user, &err);
        return login == NODE_RESULT_OK ? QueryV2ServerName(&err) : login;
    }
    if (version.Is30())
        return ConnectProtocol30(user, false);
    return NODE_RESULT_OK;
}

int CSvrNodeBase::ConnectOfflineServer()
{
    wxString user;
    {
        std::lock_guard lock(m_state.m_csNode);
        if (m_state.m_strHost.empty()) {
            m_state.m_nState = SVR_STATE_DISCONNECTED;
            return NODE_RESULT_REQUEST_FAILED;
        }
        m_state.m_szHost = CStringToUtf8(m_state.m_strHost);
        user = m_state.m_strUser;
    }
    m_state.BuildAuthToken(true);
    int err = 0;
    int result = QueryGathermillVersion(&err);
    if (result == NODE_RESULT_NOT_FOUND) {
        SetVersion("3.0");
        m_state.BuildAuthToken(false);
        return ConnectProtocol30(user, true);
    }
    if (result != NODE_RESULT_OK)
        return result;
    const NasGeneration version = Generation();
    m_state.BuildAuthToken(version.IsLegacy());
    if (version.IsLegacy())
        return QueryV1ServerName(&err);
    if (version.Is20()) {
        if (QueryV2ServerName(&err) == NODE_RESULT_OK)
            return NODE_RESULT_OK;
        int login = LoginV2(user, &err);
        return login == NODE_RESULT_OK ? QueryV2ServerName(&err) : login;
    }
    return NODE_RESULT_OK;
}

namespace {

// The NAS name after a 3.0 login. A reply without a usable name (the command failed, yet the NAS
// answered) names the NAS after its host on a first connection; the worker's offline connection
// records it as a failed step and keeps the name.
int ReadServerNameV30(CSvrNodeBase& node, CFunctionNodeBaseV30* endpoint, bool offline)
{
    GetServerNameCommand command(endpoint);
    if (command.Execute()) {
        std::lock_guard lock(node.State().m_csNode);
        node.State().m_strServerName = command.GetServerName();
        return NODE_RESULT_OK;
    }
    const int result = command.GetResult();
    if (result == NODE_RESULT_OK && !offline) {
        std::lock_guard lock(node.State().m_csNode);
        node.State().m_strServerName = node.State().m_strHost;
        return NODE_RESULT_OK;
    }
    if (result == NODE_RESULT_AUTH_FAILED && endpoint)
        endpoint->ClearSessionId();
    node.Worker().OnServiceFailure(result, POLL_STEP_SERVER_NAME, "QueryV3ServerName");
    return result;
}

} // namespace

int CSvrNodeBase::ConnectProtocol30(const wxString& user, bool offline)
{
    CFunctionNodeBaseV30* endpoint = FunctionNodeV30();
    wxString password;
    {
        std::lock_guard lock(m_state.m_csNode);
        password = m_state.m_strPassword;
    }
    const wxString token = CNodeState::EncodeLoginPassword(password);
    if (!offline) {
        LoginCommand login(endpoint, user, token);
        login.Execute();
        if (login.GetResult() == NODE_RESULT_OK)
            return ReadServerNameV30(*this, endpoint, false);
        // Anything but a refusal leaves the login to the worker's next cycle.
        return login.GetResult() == NODE_RESULT_AUTH_FAILED ? NODE_RESULT_AUTH_FAILED
                                                            : NODE_RESULT_OK;
    }
    for (int attempt = 0; attempt < kLoginAttempts; ++attempt) {
        LoginCommand login(endpoint, user, token);
        if (login.Execute())
            return ReadServerNameV30(*this, endpoint, true);
        // The pause between attempts ends early when the node is stopped.
        if (attempt + 1 < kLoginAttempts &&
            (m_worker.m_hStopEvent.Wait(kLoginPauseMs) || m_state.m_nStopFlag.load()))
            break;
    }
    return NODE_RESULT_AUTH_FAILED;
}
