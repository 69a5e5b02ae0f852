#pragma once
// A request run through the server's command table as its connection would run it, with the reply
// in one buffer however the server would send it (a server list goes in pieces), so a test reads
// every reply alike.
#include "Common/IPCCmd.h"
#include "TrevloServer/Service/IpcHandlers.h"

#include <cstdint>
#include <utility>
#include <variant>

// The answer's result; `reply` gets the bytes that would be sent (nothing when none would be).
inline uint32_t DispatchWhole(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                              CSocketManager* slot)
{
    IpcAnswer answer = DispatchIpcCommand(dlg, request, slot);
    if (auto* pieces = std::get_if<ServerListReply>(&answer.reply))
        pieces->CopyInto(reply);
    else
        reply = std::move(std::get<CIPCCmd>(answer.reply));
    return answer.result;
}
