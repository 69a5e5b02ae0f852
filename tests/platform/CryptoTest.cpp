/*
 * Checks the MD5 and RC4 helpers against fixed expected outputs, comparing each result as
 * lowercase hex text. RC4 is also run twice with the same key to confirm it gives back the input.
 */
#include "platform/Crypto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace trevlo;

namespace {
// Writes each byte high nibble first, so 0x3c becomes "3c"; n bytes give 2n characters.
std::string Hex(const uint8_t* p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}
} // namespace

TEST(Crypto, Md5KnownDigests)
{
    auto empty = Md5("", 0);
    EXPECT_EQ(Hex(empty.data(), empty.size()), "d41d8cd98f00b204e9800998ecf8427e");
    auto abc = Md5("abc", 3);
    EXPECT_EQ(Hex(abc.data(), abc.size()), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Crypto, Rc4KnownVectorsAndRoundTrip)
{
    struct Case {
        std::string key, plain, cipherHex;
    };
    const Case cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data(c.plain.begin(), c.plain.end());
        const auto* key = reinterpret_cast<const uint8_t*>(c.key.data());
        // RC4 combines the data with a keystream drawn from the key, so the first call turns the
        // plaintext into the expected cipher bytes and the second call, with the same key,
        // restores the plaintext.
        Rc4(key, c.key.size(), data.data(), data.size());
        EXPECT_EQ(Hex(data.data(), data.size()), c.cipherHex) << c.key;
        Rc4(key, c.key.size(), data.data(), data.size());
        EXPECT_EQ(std::string(data.begin(), data.end()), c.plain) << c.key;
    }
}

TEST(Crypto, Rc4EmptyKeyLeavesDataAlone)
{
    uint8_t data[4] = {1, 2, 3, 4};
    // The expected result is that a zero-length key leaves all four bytes unchanged.
    Rc4(reinterpret_cast<const uint8_t*>(""), 0, data, sizeof data);
    EXPECT_EQ(Hex(data, 4), "01020304");
}
