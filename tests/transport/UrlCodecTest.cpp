/*
 * Table-driven checks of the transport's text helpers. They cover percent-encoding of URL text,
 * UTF-8 conversion in both directions, and the bounded form that fills a fixed char16_t buffer.
 * They also cover validation of NAS host names, and the in-memory certificate pin store with its
 * hex fingerprint text. Each test feeds literal inputs and compares the results against expected
 * outputs, so the tables spell out which bytes are kept, escaped, replaced or refused.
 */
#include "TrevloServer/Transport/UrlCodec.h"
#include "TrevloServer/Transport/CertPinStore.h"
#include "TrevloServer/Transport/NasHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Builds the wxString from UTF-8, so that multibyte literals become the intended characters
// whatever the locale.
wxString W(const char* utf8) { return wxString::FromUTF8(utf8); }

TEST(UrlEncode, EncodesReservedAndControlCharactersOnce)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Each entry pairs an input with the expected output. "%25" becoming "%2525" shows an existing
    // escape is encoded again, and CR LF turning into %0D%0A stops a value from starting a new
    // header line. Letters, digits and -._ pass through unchanged, and an empty string stays
    // empty.
    const Case cases[] = {
        {"a b%c", "a%20b%25c"},
        {"100%", "100%25"},
        {"x/y?z=1&w", "x%2Fy%3Fz%3D1%26w"},
        {"%25", "%2525"},
        {"!\"#$&'()*+,/:;<>=?@[\\]^`{|}~",
         "%21%22%23%24%26%27%28%29%2A%2B%2C%2F%3A%3B%3C%3E%3D%3F%40%5B%5C%5D%5E%60%7B%7C%7D%7E"},
        {"line\r\nHost: evil", "line%0D%0AHost%3A%20evil"},
        {"tab\there\x7f", "tab%09here%7F"},
        {"-._AZaz09", "-._AZaz09"},
        {"", ""},
    };
    for (const Case& c : cases) {
        wxString text = W(c.in);
        UrlEncode(text);
        EXPECT_EQ(text, W(c.out)) << c.in;
    }
}

TEST(UrlEncode, KeepsNonAsciiForUtf8AndEncodesNul)
{
    // Non-ASCII characters are left unencoded, so converting back to UTF-8 gives the input bytes.
    wxString text = W("caf\xC3\xA9");
    UrlEncode(text);
    EXPECT_EQ(CStringToUtf8(text), "caf\xC3\xA9");

    // An embedded NUL is encoded as %00 rather than cutting the string short.
    wxString withNul(wxS("a"));
    withNul += wxUniChar(0);
    withNul += wxS("b");
    UrlEncode(withNul);
    EXPECT_EQ(withNul, wxS("a%00b"));
}

TEST(Utf8Conversion, RoundTripsEveryPlane)
{
    const std::string utf8 = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    const wxString text = Utf8ToCString(utf8);
    // The input has one character of each UTF-8 length from one to four bytes. Length 4 expects
    // the four-byte character to count as one character.
    EXPECT_EQ(text.length(), 4u);
    EXPECT_EQ(CStringToUtf8(text), utf8);
}

TEST(Utf8Conversion, MalformedBytesBecomeReplacementCharacters)
{
    struct Case {
        std::string in;
        size_t replacements;
    };
    // Bad bytes inside an overlong, surrogate or out-of-range sequence are replaced one by one,
    // which gives the counts 2, 3 and 4. A sequence cut off by the end of the text yields a single
    // replacement.
    const Case cases[] = {
        {"\xFF", 1},             // never a lead byte
        {"\xC0\xAF", 2},         // overlong
        {"\xED\xA0\x80", 3},     // an encoded surrogate
        {"\xF4\x90\x80\x80", 4}, // above U+10FFFF
        {"a\xE2\x82", 1},        // a sequence the text ends inside
    };
    for (const Case& c : cases) {
        const wxString text = Utf8ToCString(c.in);
        size_t n = 0;
        for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
            n += (*it).GetValue() == 0xFFFD;
        // Prints the input's size instead of its bytes, which are not printable.
        EXPECT_EQ(n, c.replacements) << c.in.size();
    }
}

TEST(Utf8Conversion, UnpairedSurrogateInTextIsReplaced)
{
    wxString text;
    text += wxUniChar(0xD800);
    text += wxS("x");
    // A lone surrogate becomes the three-byte UTF-8 replacement character, followed by the x.
    EXPECT_EQ(CStringToUtf8(text), "\xEF\xBF\xBDx");
}

TEST(Utf8Conversion, LimitedFormTakesAtMostNBytes)
{
    const std::string value(300, 'v');
    char16_t field[256];
    // With 300 bytes, a limit of 255 and a 256-unit buffer, exactly 255 units are copied and the
    // terminator lands at index 255.
    ASSERT_TRUE(Utf8ToCStringN(value.c_str(), 255, field, 256));
    EXPECT_EQ(std::u16string(field), std::u16string(255, u'v'));
    EXPECT_EQ(field[255], 0);

    // A limit inside a two-byte sequence drops that character rather than garbling it.
    const std::string accents = "\xC3\xA9\xC3\xA9";
    char16_t four[4] = {u'Z', u'Z', u'Z', u'Z'};
    ASSERT_TRUE(Utf8ToCStringN(accents.c_str(), 3, four, 4));
    EXPECT_EQ(std::u16string(four), u"\u00E9");
    // four[3] being 0 shows that the whole unused tail is zeroed, not just the unit after the
    // text.
    EXPECT_EQ(four[3], 0);

    // A character that needs a surrogate pair never goes in half.
    char16_t small[2] = {u'Z', u'Z'};
    ASSERT_TRUE(Utf8ToCStringN("\xF0\x9F\x98\x80", 4, small, 2));
    // A buffer of two units could hold the surrogate pair but not a terminator, so the character
    // is dropped.
    EXPECT_EQ(small[0], 0);

    // A negative limit is refused before anything is written, so the buffer keeps its earlier
    // contents.
    EXPECT_FALSE(Utf8ToCStringN("x", -1, four, 4));
    EXPECT_EQ(std::u16string(four), u"\u00E9"); // untouched
    ASSERT_TRUE(Utf8ToCStringN("x", 0, four, 4));
    EXPECT_EQ(four[0], 0);
}

TEST(NasHost, AcceptsOnlyHostNamesAndDottedAddresses)
{
    struct Case {
        const char* host;
        bool valid;
    };
    // Labels may use letters, digits, hyphens and underscores, and a trailing dot is allowed.
    // Hyphens at either end of a label, empty labels, ports, paths, CR LF, spaces and brackets are
    // refused. An all-digit dotted address needs exactly four parts, each up to 255 and without
    // leading zeros.
    const Case cases[] = {
        {"nas", true},          {"my-nas.local", true},    {"NAS_01.example.com.", true},
        {"192.168.1.20", true}, {"255.255.255.255", true}, {"", false},
        {"-nas", false},        {"nas-", false},           {"a..b", false},
        {"nas:8080", false},    {"nas/x", false},          {"nas\r\nX-Evil: 1", false},
        {"nas name", false},    {"300.1.1.1", false},      {"1.2.3", false},
        {"01.2.3.4", false},    {"1.2.3.4.5", false},      {"[::1]", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidNasHost(std::string_view(c.host)), c.valid) << c.host;
    // A 63-character label is accepted and a 64-character one refused.
    EXPECT_FALSE(IsValidNasHost(std::string(64, 'a')));
    EXPECT_TRUE(IsValidNasHost(std::string(63, 'a')));
    EXPECT_FALSE(IsValidNasHost(W("n\xC3\xA4s")));
    EXPECT_TRUE(IsValidNasHost(wxString(wxS("nas.local"))));
}

TEST(CertPinStore, PinsOnFirstUseAndRefusesAnotherCertificate)
{
    CMemoryCertPinStore store;
    CertFingerprint a{};
    a[0] = 1;
    CertFingerprint b{};
    b[0] = 2;
    // The key lowercases the host, drops the trailing dot and appends the port.
    const std::string key = MakeNasPinKey("NAS.Local.", 443);
    EXPECT_EQ(key, "nas.local:443");
    EXPECT_EQ(store.CheckOrPin(key, a), PinVerdict::FirstUse);
    EXPECT_EQ(store.CheckOrPin(key, a), PinVerdict::Match);
    EXPECT_EQ(store.CheckOrPin(key, b), PinVerdict::Mismatch);
    // A different port is a separate key, so the same host pins again.
    EXPECT_EQ(store.CheckOrPin(MakeNasPinKey("nas.local", 444), b), PinVerdict::FirstUse);
    store.ClearPin(key);
    EXPECT_EQ(store.CheckOrPin(key, b), PinVerdict::FirstUse);
    EXPECT_EQ(store.GetPin(key), b);
}

TEST(CertPinStore, FingerprintTextRoundTrips)
{
    CertFingerprint fp{};
    for (size_t i = 0; i < fp.size(); ++i)
        fp[i] = static_cast<uint8_t>(i * 7 + 3);
    const wxString hex = FingerprintToHex(fp);
    // 95 is 32 bytes times two hex digits, plus 31 separators.
    EXPECT_EQ(hex.length(), 95u);
    EXPECT_EQ(FingerprintFromHex(hex), fp);
    EXPECT_EQ(FingerprintFromHex(hex.Lower()), fp);
    // Dropping the first byte and its separator, adding an extra byte, or using non-hex text all
    // fail to parse.
    EXPECT_FALSE(FingerprintFromHex(hex.Mid(3)));
    EXPECT_FALSE(FingerprintFromHex(hex + wxS("00")));
    EXPECT_FALSE(FingerprintFromHex(wxS("zz")));
}

} // namespace
