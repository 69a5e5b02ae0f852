#pragma once
// Handlers of the commands on a NAS's site accounts, RSS feeds and filters, torrent search and
// protocol 3.0 task-wide operations (see IpcHandlers.cpp for the table).
#include "Common/IPCCmd.h"

#include <cstdint>

class CTrevloServerDlg;
class CSocketManager;

// Each: (reply, owner, request, the request's connection) -> IPC result code.
#define TREVLO_LIST_HANDLER(name)                                                                  \
    uint32_t name(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,                   \
                  CSocketManager* slot)
TREVLO_LIST_HANDLER(OnQueryAccount);
TREVLO_LIST_HANDLER(OnAddAccount);
TREVLO_LIST_HANDLER(OnDelAccount);
TREVLO_LIST_HANDLER(OnUpdateAccount);
TREVLO_LIST_HANDLER(OnAddRSSFeed);
TREVLO_LIST_HANDLER(OnDelRSSFeed);
TREVLO_LIST_HANDLER(OnEditRSSFeed);
TREVLO_LIST_HANDLER(OnUpdateRSSFeed);
TREVLO_LIST_HANDLER(OnQueryRSSManager);
TREVLO_LIST_HANDLER(OnAddRSSFilter);
TREVLO_LIST_HANDLER(OnDelRSSFilter);
TREVLO_LIST_HANDLER(OnUpdateRSSFilterName);
TREVLO_LIST_HANDLER(OnUpdateRSSFilterSettings);
TREVLO_LIST_HANDLER(OnResumeAllV3);
TREVLO_LIST_HANDLER(OnPauseAllV3);
TREVLO_LIST_HANDLER(OnRemoveAllV3);
TREVLO_LIST_HANDLER(OnChangePriorityV3);
TREVLO_LIST_HANDLER(OnGetSearchEnginesV3);
TREVLO_LIST_HANDLER(OnSetSearchEnginesV3);
TREVLO_LIST_HANDLER(OnDoBTSearchV3);
TREVLO_LIST_HANDLER(OnDownloadSearchedBT);
#undef TREVLO_LIST_HANDLER
