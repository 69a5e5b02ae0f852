#pragma once
// The handler of the check for a newer release (see IpcHandlers.cpp for the table).
#include "Common/IPCCmd.h"

#include <cstdint>

class CTrevloServerDlg;
struct IpcAnswer;
class CSocketManager;

IpcAnswer OnQueryTrevloUpdate(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager* slot);
