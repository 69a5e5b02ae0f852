#include "TrevloServer/Node/NodeRequests.h"

#include "TrevloServer/Transport/CertPinStore.h"
#include "TrevloServer/Transport/CgiParams.h"
#include "TrevloServer/Transport/HttpReplyReader.h"
#include "TrevloServer/Transport/ReplyLimits.h"
#include "TrevloServer/Transport/ReplyParse.h"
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

namespace {

constexpr std::string_view kSessionParam = "sid";

// The piece "name=value" of an encoded query or form text, as offset and length of its value;
// false when the text has no such parameter.
bool FindParam(const std::string& text, std::string_view name, size_t& at, size_t& length)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view piece(text.data() + start, end - start);
        if (piece.size() > name.size() && piece.substr(0, name.size()) == name &&
            piece[name.size()] == '=') {
            at = start + name.size() + 1;
            length = end - at;
            return true;
        }
        start = end + 1;
    }
    return false;
}

bool IsForm(const LegacyRequest& request)
{
    return request.contentType.rfind("application/x-www-form-urlencoded", 0) == 0;
}

// The session a request carries, as it goes on the wire; empty when it carries none.
std::string SessionSent(const LegacyRequest& request)
{
    size_t at = 0, length = 0;
    if (FindParam(request.query, kSessionParam, at, length))
        return request.query.substr(at, length);
    if (IsForm(request) && FindParam(request.body, kSessionParam, at, length))
        return request.body.substr(at, length);
    return {};
}

// A session id as a request sends it.
std::string SessionOnWire(const std::string& sessionId)
{
    return CgiParams().SessionId(sessionId).Join().substr(kSessionParam.size() + 1);
}

// The request with the session it carries replaced.
LegacyRequest WithSessionSent(LegacyRequest request, const std::string& session)
{
    size_t at = 0, length = 0;
    if (FindParam(request.query, kSessionParam, at, length))
        request.query.replace(at, length, session);
    else if (IsForm(request) && FindParam(request.body, kSessionParam, at, length))
        request.body.replace(at, length, session);
    return request;
}

// A reply whose head says the NAS does not know the session the request carried.
bool RefusesSession(const std::string& body)
{
    // A refusal is a result of a few values. A list that was answered is no refusal, and one of
    // thousands of tasks nearly always holds those three digits somewhere: reading it whole again
    // for them cost more than reading it for its tasks.
    if (body.size() > kShortReplyBytes || body.find("903") == std::string::npos)
        return false;
    CgiResultXml reply;
    return reply.Parse(body.c_str()) == 1 && reply.Result != 1 &&
           reply.Errcode == CgiResultXml::kErrcodeAuthRefused;
}

} // namespace

int CNodeRequests::SendLegacyRequest(const LegacyRequest& request, std::string& body, bool& stopped,
                                     int* status, wxString* failureLine, wxString* answered,
                                     const BodyReading* read)
{
    const int result = SendLegacyOnce(request, body, stopped, status, failureLine, answered, read);
    // A NAS that restarted has forgotten the sessions it gave: one new login with the saved
    // credentials, and the request goes again. Only a login that is refused leaves the failure
    // standing; one the NAS could not answer says nothing of the credentials, and the request
    // failed as one the NAS was not reached for.
    const std::string stale = SessionSent(request);
    if (result != NODE_RESULT_OK || stopped || stale.empty() || !m_sessionLogin || !m_bLoggedIn ||
        !RefusesSession(body))
        return result;
    const auto current = [this] { return SessionOnWire(m_state.SessionId()); };
    int login = NODE_RESULT_AUTH_FAILED;
    if (m_renewal.Renew(stale, current, [&] {
            login = m_sessionLogin();
            return login == NODE_RESULT_OK;
        }))
        return SendLegacyOnce(WithSessionSent(request, current()), body, stopped, status,
                              failureLine, answered, read);
    if (login == NODE_RESULT_AUTH_FAILED)
        return result;
    body.clear();
    const wxString line =
        request.opName + ": Session refused, and the NAS did not answer the login";
    LogLine(line);
    if (failureLine)
        *failureLine = line;
    return login;
}

namespace {

// A body on its way to its reader, of which a short one is also kept.
class KeptIfShort : public HttpBodySink {
public:
    KeptIfShort(HttpBodySink& reader, std::string& kept) : m_reader(reader), m_kept(kept) {}
    bool TakeBody(const char* data, size_t size) override
    {
        m_size += size;
        if (m_size <= kShortReplyBytes)
            m_kept.append(data, size);
        else if (!m_kept.empty())
            std::string().swap(m_kept);
        return m_reader.TakeBody(data, size);
    }

private:
    HttpBodySink& m_reader;
    std::string& m_kept;
    size_t m_size = 0;
};

} // namespace

int CNodeRequests::SendLegacyOnce(const LegacyRequest& request, std::string& body, bool& stopped,
                                  int* status, wxString* failureLine, wxString* answered,
                                  const BodyReading* read)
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
    HttpReplyReader reader(NasReplyLimit(bytes));
    const HttpReplyBudgets& budgets = kReplyBudgets;
    int connectBudget = kConnectBudgetMs;
    int sendBudget = kSendBudgetMs;

    // Each step either fails with its log text or goes on to the next.
    auto run = [&]() {
        if (!tran->Create()) {
            failure = " Create failed";
            return;
        }
        connectTried = true;
        tran->SetDeadlineIn(kRequestDeadlineMs);
        if (!tran->Connect(GetNasHost().c_str(), GetNasPort(), &connectBudget)) {
            failure = " Connect failed";
            return;
        }
        if (!tran->Send(bytes.data(), static_cast<int>(bytes.size()), &sendBudget)) {
            failure = " Send failed";
            return;
        }
        const HttpReadResult head = ReadHttpStatusLine(*tran, reader, budgets);
        if (head == HttpReadResult::TimedOut) {
            failure = wxString::Format(" No reply within %d s", kRequestDeadlineMs / 1000);
            return;
        }
        if (head != HttpReadResult::Ok) {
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
        HttpReadResult rest = HttpReadResult::Failed;
        if (read) {
            const XmlBody::Feeder feed = [&](HttpBodySink& sink) {
                KeptIfShort kept(sink, body);
                reader.StreamBodyTo(&kept);
                rest = ReadHttpRest(*tran, reader, budgets);
                const bool broke = rest == HttpReadResult::Failed &&
                                   reader.GetError() != HttpReplyReader::Error::BodyRefused;
                const bool whole = (rest == HttpReadResult::Ok || broke) && reader.FlushBody() &&
                                   !m_state.IsStopping();
                reader.StreamBodyTo(nullptr);
                return whole;
            };
            (*read)(feed);
        } else {
            rest = ReadHttpRest(*tran, reader, budgets);
        }
        if (answered)
            *answered = wxString::FromUTF8(DescribeHttpReply(reader));
        if (rest == HttpReadResult::TooLarge) {
            failure = " Reply refused: " + wxString::FromUTF8(DescribeTooLargeReply(reader));
            return;
        }
        if (rest == HttpReadResult::TimedOut) {
            failure = wxString::Format(" Reply not whole within %d s (%llu bytes of body came)",
                                       kRequestDeadlineMs / 1000,
                                       static_cast<unsigned long long>(reader.BodySize()));
            return;
        }
        result = NODE_RESULT_OK;
        stopped = rest == HttpReadResult::Stopped || m_state.IsStopping();
        if (!stopped && !read)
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
    int read = -1;
    const BodyReading parse = [&](const XmlBody::Feeder& feed) {
        read = reply.Parse(XmlBody(feed));
    };
    const ReplyParseScope scope(*this);
    const int result = SendLegacyRequest(request, body, stopped, status, nullptr, nullptr, &parse);
    ReturnReplyBuffer(std::move(body));
    if (result != NODE_RESULT_OK || stopped)
        return result;
    // A reply that cannot be read (empty, malformed, nested too deep, too costly to read) is no
    // answer: the request failed, and nothing of it is taken.
    parsed = read == 1;
    return parsed ? result : NoReadableReply(request);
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
