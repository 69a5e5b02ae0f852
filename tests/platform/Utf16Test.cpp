/*
 * Checks conversion between wxString and UTF-16: a round trip keeps surrogate pairs, reads from
 * units or bytes stop at a zero unit or the limit, a lone surrogate becomes U+FFFD, and a field
 * copy always ends with a zero and returns false when it cut.
 */
#include "platform/Utf16.h"

#include <gtest/gtest.h>

using namespace trevlo;

TEST(Utf16, RoundTripKeepsSurrogatePairs)
{
    wxString text = wxString::FromUTF8("a\xC3\xA9\xF0\x9F\x98\x80z"); // a é 😀 z
    std::u16string units = ToUtf16(text);
    // Three characters take one unit each and the fourth a surrogate pair, so five units.
    ASSERT_EQ(units.size(), 5u);
    EXPECT_EQ(units[2], 0xD83D);
    EXPECT_EQ(units[3], 0xDE00);
    EXPECT_EQ(FromUtf16(units), text);
}

TEST(Utf16, ReadingStopsAtZeroOrLimitAndReplacesLoneSurrogates)
{
    const char16_t units[] = {u'a', u'b', 0, u'c'};
    EXPECT_EQ(FromUtf16(units, 4), "ab");
    EXPECT_EQ(FromUtf16(units, 1), "a");
    const char16_t lone[] = {u'x', 0xD800, u'y'};
    EXPECT_EQ(FromUtf16(lone, 3), wxString(L"x\xFFFDy"));
    // Bytes pair low byte first, so 'h',0 is 'h'; the zero unit after 'i' ends the read before
    // 'x'.
    const unsigned char bytes[] = {'h', 0, 'i', 0, 0, 0, 'x', 0};
    EXPECT_EQ(FromUtf16Bytes(bytes, sizeof bytes), "hi");
    // Three bytes hold one whole unit and one spare byte.
    EXPECT_EQ(FromUtf16Bytes(bytes, 3), "h"); // an odd trailing byte is ignored
}

TEST(Utf16, FieldCopyCutsOnCharacterBoundary)
{
    char16_t field[4];
    EXPECT_TRUE(CopyToUtf16Field(field, 4, "abc"));
    EXPECT_EQ(FromUtf16(field, 4), "abc");

    // Six characters into four units keep three plus the zero, and the false reports the cut.
    EXPECT_FALSE(CopyToUtf16Field(field, 4, "abcdef"));
    EXPECT_EQ(FromUtf16(field, 4), "abc");
    EXPECT_EQ(field[3], 0);

    // "ab😀": the pair would need units 2 and 3, but unit 3 must hold the terminator.
    EXPECT_FALSE(CopyToUtf16Field(field, 4, wxString::FromUTF8("ab\xF0\x9F\x98\x80")));
    EXPECT_EQ(FromUtf16(field, 4), "ab");
    EXPECT_EQ(field[2], 0);
    EXPECT_EQ(field[3], 0);
}
