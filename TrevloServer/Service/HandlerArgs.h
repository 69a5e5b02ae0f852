#pragma once
// What every per-NAS handler does first: read its arguments in order and find its node.
#include "Common/IPCCmd.h"
#include "Common/IpcCommands.h"
#include "TrevloServer/Node/SvrNodeBaseArray.h"
#include "TrevloServer/Service/IpcReply.h"
#include "TrevloServer/Service/TrevloServerDlg.h"

#include <wx/string.h>

#include <cstdint>
#include <memory>

// Reads the arguments in order; the first missing one makes the request WrongFormat, and the
// ones after it keep their zero or empty values (the reply still carries what was read).
struct IpcArgs {
    const CIPCCmd& request;
    bool ok = true;

    void Text(uint32_t key, wxString& out)
    {
        if (ok && !request.GetParamString(key, out))
            ok = false;
    }
    void UInt(uint32_t key, uint32_t& out)
    {
        if (ok && !request.GetParamUInt(key, out))
            ok = false;
    }
};

// The host and port every per-NAS request begins with, and the node they name.
struct NasTarget {
    wxString host;
    uint32_t port = 0;
    int index = -1;
    CSvrNodeBaseArray::NodePtr node;
};

inline void ReadNasTarget(IpcArgs& args, NasTarget& target)
{
    args.Text(IPCKEY_HOST, target.host);
    args.UInt(IPCKEY_PORT, target.port);
}

// After all arguments were read: WrongFormat for a missing one, ServerNotExist for an unknown
// NAS, else Success with the node found (the node stays alive while the handler uses it, even
// when it is removed meanwhile).
inline uint32_t FindNasTarget(const IpcArgs& args, CSvrNodeBaseArray& nodes, NasTarget& target)
{
    if (!args.ok)
        return IPCRESULT_WRONG_FORMAT;
    if (target.port > 65535)
        return IPCRESULT_SERVER_NOT_EXIST;
    // Index and node from one copy of the list: another connection may remove a NAS between two
    // looks, and the index found first would then name the next NAS.
    const auto list = nodes.Snapshot();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i]->GetHost() == target.host &&
            list[i]->GetPort() == static_cast<int>(target.port)) {
            target.index = static_cast<int>(i);
            target.node = list[i];
            return IPCRESULT_SUCCESS;
        }
    }
    return IPCRESULT_SERVER_NOT_EXIST;
}

// The common course of a per-NAS command: read the host, the port and the command's own
// arguments (`read`), find the node, and run the operation (`run`, returning the IPC result)
// only when both succeeded.
template <typename Read, typename Run>
uint32_t RunNasCommand(CSvrNodeBaseArray& nodes, const CIPCCmd& request, NasTarget& target,
                       Read read, Run run)
{
    IpcArgs args{request};
    ReadNasTarget(args, target);
    read(args);
    uint32_t result = FindNasTarget(args, nodes, target);
    if (result == IPCRESULT_SUCCESS)
        result = run(*target.node);
    return result;
}

// Task ids, indexes and numbers travel as u32 and reach the NAS as signed decimal.
inline int32_t SignedArg(uint32_t value) { return static_cast<int32_t>(value); }

// The two plainest reply shapes, answered with the handler's result (MemoryError when the reply
// could not be built). The detail is the NAS's error code.
inline uint32_t ReplyResultOnly(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                                uint32_t result)
{
    return ReplyOutcome(BuildResultReply(reply, dlg.GetVendorKey(), request.GetCommand(), result),
                        result);
}

inline uint32_t ReplyResultDetail(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                                  uint32_t result, int detail = 0)
{
    return ReplyOutcome(BuildResultDetailReply(reply, dlg.GetVendorKey(), request.GetCommand(),
                                               result, static_cast<uint32_t>(detail)),
                        result);
}
