#pragma once
// Handlers of the NAS-list commands (see IpcHandlers.cpp for the table).
#include "Common/IPCCmd.h"

#include <cstdint>

class CTrevloServerDlg;
class CSocketManager;

// Each: (reply, owner, request, the request's connection) -> IPC result code.
uint32_t OnAddServer(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                     CSocketManager* slot);
uint32_t OnDelServer(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                     CSocketManager* slot);
uint32_t OnModifyServer(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                        CSocketManager* slot);
uint32_t OnConfirmPass(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                       CSocketManager* slot);
uint32_t OnQueryServer(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                       CSocketManager* slot);
uint32_t OnRefreshServer(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                         CSocketManager* slot);
uint32_t OnRefreshAllServers(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                             CSocketManager* slot);
uint32_t OnQueryServer2(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                        CSocketManager* slot);
uint32_t OnTrevloAppConnected(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                              CSocketManager* slot);
