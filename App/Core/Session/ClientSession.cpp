#include "App/Core/Session/ClientSession.h"

#include "Common/IPCCmd.h"
#include "Common/IpcCommands.h"
#include "Common/VendorKey.h"

class CClientSession::WaitScope {
public:
    WaitScope(CClientSession& session, IWaitDialog* wait, SessionWait kind) : m_Session(session)
    {
        m_Session.m_Waits.push_back({wait, kind});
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
      m_Data(data), m_Options(options), m_Requests(link), m_dwVendorKey(ReadVendorKey()),
      m_nIpcPort(port)
{
}

CClientSession::~CClientSession() = default;

// ----- the session's messages and timer

bool CClientSession::OnMessage(uint32_t message, uintptr_t wParam, intptr_t /*lParam*/)
{
    switch (message) {
    case WM_TRV_IPC_RECEIVED:
        if (OwnedIpcCmd reply = TakeServerReply(m_Link, wParam, m_dwVendorKey))
            HandleReply(*reply);
        return true;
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
    if (!ConnectToServer(m_Link, m_Requests, m_nIpcPort, m_dwVendorKey)) {
        m_Timers.StartTimer(m_Options.nReconnectTimer, kReconnectIntervalMs);
        return false;
    }
    m_nConnectionState = CONNECTION_CONNECTED;
    m_Requests.ForgetSent();
    m_SentAtOnce.clear();
    m_bServerListDue = false;
    m_Events.OnConnected(first);
    return true;
}

void CClientSession::LoseConnection()
{
    // Only a live connection can be lost; a late notice of one already given up is stale.
    if (m_nConnectionState != CONNECTION_CONNECTED)
        return;
    m_nConnectionState = CONNECTION_LOST;

    // Nothing sent on the lost connection will be answered: every request waited for fails,
    // and what is still queued is dropped rather than sent on the next connection.
    m_Abandoned.clear();
    m_Requests.ForgetSent();
    std::deque<SentAtOnce> unanswered;
    unanswered.swap(m_SentAtOnce);
    if (m_Outstanding) {
        m_Outstanding->pSlot->Fail(SlotState::NoReply);
        m_Outstanding.reset();
    }
    if (m_Direct && m_Direct->pSlot->IsOpen())
        m_Direct->pSlot->Fail(SlotState::NoReply);
    for (SendCmd_Info& entry : m_Queue.TakeAll())
        entry.pSlot->Fail(SlotState::Dropped);
    for (const ActiveWait& wait : m_Waits)
        if (wait.pWait)
            wait.pWait->PostClose(m_Options.nLostWaitEnd);

    m_Link.Stop();
    m_Timers.StartTimer(m_Options.nReconnectTimer, kReconnectIntervalMs);
    m_bServerListDue = false;
    // The program's lost state is whole before any request's answer shows a dialog: the reconnect
    // timer runs under that dialog, and a connection made meanwhile must stand when it closes.
    m_Events.OnConnectionLost();
    for (SentAtOnce& sent : unanswered)
        if (sent.completion.unanswered)
            sent.completion.unanswered();
}

void CClientSession::Close()
{
    OnClearCommandQueue();
    m_Timers.StopTimer(m_Options.nReconnectTimer);
    m_Link.Stop();
}

// ----- replies

bool CClientSession::TakeAbandoned(uint64_t sent)
{
    for (auto it = m_Abandoned.begin(); it != m_Abandoned.end(); ++it) {
        if (*it == sent) {
            m_Abandoned.erase(it);
            return true;
        }
    }
    return false;
}

void CClientSession::AbandonAwaited(const Awaited& awaited)
{
    awaited.pSlot->Fail(SlotState::NoReply);
    // On a live connection its reply still comes and must not be taken for a later request's.
    if (IsConnected() && awaited.nSent != 0)
        m_Abandoned.push_back(awaited.nSent);
}

CClientSession::RoutedReply CClientSession::RouteReply(uint32_t command, uint32_t slotResult)
{
    RoutedReply routed;
    routed.nAnswered = m_Requests.TakeAnswered(command);
    if (routed.nAnswered == 0)
        return routed;
    if (TakeAbandoned(routed.nAnswered)) {
        routed.bAbandoned = true;
        return routed;
    }
    for (auto it = m_SentAtOnce.begin(); it != m_SentAtOnce.end(); ++it) {
        if (it->nSent == routed.nAnswered) {
            routed.completion = std::move(it->completion);
            m_SentAtOnce.erase(it);
            break;
        }
    }
    if (m_Outstanding && m_Outstanding->nSent == routed.nAnswered) {
        routed.queued = m_Outstanding;
        routed.completion = m_Outstanding->completion;
    }
    if (m_Direct && m_Direct->nSent == routed.nAnswered &&
        m_Direct->pSlot->state == SlotState::Outstanding) {
        routed.direct = m_Direct;
        routed.completion = m_Direct->completion;
        routed.direct->pSlot->Answer(slotResult);
        if (routed.direct->pWait)
            routed.direct->pWait->EndTimeLimit();
    }
    return routed;
}

bool CClientSession::AnswerQueued(const RoutedReply& routed, uint32_t slotResult)
{
    if (!routed.queued)
        return true;
    // The connection may have gone meanwhile (under a dialog the reply showed); then the slot is
    // closed already.
    if (routed.queued->pSlot->state != SlotState::Outstanding)
        return false;
    routed.queued->pSlot->Answer(slotResult);
    if (m_Outstanding && m_Outstanding->pSlot == routed.queued->pSlot)
        m_Outstanding.reset();
    return true;
}

int CClientSession::ShowReplyMessage(const ReplyMessage& message)
{
    IWaitDialog* owner = message.bFrameOwner ? nullptr : GetWaitDialog();
    BoxIcon icon = BoxIcon::None;
    switch (message.box) {
    case ReplyBox::None: return kDialogOk;
    case ReplyBox::ErrorDialog:
        return m_Dialogs.ShowErrorDialog(owner, message.text, message.title);
    case ReplyBox::Error: icon = BoxIcon::Error; break;
    case ReplyBox::Warning: icon = BoxIcon::Warning; break;
    case ReplyBox::Question: icon = BoxIcon::Question; break;
    case ReplyBox::Plain: icon = BoxIcon::None; break;
    }
    m_Dialogs.ShowMessageBox(owner, message.text, message.title, icon, BoxButtons::Ok);
    return kDialogOk;
}

void CClientSession::HandleReply(const CIPCCmd& reply)
{
    const uint32_t command = reply.GetCommand();
    const ReplyRule* rule = m_Options.rules ? m_Options.rules(command) : nullptr;
    uint32_t result = 0;
    const bool hasResult = reply.GetParamUInt(IPCKEY_RESULT, result);
    // A success without the data it promises is a failure for everyone who waits for it.
    if (hasResult && result == IPCRESULT_SUCCESS && rule && rule->promise &&
        !(m_Data.*rule->promise)(reply))
        result = IPCRESULT_OPERATION_FAILED;
    const uint32_t slotResult = hasResult ? result : IPCRESULT_WRONG_FORMAT;

    const RoutedReply routed = RouteReply(command, slotResult);
    if (routed.bAbandoned)
        return;
    const ReplyCompletion& own = routed.completion;
    const ReplyInput in{reply, hasResult, result, own.bAsked};

    if (own.data)
        own.data(in);
    else if (rule)
        rule->RunData(m_Data, in);
    int choice = kDialogOk;
    if (own.message)
        choice = own.message(in);
    else if (rule)
        choice = ShowReplyMessage(ChooseReplyMessage(reply, m_strCurrentTaskName));

    // The queued request counts as answered only now, after any error dialog: until the user
    // chose, nothing else may go out. When the connection went meanwhile, nothing follows.
    if (!AnswerQueued(routed, slotResult))
        return;

    const ReplyNext next = own.next ? *own.next : rule ? rule->next : ReplyNext::None;
    if (choice == kDialogCancel) {
        CloseQueueWait(WAIT_END_CANCEL);
    } else if (next == ReplyNext::Next) {
        PostSendNext();
    } else if (next == ReplyNext::NextNow) {
        OnSendNextCommand();
    }
    // Only the awaited reply ends a direct run's wait, never a stray one of another command.
    if (next == ReplyNext::Close && routed.direct && routed.direct->pWait)
        routed.direct->pWait->PostClose(WAIT_END_OK);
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
    if (m_Requests.LastSentOf(IPCCMD_QUERY_SERVER) != 0) {
        m_bServerListDue = true;
        return;
    }
    m_bServerListDue = false;
    m_Requests.QueryServer();
}

bool CClientSession::Send(uint32_t command, const std::function<int(CLinkRequestEncoder&)>& send,
                          ReplyCompletion completion)
{
    if (send(m_Requests) != 1)
        return false;
    m_SentAtOnce.push_back({m_Requests.LastSentOf(command), std::move(completion)});
    return true;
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
    if (m_Outstanding)
        return;
    while (!m_Queue.IsEmpty()) {
        SendCmd_Info entry = m_Queue.TakeFront();
        wxString name;
        if (TaskNameOfSendCmd(entry, name))
            m_strCurrentTaskName = name;
        if (!IsSendCmdComplete(entry)) {
            entry.pSlot->Fail(SlotState::Refused);
            continue;
        }
        if (!IsConnected() || !SendQueuedRequest(m_Requests, entry)) {
            // A failed send is a lost connection; nothing will answer, so the run ends here.
            entry.pSlot->Fail(SlotState::NoReply);
            CloseQueueWait(WAIT_END_CANCEL);
            return;
        }
        entry.pSlot->state = SlotState::Outstanding;
        const uint32_t command = entry.nCommand;
        m_Outstanding = Awaited{command, m_Requests.LastSentOf(command), entry.pSlot, nullptr,
                                std::move(entry.completion)};
        return;
    }
    CloseQueueWait(WAIT_END_OK);
    m_QueueDrained.Set();
}

void CClientSession::OnClearCommandQueue()
{
    for (SendCmd_Info& entry : m_Queue.TakeAll()) {
        if (entry.nCommand == IPCCMD_REFRESH_SERVER)
            m_Requests.RefreshServer(entry.strHost, static_cast<uint32_t>(entry.nPort));
        entry.pSlot->Fail(SlotState::Dropped);
    }
}

uint32_t CClientSession::RunQueue(CQueueRun& run, WaitParent parent, WaitOwner* requester)
{
    PostSendNext();
    RunWait(SessionWait::Queue, parent, requester);
    // Whatever of the run is still on the wire or queued will not count any more.
    if (m_Outstanding && run.Owns(m_Outstanding->pSlot.get())) {
        AbandonAwaited(*m_Outstanding);
        m_Outstanding.reset();
    }
    run.CloseOpenSlots();
    OnClearCommandQueue();
    return run.Result();
}

uint32_t CClientSession::RunOne(SendCmd_Info info, WaitParent parent, WaitOwner* requester)
{
    CQueueRun run;
    AppendCommand(std::move(info), &run);
    return RunQueue(run, parent, requester);
}

uint32_t CClientSession::RunDirect(uint32_t command, WaitParent parent, WaitOwner* requester,
                                   const std::function<int(CLinkRequestEncoder&)>& send,
                                   DirectRunOptions* options, ReplyCompletion completion)
{
    auto slot = std::make_shared<ReplySlot>();
    std::unique_ptr<IWaitDialog> wait = m_Dialogs.CreateWaitDialog(parent, requester);
    // A direct run inside another one's wait: the outer one is awaited again afterwards.
    const bool nested = m_Direct.has_value();
    const Awaited outer = nested ? *m_Direct : Awaited{};
    m_Direct = Awaited{command, 0, slot, wait.get(), std::move(completion)};
    slot->state = SlotState::Outstanding;
    const bool sent = send(m_Requests);
    if (sent)
        m_Direct->nSent = m_Requests.LastSentOf(command);
    if (!sent) {
        slot->Fail(SlotState::NoReply);
    } else if (wait) {
        WaitScope scope(*this, wait.get(), SessionWait::Direct);
        if (options && options->bAddNasTimeLimit)
            wait->SetAddNasTimeLimit();
        const int end = wait->RunModal();
        if (options)
            options->nWaitEnd = end;
    }
    if (slot->state == SlotState::Outstanding)
        AbandonAwaited(*m_Direct);
    if (nested)
        m_Direct = outer;
    else
        m_Direct.reset();
    return slot->nResult;
}

// ----- wait dialogs

int CClientSession::RunWait(SessionWait kind, WaitParent parent, WaitOwner* requester)
{
    std::unique_ptr<IWaitDialog> wait = m_Dialogs.CreateWaitDialog(parent, requester);
    if (!wait)
        return 0;
    WaitScope scope(*this, wait.get(), kind);
    return wait->RunModal();
}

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
