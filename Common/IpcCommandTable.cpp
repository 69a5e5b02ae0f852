/*
 * Looks up command rows by id; an unknown command gets a result-only reply.
 */
#include "Common/IpcCommandTable.h"

const IpcCommandInfo* FindIpcCommand(uint32_t id)
{
    // Row i holds id i + 1.
    return id >= IPCCMD_FIRST && id <= IPCCMD_LAST ? &ipc_table::kIpcCommands[id - 1] : nullptr;
}

const IpcReplyFields& IpcReplyOf(uint32_t command)
{
    const IpcCommandInfo* row = FindIpcCommand(command);
    return IpcReplyFieldsOf(row ? row->reply : IpcReplyShape::Result);
}
