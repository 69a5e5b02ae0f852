#pragma once
// The 32-bit words of the local protocol's messages and of the state records: host byte order,
// at any alignment.
#include <cstdint>
#include <cstring>

namespace trevlo {

inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

} // namespace trevlo
