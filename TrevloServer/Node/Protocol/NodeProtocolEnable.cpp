// Switching the NAS's download service on at a client's request. A worker held at the service
// gate (the service was found disabled) polls again once the NAS confirms the switch.
#include "TrevloServer/Node/NodeWorker.h"
#include "TrevloServer/Node/Protocol/NodeProtocolLegacy.h"
#include "TrevloServer/Node/Protocol/NodeProtocolV20.h"
#include "TrevloServer/Node/Protocol/NodeProtocolV30.h"

#include <mutex>
#include <string>

namespace {

LegacyRequest EnableRequest(const char* opName, LegacyRequest::Auth auth)
{
    LegacyRequest request;
    request.opName = opName;
    request.userAgent = "Trevlo";
    request.auth = auth;
    return request;
}

// One enabling request; a confirmed success opens the service gate.
int EnableWith(CNodeRequests& requests, CNodeWorker& worker, const LegacyRequest& request,
               int* errCode, bool code903IsAuth, bool docRoot, bool* refused)
{
    // Without a confirmed answer the service may still be off: the worker stays at the gate.
    const int result = requests.RunLegacyWrite(request, errCode, code903IsAuth, docRoot, refused);
    if (result == NODE_RESULT_OK)
        worker.m_hServiceGate.Set();
    return result;
}

} // namespace

int CNodeProtocolLegacy::EnableService(const wxString&, const wxString&, int* errCode)
{
    LegacyRequest request =
        EnableRequest("CSvrNodeBase::EnableGathermillV1", LegacyRequest::Auth::Basic);
    request.cgi = "cfg.cgi";
    request.query = "type=set&section=BTDownload&field=Enable&value=TRUE&ver=2.0";
    return EnableWith(m_requests, m_worker, request, errCode, false, false, nullptr);
}

int CNodeProtocolV20::EnableService(const wxString&, const wxString&, int* errCode)
{
    LegacyRequest request =
        EnableRequest("CSvrNodeBase::EnableV2Gathermill", LegacyRequest::Auth::None);
    request.cgi = "cfg.cgi";
    request.query = WithSession(CgiParams()
                                    .Fixed("type", "set")
                                    .Fixed("section", "BTDownload")
                                    .Fixed("field", "Enable")
                                    .Fixed("value", "TRUE"));
    return EnableWith(m_requests, m_worker, request, errCode, true, false, nullptr);
}

int CNodeProtocolV30::EnableService(const wxString& user, const wxString& password, int* errCode)
{
    m_state.SetCredentials(user, password);
    // The enabling request goes out whatever the login says: with the session id it left, the
    // NAS itself tells whether the credentials hold.
    int retry = 0;
    CheckAuthorization(&retry, user, errCode);

    // Logged under the 2.0 name: to the user it is the same step.
    LegacyRequest request =
        EnableRequest("CSvrNodeBase::EnableV2Gathermill", LegacyRequest::Auth::None);
    request.postPath = "/cgi-bin/application/appRequest.cgi";
    request.query = CgiParams()
                        .SessionId(m_state.SessionId())
                        .Fixed("subfunc", "pelnor")
                        .Fixed("apply", "1")
                        .Fixed("chk_Pelnor", "1")
                        .Join();
    bool refused = false;
    const int result = EnableWith(m_requests, m_worker, request, errCode, true, true, &refused);
    // A 401 is also result 5 but says nothing about the login; only the NAS's refusal does.
    if (refused && result == NODE_RESULT_AUTH_FAILED)
        m_state.SetState(SVR_STATE_AUTH_FAILED);
    return result;
}
