/*
 * Turns reply element texts into values. Integers are read leniently from their leading digits and
 * saturate instead of overflowing. Floats are limited to plain decimal notation read in the C
 * locale. Flags accept "1" or "true" in any case. Texts are stored as UTF-16, and only when they
 * are valid UTF-8. The Read* wrappers return -1 on null input and 1 otherwise, and HeadNodeResult
 * maps a reply head to a node result code.
 */
#include "TrevloServer/Xml/VkXmlParserBase.h"

#include "TrevloServer/Records/NodeResult.h"
#include "platform/Utf16.h"

#include <cfloat>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string>

namespace {

// The C locale's whitespace, tested directly so that the process locale cannot change it.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Optional blanks and one sign, then the run of digits; false when there is no digit.
bool SplitInteger(const char* text, bool* negative, const char** digits, size_t* count)
{
    if (!text)
        return false;
    while (IsBlank(*text))
        ++text;
    *negative = false;
    if (*text == '+' || *text == '-') {
        *negative = *text == '-';
        ++text;
    }
    size_t n = 0;
    // Digits stop at the first non-digit: "12abc" gives a count of 2, while "- 5" has no digit
    // after the sign and fails.
    while (text[n] >= '0' && text[n] <= '9')
        ++n;
    *digits = text;
    *count = n;
    return n > 0;
}

// Saturating accumulation in the negative range, which holds the minimum of the type.
int64_t AccumulateSaturated(const char* digits, size_t count, bool negative, int64_t min,
                            int64_t max)
{
    // Accumulating downward lets the minimum, whose magnitude exceeds the maximum, be reached
    // without overflow.
    int64_t value = 0; // kept <= 0
    for (size_t i = 0; i < count; ++i) {
        const int d = digits[i] - '0';
        // Catches overflow before it happens: for int32 "2147483649", value is -214748364 before
        // the last digit, and (min + 9) / 10 is -214748363, so value saturates to min. With a last
        // digit of 8, the digits land exactly on min.
        if (value < (min + d) / 10) {
            value = min;
            break;
        }
        value = value * 10 - d;
    }
    if (negative)
        return value;
    // Positive overflow: "2147483648" accumulates to min, whose negation would exceed max, so max
    // is returned.
    if (value < -max)
        return max;
    return -value;
}

locale_t CLocale()
{
    // One C locale is made on first use and kept for the process, so numbers are read the same way
    // whatever the user's locale is.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

bool ValidUtf8(const unsigned char* s, size_t n)
{
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        uint32_t cp;
        // Lead bytes C0 and C1 are rejected because they only begin overlong forms, and F5 and
        // above would pass U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Fewer continuation bytes remain than the lead byte announces, so the sequence is
        // truncated.
        if (n - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Rejects overlong three- and four-byte forms, code points above U+10FFFF, and surrogates;
        // for example, E0 80 80 decodes to 0 and is refused.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------

int32_t VkXmlParserBase::LeadingInt32(const char* text)
{
    bool negative;
    const char* digits;
    size_t count;
    if (!SplitInteger(text, &negative, &digits, &count))
        return 0;
    return static_cast<int32_t>(AccumulateSaturated(digits, count, negative,
                                                    std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

bool VkXmlParserBase::LeadingInt64(const char* text, int64_t* value)
{
    bool negative;
    const char* digits;
    size_t count;
    if (!SplitInteger(text, &negative, &digits, &count))
        return false;
    // value may be null, so that a caller can ask only whether the text starts with a number.
    if (value)
        *value = AccumulateSaturated(digits, count, negative, std::numeric_limits<int64_t>::min(),
                                     std::numeric_limits<int64_t>::max());
    return true;
}

float VkXmlParserBase::LeadingFloat(const char* text)
{
    if (!text)
        return 0.0f;
    while (IsBlank(*text))
        ++text;
    // Only a plain decimal number reaches the converter, so it cannot read hexadecimal, "inf"
    // or "nan", and a comma is never a decimal point.
    const char* start = text;
    const char* p = text;
    if (*p == '+' || *p == '-')
        ++p;
    size_t mantissaDigits = 0;
    while (*p >= '0' && *p <= '9') {
        ++p;
        ++mantissaDigits;
    }
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') {
            ++p;
            ++mantissaDigits;
        }
    }
    // Text with no digit on either side of the point, such as "." or "-e5", reads as 0.
    if (mantissaDigits == 0)
        return 0.0f;
    // The exponent is taken only when a digit follows its optional sign, so "1e" or "1e+" reads as
    // 1.
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '+' || *e == '-')
            ++e;
        if (*e >= '0' && *e <= '9') {
            while (*e >= '0' && *e <= '9')
                ++e;
            p = e;
        }
    }
    const std::string number(start, static_cast<size_t>(p - start));
    const double value = strtod_l(number.c_str(), nullptr, CLocale());
    // NaN is the only value that compares unequal to itself.
    if (value != value)
        return 0.0f;
    // Out-of-range values clamp to the largest float instead of becoming infinity; for example,
    // "1e300" reads as FLT_MAX.
    if (value > static_cast<double>(FLT_MAX))
        return FLT_MAX;
    if (value < -static_cast<double>(FLT_MAX))
        return -FLT_MAX;
    return static_cast<float>(value);
}

wxString VkXmlParserBase::Utf8Text(const char* text)
{
    if (!text)
        return wxString();
    const size_t length = std::strlen(text);
    // Invalid UTF-8 gives an empty text rather than a partly converted one.
    if (!ValidUtf8(reinterpret_cast<const unsigned char*>(text), length))
        return wxString();
    return wxString::FromUTF8(text, length);
}

// ---------------------------------------------------------------------------------------------

int VkXmlParserBase::ReadBool(const char* text, uint8_t* dest)
{
    if (!text || !dest)
        return -1;
    *dest = BoolFromText(text);
    return 1;
}

uint8_t VkXmlParserBase::BoolFromText(const char* text)
{
    // Only exactly "1" counts, so " 1" and "01" are off. Failing that, a four-character text is
    // compared to "true" with ASCII case ignored, so "TRUE" is on.
    bool on = std::strcmp(text, "1") == 0;
    if (!on && std::strlen(text) == 4) {
        static const char kTrue[] = "true";
        on = true;
        for (size_t i = 0; i < 4; ++i) {
            const char c = text[i];
            const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            if (lower != kTrue[i])
                on = false;
        }
    }
    return on ? 1 : 0;
}

int VkXmlParserBase::ReadInt(const char* text, int32_t* dest)
{
    if (!text || !dest)
        return -1;
    *dest = LeadingInt32(text);
    return 1;
}

int VkXmlParserBase::ReadFloat(const char* text, float* dest)
{
    if (!text || !dest)
        return -1;
    *dest = LeadingFloat(text);
    return 1;
}

int VkXmlParserBase::ReadText(const char* text, char16_t* dest, size_t destUnits)
{
    // A zero-sized destination is refused along with null pointers.
    if (!text || !dest || destUnits == 0)
        return -1;
    StoreText(text, dest, destUnits);
    return 1;
}

void VkXmlParserBase::StoreText(const char* text, char16_t* dest, size_t destUnits)
{
    // Plain ASCII, the usual case, goes unit for unit: the units the conversion gives, without
    // the two wide texts it makes on the way (a list of thousands has several texts a task).
    if (trevlo::CopyAsciiToUtf16Field(dest, destUnits, text))
        return;
    // Non-ASCII text is checked and converted from UTF-8; invalid input stores an empty text.
    trevlo::CopyToUtf16Field(dest, destUnits, Utf8Text(text));
}

int VkXmlParserBase::HeadNodeResult(int32_t result, int32_t errcode, bool code903IsAuth,
                                    int32_t* errcodeOut)
{
    // Any result other than 1, including 0 for a reply never read, is a failure, and only a
    // failure reports its errcode.
    if (result == 1)
        return NODE_RESULT_OK;
    if (errcodeOut)
        *errcodeOut = errcode;
    // Code 903 counts as an authentication failure only when the caller asks for it.
    if (code903IsAuth && errcode == 903)
        return NODE_RESULT_AUTH_FAILED;
    return NODE_RESULT_OPERATION_FAILED;
}
