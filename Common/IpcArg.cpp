/*
 * Makes arguments of one kind each and writes them as a message. WireSize and IpcMessageSize add
 * up the message's exact bytes, then WriteIpcReply reserves that many before WriteIpcMessage runs
 * Begin, SetCommand and one add per argument, in order.
 */
#include "Common/IpcArg.h"

#include "platform/Utf16.h"

IpcArg IpcArg::U(uint32_t key, uint32_t value)
{
    IpcArg a;
    a.key = key;
    a.kind = Kind::UInt;
    a.value = value;
    return a;
}

IpcArg IpcArg::S(uint32_t key, const wxString& text)
{
    IpcArg a;
    a.key = key;
    a.kind = Kind::Text;
    // The text is converted once here, so the size WireSize counts and the units later written are
    // the same.
    a.text = trevlo::ToUtf16(text);
    return a;
}

IpcArg IpcArg::B(uint32_t key, const void* bytes, uint32_t size)
{
    IpcArg a;
    a.key = key;
    a.kind = Kind::Block;
    a.block = bytes;
    a.blockSize = size;
    return a;
}

uint32_t IpcArg::WireSize() const
{
    switch (kind) {
    case Kind::UInt: return IpcIntArgSize();
    case Kind::Text: return IpcTextArgSize(text);
    case Kind::Block: return IpcBlockArgSize(blockSize);
    }
    return 0;
}

uint64_t IpcMessageSize(std::span<const IpcArg> args)
{
    // The sum is kept in 64 bits so many large arguments cannot wrap; WriteIpcReply turns away
    // totals above UINT32_MAX.
    uint64_t size = kIpcHeaderSize;
    for (const auto& a : args)
        size += a.WireSize();
    return size;
}

bool WriteIpcMessage(CIPCCmd& out, uint32_t vendorKey, uint32_t command,
                     std::span<const IpcArg> args)
{
    if (!out.Begin(vendorKey) || !out.SetCommand(command))
        return false;
    for (const auto& a : args) {
        bool ok = false;
        switch (a.kind) {
        case IpcArg::Kind::UInt: ok = out.AddParamUInt(a.key, a.value); break;
        case IpcArg::Kind::Text: ok = out.AddParamString(a.key, a.text); break;
        case IpcArg::Kind::Block: ok = out.AddParam(a.key, a.blockSize, a.block); break;
        }
        // The first failed add ends the write and leaves the message partly built.
        if (!ok)
            return false;
    }
    return true;
}

bool WriteIpcReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command,
                   std::span<const IpcArg> args)
{
    const uint64_t size = IpcMessageSize(args);
    if (size > UINT32_MAX || !ReserveReply(reply, static_cast<uint32_t>(size)))
        return false;
    return WriteIpcMessage(reply, vendorKey, command, args);
}
