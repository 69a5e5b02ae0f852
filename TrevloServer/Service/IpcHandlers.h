#pragma once
// The command table of the local protocol: one handler per command id.
#include "Common/IPCCmd.h"
#include "TrevloServer/Service/IpcReply.h"

class CTrevloServerDlg;
class CSocketManager;

// Runs the handler of the message's command: its answer, the result and the reply to send. Ids
// outside the table get the bare result reply with "UnknownCmd".
IpcAnswer DispatchIpcCommand(CTrevloServerDlg& dlg, const CIPCCmd& message, CSocketManager* slot);
