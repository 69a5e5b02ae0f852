#include "platform/Memory.h"

#include <malloc.h>

namespace trevlo {

namespace {
constexpr int kSharedArenas = 2;
constexpr int kOwnMappingBytes = 1 << 20;
} // namespace

size_t FreeHeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return info.fordblks;
}

void ReturnFreeHeapMemory() { malloc_trim(0); }

void ShareHeapAmongThreads()
{
    mallopt(M_ARENA_MAX, kSharedArenas);
    mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
}

} // namespace trevlo
