#include "TrevloServer/Node/NodeRequests.h"

#include "TrevloServer/Transport/CertPinStore.h"
#include "TrevloServer/Transport/HttpReplyReader.h"
#include "TrevloServer/Transport/VkHttpTran.h"
#include "TrevloServer/Xml/CgiResultXml.h"
#include "TrevloServer/Xml/VkXmlParserBase.h"

CNodeRequests::CNodeRequests(CNodeState& state)
    : m_state(state), m_pPinStore(std::make_shared<CMemoryCertPinStore>())
{
}

// ---------------------------------------------------------------------------------------------
// Transports and the log

int CNodeRequests::AcquireTransport(std::unique_ptr<VkHttpTran>& transport)
{
    if (transport)
        return 0;
    transport = MakeNasTransport(*this);
    if (!transport)
        return 0;
    m_Transports.Add(*transport);
    return 1;
}

int CNodeRequests::ReleaseTransport(std::unique_ptr<VkHttpTran>& transport)
{
    if (!transport || !m_Transports.Remove(*transport))
        return 0;
    transport.reset();
    return 1;
}

void CNodeRequests::AbortTransports()
{
    // Every transport watches the stop flag too; aborting wakes a TLS transport's socket call at
    // once and costs a plain one nothing.
    m_Transports.AbortAll();
}

void CNodeRequests::SetLogCallback(NodeLogFn fn, void* context)
{
    m_pLogContext = context;
    m_pfnLog = fn;
}

void CNodeRequests::CopyLogCallback(const CNodeRequests& other)
{
    SetLogCallback(other.m_pfnLog.load(), other.m_pLogContext.load());
}

void CNodeRequests::LogLine(const wxString& text)
{
    NodeLogFn fn = m_pfnLog.load();
    void* context = m_pLogContext.load();
    if (!fn || !context)
        return;
    fn(context, wxString::Format("[%s:%d] %s", m_state.GetHost(), m_state.GetPort(), text));
}

ICertPinStore& CNodeRequests::GetCertPinStore()
{
    const auto hold = m_state.Locked();
    return *m_pPinStore;
}

void CNodeRequests::SetCertPinStore(std::shared_ptr<ICertPinStore> store)
{
    const auto hold = m_state.Locked();
    if (store)
        m_pPinStore = std::move(store);
}

void CNodeRequests::RegisterTransport(VkHttpTran& transport) { m_Transports.Add(transport); }

void CNodeRequests::UnregisterTransport(VkHttpTran& transport) { m_Transports.Remove(transport); }

void CNodeRequests::LogTransport(const wxString& text) { LogLine(text); }

// ---------------------------------------------------------------------------------------------
// The request pattern of generations 0.0 to 2.0

std::string CNodeRequests::FormatRequestHead(const LegacyRequest& request) const
{
    std::string host, token;
    bool basicAuth;
    {
        // One reading of host, token and generation.
        const auto hold = m_state.Locked();
        host = m_state.WireHost();
        token = m_state.AuthTokenForRequest();
        basicAuth = !m_state.Generation().IsModern();
    }
    if (request.auth != LegacyRequest::Auth::ByGeneration)
        basicAuth = request.auth == LegacyRequest::Auth::Basic;
    bool post = !request.contentType.empty();
    std::string head = post ? "POST" : "GET";
    head += request.postPath.empty() ? " /cgi-bin/Pelnor/" + request.cgi : " " + request.postPath;
    if (!request.query.empty())
        head += "?" + request.query;
    head += " HTTP/1.1\r\n";
    if (post) {
        head += "Content-Type: " + request.contentType + "\r\n";
        head += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
    }
    head += std::string("User-Agent: ") + request.userAgent + "\r\n";
    head += "Host: " + host + ":" + std::to_string(GetNasPort()) + "\r\n";
    head += "Connection: Keep-Alive\r\n";
    if (basicAuth)
        head += "Authorization: Basic " + token + "\r\n";
    head += "\r\n";
    return head;
}

int CNodeRequests::SendLegacyRequest(const LegacyRequest& request, std::string& body, bool& stopped,
                                     int* status, wxString* failureLine)
{
    stopped = false;
    if (status)
        *status = 0;
    body.clear();
    std::unique_ptr<VkHttpTran> tran;
    if (!AcquireTransport(tran))
        return NODE_RESULT_OPERATION_FAILED;

    int result = NODE_RESULT_REQUEST_FAILED;
    wxString failure;
    bool connectTried = false;
    std::string bytes = FormatRequestHead(request) + request.body;
    HttpReplyReader reader;
    HttpReplyBudgets budgets;
    budgets.statusLineMs = kReadBudgetMs;
    budgets.headerLineMs = kReadBudgetMs;
    budgets.bodyReadMs = kReadBudgetMs;
    int connectBudget = kConnectBudgetMs;
    int sendBudget = kSendBudgetMs;

    // Each step either fails with its log text or goes on to the next.
    auto run = [&]() {
        if (!tran->Create()) {
            failure = " Create failed";
            return;
        }
        connectTried = true;
        if (!tran->Connect(GetNasHost().c_str(), GetNasPort(), &connectBudget)) {
            failure = " Connect failed";
            return;
        }
        if (!tran->Send(bytes.data(), static_cast<int>(bytes.size()), &sendBudget)) {
            failure = " Send failed";
            return;
        }
        if (ReadHttpStatusLine(*tran, reader, budgets) != HttpReadResult::Ok) {
            failure = " ReadLine failed";
            return;
        }
        int code = reader.GetStatus();
        if (status)
            *status = code;
        if (code == 404 && request.allow404) {
            result = NODE_RESULT_NOT_FOUND;
            return;
        }
        if (code == 401) {
            result = NODE_RESULT_AUTH_FAILED;
            failure = " Check http status - Auth failed";
            return;
        }
        if (code != 200) {
            failure = wxString::Format("%sCheck http status - not OK [%d]",
                                       request.twoBlanksBeforeStatus ? "  " : " ", code);
            return;
        }
        // The body ends at its length, its last chunk or the NAS's close; whatever came before
        // a break-off is what the NAS said.
        HttpReadResult rest = ReadHttpRest(*tran, reader, budgets);
        result = NODE_RESULT_OK;
        stopped = rest == HttpReadResult::Stopped || m_state.IsStopping();
        if (!stopped)
            body = reader.TakeBody();
    };
    run();
    if (connectTried)
        tran->Close();
    ReleaseTransport(tran);
    if (!failure.empty()) {
        const wxString line = request.opName + ":" + failure + request.logSuffix;
        LogLine(line);
        if (failureLine)
            *failureLine = line;
    }
    return result;
}

int CNodeRequests::RunXmlRequest(const LegacyRequest& request, VkXmlParserBase& reply, bool& parsed,
                                 int* status)
{
    parsed = false;
    std::string body;
    bool stopped = false;
    int result = SendLegacyRequest(request, body, stopped, status);
    if (result == NODE_RESULT_OK && !stopped && !body.empty())
        parsed = reply.Parse(body.c_str()) == 1;
    return result;
}

int CNodeRequests::RunLegacyWrite(const LegacyRequest& request, int* errCode, bool code903IsAuth,
                                  bool docRoot, bool* refused, wxString* failureLine)
{
    if (refused)
        *refused = false;
    std::string body;
    bool stopped = false;
    int result = SendLegacyRequest(request, body, stopped, nullptr, failureLine);
    if (result != NODE_RESULT_OK)
        return result;
    CgiResultXml reply;
    const bool parsed =
        !stopped && !body.empty() &&
        (docRoot ? reply.ParseDocRoot(body.c_str()) : reply.Parse(body.c_str())) == 1;
    if (!parsed)
        return NoReadableReply(request, failureLine);
    int32_t code = 0;
    result = VkXmlParserBase::HeadNodeResult(reply.Result, reply.Errcode, code903IsAuth, &code);
    if (result == NODE_RESULT_OK)
        return result;
    if (refused)
        *refused = true;
    return HeadFailed(request, result, code, reply.ErrmsgText(), errCode, failureLine);
}

int CNodeRequests::NoReadableReply(const LegacyRequest& request, wxString* failureLine)
{
    const wxString line = request.opName + ": No readable reply";
    LogLine(line);
    if (failureLine)
        *failureLine = line;
    return NODE_RESULT_OPERATION_FAILED;
}

int CNodeRequests::HeadFailed(const LegacyRequest& request, int result, int32_t code,
                              const wxString& message, int* errCode, wxString* failureLine)
{
    if (errCode)
        *errCode = code;
    const wxString line = request.opName + ": Check xml result failed[" + message + "]";
    LogLine(line);
    if (failureLine)
        *failureLine = line;
    return result;
}
