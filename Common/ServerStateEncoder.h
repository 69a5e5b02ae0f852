#pragma once
// Writing the server's state records: the field sinks, the fields of each list item and the
// list frame, beside the reader in ServerStateDecoder.h. Both walk the item tables of
// ServerRecordFields.h, so the two sides cannot drift apart; the server assembles a node's
// record from these pieces.
//
// A field is {u32 tag, u32 length, value}. A sink either counts the bytes a field sequence
// takes (SizeSink) or writes it, refusing any field that does not fit whole (WriteSink); every
// emitter below is written once against both, so a size is exactly what the writer needs.
#include "Common/RawWords.h"
#include "Common/ServerRecordFields.h"
#include "Common/ServerRecordTags.h"
#include "Common/TaskRecords.h"
#include "platform/Utf16.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace state_record {

constexpr uint32_t kFieldHeadSize = 8;

using trevlo::Store32;

// Counts the bytes a field sequence takes.
class SizeSink {
public:
    bool Field(uint32_t, const void*, uint64_t length)
    {
        m_size += kFieldHeadSize + length;
        return true;
    }
    bool Text(uint32_t, const char16_t*, size_t units)
    {
        m_size += kFieldHeadSize + uint64_t(units) * 2 + 2;
        return true;
    }
    uint64_t Size() const { return m_size; }

private:
    uint64_t m_size = 0;
};

// Writes a field sequence, refusing any field that does not fit whole.
class WriteSink {
public:
    WriteSink(uint8_t*& pos, size_t& remaining) : m_pos(pos), m_remaining(remaining) {}

    bool Field(uint32_t tag, const void* value, uint64_t length)
    {
        if (!Head(tag, length))
            return false;
        if (length > 0)
            std::memcpy(m_pos, value, length);
        Advance(length);
        return true;
    }
    bool Text(uint32_t tag, const char16_t* units, size_t count)
    {
        uint64_t length = uint64_t(count) * 2 + 2;
        if (!Head(tag, length))
            return false;
        if (count > 0)
            std::memcpy(m_pos, units, count * 2);
        std::memset(m_pos + count * 2, 0, 2);
        Advance(length);
        return true;
    }

private:
    bool Head(uint32_t tag, uint64_t length)
    {
        if (length > UINT32_MAX || m_remaining < kFieldHeadSize ||
            m_remaining - kFieldHeadSize < length)
            return false;
        Store32(m_pos, tag);
        Store32(m_pos + 4, static_cast<uint32_t>(length));
        Advance(kFieldHeadSize);
        return true;
    }
    void Advance(uint64_t bytes)
    {
        m_pos += bytes;
        m_remaining -= bytes;
    }

    uint8_t*& m_pos;
    size_t& m_remaining;
};

template <class S> bool U32(S& s, uint32_t tag, uint32_t value) { return s.Field(tag, &value, 4); }
template <class S> bool I32(S& s, uint32_t tag, int32_t value) { return s.Field(tag, &value, 4); }

// Only the used part of a record's text field travels.
template <class S, size_t N> bool Txt(S& s, uint32_t tag, const char16_t (&field)[N])
{
    return s.Text(tag, field, trevlo::Utf16FieldLength(field, N));
}
template <class S> bool Txt(S& s, uint32_t tag, const std::u16string& text)
{
    return s.Text(tag, text.data(), text.size());
}
template <class S, class Block> bool Blk(S& s, uint32_t tag, const Block& block)
{
    return s.Field(tag, &block, sizeof(Block));
}

// ----- items

// One field of the shared table written through a sink: numbers at their member's width, texts
// as far as they are used.
template <class S> struct PutField {
    S& s;
    template <class T>
    requires std::is_arithmetic_v<T>
    bool operator()(uint32_t tag, const T& value) const
    {
        return s.Field(tag, &value, sizeof value);
    }
    template <size_t N> bool operator()(uint32_t tag, const char16_t (&text)[N]) const
    {
        return Txt(s, tag, text);
    }
};

template <class S> bool EmitRun(S& s, uint32_t key, const tagTaskInfo_Run& r)
{
    return RunTaskFields(PutField<S>{s}, key, r);
}

template <class S> bool EmitPause(S& s, uint32_t key, const tagTaskInfo_Pause& r)
{
    return PauseTaskFields(PutField<S>{s}, key, r);
}

template <class S> bool EmitFinish(S& s, uint32_t key, const tagTaskInfo_Finish& r)
{
    return FinishTaskFields(PutField<S>{s}, key, r);
}

template <class S> bool EmitHttp(S& s, uint32_t key, const tagHttpTaskInfo& r)
{
    return HttpTaskFields(PutField<S>{s}, key, r);
}

template <class S> bool EmitBT(S& s, uint32_t key, const tagBTTaskInfo& r)
{
    return BTTaskFields(PutField<S>{s}, key, r);
}

template <class S> bool EmitFile(S& s, uint32_t key, const tagFileInfo& f)
{
    return BTFileFields(PutField<S>{s}, key, f);
}

template <class S> bool EmitRSSTitle(S& s, uint32_t key, const tagRSSUser_Title& r)
{
    // The record holds at most kRSSMaxItems items whatever nItemCount claims; announce only the
    // items that follow, so a reader never waits for items that are not there.
    uint32_t items = r.FilledItemCount();
    if (!RSSTitleFields(PutField<S>{s}, key, r) || !U32(s, kRSSItemCountTag, items))
        return false;
    for (uint32_t j = 0; j < items; ++j)
        if (!RSSItemFields(PutField<S>{s}, SRI_RSS_ITEM + j, r.Items[j]))
            return false;
    return true;
}

// ----- lists

// The count field, then every item; an item the list cannot give means the list is not whole.
template <class S, class Get, class Emit>
bool EmitList(S& s, uint32_t countTag, uint32_t base, int count, Get&& get, Emit&& emit)
{
    if (count < 0)
        count = 0;
    if (!U32(s, countTag, static_cast<uint32_t>(count)))
        return false;
    for (int i = 0; i < count; ++i) {
        const auto* record = get(i);
        if (!record || !emit(s, base + static_cast<uint32_t>(i), *record))
            return false;
    }
    return true;
}

} // namespace state_record

// ----- item writers
// Each writes one item (its item field under itemKey, then its own fields) at pos and advances
// pos and remaining; 0 as soon as a field does not fit in remaining (pos and remaining then stand
// after the last field that fitted). The size functions give the exact bytes the writer needs.
int WriteBTFileFields(uint32_t itemKey, size_t& remaining, uint8_t*& pos, const tagFileInfo& file);
// The item field carries the feed's title text; the feed's items follow under 0x2B00 + j.
int WriteRSSTitleFields(uint32_t itemKey, size_t& remaining, uint8_t*& pos,
                        const tagRSSUser_Title& record);

uint64_t GetBTFileFieldsSize(const tagFileInfo& file);
uint64_t GetRSSTitleFieldsSize(const tagRSSUser_Title& record);
