#include "App/Core/Session/ClientSession.h"

#include "Common/IPCCmd.h"
#include "Common/IpcCommands.h"
#include "Common/VendorKey.h"

#include <utility>
#include <vector>

class CClientSession::WaitScope {
public:
    WaitScope(CClientSession& session, IWaitDialog* wait, SessionWait kind,
              const CQueueRun* run = nullptr)
        : m_Session(session)
    {
        m_Session.m_Waits.push_back({wait, kind, run});
    }
    ~WaitScope() { m_Session.m_Waits.pop_back(); }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

private:
    CClientSession& m_Session;
};

CClientSession::CClientSession(IServerLink& link, ITimerHost& timers, IDialogs& dialogs,
                               IMessagePoster& poster, ISessionEvents& events, IReplyData& data,
                               uint32_t port, const Options& options)
    : m_Link(link), m_Timers(timers), m_Dialogs(dialogs), m_Poster(poster), m_Events(events),
      m_Data(data), m_Options(options),
      m_Requests(link, [this](uint32_t command, bool sent) { OnRequestSent(command, sent); }),
      m_dwVendorKey(ReadVendorKey()), m_nIpcPort(port)
{
}

CClientSession::~CClientSession() = default;

// ----- the session's messages and timer

bool CClientSession::OnMessage(uint32_t message, uintptr_t wParam, intptr_t /*lParam*/)
{
    switch (message) {
    case WM_TRV_IPC_RECEIVED: {
        // A reply of an earlier connection is gone with it.
        OwnedIpcCmd reply = m_Link.TakeReply(wParam);
        if (!reply)
            return true;
        m_bAnswered = true;
        if (reply->GetVendorKey() != m_dwVendorKey)
            LoseConnection();
        else
            HandleReply(*reply);
        return true;
    }
    case WM_TRV_IPC_DISCONNECTED: LoseConnection(); return true;
    default: return false;
    }
}

bool CClientSession::OnTimer(int id)
{
    if (id != m_Options.nReconnectTimer)
        return false;
    m_Timers.StopTimer(id);
    Connect(false);
    return true;
}

// ----- connection

bool CClientSession::Connect(bool first)
{
    // What went out on a connection still live is not answered on the next one.
    LoseConnection();
    if (!ConnectToServer(m_Link, m_Requests, m_nIpcPort, m_dwVendorKey)) {
        m_Timers.StartTimer(m_Options.nReconnectTimer, kReconnectIntervalMs);
        return false;
    }
    m_nConnectionState = CONNECTION_CONNECTED;
    ++m_nConnectionSerial;
    m_bServerListDue = false;
    m_bAnswered = false;
    m_Events.OnConnected(first);
    return true;
}

void CClientSession::LoseConnection()
{
    // Only a live connection can be lost; a late notice of one already given up is stale.
    if (m_nConnectionState != CONNECTION_CONNECTED)
        return;
    m_nConnectionState = CONNECTION_LOST;
    ++m_nConnectionSerial;
    m_bTurnedAway = !m_bAnswered;

    // Nothing sent on the lost connection will be answered, and what is still queued is not
    // sent on the next one.
    std::deque<WireRequest> unanswered = m_Wire.TakeAll();
    std::deque<SendCmd_Info> unsent = m_Queue.TakeAll();
    m_Link.Stop();
    m_Timers.StartTimer(m_Options.nReconnectTimer, kReconnectIntervalMs);
    m_bServerListDue = false;
    for (const ActiveWait& wait : m_Waits)
        if (wait.pWait && wait.kind != SessionWait::Queue && wait.kind != SessionWait::Direct)
            wait.pWait->PostClose(m_Options.nLostWaitEnd);
    // The program's lost state is whole before any request's end shows a dialog: the reconnect
    // timer runs under that dialog, and a connection made meanwhile must stand when it closes.
    m_Events.OnConnectionLost();
    for (WireRequest& request : unanswered) {
        // A reply whose message is up has been answered; its wait ends all the same.
        if (request.pWait && (request.pSlot->IsOpen() || request.bAnswering))
            request.pWait->PostClose(m_Options.nLostWaitEnd);
        EndUnanswered(request.pSlot, request.completion, SlotState::Lost);
    }
    for (SendCmd_Info& entry : unsent)
        EndUnanswered(entry.pSlot, entry.completion, SlotState::NotSent);
    CloseEndedRuns(m_Options.nLostWaitEnd);
    m_QueueDrained.Set();
}

void CClientSession::Close()
{
    for (SendCmd_Info& entry : m_Queue.TakeAll())
        entry.pSlot->Fail(SlotState::Dropped);
    for (WireRequest& request : m_Wire.TakeAll())
        if (request.pSlot->IsOpen())
            request.pSlot->Fail(SlotState::NotSent);
    m_Timers.StopTimer(m_Options.nReconnectTimer);
    m_Link.Stop();
    if (m_nConnectionState == CONNECTION_CONNECTED)
        m_nConnectionState = CONNECTION_LOST;
    ++m_nConnectionSerial;
}

// ----- the one list of requests

void CClientSession::OnRequestSent(uint32_t command, bool sent)
{
    if (!sent) {
        // A failed send is a lost connection; it is told once the caller's step is over, so no
        // command loses its NAS under it.
        m_Poster.PostCall(
            [alive = std::weak_ptr<const bool>(m_pAlive), this, serial = m_nConnectionSerial] {
                if (!alive.expired() && serial == m_nConnectionSerial)
                    LoseConnection();
            });
        return;
    }
    m_Wire.Add(command);
}

uint64_t CClientSession::SendTracked(const std::function<int(CLinkRequestEncoder&)>& send,
                                     OutgoingRequest& outgoing)
{
    if (!IsConnected())
        return 0;
    return m_Wire.SendTracked([&] { send(m_Requests); }, outgoing);
}

void CClientSession::CloseEndedRuns(int code)
{
    for (const ActiveWait& wait : m_Waits)
        if (wait.nStarted == 0 && wait.kind == SessionWait::Queue && wait.pWait &&
            (!wait.pRun || !wait.pRun->HasOpenSlots()))
            wait.pWait->PostClose(code);
    std::vector<uint64_t> ended;
    for (const auto& run : m_Started) {
        if (run->pRun ? run->pRun->HasOpenSlots() : run->pSlot->IsOpen())
            continue;
        // A reply of the run still shows its message: the run ends once that is closed.
        const bool answering = m_Wire.IsAnswering([&run](const WireRequest& request) {
            return run->pRun ? run->pRun->Owns(request.pSlot.get()) : request.nId == run->nRequest;
        });
        if (!answering)
            ended.push_back(run->nId);
    }
    for (uint64_t id : ended)
        PostEnd(id, code);
}

// ----- replies

void CClientSession::HandleReply(const CIPCCmd& reply)
{
    const uint32_t command = reply.GetCommand();
    WireRequest* request = m_Wire.OldestUnanswered(command);
    if (!request) {
        // The server answers every request once: a reply that answers none means the two no
        // longer agree on what was asked, and no later reply can be trusted either.
        LoseConnection();
        return;
    }
    if (!request->pSlot->IsOpen()) {
        // Its caller stopped waiting and has been told; the reply only makes room for the next.
        const bool queued = request->bQueued;
        m_Wire.Forget(request->nId);
        if (queued)
            PostSendNext();
        return;
    }

    const ReplyRule* rule = m_Options.rules ? m_Options.rules(command) : nullptr;
    uint32_t result = 0;
    const bool hasResult = reply.GetParamUInt(IPCKEY_RESULT, result);
    // A success without the data it promises is a failure for everyone who waits for it.
    if (hasResult && result == IPCRESULT_SUCCESS && rule && rule->promise &&
        !(m_Data.*rule->promise)(reply))
        result = IPCRESULT_OPERATION_FAILED;
    const uint32_t slotResult = hasResult ? result : IPCRESULT_WRONG_FORMAT;

    // Answered now, whatever its message does; until that is closed, the queue holds its next
    // request and later replies answer the requests after this one.
    request->bAnswering = true;
    request->pSlot->Answer(slotResult);
    IWaitDialog* const wait = request->pWait;
    if (wait)
        wait->EndTimeLimit();
    const uint64_t id = request->nId;
    const ReplyCompletion own = request->completion;
    const uint64_t connection = m_nConnectionSerial;
    const ReplyInput in{reply, hasResult, result, own.bAsked};

    if (own.data)
        own.data(in);
    else if (rule)
        rule->RunData(m_Data, in);
    int choice = kDialogOk;
    ++m_nMessagesUp;
    if (own.message)
        choice = own.message(in);
    else if (rule)
        choice = ShowReplyMessage(m_Dialogs, GetWaitDialog(),
                                  ChooseReplyMessage(reply, m_strCurrentTaskName));
    // The wait under a message stays until it is closed: a run that ended meanwhile ends now.
    if (--m_nMessagesUp == 0)
        for (const auto& [endId, endCode] : std::exchange(m_HeldEnds, {}))
            m_Poster.PostCall([alive = std::weak_ptr<const bool>(m_pAlive), this, endId, endCode] {
                if (!alive.expired())
                    EndStarted(endId, endCode);
            });

    // The connection went under the message: its loss has ended every wait, and nothing of it
    // follows on the next one.
    if (connection != m_nConnectionSerial)
        return;
    m_Wire.Forget(id);

    const ReplyNext next = own.next ? *own.next : rule ? rule->next : ReplyNext::None;
    if (choice == kDialogCancel) {
        CloseQueueWait(WAIT_END_CANCEL);
    } else if (next == ReplyNext::Next) {
        PostSendNext();
    } else if (next == ReplyNext::NextNow) {
        OnSendNextCommand();
    }
    if (wait)
        wait->PostClose(WAIT_END_OK);
    CloseEndedRuns(WAIT_END_OK);
    if (rule && rule->bRepoll && hasResult && result == IPCRESULT_SUCCESS)
        QueryServerList();
    // A list asked for while this one was on its way goes out now.
    if (command == IPCCMD_QUERY_SERVER && m_bServerListDue)
        QueryServerList();
}

void CClientSession::QueryServerList()
{
    // The server answers a connection's requests one after another: lists asked for behind one
    // it still works on would all come at once, each whole, and say nothing newer.
    if (IsAwaiting(IPCCMD_QUERY_SERVER)) {
        m_bServerListDue = true;
        return;
    }
    m_bServerListDue = false;
    if (IsConnected())
        m_Requests.QueryServer();
}

void CClientSession::Send(uint32_t /*command*/,
                          const std::function<int(CLinkRequestEncoder&)>& send,
                          ReplyCompletion completion)
{
    OutgoingRequest outgoing{std::make_shared<ReplySlot>(), std::move(completion), false, nullptr};
    if (SendTracked(send, outgoing) != 0)
        return;
    // Told after this call, as a lost connection's requests are: the caller's step is over.
    m_Poster.PostCall(
        [alive = std::weak_ptr<const bool>(m_pAlive), unsent = std::move(outgoing)]() mutable {
            if (!alive.expired())
                EndUnanswered(unsent.pSlot, unsent.completion, SlotState::NotSent);
        });
}

// ----- command queue

void CClientSession::AppendCommand(SendCmd_Info info, CQueueRun* run)
{
    if (run)
        info.pSlot = run->NewSlot();
    m_Queue.Append(std::move(info));
}

void CClientSession::PostSendNext()
{
    // The session posts its own step: it runs here, not through the program's window. A step
    // still queued when the session is gone does nothing.
    m_Poster.PostCall([alive = std::weak_ptr<const bool>(m_pAlive), this] {
        if (!alive.expired())
            OnSendNextCommand();
    });
}

void CClientSession::OnSendNextCommand()
{
    // One queued request on the wire at a time: its reply asks for the next one.
    if (m_Wire.HasQueued())
        return;
    while (!m_Queue.IsEmpty()) {
        SendCmd_Info entry = m_Queue.TakeFront();
        wxString name;
        if (TaskNameOfSendCmd(entry, name))
            m_strCurrentTaskName = name;
        if (!IsSendCmdComplete(entry)) {
            entry.pSlot->Fail(SlotState::Refused);
            CloseEndedRuns(WAIT_END_OK);
            continue;
        }
        OutgoingRequest outgoing{entry.pSlot, std::move(entry.completion), true, nullptr};
        if (SendTracked([&entry](CLinkRequestEncoder& r) { return SendQueuedRequest(r, entry); },
                        outgoing) == 0) {
            // Nothing will answer: what is queued behind it cannot go either.
            EndUnanswered(outgoing.pSlot, outgoing.completion, SlotState::NotSent);
            for (SendCmd_Info& rest : m_Queue.TakeAll())
                EndUnanswered(rest.pSlot, rest.completion, SlotState::NotSent);
            CloseEndedRuns(WAIT_END_CANCEL);
            m_QueueDrained.Set();
        }
        return;
    }
    CloseEndedRuns(WAIT_END_OK);
    m_QueueDrained.Set();
}

void CClientSession::OnClearCommandQueue()
{
    for (SendCmd_Info& entry : m_Queue.TakeAll()) {
        if (entry.nCommand == IPCCMD_REFRESH_SERVER && IsConnected())
            m_Requests.RefreshServer(entry.strHost, static_cast<uint32_t>(entry.nPort));
        EndUnanswered(entry.pSlot, entry.completion, SlotState::Dropped);
    }
}

void CClientSession::StopRun(const CQueueRun& run)
{
    // Its reply, which still comes, is dropped.
    m_Wire.Stop([&run](const WireRequest& request) { return run.Owns(request.pSlot.get()); });
    for (SendCmd_Info& entry : m_Queue.TakeRun(run)) {
        if (entry.nCommand == IPCCMD_REFRESH_SERVER && IsConnected())
            m_Requests.RefreshServer(entry.strHost, static_cast<uint32_t>(entry.nPort));
        EndUnanswered(entry.pSlot, entry.completion, SlotState::Dropped);
    }
}

// ----- runs started with their completion

void CClientSession::StartQueue(CQueueRun& run, WaitParent parent, WaitOwner* requester,
                                RunDone done)
{
    auto started = std::make_unique<StartedRun>();
    started->pRun = &run;
    started->done = [&run, done = std::move(done)](int) {
        if (done)
            done(RunOutcome::Of(run));
    };
    // Without a connection the queue ends every request at once, with no wait to show.
    if (!IsConnected())
        OnSendNextCommand();
    if (run.HasOpenSlots()) {
        PostSendNext();
        started->pWait = m_Dialogs.CreateWaitDialog(parent, requester);
    }
    Launch(std::move(started), SessionWait::Queue);
}

void CClientSession::StartDirect(uint32_t /*command*/, WaitParent parent, WaitOwner* requester,
                                 const std::function<int(CLinkRequestEncoder&)>& send,
                                 ReplyCompletion completion, DirectDone done, bool addNasTimeLimit)
{
    auto started = std::make_unique<StartedRun>();
    started->pSlot = std::make_shared<ReplySlot>();
    if (IsConnected())
        started->pWait = m_Dialogs.CreateWaitDialog(parent, requester);
    if (started->pWait && addNasTimeLimit)
        started->pWait->SetAddNasTimeLimit();
    started->done = [slot = started->pSlot, done = std::move(done)](int code) {
        if (done)
            done(RunOutcome::Of(*slot), code);
    };
    OutgoingRequest outgoing{started->pSlot, std::move(completion), false, started->pWait.get()};
    started->nRequest = SendTracked(send, outgoing);
    if (started->nRequest == 0) {
        EndUnanswered(started->pSlot, outgoing.completion, SlotState::NotSent);
        started->pWait.reset();
    }
    Launch(std::move(started), SessionWait::Direct);
}

void CClientSession::Launch(std::unique_ptr<StartedRun> run, SessionWait kind)
{
    run->nId = ++m_nLastStarted;
    const uint64_t id = run->nId;
    const bool open = run->pRun ? run->pRun->HasOpenSlots() : run->pSlot->IsOpen();
    IWaitDialog* const wait = open ? run->pWait.get() : nullptr;
    if (wait)
        m_Waits.push_back({wait, kind, run->pRun, id});
    else
        run->pWait.reset();
    m_Started.push_back(std::move(run));
    if (!wait) {
        PostEnd(id, WAIT_END_OK);
        return;
    }
    // The wait only shows: the loop that started the run goes on, and its end comes back there.
    // The run may have ended when this returns.
    wait->Show([this, alive = std::weak_ptr<const bool>(m_pAlive), id](int code) {
        if (!alive.expired())
            PostEnd(id, code);
    });
}

CClientSession::StartedRun* CClientSession::FindStarted(uint64_t id)
{
    for (const auto& run : m_Started)
        if (run->nId == id)
            return run.get();
    return nullptr;
}

void CClientSession::PostEnd(uint64_t id, int code)
{
    StartedRun* run = FindStarted(id);
    if (!run || std::exchange(run->bEnding, true))
        return;
    m_Poster.PostCall([alive = std::weak_ptr<const bool>(m_pAlive), this, id, code] {
        if (!alive.expired())
            EndStarted(id, code);
    });
}

void CClientSession::EndStarted(uint64_t id, int code)
{
    // Not under a message a reply shows (over the wait, maybe): once that is closed.
    if (m_nMessagesUp > 0) {
        m_HeldEnds.emplace_back(id, code);
        return;
    }
    std::unique_ptr<StartedRun> run;
    for (auto it = m_Started.begin(); it != m_Started.end(); ++it) {
        if ((*it)->nId == id) {
            run = std::move(*it);
            m_Started.erase(it);
            break;
        }
    }
    if (!run)
        return;
    for (auto it = m_Waits.begin(); it != m_Waits.end(); ++it) {
        if (it->nStarted == id) {
            m_Waits.erase(it);
            break;
        }
    }
    if (run->pRun)
        StopRun(*run->pRun);
    else if (run->nRequest != 0)
        m_Wire.Stop([&run](const WireRequest& request) { return request.nId == run->nRequest; });
    // How the wait ended; 0 when none showed.
    const int end = run->pWait ? code : 0;
    if (run->pWait)
        run->pWait->Close(code);
    run->done(end);
}

// ----- wait dialogs

void CClientSession::CloseWaits(SessionWait kind, int code)
{
    for (const ActiveWait& wait : m_Waits)
        if (wait.kind == kind && wait.pWait)
            wait.pWait->PostClose(code);
}

void CClientSession::CloseQueueWait(int code)
{
    if (!m_Waits.empty() && m_Waits.back().kind == SessionWait::Queue && m_Waits.back().pWait)
        m_Waits.back().pWait->PostClose(code);
}
