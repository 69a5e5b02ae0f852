#pragma once
// Handlers of the commands on a NAS's settings and folders (see IpcHandlers.cpp for the table).
#include "Common/IPCCmd.h"

#include <cstdint>

class CTrevloServerDlg;
struct IpcAnswer;
class CSocketManager;

// Each: (owner, request, the request's connection) -> the answer, its result and its reply.
#define TREVLO_SETTINGS_HANDLER(name)                                                              \
    IpcAnswer name(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager* slot)
TREVLO_SETTINGS_HANDLER(OnQuerySettings);
TREVLO_SETTINGS_HANDLER(OnSetV0Settings);
TREVLO_SETTINGS_HANDLER(OnSetV1Settings);
TREVLO_SETTINGS_HANDLER(OnSetV2Settings);
TREVLO_SETTINGS_HANDLER(OnResetBSD);
TREVLO_SETTINGS_HANDLER(OnAccessShare);
TREVLO_SETTINGS_HANDLER(OnAccessDHT);
TREVLO_SETTINGS_HANDLER(OnQueryJobFolder);
TREVLO_SETTINGS_HANDLER(OnGetShareFolder);
TREVLO_SETTINGS_HANDLER(OnSetGlobalSettings);
TREVLO_SETTINGS_HANDLER(OnSetBTSettings);
TREVLO_SETTINGS_HANDLER(OnSetHttpSettings);
TREVLO_SETTINGS_HANDLER(OnSetV3Settings);
#undef TREVLO_SETTINGS_HANDLER
