#pragma once
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// A digest of byte ranges, eight bytes at a time (records are mostly zero-filled text fields):
// what tells a task row, or a whole list of tasks, from the one built before without comparing
// every byte again.
class CContentDigest {
public:
    explicit CContentDigest(uint64_t seed) : m_State(seed ^ 0x9E3779B97F4A7C15ull) {}
    void Add(const void* data, size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        size_t i = 0;
        // Four words at a time in four lanes that do not wait for each other: a poll digests
        // every record of the shown list, 10,000 of them, and the reader whole state records.
        if (size >= 32) {
            uint64_t lanes[4] = {m_State, m_State ^ 0x2545F4914F6CDD1Dull,
                                 m_State ^ 0x94D049BB133111EBull, m_State ^ 0xBF58476D1CE4E5B9ull};
            for (; i + 32 <= size; i += 32) {
                uint64_t words[4];
                std::memcpy(words, p + i, 32);
                for (int l = 0; l < 4; ++l)
                    lanes[l] = MixInto(lanes[l], words[l]);
            }
            for (uint64_t lane : lanes)
                Mix(lane);
        }
        for (; i + 8 <= size; i += 8) {
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            Mix(word);
        }
        uint64_t tail = 0;
        std::memcpy(&tail, p + i, size - i);
        Mix(tail ^ (static_cast<uint64_t>(size) << 56));
    }
    void Add(const wxString& text) { Add(text.wx_str(), text.length() * sizeof(wxChar)); }
    // Never 0, so that 0 can mean "no digest".
    uint64_t Value() const
    {
        uint64_t h = m_State;
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        return h ? h : 1;
    }

private:
    static uint64_t MixInto(uint64_t state, uint64_t word)
    {
        constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull; // odd: no bit is lost
        state = (state ^ word) * kMultiplier;
        return (state << 29) | (state >> 35);
    }
    void Mix(uint64_t word) { m_State = MixInto(m_State, word); }
    uint64_t m_State;
};
