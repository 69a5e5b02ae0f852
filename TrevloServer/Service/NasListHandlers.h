#pragma once
// Handlers of the NAS-list commands (see IpcHandlers.cpp for the table).
#include "Common/IPCCmd.h"

#include <cstdint>

class CTrevloServerDlg;
struct IpcAnswer;
class CSocketManager;

// Each: (owner, request, the request's connection) -> the answer, its result and its reply.
IpcAnswer OnAddServer(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager* slot);
IpcAnswer OnDelServer(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager* slot);
IpcAnswer OnModifyServer(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager* slot);
IpcAnswer OnConfirmPass(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager* slot);
IpcAnswer OnQueryServer(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager* slot);
IpcAnswer OnRefreshServer(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager* slot);
IpcAnswer OnRefreshAllServers(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager* slot);
IpcAnswer OnQueryServer2(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager* slot);
IpcAnswer OnTrevloAppConnected(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager* slot);
