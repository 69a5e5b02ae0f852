#include "TrevloServer/Transport/ReplyBuffers.h"

#include "platform/Memory.h"

#include <atomic>
#include <utility>

#include <sys/mman.h>

namespace {
thread_local std::string t_replyBuffer;
std::atomic<bool> g_keptToExit{false};
std::atomic<size_t> g_blocksReturned{0};
} // namespace

void KeepReplyMemoryToExit(bool keep) { g_keptToExit = keep; }
bool ReplyMemoryKeptToExit() { return g_keptToExit.load(); }
size_t ReplyBlocksReturned() { return g_blocksReturned.load(); }

std::string TakeReplyBuffer()
{
    std::string buffer = std::move(t_replyBuffer);
    t_replyBuffer = std::string();
    buffer.clear();
    return buffer;
}

void ReturnReplyBuffer(std::string&& buffer)
{
    if (buffer.capacity() > kKeptReplyBuffer) {
        // The allocator would keep the pages of a large reply and of its parse for the thread's
        // next allocations, and the program would stay at its peak long after the reply. Not
        // once the program ends: the trim would walk the whole heap first.
        std::string().swap(buffer);
        if (!ReplyMemoryKeptToExit())
            trevlo::ReturnFreeHeapMemory();
        return;
    }
    if (buffer.capacity() <= t_replyBuffer.capacity())
        return;
    t_replyBuffer = std::move(buffer);
    t_replyBuffer.clear();
}

char* MapReplyBlock(size_t bytes)
{
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return mapped == MAP_FAILED ? nullptr : static_cast<char*>(mapped);
}

void UnmapReplyBlock(char* block, size_t bytes)
{
    if (ReplyMemoryKeptToExit())
        return;
    munmap(block, bytes);
    ++g_blocksReturned;
}
