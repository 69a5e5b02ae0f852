/*
 * Converts between wxString text and UTF-8 with a hand-written codec, and percent-encodes query
 * values. Encoding walks the code points through ForEachCodePoint, which joins or replaces
 * surrogates, and EncodeUtf8 writes each one as one to four bytes. Decoding goes through
 * DecodeUtf8, which checks each sequence against the well-formed byte ranges and hands code points
 * to a callback that can stop it; Utf8ToCString collects them as wide characters, while
 * Utf8ToCStringN packs them as UTF-16 into a fixed field. UrlEncode works on wxString characters
 * before any conversion, so UrlEncodeUtf8 encodes first and converts second.
 */
#include "TrevloServer/Transport/UrlCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsEncodedPunctuation(char32_t c)
{
    // The characters a CGI query or form value must not carry bare.
    static constexpr std::string_view kSet = "% !\"#$&'()*+,/:;<>=?@[\\]^`{|}~";
    // The c < 0x80 test keeps a wide character from matching after the char cast truncates it:
    // U+0125 would otherwise become 0x25, which is "%".
    return c < 0x80 && kSet.find(static_cast<char>(c)) != std::string_view::npos;
}

// Only code points below U+0080 can match, so the two hexadecimal digits written for each escape
// always describe the whole character.
bool NeedsEscape(char32_t c) { return c < 0x20 || c == 0x7F || IsEncodedPunctuation(c); }

// The code points of a wxString. wxString holds UTF-32 here, but a text made from UTF-16 data
// may still carry surrogates: a proper pair is joined, anything else becomes U+FFFD.
template <typename Fn> void ForEachCodePoint(const wxString& text, Fn&& fn)
{
    const wxString::const_iterator end = text.end();
    for (wxString::const_iterator it = text.begin(); it != end; ++it) {
        char32_t c = static_cast<char32_t>((*it).GetValue());
        if (c >= 0xD800 && c <= 0xDBFF) {
            wxString::const_iterator next = it;
            ++next;
            if (next != end) {
                const char32_t low = static_cast<char32_t>((*next).GetValue());
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // Joins the pair: D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                    // 0x1F600.
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    it = next;
                    if (!fn(c))
                        return;
                    continue;
                }
            }
            // A high surrogate at the end, or followed by anything but a low surrogate; the
            // following unit is not consumed, so the next pass reads it.
            c = kReplacement;
        } else if ((c >= 0xDC00 && c <= 0xDFFF) || c > 0x10FFFF) {
            c = kReplacement;
        }
        if (!fn(c))
            return;
    }
}

// The UTF-8 bytes of one code point (which must be a scalar value); returns their count.
size_t EncodeUtf8(char32_t c, char out[4])
{
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

// Decodes UTF-8, calling fn for each code point until it returns false. Malformed input gives
// U+FFFD for each maximal ill-formed subpart. When dropCutTail is set, a sequence that is merely
// incomplete at the end of the input (the input was cut inside it) is dropped instead.
template <typename Fn>
void DecodeUtf8(const unsigned char* p, size_t len, bool dropCutTail, Fn&& fn)
{
    size_t i = 0;
    while (i < len) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            if (!fn(static_cast<char32_t>(b)))
                return;
            ++i;
            continue;
        }
        size_t need = 0;
        char32_t cp = 0;
        unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
        // C0 and C1 are left out because they could only start overlong two-byte forms; F5 and
        // above, and stray continuation bytes, fall to the else branch.
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            if (b == 0xE0)
                lo = 0xA0; // no overlong forms
            else if (b == 0xED)
                hi = 0x9F; // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F; // nothing above U+10FFFF
        } else {
            if (!fn(kReplacement))
                return;
            ++i;
            continue;
        }
        size_t k = 1;
        bool bad = false;
        for (; k <= need; ++k) {
            // The input ends before the sequence does; bad stays false, which marks the sequence
            // as merely cut.
            if (i + k >= len)
                break;
            const unsigned char c = p[i + k];
            const unsigned char min = k == 1 ? lo : 0x80;
            const unsigned char max = k == 1 ? hi : 0xBF;
            if (c < min || c > max) {
                bad = true;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!bad && k > need) {
            if (!fn(cp))
                return;
            i += need + 1;
            continue;
        }
        if (!bad && dropCutTail)
            return; // the input ends inside this sequence
        if (!fn(kReplacement))
            return;
        // Skips the lead byte and the continuation bytes that were in range, but not the offending
        // byte, which starts the next round: E2 82 41 gives U+FFFD and then "A".
        i += k;
    }
}

void AppendCodePoint(std::wstring& out, char32_t c) { out.push_back(static_cast<wchar_t>(c)); }

} // namespace

void UrlEncode(wxString& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    bool any = false;
    // The first pass only looks for a character to escape, so a text that needs none is left as it
    // is, without a copy.
    for (wxString::const_iterator it = text.begin(); it != text.end() && !any; ++it)
        any = NeedsEscape(static_cast<char32_t>((*it).GetValue()));
    if (!any)
        return;
    wxString out;
    out.reserve(text.length() * 3);
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const char32_t c = static_cast<char32_t>((*it).GetValue());
        if (NeedsEscape(c)) {
            out += wxUniChar('%');
            out += wxUniChar(kHex[(c >> 4) & 0xF]);
            out += wxUniChar(kHex[c & 0xF]);
        } else {
            out += *it;
        }
    }
    text.swap(out);
}

std::string CStringToUtf8(const wxString& text)
{
    std::string out;
    out.reserve(text.length());
    ForEachCodePoint(text, [&](char32_t c) {
        char buf[4];
        out.append(buf, EncodeUtf8(c, buf));
        return true;
    });
    return out;
}

wxString Utf8ToCString(std::string_view utf8)
{
    std::wstring out;
    out.reserve(utf8.size());
    DecodeUtf8(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(), false,
               [&](char32_t c) {
                   AppendCodePoint(out, c);
                   return true;
               });
    return wxString(out);
}

namespace {

// The bytes Utf8ToCStringN converts, and whether the limit n cut the text.
std::string_view LimitedUtf8(const char* utf8, int n, bool& cut)
{
    cut = false;
    if (!utf8 || n <= 0)
        return {};
    const size_t limit = static_cast<size_t>(n);
    // The text may end before n bytes, so the zero is searched only within the limit; len is the
    // count of bytes before it, or n when there is none.
    const void* zero = std::memchr(utf8, 0, limit);
    const size_t len = zero ? static_cast<size_t>(static_cast<const char*>(zero) - utf8) : limit;
    // cut is set only when all n bytes were taken and the text goes on past them, which is the
    // only case in which the last sequence may be split.
    cut = !zero && utf8[limit] != '\0';
    return {utf8, len};
}

} // namespace

bool Utf8ToCStringN(const char* utf8, int n, char16_t* dest, size_t destUnits)
{
    // A null utf8 passes this check; LimitedUtf8 then gives no bytes and the field comes back all
    // zero with true.
    if (n < 0 || !dest || destUnits == 0)
        return false;
    bool cut = false;
    const std::string_view bytes = LimitedUtf8(utf8, n, cut);
    // Keeps one unit for the terminating zero: with n = 10 and destUnits = 8, at most 7 units are
    // written.
    const size_t room = std::min(static_cast<size_t>(n), destUnits - 1);
    size_t used = 0;
    DecodeUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), cut,
               [&](char32_t c) {
                   // Returning false stops the decoding once the next character no longer fits, so
                   // a surrogate pair is written whole or not at all.
                   if (c < 0x10000) {
                       if (used + 1 > room)
                           return false;
                       dest[used++] = static_cast<char16_t>(c);
                   } else {
                       if (used + 2 > room)
                           return false;
                       const char32_t v = c - 0x10000;
                       dest[used++] = static_cast<char16_t>(0xD800 + (v >> 10));
                       dest[used++] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
                   }
                   return true;
               });
    // Zero-fills from the first unused unit, which also writes the terminating zero.
    for (size_t i = used; i < destUnits; ++i)
        dest[i] = 0;
    return true;
}

std::string UrlEncodeUtf8(const wxString& text)
{
    wxString encoded = text;
    UrlEncode(encoded);
    return CStringToUtf8(encoded);
}
