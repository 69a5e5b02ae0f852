#include "platform/Memory.h"

#include <malloc.h>

namespace trevlo {

size_t FreeHeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return info.fordblks;
}

void ReturnFreeHeapMemory() { malloc_trim(0); }

} // namespace trevlo
