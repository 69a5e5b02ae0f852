#pragma once
// Every command of the local protocol, described once: its id, its name, whether the clients
// send it through their command queue, the arguments its request carries (key and kind, in the
// order they travel and the server reads them), the shape of its reply, for a queued command
// which argument names the task in the clients' wait and error texts, the verb a task operation
// goes by and the name a global operation's error text gives it. The clients' encoders
// and command queue, the server's argument reading and the name tables of both programs read
// this table; a new command is a new row here, a handler and a caller.
#include "Common/IPCCmd.h"
#include "Common/IpcArg.h"
#include "Common/IpcCommands.h"
#include "Common/IpcReplyShape.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>
#include <vector>

enum class IpcArgKind : uint8_t {
    UInt,
    Text,
    Block,
    // A count under the field's key, then that many integers under IPCKEY_ID_ITEM + i.
    IdList,
};

struct IpcArgField {
    uint32_t key;
    IpcArgKind kind;
};

// Whom a request names: the server as a whole, or one NAS by host and port (the two arguments
// every per-NAS request begins with, not listed among its own).
enum class IpcTarget : uint8_t { Server, Nas };

// How a client sends a command: through its command queue (one request on the wire at a time,
// the next after its reply), or at once (a request with its own wait, a poll, a greeting).
enum class IpcSend : uint8_t { AtOnce, Queued };

// What names the task a queued request acts on, in the clients' wait and error texts: nothing,
// the name the caller gave the request (it does not travel), a text argument of the request, or
// the file name at the end of a path argument.
enum class IpcTaskNameFrom : uint8_t { None, Given, Text, FileOfPath };

struct IpcTaskName {
    IpcTaskNameFrom from = IpcTaskNameFrom::None;
    // The argument's key, for Text and FileOfPath.
    uint32_t key = 0;
};

// The most arguments a command carries after host and port.
constexpr size_t kMaxIpcCommandArgs = 19;

// The argument list of one row, held in the row.
struct IpcArgList {
    IpcArgField aFields[kMaxIpcCommandArgs]{};
    uint8_t nCount = 0;

    constexpr IpcArgList() = default;
    constexpr IpcArgList(std::initializer_list<IpcArgField> fields)
    {
        for (const IpcArgField& field : fields)
            aFields[nCount++] = field;
    }
    constexpr std::span<const IpcArgField> Fields() const { return {aFields, nCount}; }
};

// The operation a task-operation command asks of one task.
enum class IpcTaskVerb : uint8_t { None, Restart, Pause, Stop, Up, Down, Resume };

// A verb's text: the server echoes it in the reply, the clients choose their error text by it and
// the older NAS generations take it as their operation. Null for None.
constexpr const char* IpcTaskVerbText(IpcTaskVerb verb)
{
    switch (verb) {
    case IpcTaskVerb::Restart: return "restart";
    case IpcTaskVerb::Pause: return "pause";
    case IpcTaskVerb::Stop: return "stop";
    case IpcTaskVerb::Up: return "up";
    case IpcTaskVerb::Down: return "down";
    case IpcTaskVerb::Resume: return "resume";
    case IpcTaskVerb::None: break;
    }
    return nullptr;
}

struct IpcCommandInfo {
    IpcCommandId id;
    // The name in the server's log and in the GUI's reply rules.
    const char* pszName;
    // False for the commands the server's log calls "UnknownCmd" (the two refreshes).
    bool bLogged;
    IpcTarget target;
    IpcSend send;
    IpcArgList args;
    IpcReplyShape reply;
    // Only queued commands name a task; a row without this column names none.
    IpcTaskName taskName{};
    // A task operation's verb (see IpcTaskVerbText); None for every other command.
    IpcTaskVerb verb = IpcTaskVerb::None;
    // The name the clients' error text gives a global operation (one that acts on all of a
    // NAS's tasks, or on their order); null for every other command.
    const char* pszOperation = nullptr;
};

// The rows, readable at compile time (the queue's typed requests are checked against them).
namespace ipc_table {

constexpr IpcArgField T(uint32_t key) { return {key, IpcArgKind::Text}; }
constexpr IpcArgField U(uint32_t key) { return {key, IpcArgKind::UInt}; }

using S = IpcReplyShape;
constexpr IpcTarget kServer = IpcTarget::Server;
constexpr IpcTarget kNas = IpcTarget::Nas;
constexpr IpcSend kAtOnce = IpcSend::AtOnce;
constexpr IpcSend kQueued = IpcSend::Queued;
constexpr IpcTaskName kGivenName{IpcTaskNameFrom::Given};
// A global operation's row and the name its error text gives it.
constexpr IpcCommandInfo NamedOperation(IpcCommandInfo row, const char* name)
{
    row.pszOperation = name;
    return row;
}
constexpr IpcTaskName NameIn(uint32_t key) { return {IpcTaskNameFrom::Text, key}; }
constexpr IpcTaskName FileNameIn(uint32_t key) { return {IpcTaskNameFrom::FileOfPath, key}; }

// Shared argument lists.
constexpr IpcArgList kLogIn{T(IPCKEY_USER), T(IPCKEY_PASSWORD), U(IPCKEY_SAVE_PASSWORD)};
constexpr IpcArgList kTaskOperation{T(IPCKEY_ECHO), T(IPCKEY_LIST), U(IPCKEY_TASK)};
constexpr IpcArgList kTask{T(IPCKEY_LIST), U(IPCKEY_TASK)};
constexpr IpcArgList kFeed{T(IPCKEY_FEED_URL), T(IPCKEY_FEED_TITLE)};
constexpr IpcArgList kSchedule{
    U(IPCKEY_SCHEDULE),     U(IPCKEY_SCHEDULE + 1), U(IPCKEY_SCHEDULE + 2), U(IPCKEY_SCHEDULE + 3),
    U(IPCKEY_SCHEDULE + 4), U(IPCKEY_SCHEDULE + 5), U(IPCKEY_SCHEDULE + 6), U(IPCKEY_SCHEDULE + 7),
    U(IPCKEY_SCHEDULE + 8), U(IPCKEY_SCHEDULE + 9), U(IPCKEY_SCHEDULE + 10)};
constexpr IpcArgList kAccount{T(IPCKEY_ACCOUNT_HOST), T(IPCKEY_ACCOUNT_USER),
                              T(IPCKEY_ACCOUNT_PASSWORD), U(IPCKEY_ACCOUNT_ENABLED)};

// `head` followed by `tail`.
constexpr IpcArgList Join(IpcArgList head, const IpcArgList& tail)
{
    for (const IpcArgField& field : tail.Fields())
        head.aFields[head.nCount++] = field;
    return head;
}

constexpr IpcArgList kFilter{T(IPCKEY_FILTER_NAME),    T(IPCKEY_KEYWORD), T(IPCKEY_EXCLUSION),
                             T(IPCKEY_FEED_URL),       U(IPCKEY_QUALITY), U(IPCKEY_INTERVAL),
                             U(IPCKEY_ENABLE_EPISODE), T(IPCKEY_EPISODE)};
constexpr IpcArgList kRates{T(IPCKEY_MAX_NUM), T(IPCKEY_MAX_DOWN_RATE), T(IPCKEY_MAX_UP_RATE)};
constexpr IpcArgList kRatesAndPorts =
    Join(kRates, {T(IPCKEY_PORT_FROM), T(IPCKEY_PORT_TO), U(IPCKEY_UPNP)});

// Every command, in id order (row i describes id i + 1).
inline constexpr IpcCommandInfo kIpcCommands[] = {
    {IPCCMD_ADD_SERVER,
     "AddServer",
     true,
     kNas,
     kAtOnce,
     {U(IPCKEY_SECURE), T(IPCKEY_USER), T(IPCKEY_PASSWORD)},
     S::ServerKey},
    {IPCCMD_DEL_SERVER, "DelServer", true, kNas, kAtOnce, {}, S::Result},
    {IPCCMD_MODIFY_SERVER,
     "ModifyServer",
     true,
     kNas,
     kAtOnce,
     {T(IPCKEY_NEW_HOST), U(IPCKEY_NEW_PORT), U(IPCKEY_SECURE)},
     S::ServerEdit},
    {IPCCMD_QUERY_SERVER, "QueryServer", true, kServer, kAtOnce, {}, S::ServerList},
    {IPCCMD_ADD_BT_TASK,
     "AddBTTask",
     true,
     kNas,
     kQueued,
     {T(IPCKEY_BT_MOVE_FOLDER), T(IPCKEY_TORRENT_PATH), T(IPCKEY_UNUSED_TEXT),
      U(IPCKEY_SHOW_TORRENT)},
     S::AddBTTask,
     FileNameIn(IPCKEY_TORRENT_PATH)},
    {IPCCMD_ADD_V1_HTTP_TASK,
     "AddV1HttpTask",
     true,
     kNas,
     kQueued,
     {T(IPCKEY_URL), T(IPCKEY_SAVE_TO), T(IPCKEY_LINK_USER), T(IPCKEY_LINK_PASSWORD)},
     S::ErrorText},
    {IPCCMD_CONFIRM_PASS, "ConfirmPass", true, kNas, kAtOnce, kLogIn, S::Result},
    {IPCCMD_ENABLE_GMILL, "EnableGMill", true, kNas, kAtOnce, kLogIn, S::Result},
    {IPCCMD_DEL_TASK,
     "DelTask",
     true,
     kNas,
     kQueued,
     {T(IPCKEY_LIST), U(IPCKEY_TASK), U(IPCKEY_DELETE_FILE)},
     S::DelTask,
     kGivenName},
    {IPCCMD_START_V1_TASK, "Startv1Task", true, kNas, kQueued, kTaskOperation, S::TaskOperation,
     kGivenName, IpcTaskVerb::Restart},
    {IPCCMD_PAUSE_TASK, "PauseTask", true, kNas, kQueued, kTaskOperation, S::TaskOperation,
     kGivenName, IpcTaskVerb::Pause},
    {IPCCMD_STOP_TASK, "StopTask", true, kNas, kQueued, kTaskOperation, S::TaskOperation,
     kGivenName, IpcTaskVerb::Stop},
    {IPCCMD_UP_TASK, "UPTask", true, kNas, kQueued, kTaskOperation, S::TaskOperation, kGivenName,
     IpcTaskVerb::Up},
    {IPCCMD_DOWN_TASK, "DownTask", true, kNas, kQueued, kTaskOperation, S::TaskOperation,
     kGivenName, IpcTaskVerb::Down},
    {IPCCMD_QUERY_SETTINGS, "QuerySettings", true, kNas, kQueued, {}, S::Settings},
    {IPCCMD_SET_V0_SETTINGS, "SetV0Settings", true, kNas, kQueued, kRatesAndPorts, S::Result},
    {IPCCMD_SET_V1_SETTINGS, "SetV1Settings", true, kNas, kQueued,
     Join(Join(kRatesAndPorts, {U(IPCKEY_OVERWRITE_LIST), U(IPCKEY_ENCRYPT)}), kSchedule),
     S::Result},
    {IPCCMD_SET_V2_SETTINGS, "SetV2Settings", true, kNas, kQueued,
     Join(kRates, {T(IPCKEY_SHARE_TIME), U(IPCKEY_UPNP)}), S::Result},
    {IPCCMD_RESET_BSD, "ResetBSD", true, kNas, kQueued, {}, S::Result},
    {IPCCMD_ACCESS_SHARE,
     "AccessShare",
     true,
     kNas,
     kQueued,
     {U(IPCKEY_ACCESS), T(IPCKEY_LIST), U(IPCKEY_TASK), T(IPCKEY_SHARE_TIME)},
     S::ShareTime},
    {IPCCMD_ACCESS_DHT,
     "AccessDHT",
     true,
     kNas,
     kQueued,
     {U(IPCKEY_ACCESS), T(IPCKEY_LIST), U(IPCKEY_TASK), U(IPCKEY_DHT)},
     S::Dht},
    {IPCCMD_QUERY_JOB_FOLDER, "QueryJobFolder", true, kNas, kAtOnce, kTask, S::JobFolder},
    {IPCCMD_GET_SHARE_FOLDER, "GetShareFolder", true, kNas, kQueued, {}, S::ShareFolder},
    {IPCCMD_TASK_DIAGNOSIS, "TaskDiagnosis", true, kNas, kAtOnce, kTask, S::Diagnosis},
    {IPCCMD_DOWN_FEED,
     "DownFeed",
     true,
     kNas,
     kQueued,
     {T(IPCKEY_ENCLOSURE), U(IPCKEY_FEED_ID)},
     S::ResultDetail,
     kGivenName},
    {IPCCMD_START_V2_TASK, "StartV2Task", true, kNas, kQueued, kTaskOperation, S::TaskOperation,
     kGivenName, IpcTaskVerb::Resume},
    {IPCCMD_QUERY_ACCOUNT, "QueryAccount", true, kNas, kQueued, {}, S::AccountList},
    {IPCCMD_ADD_V2_HTTP_TASK,
     "AddV2HttpTask",
     true,
     kNas,
     kQueued,
     {T(IPCKEY_URL), T(IPCKEY_LINK_USER), T(IPCKEY_LINK_PASSWORD), T(IPCKEY_LINK_OPERATION),
      U(IPCKEY_LINK_ACCOUNT_ID)},
     S::ErrorText},
    {IPCCMD_ADD_RSS_FEED, "AddRSSFeed", true, kNas, kQueued, Join(kFeed, {T(IPCKEY_KEYWORD)}),
     S::ResultDetail},
    {IPCCMD_DEL_RSS_FEED, "DelRSSFeed", true, kNas, kQueued, kFeed, S::ResultDetail},
    {IPCCMD_EDIT_RSS_FEED,
     "EditRSSFeed",
     true,
     kNas,
     kQueued,
     {T(IPCKEY_FEED_TITLE), {IPCKEY_ID_COUNT, IpcArgKind::IdList}},
     S::ResultDetail},
    {IPCCMD_UPDATE_RSS_FEED, "UpdateRSSFeed", true, kNas, kQueued, kFeed, S::ResultDetail},
    {IPCCMD_QUERY_RSS_MANAGER, "QueryRSSManager", true, kNas, kQueued, {}, S::RssList},
    {IPCCMD_ADD_RSS_FILTER, "AddRSSFilter", true, kNas, kQueued, kFilter, S::ResultDetail},
    {IPCCMD_DEL_RSS_FILTER,
     "DelRSSFilter",
     true,
     kNas,
     kQueued,
     {U(IPCKEY_FILTER_ID)},
     S::ResultDetail},
    {IPCCMD_UPDATE_RSS_FILTER_NAME,
     "UpdateRSSFilterName",
     true,
     kNas,
     kQueued,
     {U(IPCKEY_FILTER_ID), T(IPCKEY_FILTER_NAME)},
     S::ResultDetail},
    {IPCCMD_UPDATE_RSS_FILTER_SETTINGS, "UpdateRSSFilterSettings", true, kNas, kQueued,
     Join({U(IPCKEY_FILTER_ID)}, kFilter), S::ResultDetail},
    {IPCCMD_SET_GLOBAL_SETTINGS, "SetGlobalSettings", true, kNas, kQueued, kSchedule,
     S::ResultDetail},
    {IPCCMD_SET_BT_SETTINGS,
     "SetBTSettings",
     true,
     kNas,
     kQueued,
     {T(IPCKEY_MAX_NUM), T(IPCKEY_RATIO), U(IPCKEY_MOVE_FILE), T(IPCKEY_DL_FOLDER),
      T(IPCKEY_HTTP_MOVE_FOLDER), U(IPCKEY_UPNP), T(IPCKEY_PORT_FROM), T(IPCKEY_PORT_TO),
      T(IPCKEY_MAX_UP_RATE), T(IPCKEY_MAX_DOWN_RATE), T(IPCKEY_TORRENT_UPLOAD_RATE),
      T(IPCKEY_MAX_CONN), T(IPCKEY_TORRENT_MAX_CONN), T(IPCKEY_TORRENT_MAX_UP), U(IPCKEY_DHT),
      U(IPCKEY_ENCRYPT), T(IPCKEY_DHT_PORT)},
     S::ResultDetail},
    {IPCCMD_SET_HTTP_SETTINGS,
     "SetHttpSettings",
     true,
     kNas,
     kQueued,
     {T(IPCKEY_MAX_NUM), U(IPCKEY_MOVE_FILE), T(IPCKEY_DL_FOLDER), T(IPCKEY_HTTP_MOVE_FOLDER),
      T(IPCKEY_MAX_DOWN_RATE)},
     S::ResultDetail},
    {IPCCMD_ADD_ACCOUNT, "AddAccount", true, kNas, kQueued, kAccount, S::ResultDetail},
    {IPCCMD_DEL_ACCOUNT,
     "DelAccount",
     true,
     kNas,
     kQueued,
     {U(IPCKEY_SITE_ACCOUNT_ID)},
     S::ResultDetail},
    {IPCCMD_UPDATE_ACCOUNT, "UpdateAccount", true, kNas, kQueued,
     Join({U(IPCKEY_SITE_ACCOUNT_ID)}, kAccount), S::ResultDetail},
    {IPCCMD_SET_BT_FILE_STATE,
     "SetBTFileState",
     true,
     kNas,
     kQueued,
     {U(IPCKEY_TASK), U(IPCKEY_FILE_INDEX), U(IPCKEY_FILE_CHECKED)},
     S::ResultDetail,
     kGivenName},
    {IPCCMD_QUERY_BT_FILES,
     "QueryBTFiles",
     true,
     kNas,
     kQueued,
     {U(IPCKEY_TASK), U(IPCKEY_WAKE)},
     S::ResultDetail},
    {IPCCMD_QUERY_BT_DETAIL,
     "QueryBTDetail",
     true,
     kNas,
     kAtOnce,
     {U(IPCKEY_TASK), T(IPCKEY_LIST), U(IPCKEY_CLIENT_TICK)},
     S::ResultDetail},
    // The server also takes a refresh without host and port (only the list comes back then).
    {IPCCMD_REFRESH_SERVER, "RefreshServer", false, kNas, kQueued, {}, S::ServerList},
    {IPCCMD_REFRESH_ALL_SERVERS, "RefreshAllServers", false, kServer, kAtOnce, {}, S::ServerList},
    {IPCCMD_QUERY_SERVER2, "QueryServer2", true, kServer, kAtOnce, {}, S::ShortServerList},
    {IPCCMD_TREVLO_APP_CONNECTED, "TrevloAppConnected", true, kServer, kAtOnce, {}, S::Result},
    {IPCCMD_SET_V3_SETTINGS,
     "SetV3Settings",
     true,
     kNas,
     kQueued,
     {U(IPCKEY_BLOCK_SIZE), {IPCKEY_SETTINGS, IpcArgKind::Block}},
     S::Result},
    {IPCCMD_SET_BT_FILE_STATE_V3,
     "SetBTFilestateV3",
     true,
     kNas,
     kQueued,
     {U(IPCKEY_TASK), T(IPCKEY_FILE_NAME), T(IPCKEY_CHECKED_LIST), T(IPCKEY_UNCHECKED_LIST)},
     S::ResultDetail,
     NameIn(IPCKEY_FILE_NAME)},
    NamedOperation({IPCCMD_RESUME_ALL_V3, "ResumeAllV3", true, kNas, kQueued, {}, S::ResultDetail},
                   "Resume All"),
    NamedOperation(
        {IPCCMD_PAUSE_ALL_V3, "PauseAllV3", true, kNas, kQueued, {U(IPCKEY_TIME)}, S::ResultDetail},
        "Pause All"),
    NamedOperation({IPCCMD_REMOVE_ALL_V3,
                    "RemoveAllV3",
                    true,
                    kNas,
                    kQueued,
                    {U(IPCKEY_TIME)},
                    S::ResultDetail},
                   "Remove All"),
    NamedOperation({IPCCMD_CHANGE_PRIORITY_V3,
                    "ChangePriorityV3",
                    true,
                    kNas,
                    kQueued,
                    {U(IPCKEY_TASK), T(IPCKEY_LIST), T(IPCKEY_PRIORITY), U(IPCKEY_MOVE)},
                    S::ResultDetail},
                   "Change Priority"),
    {IPCCMD_QUERY_TREVLO_UPDATE, "QueryTrevloUpdate", true, kServer, kAtOnce, {}, S::Update},
    {IPCCMD_GET_SEARCH_ENGINES_V3,
     "GetSearchEnginesV3",
     true,
     kNas,
     kQueued,
     {},
     S::SearchEngineList},
    {IPCCMD_SET_SEARCH_ENGINES_V3,
     "SetSearchEnginesV3",
     true,
     kNas,
     kQueued,
     {T(IPCKEY_ENGINES_ON), T(IPCKEY_ENGINES_OFF)},
     S::ResultDetail},
    {IPCCMD_DO_BT_SEARCH_V3,
     "DoBTSearchV3",
     true,
     kNas,
     kQueued,
     {T(IPCKEY_SEARCH_ENGINE), T(IPCKEY_SEARCH_KEYWORD)},
     S::SearchResultList},
    {IPCCMD_DOWNLOAD_SEARCHED_BT,
     "DownloadSearchedBT",
     true,
     kNas,
     kQueued,
     {T(IPCKEY_LINK), T(IPCKEY_FILTER_NAME)},
     S::EchoedName},
};
static_assert(std::size(kIpcCommands) == IPCCMD_LAST);

constexpr bool InIdOrder()
{
    for (size_t i = 0; i < std::size(kIpcCommands); ++i)
        if (kIpcCommands[i].id != i + 1)
            return false;
    return true;
}
static_assert(InIdOrder(), "row i describes id i + 1");

// A task name is read from a queued request only, and from a text argument of its own.
constexpr bool TaskNamesFitTheirRows()
{
    for (const IpcCommandInfo& row : kIpcCommands) {
        const IpcTaskName& name = row.taskName;
        if (name.from == IpcTaskNameFrom::None)
            continue;
        if (row.send != IpcSend::Queued)
            return false;
        if (name.from == IpcTaskNameFrom::Given)
            continue;
        bool found = false;
        for (const IpcArgField& field : row.args.Fields())
            found = found || (field.key == name.key && field.kind == IpcArgKind::Text);
        if (!found)
            return false;
    }
    return true;
}
static_assert(TaskNamesFitTheirRows(), "a task name comes from a text argument of a queued row");

constexpr bool SameText(const char* a, const char* b)
{
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

// Every command whose reply echoes a verb has one and no other command has one; no verb and no
// operation name is another command's too, and no row has both.
constexpr bool VerbsFitTheirRows()
{
    for (const IpcCommandInfo& row : kIpcCommands) {
        const bool hasVerb = row.verb != IpcTaskVerb::None;
        if (hasVerb != (row.reply == IpcReplyShape::TaskOperation))
            return false;
        if (hasVerb && row.pszOperation)
            return false;
        for (const IpcCommandInfo& other : kIpcCommands) {
            if (&other == &row)
                continue;
            if (hasVerb && row.verb == other.verb)
                return false;
            if (row.pszOperation && other.pszOperation &&
                SameText(row.pszOperation, other.pszOperation))
                return false;
        }
    }
    return true;
}
static_assert(VerbsFitTheirRows(), "a verb belongs to a task operation, each verb and name to one");

} // namespace ipc_table

// The row of a command id of the protocol, at compile time.
constexpr const IpcCommandInfo& IpcCommandRow(uint32_t id)
{
    return ipc_table::kIpcCommands[id - 1];
}

// The row of an id; null for an id outside the protocol.
const IpcCommandInfo* FindIpcCommand(uint32_t id);

// True for a command of the protocol that the clients send through their command queue.
constexpr bool IsQueuedIpcCommand(uint32_t id)
{
    return id >= IPCCMD_FIRST && id <= IPCCMD_LAST && IpcCommandRow(id).send == IpcSend::Queued;
}

// What the reply to a command carries: its row's shape. A command outside the protocol is
// answered with its result alone.
const IpcReplyFields& IpcReplyOf(uint32_t command);
