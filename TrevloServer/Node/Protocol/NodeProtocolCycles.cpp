// The poll cycle of each generation, run by the worker after the generation query: the
// steps of a pass, what a failed step records, and when the task lists are stored.
#include "Common/TaskRecords.h"
#include "TrevloServer/Node/NodeStateRecord.h"
#include "TrevloServer/Node/NodeWorker.h"
#include "TrevloServer/Node/Protocol/NodeProtocolLegacy.h"
#include "TrevloServer/Node/Protocol/NodeProtocolV20.h"
#include "TrevloServer/Node/Protocol/NodeProtocolV30.h"
#include "TrevloServer/Protocol30/ConfigurationCommands.h"
#include "TrevloServer/Protocol30/FunctionNodeBaseV30.h"
#include "TrevloServer/Protocol30/JsonReaders.h"
#include "TrevloServer/Protocol30/LoginCommand.h"
#include "TrevloServer/Protocol30/RssCommands.h"
#include "TrevloServer/Protocol30/ServerInfoCommands.h"
#include "TrevloServer/Protocol30/TaskCommands.h"

#include <iterator>
#include <memory>

int CNodeProtocolLegacy::PollCycle()
{
    int err = 0;
    int result = QueryServerName(&err);
    if (result != NODE_RESULT_OK) {
        m_worker.RecordStep(result, POLL_STEP_SERVER_NAME, "QueryV1ServerName", true);
        return result;
    }
    bool stored = false;
    result = QueryConfiguration(&err, &stored);
    if (result == NODE_RESULT_OK && !stored && !m_state.IsStopping())
        result = NODE_RESULT_REQUEST_FAILED; // nothing readable: not the same as "disabled"
    if (result != NODE_RESULT_OK) {
        m_worker.RecordStep(result, POLL_STEP_CONFIGURATION, "QueryV1Configuration", true);
        return result;
    }
    bool enabled;
    {
        const auto caches = m_state.Locked();
        enabled = caches.Configuration().V1Setting.Enable != 0;
    }
    if (!enabled) {
        m_worker.ServiceDisabled();
        return NODE_RESULT_OK;
    }
    result = QueryHttpSaveFolder();
    if (result != NODE_RESULT_OK) {
        m_worker.RecordStep(result, POLL_STEP_SAVE_FOLDER, "QueryHttpSaveFolder", true);
        return result;
    }
    struct ListStep {
        int (CNodeProtocolLegacy::*query)();
        const char* name;
    };
    for (ListStep s : {ListStep{&CNodeProtocolLegacy::QueryRunDLList, "QueryRunDLList"},
                       ListStep{&CNodeProtocolLegacy::QueryPauseDLList, "QueryPauseDLList"},
                       ListStep{&CNodeProtocolLegacy::QueryFinishDLList, "QueryFinishDLList"}}) {
        result = (this->*s.query)();
        if (result != NODE_RESULT_OK) {
            m_worker.RecordStep(result, POLL_STEP_TASK_LISTS, s.name, true);
            return result;
        }
    }
    {
        const auto caches = m_state.Locked();
        m_state.SetState(caches.Tasks().GetRunCount() > 0 ? SVR_STATE_DOWNLOADING
                                                          : SVR_STATE_STANDBY);
    }
    m_worker.CycleSucceeded();
    return NODE_RESULT_OK;
}

int CNodeProtocolV20::PollCycle()
{
    int err = 0;
    const wxString user = m_state.GetUser();
    int result = QueryServerName(&err);
    // The session is no longer valid: log in again, unless the same credentials were refused
    // already in this cycle (by the request's own renewal, or by the node's connection at start
    // that this first cycle follows); the next cycle polls with the new session.
    if (result == NODE_RESULT_AUTH_FAILED && !m_requests.LoginRefused()) {
        result = Login(user, &err);
        if (result == NODE_RESULT_OK)
            return result;
    }
    if (result != NODE_RESULT_OK) {
        m_worker.RecordStep(result, POLL_STEP_SERVER_NAME, "QueryV2ServerName", false);
        return result;
    }
    bool stored = false;
    result = QueryConfiguration(&err, &stored);
    if (result == NODE_RESULT_OK && !stored && !m_state.IsStopping())
        result = NODE_RESULT_REQUEST_FAILED;
    if (result != NODE_RESULT_OK) {
        m_worker.RecordStep(result, POLL_STEP_CONFIGURATION, "QueryV2Configuration", false);
        return result;
    }
    bool enabled;
    {
        const auto caches = m_state.Locked();
        enabled = caches.Configuration().V2Global.Enabled != 0;
    }
    if (!enabled) {
        m_worker.ServiceDisabled();
        return NODE_RESULT_OK;
    }
    // The lists are stored one request at a time: replies show the last whole poll until the
    // body is made again at the end, or, when a step fails, make it themselves once the cycle
    // has left.
    BeginListStores(m_state);
    struct EndStores {
        CNodeState& state;
        ~EndStores() { EndListStores(state); }
    } endStores{m_state};
    struct ListStep {
        int (CNodeProtocolV20::*query)(int*);
        const char* name;
    };
    auto runSteps = [&](std::initializer_list<ListStep> steps) {
        for (ListStep s : steps) {
            result = (this->*s.query)(&err);
            if (result != NODE_RESULT_OK) {
                m_worker.RecordStep(result, POLL_STEP_TASK_LISTS, s.name, true);
                return false;
            }
        }
        return true;
    };
    if (!runSteps({{&CNodeProtocolV20::QueryHttpDownloadList, "QueryHttpDownloadList"},
                   {&CNodeProtocolV20::QueryDownloadingHttpCount, "QueryDownloadingHttpCount"},
                   {&CNodeProtocolV20::QueryAllBTList, "QueryAllBTList"}}))
        return result;
    {
        const auto caches = m_state.Locked();
        caches.Tasks().SetBTFileInfoCount(caches.Tasks().GetBTCount(BT_LIST_ALL));
    }
    if (!runSteps({{&CNodeProtocolV20::QueryActiveBTList, "QueryActiveBTList"},
                   {&CNodeProtocolV20::QueryDownloadingBTList, "QueryDownloadingBTList"},
                   {&CNodeProtocolV20::QueryInactiveBTList, "QueryInactiveBTList"},
                   {&CNodeProtocolV20::QueryCompletedBTList, "QueryCompletedBTList"}}))
        return result;
    {
        const auto caches = m_state.Locked();
        bool downloading = caches.Tasks().GetBTCount(BT_LIST_DOWNLOADING) > 0 ||
                           caches.Tasks().DownloadingHttpCount > 0;
        m_state.SetState(downloading ? SVR_STATE_DOWNLOADING : SVR_STATE_STANDBY);
    }
    result = QueryRSSList(&err);
    if (result != NODE_RESULT_OK) {
        m_worker.RecordStep(result, POLL_STEP_RSS_FEEDS, "QueryRSSList", true);
        return result;
    }
    // The record body is made here, once the cycle's lists stand and before a refresh that
    // waits for this cycle is answered, rather than by the next client's server list.
    RefreshRecordBody(m_state);
    m_worker.CycleSucceeded();
    return NODE_RESULT_OK;
}

int CNodeProtocolV30::PollCycle()
{
    CFunctionNodeBaseV30* endpoint = Endpoint();
    const wxString host = m_state.GetLoginData().host;
    m_state.SetSessionId(endpoint ? endpoint->GetSessionId() : std::string());
    // A failing command is recorded and ends the cycle; a 401 or NAS error 903 also ends the
    // session, so the next cycle logs in again.
    auto failed = [&](TrevloFunction& command, uint32_t step, const char* name) {
        int result = command.GetResult();
        if (result == NODE_RESULT_AUTH_FAILED && endpoint)
            endpoint->ClearSessionId();
        m_worker.OnServiceFailure(result, step, name);
        return result;
    };

    // A login refused in its reply goes on to the name query, whose 903 tells the refusal; one
    // the NAS could not answer ends the cycle as a NAS not reached, so that the 903 of a name
    // query without a session is not taken for refused credentials.
    if (!m_state.HasSession()) {
        LoginCommand login = SavedLogin(endpoint);
        if (!login.Execute() && login.GetResult() != NODE_RESULT_OK)
            return failed(login, POLL_STEP_SERVER_NAME, "QueryV3Login");
    }

    GetServerNameCommand name(endpoint);
    if (name.Execute()) {
        m_state.SetServerName(name.GetServerName());
    } else if (name.GetResult() == NODE_RESULT_OK) {
        m_state.SetServerName(host);
    } else {
        return failed(name, POLL_STEP_SERVER_NAME, "QueryV3ServerName");
    }

    GetConfigurationCommand configuration(endpoint);
    SettingsReading settingsReading;
    configuration.ReadReplyInto(&settingsReading);
    if (!configuration.Execute())
        return failed(configuration, POLL_STEP_CONFIGURATION, "QueryV3Configuration");
    const auto settings = m_state.ConfigurationForReader();
    StoreSettings(settingsReading, settings.lock, settings.cache);
    {
        const auto caches = m_state.Locked();
        m_state.SetShareFolder(caches.Configuration().V3DownloadFolder());
    }

    struct ListStep {
        const char* status;
        int listType;
        const char* name;
    };
    static constexpr ListStep kSteps[] = {
        {"all", BT_LIST_ALL, "QueryAllTaskList"},
        {"downloading", BT_LIST_DOWNLOADING, "QueryDownloadingTaskList"},
        {"completed", BT_LIST_COMPLETED, "QueryCompletedTaskList"},
        {"active", BT_LIST_ACTIVE, "QueryActiveTaskList"},
        {"inactive", BT_LIST_INACTIVE, "QueryInactiveTaskList"},
        {"paused", BT_LIST_PAUSED, "QueryPausedTaskList"}};
    // Whether a list still holds exactly the reading kept of it.
    auto stands = [](const NodeCaches& caches, const KeptTaskList& kept, int listType) {
        return kept.valid && kept.changes == caches.Tasks().GetBTChangeCount(listType) &&
               (listType != BT_LIST_ALL || caches.Tasks().GetBTFileInfoCount() == kept.fileLists);
    };
    struct Fetched {
        std::unique_ptr<GetTaskList> list;
        std::shared_ptr<TaskListReading> reading;
        bool read = false;
    };
    // Every list, and the feed titles with their items, are fetched and read without the node
    // lock; then all of them are stored and the state record made again in one hold. A reply
    // never waits for a NAS or for the reading of a reply, never sees one list of a poll beside
    // another list of the poll before, and never makes the record itself.
    Fetched fetched[std::size(kSteps)];
    for (size_t k = 0; k < std::size(kSteps); ++k) {
        const ListStep& s = kSteps[k];
        KeptTaskList& kept = m_KeptTaskLists[s.listType];
        Fetched& f = fetched[k];
        f.list = std::make_unique<GetTaskList>(endpoint, "getTaskListEx", "all", s.status, -1, -1);
        {
            const auto caches = m_state.Locked();
            if (stands(caches, kept, s.listType))
                f.list->SetKnownDigest(kept.digest);
        }
        f.reading = std::make_shared<TaskListReading>();
        f.list->ReadInto(f.reading.get(), s.listType, &m_state.StopFlag());
        if (!f.list->Execute()) {
            kept.valid = false;
            return failed(*f.list, POLL_STEP_TASK_LISTS, s.name);
        }
        f.read = !f.list->Unchanged();
    }
    // The feed titles and their items are replaced together, so a reply writer never sees
    // titles without their items; read into a copy, so that feeds read as they were leave the
    // record standing. The items stream straight into the copy's titles.
    GetUserDefTitleListCommand titles(endpoint, wxString());
    FeedTitlesReading titleReading;
    titles.ReadReplyInto(&titleReading);
    if (!titles.Execute())
        return failed(titles, POLL_STEP_TASK_LISTS, "GetUserDefTitleList");
    server::CRSSInfoArray feedList;
    {
        const auto caches = m_state.Locked();
        feedList.AssignFrom(caches.Feeds());
    }
    StoreFeedTitles(titleReading, feedList, m_state.StopFlag());
    GetRssFeedCommand feeds(endpoint, wxString());
    FeedItemsReader feedItems(feedList, m_state.StopFlag());
    feeds.ReadReplyInto(&feedItems);
    if (!feeds.Execute())
        return failed(feeds, POLL_STEP_TASK_LISTS, "QueryRSSJobList");

    const auto caches = m_state.Locked();
    for (size_t k = 0; k < std::size(kSteps); ++k) {
        const int listType = kSteps[k].listType;
        KeptTaskList& kept = m_KeptTaskLists[listType];
        Fetched& f = fetched[k];
        const bool standing = stands(caches, kept, listType);
        if (!f.read) {
            if (!standing) {
                // The list changed here while its reply came (another request edited it), and
                // the NAS sent the same bytes again, which were not read: the next cycle reads
                // the list whole.
                kept.valid = false;
                continue;
            }
            caches.Tasks().pauseAllTime = kept.pauseAllTime;
            continue;
        }
        // No reading is kept from one cycle to the next (ten NAS of 20,000 tasks held hundreds
        // of MiB of them): a record the reading gives as it is keeps its bytes and its list's
        // change count, since the list compares what it stores.
        StoreTaskList(*f.reading, caches.Tasks(), nullptr);
        const bool whole = f.reading->values && !f.reading->stopped && f.reading->count >= 0 &&
                           !m_state.IsStopping();
        kept.digest = f.list->BodyDigest();
        kept.changes = caches.Tasks().GetBTChangeCount(listType);
        kept.pauseAllTime = f.reading->pauseAllTime;
        kept.fileLists = caches.Tasks().GetBTFileInfoCount();
        kept.valid = whole;
        f.reading.reset();
    }
    const bool downloading = caches.Tasks().GetBTCount(BT_LIST_DOWNLOADING) > 0 ||
                             caches.Tasks().DownloadingHttpCount > 0;
    m_state.SetState(downloading ? SVR_STATE_DOWNLOADING : SVR_STATE_STANDBY);
    caches.Feeds().AssignFrom(feedList);
    RefreshRecordBody(m_state);
    m_worker.CycleSucceeded();
    return NODE_RESULT_OK;
}
