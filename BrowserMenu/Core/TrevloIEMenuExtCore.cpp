#include "BrowserMenu/Core/TrevloIEMenuExtCore.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Dialogs/UrlTaskDlgCore.h"
#include "App/Core/Session/ReplyReaders.h"
#include "App/Core/Session/ReplyTable.h"
#include "App/Core/Session/ServerProgram.h"
#include "BrowserMenu/Core/IEMenuExtStrings.h"
#include "Common/IpcCommands.h"
#include "Common/Server.h"
#include "Common/ServerStateDecoder.h"

#include <utility>

namespace {

// What the program does with a reply whose request took no data of its own: a NAS list updates
// the NAS, share folders and accounts are kept in their NAS's record. Nothing else follows.
constexpr ReplyRule ListRule(uint32_t command, ReplyDataStep step)
{
    return ReplyRule{command, ReplyNext::None, false, false, {0, 0, 0}, {}}.With(step);
}

constexpr ReplyRule kIEMenuExtRules[] = {
    ListRule(IPCCMD_QUERY_SERVER2, &IReplyData::TakeNasList),
    ListRule(IPCCMD_GET_SHARE_FOLDER, &IReplyData::StoreShareFolders),
    ListRule(IPCCMD_QUERY_ACCOUNT, &IReplyData::StoreAccounts),
};

const ReplyRule* FindIEMenuExtRule(uint32_t command)
{
    for (const ReplyRule& rule : kIEMenuExtRules)
        if (rule.nCommand == command)
            return &rule;
    return nullptr;
}

} // namespace

// ----- life

CTrevloIEMenuExtCore::CTrevloIEMenuExtCore(IServerLink& link, ITimerHost& timers, IDialogs& dialogs,
                                           IMessagePoster& poster, IIEMenuExtUi& ui)
    : m_Timers(timers), m_Dialogs(dialogs), m_Poster(poster), m_Ui(ui),
      m_Session(link, timers, dialogs, poster, *this, *this, kDefaultServerPort,
                {IETIMER_RECONNECT, WAIT_END_CANCEL, &FindIEMenuExtRule}),
      m_Ends(dialogs), m_Wait(dialogs, poster)
{
}

CTrevloIEMenuExtCore::~CTrevloIEMenuExtCore() = default;

void CTrevloIEMenuExtCore::OnInitDialog() { m_Session.Connect(true); }

void CTrevloIEMenuExtCore::OnDestroy()
{
    for (int id : {IETIMER_FIRST_CONNECT, IETIMER_SETTLE, IETIMER_IDLE})
        m_Timers.StopTimer(id);
    m_Session.Close();
}

bool CTrevloIEMenuExtCore::OnFrameMessage(uint32_t message, uintptr_t wParam, intptr_t lParam,
                                          intptr_t& result)
{
    result = 0;
    if (m_Session.OnMessage(message, wParam, lParam))
        return true;
    if (message != WM_TRV_ADD_URL)
        return false;
    OnAddUrlRequest();
    return true;
}

bool CTrevloIEMenuExtCore::OnTimer(int id)
{
    if (m_Session.OnTimer(id))
        return true;
    switch (id) {
    case IETIMER_FIRST_CONNECT:
        m_Timers.StopTimer(IETIMER_FIRST_CONNECT);
        m_Wait.Close(OwnWait::Connect, WAIT_END_CANCEL);
        return true;
    case IETIMER_SETTLE: {
        m_Timers.StopTimer(IETIMER_SETTLE);
        if (!m_pListSlot)
            return true;
        m_pListSlot = std::make_shared<ReplySlot>();
        m_pListSlot->state = SlotState::Outstanding;
        SendListRequest(true);
        return true;
    }
    case IETIMER_IDLE:
        m_Timers.StopTimer(IETIMER_IDLE);
        // A flow that runs waits again when it ends; a box that is up (whenever it came) is
        // waited out, so the program neither ends under it nor forgets to end after it.
        if (IsBusy())
            return true;
        if (m_Ui.IsBoxUp())
            WaitIdle();
        else
            m_Ui.OnIdle();
        return true;
    default: return false;
    }
}

// ----- connection

void CTrevloIEMenuExtCore::OnConnected(bool first)
{
    m_bFirstConnectOver = true;
    m_Wait.Close(OwnWait::Connect, WAIT_END_OK);
    if (!first)
        SendListRequest(false);
}

void CTrevloIEMenuExtCore::SendListRequest(bool awaited)
{
    // Only the refresh that waits for its list is answered; a list asked for at a reconnection
    // only updates the NAS.
    ReplyCompletion completion;
    if (awaited) {
        completion.data = [this, slot = m_pListSlot](const ReplyInput& in) {
            OnAwaitedList(slot, in);
        };
        // No list will come: the wait for it ends.
        completion.unanswered = [this, slot = m_pListSlot](RequestEnd end) {
            if (!slot || slot != m_pListSlot || !slot->IsOpen())
                return;
            slot->Fail(end == RequestEnd::Lost ? SlotState::Lost : SlotState::NotSent);
            m_Wait.Close(OwnWait::ServerList, WAIT_END_CANCEL);
        };
    }
    m_Session.Send(
        IPCCMD_QUERY_SERVER2, [](CLinkRequestEncoder& requests) { return requests.QueryServer2(); },
        std::move(completion));
}

void CTrevloIEMenuExtCore::OnConnectionLost()
{
    if (m_pListSlot && m_pListSlot->IsOpen())
        m_pListSlot->Fail(SlotState::Lost);
    m_Timers.StopTimer(IETIMER_SETTLE);
    // The program's own waits end with the connection, as the session's do.
    m_Wait.Close(OwnWait::ServerList, WAIT_END_CANCEL);
    CServerArray none;
    MergeServerList(none);
}

// ----- replies

void CTrevloIEMenuExtCore::TakeNasList(const ReplyInput& in)
{
    if (!NasListCount(in.reply))
        return;
    CServerArray list;
    if (ReadShortServerList(in.reply, list))
        MergeServerList(list);
}

void CTrevloIEMenuExtCore::OnAwaitedList(const std::shared_ptr<ReplySlot>& slot,
                                         const ReplyInput& in)
{
    TakeNasList(in);
    // A refresh that stopped waiting, or one asked again since, is not answered.
    if (!slot || slot != m_pListSlot || !slot->IsOpen())
        return;
    slot->Answer(in.hasResult ? in.result : IPCRESULT_WRONG_FORMAT);
    if (ListIsSettling() && m_nSettleRounds > 0) {
        --m_nSettleRounds;
        m_Timers.StartTimer(IETIMER_SETTLE, kIESettleMs);
        return;
    }
    m_Wait.Close(OwnWait::ServerList, WAIT_END_OK);
}

bool CTrevloIEMenuExtCore::ListIsSettling() const
{
    if (CountUsableServers() > 0)
        return false;
    for (const auto& server : m_Servers) {
        const int state = server->m_nState.load();
        if (state == 0 || state == 2) // not reached yet, or being reached
            return true;
    }
    return false;
}

int CTrevloIEMenuExtCore::ShowAddTaskFailure(const ReplyInput& in)
{
    if (in.Ok())
        return kDialogOk;
    // Kept for the link's own line among those not added, even where no dialog shows it.
    wxString nasText;
    in.reply.GetParamString(IPCKEY_ERROR_TEXT, nasText);
    m_strAddRefusal = AddHttpFailedText(nasText);
    if (!in.hasResult)
        return kDialogOk;
    return m_Dialogs.ShowErrorDialog(m_Session.GetWaitDialog(), m_strAddRefusal,
                                     IEMenuExtString(IDS_IE_APP_NAME));
}

// ----- the NAS list

int CTrevloIEMenuExtCore::CountUsableServers() const
{
    int count = 0;
    for (const auto& server : m_Servers)
        count += IsUsableServer(server.get()) ? 1 : 0;
    return count;
}

void CTrevloIEMenuExtCore::RefreshServers(std::function<void(bool answered)> done)
{
    if (!IsConnected()) {
        done(false);
        return;
    }
    auto slot = std::make_shared<ReplySlot>();
    slot->state = SlotState::Outstanding;
    m_pListSlot = slot;
    m_nSettleRounds = kIESettleRounds;
    // A list that cannot come ends the wait from its completion.
    SendListRequest(true);
    m_Wait.Show(OwnWait::ServerList, [this, done = std::move(done)](int) {
        m_Timers.StopTimer(IETIMER_SETTLE);
        const bool answered = m_pListSlot && m_pListSlot->state == SlotState::Answered;
        if (m_pListSlot && m_pListSlot->IsOpen())
            m_pListSlot->Fail(SlotState::Stopped);
        m_pListSlot.reset();
        done(answered);
    });
}

// One link's command: the link it was given, what the user chose in its dialog (the NAS asked
// about by host and port, the options), and the links its add requests carry with how far they
// went.
struct CTrevloIEMenuExtCore::LinkCommand {
    uint64_t nId = 0;
    wxString strLink;
    std::unique_ptr<CUrlTaskDlgCore> pDialog;
    bool bInDialog = false;
    // Each link of a batch, or the one link; those before nSent went or were told, the last of
    // them still on its way while bInFlight.
    std::vector<wxString> links;
    size_t nSent = 0;
    bool bInFlight = false;
    // What its dialog reads in place, fetched before it opens: each NAS's request and result.
    struct DialogData {
        wxString strHost;
        int nPort = 0;
        uint32_t nCommand = 0;
        uint32_t nResult = 0;
    };
    std::vector<DialogData> dialogData;
    // A link the connection kept from the NAS was named in the box that tells it.
    bool bNamed = false;
    // The box that the NAS left the list was shown.
    bool bNasGoneTold = false;
};

// ----- the URL dialog's data, fetched before it opens

intptr_t CTrevloIEMenuExtCore::DialogDataResult(const wxString& host, int port,
                                                uint32_t command) const
{
    if (m_pCommand)
        for (const LinkCommand::DialogData& data : m_pCommand->dialogData)
            if (data.nCommand == command && data.nPort == port &&
                data.strHost.IsSameAs(host, false))
                return data.nResult;
    return IPCRESULT_UNKNOWN;
}

void CTrevloIEMenuExtCore::FetchDialogData(std::function<void()> done)
{
    std::vector<LinkCommand::DialogData>& fetched = m_pCommand->dialogData;
    auto run = std::make_shared<CQueueRun>();
    auto append = [&](SendCmd_Info info, uint32_t command) {
        fetched.push_back({info.strHost, info.nPort, command, IPCRESULT_UNKNOWN});
        info.completion.next = ReplyNext::Next;
        m_Session.AppendCommand(std::move(info), run.get());
    };
    for (const auto& server : m_Servers) {
        if (!IsUsableServer(server.get()))
            continue;
        const NasGeneration generation = server->Generation();
        const wxString& host = server->m_strHost;
        const int port = server->m_nPort;
        if (generation.Is30())
            append(QueuedRequest<IPCCMD_QUERY_ACCOUNT>(host, port), IPCCMD_QUERY_ACCOUNT);
        // A 2.0 NAS's dialog shows its configured folder, asked for nowhere.
        if (!generation.Is20())
            append(QueuedRequest<IPCCMD_GET_SHARE_FOLDER>(host, port), IPCCMD_GET_SHARE_FOLDER);
    }
    if (run->GetCount() == 0) {
        done();
        return;
    }
    m_Session.StartQueue(*run, WaitParent::Frame, nullptr,
                         [this, run, id = m_pCommand->nId, done = std::move(done)](RunOutcome) {
                             if (!IsCurrent(id))
                                 return;
                             std::vector<LinkCommand::DialogData>& data = m_pCommand->dialogData;
                             for (size_t i = 0; i < run->GetCount() && i < data.size(); ++i)
                                 data[i].nResult = run->SlotAt(i).nResult;
                             done();
                         });
}

// ----- links

void CTrevloIEMenuExtCore::WaitIdle() { m_Timers.StartTimer(IETIMER_IDLE, kIEIdleExitMs); }

void CTrevloIEMenuExtCore::AddUrl(const wxString& link)
{
    m_Timers.StopTimer(IETIMER_IDLE);
    if (m_Ends.IsEnding()) {
        m_Ends.TellNotAdded(link, wxString(), false);
        return;
    }
    m_PendingLinks.push_back(link);
    if (!m_bFlowRunning && !m_bFlowPosted)
        m_bFlowPosted = m_Poster.PostFrameMessage(WM_TRV_ADD_URL, 0, 0);
}

void CTrevloIEMenuExtCore::EndFlows()
{
    m_Ends.SetEnding();
    for (const wxString& link : m_PendingLinks)
        m_Ends.TellNotAdded(link, wxString(), false);
    m_PendingLinks.clear();
    // A command whose dialog is up is told once that has ended; any other is let go now, its
    // links not added yet noted (the one whose request is out among them), since the program
    // ends without waiting for what it waits for.
    if (!m_pCommand || m_pCommand->bInDialog)
        return;
    std::unique_ptr<LinkCommand> command = std::move(m_pCommand);
    if (command->links.empty()) {
        m_Ends.TellNotAdded(command->strLink, wxString(), false);
    } else {
        for (size_t i = command->nSent - (command->bInFlight ? 1 : 0); i < command->links.size();
             ++i)
            m_Ends.TellNotAdded(command->links[i], wxString(), false);
    }
    m_bFlowRunning = false;
}

void CTrevloIEMenuExtCore::OnAddUrlRequest()
{
    m_bFlowPosted = false;
    // A link that came while a command runs waits for it; the next step takes it.
    if (m_bFlowRunning)
        return;
    m_bFlowRunning = true;
    NextLink();
}

void CTrevloIEMenuExtCore::PostNextLink()
{
    m_pCommand.reset();
    // Posted, so that a long row of links each ended at once never grows the stack.
    m_Poster.PostCall([this, alive = std::weak_ptr<const bool>(m_pAlive)] {
        if (!alive.expired())
            NextLink();
    });
}

void CTrevloIEMenuExtCore::NextLink()
{
    m_pCommand.reset();
    if (!m_bFlowRunning)
        return;
    if (!m_PendingLinks.empty()) {
        const wxString link = m_PendingLinks.front();
        m_PendingLinks.pop_front();
        StartLink(link);
        return;
    }
    // Links that come while that box is up are taken after it.
    m_Ends.TellUnconnected();
    if (!m_PendingLinks.empty()) {
        PostNextLink();
        return;
    }
    m_bFlowRunning = false;
    WaitIdle();
}

bool CTrevloIEMenuExtCore::IsCurrent(uint64_t id) const
{
    return m_pCommand && m_pCommand->nId == id;
}

void CTrevloIEMenuExtCore::StartLink(const wxString& given)
{
    m_pCommand = std::make_unique<LinkCommand>();
    m_pCommand->nId = ++m_nLastCommand;
    wxString link = given;
    const wxString refused = RefuseLink(link);
    if (!refused.empty()) {
        m_Ends.TellNotTaken(refused);
        PostNextLink();
        return;
    }
    m_pCommand->strLink = link;
    // A link given at start-up may come before the server program, started with us, listens;
    // one that could not be started is not waited for.
    if (GetConnectionState() == CONNECTION_NOT_YET && m_strMissingServer.empty() &&
        !m_bFirstConnectOver) {
        m_Timers.StartTimer(IETIMER_FIRST_CONNECT, kIEFirstConnectMs);
        m_Wait.Show(OwnWait::Connect, [this, id = m_pCommand->nId](int) {
            m_Timers.StopTimer(IETIMER_FIRST_CONNECT);
            m_bFirstConnectOver = true;
            if (IsCurrent(id))
                AfterConnect();
        });
        return;
    }
    AfterConnect();
}

void CTrevloIEMenuExtCore::AfterConnect()
{
    const wxString& link = m_pCommand->strLink;
    if (!IsConnected()) {
        if (!m_strMissingServer.empty() && !m_Ends.IsEnding())
            m_Ends.TellNotTaken(
                wxString::Format(IEMenuExtString(IDS_IE_NO_SERVER_PROGRAM), m_strMissingServer));
        else
            m_Ends.TellNotConnected(link);
        PostNextLink();
        return;
    }
    RefreshServers([this, id = m_pCommand->nId](bool answered) {
        if (IsCurrent(id))
            AfterList(answered);
    });
}

void CTrevloIEMenuExtCore::AfterList(bool answered)
{
    const wxString& link = m_pCommand->strLink;
    if (!answered) {
        // Not connected any more, or the user stopped the wait.
        if (!IsConnected())
            m_Ends.TellNotConnected(link);
        else
            m_Ends.TellNotAdded(link, IEMenuExtString(IDS_IE_WAIT_STOPPED), false);
        PostNextLink();
        return;
    }
    if (CountUsableServers() == 0) {
        m_Ends.TellNotAdded(link, IEMenuExtString(IDS_IE_NO_ACTIVE_SERVER), true);
        PostNextLink();
        return;
    }
    FetchDialogData([this] { OpenDialog(); });
}

void CTrevloIEMenuExtCore::OpenDialog()
{
    LinkCommand& command = *m_pCommand;
    const wxString link = command.strLink;
    m_Ui.ApplyLanguage();
    command.pDialog = std::make_unique<CUrlTaskDlgCore>(*this);
    CUrlTaskDlgCore& dialog = *command.pDialog;
    dialog.m_strUrl = link;
    dialog.m_nChooseNas = 1;
    dialog.m_bStayOnTop = true;
    dialog.m_bQuietWithoutNas = true;
    command.bInDialog = true;
    bool ok = false;
    while (!ok && m_Ui.RunUrlTaskDialog(dialog)) {
        // A batch goes only to the generations that take one: refused, it comes back in the
        // dialog as typed, on the NAS it was meant for, whose layout then shows its tick.
        const wxString batchRefusal = BatchRefusal(dialog, dialog.m_Generation);
        ok = batchRefusal.empty();
        if (ok)
            break;
        m_Ends.ShowMessage(batchRefusal);
        if (m_Ends.IsEnding())
            break;
        dialog.m_strPreferredHost = dialog.m_strHost;
        dialog.m_nPreferredPort = dialog.m_nPort;
    }
    command.bInDialog = false;
    // The user's Cancel is the user's choice; a dialog that ended by itself, or that the
    // program's end closed, did not add the link. Ended with the connection, it is told with
    // the links that connection kept from the NAS, in their one box and file.
    if (m_Ends.IsEnding()) {
        m_Ends.TellNotAdded(link, wxString(), false);
    } else if (ok) {
        const NasGeneration version = dialog.m_Generation;
        if (!version.IsLegacy() && !version.IsModern()) {
            m_Ends.TellNotAdded(link, IEMenuExtString(IDS_IE_NAS_UNUSABLE), true);
        } else {
            command.links = dialog.Links();
            SendNextLink();
            return;
        }
    } else if (dialog.EndedByItself() && !IsConnected()) {
        m_Ends.TellLostWhileAdding(link);
    } else if (dialog.EndedByItself()) {
        const int said = dialog.GetEndMessage();
        const wxString text = said != 0 ? GuiString(said) : IEMenuExtString(IDS_IE_NAS_UNUSABLE);
        // Told only when the dialog said nothing itself.
        m_Ends.TellNotAdded(link, text, said == 0);
    }
    PostNextLink();
}

void CTrevloIEMenuExtCore::SendNextLink()
{
    LinkCommand& command = *m_pCommand;
    const CUrlTaskDlgCore& dialog = *command.pDialog;
    // Each link under a wait of its own, whatever became of the one before; "Cancel" in an
    // error dialog ends only that link's wait. Every link that was not added is told. The first
    // one the connection kept from the NAS is the one the user was adding: the box names it.
    while (command.nSent < command.links.size()) {
        const wxString link = command.links[command.nSent++];
        if (m_Ends.IsEnding()) {
            m_Ends.TellNotAdded(link, wxString(), false);
            continue;
        }
        if (!IsConnected()) {
            m_Ends.TellAddFailed(link, wxString(), RequestEnd::NotSent, wxString(), command.bNamed);
            continue;
        }
        // The NAS asked about is found again by its address before each request: one that left
        // the list meanwhile gets none. Under that box the program's end may let the command go.
        if (!FindServer(dialog.m_strHost, dialog.m_nPort)) {
            const uint64_t id = command.nId;
            m_Ends.TellNotAdded(link, IEMenuExtString(IDS_IE_NAS_UNUSABLE),
                                !std::exchange(command.bNasGoneTold, true));
            if (!IsCurrent(id))
                return;
            continue;
        }
        m_strAddRefusal.clear();
        // A link of the file-hosting site goes as a plain link.
        SendCmd_Info info =
            LinkTaskRequest(dialog, link, dialog.m_Generation, FileHostLinks::Plain);
        // The add-task replies say their failure in the program's own words; "Cancel" in that
        // dialog ends the run.
        info.completion.message = [this](const ReplyInput& in) { return ShowAddTaskFailure(in); };
        info.completion.next = ReplyNext::Next;
        auto run = std::make_shared<CQueueRun>();
        m_Session.AppendCommand(std::move(info), run.get());
        command.bInFlight = true;
        m_Session.StartQueue(*run, WaitParent::Frame, nullptr,
                             [this, run, link, id = command.nId](RunOutcome) {
                                 if (IsCurrent(id))
                                     OnLinkSent(run, link);
                             });
        return;
    }
    PostNextLink();
}

void CTrevloIEMenuExtCore::OnLinkSent(const std::shared_ptr<CQueueRun>& run, const wxString& link)
{
    LinkCommand& command = *m_pCommand;
    const uint64_t id = command.nId;
    command.bInFlight = false;
    // A link not added is noted with why: refused, lost with the connection, not answered, or
    // never sent, still queued when the user stopped its wait. Under the box that may tell it
    // the program's end may let the command go.
    const RunOutcome outcome = RunOutcome::Of(*run);
    if (run->SlotAt(0).state == SlotState::Dropped)
        m_Ends.TellNotAdded(link, IEMenuExtString(IDS_IE_WAIT_STOPPED), true);
    else if (!outcome.Succeeded())
        m_Ends.TellAddFailed(link, command.pDialog->m_strNasName, outcome.End(), m_strAddRefusal,
                             command.bNamed);
    if (!IsCurrent(id))
        return; // else the next link's request follows, from the loop
    m_Poster.PostCall([this, alive = std::weak_ptr<const bool>(m_pAlive), id] {
        if (!alive.expired() && IsCurrent(id))
            SendNextLink();
    });
}
