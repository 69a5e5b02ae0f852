#pragma once
// A client program's session with the server program, shared by the GUI and the browser menu
// program: the connection (one attempt at a time, a reconnect timer while there is none), the
// request encoders, the command queue with its one request on the wire, the direct runs, the
// wait dialogs that run meanwhile, and the routing of each reply to the request it answers.
// Every request, whatever sends it, joins the connection's one list (WireRequests.h).
//
// A command never waits inside another loop: it starts its run with its completion (StartQueue,
// StartDirect) and returns. The run's wait only shows, the window under it disabled, while the
// loop the command came from goes on; once every request of the run has ended (or the user
// stopped the wait) the run ends from that loop, after any message its replies show is closed,
// and its completion runs there.
//
// The session takes the messages of the link and its reconnect timer (OnMessage, OnTimer), posts
// its queue's steps itself (PostSendNext) and calls the program's ISessionEvents for what differs
// between the programs: what to send on a new connection and what a lost one clears.
//
// A reply runs one sequence here, for both programs: it is routed to the request it answers, its
// data is taken, its message shown, the queued request counts as answered (only then, after any
// dialog the message showed), and what follows follows. Each part comes from the request's own
// completion (ReplyCompletion.h) where it gives one, else from the program's reply rule of the
// command (Options::rules), whose data steps run on the program's IReplyData. Everything runs on
// the GUI thread; the link's reader thread only hands its replies over (IServerLink::TakeReply).
#include "App/Core/Base/FrameInterfaces.h"
#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Session/CommandQueue.h"
#include "App/Core/Session/LinkRequestEncoder.h"
#include "App/Core/Session/ReplyCompletion.h"
#include "App/Core/Session/ReplyTable.h"
#include "App/Core/Session/RunOutcome.h"
#include "App/Core/Session/ServerProgram.h"
#include "App/Core/Session/WireRequests.h"
#include "platform/Event.h"

#include <wx/string.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// What a wait dialog of the session waits for.
enum class SessionWait : uint8_t { Queue, Direct };

// What a client program answers of its session's events; the session's own part is done first.
class ISessionEvents {
public:
    virtual ~ISessionEvents() = default;
    // A connection attempt succeeded: `first` for the one the program started with, false for
    // one of the reconnect timer.
    virtual void OnConnected(bool first) = 0;
    // The live connection was lost: every request waited for has failed, the queue is dropped,
    // every wait is ending and the reconnect timer runs.
    virtual void OnConnectionLost() = 0;
};

class CClientSession {
public:
    struct Options {
        int nReconnectTimer = 0; // the timer of the next connection attempt (kReconnectIntervalMs)
        int nLostWaitEnd = 0;    // the code every running wait ends with when the link goes
        ReplyRuleLookup rules = nullptr; // the program's reply rules; null: none
    };
    // `data` takes the data steps of the program's reply rules.
    CClientSession(IServerLink& link, ITimerHost& timers, IDialogs& dialogs, IMessagePoster& poster,
                   ISessionEvents& events, IReplyData& data, uint32_t port, const Options& options);
    ~CClientSession();
    CClientSession(const CClientSession&) = delete;
    CClientSession& operator=(const CClientSession&) = delete;

    // ----- the session's messages and timer
    // Takes WM_TRV_IPC_RECEIVED and WM_TRV_IPC_DISCONNECTED; false for any other message.
    bool OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    // Takes the reconnect timer (another attempt); false for any other timer.
    bool OnTimer(int id);

    // ----- connection
    // One connection attempt on the port the server program recorded (else the session's); on
    // failure the reconnect timer runs. Nothing sent on an earlier connection is waited for.
    // `first` is passed on to OnConnected.
    bool Connect(bool first);
    bool IsConnected() const { return m_nConnectionState == CONNECTION_CONNECTED; }
    int GetConnectionState() const { return m_nConnectionState; }
    // Whether the connection last lost ended before the server answered anything on it: the
    // server program took it and closed it at once, as it does while it serves all the programs
    // it can. Read in OnConnectionLost.
    bool WasTurnedAway() const { return m_bTurnedAway; }
    uint32_t GetIpcPort() const { return m_nIpcPort; }
    void SetIpcPort(uint32_t port) { m_nIpcPort = port; }
    uint32_t GetVendorKey() const { return m_dwVendorKey; }
    // Drops the queue, stops the reconnect timer and closes the link; no completion runs.
    void Close();
    // The request encoders; requests sent through them go out at once, outside the queue, and
    // their replies take the command's reply rule.
    CLinkRequestEncoder& Requests() { return m_Requests; }

    // ----- requests sent at once, outside the queue
    // Asks for the NAS list (QueryServer) with at most one such request unanswered: while one
    // is, the list is due and is asked for when that reply comes. A new connection owes nothing.
    void QueryServerList();
    // Sends one request through the encoders (`send` answers 1 when it went out); `completion`
    // takes its reply, or hears (posted, never inside this call) that none will come.
    void Send(uint32_t command, const std::function<int(CLinkRequestEncoder&)>& send,
              ReplyCompletion completion);

    // ----- command queue
    // Appends an entry; with a run, the entry's end counts for that run.
    void AppendCommand(SendCmd_Info info, CQueueRun* run = nullptr);
    // Any thread: posts the queue's next step (OnSendNextCommand), which the GUI thread runs.
    void PostSendNext();
    void OnSendNextCommand();
    // Drops what is queued; queued NAS refreshes still go out, outside the queue.
    void OnClearCommandQueue();
    // Starts the queue for `run`'s requests (appended before) and returns at once; its wait shows
    // meanwhile without a loop of its own. Once every request of the run has ended (an error
    // dialog's Cancel, the user's Stop and a lost connection end it early: what of it is on the
    // wire counts as stopped, what is still queued is dropped) `done` runs, posted, from the loop.
    // `run` lives until then. Without a connection nothing is sent and no wait shows.
    using RunDone = std::function<void(RunOutcome)>;
    void StartQueue(CQueueRun& run, WaitParent parent, WaitOwner* requester, RunDone done);
    // How a direct run's wait ended (0 when none showed): WAIT_END_ADD_NAS_TIMEOUT when its time
    // limit did.
    using DirectDone = std::function<void(RunOutcome, int waitEnd)>;
    // Sends one request at once (its reply takes `completion`) and returns; its wait shows
    // until the request has ended: its reply came (and what it shows was closed), the user
    // stopped it or the connection was lost. Then `done` runs, posted, from the loop.
    void StartDirect(uint32_t command, WaitParent parent, WaitOwner* requester,
                     const std::function<int(CLinkRequestEncoder&)>& send,
                     ReplyCompletion completion, DirectDone done, bool addNasTimeLimit = false);

    bool IsQueueBusy() const { return m_Wire.HasQueued() || !m_Queue.IsEmpty(); }
    const CCommandQueue& GetQueue() const { return m_Queue; }
    // Set each time the queue is found empty.
    trevlo::Event& GetQueueDrainedEvent() { return m_QueueDrained; }
    // The task name of the last queued request that carried one (for the replies' error texts).
    const wxString& GetCurrentTaskName() const { return m_strCurrentTaskName; }
    // A request of `command` on this connection waits for its reply.
    bool IsAwaiting(uint32_t command) const { return m_Wire.IsAwaiting(command); }

    // ----- wait dialogs
    // Closes every running wait of `kind`.
    void CloseWaits(SessionWait kind, int code);
    // Closes the innermost wait when it is a queue run's.
    void CloseQueueWait(int code);
    IWaitDialog* GetWaitDialog() const { return m_Waits.empty() ? nullptr : m_Waits.back().pWait; }
    bool HasWaits() const { return !m_Waits.empty(); }

private:
    struct ActiveWait {
        IWaitDialog* pWait;
        SessionWait kind;
        const CQueueRun* pRun = nullptr; // the queue run the wait is for
        uint64_t nStarted = 0;           // the started run it shows for; 0 for a modal wait
    };
    // A run started with its completion (StartQueue, StartDirect), until it has ended.
    struct StartedRun {
        uint64_t nId = 0;
        CQueueRun* pRun = nullptr;        // a queue run's requests
        uint64_t nRequest = 0;            // a direct run's request, 0 when it did not go out
        std::shared_ptr<ReplySlot> pSlot; // a direct run's
        std::unique_ptr<IWaitDialog> pWait;
        std::function<void(int)> done;
        bool bEnding = false; // its end is posted
    };
    class WaitScope;

    // The encoders' hook: a request that went out joins the list; a failed send is a lost
    // connection, told once this call is over.
    void OnRequestSent(uint32_t command, bool sent);
    // Sends through `send` with `outgoing` attached; the request's id, or 0 when it did not go
    // out, and `outgoing` is left to the caller to end.
    uint64_t SendTracked(const std::function<int(CLinkRequestEncoder&)>& send,
                         OutgoingRequest& outgoing);
    // The connection is gone: every request on it and every queued one ends unanswered, after
    // the program's lost state is whole (OnConnectionLost). A late notice of a connection that was
    // not live changes nothing.
    void LoseConnection();
    // The reply's one sequence: route, data, message, answer, what follows.
    void HandleReply(const CIPCCmd& reply);
    // Ends the wait of every queue run none of whose requests is open any more, and every
    // started run whose requests have ended.
    void CloseEndedRuns(int code);
    // Starts what `run` waits for: its wait shows, or its end is posted when nothing is open.
    void Launch(std::unique_ptr<StartedRun> run, SessionWait kind);
    StartedRun* FindStarted(uint64_t id);
    // Posts the started run's end with `code`; the first end asked for counts.
    void PostEnd(uint64_t id, int code);
    // A started run ends: what of it is open is stopped or dropped, its wait closes and its
    // completion runs. Called from the loop only.
    void EndStarted(uint64_t id, int code);
    // What of `run` is on the wire was stopped; what is still queued is dropped, but for its
    // refreshes, which go out at once.
    void StopRun(const CQueueRun& run);

    IServerLink& m_Link;
    ITimerHost& m_Timers;
    IDialogs& m_Dialogs;
    IMessagePoster& m_Poster;
    ISessionEvents& m_Events;
    IReplyData& m_Data;
    const Options m_Options;

    CLinkRequestEncoder m_Requests;
    uint32_t m_dwVendorKey;
    uint32_t m_nIpcPort;
    int m_nConnectionState = CONNECTION_NOT_YET;
    // Counts connections made and lost: what was begun on one does not go on on the next.
    uint64_t m_nConnectionSerial = 0;

    CCommandQueue m_Queue;
    CWireRequests m_Wire;
    // A NAS list was asked for while a QueryServer was unanswered (QueryServerList).
    bool m_bServerListDue = false;
    // A reply came on the live connection; the connection last lost had none (WasTurnedAway).
    bool m_bAnswered = false;
    bool m_bTurnedAway = false;
    std::vector<ActiveWait> m_Waits;
    std::vector<std::unique_ptr<StartedRun>> m_Started;
    // How many replies' messages are up now, and the ends of started runs held until they close.
    int m_nMessagesUp = 0;
    std::vector<std::pair<uint64_t, int>> m_HeldEnds;
    uint64_t m_nLastStarted = 0;
    trevlo::Event m_QueueDrained{true};
    wxString m_strCurrentTaskName;
    // Lives as long as the session: a posted step finds out whether the session is still there.
    const std::shared_ptr<const bool> m_pAlive = std::make_shared<const bool>(true);
};
