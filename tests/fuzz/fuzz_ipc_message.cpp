// Feeds arbitrary bytes to the message reader of a connection, as a stream of messages arriving
// on it, and to the argument readers, as a received message and as a bare run. The reader must
// end the stream at the first header that is not ours, never read past what arrived, and grow a
// message's buffer to exactly its size, never beyond.
//
// The first byte picks the reader's limits: the size of the first buffer (small, so that the
// growth is reached with short inputs) and the largest message taken (small or the server's).
#include "Common/IPCCmd.h"
#include "Common/SocketComm.h"
#include "Common/VendorKey.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void ReadArguments(const CIPCCmd& cmd, const uint8_t* data, size_t size, uint32_t command)
{
    std::vector<uint8_t> buf(64);
    for (uint32_t key : {0u, 1u, 2u, 10u, IPCKEY_RESULT, command}) {
        uint32_t v = 0, len = 0, bsize = static_cast<uint32_t>(buf.size()), limit = 0xFFFFFFFF;
        wxString text;
        cmd.GetParamUInt(key, v);
        if (cmd.GetParamLength(key, len))
            Check(len <= cmd.GetUsed());
        cmd.GetParamBytes(key, buf.data(), bsize);
        Check(bsize <= buf.size());
        cmd.GetParamString(key, text);
        if (const uint8_t* p = cmd.FindParam(key, limit); p && limit)
            (void)(p[0] + p[limit - 1]);
        bsize = static_cast<uint32_t>(buf.size());
        FindRawParamLength(data, static_cast<uint32_t>(size), key, len);
        FindRawParamBytes(data, static_cast<uint32_t>(size), key, buf.data(), bsize);
    }
}

// The bytes of a connection, handed out as the reader asks for them.
struct Stream {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;

    bool Receive(uint32_t count, void* destination)
    {
        if (count > size - pos)
            return false;
        std::memcpy(destination, data + pos, count);
        pos += count;
        return true;
    }
};

void ReadStream(const uint8_t* data, size_t size, uint32_t firstChunk, uint32_t maxMessage)
{
    const uint32_t key = ReadVendorKey();
    Stream stream{data, size};
    auto receive = [&](uint32_t count, void* into) { return stream.Receive(count, into); };
    IpcMessageHeader header{};
    while (stream.Receive(sizeof header, &header)) {
        if (!IpcHeaderAcceptable(header, key, maxMessage))
            return; // the connection ends here
        Check(header.dwVendorKey == key && header.dwLength + 8 <= maxMessage &&
              header.dwArgBytes + 20 == header.dwLength + 8);
        const size_t before = stream.pos;
        CIPCCmd* message = ReceiveIpcBody(header, receive, firstChunk);
        if (!message) {
            Check(size - before < header.dwArgBytes); // only a cut-off body fails
            return;
        }
        Check(message->GetUsed() == header.dwLength + 8 &&
              message->GetCapacity() == message->GetUsed() &&
              stream.pos - before == header.dwArgBytes &&
              std::memcmp(message->GetBuffer() + kIpcHeaderSize, data + before,
                          header.dwArgBytes) == 0);
        ReadArguments(*message, data + before, header.dwArgBytes, header.dwCommand);
        DeleteIpcCmd(message);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 + sizeof(IpcMessageHeader))
        return 0;
    const uint8_t choice = data[0];
    ++data;
    --size;
    ReadStream(data, size, kIpcHeaderSize + (choice & 0x3F),
               (choice & 0x40) ? 256 : kIpcMaxRequestBytes);

    // Whatever the header claims, the buffer is what actually arrived (at least the header).
    IpcMessageHeader h;
    std::memcpy(&h, data, sizeof h);
    CIPCCmd cmd;
    if (!cmd.Allocate(static_cast<uint32_t>(size)) || !cmd.LoadHeader(h))
        return 0;
    uint32_t room = 0;
    uint8_t* area = cmd.ReceiveArea(room);
    std::memcpy(area, data + sizeof h, std::min<size_t>(room, size - sizeof h));
    cmd.CommitReceived(room);
    ReadArguments(cmd, data, size, h.dwCommand);
    return 0;
}
