// What the sanitizers' max_allocation_size_mb does, for a build without them: preloaded into a
// program (LD_PRELOAD), this refuses every block larger than TREVLO_TEST_MAX_ALLOCATION_MB
// mebibytes as a system out of memory would (null, errno ENOMEM), so that a test reaches what the
// program does when a large block cannot be had. Every other block comes from the C library's
// own allocator, which frees them all.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

// Read once; threads that race to read it read the same value.
size_t Limit()
{
    static volatile size_t limit = SIZE_MAX;
    if (limit == SIZE_MAX) {
        const char* text = std::getenv("TREVLO_TEST_MAX_ALLOCATION_MB");
        const unsigned long mib = text ? std::strtoul(text, nullptr, 10) : 0;
        limit = mib ? static_cast<size_t>(mib) << 20 : 0;
    }
    return limit;
}

bool Refused(size_t size)
{
    const size_t limit = Limit();
    if (limit != 0 && size > limit) {
        errno = ENOMEM;
        return true;
    }
    return false;
}

} // namespace

extern "C" {

void* malloc(size_t size) noexcept { return Refused(size) ? nullptr : __libc_malloc(size); }

void* calloc(size_t count, size_t size) noexcept
{
    if (size != 0 && count > SIZE_MAX / size) {
        errno = ENOMEM;
        return nullptr;
    }
    return Refused(count * size) ? nullptr : __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) noexcept
{
    return Refused(size) ? nullptr : __libc_realloc(block, size);
}

void* memalign(size_t alignment, size_t size) noexcept
{
    return Refused(size) ? nullptr : __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) noexcept
{
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* block = memalign(alignment, size);
    if (!block && size != 0)
        return ENOMEM;
    *out = block;
    return 0;
}

} // extern "C"
