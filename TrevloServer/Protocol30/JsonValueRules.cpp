/*
 * Turns a reply's scalars into the record widths the readers fill. A number goes through
 * NumberAsInt64 and is then clamped to 32 bits, or through ClampToFloat, picked by its kind. A
 * string is scanned by hand by LeadingInt64 or LeadingFloat: digits are checked byte by byte and
 * only the scanned run goes to from_chars, so trailing bytes never fail a value.
 */
#include "TrevloServer/Protocol30/JsonValueRules.h"

#include "TrevloServer/Transport/UrlCodec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <system_error>

namespace json30 {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// For int32_t, 3000000000 gives 2147483647 and -3000000000 gives -2147483648.
template <class T> T Clamp(int64_t v)
{
    if (v < std::numeric_limits<T>::min())
        return std::numeric_limits<T>::min();
    if (v > std::numeric_limits<T>::max())
        return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}

// A double cut toward zero and clamped to the range of T; NaN gives 0.
template <class T> T ClampReal(double d)
{
    // NaN fails every comparison below, so it is caught here rather than reaching the cast.
    if (std::isnan(d))
        return 0;
    // A signed minimum is a power of two, so it is exact as a double: -1e30 gives the minimum.
    if (d <= static_cast<double>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    // The maximum of int64_t is not a double; 2^63 and above must not be converted.
    if (d >= std::ldexp(1.0, std::numeric_limits<T>::digits))
        return std::numeric_limits<T>::max();
    return static_cast<T>(d);
}

float ClampToFloat(double d)
{
    if (std::isnan(d))
        return 0.0f;
    constexpr double kMax = std::numeric_limits<float>::max();
    // Infinity also lands here: 1e39 or +inf gives the float maximum, -inf the negative one.
    if (d > kMax)
        return std::numeric_limits<float>::max();
    if (d < -kMax)
        return -std::numeric_limits<float>::max();
    return static_cast<float>(d);
}

int64_t NumberAsInt64(const Scalar& v)
{
    switch (v.kind) {
    case Scalar::Kind::Int: return v.integer;
    case Scalar::Kind::UInt:
        // A value past INT64_MAX saturates instead of wrapping negative.
        return v.largeInteger > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                   ? std::numeric_limits<int64_t>::max()
                   : static_cast<int64_t>(v.largeInteger);
    case Scalar::Kind::Real: return ClampReal<int64_t>(v.real);
    case Scalar::Kind::Bool: return v.boolean ? 1 : 0;
    default: return 0;
    }
}

template <class T> wxString FormatNumber(T value)
{
    char buf[64];
    // Without a precision, to_chars gives the shortest form that reads back to the same value, and
    // 64 bytes hold any of them; a failure gives the empty text.
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof(buf), value);
    return r.ec == std::errc() ? wxString::FromAscii(buf, static_cast<size_t>(r.ptr - buf))
                               : wxString();
}

} // namespace

int64_t LeadingInt64(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Accumulated as a negative number, whose range is the larger one.
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    bool saturated = false;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        const int digit = text[i] - '0';
        // value is never positive, so value * 10 - digit stays at or above kMin exactly when value
        // is at least (kMin + digit) / 10; truncation toward zero makes this bound exact. For
        // example, "9223372036854775808" reaches kMin with no saturation.
        if (value < (kMin + digit) / 10) {
            saturated = true;
            break;
        }
        value = value * 10 - digit;
    }
    if (saturated)
        return negative ? kMin : std::numeric_limits<int64_t>::max();
    if (negative)
        return value;
    // -kMin overflows, so "9223372036854775808" without a sign becomes INT64_MAX, while
    // "-9223372036854775808" stays kMin.
    return value == kMin ? std::numeric_limits<int64_t>::max() : -value;
}

int32_t LeadingInt32(std::string_view text) { return Clamp<int32_t>(LeadingInt64(text)); }

float LeadingFloat(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    size_t start = i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        // The sign is skipped and applied at the end, so from_chars, which takes no '+', only sees
        // the unsigned digits.
        start = ++i;
    }
    size_t digits = 0;
    while (i < text.size() && IsDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i]))
            ++i, ++digits;
    }
    // "-", "." or "abc" give 0.
    if (digits == 0)
        return 0.0f;
    // An exponent counts only when it has digits ("1.5e" is 1.5).
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j]))
                ++j;
            i = j;
        }
    }
    double value = 0.0;
    const std::from_chars_result r =
        std::from_chars(text.data() + start, text.data() + i, value, std::chars_format::general);
    // Out of a double's range, as "1e400", gives 0 and not a clamped value.
    if (r.ec != std::errc())
        return 0.0f;
    return ClampToFloat(negative ? -value : value);
}

int32_t Integer(const Scalar& v) { return Clamp<int32_t>(NumberAsInt64(v)); }

int64_t Integer64(const Scalar& v) { return NumberAsInt64(v); }

int32_t IntegerTyped(const Scalar& v)
{
    // A real 3.0 gives 0 here, while Integer gives 3.
    return v.IsInteger() ? Clamp<int32_t>(NumberAsInt64(v)) : 0;
}

int32_t NumberOrText(const Scalar& v)
{
    if (v.IsString())
        return LeadingInt32(v.text);
    return Integer(v);
}

bool IntegerOrText(const Scalar& v, int32_t& out)
{
    if (v.IsInteger()) {
        out = Clamp<int32_t>(NumberAsInt64(v));
        return true;
    }
    if (v.IsString()) {
        out = LeadingInt32(v.text);
        return true;
    }
    return false;
}

int32_t TextInt(const Scalar& v, int32_t missing)
{
    // Only an absent member gives `missing`; null or a number gives 0.
    if (v.kind == Scalar::Kind::Missing)
        return missing;
    return v.IsString() ? LeadingInt32(v.text) : 0;
}

int64_t TextInt64(const Scalar& v, int64_t missing)
{
    if (v.kind == Scalar::Kind::Missing)
        return missing;
    return v.IsString() ? LeadingInt64(v.text) : 0;
}

float TextFloat(const Scalar& v) { return v.IsString() ? LeadingFloat(v.text) : 0.0f; }

float Number(const Scalar& v)
{
    switch (v.kind) {
    case Scalar::Kind::Bool: return v.boolean ? 1.0f : 0.0f;
    case Scalar::Kind::Int: return ClampToFloat(static_cast<double>(v.integer));
    case Scalar::Kind::UInt: return ClampToFloat(static_cast<double>(v.largeInteger));
    case Scalar::Kind::Real: return ClampToFloat(v.real);
    default: return 0.0f;
    }
}

int64_t Int64OrText(const Scalar& v)
{
    if (v.IsString())
        return LeadingInt64(v.text);
    return Integer64(v);
}

wxString Text(const Scalar& v)
{
    switch (v.kind) {
    case Scalar::Kind::String: return Utf8ToCString(v.text);
    case Scalar::Kind::Int: return FormatNumber(v.integer);
    case Scalar::Kind::UInt: return FormatNumber(v.largeInteger);
    // The shortest form: 0.1 gives "0.1", where ReplyText's "%.17g" gives "0.10000000000000001".
    case Scalar::Kind::Real: return FormatNumber(v.real);
    case Scalar::Kind::Bool: return v.boolean ? wxString(wxS("true")) : wxString(wxS("false"));
    default: return wxString();
    }
}

} // namespace json30
