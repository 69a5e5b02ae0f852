// The node's worker: waits, gates, the poll pass, refresh requests.
#include "TrevloServer/Node/NodeWorker.h"

#include "TrevloServer/Protocol30/FunctionNodeBaseV30.h"
#include "TrevloServer/Protocol30/ServerInfoCommands.h"
#include "TrevloServer/Transport/ReplyParse.h"
#include "TrevloServer/Transport/VkHttpTran.h"

namespace {

constexpr uint32_t kRefreshWaitMs = 60000;
constexpr uint32_t kSliceMs = 100;

} // namespace

CNodeWorker::CNodeWorker(INodeWorkerHost& node, CNodeState& state, CNodeRequests& requests)
    : m_node(node), m_state(state), m_requests(requests)
{
}

CNodeWorker::~CNodeWorker()
{
    // The worker holds a reference to its node, so the node goes only after the worker ended;
    // the last reference may be the worker's own.
    if (m_hThread.joinable()) {
        if (m_hThread.get_id() == std::this_thread::get_id())
            m_hThread.detach();
        else
            m_hThread.join();
    }
}

// ---------------------------------------------------------------------------------------------
// Starting and stopping

int CNodeWorker::StartThread()
{
    std::shared_ptr<void> self = m_node.KeepAlive();
    if (!self)
        return 0;
    std::lock_guard lock(m_csThread);
    // A stopped node was removed, replaced or shut down: nothing may bring its worker back.
    if (m_bStopped || IsThreadRunning())
        return 0;
    if (m_hThread.joinable())
        m_hThread.join(); // an earlier worker that has ended on its own
    m_state.ClearStop();
    m_hStopEvent.Reset();
    m_hAuthGate.Set();
    m_hServiceGate.Set();
    m_hThreadDone.Reset();
    m_bThreadRunning = true;
    // Before the worker exists: a first cycle that ends at once must find its state standing.
    const int previous = m_state.ExchangeState(SVR_STATE_CONNECTING);
    try {
        // `self` keeps the node, and so this worker, alive while the thread runs.
        auto body = [self, this] { ThreadProc(); };
        m_hThread = m_fnLaunch ? m_fnLaunch(body) : std::thread(body);
    } catch (const std::system_error&) {
        m_bThreadRunning = false;
        m_hThreadDone.Set();
        m_state.SetState(previous);
        return 0;
    }
    m_WorkerId = m_hThread.get_id();
    return 1;
}

void CNodeWorker::SetThreadLauncher(ThreadLauncher launcher)
{
    std::lock_guard lock(m_csThread);
    m_fnLaunch = std::move(launcher);
}

void CNodeWorker::ThreadProc()
{
    // Every reply the worker reads is its NAS's: the node's stop ends a parse too.
    const ReplyParseScope scope(m_requests);
    if (m_state.IsAddedOffline())
        m_node.ConnectOfflineServer();
    ServiceFunc();
    m_bThreadRunning = false;
    m_hThreadDone.Set();
}

int CNodeWorker::StopThread(bool wait, uint32_t waitMs)
{
    std::thread worker;
    bool onWorker = false;
    {
        std::lock_guard lock(m_csThread);
        m_bStopped = true;
        m_state.Stop();
        m_hStopEvent.Set();
        onWorker = m_WorkerId == std::this_thread::get_id();
        // Only one stopper takes the thread; the others wait for the same end below.
        if (m_hThread.joinable() && (wait || !IsThreadRunning()))
            worker = std::move(m_hThread);
    }
    m_requests.AbortTransports();
    if (!IsThreadRunning() || onWorker) {
        if (worker.joinable()) {
            // A worker that ends its own node cannot join itself; it is leaving anyway.
            if (onWorker)
                worker.detach();
            else
                worker.join();
        }
        return IsThreadRunning() && !onWorker ? 0 : 1;
    }
    if (!wait)
        return 0;
    if (!m_hThreadDone.Wait(waitMs)) {
        // A thread cannot be killed safely; it keeps its node alive and ends at its next
        // wait, so letting it go cannot touch freed state.
        if (worker.joinable())
            worker.detach();
        return 0;
    }
    if (worker.joinable())
        worker.join();
    return 1;
}

bool CNodeWorker::IsThreadRunning() const { return m_bThreadRunning.load(); }

// ---------------------------------------------------------------------------------------------
// Failures, cleared lists, refresh requests

void CNodeWorker::OnServiceFailure(int result, uint32_t step, const wxString& stepName)
{
    uint32_t count = ++m_dwErrCount;
    m_requests.LogLine(wxString::Format("CSvrNodeBase::ServiceFunc: Call %s failed, Result=0x%x, "
                                        "m_dwErrCount=%u...",
                                        stepName, static_cast<unsigned>(result), count));
    m_dwLastFailedStep = step;
    switch (result) {
    case NODE_RESULT_AUTH_FAILED:
        m_state.SetState(SVR_STATE_AUTH_FAILED);
        m_hAuthGate.Reset();
        SignalCycleDone();
        break;
    case NODE_RESULT_SERVICE_DISABLED:
        m_state.ClearTaskLists();
        m_state.SetState(SVR_STATE_NOT_ENABLED);
        m_hServiceGate.Reset();
        SignalCycleDone();
        break;
    case NODE_RESULT_NOT_FOUND:
    case NODE_RESULT_OK: break;
    default: m_state.SetState(SVR_STATE_DISCONNECTED); break;
    }
}

void CNodeWorker::RecordStep(int result, uint32_t step, const char* name, bool signalDone)
{
    OnServiceFailure(result, step, name);
    if (signalDone)
        SignalCycleDone();
}

void CNodeWorker::ServiceDisabled()
{
    m_state.ClearTaskLists();
    m_state.SetState(SVR_STATE_NOT_ENABLED);
    m_hServiceGate.Reset();
    SignalCycleDone();
    m_dwErrCount = 0;
}

void CNodeWorker::SignalCycleDone()
{
    {
        std::lock_guard lock(m_csCycle);
        m_nCycleDone = m_nCyclesStarted;
    }
    m_cvCycle.notify_all();
    m_hCycleDoneEvent.Set();
}

uint64_t CNodeWorker::RequestRefresh()
{
    uint64_t ticket;
    {
        const auto nodeHold = m_state.Locked();
        std::lock_guard lock(m_csCycle);
        m_lCycleFlag = 0;
        m_hCycleDoneEvent.Reset();
        ticket = m_nCyclesStarted + 1;
        ++m_nRefreshWaiters;
    }
    m_hRefreshEvent.Set();
    return ticket;
}

int CNodeWorker::WaitRefreshDone(uint64_t ticket)
{
    int rc = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRefreshWaitMs);
    std::unique_lock lock(m_csCycle);
    while (m_nCycleDone < ticket) {
        // A stopped node, one without a worker, or one held at a gate runs no cycle to wait for.
        if (m_hStopEvent.IsSet() || !IsThreadRunning() || !m_hAuthGate.IsSet() ||
            !m_hServiceGate.IsSet())
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            rc = kRefreshTimeout;
            break;
        }
        m_cvCycle.wait_for(lock, std::chrono::milliseconds(kSliceMs));
    }
    if (--m_nRefreshWaiters <= 0) {
        m_nRefreshWaiters = 0;
        m_hRefreshEvent.Reset();
    }
    return rc;
}

void CNodeWorker::OpenGateForState()
{
    int state = m_state.GetState();
    if (state == SVR_STATE_AUTH_FAILED)
        m_hAuthGate.Set();
    else if (state == SVR_STATE_NOT_ENABLED)
        m_hServiceGate.Set();
}

void CNodeWorker::OpenGateForRefresh()
{
    // The cycle that would have cleared the refusal never ran while the gate was shut; the
    // refresh's cycle is the one attempt the user asked for.
    if (m_state.GetState() == SVR_STATE_AUTH_FAILED)
        m_requests.ForgetRefusedLogin();
    OpenGateForState();
}

// ---------------------------------------------------------------------------------------------
// The loop

void CNodeWorker::ServiceFunc()
{
    uint32_t errors = m_dwErrCount.load();
    const uint32_t period = errors >= 1 && errors <= 3   ? kPollPeriodMs
                            : errors >= 4 && errors <= 8 ? 3000
                                                         : m_dwPollPeriod;
    m_state.SetState(SVR_STATE_CONNECTING);
    if (!m_requests.AcquireTransport(m_pKeepAliveTran))
        return;
    if (!m_pKeepAliveTran->Create()) {
        m_requests.ReleaseTransport(m_pKeepAliveTran);
        return;
    }

    int lastResult = NODE_RESULT_OK;
    auto endOfCycle = [&](int result) {
        if (m_lCycleFlag.load() == 1)
            SignalCycleDone();
        if (result != NODE_RESULT_OK)
            m_state.ClearTaskLists();
    };
    while (true) {
        {
            std::lock_guard lock(m_csCycle);
            m_lCycleFlag = 1;
            ++m_nCyclesStarted;
        }
        bool stopped = trevlo::WaitForAny({&m_hStopEvent, &m_hClientConnectedEvent,
                                           &m_hRefreshEvent, &m_hFirstRunEvent},
                                          trevlo::kInfinite) == 0 ||
                       trevlo::WaitForAny({&m_hStopEvent, &m_hAuthGate}, trevlo::kInfinite) == 0 ||
                       trevlo::WaitForAny({&m_hStopEvent, &m_hServiceGate}, trevlo::kInfinite) == 0;
        if (stopped) {
            m_dwErrCount = 0;
            endOfCycle(lastResult);
            break;
        }
        lastResult = RunCycle();
        // Credentials the NAS refused in this cycle may be tried again in the next.
        m_requests.ForgetRefusedLogin();
        endOfCycle(lastResult);
        if (trevlo::WaitForAny({&m_hStopEvent, &m_hRefreshEvent}, period) == 0 ||
            m_state.IsStopping())
            break;
    }
    m_requests.ReleaseTransport(m_pKeepAliveTran);
}

int CNodeWorker::RunCycle()
{
    int err = 0;
    int result = m_node.QueryGathermillVersion(&err);
    if (result == NODE_RESULT_NOT_FOUND) {
        m_state.SetVersion("3.0");
        GetGMVerCommand version(m_node.V30Endpoint());
        version.Execute(); // the NAS expects it; its outcome does not matter
    } else if (result != NODE_RESULT_OK) {
        RecordStep(result, POLL_STEP_VERSION, "QueryGathermillVersion", true);
        return result;
    }
    return m_node.PollCycle();
}
