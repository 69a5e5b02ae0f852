#include "App/Core/Frame/MainFrameCore.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Dialogs/TaskLimits.h"
#include "App/Core/Frame/CommandOutcome.h"
#include "App/Core/Frame/NasCommands.h"
#include "App/Core/Frame/StatusTexts.h"
#include "App/Core/Frame/TaskCommands.h"
#include "App/Core/Session/ReplyReaders.h"
#include "App/Core/Session/ReplyStore.h"
#include "Common/IpcCommands.h"
#include "Common/MorvaneRegistry.h"
#include "Common/SameNas.h"
#include "Common/ServerStateDecoder.h"
#include "Common/TextHelpers.h"

#include <cstring>
#include <memory>
#include <utility>

// ----- scopes

class CMainFrameCore::BusyScope {
public:
    explicit BusyScope(CMainFrameCore& core) : m_Core(core) { ++m_Core.m_nBusy; }
    ~BusyScope() { --m_Core.m_nBusy; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    CMainFrameCore& m_Core;
};

// ----- life

CMainFrameCore::CMainFrameCore(IFrameView& view, IServerLink& link, ITimerHost& timers,
                               IDialogs& dialogs, IMessagePoster& poster,
                               CMorvaneRegistry& settings)
    : m_View(view), m_Link(link), m_Timers(timers), m_Dialogs(dialogs), m_Poster(poster),
      m_Settings(settings),
      m_Session(link, timers, dialogs, poster, *this, *this, kDefaultServerPort,
                {TIMER_RECONNECT, WAIT_END_OK, &FindReplyRule}),
      m_Tree(&poster), m_Search(m_Parts, timers)
{
}

CMainFrameCore::~CMainFrameCore() = default;

void CMainFrameCore::OnCreate()
{
    uint32_t port = m_Settings.GetInt("", "SocketPort", m_Session.GetIpcPort());
    if (port < 1 || port > 65535)
        port = kDefaultServerPort;
    m_Session.SetIpcPort(port);
    // Started every time: a second copy ends at once where one runs.
    if (m_pServerProgram)
        m_pServerProgram->Start();
    m_Session.Connect(true);
}

void CMainFrameCore::OnDestroy()
{
    m_Settings.WriteInt("", "SocketPort", m_Session.GetIpcPort());
    for (int id : {TIMER_POLL, TIMER_PROMPTS})
        m_Timers.StopTimer(id);
    m_Search.Stop();
    m_Session.Close();
}

bool CMainFrameCore::OnFrameMessage(uint32_t message, uintptr_t wParam, intptr_t lParam,
                                    intptr_t& result)
{
    result = 0;
    if (m_Session.OnMessage(message, wParam, lParam))
        return true;
    switch (message) {
    case WM_TRV_SERVERS_SYNCED: OnServersSynced(); return true;
    case WM_TRV_JOB_SELECTED: OnJobSelected(static_cast<int>(lParam)); return true;
    case WM_TRV_QUERY_SELECTED_JOB: result = OnQuerySelectedJob(); return true;
    default: return false;
    }
}

bool CMainFrameCore::OnTimer(int id)
{
    if (m_Session.OnTimer(id)) {
        if (id == TIMER_RECONNECT && !m_Session.IsConnected())
            OnNoServerListening();
        return true;
    }
    if (m_Search.OnTimer(id))
        return true;
    switch (id) {
    case TIMER_POLL:
        m_Timers.StopTimer(TIMER_POLL);
        m_Session.QueryServerList();
        m_Timers.StartTimer(TIMER_POLL, kPollIntervalMs);
        return true;
    case TIMER_PROMPTS:
        if (!IsModalDialogOpen()) {
            m_Timers.StopTimer(TIMER_PROMPTS);
            if (m_bNoServerPromptDue)
                RunNoServerPrompt();
            RunServerPrompts();
        }
        return true;
    default: return false;
    }
}

// ----- connection

void CMainFrameCore::OnConnected(bool first)
{
    if (m_pServerProgram)
        m_pServerProgram->Served();
    m_bServerFailureTold = false;
    m_strServerFailure.clear();
    if (!m_bServerFullShown)
        m_View.SetStatusPaneText(StatusPane::Message, wxString());
    m_Session.Requests().TrevloAppConnected();
    m_Session.QueryServerList();
    if (first)
        m_Session.Requests().QueryTrevloUpdate();
    m_Timers.StartTimer(TIMER_POLL, kPollIntervalMs);
}

void CMainFrameCore::OnConnectionLost()
{
    m_Tree.ForgetServers();
    m_Timers.StopTimer(TIMER_POLL);
    // A connection the server program closed before it answered anything was never had: it
    // serves all the programs it can, and the next attempt may find a place.
    m_bServerFullShown = m_Session.WasTurnedAway();
    m_View.SetStatusPaneText(StatusPane::Message,
                             GuiString(m_bServerFullShown ? IDS_SERVER_FULL : IDS_SERVER_LOST));
    // The totals of a NAS no longer shown would read as current.
    m_View.SetStatusPaneText(StatusPane::PauseTime, wxString());
    m_View.SetStatusPaneText(StatusPane::TransferTotals, wxString());
}

void CMainFrameCore::OnNoServerListening()
{
    if (!m_pServerProgram)
        return;
    // A copy that cannot run says why once, rather than being started again in silence.
    if (std::optional<ServerProgramEnd> end = m_pServerProgram->TakeFailedStart();
        end && !std::exchange(m_bServerFailureTold, true))
        m_strServerFailure =
            end->strSaid.empty()
                ? wxString::Format(GuiString(IDS_SERVER_ENDED_SILENT), end->nExitCode)
                : wxString::Format(GuiString(IDS_SERVER_ENDED), end->strSaid);
    m_pServerProgram->Start();
    if (!m_strServerFailure.empty() && !IsModalDialogOpen())
        m_Dialogs.ShowMessageBox(nullptr, std::exchange(m_strServerFailure, wxString()), wxString(),
                                 BoxIcon::Warning, BoxButtons::Ok);
}

bool CMainFrameCore::IsModalDialogOpen()
{
    return m_Session.HasWaits() || m_nPromptDepth > 0 || m_View.IsModalDialogOpen();
}

void CMainFrameCore::OnServersSynced()
{
    if (IsModalDialogOpen()) {
        m_Timers.StartTimer(TIMER_PROMPTS, kPromptRetryMs);
        return;
    }
    m_Timers.StopTimer(TIMER_PROMPTS);
    RunServerPrompts();
}

void CMainFrameCore::RunServerPrompts()
{
    if (m_nPromptDepth > 0)
        return;
    struct PromptScope {
        int& depth;
        explicit PromptScope(int& d) : depth(d) { ++depth; }
        ~PromptScope() { --depth; }
    } scope(m_nPromptDepth);

    // Every dialog below runs a message loop in which a server list may replace or remove the
    // copy, so the copy is looked up again by host and port after each one.
    for (int i = 0; i < m_Tree.GetCount(); ++i) {
        CServer* server = m_Tree.GetAt(i);
        if (!server || !server->m_nPromptsAllowed)
            continue;
        const wxString host = server->m_strHost;
        const int port = server->m_nPort;
        auto again = [&] { return m_Tree.FindServer(host, port); };
        const ChosenNas chosen = ChooseNas(m_Parts, *server);
        bool started = false;
        auto sendCredentials = [&](uint32_t command, const PasswordEntry& entry) {
            const int commandText =
                command == IPCCMD_CONFIRM_PASS ? IDS_COMMAND_LOG_IN : IDS_COMMAND_ENABLE_SERVICE;
            // The NAS that asked, found again after its prompt: the credentials go to no
            // address another client removed meanwhile.
            CServer* s = FindChosenNas(m_Parts, chosen, commandText);
            if (!s)
                return;
            s->SetUserName(entry.strUser.wc_str());
            s->SetPassword(entry.strPassword.wc_str());
            auto busy = std::make_shared<BusyScope>(*this);
            started = true;
            // Unanswered, the NAS asks again: its next list after a reconnect still wants the
            // credentials; the user hears what became of these. The next NAS's prompt comes
            // once this one's request has ended, from the loop.
            m_Session.StartDirect(
                command, WaitParent::Frame, nullptr,
                [&](CTrevloIpcClient& ipc) {
                    return command == IPCCMD_CONFIRM_PASS
                               ? ipc.ConfirmPass(host, port, entry.strUser, entry.strPassword,
                                                 entry.bRemember ? 1 : 0)
                               : ipc.EnableGMill(host, port, entry.strUser, entry.strPassword,
                                                 entry.bRemember ? 1 : 0);
                },
                {},
                [this, busy, commandText, host, port](RunOutcome outcome, int) {
                    TellNotCarriedOut(m_Parts, outcome, commandText, host, port);
                    m_Poster.PostCall([alive = std::weak_ptr<const bool>(m_pAlive), this] {
                        if (!alive.expired())
                            OnServersSynced();
                    });
                });
        };

        if (server->m_nPassPrompt) {
            PasswordEntry entry;
            if (m_Dialogs.ConfirmPassword(*server, entry)) {
                sendCredentials(IPCCMD_CONFIRM_PASS, entry);
            } else if (CServer* s = again()) {
                s->m_nPassPrompt = 0;
                s->m_nServicePrompt = 0;
            }
        } else if (server->m_nServicePrompt) {
            wxString name = server->m_strName.empty() ? host : server->m_strName;
            wxString question = wxString::Format(GuiString(IDS_ASK_ENABLE_SERVICE), name);
            if (m_Dialogs.ShowMessageBox(nullptr, question, wxString(), BoxIcon::Question,
                                         BoxButtons::OkCancel) == kDialogOk) {
                PasswordEntry entry;
                CServer* s = FindChosenNas(m_Parts, chosen, IDS_COMMAND_ENABLE_SERVICE);
                if (s && m_Dialogs.ConfirmPassword(*s, entry))
                    sendCredentials(IPCCMD_ENABLE_GMILL, entry);
            } else if (CServer* s = again()) {
                s->m_nServicePrompt = 0;
            }
        }
        if (CServer* s = again())
            s->m_nPromptsAllowed = 0;
        if (started)
            return;
    }
}

void CMainFrameCore::RefreshStatusBar()
{
    if (!m_Session.IsConnected())
        return;
    CServer* server = m_Tree.GetSelectedServer();
    if (!server) {
        // What the panes said was of a NAS no longer selected (or no longer listed): kept, it
        // would read as the state of whatever the window shows now.
        for (StatusPane pane :
             {StatusPane::TransferTotals, StatusPane::PauseTime, StatusPane::Message})
            m_View.SetStatusPaneText(pane, wxString());
        return;
    }
    int64_t first = -1, second = -1;
    server->GetV3TransferTotals(first, second);
    m_View.SetStatusPaneText(StatusPane::TransferTotals, FormatTransferTotals(first, second));
    m_View.SetStatusPaneText(StatusPane::PauseTime, FormatPauseTime(server->m_dwPauseAllTime));
    // While connected the message pane is free: it says when the NAS holds more tasks than
    // the server's lists carry, so that a cut list is not taken for the whole.
    m_View.SetStatusPaneText(StatusPane::Message,
                             FormatTaskListCut(server->m_dwTasksHeld, server->m_dwTasksShown));
}

// ----- the frame's data steps

CServer* CMainFrameCore::FindNas(const wxString& host, int port)
{
    return m_Tree.FindServer(host, port);
}

void CMainFrameCore::RenameNas(const ReplyInput& in) { RenameEditedNas(m_Tree, in); }

void CMainFrameCore::SearchAnswered(const ReplyInput& in)
{
    StoreSearchResults(in);
    m_Search.OnSearchReply();
}

void CMainFrameCore::TakeNasList(const ReplyInput& in)
{
    const CIPCCmd& reply = in.reply;
    // The totals of the selected NAS are shown again whatever the list brought.
    struct StatusBarAfter {
        CMainFrameCore& core;
        ~StatusBarAfter() { core.RefreshStatusBar(); }
    } statusBar{*this};
    // The server program serves this window: a place came free.
    if (std::exchange(m_bServerFullShown, false))
        m_View.SetStatusPaneText(StatusPane::Message, wxString());
    const std::optional<uint32_t> count = NasListCount(reply);
    if (!count)
        return;
    // Read on the connection's reader thread as a rule; here only when that one could not.
    int read = 0;
    std::unique_ptr<CServerArray> taken = m_Link.TakeServerList(reply, read);
    if (!taken)
        read = ReadServerList(reply, m_ServerList);
    if (read)
        m_Tree.SyncServers(taken ? *taken : m_ServerList);
    if (taken)
        m_Link.GiveBackServerList(std::move(taken));
    if (std::exchange(m_bFilesDue, false))
        ShowFilesOf(m_FilesTask);
    // The program's first list, or one the user asked for again, offers to add a NAS when empty.
    if (m_bFirstListTaken && !in.asked)
        return;
    m_bFirstListTaken = true;
    if (*count != 0)
        return;
    // A box already up (the notice that the saved list could not be read, which comes with the
    // greeting) is answered first: the prompt follows it rather than covering it.
    m_bNoServerPromptDue = true;
    if (IsModalDialogOpen())
        m_Timers.StartTimer(TIMER_PROMPTS, kPromptRetryMs);
    else
        RunNoServerPrompt();
}

void CMainFrameCore::RunNoServerPrompt()
{
    m_bNoServerPromptDue = false;
    // A NAS added meanwhile answers the question.
    if (m_Tree.GetCount() == 0 && m_Settings.GetInt("", "NoServerPrompt", 1) != 0 &&
        m_Dialogs.ShowNoServerDialog() && !IsModalDialogOpen())
        m_View.RunAddServerCommand();
}

void CMainFrameCore::UpdateChecked(const ReplyInput& in)
{
    const CIPCCmd& reply = in.reply;
    wxString link, version;
    if (!in.Ok() || !reply.GetParamString(IPCKEY_UPDATE_LINK, link) ||
        !reply.GetParamString(IPCKEY_UPDATE_VERSION, version)) {
        // A check that could not run is never "no update": the user who asked is told why, the
        // start's own check stays silent.
        if (in.asked)
            m_Dialogs.ShowMessageBox(nullptr,
                                     GuiString(in.hasResult && in.result == kUpdateNotConfigured
                                                   ? IDS_UPDATE_NO_HOST
                                                   : IDS_UPDATE_CHECK_FAILED),
                                     wxString(), BoxIcon::Warning, BoxButtons::Ok);
        return;
    }
    wxString text;
    if (!link.empty()) {
        // The link is opened when the balloon is clicked: only a web page is kept for that.
        m_strUpdateLink = IsWebLink(link) ? link : wxString();
        text = wxString::Format(GuiString(IDS_NEW_VERSION), version);
    } else {
        text = GuiString(IDS_NO_UPDATE);
    }
    // The start's own check stays silent where no notification can be shown; the user's own
    // question is answered all the same.
    if (m_View.ShowTrayBalloon(GuiString(IDS_APP_NAME), text) || !in.asked)
        return;
    if (link.empty() || m_strUpdateLink.empty()) {
        m_Dialogs.ShowMessageBox(
            nullptr,
            link.empty() ? text : wxString::Format(GuiString(IDS_NEW_VERSION_PLAIN), version),
            wxString(), BoxIcon::Information, BoxButtons::Ok);
        return;
    }
    // A box cannot be clicked as a balloon can: it asks whether to open the page.
    if (m_Dialogs.ShowMessageBox(nullptr, wxString::Format(GuiString(IDS_NEW_VERSION_ASK), version),
                                 wxString(), BoxIcon::Question, BoxButtons::OkCancel) == kDialogOk)
        m_View.OpenWebLink(m_strUpdateLink);
}

// ----- the frame's state

void CMainFrameCore::SetBusy(bool busy)
{
    if (busy)
        ++m_nBusy;
    else if (m_nBusy > 0)
        --m_nBusy;
}

// ----- task limits

namespace {

// A refusal is told to the user with the limit's own message.
bool AllowedOrTold(bool refused, IDialogs& dialogs)
{
    if (refused)
        dialogs.ShowMessageBox(nullptr, GuiString(IDS_TASK_LIMIT_REACHED), wxString(),
                               BoxIcon::None, BoxButtons::Ok);
    return !refused;
}

} // namespace

bool CMainFrameCore::CanAddTasks(CServer* server, int count)
{
    return server &&
           AllowedOrTold(FrameAddRefuses(*server, m_Tree.GetSelectedCategory(), count), m_Dialogs);
}

bool CMainFrameCore::CanStartTaskV1(CServer* server)
{
    return server && AllowedOrTold(LegacyStartRefuses(*server), m_Dialogs);
}

bool CMainFrameCore::CanStartTaskV2(CServer* server)
{
    return server && AllowedOrTold(HttpStartRefuses(*server), m_Dialogs);
}

// ----- selection messages

void CMainFrameCore::OnJobSelected(int /*row*/)
{
    if (!m_Session.IsConnected() || IsBusy())
        return;
    CServer* server = m_Tree.GetSelectedServer();
    const int category = m_Tree.GetSelectedCategory();
    if (!server ||
        !((category >= TRVCAT_ALL && category <= TRVCAT_COMPLETED) || category == TRVCAT_PAUSED))
        return;
    const int taskId = m_View.GetFocusedTaskId();
    const int32_t type =
        server->Generation().Is30() ? m_View.GetFocusedTaskType() : int32_t{TASK_TYPE_BT};
    const TaskOf task{server->m_strHost, server->m_nPort, taskId};
    if (taskId != -1) {
        // The list announces its selection again now and then: only another task starts over.
        if (!(task == m_FilesTask)) {
            m_FilesTask = task;
            m_eFiles = DetailFiles::Loading;
            m_bFilesDue = false;
        }
        ReplyCompletion completion;
        completion.data = [this, task](const ReplyInput& in) {
            // A query the server found too old to send is no answer: a newer one follows it.
            if (!(in.hasResult && in.result == IPCRESULT_OPERATION_DROPPED))
                OnFilesAnswered(task, !in.Ok());
        };
        completion.unanswered = [this, task](RequestEnd) { OnFilesAnswered(task, true); };
        const wxString list = TaskTypeText(type);
        m_Session.Send(
            IPCCMD_QUERY_BT_DETAIL,
            [&](CLinkRequestEncoder& requests) {
                return requests.QueryBTDetail(task.host, static_cast<uint32_t>(task.port),
                                              static_cast<uint32_t>(taskId), list);
            },
            std::move(completion));
    }
    if (type == TASK_TYPE_BT)
        m_View.ShowTaskDetail(taskId, taskId != -1 ? m_eFiles : DetailFiles::Listed);
    else
        m_View.ShowHttpTaskDetail(taskId);
}

void CMainFrameCore::OnFilesAnswered(const TaskOf& task, bool failed)
{
    const DetailFiles now = failed ? DetailFiles::Failed : DetailFiles::Listed;
    if (!(task == m_FilesTask) || m_eFiles == now)
        return;
    m_eFiles = now;
    // The server holds the files once it answers; the copy has them with the next NAS list,
    // which the answer asks for at once.
    m_bFilesDue = !failed;
    if (failed)
        ShowFilesOf(task);
}

void CMainFrameCore::ShowFilesOf(const TaskOf& task)
{
    CServer* shown = m_Tree.GetSelectedServer();
    if (task == m_FilesTask && shown &&
        IsSameNas(shown->m_strHost, shown->m_nPort, task.host, task.port) &&
        m_View.GetFocusedTaskId() == task.taskId)
        m_View.ShowTaskDetail(task.taskId, m_eFiles);
}

int CMainFrameCore::OnQuerySelectedJob()
{
    if (m_View.GetSelectedTaskCount() != 1)
        return -1;
    CServer* server = m_Tree.GetSelectedServer();
    const int category = m_Tree.GetSelectedCategory();
    if (!server)
        return -1;
    const bool v3 = server->Generation().Is30();
    if (!((category >= TRVCAT_ALL && category <= TRVCAT_COMPLETED) ||
          (category == TRVCAT_PAUSED && v3)))
        return -1;
    const int taskId = m_View.GetFirstSelectedTaskId();
    if (taskId == -1 || !server->Generation().IsModern())
        return -1;
    const CTaskInfoArray& tasks = server->m_TaskInfoArray;
    for (int i = 0; i < tasks.GetBTTaskCount(BT_LIST_ALL); ++i) {
        const CompactBTTask* task = tasks.GetBTTask(i, BT_LIST_ALL);
        if (task && task->ID == static_cast<uint32_t>(taskId))
            return task->nFileCount >= 1 ? 0 : -1;
    }
    return -1;
}
