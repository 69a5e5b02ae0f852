#include "TrevloServer/Node/SvrNodeBase.h"

#include "TrevloServer/Protocol30/FunctionNodeBaseV30.h"
#include "TrevloServer/Transport/CertPinStore.h"
#include "TrevloServer/Transport/HttpReplyReader.h"
#include "TrevloServer/Transport/UrlCodec.h"
#include "TrevloServer/Transport/VkHttpTran.h"
#include "TrevloServer/Xml/CgiResultXml.h"
#include "TrevloServer/Xml/VkXmlParserBase.h"

CSvrNodeBase::CSvrNodeBase() : m_pPinStore(std::make_shared<CMemoryCertPinStore>()) {}

CSvrNodeBase::~CSvrNodeBase()
{
    // The worker holds a reference to its node, so the node goes only after the worker ended;
    // the last reference may be the worker's own.
    if (m_hThread.joinable()) {
        if (m_hThread.get_id() == std::this_thread::get_id())
            m_hThread.detach();
        else
            m_hThread.join();
    }
}

// ---------------------------------------------------------------------------------------------
// Connection data

void CSvrNodeBase::GetServerName(wxString& name) const
{
    std::lock_guard lock(m_csNode);
    name = m_strServerName;
}

wxString CSvrNodeBase::GetServerName() const
{
    wxString name;
    GetServerName(name);
    return name;
}

void CSvrNodeBase::SetHost(const wxString& host)
{
    std::lock_guard lock(m_csNode);
    m_strHost = host;
}

void CSvrNodeBase::SetConnectionInfo(const wxString& host, const wxString& user,
                                     const wxString& password, int port, int secure)
{
    std::lock_guard lock(m_csNode);
    m_nPort = port;
    m_strUser = user;
    m_strPassword = password;
    m_strHost = host;
    m_bSecure = secure;
}

wxString CSvrNodeBase::GetHost() const
{
    std::lock_guard lock(m_csNode);
    return m_strHost;
}

wxString CSvrNodeBase::GetVersion() const
{
    std::lock_guard lock(m_csNode);
    return m_strVersion;
}

void CSvrNodeBase::SetVersion(const wxString& version)
{
    std::lock_guard lock(m_csNode);
    m_strVersion = version;
    m_Generation = NasGeneration::FromText(version);
}

// ---------------------------------------------------------------------------------------------
// Transports and the log

int CSvrNodeBase::AcquireTransport(std::unique_ptr<VkHttpTran>& transport)
{
    if (transport)
        return 0;
    transport = MakeNasTransport(*this);
    if (!transport)
        return 0;
    m_Transports.Add(*transport);
    return 1;
}

int CSvrNodeBase::ReleaseTransport(std::unique_ptr<VkHttpTran>& transport)
{
    if (!transport || !m_Transports.Remove(*transport))
        return 0;
    transport.reset();
    return 1;
}

void CSvrNodeBase::AbortTransports()
{
    // Every transport watches the stop flag too; aborting wakes a TLS transport's socket call at
    // once and costs a plain one nothing.
    m_Transports.AbortAll();
}

void CSvrNodeBase::SetLogCallback(NodeLogFn fn, void* context)
{
    m_pLogContext = context;
    m_pfnLog = fn;
}

void CSvrNodeBase::CopyLogCallback(const CSvrNodeBase& other)
{
    SetLogCallback(other.m_pfnLog.load(), other.m_pLogContext.load());
}

void CSvrNodeBase::LogLine(const wxString& text)
{
    NodeLogFn fn = m_pfnLog.load();
    void* context = m_pLogContext.load();
    if (!fn || !context)
        return;
    fn(context, wxString::Format("[%s:%d] %s", GetHost(), GetPort(), text));
}

std::string CSvrNodeBase::GetNasHost() const
{
    std::lock_guard lock(m_csNode);
    return m_szHost.empty() ? m_strHost.utf8_string() : m_szHost;
}

uint16_t CSvrNodeBase::GetNasPort() const
{
    int port = m_nPort.load();
    return port > 0 && port <= 65535 ? static_cast<uint16_t>(port) : 0;
}

ICertPinStore& CSvrNodeBase::GetCertPinStore()
{
    std::lock_guard lock(m_csNode);
    return *m_pPinStore;
}

void CSvrNodeBase::SetCertPinStore(std::shared_ptr<ICertPinStore> store)
{
    std::lock_guard lock(m_csNode);
    if (store)
        m_pPinStore = std::move(store);
}

void CSvrNodeBase::RegisterTransport(VkHttpTran& transport) { m_Transports.Add(transport); }

void CSvrNodeBase::UnregisterTransport(VkHttpTran& transport) { m_Transports.Remove(transport); }

void CSvrNodeBase::LogTransport(const wxString& text) { LogLine(text); }

// ---------------------------------------------------------------------------------------------
// The request pattern of generations 0.0 to 2.0

std::string CSvrNodeBase::FormatRequestHead(const LegacyRequest& request) const
{
    std::string host, token;
    bool basicAuth;
    {
        std::lock_guard lock(m_csNode);
        host = m_szHost.empty() ? m_strHost.utf8_string() : m_szHost;
        token = m_szAuthToken;
        basicAuth = !Generation().IsModern();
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

std::string CSvrNodeBase::EncodedSessionId() const
{
    wxString sid;
    {
        std::lock_guard lock(m_csNode);
        sid = Utf8ToCString(m_szSessionId);
    }
    return UrlEncodeUtf8(sid);
}

int CSvrNodeBase::SendLegacyRequest(const LegacyRequest& request, std::string& body, bool& stopped,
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
        stopped = rest == HttpReadResult::Stopped || m_nStopFlag.load();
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

int CSvrNodeBase::RunXmlRequest(const LegacyRequest& request, VkXmlParserBase& reply, bool& parsed,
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

int CSvrNodeBase::RunLegacyWrite(const LegacyRequest& request, int* errCode, bool code903IsAuth,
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

int CSvrNodeBase::NoReadableReply(const LegacyRequest& request, wxString* failureLine)
{
    const wxString line = request.opName + ": No readable reply";
    LogLine(line);
    if (failureLine)
        *failureLine = line;
    return NODE_RESULT_OPERATION_FAILED;
}

int CSvrNodeBase::HeadFailed(const LegacyRequest& request, int result, int32_t code,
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

// ---------------------------------------------------------------------------------------------
// Configuration

int CSvrNodeBase::QueryV1Configuration(int* errCode, bool* stored)
{
    if (stored)
        *stored = false;
    LegacyRequest request;
    request.opName = "CSvrNodeBase::QueryV1Configuration";
    request.cgi = "DL_Config_bt.cgi";
    request.query = "todo=get";
    std::string body;
    bool stopped = false;
    int result = SendLegacyRequest(request, body, stopped);
    if (result != NODE_RESULT_OK || stopped || body.empty())
        return result;
    ConfigurationXml reply;
    if (reply.ParseV1(body.c_str()) != 1)
        return result;
    int32_t code = 0;
    {
        std::lock_guard lock(m_csNode);
        result = VkXmlParserBase::HeadNodeResult(reply.Result, reply.Errcode, false, &code);
        if (result == NODE_RESULT_OK)
            m_Configuration.TakeV1Block(reply);
        if (stored)
            *stored = true;
    }
    if (result != NODE_RESULT_OK)
        HeadFailed(request, result, code, reply.ErrmsgText(), errCode);
    LogLine(request.opName + ": Leave...");
    return result;
}

int CSvrNodeBase::QueryConfiguration(int* errCode, bool* stored)
{
    if (stored)
        *stored = false;
    LegacyRequest request;
    request.opName = "CSvrNodeBase::QueryConfiguration";
    request.cgi = "GM_Config_bt.cgi";
    request.query = "todo=get&ver=2.0&sid=" + EncodedSessionId();
    ConfigurationXml reply;
    bool parsed = false;
    int result = RunXmlRequest(request, reply, parsed);
    if (result != NODE_RESULT_OK || !parsed)
        return result;
    int32_t code = 0;
    {
        std::lock_guard lock(m_csNode);
        result = VkXmlParserBase::HeadNodeResult(reply.Result, reply.Errcode, true, &code);
        if (result == NODE_RESULT_OK) {
            m_Configuration.TakeV2Blocks(reply);
            m_strShareFolder = reply.V2BTDownloadFolder();
        }
        if (stored)
            *stored = true;
    }
    if (result != NODE_RESULT_OK)
        HeadFailed(request, result, code, reply.ErrmsgText(), errCode);
    LogLine(request.opName + ": Leave...");
    return result;
}
