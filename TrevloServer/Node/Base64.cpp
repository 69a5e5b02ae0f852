/*
 * Encodes bytes as standard padded Base64 on one line. Each group of up to three input bytes
 * becomes four alphabet characters, and '=' fills the places a short final group lacks.
 */
#include "TrevloServer/Node/Base64.h"

#include <cstdint>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Encode(const void* bytes, size_t length)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    auto put = [&](char c) { out.push_back(c); };
    for (size_t i = 0; i < length; i += 3) {
        uint32_t group = uint32_t(p[i]) << 16;
        // Only the final group can be short. For example, "Ma" gives group 0x4D6100 and the output
        // "TWE=".
        size_t n = length - i < 3 ? length - i : 3;
        if (n > 1)
            group |= uint32_t(p[i + 1]) << 8;
        if (n > 2)
            group |= p[i + 2];
        put(kAlphabet[(group >> 18) & 63]);
        put(kAlphabet[(group >> 12) & 63]);
        put(n > 1 ? kAlphabet[(group >> 6) & 63] : '=');
        put(n > 2 ? kAlphabet[group & 63] : '=');
    }
    return out;
}

} // namespace

std::string Base64EncodeLine(const void* bytes, size_t length) { return Encode(bytes, length); }
