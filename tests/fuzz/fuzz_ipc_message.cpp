// Feeds arbitrary bytes to the message readers as a received message and as a bare run.
#include "Common/IPCCmd.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < sizeof(IpcMessageHeader))
        return 0;
    IpcMessageHeader h;
    std::memcpy(&h, data, sizeof h);

    // Whatever the header claims, the buffer is what actually arrived (at least the header).
    CIPCCmd cmd;
    if (!cmd.Allocate(static_cast<uint32_t>(size)) || !cmd.LoadHeader(h))
        return 0;
    uint32_t room = 0;
    uint8_t* area = cmd.ReceiveArea(room);
    std::memcpy(area, data + sizeof h, std::min<size_t>(room, size - sizeof h));
    cmd.CommitReceived(room);

    std::vector<uint8_t> buf(64);
    for (uint32_t key : {0u, 1u, 2u, 10u, IPCKEY_RESULT, h.dwCommand}) {
        uint32_t v = 0, len = 0, bsize = static_cast<uint32_t>(buf.size()), limit = 0xFFFFFFFF;
        wxString text;
        cmd.GetParamUInt(key, v);
        cmd.GetParamLength(key, len);
        cmd.GetParamBytes(key, buf.data(), bsize);
        cmd.GetParamString(key, text);
        if (const uint8_t* p = cmd.FindParam(key, limit); p && limit)
            (void)(p[0] + p[limit - 1]);
        bsize = static_cast<uint32_t>(buf.size());
        FindRawParamLength(data, static_cast<uint32_t>(size), key, len);
        FindRawParamBytes(data, static_cast<uint32_t>(size), key, buf.data(), bsize);
    }
    return 0;
}
