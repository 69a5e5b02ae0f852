#pragma once
// Handlers of the commands on a NAS's settings, folders, site accounts, RSS feeds and filters,
// torrent search and protocol 3.0 task-wide operations (see IpcHandlers.cpp for the table).
#include "Common/IPCCmd.h"

#include <cstdint>

class CTrevloServerDlg;
class CSocketManager;

#define TREVLO_NAS_HANDLER(name)                                                                   \
    uint32_t name(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,                   \
                  CSocketManager* slot)
// Settings and folders.
TREVLO_NAS_HANDLER(OnQuerySettings);
TREVLO_NAS_HANDLER(OnSetV0Settings);
TREVLO_NAS_HANDLER(OnSetV1Settings);
TREVLO_NAS_HANDLER(OnSetV2Settings);
TREVLO_NAS_HANDLER(OnResetBSD);
TREVLO_NAS_HANDLER(OnAccessShare);
TREVLO_NAS_HANDLER(OnAccessDHT);
TREVLO_NAS_HANDLER(OnQueryJobFolder);
TREVLO_NAS_HANDLER(OnGetShareFolder);
TREVLO_NAS_HANDLER(OnSetGlobalSettings);
TREVLO_NAS_HANDLER(OnSetBTSettings);
TREVLO_NAS_HANDLER(OnSetHttpSettings);
TREVLO_NAS_HANDLER(OnSetV3Settings);
// Site accounts, RSS, search, task-wide operations.
TREVLO_NAS_HANDLER(OnQueryAccount);
TREVLO_NAS_HANDLER(OnAddAccount);
TREVLO_NAS_HANDLER(OnDelAccount);
TREVLO_NAS_HANDLER(OnUpdateAccount);
TREVLO_NAS_HANDLER(OnAddRSSFeed);
TREVLO_NAS_HANDLER(OnDelRSSFeed);
TREVLO_NAS_HANDLER(OnEditRSSFeed);
TREVLO_NAS_HANDLER(OnUpdateRSSFeed);
TREVLO_NAS_HANDLER(OnQueryRSSManager);
TREVLO_NAS_HANDLER(OnAddRSSFilter);
TREVLO_NAS_HANDLER(OnDelRSSFilter);
TREVLO_NAS_HANDLER(OnUpdateRSSFilterName);
TREVLO_NAS_HANDLER(OnUpdateRSSFilterSettings);
TREVLO_NAS_HANDLER(OnResumeAllV3);
TREVLO_NAS_HANDLER(OnPauseAllV3);
TREVLO_NAS_HANDLER(OnRemoveAllV3);
TREVLO_NAS_HANDLER(OnChangePriorityV3);
TREVLO_NAS_HANDLER(OnGetSearchEnginesV3);
TREVLO_NAS_HANDLER(OnSetSearchEnginesV3);
TREVLO_NAS_HANDLER(OnDoBTSearchV3);
TREVLO_NAS_HANDLER(OnDownloadSearchedBT);
#undef TREVLO_NAS_HANDLER
