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
#include "Common/UserDataFolder.h"

namespace {

// What the program does with a reply no request of its own gave a completion for: a NAS list
// asked for at a reconnection updates the NAS, and share folders or accounts whose caller stopped
// waiting are kept all the same. Nothing else follows.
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
      m_ListFolder(&PrepareUserDataFolder)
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
        m_Session.CloseWaits(SessionWait::Connect, WAIT_END_CANCEL);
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
    m_Session.CloseWaits(SessionWait::Connect, WAIT_END_OK);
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
            m_Session.CloseWaits(SessionWait::ServerList, WAIT_END_CANCEL);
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
    m_Session.CloseWaits(SessionWait::ServerList, WAIT_END_OK);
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

RunOutcome CTrevloIEMenuExtCore::RunOne(SendCmd_Info info)
{
    // The add-task replies say their failure in the program's own words; "Cancel" in that
    // dialog ends the run.
    if (info.nCommand == IPCCMD_ADD_V1_HTTP_TASK || info.nCommand == IPCCMD_ADD_V2_HTTP_TASK)
        info.completion.message = [this](const ReplyInput& in) { return ShowAddTaskFailure(in); };
    info.completion.next = ReplyNext::Next;
    return m_Session.RunOne(std::move(info), WaitParent::Frame);
}

// ----- the NAS list

int CTrevloIEMenuExtCore::CountUsableServers() const
{
    int count = 0;
    for (const auto& server : m_Servers)
        count += IsUsableServer(server.get()) ? 1 : 0;
    return count;
}

bool CTrevloIEMenuExtCore::RefreshServersWithWait()
{
    if (!IsConnected())
        return false;
    auto slot = std::make_shared<ReplySlot>();
    slot->state = SlotState::Outstanding;
    m_pListSlot = slot;
    m_nSettleRounds = kIESettleRounds;
    SendListRequest(true);
    // A list that cannot come ends the wait from its completion, which runs inside it.
    m_Session.RunWait(SessionWait::ServerList, WaitParent::Frame, nullptr);
    m_Timers.StopTimer(IETIMER_SETTLE);
    const bool answered = m_pListSlot && m_pListSlot->state == SlotState::Answered;
    if (m_pListSlot && m_pListSlot->IsOpen())
        m_pListSlot->Fail(SlotState::Stopped);
    m_pListSlot.reset();
    return answered;
}

// ----- the URL dialog's requests

uint32_t CTrevloIEMenuExtCore::GetShareFolders(const ServerRequest& request)
{
    // The dialog reads a failure as no folders, and the link's own outcome tells the rest.
    return RunOne(QueuedRequest<IPCCMD_GET_SHARE_FOLDER>(request.strHost, request.nPort)).Result();
}

uint32_t CTrevloIEMenuExtCore::QueryAccounts(const ServerRequest& request)
{
    return RunOne(QueuedRequest<IPCCMD_QUERY_ACCOUNT>(request.strHost, request.nPort)).Result();
}

intptr_t CTrevloIEMenuExtCore::RequestShareFolders(const wxString& host, int port)
{
    return GetShareFolders(ServerRequest{host, port});
}

intptr_t CTrevloIEMenuExtCore::RequestAccounts(const wxString& host, int port)
{
    return QueryAccounts(ServerRequest{host, port});
}

// ----- links

void CTrevloIEMenuExtCore::WaitIdle() { m_Timers.StartTimer(IETIMER_IDLE, kIEIdleExitMs); }

void CTrevloIEMenuExtCore::AddUrl(const wxString& link)
{
    m_Timers.StopTimer(IETIMER_IDLE);
    if (m_bEnding) {
        TellNotAdded(link, wxString(), false);
        return;
    }
    m_PendingLinks.push_back(link);
    if (!m_bFlowRunning && !m_bFlowPosted)
        m_bFlowPosted = m_Poster.PostFrameMessage(WM_TRV_ADD_URL, 0, 0);
}

void CTrevloIEMenuExtCore::OnAddUrlRequest()
{
    m_bFlowPosted = false;
    // A link that came while a flow runs waits for it; the running flow takes it next.
    if (m_bFlowRunning)
        return;
    m_bFlowRunning = true;
    do {
        while (!m_PendingLinks.empty()) {
            const wxString link = m_PendingLinks.front();
            m_PendingLinks.pop_front();
            RunAddUrl(link);
        }
        // Links that come while that box is up are taken after it.
        TellUnconnected();
    } while (!m_PendingLinks.empty());
    m_bFlowRunning = false;
    WaitIdle();
}

void CTrevloIEMenuExtCore::EndFlows()
{
    m_bEnding = true;
    for (const wxString& link : m_PendingLinks)
        TellNotAdded(link, wxString(), false);
    m_PendingLinks.clear();
}

bool CTrevloIEMenuExtCore::WaitForFirstConnection()
{
    if (IsConnected() || m_bFirstConnectOver)
        return IsConnected();
    m_Timers.StartTimer(IETIMER_FIRST_CONNECT, kIEFirstConnectMs);
    m_Session.RunWait(SessionWait::Connect, WaitParent::Frame, nullptr);
    m_Timers.StopTimer(IETIMER_FIRST_CONNECT);
    m_bFirstConnectOver = true;
    return IsConnected();
}

void CTrevloIEMenuExtCore::ShowMessage(const wxString& text)
{
    m_Dialogs.ShowMessageBox(nullptr, text, IEMenuExtString(IDS_IE_APP_NAME), BoxIcon::None,
                             BoxButtons::Ok);
}

void CTrevloIEMenuExtCore::TellLinkNotTaken(const wxString& text)
{
    m_NotTaken.push_back(text);
    ShowMessage(text);
}

void CTrevloIEMenuExtCore::TellNotAdded(const wxString& link, const wxString& said, bool show)
{
    if (m_bEnding) {
        m_NotTaken.push_back(LinkNotAddedText(link, IEMenuExtString(IDS_IE_PROGRAM_ENDED)));
        return;
    }
    m_NotTaken.push_back(LinkNotAddedText(link, said));
    if (show)
        ShowMessage(said);
}

void CTrevloIEMenuExtCore::TellNotConnected(const wxString& link)
{
    TellNotAdded(link, IEMenuExtString(IDS_IE_NO_ANSWER), false);
    if (!m_bEnding)
        m_Unconnected.push_back({link, false});
}

void CTrevloIEMenuExtCore::TellLostWhileAdding(const wxString& link)
{
    TellNotAdded(link, IEMenuExtString(IDS_IE_CONNECTION_LOST), false);
    if (!m_bEnding)
        m_Unconnected.push_back({link, false, true});
}

void CTrevloIEMenuExtCore::TellLostInFlight(const wxString& link)
{
    if (m_bEnding) {
        TellNotAdded(link, wxString(), false);
        return;
    }
    m_NotTaken.push_back(LinkMayNotBeAddedText(link));
    m_Unconnected.push_back({link, true});
}

void CTrevloIEMenuExtCore::TellUnconnected()
{
    std::vector<UnconnectedLink> untold;
    untold.swap(m_Unconnected);
    if (untold.empty() || m_bEnding)
        return;
    std::vector<wxString> links;
    bool unsure = false;
    wxString text = IEMenuExtString(IDS_IE_NOT_CONNECTED);
    for (const UnconnectedLink& entry : untold) {
        links.push_back(entry.link);
        unsure = unsure || entry.sent;
        // Whether a link whose request had gone out was added only the NAS knows, and the link
        // whose dialog was up is the one the user was adding: each is named (one at most of
        // either for each connection lost).
        if (entry.sent)
            text += "\n\n" + LinkMayNotBeAddedText(entry.link);
        else if (entry.whileAdding)
            text += "\n\n" + LinkNotAddedText(entry.link, IEMenuExtString(IDS_IE_CONNECTION_LOST));
    }
    // One link is the one the user just chose; more are listed where the user can find them.
    if (links.size() > 1)
        text += "\n\n" + ListedLinksText(links, m_ListFolder, unsure);
    ShowMessage(text);
}

void CTrevloIEMenuExtCore::TellAddFailed(const wxString& link, RequestEnd end, bool& named)
{
    if (!m_strAddRefusal.empty() || m_bEnding || end == RequestEnd::Answered) {
        TellNotAdded(link, m_strAddRefusal, false);
    } else if (end == RequestEnd::Lost) {
        TellLostInFlight(link);
        named = true;
    } else if (end == RequestEnd::Stopped) {
        // The user stopped the wait: the request went out, and the NAS may still add it.
        m_NotTaken.push_back(LinkUnansweredText(link));
        ShowMessage(m_NotTaken.back());
    } else if (!named) {
        TellLostWhileAdding(link);
        named = true;
    } else {
        TellNotConnected(link);
    }
}

void CTrevloIEMenuExtCore::RunAddUrl(const wxString& given)
{
    wxString link = given;
    const wxString refused = RefuseLink(link);
    if (!refused.empty()) {
        TellLinkNotTaken(refused);
        return;
    }
    // A link given at start-up may come before the server program, started with us, listens;
    // one that could not be started is not waited for.
    if (GetConnectionState() == CONNECTION_NOT_YET && m_strMissingServer.empty())
        WaitForFirstConnection();
    if (!IsConnected()) {
        if (!m_strMissingServer.empty() && !m_bEnding)
            TellLinkNotTaken(
                wxString::Format(IEMenuExtString(IDS_IE_NO_SERVER_PROGRAM), m_strMissingServer));
        else
            TellNotConnected(link);
        return;
    }
    if (!RefreshServersWithWait()) {
        // Not connected any more, or the user stopped the wait.
        if (!IsConnected())
            TellNotConnected(link);
        else
            TellNotAdded(link, IEMenuExtString(IDS_IE_WAIT_STOPPED), false);
        return;
    }
    if (CountUsableServers() == 0) {
        TellNotAdded(link, IEMenuExtString(IDS_IE_NO_ACTIVE_SERVER), true);
        return;
    }
    RunAddLinkFlow(link);
}

void CTrevloIEMenuExtCore::RunAddLinkFlow(const wxString& link)
{
    m_Ui.ApplyLanguage();
    CUrlTaskDlgCore dialog(*this);
    dialog.m_strUrl = link;
    dialog.m_nChooseNas = 1;
    dialog.m_bStayOnTop = true;
    dialog.m_bQuietWithoutNas = true;
    while (m_Ui.RunUrlTaskDialog(dialog)) {
        // A batch goes only to the generations that take one: refused, it comes back in the
        // dialog as typed, on the NAS it was meant for, whose layout then shows its tick.
        const wxString batchRefusal = BatchRefusal(dialog, dialog.m_Generation);
        if (batchRefusal.empty()) {
            SendLinks(dialog);
            return;
        }
        ShowMessage(batchRefusal);
        if (m_bEnding) {
            TellNotAdded(link, wxString(), false);
            return;
        }
        dialog.m_strPreferredHost = dialog.m_strHost;
        dialog.m_nPreferredPort = dialog.m_nPort;
    }
    // The user's Cancel is the user's choice; a dialog that ended by itself, or that the
    // program's end closed, did not add the link. Ended with the connection, it is told with
    // the links that connection kept from the NAS, in their one box and file.
    if (m_bEnding) {
        TellNotAdded(link, wxString(), false);
    } else if (dialog.EndedByItself() && !IsConnected()) {
        TellLostWhileAdding(link);
    } else if (dialog.EndedByItself()) {
        const int said = dialog.GetEndMessage();
        const wxString text = said != 0 ? GuiString(said) : IEMenuExtString(IDS_IE_NAS_UNUSABLE);
        // Told only when the dialog said nothing itself.
        TellNotAdded(link, text, said == 0);
    }
}

void CTrevloIEMenuExtCore::SendLinks(const CUrlTaskDlgCore& dialog)
{
    const NasGeneration version = dialog.m_Generation;
    const bool legacy = version.IsLegacy();
    // A link of the file-hosting site goes as a plain link.
    auto record = [&](const wxString& link) {
        return LinkTaskRequest(dialog, link, version, FileHostLinks::Plain);
    };
    if (!legacy && !version.IsModern()) {
        TellNotAdded(dialog.m_strUrl, IEMenuExtString(IDS_IE_NAS_UNUSABLE), true);
        return;
    }
    // Each link under a wait of its own, whatever became of the one before; "Cancel" in an
    // error dialog ends only that link's wait. Every link that was not added is told. The first
    // one the connection kept from the NAS is the one the user was adding: the box names it.
    bool named = false;
    for (const wxString& link : dialog.Links()) {
        if (m_bEnding) {
            TellNotAdded(link, wxString(), false);
            continue;
        }
        if (!IsConnected()) {
            if (named)
                TellNotConnected(link);
            else
                TellLostWhileAdding(link);
            named = true;
            continue;
        }
        m_strAddRefusal.clear();
        // A link not added is noted with why: refused, lost with the connection or not
        // answered.
        const RunOutcome outcome = RunOne(record(link));
        if (!outcome.Succeeded())
            TellAddFailed(link, outcome.End(), named);
    }
}
