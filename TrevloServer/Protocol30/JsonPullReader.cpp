/*
 * Reads JSON by moving one cursor, m_at, toward m_end. Take, TakeNull and NextMember consume
 * punctuation after blanks, and ReadString and ReadNumber consume a scalar. ReadValue picks a
 * reader by the value's first byte and skips arrays and objects whole through SkipContainer, which
 * calls back into ReadValue one level deeper. Every refusal goes through Fail, which sets m_failed
 * and nothing here clears it, so a caller can check Failed() once instead of tracking which step
 * gave up.
 */
#include "TrevloServer/Protocol30/JsonPullReader.h"

#include "platform/HexDigit.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace json30 {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Four hex digits at p (end permitting) into unit.
bool ReadHex4(const char* p, const char* end, unsigned& unit)
{
    // Fewer than four bytes left fails rather than reading past the body.
    if (end - p < 4)
        return false;
    unit = 0;
    // Example: "00e9" gives 0xE9; a byte that HexDigitValue maps to a negative value fails the
    // escape.
    for (int i = 0; i < 4; ++i) {
        const int digit = trevlo::HexDigitValue(p[i]);
        if (digit < 0)
            return false;
        unit = unit * 16 + static_cast<unsigned>(digit);
    }
    return true;
}

// A code point as UTF-8, as the document's parser writes it: a lone surrogate too gets its
// three bytes.
void AppendUtf8(std::string& out, unsigned cp)
{
    // Example: 0xE9 becomes C3 A9, and 0x1F600 becomes F0 9F 98 80; a surrogate pair gives at most
    // 0x10FFFF, so four bytes always suffice.
    if (cp <= 0x7F) {
        out += static_cast<char>(cp);
    } else if (cp <= 0x7FF) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp <= 0xFFFF) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

void JsonPullReader::SkipBlanks()
{
    while (m_at != m_end && IsBlank(*m_at))
        ++m_at;
}

bool JsonPullReader::Take(char c)
{
    SkipBlanks();
    if (m_at == m_end || *m_at != c)
        return false;
    ++m_at;
    return true;
}

bool JsonPullReader::TakeNull()
{
    SkipBlanks();
    if (m_end - m_at < 4 || std::string_view(m_at, 4) != "null")
        return false;
    m_at += 4;
    return true;
}

bool JsonPullReader::NextMember(char close)
{
    if (Take(','))
        return true;
    if (!Take(close))
        Fail();
    return false;
}

bool JsonPullReader::AtEnd()
{
    SkipBlanks();
    return m_at == m_end;
}

bool JsonPullReader::ReadString(std::string& scratch, std::string_view& out)
{
    if (!Take('"'))
        return Fail();
    const char* start = m_at;
    const char* p = m_at;
    // Fast path: a scan to the closing quote or the first backslash; a string with no escape needs
    // no copy.
    while (p != m_end && *p != '"' && *p != '\\')
        ++p;
    if (p == m_end)
        return Fail();
    if (*p == '"') {
        out = std::string_view(start, static_cast<size_t>(p - start));
        m_at = p + 1;
        return true;
    }
    // Escapes: decoded as the document's parser decodes them. Any other byte, a control
    // character or a byte of broken UTF-8 too, stands for itself.
    scratch.assign(start, p);
    // An escaped quote is taken together with its backslash, so only an unescaped quote ends the
    // loop.
    while (true) {
        if (p == m_end)
            return Fail();
        const char c = *p++;
        if (c == '"')
            break;
        if (c != '\\') {
            scratch += c;
            continue;
        }
        if (p == m_end)
            return Fail();
        switch (const char e = *p++) {
        case '"':
        case '/':
        case '\\': scratch += e; break;
        case 'b': scratch += '\b'; break;
        case 'f': scratch += '\f'; break;
        case 'n': scratch += '\n'; break;
        case 'r': scratch += '\r'; break;
        case 't': scratch += '\t'; break;
        case 'u': {
            unsigned cp = 0;
            if (!ReadHex4(p, m_end, cp))
                return Fail();
            p += 4;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                // A high surrogate takes the next escape as its second half, whatever it is.
                unsigned low = 0;
                if (m_end - p < 6 || p[0] != '\\' || p[1] != 'u' || !ReadHex4(p + 2, m_end, low))
                    return Fail();
                p += 6;
                cp = 0x10000 + ((cp & 0x3FF) << 10) + (low & 0x3FF);
            }
            AppendUtf8(scratch, cp);
            break;
        }
        default: return Fail();
        }
    }
    m_at = p;
    out = scratch;
    return true;
}

bool JsonPullReader::ReadNumber(Scalar& out)
{
    const char* const start = m_at;
    const char* p = m_at;
    const bool negative = p != m_end && *p == '-';
    if (negative)
        ++p;
    const char* const digits = p;
    if (p == m_end || !IsDigit(*p))
        return Fail();
    // A leading zero takes no further digits: in "01" the number ends after the 0 and the 1 is
    // left for the next token to meet.
    if (*p == '0')
        ++p;
    else
        while (p != m_end && IsDigit(*p))
            ++p;
    const char* const integerEnd = p;
    bool real = false;
    // A fraction or exponent makes the number a real; each needs at least one digit, so "1." and
    // "1e" fail.
    if (p != m_end && *p == '.') {
        real = true;
        ++p;
        if (p == m_end || !IsDigit(*p))
            return Fail();
        while (p != m_end && IsDigit(*p))
            ++p;
    }
    if (p != m_end && (*p == 'e' || *p == 'E')) {
        real = true;
        ++p;
        if (p != m_end && (*p == '+' || *p == '-'))
            ++p;
        if (p == m_end || !IsDigit(*p))
            return Fail();
        while (p != m_end && IsDigit(*p))
            ++p;
    }
    m_at = p;

    if (!real) {
        uint64_t value = 0;
        for (const char* d = digits; d != integerEnd; ++d) {
            const unsigned digit = static_cast<unsigned>(*d - '0');
            // Checked before multiplying: 1844674407370955161 followed by 5 reaches the uint64
            // maximum exactly, followed by 6 it fails.
            if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
                return Fail(); // jsoncpp makes it a real: left to jsoncpp
            value = value * 10 + digit;
        }
        constexpr uint64_t kInt64Max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
        if (negative) {
            // The magnitude 2^63 (kInt64Max + 1) cannot be negated as an int64, so it is given as
            // min() directly.
            if (value > kInt64Max + 1)
                return Fail();
            out.kind = Scalar::Kind::Int;
            out.integer = value == kInt64Max + 1 ? std::numeric_limits<int64_t>::min()
                                                 : -static_cast<int64_t>(value);
        } else if (value <= kInt64Max) {
            out.kind = Scalar::Kind::Int;
            out.integer = static_cast<int64_t>(value);
        } else {
            out.kind = Scalar::Kind::UInt;
            out.largeInteger = value;
        }
        return true;
    }
    // A real is converted correctly rounded, as jsoncpp's conversion does; where that
    // conversion has a say of its own (out of range, below the normal range) jsoncpp decides.
    double value = 0;
    // from_chars reads from start, sign included, and must consume exactly the bytes scanned
    // above.
    const std::from_chars_result r = std::from_chars(start, p, value);
    if (r.ec != std::errc() || r.ptr != p || !std::isfinite(value))
        return Fail();
    if (value != 0 && std::fabs(value) < std::numeric_limits<double>::min())
        return Fail();
    // A zero from a mantissa with a nonzero digit, as in "1e-400", is an underflow and fails; the
    // scan stops at the exponent, so "0.0e5" stays a real zero.
    if (value == 0)
        for (const char* d = digits; d != p && *d != 'e' && *d != 'E'; ++d)
            if (*d >= '1' && *d <= '9')
                return Fail();
    out.kind = Scalar::Kind::Real;
    out.real = value;
    return true;
}

bool JsonPullReader::ReadValue(Scalar& out, std::string& scratch, int depth)
{
    // Reset first, so no kind or value from a previous call survives.
    out = Scalar();
    SkipBlanks();
    if (m_at == m_end)
        return Fail();
    auto literal = [&](std::string_view word) {
        if (static_cast<size_t>(m_end - m_at) < word.size() ||
            std::string_view(m_at, word.size()) != word)
            return Fail();
        m_at += word.size();
        return true;
    };
    // Any first byte not listed goes to ReadNumber, which fails unless it is '-' or a digit.
    switch (*m_at) {
    case '"': out.kind = Scalar::Kind::String; return ReadString(scratch, out.text);
    case '{': out.kind = Scalar::Kind::Object; return SkipContainer('{', depth + 1);
    case '[': out.kind = Scalar::Kind::Array; return SkipContainer('[', depth + 1);
    case 't':
        out.kind = Scalar::Kind::Bool;
        out.boolean = true;
        return literal("true");
    case 'f': out.kind = Scalar::Kind::Bool; return literal("false");
    case 'n': out.kind = Scalar::Kind::Null; return literal("null");
    default: return ReadNumber(out);
    }
}

bool JsonPullReader::SkipValue(int depth)
{
    Scalar value;
    std::string scratch;
    return ReadValue(value, scratch, depth);
}

bool JsonPullReader::SkipContainer(char open, int depth)
{
    // With kPullDepth 16, a container at depth 17 fails, which hands the body to jsoncpp.
    if (depth > kPullDepth || !Take(open))
        return Fail();
    const char close = open == '{' ? '}' : ']';
    // A trailing comma, as in [1,], fails: after ',' ReadValue meets ']' and ReadNumber refuses
    // it.
    if (Take(close))
        return true;
    std::string scratch;
    std::string_view name;
    Scalar value;
    do {
        if (open == '{' && (!ReadString(scratch, name) || !Take(':')))
            return Fail();
        if (!ReadValue(value, scratch, depth))
            return false;
    } while (NextMember(close));
    // NextMember gives false both when the close was taken and when it failed; m_failed tells
    // which.
    return !m_failed;
}

} // namespace json30
