// The node's worker: waits, gates, the poll cycle of each generation, refresh requests.
#include "TrevloServer/Node/NodeStateRecord.h"
#include "TrevloServer/Node/SvrNodeBase.h"
#include "TrevloServer/Protocol30/ConfigurationCommands.h"
#include "TrevloServer/Protocol30/FunctionNodeBaseV30.h"
#include "TrevloServer/Protocol30/JsonReaders.h"
#include "TrevloServer/Protocol30/LoginCommand.h"
#include "TrevloServer/Protocol30/RssCommands.h"
#include "TrevloServer/Protocol30/ServerInfoCommands.h"
#include "TrevloServer/Protocol30/TaskCommands.h"
#include "TrevloServer/Transport/VkHttpTran.h"

#include <iterator>
#include <memory>

namespace {

constexpr uint32_t kStopWaitMs = 30000;
// StopThread waits this long for the worker's done event; past it the worker is detached and the
// stop still counts as done.
constexpr uint32_t kRefreshWaitMs = 60000;
// WaitRefreshDone gives up after this long and returns kRefreshTimeout.
constexpr uint32_t kSliceMs = 100;

} // namespace

// ---------------------------------------------------------------------------------------------
// Starting and stopping

int CSvrNodeBase::StartThread()
{
    // The worker's lambda holds this shared_ptr, so the node outlives its worker. A node not owned
    // by a shared_ptr cannot start one and gets 0.
    std::shared_ptr<CSvrNodeBase> self = weak_from_this().lock();
    if (!self)
        return 0;
    // Starters and stoppers are serialized on m_csThread. The result is 1 only when a new worker
    // was launched.
    std::lock_guard lock(m_csThread);
    // A stopped node was removed, replaced or shut down: nothing may bring its worker back.
    if (m_bStopped || m_bThreadRunning.load())
        return 0;
    // A joinable thread that is not running has finished ThreadProc. It is joined first because
    // assigning over a joinable std::thread calls std::terminate.
    if (m_hThread.joinable())
        m_hThread.join(); // an earlier worker that has ended on its own
    // The stop is cleared and both gates are opened, so a new worker is not held by an earlier
    // auth or service failure. The done event is reset, so StopThread waits for this worker.
    m_nStopFlag = false;
    m_hStopEvent.Reset();
    m_hAuthGate.Set();
    m_hServiceGate.Set();
    m_hThreadDone.Reset();
    // This is set before the launch, so a second StartThread or a WaitRefreshDone made meanwhile
    // already sees a worker.
    m_bThreadRunning = true;
    // Before the worker exists: a first cycle that ends at once must find its state standing.
    const int previous = m_nState.exchange(SVR_STATE_CONNECTING);
    // An injected launcher, if one was set, takes the place of std::thread. On failure the running
    // flag, the done event and the earlier state are put back.
    try {
        auto body = [self] { self->ThreadProc(); };
        m_hThread = m_fnLaunch ? m_fnLaunch(body) : std::thread(body);
    } catch (const std::system_error&) {
        m_bThreadRunning = false;
        m_hThreadDone.Set();
        m_nState = previous;
        return 0;
    }
    // StopThread compares this id with its own thread to detect a worker that stops its own node.
    m_WorkerId = m_hThread.get_id();
    return 1;
}

// This is taken under m_csThread, so a start in progress keeps the launcher it began with. The new
// launcher applies from the next StartThread.
void CSvrNodeBase::SetThreadLauncher(ThreadLauncher launcher)
{
    std::lock_guard lock(m_csThread);
    m_fnLaunch = std::move(launcher);
}

// The offline connection's result is not checked here; the cycles in ServiceFunc report their own
// failures.
void CSvrNodeBase::ThreadProc()
{
    if (m_bAddedOffline.load() == 1)
        ConnectOfflineServer();
    ServiceFunc();
    // The running flag is cleared before the done event is set, so a stopper woken by the event
    // already reads the worker as ended.
    m_bThreadRunning = false;
    m_hThreadDone.Set();
}

// m_bStopped is never cleared here, so StartThread refuses this node for good. The result is 1
// when the worker has ended or been let go, and 0 when a call without wait finds the worker still
// running.
int CSvrNodeBase::StopThread(bool wait)
{
    std::thread worker;
    bool onWorker = false;
    {
        std::lock_guard lock(m_csThread);
        m_bStopped = true;
        m_nStopFlag = true;
        m_hStopEvent.Set();
        onWorker = m_WorkerId == std::this_thread::get_id();
        // Only one stopper takes the thread; the others wait for the same end below.
        if (m_hThread.joinable() && (wait || !m_bThreadRunning.load()))
            worker = std::move(m_hThread);
    }
    // This runs after the stop event is set, so a worker whose request is cut short finds the stop
    // at its next wait.
    AbortTransports();
    // This path covers a worker already ended or a call made from the worker itself. A second
    // stopper that did not take the thread finds nothing joinable here.
    if (!m_bThreadRunning.load() || onWorker) {
        if (worker.joinable()) {
            // A worker that ends its own node cannot join itself; it is leaving anyway.
            if (onWorker)
                worker.detach();
            else
                worker.join();
        }
        // For example, a call with wait=false from another thread after the worker has ended
        // returns 1. The same call during a running cycle returns 0.
        return m_bThreadRunning.load() && !onWorker ? 0 : 1;
    }
    if (!wait)
        return 0;
    // A stopper that did not take the thread still waits here on the shared done event.
    if (!m_hThreadDone.Wait(kStopWaitMs)) {
        // A thread cannot be killed safely; it keeps its node alive and ends at its next
        // wait, so letting it go cannot touch freed state.
        if (worker.joinable())
            worker.detach();
        return 1;
    }
    if (worker.joinable())
        worker.join();
    return 1;
}

bool CSvrNodeBase::IsThreadRunning() const { return m_bThreadRunning.load(); }

// ---------------------------------------------------------------------------------------------
// Failures, cleared lists, refresh requests

void CSvrNodeBase::OnServiceFailure(int result, uint32_t step, const wxString& stepName)
{
    // The count grows on every call, and RunCycleV1, RunCycleV2 and RunCycleV30 zero it after a
    // full cycle. ServiceFunc reads it once, at its start, to choose the poll period.
    uint32_t count = ++m_dwErrCount;
    LogLine(wxString::Format("CSvrNodeBase::ServiceFunc: Call %s failed, Result=0x%x, "
                             "m_dwErrCount=%u...",
                             stepName, static_cast<unsigned>(result), count));
    m_dwLastFailedStep = step;
    // An auth failure closes the auth gate, and a disabled service clears the lists and closes the
    // service gate. Either way ServiceFunc's next cycle is held until OpenGateForState opens the
    // gate, and refresh waiters are released. NOT_FOUND and OK leave the state as it is; any other
    // result marks the node disconnected without closing a gate.
    switch (result) {
    case NODE_RESULT_AUTH_FAILED:
        m_nState = SVR_STATE_AUTH_FAILED;
        m_hAuthGate.Reset();
        SignalCycleDone();
        break;
    case NODE_RESULT_SERVICE_DISABLED:
        ClearTaskLists();
        m_nState = SVR_STATE_NOT_ENABLED;
        m_hServiceGate.Reset();
        SignalCycleDone();
        break;
    case NODE_RESULT_NOT_FOUND:
    case NODE_RESULT_OK: break;
    default: m_nState = SVR_STATE_DISCONNECTED; break;
    }
}

// SignalCycleDone only sets the done count to the started count, so the extra signal for an auth
// or disabled result changes nothing.
void CSvrNodeBase::RecordStep(int result, uint32_t step, const char* name, bool signalDone)
{
    OnServiceFailure(result, step, name);
    if (signalDone)
        SignalCycleDone();
}

// This acts like the disabled branch of OnServiceFailure, but it writes no log line and zeroes the
// error count, because the cycle that finds the service off ends with OK.
void CSvrNodeBase::ServiceDisabled()
{
    ClearTaskLists();
    m_nState = SVR_STATE_NOT_ENABLED;
    m_hServiceGate.Reset();
    SignalCycleDone();
    m_dwErrCount = 0;
}

// Only the counts of the node's generation are zeroed: three for legacy and six for a modern one,
// plus the paused count for 3.0. Any other generation leaves the counts untouched.
void CSvrNodeBase::ClearTaskLists()
{
    std::lock_guard lock(m_csNode);
    const NasGeneration generation = Generation();
    if (generation.IsLegacy()) {
        m_TaskInfoArray.SetRunCount(0);
        m_TaskInfoArray.SetPauseCount(0);
        m_TaskInfoArray.SetFinishCount(0);
    } else if (generation.IsModern()) {
        m_TaskInfoArray.SetAllBTCount(0);
        m_TaskInfoArray.SetDownloadingBTCount(0);
        m_TaskInfoArray.SetCompletedBTCount(0);
        m_TaskInfoArray.SetActiveBTCount(0);
        m_TaskInfoArray.SetInactiveBTCount(0);
        m_TaskInfoArray.SetHttpCount(0);
        if (generation.Is30())
            m_TaskInfoArray.SetPausedBTCount(0);
    }
}

// Every ticket up to the cycle now counted as started is marked done. The condition variable wakes
// WaitRefreshDone, and the event serves those that wait on it.
void CSvrNodeBase::SignalCycleDone()
{
    {
        std::lock_guard lock(m_csCycle);
        m_nCycleDone = m_nCyclesStarted;
    }
    m_cvCycle.notify_all();
    m_hCycleDoneEvent.Set();
}

// The locks are taken node first, then cycle. Clearing m_lCycleFlag keeps the cycle already
// counted from signalling at its end. For example, with 5 cycles started the ticket is 6: cycle 5
// may have read before the request, so only cycle 6, started after it, satisfies the waiter.
uint64_t CSvrNodeBase::RequestRefresh()
{
    uint64_t ticket;
    {
        std::lock_guard nodeLock(m_csNode);
        std::lock_guard lock(m_csCycle);
        m_lCycleFlag = 0;
        m_hCycleDoneEvent.Reset();
        ticket = m_nCyclesStarted + 1;
        ++m_nRefreshWaiters;
    }
    // The event stays set while any waiter remains, so ServiceFunc's period wait returns at once
    // and another cycle starts.
    m_hRefreshEvent.Set();
    return ticket;
}

// The result is 0 when the ticket is done, or when a stop, a missing worker or a closed gate means
// no cycle will come. It is kRefreshTimeout only after 60 s.
int CSvrNodeBase::WaitRefreshDone(uint64_t ticket)
{
    int rc = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRefreshWaitMs);
    std::unique_lock lock(m_csCycle);
    while (m_nCycleDone < ticket) {
        // A stopped node, one without a worker, or one held at a gate runs no cycle to wait for.
        if (m_hStopEvent.IsSet() || !m_bThreadRunning.load() || !m_hAuthGate.IsSet() ||
            !m_hServiceGate.IsSet())
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            rc = kRefreshTimeout;
            break;
        }
        m_cvCycle.wait_for(lock, std::chrono::milliseconds(kSliceMs));
    }
    // The last waiter to leave resets the refresh event, so the worker returns to its normal
    // period. The clamp keeps the count from going below zero.
    if (--m_nRefreshWaiters <= 0) {
        m_nRefreshWaiters = 0;
        m_hRefreshEvent.Reset();
    }
    return rc;
}

// Only the gate matching the current state is opened; the state itself is set again by the next
// cycle.
void CSvrNodeBase::OpenGateForState()
{
    int state = m_nState.load();
    if (state == SVR_STATE_AUTH_FAILED)
        m_hAuthGate.Set();
    else if (state == SVR_STATE_NOT_ENABLED)
        m_hServiceGate.Set();
}

// ---------------------------------------------------------------------------------------------
// The loop

void CSvrNodeBase::ServiceFunc()
{
    // The period is fixed once per worker from the count at start. With 1 to 3 errors it is
    // kPollPeriodMs, with 4 to 8 errors it is 3000 ms, and otherwise it is m_dwPollPeriod; for
    // example, a count of 5 gives 3000.
    uint32_t errors = m_dwErrCount.load();
    const uint32_t period = errors >= 1 && errors <= 3   ? kPollPeriodMs
                            : errors >= 4 && errors <= 8 ? 3000
                                                         : m_dwPollPeriod;
    // If the keep-alive transport cannot be acquired or created, ServiceFunc returns before any
    // cycle and leaves the state CONNECTING.
    m_nState = SVR_STATE_CONNECTING;
    if (!AcquireTransport(m_pKeepAliveTran))
        return;
    if (!m_pKeepAliveTran->Create()) {
        ReleaseTransport(m_pKeepAliveTran);
        return;
    }

    int lastResult = NODE_RESULT_OK;
    // A cycle whose flag a refresh request cleared does not signal, leaving its ticket to the next
    // cycle. A failed cycle also clears the counts, so replies don't serve the previous poll's
    // figures.
    auto endOfCycle = [&](int result) {
        if (m_lCycleFlag.load() == 1)
            SignalCycleDone();
        if (result != NODE_RESULT_OK)
            ClearTaskLists();
    };
    while (true) {
        {
            std::lock_guard lock(m_csCycle);
            m_lCycleFlag = 1;
            ++m_nCyclesStarted;
        }
        // In all three waits index 0 is the stop event, so a result of 0 from any of them means
        // stop. Short-circuit evaluation skips the gate waits once a stop is seen. The order is:
        // wait for a wake-up, then the auth gate, then the service gate.
        bool stopped = trevlo::WaitForAny({&m_hStopEvent, &m_hClientConnectedEvent,
                                           &m_hRefreshEvent, &m_hFirstRunEvent},
                                          trevlo::kInfinite) == 0 ||
                       trevlo::WaitForAny({&m_hStopEvent, &m_hAuthGate}, trevlo::kInfinite) == 0 ||
                       trevlo::WaitForAny({&m_hStopEvent, &m_hServiceGate}, trevlo::kInfinite) == 0;
        // On a stop the error count is reset and waiters are released before the loop ends.
        if (stopped) {
            m_dwErrCount = 0;
            endOfCycle(lastResult);
            break;
        }
        lastResult = RunCycle();
        endOfCycle(lastResult);
        // A refresh request ends the period early. m_nStopFlag is checked as well, since
        // StopThread sets it before the stop event.
        if (trevlo::WaitForAny({&m_hStopEvent, &m_hRefreshEvent}, period) == 0 ||
            m_nStopFlag.load())
            break;
    }
    ReleaseTransport(m_pKeepAliveTran);
}

// A 404 on the version query is taken as a 3.0 NAS. Any other failure is recorded, signalled, and
// ends the cycle. A generation that is none of the three keeps the OK of the version query and
// reads no lists.
int CSvrNodeBase::RunCycle()
{
    int err = 0;
    int result = QueryGathermillVersion(&err);
    if (result == NODE_RESULT_NOT_FOUND) {
        SetVersion("3.0");
        EnsureFunctionNode(NasGeneration::V30);
        GetGMVerCommand version(FunctionNodeV30());
        version.Execute(); // the NAS expects it; its outcome does not matter
        result = NODE_RESULT_OK;
    } else if (result != NODE_RESULT_OK) {
        RecordStep(result, POLL_STEP_VERSION, "QueryGathermillVersion", true);
        return result;
    }
    const NasGeneration version = Generation();
    if (version.Is30())
        result = RunCycleV30();
    else if (version.IsLegacy())
        result = RunCycleV1();
    else if (version.Is20())
        result = RunCycleV2();
    return result;
}

// The steps run in order, and the first failure is recorded under its poll step, signalled, and
// ends the cycle without zeroing the error count.
int CSvrNodeBase::RunCycleV1()
{
    int err = 0;
    int result = QueryV1ServerName(&err);
    if (result != NODE_RESULT_OK) {
        RecordStep(result, POLL_STEP_SERVER_NAME, "QueryV1ServerName", true);
        return result;
    }
    bool stored = false;
    result = QueryV1Configuration(&err, &stored);
    // A stop during the read keeps OK, so a cycle being stopped is not recorded as a failure.
    if (result == NODE_RESULT_OK && !stored && !m_nStopFlag.load())
        result = NODE_RESULT_REQUEST_FAILED; // nothing readable: not the same as "disabled"
    if (result != NODE_RESULT_OK) {
        RecordStep(result, POLL_STEP_CONFIGURATION, "QueryV1Configuration", true);
        return result;
    }
    bool enabled;
    {
        std::lock_guard lock(m_csNode);
        enabled = m_Configuration.V1Setting.Enable != 0;
    }
    if (!enabled) {
        ServiceDisabled();
        return NODE_RESULT_OK;
    }
    result = QueryHttpSaveFolder();
    if (result != NODE_RESULT_OK) {
        RecordStep(result, POLL_STEP_SAVE_FOLDER, "QueryHttpSaveFolder", true);
        return result;
    }
    struct ListStep {
        int (CSvrNodeBase::*query)();
        const char* name;
    };
    // The three lists are read in this fixed order through member pointers.
    for (ListStep s : {ListStep{&CSvrNodeBase::QueryRunDLList, "QueryRunDLList"},
                       ListStep{&CSvrNodeBase::QueryPauseDLList, "QueryPauseDLList"},
                       ListStep{&CSvrNodeBase::QueryFinishDLList, "QueryFinishDLList"}}) {
        result = (this->*s.query)();
        if (result != NODE_RESULT_OK) {
            RecordStep(result, POLL_STEP_TASK_LISTS, s.name, true);
            return result;
        }
    }
    {
        std::lock_guard lock(m_csNode);
        // The state comes from the run count alone, read under the node lock.
        m_nState = m_TaskInfoArray.GetRunCount() > 0 ? SVR_STATE_DOWNLOADING : SVR_STATE_STANDBY;
    }
    m_dwErrCount = 0;
    return NODE_RESULT_OK;
}

// When the server-name query meets an auth failure, a successful re-login ends this cycle with OK
// without zeroing the error count. The name and configuration failures do not signal here, though
// OnServiceFailure still signals auth and disabled results.
int CSvrNodeBase::RunCycleV2()
{
    int err = 0;
    wxString user;
    {
        std::lock_guard lock(m_csNode);
        user = m_strUser;
    }
    int result = QueryV2ServerName(&err);
    if (result == NODE_RESULT_AUTH_FAILED) {
        // The session is no longer valid: log in again; the next cycle polls with it.
        result = LoginV2(user, &err);
        if (result == NODE_RESULT_OK)
            return result;
    }
    if (result != NODE_RESULT_OK) {
        RecordStep(result, POLL_STEP_SERVER_NAME, "QueryV2ServerName", false);
        return result;
    }
    bool stored = false;
    result = QueryConfiguration(&err, &stored);
    if (result == NODE_RESULT_OK && !stored && !m_nStopFlag.load())
        result = NODE_RESULT_REQUEST_FAILED;
    if (result != NODE_RESULT_OK) {
        RecordStep(result, POLL_STEP_CONFIGURATION, "QueryV2Configuration", false);
        return result;
    }
    bool enabled;
    {
        std::lock_guard lock(m_csNode);
        enabled = m_Configuration.V2Global.Enabled != 0;
    }
    if (!enabled) {
        ServiceDisabled();
        return NODE_RESULT_OK;
    }
    struct ListStep {
        int (CSvrNodeBase::*query)(int*);
        const char* name;
    };
    auto runSteps = [&](std::initializer_list<ListStep> steps) {
        for (ListStep s : steps) {
            result = (this->*s.query)(&err);
            if (result != NODE_RESULT_OK) {
                RecordStep(result, POLL_STEP_TASK_LISTS, s.name, true);
                return false;
            }
        }
        return true;
    };
    if (!runSteps({{&CSvrNodeBase::QueryHttpDownloadList, "QueryHttpDownloadList"},
                   {&CSvrNodeBase::QueryDownloadingHttpCount, "QueryDownloadingHttpCount"},
                   {&CSvrNodeBase::QueryAllBTList, "QueryAllBTList"}}))
        return result;
    {
        std::lock_guard lock(m_csNode);
        // The file-list count is set to the count of the all-list between the two groups of reads.
        m_TaskInfoArray.SetBTFileInfoCount(m_TaskInfoArray.GetBTCount(BT_LIST_ALL));
    }
    if (!runSteps({{&CSvrNodeBase::QueryActiveBTList, "QueryActiveBTList"},
                   {&CSvrNodeBase::QueryDownloadingBTList, "QueryDownloadingBTList"},
                   {&CSvrNodeBase::QueryInactiveBTList, "QueryInactiveBTList"},
                   {&CSvrNodeBase::QueryCompletedBTList, "QueryCompletedBTList"}}))
        return result;
    {
        std::lock_guard lock(m_csNode);
        // The state is set before the RSS read, so an RSS failure afterwards replaces it through
        // OnServiceFailure.
        bool downloading = m_TaskInfoArray.GetBTCount(BT_LIST_DOWNLOADING) > 0 ||
                           m_TaskInfoArray.DownloadingHttpCount > 0;
        m_nState = downloading ? SVR_STATE_DOWNLOADING : SVR_STATE_STANDBY;
    }
    result = QueryRSSList(&err);
    if (result != NODE_RESULT_OK) {
        RecordStep(result, POLL_STEP_RSS_FEEDS, "QueryRSSList", true);
        return result;
    }
    m_dwErrCount = 0;
    return NODE_RESULT_OK;
}

int CSvrNodeBase::RunCycleV30()
{
    CFunctionNodeBaseV30* endpoint = FunctionNodeV30();
    wxString user, password, host;
    {
        std::lock_guard lock(m_csNode);
        user = m_strUser;
        password = m_strPassword;
        host = m_strHost;
        // The endpoint's session id is copied in under the node lock; an empty one makes this
        // cycle log in first.
        m_szSessionId = endpoint ? endpoint->GetSessionId() : std::string();
    }
    // A failing command is recorded and ends the cycle; a 401 or NAS error 903 also ends the
    // session, so the next cycle logs in again.
    auto failed = [&](TrevloFunction& command, uint32_t step, const char* name) {
        int result = command.GetResult();
        if (result == NODE_RESULT_AUTH_FAILED && endpoint)
            endpoint->ClearSessionId();
        OnServiceFailure(result, step, name);
        return result;
    };

    bool noSession;
    {
        std::lock_guard lock(m_csNode);
        noSession = m_szSessionId.empty();
    }
    // A login that fails for a reason other than auth lets the cycle go on, and the following
    // commands report their own failure.
    if (noSession) {
        LoginCommand login(endpoint, user, EncodeLoginPassword(password));
        if (!login.Execute() && login.GetResult() == NODE_RESULT_AUTH_FAILED)
            return failed(login, POLL_STEP_SERVER_NAME, "QueryV3Login");
    }

    GetServerNameCommand name(endpoint);
    // A failed command whose result is still OK falls back to the host text as the server name.
    if (name.Execute()) {
        std::lock_guard lock(m_csNode);
        m_strServerName = name.GetServerName();
    } else if (name.GetResult() == NODE_RESULT_OK) {
        std::lock_guard lock(m_csNode);
        m_strServerName = host;
    } else {
        return failed(name, POLL_STEP_SERVER_NAME, "QueryV3ServerName");
    }

    GetConfigurationCommand configuration(endpoint);
    if (!configuration.Execute())
        return failed(configuration, POLL_STEP_CONFIGURATION, "QueryV3Configuration");
    ParseSettingsJson(configuration.GetDocument(), m_csNode, m_Configuration);
    {
        std::lock_guard lock(m_csNode);
        m_strShareFolder = m_Configuration.V3DownloadFolder();
    }

    struct ListStep {
        const char* status;
        int listType;
        const char* name;
    };
    // Each list is fetched by getTaskListEx with its status text, and is kept in m_KeptTaskLists
    // under its list type.
    static constexpr ListStep kSteps[] = {
        {"all", BT_LIST_ALL, "QueryAllTaskList"},
        {"downloading", BT_LIST_DOWNLOADING, "QueryDownloadingTaskList"},
        {"completed", BT_LIST_COMPLETED, "QueryCompletedTaskList"},
        {"active", BT_LIST_ACTIVE, "QueryActiveTaskList"},
        {"inactive", BT_LIST_INACTIVE, "QueryInactiveTaskList"},
        {"paused", BT_LIST_PAUSED, "QueryPausedTaskList"}};
    // Whether a list still holds exactly the reading kept of it (the node lock is held).
    auto stands = [&](const KeptTaskList& kept, int listType) {
        // For the all-list, the file-list count must also match what it was when the reading was
        // kept.
        return kept.valid && kept.changes == m_TaskInfoArray.GetBTChangeCount(listType) &&
               (listType != BT_LIST_ALL || m_TaskInfoArray.GetBTFileInfoCount() == kept.fileLists);
    };
    // A reading cut short by a stop stores nothing.
    auto read = [&](GetTaskList& list, int listType, TaskListReading& reading) {
        // A list pulled straight into its reading during Execute needs no second read here.
        if (list.Pulled())
            return;
        Json::Value document = list.TakeDocument();
        if (!ReadTaskListJson(document, listType, m_nStopFlag, reading))
            reading = TaskListReading();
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
    // A known digest is offered only while the kept reading still stands, so an unchanged reply is
    // never taken against stale data. A spare buffer from the last poll is reused if there is one.
    for (size_t k = 0; k < std::size(kSteps); ++k) {
        const ListStep& s = kSteps[k];
        KeptTaskList& kept = m_KeptTaskLists[s.listType];
        Fetched& f = fetched[k];
        f.list = std::make_unique<GetTaskList>(endpoint, "getTaskListEx", "all", s.status, -1, -1);
        {
            std::lock_guard lock(m_csNode);
            if (stands(kept, s.listType))
                f.list->SetKnownDigest(kept.digest);
        }
        f.reading = kept.spare ? std::move(kept.spare) : std::make_shared<TaskListReading>();
        f.list->PullInto(f.reading.get(), s.listType, &m_nStopFlag);
        // A failure invalidates only this list's kept reading and ends the cycle before anything
        // is stored, so the lists fetched before it are dropped.
        if (!f.list->Execute()) {
            kept.valid = false;
            return failed(*f.list, POLL_STEP_TASK_LISTS, s.name);
        }
        if (!f.list->Unchanged()) {
            read(*f.list, s.listType, *f.reading);
            f.read = true;
        }
    }
    GetUserDefTitleListCommand titles(endpoint, wxString());
    if (!titles.Execute())
        return failed(titles, POLL_STEP_TASK_LISTS, "GetUserDefTitleList");
    GetRssFeedCommand feeds(endpoint, wxString());
    if (!feeds.Execute())
        return failed(feeds, POLL_STEP_TASK_LISTS, "QueryRSSJobList");

    // This one hold of the node lock covers the storing of all six lists, the state and the feeds.
    std::lock_guard lock(m_csNode);
    for (size_t k = 0; k < std::size(kSteps); ++k) {
        const int listType = kSteps[k].listType;
        KeptTaskList& kept = m_KeptTaskLists[listType];
        Fetched& f = fetched[k];
        const bool standing = stands(kept, listType);
        if (!f.read) {
            // For an unchanged reply whose kept reading still stands, only pauseAllTime is put
            // back, and the unused buffer becomes the spare.
            if (standing) {
                m_TaskInfoArray.pauseAllTime = kept.pauseAllTime;
                kept.spare = std::move(f.reading);
                continue;
            }
            // The list changed while its reply came (another request edited it): the reply is
            // stored after all, though the NAS sent the same again, from the reading kept of the
            // same bytes.
            std::swap(f.reading, kept.reading);
            if (!f.reading)
                f.reading = std::make_shared<TaskListReading>();
        }
        // The kept reading is passed as the previous one only while it still stands.
        StoreTaskList(*f.reading, m_TaskInfoArray, standing ? kept.reading.get() : nullptr);
        // Only a whole reading is kept and marked valid, so a later digest match never refers to a
        // partial one.
        const bool whole = f.reading->values && !f.reading->stopped && f.reading->count >= 0 &&
                           !m_nStopFlag.load();
        kept.digest = f.list->BodyDigest();
        kept.changes = m_TaskInfoArray.GetBTChangeCount(listType);
        kept.pauseAllTime = f.reading->pauseAllTime;
        kept.fileLists = m_TaskInfoArray.GetBTFileInfoCount();
        kept.valid = whole;
        // The previous kept reading becomes the spare buffer for the next poll.
        kept.spare = std::move(kept.reading);
        kept.reading = whole ? std::move(f.reading) : nullptr;
    }
    const bool downloading = m_TaskInfoArray.GetBTCount(BT_LIST_DOWNLOADING) > 0 ||
                             m_TaskInfoArray.DownloadingHttpCount > 0;
    m_nState = downloading ? SVR_STATE_DOWNLOADING : SVR_STATE_STANDBY;
    // The feed titles and their items are replaced together, so a reply writer never sees
    // titles without their items; read into a copy, so that feeds read as they were leave the
    // record standing.
    server::CRSSInfoArray feedList;
    feedList.AssignFrom(m_RSSInfoArray);
    ParseRssFeedTitlesJson(titles.GetDocument(), feedList, m_nStopFlag);
    ParseRssFeedListJson(feedList, feeds.GetDocument(), m_nStopFlag);
    m_RSSInfoArray.AssignFrom(feedList);
    // The state record is rebuilt here while the node lock is still held, after the lists, the
    // state and the feeds have been stored.
    RefreshRecordBody(*this);
    m_dwErrCount = 0;
    return NODE_RESULT_OK;
}
