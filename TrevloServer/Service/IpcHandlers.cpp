#include "TrevloServer/Service/IpcHandlers.h"

#include "Common/IpcCommands.h"
#include "TrevloServer/Service/IpcReply.h"
#include "TrevloServer/Service/NasListHandlers.h"
#include "TrevloServer/Service/TrevloServerDlg.h"

#include <array>

namespace {

using Handler = uint32_t (*)(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                             CSocketManager* slot);

uint32_t ReplyResult(CIPCCmd& reply, CTrevloServerDlg& dlg, uint32_t command, uint32_t result)
{
    return BuildResultReply(reply, dlg.GetVendorKey(), command, result) ? result
                                                                        : IPCRESULT_MEMORY_ERROR;
}

// A command whose operation this build does not carry: answered, so no client waits for ever.
uint32_t OnNotAvailable(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                        CSocketManager*)
{
    return ReplyResult(reply, dlg, request.GetCommand(), IPCRESULT_UNKNOWN_CMD);
}

std::array<Handler, IPCCMD_LAST + 1> MakeTable()
{
    std::array<Handler, IPCCMD_LAST + 1> table{};
    table.fill(&OnNotAvailable);
    table[0] = nullptr;
    table[IPCCMD_ADD_SERVER] = &OnAddServer;
    table[IPCCMD_DEL_SERVER] = &OnDelServer;
    table[IPCCMD_MODIFY_SERVER] = &OnModifyServer;
    table[IPCCMD_QUERY_SERVER] = &OnQueryServer;
    table[IPCCMD_CONFIRM_PASS] = &OnConfirmPass;
    table[IPCCMD_REFRESH_SERVER] = &OnRefreshServer;
    table[IPCCMD_REFRESH_ALL_SERVERS] = &OnRefreshAllServers;
    table[IPCCMD_QUERY_SERVER2] = &OnQueryServer2;
    table[IPCCMD_TREVLO_APP_CONNECTED] = &OnTrevloAppConnected;
    return table;
}

const std::array<Handler, IPCCMD_LAST + 1> kHandlers = MakeTable();

} // namespace

uint32_t DispatchIpcCommand(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& message,
                            CSocketManager* slot)
{
    uint32_t command = message.GetCommand();
    if (command >= IPCCMD_FIRST && command <= IPCCMD_LAST && kHandlers[command])
        return kHandlers[command](reply, dlg, message, slot);
    BuildResultReply(reply, dlg.GetVendorKey(), command, IPCRESULT_UNKNOWN_CMD);
    return IPCRESULT_UNKNOWN_CMD;
}

void OnGuiConnectionLost(CTrevloServerDlg& dlg) { dlg.GetNodeArray().ResetClientConnected(); }
