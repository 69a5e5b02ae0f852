#include "TrevloServer/Service/IpcHandlers.h"

#include "Common/IpcCommandTable.h"
#include "Common/IpcCommands.h"
#include "TrevloServer/Service/IpcReply.h"
#include "TrevloServer/Service/ListHandlers.h"
#include "TrevloServer/Service/NasListHandlers.h"
#include "TrevloServer/Service/SettingsHandlers.h"
#include "TrevloServer/Service/TaskHandlers.h"
#include "TrevloServer/Service/TrevloServerDlg.h"
#include "TrevloServer/Service/UpdateHandler.h"

#include <array>

namespace {

using Handler = uint32_t (*)(CIPCCmd& reply, CTrevloServerDlg& dlg, const CIPCCmd& request,
                             CSocketManager* slot);

std::array<Handler, IPCCMD_LAST + 1> MakeTable()
{
    std::array<Handler, IPCCMD_LAST + 1> table{};
    table[IPCCMD_ADD_SERVER] = &OnAddServer;
    table[IPCCMD_DEL_SERVER] = &OnDelServer;
    table[IPCCMD_MODIFY_SERVER] = &OnModifyServer;
    table[IPCCMD_QUERY_SERVER] = &OnQueryServer;
    table[IPCCMD_CONFIRM_PASS] = &OnConfirmPass;
    table[IPCCMD_REFRESH_SERVER] = &OnRefreshServer;
    table[IPCCMD_REFRESH_ALL_SERVERS] = &OnRefreshAllServers;
    table[IPCCMD_QUERY_SERVER2] = &OnQueryServer2;
    table[IPCCMD_TREVLO_APP_CONNECTED] = &OnTrevloAppConnected;
    table[IPCCMD_ADD_BT_TASK] = &OnAddBTTask;
    table[IPCCMD_ADD_V1_HTTP_TASK] = &OnAddV1HttpTask;
    table[IPCCMD_ADD_V2_HTTP_TASK] = &OnAddV2HttpTask;
    table[IPCCMD_ENABLE_GMILL] = &OnEnableGMill;
    table[IPCCMD_DEL_TASK] = &OnDelTask;
    // Every task operation is one handler's: the command's row names the verb it asks of the NAS.
    for (const IpcCommandInfo& row : ipc_table::kIpcCommands)
        if (row.reply == IpcReplyShape::TaskOperation)
            table[row.id] = &OnTaskOperation;
    table[IPCCMD_TASK_DIAGNOSIS] = &OnTaskDiagnosis;
    table[IPCCMD_DOWN_FEED] = &OnDownFeed;
    table[IPCCMD_SET_BT_FILE_STATE] = &OnSetBTFileState;
    table[IPCCMD_QUERY_BT_FILES] = &OnQueryBTFiles;
    table[IPCCMD_QUERY_BT_DETAIL] = &OnQueryBTDetail;
    table[IPCCMD_SET_BT_FILE_STATE_V3] = &OnSetBTFilestateV3;
    table[IPCCMD_QUERY_TREVLO_UPDATE] = &OnQueryTrevloUpdate;
    table[IPCCMD_QUERY_SETTINGS] = &OnQuerySettings;
    table[IPCCMD_SET_V0_SETTINGS] = &OnSetV0Settings;
    table[IPCCMD_SET_V1_SETTINGS] = &OnSetV1Settings;
    table[IPCCMD_SET_V2_SETTINGS] = &OnSetV2Settings;
    table[IPCCMD_RESET_BSD] = &OnResetBSD;
    table[IPCCMD_ACCESS_SHARE] = &OnAccessShare;
    table[IPCCMD_ACCESS_DHT] = &OnAccessDHT;
    table[IPCCMD_QUERY_JOB_FOLDER] = &OnQueryJobFolder;
    table[IPCCMD_GET_SHARE_FOLDER] = &OnGetShareFolder;
    table[IPCCMD_SET_GLOBAL_SETTINGS] = &OnSetGlobalSettings;
    table[IPCCMD_SET_BT_SETTINGS] = &OnSetBTSettings;
    table[IPCCMD_SET_HTTP_SETTINGS] = &OnSetHttpSettings;
    table[IPCCMD_SET_V3_SETTINGS] = &OnSetV3Settings;
    table[IPCCMD_QUERY_ACCOUNT] = &OnQueryAccount;
    table[IPCCMD_ADD_ACCOUNT] = &OnAddAccount;
    table[IPCCMD_DEL_ACCOUNT] = &OnDelAccount;
    table[IPCCMD_UPDATE_ACCOUNT] = &OnUpdateAccount;
    table[IPCCMD_ADD_RSS_FEED] = &OnAddRSSFeed;
    table[IPCCMD_DEL_RSS_FEED] = &OnDelRSSFeed;
    table[IPCCMD_EDIT_RSS_FEED] = &OnEditRSSFeed;
    table[IPCCMD_UPDATE_RSS_FEED] = &OnUpdateRSSFeed;
    table[IPCCMD_QUERY_RSS_MANAGER] = &OnQueryRSSManager;
    table[IPCCMD_ADD_RSS_FILTER] = &OnAddRSSFilter;
    table[IPCCMD_DEL_RSS_FILTER] = &OnDelRSSFilter;
    table[IPCCMD_UPDATE_RSS_FILTER_NAME] = &OnUpdateRSSFilterName;
    table[IPCCMD_UPDATE_RSS_FILTER_SETTINGS] = &OnUpdateRSSFilterSettings;
    table[IPCCMD_RESUME_ALL_V3] = &OnResumeAllV3;
    table[IPCCMD_PAUSE_ALL_V3] = &OnPauseAllV3;
    table[IPCCMD_REMOVE_ALL_V3] = &OnRemoveAllV3;
    table[IPCCMD_CHANGE_PRIORITY_V3] = &OnChangePriorityV3;
    table[IPCCMD_GET_SEARCH_ENGINES_V3] = &OnGetSearchEnginesV3;
    table[IPCCMD_SET_SEARCH_ENGINES_V3] = &OnSetSearchEnginesV3;
    table[IPCCMD_DO_BT_SEARCH_V3] = &OnDoBTSearchV3;
    table[IPCCMD_DOWNLOAD_SEARCHED_BT] = &OnDownloadSearchedBT;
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
    BuildReply(reply, dlg.GetVendorKey(), command, {IPCRESULT_UNKNOWN_CMD});
    return IPCRESULT_UNKNOWN_CMD;
}
