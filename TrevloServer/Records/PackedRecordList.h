#pragma once
// A list of fixed-layout records kept packed: a record is stored as the runs of its 8-byte words
// that are not zero, so a task record of several kilobytes whose texts are short (and whose
// detail texts are mostly empty) takes a few hundred bytes. A node holds tens of thousands of
// them; unpacked they would take hundreds of megabytes.
//
// A record goes in and comes out byte for byte as it was (the records have no padding that the
// compiler owns). Records are read and written whole, never through a pointer into the list:
// Get/Set copy one record; walks over many records use a Scratch, a zero-filled record that
// each item is unpacked into and cleared from again, so a walk costs what the items hold rather
// than their full size each.
//
// Packed form: a sequence of runs {u16 zero words, u16 literal words, the literal words}; words
// after the last run are zero. The last word of a record whose size is not a multiple of 8 is
// padded with zeros.
//
// The first kOwnBytes bytes of a record (at most 4: a task's position in the list it was read
// from, say) are kept in its slot rather than in the packed bytes, so records that differ only
// there, one in each of two lists, hold the same packed bytes.
//
// Not locked: the owner's lock guards every call.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

template <class T, size_t kOwnBytes = 0> class PackedRecordList {
    static_assert(std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T>);
    static_assert(kOwnBytes <= sizeof(uint32_t) && kOwnBytes <= sizeof(T));
    static constexpr size_t kWords = (sizeof(T) + 7) / 8;
    static_assert(kWords < 0x10000, "run lengths are 16 bits");
    static constexpr size_t kRunHead = 4;
    // Worst case: every other word zero.
    static constexpr size_t kMaxPacked = kWords * (kRunHead + 8);

    // Packed bytes never change once stored (a store makes new ones), so a record whose bytes
    // are those of another list's record holds them with it.
    struct Packed {
        std::shared_ptr<const uint8_t[]> bytes; // null for an all-zero record
        uint32_t size = 0;
        uint32_t own = 0; // the record's first kOwnBytes bytes
    };

public:
    // A zero-filled record to unpack items into, one at a time (see the top). Between uses it is
    // all zero again.
    class Scratch {
    public:
        Scratch() : m_record(new T()) {}
        T& Record() { return *m_record; }
        const T& Record() const { return *m_record; }

    private:
        std::unique_ptr<T> m_record;
    };

    PackedRecordList() = default;
    PackedRecordList(const PackedRecordList&) = delete;
    PackedRecordList& operator=(const PackedRecordList&) = delete;

    // Appends all-zero records until there are n, or deletes records from the end until there
    // are n (a negative n empties the list), keeping the others as they are. 1, or 0 when the
    // list could not grow (it then keeps its old length).
    int SetCount(int n)
    {
        size_t wanted = n > 0 ? static_cast<size_t>(n) : 0;
        try {
            m_items.resize(wanted);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        return 1;
    }

    int GetCount() const { return static_cast<int>(m_items.size()); }

    // The record at the index, unpacked into out; false (out untouched) outside the list.
    bool Get(int index, T& out) const
    {
        if (!InRange(index))
            return false;
        std::memset(&out, 0, sizeof(T));
        Fill(m_items[Slot(index)], out);
        return true;
    }

    // Where a record stored may equal one of another list: that list and the record's index in
    // it. A record whose bytes are the twin's holds them with it instead of a copy of its own.
    struct Twin {
        const PackedRecordList* list = nullptr;
        int index = -1;
    };

    // Stores the record at the index; changed tells whether its bytes differ from what the slot
    // held. 1, or 0 outside the list or when memory ran out (the slot then keeps its record).
    int Set(int index, const T& record, bool& changed, Twin twin = {})
    {
        changed = false;
        if (!InRange(index))
            return 0;
        uint8_t buffer[kMaxPacked];
        size_t size = Pack(record, buffer);
        const Packed* other = twin.list && twin.list->InRange(twin.index)
                                  ? &twin.list->m_items[Slot(twin.index)]
                                  : nullptr;
        uint32_t own = 0;
        std::memcpy(&own, &record, kOwnBytes);
        return Store(m_items[Slot(index)], buffer, size, own, changed, other) ? 1 : 0;
    }

    // The record at the index unpacked into the scratch; false outside the list. Hand the
    // scratch back with Unload (nothing changed) or Store (the record was edited).
    bool Load(int index, Scratch& scratch) const
    {
        if (!InRange(index))
            return false;
        Fill(m_items[Slot(index)], scratch.Record());
        return true;
    }
    void Unload(int index, Scratch& scratch) const
    {
        if (InRange(index))
            Clear(m_items[Slot(index)], scratch.Record());
        else
            std::memset(&scratch.Record(), 0, sizeof(T));
    }
    // Stores the scratch's record at the index (as Set) and clears the scratch.
    int Store(int index, Scratch& scratch, bool& changed, Twin twin = {})
    {
        int stored = Set(index, scratch.Record(), changed, twin);
        if (stored)
            Clear(m_items[Slot(index)], scratch.Record());
        else
            std::memset(&scratch.Record(), 0, sizeof(T));
        return stored;
    }

    // Bytes [offset, offset + size) of the record at the index, without unpacking all of it;
    // false (out untouched) outside the list or the record.
    bool Read(int index, size_t offset, void* out, size_t size) const
    {
        if (!InRange(index) || offset > sizeof(T) || size > sizeof(T) - offset)
            return false;
        auto* dest = static_cast<uint8_t*>(out);
        std::memset(dest, 0, size);
        const size_t end = offset + size;
        const Packed& p = m_items[Slot(index)];
        ForEachRun(p, [&](size_t word, const uint8_t* literal, size_t words) {
            size_t from = word * 8, to = from + words * 8;
            size_t a = from > offset ? from : offset, b = to < end ? to : end;
            if (a < b)
                std::memcpy(dest + (a - offset), literal + (a - from), b - a);
            return to < end;
        });
        if (offset < kOwnBytes) {
            const size_t b = end < kOwnBytes ? end : kOwnBytes;
            std::memcpy(dest, reinterpret_cast<const uint8_t*>(&p.own) + offset, b - offset);
        }
        return true;
    }

    // Deletes the record at the index and closes the gap; an index outside does nothing.
    void RemoveAt(int index)
    {
        if (InRange(index))
            m_items.erase(m_items.begin() + index);
    }

    void RemoveAll() { m_items.clear(); }

    // Bytes held for the records (the packed bytes and the slots); bytes held with a record of
    // another list count in both.
    size_t HeldBytes() const
    {
        size_t bytes = m_items.capacity() * sizeof(Packed);
        for (const Packed& p : m_items)
            bytes += p.size;
        return bytes;
    }
    // Whether the record at the index holds its bytes with a record of another list.
    bool IsShared(int index) const
    {
        return InRange(index) && m_items[Slot(index)].bytes.use_count() > 1;
    }

private:
    static size_t Slot(int index) { return static_cast<size_t>(index); }
    bool InRange(int index) const { return index >= 0 && Slot(index) < m_items.size(); }

    // The record's word w as packed: the own bytes read as zero.
    static uint64_t Word(const T& record, size_t w)
    {
        uint8_t bytes[8] = {};
        const size_t at = w * 8;
        std::memcpy(bytes, reinterpret_cast<const uint8_t*>(&record) + at,
                    at + 8 <= sizeof(T) ? 8 : sizeof(T) - at);
        if (w == 0)
            std::memset(bytes, 0, kOwnBytes);
        uint64_t value;
        std::memcpy(&value, bytes, 8);
        return value;
    }

    static void Put16(uint8_t* p, size_t v)
    {
        const uint16_t value = static_cast<uint16_t>(v);
        std::memcpy(p, &value, 2);
    }
    static size_t Get16(const uint8_t* p)
    {
        uint16_t value;
        std::memcpy(&value, p, 2);
        return value;
    }

    static size_t Pack(const T& record, uint8_t* out)
    {
        size_t size = 0, w = 0;
        while (w < kWords) {
            size_t zeros = w;
            while (w < kWords && Word(record, w) == 0)
                ++w;
            zeros = w - zeros;
            if (w == kWords)
                break;
            size_t first = w;
            while (w < kWords && Word(record, w) != 0)
                ++w;
            Put16(out + size, zeros);
            Put16(out + size + 2, w - first);
            size += kRunHead;
            const size_t at = first * 8;
            const size_t bytes = (w * 8 <= sizeof(T) ? w * 8 : sizeof(T)) - at;
            std::memcpy(out + size, reinterpret_cast<const uint8_t*>(&record) + at, bytes);
            if (bytes < (w - first) * 8)
                std::memset(out + size + bytes, 0, (w - first) * 8 - bytes);
            if (first == 0)
                std::memset(out + size, 0, kOwnBytes);
            size += (w - first) * 8;
        }
        return size;
    }

    // fn(first word, literal bytes, word count) for every run; stops when fn returns false.
    template <class Fn> static void ForEachRun(const Packed& p, Fn&& fn)
    {
        size_t pos = 0, word = 0;
        while (pos + kRunHead <= p.size) {
            word += Get16(p.bytes.get() + pos);
            size_t words = Get16(p.bytes.get() + pos + 2);
            pos += kRunHead;
            if (!fn(word, p.bytes.get() + pos, words))
                return;
            word += words;
            pos += words * 8;
        }
    }

    // Copies the runs and the own bytes into a record that is zero wherever they are not.
    static void Fill(const Packed& p, T& record)
    {
        auto* dest = reinterpret_cast<uint8_t*>(&record);
        ForEachRun(p, [&](size_t word, const uint8_t* literal, size_t words) {
            size_t at = word * 8, end = at + words * 8;
            std::memcpy(dest + at, literal, (end <= sizeof(T) ? end : sizeof(T)) - at);
            return true;
        });
        std::memcpy(dest, &p.own, kOwnBytes);
    }

    // Zeroes the words the runs cover and the own bytes.
    static void Clear(const Packed& p, T& record)
    {
        auto* dest = reinterpret_cast<uint8_t*>(&record);
        ForEachRun(p, [&](size_t word, const uint8_t*, size_t words) {
            size_t at = word * 8, end = at + words * 8;
            std::memset(dest + at, 0, (end <= sizeof(T) ? end : sizeof(T)) - at);
            return true;
        });
        std::memset(dest, 0, kOwnBytes);
    }

    static bool Same(const Packed& p, const uint8_t* bytes, size_t size)
    {
        return size == p.size && (size == 0 || std::memcmp(p.bytes.get(), bytes, size) == 0);
    }

    static bool Store(Packed& slot, const uint8_t* bytes, size_t size, uint32_t own, bool& changed,
                      const Packed* twin)
    {
        if (!Same(slot, bytes, size)) {
            if (twin && Same(*twin, bytes, size)) {
                slot.bytes = twin->bytes;
            } else if (size > 0) {
                std::shared_ptr<uint8_t[]> copy;
                try {
                    copy = std::make_shared_for_overwrite<uint8_t[]>(size);
                } catch (const std::bad_alloc&) {
                    return false;
                }
                std::memcpy(copy.get(), bytes, size);
                slot.bytes = std::move(copy);
            } else {
                slot.bytes.reset();
            }
            slot.size = static_cast<uint32_t>(size);
            changed = true;
        }
        if (slot.own != own) {
            slot.own = own;
            changed = true;
        }
        return true;
    }

    std::vector<Packed> m_items;
};
