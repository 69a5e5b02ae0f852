/*
 * Thin wrappers over glibc's allocator controls (mallinfo2, malloc_trim, mallopt) and over
 * madvise; mallopt settings apply to allocations made after the call.
 */
#include "platform/Memory.h"

#include <cstdint>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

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

void AdviseHugePages(void* bytes, size_t size)
{
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (!bytes || pageSize <= 0)
        return;
    const uintptr_t page = static_cast<uintptr_t>(pageSize);
    // Only whole pages are advised: start rounds up and end rounds down. With 4096-byte pages,
    // bytes 0x1010 and size 0x3000 give 0x2000 to 0x4000, two pages.
    const uintptr_t start = (reinterpret_cast<uintptr_t>(bytes) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(bytes) + size) & ~(page - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

} // namespace trevlo
