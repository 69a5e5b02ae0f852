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

} // namespace trevlo
