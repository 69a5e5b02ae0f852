#include "TrevloServer/Protocol30/TrevloFunction.h"

#include "Common/TextHelpers.h"
#include "TrevloServer/Records/NodeResult.h"
#include "TrevloServer/Transport/HttpReplyReader.h"
#include "TrevloServer/Transport/UrlCodec.h"

#include <json/reader.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

bool IsUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

std::string Encode(const wxString& text)
{
    wxString encoded = text;
    UrlEncode(encoded);
    return CStringToUtf8(encoded);
}

bool InSet(const wxString& value, CgiParams::NameSet allowed)
{
    for (const char* candidate : allowed)
        if (value == wxString::FromUTF8(candidate))
            return true;
    return false;
}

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
// CgiParams

CgiParams& CgiParams::Fixed(const char* name, const char* value)
{
    m_items.push_back(std::string(name) + "=" + value);
    return *this;
}

CgiParams& CgiParams::Text(const char* name, const wxString& value)
{
    m_items.push_back(std::string(name) + "=" + Encode(value));
    return *this;
}

CgiParams& CgiParams::Encoded(const char* name, std::string_view value)
{
    if (!IsWellEncoded(value))
        m_failed = true;
    else
        m_items.push_back(std::string(name) + "=" + std::string(value));
    return *this;
}

CgiParams& CgiParams::Number(const char* name, int64_t value)
{
    m_items.push_back(std::string(name) + "=" + std::to_string(value));
    return *this;
}

CgiParams& CgiParams::Choice(const char* name, const wxString& value, NameSet allowed)
{
    if (!InSet(value, allowed))
        m_failed = true;
    else
        m_items.push_back(std::string(name) + "=" + CStringToUtf8(value));
    return *this;
}

CgiParams& CgiParams::SessionId(const CFunctionNodeBaseV30& node)
{
    return Text("sid", wxString::FromUTF8(node.GetSessionId()));
}

size_t CgiParams::Pairs(const wxString& run, NameSet allowedNames)
{
    size_t taken = 0;
    size_t start = 0;
    while (start <= run.length()) {
        size_t end = run.find('&', start);
        if (end == wxString::npos)
            end = run.length();
        const wxString piece = run.Mid(start, end - start);
        start = end + 1;
        if (piece.empty())
            continue;
        const size_t eq = piece.find('=');
        std::string value;
        if (eq == wxString::npos || !InSet(piece.Left(eq), allowedNames) ||
            !PercentDecode(CStringToUtf8(piece.Mid(eq + 1)), value)) {
            m_failed = true;
            return taken;
        }
        m_items.push_back(CStringToUtf8(piece.Left(eq)) + "=" + Encode(Utf8ToCString(value)));
        ++taken;
    }
    return taken;
}

CgiParams& CgiParams::Empty()
{
    m_items.emplace_back();
    return *this;
}

std::string CgiParams::Join() const
{
    std::string out;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (i)
            out += '&';
        out += m_items[i];
    }
    return out;
}

bool CgiParams::IsWellEncoded(std::string_view value)
{
    for (size_t i = 0; i < value.size(); ++i) {
        if (IsUnreserved(value[i]))
            continue;
        if (value[i] != '%' || i + 2 >= value.size() || !IsHexDigit(value[i + 1]) ||
            !IsHexDigit(value[i + 2]))
            return false;
        i += 2;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// TrevloFunction

TrevloFunction::TrevloFunction(CFunctionNodeBaseV30* node) : m_pNode(node) {}

TrevloFunction::~TrevloFunction() = default;

bool TrevloFunction::Execute()
{
    m_document = Json::Value();
    if (!m_pNode) {
        m_nResult = NODE_RESULT_OPERATION_FAILED;
        return false;
    }
    std::string request;
    if (!BuildRequest(request) || request.empty()) {
        m_nResult = NODE_RESULT_REQUEST_FAILED;
        return false;
    }
    std::string body;
    m_nResult = m_pNode->SendRequest(request, body);
    const bool accepted = m_nResult == NODE_RESULT_OK && ParseReply(body);
    // The body's buffer takes the thread's next reply.
    ReturnReplyBuffer(std::move(body));
    return accepted;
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

const Json::Value* TrevloFunction::Member(const Json::Value& object, const char* name)
{
    if (!object.isObject())
        return nullptr;
    return object.find(name, name + std::strlen(name));
}

std::string TrevloFunction::MemberText(const Json::Value& object, const char* name,
                                       const std::string& fallback)
{
    const Json::Value* v = Member(object, name);
    if (!v)
        return fallback;
    switch (v->type()) {
    case Json::stringValue:
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
    case Json::booleanValue: try { return v->asString();
        } catch (const std::exception&) {
            return fallback;
        }
    default: return fallback;
    }
}

int TrevloFunction::MemberInt(const Json::Value& object, const char* name, int fallback)
{
    const Json::Value* v = Member(object, name);
    if (!v)
        return fallback;
    switch (v->type()) {
    case Json::intValue:
    case Json::uintValue: return v->isInt() ? v->asInt() : fallback;
    case Json::booleanValue: return v->asBool() ? 1 : 0;
    case Json::stringValue: {
        const std::string text = v->asString();
        if (text.empty() || text.find('\0') != std::string::npos)
            return fallback;
        char* end = nullptr;
        errno = 0;
        const long long value = std::strtoll(text.c_str(), &end, 10);
        if (errno != 0 || !end || *end != '\0' || value < INT_MIN || value > INT_MAX)
            return fallback;
        return static_cast<int>(value);
    }
    default: return fallback;
    }
}

bool TrevloFunction::ParseJsonObject(std::string_view body, Json::Value& document)
{
    const size_t zero = body.find('\0');
    if (zero != std::string_view::npos)
        body = body.substr(0, zero);
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    // Replies nest a few levels; a hostile body must not exhaust the stack.
    builder["stackLimit"] = 64;
    Json::Value root;
    std::string errors;
    try {
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        if (!reader->parse(body.data(), body.data() + body.size(), &root, &errors))
            return false;
    } catch (const std::exception&) {
        return false;
    }
    if (!root.isObject())
        return false;
    document = std::move(root);
    return true;
}

bool TrevloFunction::CheckResultReply(std::string_view body)
{
    m_document = Json::Value();
    if (!ParseJsonObject(body, m_document))
        return false;
    return MemberText(m_document, "result") == "success";
}

bool TrevloFunction::CheckResultWithCodes(std::string_view body)
{
    if (CheckResultReply(body))
        return true;
    const int code = MemberInt(m_document, "errCode", 0);
    if (code == 903)
        m_nResult = NODE_RESULT_AUTH_FAILED;
    else if (code == 907)
        m_nResult = NODE_RESULT_SERVICE_DISABLED;
    return false;
}

bool TrevloFunction::CheckSearchReply(std::string_view body)
{
    m_document = Json::Value();
    if (!ParseJsonObject(body, m_document))
        return false;
    return MemberText(m_document, "result") != "failure";
}
