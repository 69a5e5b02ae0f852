/*
 * Maps each protocol command id to the function that answers it. MakeTable builds, at compile
 * time, an array indexed by command id. Every row whose reply shape is TaskOperation gets
 * OnTaskOperation, then each kHandlerRows entry sets its own slot. EveryRowHasOneHandler, checked
 * by static_assert, fails the build when a command of ipc_table::kIpcCommands has no handler or
 * two, or when kHandlerRows names an id outside the protocol's range. DispatchIpcCommand indexes
 * the array for ids in range and otherwise answers UnknownCmd itself.
 */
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

using Handler = IpcAnswer (*)(CTrevloServerDlg& dlg, const CIPCCmd& request, CSocketManager* slot);

// The handlers live above Common, whose rows describe the commands, so the rows cannot name them:
// this table pairs each command with its handler instead, and is checked against the rows below.
struct HandlerRow {
    IpcCommandId id;
    Handler handler;
};

// Every command but the task operations: those are all one handler's, the command's row naming
// the verb it asks of the NAS.
constexpr HandlerRow kHandlerRows[] = {
    {IPCCMD_ADD_SERVER, &OnAddServer},
    {IPCCMD_DEL_SERVER, &OnDelServer},
    {IPCCMD_MODIFY_SERVER, &OnModifyServer},
    {IPCCMD_QUERY_SERVER, &OnQueryServer},
    {IPCCMD_CONFIRM_PASS, &OnConfirmPass},
    {IPCCMD_REFRESH_SERVER, &OnRefreshServer},
    {IPCCMD_REFRESH_ALL_SERVERS, &OnRefreshAllServers},
    {IPCCMD_QUERY_SERVER2, &OnQueryServer2},
    {IPCCMD_TREVLO_APP_CONNECTED, &OnTrevloAppConnected},
    {IPCCMD_ADD_BT_TASK, &OnAddBTTask},
    {IPCCMD_ADD_V1_HTTP_TASK, &OnAddV1HttpTask},
    {IPCCMD_ADD_V2_HTTP_TASK, &OnAddV2HttpTask},
    {IPCCMD_ENABLE_GMILL, &OnEnableGMill},
    {IPCCMD_DEL_TASK, &OnDelTask},
    {IPCCMD_TASK_DIAGNOSIS, &OnTaskDiagnosis},
    {IPCCMD_DOWN_FEED, &OnDownFeed},
    {IPCCMD_SET_BT_FILE_STATE, &OnSetBTFileState},
    {IPCCMD_QUERY_BT_FILES, &OnQueryBTFiles},
    {IPCCMD_QUERY_BT_DETAIL, &OnQueryBTDetail},
    {IPCCMD_SET_BT_FILE_STATE_V3, &OnSetBTFilestateV3},
    {IPCCMD_QUERY_TREVLO_UPDATE, &OnQueryTrevloUpdate},
    {IPCCMD_QUERY_SETTINGS, &OnQuerySettings},
    {IPCCMD_SET_V0_SETTINGS, &OnSetV0Settings},
    {IPCCMD_SET_V1_SETTINGS, &OnSetV1Settings},
    {IPCCMD_SET_V2_SETTINGS, &OnSetV2Settings},
    {IPCCMD_RESET_BSD, &OnResetBSD},
    {IPCCMD_ACCESS_SHARE, &OnAccessShare},
    {IPCCMD_ACCESS_DHT, &OnAccessDHT},
    {IPCCMD_QUERY_JOB_FOLDER, &OnQueryJobFolder},
    {IPCCMD_GET_SHARE_FOLDER, &OnGetShareFolder},
    {IPCCMD_SET_GLOBAL_SETTINGS, &OnSetGlobalSettings},
    {IPCCMD_SET_BT_SETTINGS, &OnSetBTSettings},
    {IPCCMD_SET_HTTP_SETTINGS, &OnSetHttpSettings},
    {IPCCMD_SET_V3_SETTINGS, &OnSetV3Settings},
    {IPCCMD_QUERY_ACCOUNT, &OnEntryListCommand},
    {IPCCMD_ADD_ACCOUNT, &OnEntryListCommand},
    {IPCCMD_DEL_ACCOUNT, &OnEntryListCommand},
    {IPCCMD_UPDATE_ACCOUNT, &OnEntryListCommand},
    {IPCCMD_ADD_RSS_FEED, &OnAddRSSFeed},
    {IPCCMD_DEL_RSS_FEED, &OnDelRSSFeed},
    {IPCCMD_EDIT_RSS_FEED, &OnEditRSSFeed},
    {IPCCMD_UPDATE_RSS_FEED, &OnUpdateRSSFeed},
    {IPCCMD_QUERY_RSS_MANAGER, &OnEntryListCommand},
    {IPCCMD_ADD_RSS_FILTER, &OnEntryListCommand},
    {IPCCMD_DEL_RSS_FILTER, &OnEntryListCommand},
    {IPCCMD_UPDATE_RSS_FILTER_NAME, &OnUpdateRSSFilterName},
    {IPCCMD_UPDATE_RSS_FILTER_SETTINGS, &OnEntryListCommand},
    {IPCCMD_RESUME_ALL_V3, &OnResumeAllV3},
    {IPCCMD_PAUSE_ALL_V3, &OnPauseAllV3},
    {IPCCMD_REMOVE_ALL_V3, &OnRemoveAllV3},
    {IPCCMD_CHANGE_PRIORITY_V3, &OnChangePriorityV3},
    {IPCCMD_GET_SEARCH_ENGINES_V3, &OnGetSearchEnginesV3},
    {IPCCMD_SET_SEARCH_ENGINES_V3, &OnSetSearchEnginesV3},
    {IPCCMD_DO_BT_SEARCH_V3, &OnDoBTSearchV3},
    {IPCCMD_DOWNLOAD_SEARCHED_BT, &OnDownloadSearchedBT},
};

using HandlerTable = std::array<Handler, IPCCMD_LAST + 1>;

constexpr HandlerTable MakeTable()
{
    // The table is value-initialised, so any slot no row fills stays a null pointer.
    HandlerTable table{};
    for (const IpcCommandInfo& row : ipc_table::kIpcCommands)
        if (row.reply == IpcReplyShape::TaskOperation)
            table[row.id] = &OnTaskOperation;
    // Explicit rows are written after the task operations, so on a shared id they would win; the
    // static_assert rules out such a pair.
    for (const HandlerRow& row : kHandlerRows)
        table[row.id] = row.handler;
    return table;
}

// The table is built once at compile time, so each dispatch is a single array index with no
// search.
constexpr HandlerTable kHandlers = MakeTable();

// Each command's handler is named once: a task operation by the handler they share, every other
// row in the table above, none twice, and nothing there that is not a command of the protocol.
constexpr bool EveryRowHasOneHandler()
{
    // Counts how often each id gets a handler: one for a task operation, plus one per kHandlerRows
    // entry.
    std::array<int, IPCCMD_LAST + 1> named{};
    for (const IpcCommandInfo& row : ipc_table::kIpcCommands)
        named[row.id] += row.reply == IpcReplyShape::TaskOperation;
    for (const HandlerRow& row : kHandlerRows) {
        // The range is checked before indexing named, whose size stops at IPCCMD_LAST, so an
        // out-of-range id fails the check instead of breaking the constant evaluation.
        if (row.id < IPCCMD_FIRST || row.id > IPCCMD_LAST)
            return false;
        ++named[row.id];
    }
    for (const IpcCommandInfo& row : ipc_table::kIpcCommands)
        if (named[row.id] != 1)
            return false;
    return true;
}
static_assert(EveryRowHasOneHandler(), "every command of the protocol has exactly one handler");

} // namespace

IpcAnswer DispatchIpcCommand(CTrevloServerDlg& dlg, const CIPCCmd& message, CSocketManager* slot)
{
    uint32_t command = message.GetCommand();
    // An id outside IPCCMD_FIRST..IPCCMD_LAST has no slot to look up, so it gets an UnknownCmd
    // answer whose only value is that result.
    if (command >= IPCCMD_FIRST && command <= IPCCMD_LAST)
        return kHandlers[command](dlg, message, slot);
    return AnswerInShape(dlg.GetVendorKey(), command, IPCRESULT_UNKNOWN_CMD,
                         {IPCRESULT_UNKNOWN_CMD});
}
