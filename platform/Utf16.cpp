/*
 * Converts text between wxString and UTF-16: growing strings, fixed char16_t fields ended by a
 * zero, little-endian byte buffers, and UTF-8 that may be malformed. Lone surrogates, out-of-range
 * code points and bad UTF-8 bytes each become U+FFFD, and no direction fails on them.
 */
#include "platform/Utf16.h"

#include <cstring>

namespace trevlo {

namespace {
bool IsHigh(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void AppendCodePoint(std::u16string& out, char32_t cp)
{
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    // U+1F600 becomes 0xF600 after the subtraction, then the high unit 0xD800 + 0x3D = 0xD83D and
    // the low unit 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

wxString FromUnits(std::u16string_view units)
{
    wxString out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t u = units[i];
        // Only a high unit directly followed by a low one forms a code point: D83D DE00 gives back
        // U+1F600, while either unit alone gives U+FFFD.
        if (IsHigh(u) && i + 1 < units.size() && IsLow(units[i + 1])) {
            char32_t cp = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            out.Append(wxUniChar(static_cast<wxUint32>(cp)));
            ++i;
        } else if (IsHigh(u) || IsLow(u)) {
            out.Append(wxUniChar(0xFFFD));
        } else {
            out.Append(wxUniChar(static_cast<wxUint32>(u)));
        }
    }
    return out;
}
} // namespace

wxString FromUtf8Leniently(const char* bytes, size_t length)
{
    const wxString strict = wxString::FromUTF8(bytes, length);
    // An empty result from non-empty input is taken as invalid UTF-8, and only then is the text
    // decoded sequence by sequence.
    if (!strict.empty() || length == 0)
        return strict;
    wxString text;
    for (size_t i = 0; i < length;) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // The lead byte gives the sequence length. Continuation bytes and leads of 0xF8 and above
        // give 0, so "A\xFF" becomes "A" and then U+FFFD.
        const size_t size = lead < 0x80             ? 1
                            : (lead & 0xE0) == 0xC0 ? 2
                            : (lead & 0xF0) == 0xE0 ? 3
                            : (lead & 0xF8) == 0xF0 ? 4
                                                    : 0;
        // A bad or cut-off sequence costs one U+FFFD and one byte, and decoding resumes at the
        // next byte.
        if (size > 0 && i + size <= length) {
            const wxString one = wxString::FromUTF8(bytes + i, size);
            if (!one.empty()) {
                text += one;
                i += size;
                continue;
            }
        }
        text += wxUniChar(0xFFFD);
        ++i;
    }
    return text;
}

std::u16string ToUtf16(const wxString& text)
{
    std::u16string out;
    out.reserve(text.length());
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
        AppendCodePoint(out, static_cast<char32_t>((*it).GetValue()));
    return out;
}

wxString FromUtf16(const char16_t* units, size_t maxUnits)
{
    if (!units)
        return wxString();
    return FromUnits(std::u16string_view(units, Utf16FieldLength(units, maxUnits)));
}

wxString FromUtf16(const std::u16string& units) { return FromUtf16(units.data(), units.size()); }

wxString FromUtf16Bytes(const void* bytes, size_t byteCount)
{
    if (!bytes)
        return wxString();
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::u16string units;
    units.reserve(byteCount / 2);
    // Units are read little-endian up to the first zero unit; an odd trailing byte is ignored.
    for (size_t i = 0; i + 1 < byteCount; i += 2) {
        char16_t u = static_cast<char16_t>(p[i] | (p[i + 1] << 8));
        if (u == 0)
            break;
        units.push_back(u);
    }
    return FromUnits(units);
}

bool CopyToUtf16Field(char16_t* field, size_t fieldUnits, const wxString& text)
{
    if (!field || fieldUnits == 0)
        return text.empty();
    std::u16string units = ToUtf16(text);
    // A zero inside the text would end it early on the reader's side anyway.
    size_t n = units.find(u'\0');
    if (n == std::u16string::npos)
        n = units.size();
    // The terminator needs one unit: "abcd" into a 4-unit field keeps "abc" and returns false. A
    // high surrogate left last is dropped so no half pair is written.
    bool whole = n < fieldUnits;
    if (!whole) {
        n = fieldUnits - 1;
        if (n > 0 && IsHigh(units[n - 1]))
            --n;
    }
    std::memcpy(field, units.data(), n * sizeof(char16_t));
    // The rest of the field is zeroed, so no earlier contents stay behind the terminator.
    std::memset(field + n, 0, (fieldUnits - n) * sizeof(char16_t));
    return whole;
}

bool CopyAsciiToUtf16Field(char16_t* field, size_t fieldUnits, std::string_view text)
{
    if (!field || fieldUnits == 0)
        return false;
    // Text with a zero or non-ASCII byte leaves the field unwritten. Only truncation still returns
    // true: "abc" into 2 units writes "a" and a zero.
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0 || byte >= 0x80)
            return false;
    }
    const size_t n = text.size() < fieldUnits ? text.size() : fieldUnits - 1;
    for (size_t i = 0; i < n; ++i)
        field[i] = static_cast<char16_t>(text[i]);
    std::memset(field + n, 0, (fieldUnits - n) * sizeof(char16_t));
    return true;
}

size_t Utf16FieldLength(const char16_t* field, size_t fieldUnits)
{
    size_t n = 0;
    // Without a zero, the length stops at fieldUnits, so an unterminated field is never read past
    // its end.
    while (n < fieldUnits && field[n] != 0)
        ++n;
    return n;
}

} // namespace trevlo
