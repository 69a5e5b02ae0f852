#pragma once
// A client program's session with the server program, shared by the GUI and the browser menu
// program: the connection (one attempt at a time, a reconnect timer while there is none), the
// request encoders, the command queue with its one request on the wire, the direct runs, the
// wait dialogs that run meanwhile, and the routing of each reply to the request it answers.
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
#include "App/Core/Session/ServerProgram.h"
#include "platform/Event.h"

#include <wx/string.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What a wait dialog of the session waits for.
enum class SessionWait : uint8_t { Queue, Direct, Connect, ServerList };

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
    uint32_t GetIpcPort() const { return m_nIpcPort; }
    void SetIpcPort(uint32_t port) { m_nIpcPort = port; }
    uint32_t GetVendorKey() const { return m_dwVendorKey; }
    // Drops the queue, stops the reconnect timer and closes the link.
    void Close();
    // The request encoders; requests sent through them go out at once, outside the queue.
    CLinkRequestEncoder& Requests() { return m_Requests; }

    // ----- requests sent at once, outside the queue
    // Asks for the NAS list (QueryServer) with at most one such request unanswered: while one
    // is, the list is due and is asked for when that reply comes. A new connection owes nothing.
    void QueryServerList();
    // Sends one request through the encoders (`send` answers 1 when it went out); its reply
    // takes `completion`. False when it could not be sent.
    bool Send(uint32_t command, const std::function<int(CLinkRequestEncoder&)>& send,
              ReplyCompletion completion);

    // ----- command queue
    // Appends an entry; with a run, the entry's reply counts for that run.
    void AppendCommand(SendCmd_Info info, CQueueRun* run = nullptr);
    // Any thread: posts the queue's next step (OnSendNextCommand), which the GUI thread runs.
    void PostSendNext();
    void OnSendNextCommand();
    // Drops what is queued; queued NAS refreshes still go out, outside the queue.
    void OnClearCommandQueue();
    // Starts the queue and runs the wait dialog until the queue has run empty, an error dialog
    // was cancelled, the user stopped it or the connection was lost; then clears the queue. The
    // run's result (CQueueRun::Result).
    uint32_t RunQueue(CQueueRun& run, WaitParent parent, WaitOwner* requester = nullptr);
    // A queue run of one request.
    uint32_t RunOne(SendCmd_Info info, WaitParent parent, WaitOwner* requester = nullptr);
    // Sends one request at once and runs the wait dialog until its reply came (or the user
    // stopped it, or the connection was lost). The reply's result, 6 without a reply. With
    // `options`: the wait's time limit, and how the wait ended.
    struct DirectRunOptions {
        bool bAddNasTimeLimit = false;
        int nWaitEnd = 0; // the wait dialog's end code; 0 when none ran
    };
    // The request's reply takes `completion`.
    uint32_t RunDirect(uint32_t command, WaitParent parent, WaitOwner* requester,
                       const std::function<int(CLinkRequestEncoder&)>& send,
                       DirectRunOptions* options = nullptr, ReplyCompletion completion = {});
    bool IsQueueBusy() const { return m_Outstanding.has_value() || !m_Queue.IsEmpty(); }
    const CCommandQueue& GetQueue() const { return m_Queue; }
    // Set each time the queue is found empty.
    trevlo::Event& GetQueueDrainedEvent() { return m_QueueDrained; }
    // The task name of the last queued request that carried one (for the replies' error texts).
    const wxString& GetCurrentTaskName() const { return m_strCurrentTaskName; }

    // ----- wait dialogs
    // Runs a wait dialog of `kind` until it is closed; its end code, 0 when none could be made.
    int RunWait(SessionWait kind, WaitParent parent, WaitOwner* requester);
    // Closes every running wait of `kind`.
    void CloseWaits(SessionWait kind, int code);
    // Closes the innermost wait when it is a queue run's.
    void CloseQueueWait(int code);
    IWaitDialog* GetWaitDialog() const { return m_Waits.empty() ? nullptr : m_Waits.back().pWait; }
    bool HasWaits() const { return !m_Waits.empty(); }

private:
    // A request waited for: the queued one on the wire, or a direct run's.
    struct Awaited {
        uint32_t nCommand = 0;
        uint64_t nSent = 0; // the request's number (CLinkRequestEncoder), 0 when not sent
        std::shared_ptr<ReplySlot> pSlot;
        IWaitDialog* pWait = nullptr; // the direct run's wait dialog
        ReplyCompletion completion;
    };
    // A request sent at once that carries a completion.
    struct SentAtOnce {
        uint64_t nSent = 0;
        ReplyCompletion completion;
    };
    // What a reply answers.
    struct RoutedReply {
        uint64_t nAnswered = 0;        // the number of the request it answers, 0 when none
        bool bAbandoned = false;       // that request's caller stopped waiting for it
        std::optional<Awaited> queued; // the queued request on the wire it answers
        std::optional<Awaited> direct; // the direct run's request it answers, answered already
        ReplyCompletion completion;    // the completion of the request it answers
    };
    struct ActiveWait {
        IWaitDialog* pWait;
        SessionWait kind;
    };
    class WaitScope;

    // A lost connection: every request waited for fails, what is queued is dropped, every wait
    // ends, the link closes and the reconnect timer runs; then the program is told
    // (OnConnectionLost), and only then each request sent at once hears it has no answer. A late
    // notice of a connection that was not live changes nothing.
    void LoseConnection();
    bool TakeAbandoned(uint64_t sent);
    void AbandonAwaited(const Awaited& awaited);
    // The reply's one sequence: route, data, message, answer, what follows.
    void HandleReply(const CIPCCmd& reply);
    // The request a reply of `command` answers, in the order they were sent: a request of the
    // same command sent outside the queue is answered before a later one. A direct run's slot
    // is answered with `slotResult` at once.
    RoutedReply RouteReply(uint32_t command, uint32_t slotResult);
    // The queued request counts as answered only when its reply's message is done with; false
    // when the reply answered the queued request but its slot was closed meanwhile (the
    // connection went under the message).
    bool AnswerQueued(const RoutedReply& routed, uint32_t slotResult);
    // The message box or error dialog of a rule's message; the user's choice.
    int ShowReplyMessage(const ReplyMessage& message);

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

    CCommandQueue m_Queue;
    std::optional<Awaited> m_Outstanding; // the queued request on the wire
    std::optional<Awaited> m_Direct;      // the request of the running direct run
    // Numbers of requests whose caller stopped waiting; their replies, which still come (the
    // server answers every request, in order), are dropped instead of driving today's queue.
    std::deque<uint64_t> m_Abandoned;
    std::deque<SentAtOnce> m_SentAtOnce;
    // A NAS list was asked for while a QueryServer was unanswered (QueryServerList).
    bool m_bServerListDue = false;
    std::vector<ActiveWait> m_Waits;
    trevlo::Event m_QueueDrained{true};
    wxString m_strCurrentTaskName;
    // Lives as long as the session: a posted step finds out whether the session is still there.
    const std::shared_ptr<const bool> m_pAlive = std::make_shared<const bool>(true);
};
