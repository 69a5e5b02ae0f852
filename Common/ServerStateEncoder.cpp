/*
 * Wraps the shared emitters as the exported item writers and size functions. WriteItem runs an
 * emitter against a WriteSink bound to the caller's pos and remaining, and ItemSize runs the same
 * emitter against a SizeSink, so a size always equals the bytes the writer consumes.
 */
#include "Common/ServerStateEncoder.h"

using namespace state_record;

namespace {

// Item writer and size function over one emitter.
template <class Emit> int WriteItem(size_t& remaining, uint8_t*& pos, Emit&& emit)
{
    // A null buffer writes nothing and reports 0.
    if (!pos)
        return 0;
    WriteSink sink(pos, remaining);
    return emit(sink) ? 1 : 0;
}

template <class Emit> uint64_t ItemSize(Emit&& emit)
{
    SizeSink sink;
    // The emitter's result is ignored because SizeSink never refuses a field.
    emit(sink);
    return sink.Size();
}

} // namespace

int WriteBTFileFields(uint32_t itemKey, size_t& remaining, uint8_t*& pos, const tagFileInfo& file)
{
    return WriteItem(remaining, pos, [&](WriteSink& s) { return EmitFile(s, itemKey, file); });
}

int WriteRSSTitleFields(uint32_t itemKey, size_t& remaining, uint8_t*& pos,
                        const tagRSSUser_Title& record)
{
    return WriteItem(remaining, pos,
                     [&](WriteSink& s) { return EmitRSSTitle(s, itemKey, record); });
}

// Sizes do not depend on the item key.
uint64_t GetBTFileFieldsSize(const tagFileInfo& file)
{
    return ItemSize([&](SizeSink& s) { return EmitFile(s, 0, file); });
}

uint64_t GetRSSTitleFieldsSize(const tagRSSUser_Title& record)
{
    return ItemSize([&](SizeSink& s) { return EmitRSSTitle(s, 0, record); });
}
