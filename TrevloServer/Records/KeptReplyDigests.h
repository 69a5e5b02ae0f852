#pragma once
// Which list replies a node's lists were last stored from: the SHA-256 digest of each reply's
// body and the list's own change count right after the store. A reply with the same digest,
// while that count stands, would store exactly what the list holds: it need not be parsed or
// stored at all. The digests of the reply's entries are kept with it, so that a reply that
// differs in a few entries has only those parsed. One slot per list; held under the node's lock.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class KeptReplyDigests {
public:
    using Digest = std::array<uint8_t, 32>;
    static constexpr int kSlots = 8;

    // Whether a body with this digest is the one the list of the slot was last stored from whole,
    // and the list has not changed since (changes: its change count now).
    bool Stands(int slot, const Digest& digest, uint64_t changes) const
    {
        const Kept* kept = At(slot);
        return kept && kept->valid && kept->changes == changes && kept->digest == digest;
    }
    // The digests of the entries the list of the slot was last stored from, one per record in
    // order, while the list has not changed since; empty when they are not known.
    std::vector<Digest> Entries(int slot, uint64_t changes) const
    {
        const Kept* kept = At(slot);
        if (!kept || !kept->valid || kept->changes != changes)
            return {};
        return kept->entries;
    }
    // The list was stored whole from a body with this digest, leaving the change count changes;
    // entries: the digests of its entries, one per record (or none).
    void Stored(int slot, const Digest& digest, uint64_t changes, std::vector<Digest> entries = {})
    {
        if (Kept* kept = At(slot))
            *kept = Kept{digest, changes, true, std::move(entries)};
    }
    // The list no longer holds what a body gave it (a store cut short, a refused reply).
    void Forget(int slot)
    {
        if (Kept* kept = At(slot)) {
            kept->valid = false;
            std::vector<Digest>().swap(kept->entries);
        }
    }

private:
    struct Kept {
        Digest digest{};
        uint64_t changes = 0;
        bool valid = false;
        std::vector<Digest> entries;
    };
    Kept* At(int slot)
    {
        return slot >= 0 && slot < kSlots ? &m_kept[static_cast<size_t>(slot)] : nullptr;
    }
    const Kept* At(int slot) const
    {
        return slot >= 0 && slot < kSlots ? &m_kept[static_cast<size_t>(slot)] : nullptr;
    }

    std::array<Kept, kSlots> m_kept{};
};
