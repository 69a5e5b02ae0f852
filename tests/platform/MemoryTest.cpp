// The heap as the server program sets it up for its threads. A sanitizer build brings an
// allocator of its own, which the heap's settings do not reach: these cases are built only
// without one.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#include "platform/Memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <malloc.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Keeps the compiler from leaving out a block that is only written and freed.
void* volatile g_kept = nullptr;

void WriteAndFree(size_t bytes)
{
    void* block = std::malloc(bytes);
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, bytes);
    g_kept = block;
    std::free(g_kept);
    g_kept = nullptr;
}

// The allocator's arenas, as its own report lists them.
int ArenaCount()
{
    char* text = nullptr;
    size_t size = 0;
    FILE* report = open_memstream(&text, &size);
    if (!report)
        return -1;
    malloc_info(0, report);
    std::fclose(report);
    int count = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")); ++at)
        ++count;
    std::free(text);
    return count;
}

} // namespace

// Once a block of several megabytes has been freed, the allocator would keep the next smaller
// ones in its heap, where their pages stay the program's after they are freed.
TEST(SharedHeap, ABlockOfAMegabyteOrMoreGoesBackToTheSystemWhenFreed)
{
    trevlo::ShareHeapAmongThreads();
    WriteAndFree(size_t{8} << 20);
    const size_t before = trevlo::FreeHeapBytes();
    WriteAndFree(size_t{2} << 20);
    EXPECT_LT(trevlo::FreeHeapBytes(), before + (size_t{1} << 20));
}

// Threads that allocate at the same moment share two arenas rather than one each, so memory
// one of them freed serves the others.
TEST(SharedHeap, ThreadsThatAllocateAtOnceShareTwoArenas)
{
    trevlo::ShareHeapAmongThreads();
    constexpr int kThreads = 12;
    std::latch allocated(kThreads), done(1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            void* block = std::malloc(4096);
            g_kept = block;
            allocated.count_down();
            done.wait();
            std::free(block);
        });
    allocated.wait();
    const int arenas = ArenaCount();
    done.count_down();
    for (std::thread& t : threads)
        t.join();
    EXPECT_GT(arenas, 0);
    EXPECT_LE(arenas, 2);
}

#endif
