#pragma once
// The heap as the programs see it from inside.
#include <cstddef>

namespace trevlo {

// Bytes the heap holds free, ready for the next allocations but still counted as the process's
// memory.
size_t FreeHeapBytes();

// Gives the pages of free heap memory back to the system. The allocator keeps what a thread
// freed for that thread's next allocations, so after a one-off release of many large blocks
// (a set of task records replaced at once) the process would otherwise stay at its peak.
void ReturnFreeHeapMemory();

// Sets the heap up for a program whose threads each hold many megabytes for a while: two
// arenas shared by all threads in place of one per thread, so that what one thread freed serves
// the others' next allocations, and every block of a megabyte or more a mapping of its own,
// which goes back to the system when freed (the allocator would otherwise raise that bound to
// the size of the first such block freed and keep the later ones in its heap for good).
void ShareHeapAmongThreads();

// Asks the system to back the whole pages of [bytes, bytes + size) with huge pages as they are
// first touched. A large buffer that a socket fills once then costs one fault and one zeroing
// for every 2 MiB instead of one for every 4 KiB page, and where each fault leaves a virtual
// machine, that is most of what receiving a large message costs. A hint: nothing changes where
// the system has none.
void AdviseHugePages(void* bytes, size_t size);

} // namespace trevlo
