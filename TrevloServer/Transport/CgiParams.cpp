/*
 * Collects CGI parameters in order as ready "name=value" strings and records any refusal in one
 * flag. Each adder makes its value wire-safe in its own way: percent-encoding, a check against a
 * set or a well-formed-escape test, or integer formatting. Join concatenates the entries with "&".
 * Entries added before a refusal stay in the list, so only Failed tells whether Join's text may be
 * used.
 */
#include "TrevloServer/Transport/CgiParams.h"

#include "Common/TextHelpers.h"
#include "TrevloServer/Transport/UrlCodec.h"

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

} // namespace

CgiParams& CgiParams::Fixed(const char* name, const char* value)
{
    // Neither checked nor encoded: name and value must already be wire-safe.
    m_items.push_back(std::string(name) + "=" + value);
    return *this;
}

CgiParams& CgiParams::Text(const char* name, const wxString& value)
{
    m_items.push_back(std::string(name) + "=" + UrlEncodeUtf8(value));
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
    // A member of the set is sent after UTF-8 conversion without percent-encoding, so the set's
    // strings reach the wire exactly as written.
    if (!InSet(value, allowed))
        m_failed = true;
    else
        m_items.push_back(std::string(name) + "=" + CStringToUtf8(value));
    return *this;
}

CgiParams& CgiParams::SessionId(std::string_view utf8) { return Text("sid", Utf8ToCString(utf8)); }

// Example: "a=1&&b=x%26y&" takes "a=1", skips the empty piece, decodes b's value to "x&y" and
// encodes it again, skips the trailing empty piece, and returns 2. On a bad pair the count so far
// is returned, and the pairs taken before it remain in the list.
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
        m_items.push_back(CStringToUtf8(piece.Left(eq)) + "=" +
                          UrlEncodeUtf8(Utf8ToCString(value)));
        ++taken;
    }
    return taken;
}

CgiParams& CgiParams::Empty()
{
    // Join puts nothing for this entry, so it shows as a lone "&" between its neighbours.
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

// Example: "ab%2Fc" passes, while "ab%2", "a+b" and "%G1" fail. The check only inspects the text
// and never decodes it.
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

// An exact, case-sensitive match. An empty set admits nothing.
bool CgiParams::InSet(const wxString& value, NameSet allowed)
{
    for (const char* candidate : allowed)
        if (value == wxString::FromUTF8(candidate))
            return true;
    return false;
}
