// Feeds arbitrary bytes to the client's state-record readers, full and short form.
#include "Common/ServerStateDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX)
        return 0;
    CServer full;
    full.ReadServerRecord(data, static_cast<uint32_t>(size));
    CServer tree;
    tree.TakeStateFrom(full);
    CServer brief;
    brief.ReadShortServerRecord(data, static_cast<uint32_t>(size));
    return 0;
}
