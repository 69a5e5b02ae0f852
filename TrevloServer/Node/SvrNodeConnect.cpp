// Finding a NAS's protocol generation and connecting to it: the generation query, then the
// login and name read of the generation found.
#include "TrevloServer/Node/SvrNodeBase.h"
#include "TrevloServer/Transport/UrlCodec.h"
#include "TrevloServer/Xml/CgiResultXml.h"

int CSvrNodeBase::QueryGathermillVersion(int* errCode)
{
    LegacyRequest request;
    request.opName = "CSvrNodeBase::QueryGathermillVersion";
    request.cgi = "cfg.cgi";
    request.query = "type=getgmver&ver=2.0";
    request.auth = LegacyRequest::Auth::Basic;
    request.allow404 = true;
    request.logSuffix = "\n";
    std::string body;
    bool stopped = false;
    wxString answered;
    int result = m_requests.SendLegacyRequest(request, body, stopped, nullptr, nullptr, &answered);
    if (result == NODE_RESULT_NOT_FOUND) {
        m_requests.LogLine(request.opName + ": Check http status - 404\n");
        return NODE_RESULT_NOT_FOUND;
    }
    if (result != NODE_RESULT_OK || stopped)
        return result;
    CgiResultXml reply;
    if (body.empty() || reply.Parse(body.c_str()) != 1) {
        // Something answers HTTP there, but it is no NAS (a router's page, say): without a
        // generation nothing more can be asked, and the node must not wait as if connecting.
        m_requests.LogLine(request.opName + ": No generation found; what answered: " + answered +
                           "\n");
        return NODE_RESULT_REQUEST_FAILED;
    }
    int32_t code = 0;
    wxString version;
    result = VkXmlParserBase::HeadNodeResult(reply.Result, reply.Errcode, false, &code);
    version = result == NODE_RESULT_OK ? reply.VersionText() : wxString();
    SetVersion(version);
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

int CSvrNodeBase::ConnectServer(const wxString& host, const wxString& user, int port,
                                const wxString& password, int secure)
{
    m_state.BeginConnection(host, user, password, port, secure);
    // Given credentials are tried whatever was refused before; their own login marks them anew.
    m_requests.ForgetRefusedLogin();
    m_state.BuildAuthToken(true);
    int err = 0;
    int result = QueryGathermillVersion(&err);
    if (result == NODE_RESULT_NOT_FOUND) {
        SetVersion("3.0");
        result = NODE_RESULT_OK;
    }
    if (result != NODE_RESULT_OK)
        return result;
    m_state.BuildAuthToken(Generation().IsLegacy());
    return Protocol().Connect(user, false);
}

int CSvrNodeBase::ConnectOfflineServer()
{
    wxString user;
    if (!m_state.BeginOfflineConnection(user)) {
        m_state.SetState(SVR_STATE_DISCONNECTED);
        return NODE_RESULT_REQUEST_FAILED;
    }
    m_state.BuildAuthToken(true);
    int err = 0;
    int result = QueryGathermillVersion(&err);
    if (result == NODE_RESULT_NOT_FOUND) {
        SetVersion("3.0");
        m_state.BuildAuthToken(false);
        return m_v30.Connect(user, true);
    }
    if (result != NODE_RESULT_OK)
        return result;
    const NasGeneration version = Generation();
    m_state.BuildAuthToken(version.IsLegacy());
    // A NAS that names itself 3.0 in the old way is logged in by the worker's first cycle.
    if (version.Is30())
        return NODE_RESULT_OK;
    return Protocol().Connect(user, true);
}
