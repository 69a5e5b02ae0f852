#pragma once
// The worker of one node: the thread that polls the NAS, the events and gates that hold it, the
// refresh requests of the clients and the counting of failed steps. Each pass asks the NAS for
// its generation and then runs the poll cycle of that generation's protocol object.
#include "TrevloServer/Node/NodeRequests.h"
#include "TrevloServer/Node/NodeState.h"
#include "platform/Event.h"

#include <wx/string.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class CFunctionNodeBaseV30;
class VkHttpTran;

// What the worker asks of the node that owns it.
class INodeWorkerHost {
public:
    // Shared ownership of the node for as long as a worker thread runs; empty when the node is
    // not (or no longer) shared, and then no thread starts.
    virtual std::shared_ptr<void> KeepAlive() = 0;
    // The connection of a NAS added while it was away, with the data stored.
    virtual int ConnectOfflineServer() = 0;
    // The generation query; NODE_RESULT_NOT_FOUND for a 3.0 NAS.
    virtual int QueryGathermillVersion(int* errCode) = 0;
    // The session node of the 3.0 commands.
    virtual CFunctionNodeBaseV30* V30Endpoint() = 0;
    // The poll cycle of the generation found.
    virtual int PollCycle() = 0;

protected:
    ~INodeWorkerHost() = default;
};

// The steps of the poll cycle, as m_dwLastFailedStep names them.
enum PollStep : uint32_t {
    POLL_STEP_NONE = 0,
    POLL_STEP_TASK_LISTS = 1,
    POLL_STEP_RSS_FEEDS = 2,
    POLL_STEP_SERVER_NAME = 3,
    POLL_STEP_VERSION = 4,
    POLL_STEP_CONFIGURATION = 5,
    POLL_STEP_SAVE_FOLDER = 6,
};

class CNodeWorker {
public:
    static constexpr uint32_t kPollPeriodMs = 2000;
    static constexpr int kRefreshTimeout = 1460;

    // The node whose NAS the worker polls; the worker keeps it alive while it runs.
    CNodeWorker(INodeWorkerHost& node, CNodeState& state, CNodeRequests& requests);
    ~CNodeWorker();
    CNodeWorker(const CNodeWorker&) = delete;
    CNodeWorker& operator=(const CNodeWorker&) = delete;

    // Opens both gates, sets the state to "connecting" and starts the worker; the node must be
    // owned by a shared_ptr (the worker keeps it alive). 1 started, 0 not (also for a node that
    // was stopped: a node leaves the list or the program for good).
    int StartThread();
    // Stops the worker: flag, event, transports aborted; with wait, up to `waitMs` for it to end.
    // 1 when no worker runs any more, 0 when it still runs. Any number of threads may stop the
    // same node at once; exactly one of them joins the worker.
    int StopThread(bool wait, uint32_t waitMs = kStopWaitMs);
    static constexpr uint32_t kStopWaitMs = 30000;
    bool IsThreadRunning() const;
    // What starts the worker's thread. Tests replace it to order a start against the worker's
    // first cycle; the default is a plain std::thread.
    using ThreadLauncher = std::function<std::thread(std::function<void()>)>;
    void SetThreadLauncher(ThreadLauncher launcher);

    // A refresh request: the current pass will not count, a new cycle is asked for. Returns the
    // ticket of the request: the number of the first cycle that begins after it.
    uint64_t RequestRefresh();
    // Waits up to 60 s for the cycle of the ticket to end, unless the node is stopped or held at
    // a gate; 0, or 1460 after a time-out. The refresh request ends with its last waiter.
    int WaitRefreshDone(uint64_t ticket);
    // Opens the gate that holds the node in its current state (authentication or service).
    void OpenGateForState();
    // The same for a refresh the user asked for: at the authentication gate the saved credentials
    // are tried once more, even when a request had them refused while the node waited there.
    void OpenGateForRefresh();

    // ----- what the poll cycles report
    // Records a failed step of the poll cycle (also the 3.0 login and name read): error count,
    // log line, failed step, then state and gates by the node result.
    void OnServiceFailure(int result, uint32_t step, const wxString& stepName);
    // A failed step of the 0.0-2.0 sequences: OnServiceFailure, and the cycle-done event at
    // once when asked (or always for result 5).
    void RecordStep(int result, uint32_t step, const char* name, bool signalDone);
    // The NAS's download service is off: the lists go, the worker waits at the service gate.
    void ServiceDisabled();
    // A pass that went through: the error count starts again.
    void CycleSucceeded() { m_dwErrCount = 0; }

    // ----- events and gates (set from any thread)
    trevlo::Event m_hStopEvent{true};
    trevlo::Event m_hAuthGate{true};
    trevlo::Event m_hServiceGate{true};
    trevlo::Event m_hRefreshEvent{true};
    trevlo::Event m_hClientConnectedEvent{true};
    trevlo::Event m_hFirstRunEvent{false, true};
    trevlo::Event m_hCycleDoneEvent{true};
    std::atomic<uint32_t> m_dwLastFailedStep{POLL_STEP_NONE};
    std::atomic<uint32_t> m_dwErrCount{0};

private:
    void ThreadProc();
    void ServiceFunc();
    // One pass: the generation query, then the cycle of the generation found; the node result
    // of the last step.
    int RunCycle();
    // The end of a pass: the cycle-done event and the waiters of its ticket.
    void SignalCycleDone();

    INodeWorkerHost& m_node;
    CNodeState& m_state;
    CNodeRequests& m_requests;
    // The wait between passes while no step fails.
    uint32_t m_dwPollPeriod = kPollPeriodMs;
    std::atomic<int> m_lCycleFlag{0};
    // The connection the worker keeps open between its passes.
    std::unique_ptr<VkHttpTran> m_pKeepAliveTran;

    // Cycle numbers for refresh waiters: a waiter is released only by a cycle that began after
    // its request, whoever else asked or waited meanwhile.
    std::mutex m_csCycle;
    std::condition_variable m_cvCycle;
    uint64_t m_nCyclesStarted = 0;
    uint64_t m_nCycleDone = 0;
    int m_nRefreshWaiters = 0;

    std::thread m_hThread;
    // Set when the worker returns; the stopper waits on it with a time-out.
    trevlo::Event m_hThreadDone{true};
    std::atomic<bool> m_bThreadRunning{false};
    // Guards m_hThread, the worker's id, the stopped mark and the launcher: starts and stops come
    // from several connection threads at once. Never held across a wait.
    std::mutex m_csThread;
    std::thread::id m_WorkerId;
    bool m_bStopped = false;
    ThreadLauncher m_fnLaunch;
};
