#pragma once
// The requests that dialogs and the frame's own flows hand on, each a typed call with its record.
// A dialog that is itself the request (RSS filters, settings, add tasks) fills one of these
// records from its pages; what it does with the result afterwards is given as a callback.
#include "Common/IpcCommands.h"
#include "Common/IpcRequest.h"
#include "Common/ScheduleSetting.h"
#include "Common/TaskRecords.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct WaitOwner; // the requesting dialog (FrameInterfaces.h)

class CServer;

// The site account id (IPCKEY_LINK_ACCOUNT_ID) of a link added without a site account.
constexpr uint32_t kNoAccount = 0xFFFFFFFF;

// QuerySettings, and the share folders and accounts of a NAS.
struct ServerRequest {
    wxString strHost;
    int nPort = 0;
};

// AccessShare and AccessDHT.
struct ShareTimeRequest {
    int nGet = 1; // 1 read, 0 write (key 31)
    wxString strHost;
    int nPort = 0;
    int nCategory = 0; // 9 the running list, 10 the paused list
    int nTaskId = 0;
    wxString strShareTime; // AccessShare only
    int nDHT = 0;          // AccessDHT only
};

// One site account row with the change that waits to be sent.
enum AccountOperation : int {
    ACCOUNT_OP_NONE = 0,
    ACCOUNT_OP_ADD = 1,
    ACCOUNT_OP_DELETE = 2,
    ACCOUNT_OP_UPDATE = 3,
};

struct Account_Info {
    uint32_t nId = 0;
    wxString strHost;
    wxString strUser;
    wxString strPassword;
    uint32_t nEnable = 0;
    int nOperation = ACCOUNT_OP_NONE;
};

// One RSS download filter row of the RSS download manager with its change.
enum RssFilterChange : int {
    RSS_FILTER_UNCHANGED = 0,
    RSS_FILTER_ADDED = 1,
    RSS_FILTER_DELETED = 2,
    RSS_FILTER_RENAMED = 3,
    RSS_FILTER_CHANGED = 4,
};

struct RSS_Job_Info {
    wxString strHost;
    int nPort = 0;
    int nState = RSS_FILTER_UNCHANGED;
    uint32_t nId = 0;
    wxString strName;
    wxString strFilter;
    wxString strExclusion;
    wxString strFeedUrl;
    uint32_t nQuality = 0;
    uint32_t nInterval = 0;
    uint32_t nEpisodeSwitch = 0;
    wxString strEpisode;
    wxString strLastCheck; // shown only
};

// ApplyRssFilters.
struct RssFiltersRequest {
    wxString strHost; // the dialog's NAS
    int nPort = 0;
    std::vector<RSS_Job_Info> changed; // the rows whose state is not 0
    int nReload = 0; // 1 after Apply: query the filters again and reload the dialog
    // After a reload: the feeds as "%s - %s" (label, URL), the NAS's copy to reload from and the
    // changes the NAS did not take (RssFiltersOutcome::failed), which the dialog keeps.
    std::function<void(const wxArrayString& feeds, CServer* server,
                       const std::vector<RSS_Job_Info>& failed)>
        onReloaded;
    WaitOwner* pRequester = nullptr;
};

// What became of ApplyRssFilters. A change the NAS did not take is reloaded with the NAS's
// filters either way (after OK too), so the dialog can stay open holding it.
struct RssFiltersOutcome {
    uint32_t nResult = 0;             // 0, or the result of the first change or reload that failed
    std::vector<RSS_Job_Info> failed; // the changes not taken (refused or never sent)
    // The changes sent and not answered: the NAS may have taken them, so they are not kept.
    std::vector<RSS_Job_Info> mayHave;
    // The command told the user what became of its changes (a request was not answered).
    bool bTold = false;
    bool Saved() const { return failed.empty(); }
};

// After a settings apply ran: the account page reloads from the NAS's copy (null when gone),
// keeping pending the account changes whose requests never went out.
using AccountsApplied =
    std::function<void(CServer* server, const std::vector<Account_Info>& unsent)>;

// ApplyV2Settings.
struct V2SettingsRequest {
    wxString strHost;
    int nPort = 0;
    bool bGlobalChanged = false;
    ScheduleSetting schedule; // the fields of IPCCMD_SET_GLOBAL_SETTINGS
    bool bBTChanged = false;
    IpcRequestArgsOf<IPCCMD_SET_BT_SETTINGS> bt;
    bool bHttpChanged = false;
    IpcRequestArgsOf<IPCCMD_SET_HTTP_SETTINGS> http;
    bool bAccountsChanged = false;
    std::vector<Account_Info> accounts;
    // The NAS's accounts are read back even with nothing else to send (an earlier apply lost
    // the NAS, and with it what the NAS took).
    bool bReloadAccounts = false;
    // After the queue ran (AccountsApplied).
    AccountsApplied onApplied;
    WaitOwner* pRequester = nullptr;
};

struct SearchEngineChoice {
    wxString strName;
    bool bEnabled = false;
};

// ApplyV3Settings.
struct V3SettingsRequest {
    wxString strHost;
    int nPort = 0;
    int nSettingsChanged = 1;
    tagV3SettingInfo settings{};
    bool bAccountsChanged = false;
    std::vector<Account_Info> accounts;
    bool bReloadAccounts = false; // as in V2SettingsRequest
    bool bEnginesChanged = false;
    std::vector<SearchEngineChoice> engines;
    AccountsApplied onApplied;
    WaitOwner* pRequester = nullptr;
};

// The tasks of the 3.0 add-task dialog, or the torrents of the frame's own flows.
// What a dialog's request answers when the connection to the server program failed it: the
// user was told, and the dialog stays with what the user gave, to be sent again.
constexpr uint32_t kRequestNotCarriedOut = 0xFFFFFFFFu;
// The same for an add-task request.
constexpr uint32_t kAddTasksNotCarriedOut = kRequestNotCarriedOut;
// How an add of tasks ends: its result, and with kAddTasksNotCarriedOut the links never sent,
// which its dialog offers again on the page they were typed on.
using AddTasksDone = std::function<void(uint32_t result, const std::vector<wxString>& linksBack)>;

struct AddTasksRequest {
    wxString strHost;
    int nPort = 0;
    wxString strNasName; // what the user is told when the NAS has left meanwhile
    std::vector<wxString> torrents;
    std::vector<wxString> links;
    wxString strFolder;
    uint32_t nTorrentOption = 0; // "Show torrent files"
    uint32_t nAccountId = kNoAccount;
    wxString strUser;
    wxString strPassword;
    WaitOwner* pRequester = nullptr; // the add-task dialog
};

// The requests a dialog hands to the command that opened it. Each starts its command and
// returns; `done` hears, from the loop once the command has ended, the result of its replies (0
// success, an IPC result code), or kRequestNotCarriedOut when one was not answered or its NAS
// had gone (the command's end told the user): the dialog then keeps what the user gave. Each is
// served by the command class of its feature.

// The settings dialogs' requests (the settings command).
using RequestDone = std::function<void(uint32_t result)>;
class ISettingsRequests {
public:
    virtual ~ISettingsRequests() = default;
    // Reads an older NAS's settings block for its dialog, under the dialog's wait.
    virtual void QuerySettings(const ServerRequest&, WaitOwner* requester, RequestDone done) = 0;
    virtual void ApplyV2Settings(const V2SettingsRequest&, RequestDone done) = 0;
    virtual void ApplyV3Settings(const V3SettingsRequest&, RequestDone done) = 0;
};

// The task-property dialog's requests (the task commands): a task's share time and DHT use, read
// or written (ShareTimeRequest::nGet) as one command. What it asks for, and under whose wait:
struct ShareTimeAsk {
    bool share = true;
    bool dht = false;
    WaitOwner* requester = nullptr; // the dialog; null: the frame
};
// Each request's result, as RequestDone's; none for what was not asked for. A request not
// answered that had gone out (the NAS may have carried it out) is one that `went`.
struct ShareTimeResults {
    std::optional<uint32_t> share;
    std::optional<uint32_t> dht;
    bool shareWent = false;
    bool dhtWent = false;
};
using ShareTimeDone = std::function<void(const ShareTimeResults&)>;
class IShareTimeRequests {
public:
    virtual ~IShareTimeRequests() = default;
    virtual void AccessProperties(const ShareTimeRequest&, const ShareTimeAsk&,
                                  ShareTimeDone done) = 0;
};

// The RSS download manager's request (the RSS commands).
class IRssFilterRequests {
public:
    virtual ~IRssFilterRequests() = default;
    // Starts the changes and returns; `done` hears what became of them, from the loop.
    using FiltersDone = std::function<void(const RssFiltersOutcome&)>;
    virtual void ApplyRssFilters(const RssFiltersRequest&, FiltersDone done) = 0;
};
