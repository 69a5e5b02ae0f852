#pragma once
// The command table of the local protocol: one handler per command id.
#include "Common/IPCCmd.h"

class CTrevloServerDlg;
class CSocketManager;

// Runs the handler of the message's command and builds its reply; returns the IPC result code.
// Ids outside the table get the bare result reply with "UnknownCmd".
uint32_t DispatchIpcCommand(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& message,
                            CSocketManager* slot);
