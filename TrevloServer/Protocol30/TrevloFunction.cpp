#include "TrevloServer/Protocol30/TrevloFunction.h"

#include "TrevloServer/Protocol30/JsonValueRules.h"
#include "TrevloServer/Records/NodeResult.h"
#include "TrevloServer/Transport/HttpReplyReader.h"
#include "TrevloServer/Transport/UrlCodec.h"

namespace {

// A host goes into the "Host:" header: it must not be able to end the line or the header.
bool IsHeaderSafeHost(const std::string& host)
{
    if (host.empty())
        return false;
    for (char c : host) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F)
            return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TrevloFunction

TrevloFunction::TrevloFunction(CFunctionNodeBaseV30* node) : m_pNode(node) {}

TrevloFunction::~TrevloFunction() = default;

bool TrevloFunction::Execute()
{
    // The session the request goes out with, taken before it is built: a refusal of it can then
    // be told from one of a session that another request has renewed meanwhile.
    const std::string session = m_pNode && SendsSession() ? m_pNode->GetSessionId() : std::string();
    bool sessionRefused = false;
    const bool accepted = ExecuteOnce(sessionRefused);
    // A NAS that restarted has forgotten the sessions it gave and refuses them with 903: one new
    // login with the saved credentials, and the request goes again. Only a login that is refused
    // leaves the failure standing; one the NAS could not answer says nothing of the credentials,
    // and the request failed as one the NAS was not reached for.
    if (accepted || !sessionRefused || session.empty())
        return accepted;
    const int renewed = m_pNode->RenewSession(session);
    if (renewed == NODE_RESULT_OK)
        return ExecuteOnce(sessionRefused);
    if (renewed != NODE_RESULT_AUTH_FAILED)
        m_nResult = renewed;
    return false;
}

bool TrevloFunction::ExecuteOnce(bool& sessionRefused)
{
    m_verdict = json30::ReplyVerdict();
    m_bRefused = false;
    sessionRefused = false;
    if (!m_pNode) {
        m_nResult = NODE_RESULT_OPERATION_FAILED;
        return false;
    }
    std::string request;
    if (!BuildRequest(request) || request.empty()) {
        m_nResult = NODE_RESULT_REQUEST_FAILED;
        m_bRefused = true;
        return false;
    }
    ReplyBody body;
    m_nResult = Exchange(request, body);
    // The reply is read as its NAS's: a stop of the NAS ends the reading, a refusal is logged.
    const ReplyParseScope scope(m_pNode->Owner());
    m_hasVerdict = false;
    // The body is read where it lies, in the pieces it came in.
    const BodyPieces pieces = body.Pieces();
    const bool accepted = m_nResult == NODE_RESULT_OK && ParseReply(pieces);
    if (!accepted && (m_nResult == NODE_RESULT_OK || m_nResult == NODE_RESULT_AUTH_FAILED)) {
        // A reply whose reading told its code already is not read again for it.
        json30::ReplyVerdict verdict = m_verdict;
        const bool readable =
            m_hasVerdict ? verdict.object : json30::ReadReplyVerdict(pieces, verdict);
        sessionRefused = readable && verdict.errCode == kSessionRefused;
        // A reply that cannot be read (garbage, nested too deep, not an object) is no answer of
        // the NAS: the request failed, whatever a refusal would have meant.
        if (!readable && m_nResult == NODE_RESULT_OK)
            m_nResult = NODE_RESULT_OPERATION_FAILED;
    }
    // The body's first buffer takes the thread's next reply; its blocks go back.
    body.Clear();
    return accepted;
}

int TrevloFunction::Exchange(std::string_view request, ReplyBody& body)
{
    return m_pNode->SendRequest(request, body);
}

std::string TrevloFunction::FormatGet(const char* path, const CgiParams& query, Tail tail) const
{
    const std::string host = m_pNode ? m_pNode->GetHost() : std::string();
    if (!IsHeaderSafeHost(host))
        return std::string();
    std::string out = "GET ";
    out += path;
    out += '?';
    out += query.Join();
    out += " HTTP/1.1\r\nUser-Agent: Trevlo3\r\nHost: " + host + ":" +
           std::to_string(m_pNode->GetPort()) + "\r\n";
    out += tail == Tail::KeepAlive ? "Connection: Keep-Alive\r\n\r\n" : "\r\n\r\n";
    return out;
}

std::string TrevloFunction::FormatPost(const char* path, const CgiParams& body) const
{
    const std::string host = m_pNode ? m_pNode->GetHost() : std::string();
    if (!IsHeaderSafeHost(host))
        return std::string();
    const std::string content = body.Join();
    std::string out = "POST ";
    out += path;
    out += " HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(content.size()) + "\r\nUser-Agent: Trevlo3\r\nHost: " + host + ":" +
           std::to_string(m_pNode->GetPort()) + "\r\n\r\n" + content;
    return out;
}

std::string TrevloFunction::FormatUploadLine(const char* path, const CgiParams& query) const
{
    // The session node writes the upload's "Host:" header with the same host.
    if (!m_pNode || !IsHeaderSafeHost(m_pNode->GetHost()))
        return std::string();
    return std::string("POST ") + path + "?" + query.Join() + " HTTP/1.1\r\n";
}

bool TrevloFunction::Finish(const CgiParams& params, std::string formatted, std::string& request)
{
    if (params.Failed() || formatted.empty())
        return false;
    request = std::move(formatted);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reply checks

bool TrevloFunction::CheckResultReply(BodyPieces body, json30::RootMembers* members)
{
    m_hasVerdict = true;
    if (members)
        members->Clear();
    return json30::ReadReplyVerdict(body, m_verdict, members, m_reader) && m_verdict.success;
}

bool TrevloFunction::CheckResultWithCodes(BodyPieces body)
{
    return StreamResultWithCodes(body, nullptr);
}

bool TrevloFunction::StreamResultWithCodes(BodyPieces body, json30::RootMembers* members)
{
    m_hasVerdict = true;
    if (!json30::ReadReplyVerdict(body, m_verdict, members, m_reader))
        return false;
    if (m_verdict.success)
        return true;
    if (m_verdict.errCode == kSessionRefused)
        m_nResult = NODE_RESULT_AUTH_FAILED;
    else if (m_verdict.errCode == 907)
        m_nResult = NODE_RESULT_SERVICE_DISABLED;
    return false;
}

bool TrevloFunction::CheckSearchReply(BodyPieces body)
{
    json30::RootMembers members{"result"};
    m_hasVerdict = true;
    return json30::ReadReplyVerdict(body, m_verdict, &members, m_reader) &&
           json30::ReplyText(members.Get("result")) != "failure";
}
