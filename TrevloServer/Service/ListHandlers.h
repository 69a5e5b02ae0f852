#pragma once
// Handlers of the commands on a NAS's site accounts, RSS feeds and filters, torrent search and
// protocol 3.0 task-wide operations (see IpcHandlers.cpp for the table).
#include "Common/IPCCmd.h"

#include <cstdint>

class CTrevloServerDlg;
struct IpcAnswer;
class CSocketManager;

// Each: (owner, request, the request's connection) -> the answer, its result and its reply.
#define TREVLO_LIST_HANDLER(name)                                                                  \
    IpcAnswer name(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager* slot)
// QueryAccount, AddAccount, DelAccount and UpdateAccount, QueryRSSManager, AddRSSFilter,
// DelRSSFilter and UpdateRSSFilterSettings: the id says which list and what is done to it.
TREVLO_LIST_HANDLER(OnEntryListCommand);
TREVLO_LIST_HANDLER(OnAddRSSFeed);
TREVLO_LIST_HANDLER(OnDelRSSFeed);
TREVLO_LIST_HANDLER(OnEditRSSFeed);
TREVLO_LIST_HANDLER(OnUpdateRSSFeed);
TREVLO_LIST_HANDLER(OnUpdateRSSFilterName);
TREVLO_LIST_HANDLER(OnResumeAllV3);
TREVLO_LIST_HANDLER(OnPauseAllV3);
TREVLO_LIST_HANDLER(OnRemoveAllV3);
TREVLO_LIST_HANDLER(OnChangePriorityV3);
TREVLO_LIST_HANDLER(OnGetSearchEnginesV3);
TREVLO_LIST_HANDLER(OnSetSearchEnginesV3);
TREVLO_LIST_HANDLER(OnDoBTSearchV3);
TREVLO_LIST_HANDLER(OnDownloadSearchedBT);
#undef TREVLO_LIST_HANDLER
