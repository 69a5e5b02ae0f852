#pragma once
// One argument of a message of the local protocol, and writing a message from a list of them.
// Requests (the clients' encoders) and replies (the server's builders) are made the same way.
#include "Common/IPCCmd.h"

#include <wx/string.h>

#include <cstdint>
#include <span>
#include <string>

// An integer, a text or a block of bytes under its key. A block refers to the caller's bytes,
// so it must not outlive them. A text is held in its wire form (UTF-16 units).
struct IpcArg {
    enum class Kind { UInt, Text, Block };
    uint32_t key = 0;
    Kind kind = Kind::UInt;
    uint32_t value = 0;
    std::u16string text;
    const void* block = nullptr;
    uint32_t blockSize = 0;

    static IpcArg U(uint32_t key, uint32_t value);
    static IpcArg S(uint32_t key, const wxString& text);
    static IpcArg B(uint32_t key, const void* bytes, uint32_t size);
    uint32_t WireSize() const;
};

// The whole message's size: the header and every argument.
uint64_t IpcMessageSize(std::span<const IpcArg> args);

// Writes header, command and arguments into `out`, whose buffer must hold IpcMessageSize bytes
// and no header yet. False as soon as a step fails.
bool WriteIpcMessage(CIPCCmd& out, uint32_t vendorKey, uint32_t command,
                     std::span<const IpcArg> args);

// A whole reply of exactly its size: the buffer reserved for it (see ReserveReply), the header
// with the key, the command id and the arguments in order. False when the buffer cannot be had
// or a step fails; the reply is then not to be sent. The server writes its replies through their
// shapes (TrevloServer/Service/IpcReply.h); this is the writing underneath.
bool WriteIpcReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command,
                   std::span<const IpcArg> args);
