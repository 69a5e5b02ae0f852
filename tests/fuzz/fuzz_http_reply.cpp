// Feeds arbitrary bytes to the HTTP reply reader in pieces of varying size, as a NAS might send
// them, and checks what the reader promises: it never takes more than it is given, never keeps a
// body above its limit, and ends complete or failed once the connection closes.
#include "TrevloServer/Transport/HttpReplyReader.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t piece = data[0] % 64 + 1;
    const size_t limit = (data[1] & 1) ? 4096 : HttpReplyReader::kMaxBodyBytes;
    const char* bytes = reinterpret_cast<const char*>(data + 2);
    size -= 2;

    HttpReplyReader reader(limit);
    for (size_t pos = 0; pos < size; pos += piece) {
        const size_t n = piece < size - pos ? piece : size - pos;
        const size_t used = reader.Feed(bytes + pos, n);
        if (used > n || (used < n && !reader.IsComplete() && !reader.HasFailed()))
            __builtin_trap();
        if (reader.IsComplete() || reader.HasFailed())
            break;
    }
    reader.FeedClose();
    if (!reader.IsComplete() && !reader.HasFailed())
        __builtin_trap();
    if (reader.BodySize() > limit || reader.Headers().size() > HttpReplyReader::kMaxHeaderLines)
        __builtin_trap();
    if (reader.IsComplete() && (reader.GetStatus() < 200 || reader.GetStatus() > 999))
        __builtin_trap();
    return 0;
}
