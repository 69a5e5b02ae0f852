/*
 * Carries out the frame's task commands on the NAS selected in the tree: Run maps a command id to
 * its handler through a table, and each handler turns the list's selection into queued IPC
 * requests for that NAS. SelectTasks is the shared gate, checking the connection, the selection
 * count and the NAS, while PickChosenTasks and FindChosenTasks let a handler capture a choice
 * before a modal box or wait and find the same tasks again afterwards. ListText decides per NAS
 * generation whether a task's list allows the action and which list text the request carries.
 * RunRequests sends a batch as one command followed by a refresh of the NAS, and RunUnderWait runs
 * slow share work on a worker thread behind a wait dialog.
 */
#include "App/Core/Frame/TaskCommands.h"

#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Frame/Command.h"
#include "App/Core/Frame/CommandOutcome.h"
#include "App/Core/Frame/FrameBusy.h"
#include "App/Core/Frame/FrameParts.h"
#include "App/Core/Frame/SearchCommands.h"
#include "App/Core/Frame/StatusTexts.h"
#include "App/Core/Menus/GuiCommands.h"
#include "App/Core/Menus/MenuBarLayout.h"
#include "App/Core/Session/ReplyCompletion.h"
#include "App/Core/TaskList/JobDetail.h"
#include "Common/IpcCommands.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace {

using Busy = CFrameBusy;

// True for the categories from TRVCAT_ALL through TRVCAT_COMPLETED, which relies on those task
// lists being consecutive in the enumeration.
bool IsTaskList(int category) { return (category >= TRVCAT_ALL && category <= TRVCAT_COMPLETED); }

} // namespace

bool IsWebLink(const wxString& link)
{
    const wxString lower = link.Lower();
    return (lower.StartsWith(wxS("http://")) && lower.length() > 7) ||
           (lower.StartsWith(wxS("https://")) && lower.length() > 8);
}

// The share access is held as a shared pointer so the worker thread in OnOpenFolder can keep its
// own copy alive past the call.
CTaskCommands::CTaskCommands(const FrameParts& parts, IDialogs& dialogs, ITaskCommandHost& host,
                             std::shared_ptr<IShareAccess> share)
    : m_Parts(parts), m_Dialogs(dialogs), m_Host(host), m_pShare(std::move(share))
{
}

bool CTaskCommands::Run(int id)
{
    using C = CTaskCommands;
    // The lambdas fix the argument each id needs, such as the pause length in minutes
    // (ID_PAUSE_ALL_1_HOUR passes 60) or whether removing completed tasks asks first.
    static constexpr CommandMethod<C> kMethods[] = {
        {ID_TASK_DELETE, &C::OnDelete},
        {ID_TASK_RESTART, &C::OnRestart},
        {ID_TASK_PAUSE, &C::OnPause},
        {ID_TASK_PRIORITY_UP, [](C& c) { c.OnChangePosition(true); }},
        {ID_TASK_PRIORITY_DOWN, [](C& c) { c.OnChangePosition(false); }},
        {ID_TASK_DIAGNOSIS, &C::OnDiagnosis},
        {ID_TASK_OPEN_FOLDER, &C::OnOpenFolder},
        {IDC_TB_ACTION, &C::OnActionMenu},
        {IDC_TB_BT_FILE, &C::OnBTFileSelection},
        {ID_TASK_BT_PROPERTY, &C::OnBTProperty},
        {ID_START_ALL, [](C& c) { c.QueueGlobalTaskCommand(IPCCMD_RESUME_ALL_V3, 0); }},
        {ID_PAUSE_ALL, [](C& c) { c.QueueGlobalTaskCommand(IPCCMD_PAUSE_ALL_V3, 0); }},
        {ID_PAUSE_ALL_10_MINUTES, [](C& c) { c.QueueGlobalTaskCommand(IPCCMD_PAUSE_ALL_V3, 10); }},
        {ID_PAUSE_ALL_30_MINUTES, [](C& c) { c.QueueGlobalTaskCommand(IPCCMD_PAUSE_ALL_V3, 30); }},
        {ID_PAUSE_ALL_1_HOUR, [](C& c) { c.QueueGlobalTaskCommand(IPCCMD_PAUSE_ALL_V3, 60); }},
        {ID_PAUSE_ALL_3_HOURS, [](C& c) { c.QueueGlobalTaskCommand(IPCCMD_PAUSE_ALL_V3, 180); }},
        {ID_PAUSE_ALL_6_HOURS, [](C& c) { c.QueueGlobalTaskCommand(IPCCMD_PAUSE_ALL_V3, 360); }},
        {ID_REMOVE_ALL_COMPLETED, [](C& c) { c.OnRemoveCompleted(true); }},
        {ID_REMOVE_ALL_COMPLETED_DATA, [](C& c) { c.OnRemoveCompleted(false); }},
        {ID_TASK_FIRST_PRIORITY, [](C& c) { c.ChangeTaskPriority(wxS("top"), 1); }},
        {IDC_SEARCH_DOWNLOAD, &C::OnDownloadSearchResults},
        {ID_CHECK_UPDATES, &C::OnCheckForUpdates}};
    // The running id is swapped in and restored rather than just set, so a command run from inside
    // another (an item picked in OnActionMenu) leaves CommandText naming the outer one again when
    // it returns.
    const int outer = std::exchange(m_nCommand, id);
    const bool ran = RunCommandMethod(*this, GuiHandler::Task, id, kMethods);
    m_nCommand = outer;
    return ran;
}

int CTaskCommands::CommandText() const
{
    // Messages name the command through its GUI table row; an id without a row gives 0.
    const GuiCommand* row = FindGuiCommand(m_nCommand);
    return row ? row->text : 0;
}

wxString CTaskCommands::SelectedNasName()
{
    // A NAS no longer in the tree can still be named from the tree's kept selection; with neither,
    // the name is empty.
    if (const CServer* server = SelectedServer())
        return NasNameOf(m_Parts, server->m_strHost, server->m_nPort);
    const auto& kept = m_Parts.tree.GetKeptSelection();
    return kept ? NasNameOf(m_Parts, kept->host, kept->port) : wxString();
}

void CTaskCommands::TellNasNotListed(const wxString& nas)
{
    ::TellNasNotListed(m_Dialogs, m_Parts.session.IsConnected(), CommandText(), nas);
}

CServer* CTaskCommands::SelectedServer() { return m_Parts.tree.GetSelectedServer(); }

int CTaskCommands::SelectedCategory() { return m_Parts.tree.GetSelectedCategory(); }

void CTaskCommands::ShowSelectTask(const wxString& title)
{
    m_Dialogs.ShowMessageBox(nullptr, GuiString(IDS_SELECT_TASK), title, BoxIcon::Error,
                             BoxButtons::Ok);
}

std::optional<CTaskCommands::TaskSelection>
CTaskCommands::SelectTasks(Need need, const wxString& title, const CJobListModel::TaskPick* pick)
{
    TaskSelection selection;
    selection.list = m_Host.VisibleTaskList();
    // Without a connection there is no NAS to act on: the user hears so, never nothing.
    if (!m_Parts.session.IsConnected()) {
        // A pick carries its own NAS name, which may differ from the one selected now; without a
        // pick the selected or kept NAS is named.
        TellNasNotListed(pick && !pick->strNas.empty() ? pick->strNas : SelectedNasName());
        return std::nullopt;
    }
    if (need != Need::Any) {
        // The count comes from the pick when there is one, since the list may have changed since;
        // Need::One fails unless exactly one row counted, Need::Some only on zero, so two rows
        // fail the first and pass the second.
        const int rows = pick             ? pick->nCount
                         : selection.list ? selection.list->GetSelectedCount()
                                          : 0;
        if (need == Need::One ? rows != 1 : rows == 0) {
            ShowSelectTask(title);
            return std::nullopt;
        }
    }
    if (pick && !pick->strHost.empty()) {
        // The tasks picked before a question are the picked NAS's, whatever is selected now:
        // the list shows them only while their NAS is the one selected.
        selection.server =
            FindChosenNas(m_Parts, {pick->strHost, pick->nPort, pick->strNas}, CommandText());
        if (!selection.server)
            return std::nullopt;
        // When the picked NAS is no longer the selected one, its tasks are not in the visible
        // list, so the selection goes back without category or tasks and FindChosenTasks reports
        // the choice gone.
        if (selection.server != SelectedServer())
            return selection;
    } else {
        selection.server = SelectedServer();
        if (!selection.server)
            return std::nullopt;
    }
    // Category and tasks are read only for the NAS the list shows; a pick matches its rows by
    // identity through GetPickedTasks, a plain call takes the current selection.
    selection.category = SelectedCategory();
    if (selection.list)
        selection.tasks = pick ? selection.list->GetPickedTasks(*pick, selection.category)
                               : selection.list->GetSelectedTasks(selection.category);
    return selection;
}

CJobListModel::TaskPick CTaskCommands::PickChosenTasks()
{
    const CJobListModel* list = m_Host.VisibleTaskList();
    // Captures the choice before a modal step: the list's own pick of the rows, the NAS through
    // ChooseNas, and a display text of the names.
    CJobListModel::TaskPick pick = list ? list->PickSelection() : CJobListModel::TaskPick{};
    if (const CServer* picked = SelectedServer()) {
        const ChosenNas nas = ChooseNas(m_Parts, *picked);
        pick.strHost = nas.host;
        pick.nPort = nas.port;
        pick.strNas = nas.name;
    }
    // Named when they are gone as the rows showed them.
    if (list) {
        // Up to three names, comma-separated, then an ellipsis: five tasks a to e give "a, b, c,
        // …", a single task just its name.
        constexpr size_t kNamed = 3;
        const std::vector<SelTask_Info> tasks = list->GetSelectedTasks(SelectedCategory());
        for (size_t i = 0; i < tasks.size() && i < kNamed; ++i)
            pick.strNames += (i ? wxS(", ") : wxString()) + tasks[i].strName;
        if (tasks.size() > kNamed)
            pick.strNames += wxS(", …");
    }
    return pick;
}

std::optional<CTaskCommands::TaskSelection>
CTaskCommands::FindChosenTasks(const CJobListModel::TaskPick& pick, Need need,
                               const wxString& title)
{
    std::optional<TaskSelection> selection = SelectTasks(need, title, &pick);
    // The NAS was found but none of the picked tasks are in its list any more, or it is no longer
    // the selected NAS: the user is told by name instead of nothing happening.
    if (selection && selection->tasks.empty()) {
        TellChoiceGone(m_Dialogs, pick.strNames, pick.strNas, CommandText());
        return std::nullopt;
    }
    return selection;
}

namespace {
// A confirmed deletion from the Paused list is carried out like one from any other task list of
// the NAS, rather than silently doing nothing.
constexpr CTaskCommands::TaskLists kDeleteLists{.v20 = true, .v30 = true, .v30Paused = true};

} // namespace

bool CTaskCommands::ListText(const TaskLists& lists, NasGeneration version, int category,
                             const SelTask_Info& task, wxString& text)
{
    // Returns whether the action is allowed in this list and fills text with the list name the
    // request carries; a legacy NAS takes it from LegacyListOf and allows every category when
    // legacyList is 0, otherwise only that one.
    if (version.IsLegacy()) {
        text = LegacyListOf(category, wxS("finish"));
        return lists.legacyList == 0 || category == lists.legacyList;
    }
    // A 2.0 NAS names every task list "bt" and the HTTP category "http_ftp"; any other category,
    // or v20 off, refuses.
    if (version.Is20()) {
        if (!lists.v20)
            return false;
        if (IsTaskList(category)) {
            text = wxS("bt");
            return true;
        }
        if (category == TRVCAT_HTTP) {
            text = wxS("http_ftp");
            return true;
        }
        return false;
    }
    if (version.Is30()) {
        // A 3.0 NAS takes each task's own type as list text, which is why callers call ListText
        // again per task; allowed in the task lists with v30 and in Paused with v30Paused.
        text = task.strType;
        return (lists.v30 && IsTaskList(category)) ||
               (lists.v30Paused && category == TRVCAT_PAUSED);
    }
    // Any other generation refuses every action.
    return false;
}

void CTaskCommands::RunRequests(std::vector<SendCmd_Info>& requests, CServer& server)
{
    // The tree's copy of the NAS may be replaced under the wait: the command keeps its identity.
    CCommand command(m_Parts, CommandText(), server);
    // The task name is copied first because the info itself is moved into the command.
    for (SendCmd_Info& info : requests) {
        const wxString task = info.strTaskName;
        command.Add(std::move(info), task);
    }
    // The refresh follows the batch so the lists show the outcome; it is added even when requests
    // is empty.
    command.AddFollowUp(QueuedRequest<IPCCMD_REFRESH_SERVER>(server.m_strHost, server.m_nPort));
    command.Run();
    command.End();
}

void CTaskCommands::OnDelete()
{
    // Polls go on while the box is up and may change the rows and their selection: what is
    // deleted is what was selected when the user chose to.
    // A reconnect under the box rebuilds the list: the pick finds its tasks there by identity.
    const CJobListModel::TaskPick pick = PickChosenTasks();
    // ConfirmDelete fills removeFiles; nonzero sends 1, so the NAS removes the task's data as
    // well.
    int removeFiles = 0;
    if (!m_Host.ConfirmDelete(removeFiles, false))
        return;
    const std::optional<TaskSelection> selection = FindChosenTasks(pick, Need::Some);
    if (!selection)
        return;
    CServer* server = selection->server;
    const int category = selection->category;
    const std::vector<SelTask_Info>& tasks = selection->tasks;
    wxString listText;
    // The first task decides whether deleting is allowed in this category at all; a refusal sends
    // nothing.
    if (!ListText(kDeleteLists, server->Generation(), category, tasks.front(), listText))
        return;
    Busy busy(m_Parts.state);
    std::vector<SendCmd_Info> requests;
    // Tasks are sent last to first, and the list text is worked out again for each because a 3.0
    // NAS takes it from the task's type; rows without a task id (-1) are skipped.
    for (auto it = tasks.rbegin(); it != tasks.rend(); ++it) {
        ListText(kDeleteLists, server->Generation(), category, *it, listText);
        if (it->nTaskId == -1)
            continue;
        SendCmd_Info info = QueuedRequest<IPCCMD_DEL_TASK>(
            server->m_strHost, server->m_nPort, listText, static_cast<uint32_t>(it->nTaskId),
            removeFiles ? 1u : 0u);
        info.strTaskName = it->strName;
        requests.push_back(std::move(info));
    }
    RunRequests(requests, *server);
}

template <uint32_t Command, uint32_t LegacyCommand>
void CTaskCommands::TaskOperation(const TaskLists& lists, bool pauseNotice)
{
    // With Need::Any an empty selection passes, its tasks are empty, and only the NAS refresh is
    // sent.
    const std::optional<TaskSelection> selection = SelectTasks(Need::Any);
    if (!selection)
        return;
    Busy busy(m_Parts.state);
    CServer* server = selection->server;
    const int category = selection->category;
    const std::vector<SelTask_Info>& tasks = selection->tasks;
    std::vector<SendCmd_Info> requests;
    for (auto it = tasks.rbegin(); it != tasks.rend(); ++it) {
        if (it->nTaskId == -1)
            continue;
        // Restarting on a 3.0 NAS under a pause-all shows the remaining pause time and sends
        // nothing; the check sits in the loop, so it fires only when a selected row has a task id.
        if (pauseNotice && server->Generation().Is30() && server->m_dwPauseAllTime > 0) {
            // The same notice the status bar shows.
            m_Dialogs.ShowMessageBox(nullptr, FormatPauseTime(server->m_dwPauseAllTime),
                                     GuiString(IDS_ALERT), BoxIcon::None, BoxButtons::Ok);
            return;
        }
        wxString listText;
        // One task in a list the action does not allow cancels the whole batch, including requests
        // already built.
        if (!ListText(lists, server->Generation(), category, *it, listText))
            return;
        // A legacy NAS gets LegacyCommand, any other Command; both carry the NAS name and the list
        // text.
        SendCmd_Info info = QueuedRequestOneOf<Command, LegacyCommand>(
            server->Generation().IsLegacy() ? LegacyCommand : Command, server->m_strHost,
            server->m_nPort, server->m_strName, listText, static_cast<uint32_t>(it->nTaskId));
        info.strTaskName = it->strName;
        requests.push_back(std::move(info));
    }
    RunRequests(requests, *server);
}

void CTaskCommands::OnRestart()
{
    // Restart is allowed for a legacy NAS only from Paused, for 2.0 in any task list, and for 3.0
    // in its task lists and in Paused, with the pause notice on.
    TaskOperation<IPCCMD_START_V2_TASK, IPCCMD_START_V1_TASK>(
        {.legacyList = TRVCAT_PAUSED, .v20 = true, .v30 = true, .v30Paused = true}, true);
}

void CTaskCommands::OnPause()
{
    // Pause is allowed for a legacy NAS only from the Run list and for 2.0 and 3.0 in their task
    // lists; the 3.0 Paused list is left out.
    TaskOperation<IPCCMD_PAUSE_TASK>({.legacyList = TRVCAT_RUN, .v20 = true, .v30 = true}, false);
}

void CTaskCommands::OnChangePosition(bool up)
{
    const std::optional<TaskSelection> selection = SelectTasks(Need::One);
    if (!selection)
        return;
    CServer* server = selection->server;
    // For 3.0 the move becomes a priority change, which selects the tasks again itself.
    if (server->Generation().Is30()) {
        ChangeTaskPriority(up ? wxS("up") : wxS("down"), 1);
        return;
    }
    Busy busy(m_Parts.state);
    const int category = selection->category;
    const std::vector<SelTask_Info>& tasks = selection->tasks;
    std::vector<SendCmd_Info> requests;
    // With no task, or a row without id, nothing is queued, yet RunRequests still sends the
    // refresh.
    if (!tasks.empty() && tasks.front().nTaskId != -1) {
        wxString listText;
        // 3.0 moves a task in its queue instead (above).
        if (!ListText({.legacyList = TRVCAT_RUN, .v20 = true}, server->Generation(), category,
                      tasks.front(), listText))
            return;
        // Only a legacy NAS in the Run list or a 2.0 NAS passes the list check; UP or DOWN is
        // picked at run time from the two commands the helper accepts.
        SendCmd_Info info = QueuedRequestOneOf<IPCCMD_UP_TASK, IPCCMD_DOWN_TASK>(
            up ? IPCCMD_UP_TASK : IPCCMD_DOWN_TASK, server->m_strHost, server->m_nPort,
            server->m_strName, listText, static_cast<uint32_t>(tasks.front().nTaskId));
        info.strTaskName = tasks.front().strName;
        // The list hears which task moved once the NAS has moved it: the selection goes with it.
        if (CJobListModel* list = selection->list) {
            const int id = tasks.front().nTaskId;
            // The callback keeps a raw pointer to the list and checks the category when the reply
            // comes, so a list switched to another category meanwhile is left alone.
            info.completion.data = [list, id, up, category](const ReplyInput& reply) {
                if (reply.Ok() && list->GetCategory() == category)
                    list->NoteMoved(id, up);
            };
        }
        requests.push_back(std::move(info));
    }
    RunRequests(requests, *server);
}

void CTaskCommands::OnDiagnosis()
{
    const std::optional<TaskSelection> selection = SelectTasks(Need::One);
    if (!selection)
        return;
    CServer* server = selection->server;
    const int category = selection->category;
    const std::vector<SelTask_Info>& tasks = selection->tasks;
    wxString listText;
    // Only a NAS before 2.0 dumps a task's diagnosis.
    if (tasks.empty() || tasks.front().nTaskId == -1 ||
        !ListText({}, server->Generation(), category, tasks.front(), listText))
        return;
    // Host, port and id are copied before the direct run, which waits; its outcome goes to
    // TellNotCarriedOut with the NAS name.
    const wxString host = server->m_strHost;
    const uint32_t port = static_cast<uint32_t>(server->m_nPort);
    const uint32_t id = static_cast<uint32_t>(tasks.front().nTaskId);
    const wxString nas = NasNameOf(m_Parts, host, static_cast<int>(port));
    TellNotCarriedOut(m_Dialogs,
                      m_Parts.session.RunDirect(IPCCMD_TASK_DIAGNOSIS, WaitParent::Frame, nullptr,
                                                [&](CTrevloIpcClient& ipc) {
                                                    return ipc.TaskDiagnosis(host, port, listText,
                                                                             id);
                                                }),
                      CommandText(), nas);
}

void CTaskCommands::OnBTProperty()
{
    // Without a visible task list, and in each check after it, the command returns silently.
    if (!m_Host.VisibleTaskList())
        return;
    const std::optional<TaskSelection> selection = SelectTasks(Need::One);
    if (!selection)
        return;
    CServer* server = selection->server;
    const int category = selection->category;
    // Only the Run and Paused lists lead to this dialog.
    if (category != TRVCAT_RUN && category != TRVCAT_PAUSED)
        return;
    const std::vector<SelTask_Info>& tasks = selection->tasks;
    // A row without a task id names no task: the dialog would read and write nothing real.
    if (tasks.size() != 1 || tasks.front().nTaskId < 0)
        return;
    // v10 tells the dialog which of its two forms to use; V00 is the only other generation let
    // through, so 0.5 and later get nothing.
    const bool v10 = server->Generation() == NasGeneration::V10;
    if (!v10 && server->Generation() != NasGeneration::V00)
        return;
    // The dialog stays open while polls and other clients change the list: OK writes the task
    // it was opened on, by the number it has then.
    const CJobListModel::TaskPick pick = PickChosenTasks();
    // At OK, findTask looks the picked task up again and returns its current id, or nothing when
    // it is gone.
    const auto findTask = [this, pick]() -> std::optional<int> {
        const std::optional<TaskSelection> now = FindChosenTasks(pick, Need::One);
        if (!now)
            return std::nullopt;
        return now->tasks.front().nTaskId;
    };
    // The target carries the id as the dialog opened on it, plus the finder for the id at OK time.
    const ShareTimeTarget target{v10,      server->m_strHost,     server->m_nPort,
                                 category, tasks.front().nTaskId, findTask};
    m_Host.RunShareTimeDialog(target, *this);
}

void CTaskCommands::OnBTFileSelection()
{
    // The click may come after the selection changed, or before the NAS told the task's files:
    // the user hears which, never nothing.
    const wxString title = GuiString(IDS_JOB_BT_FILE);
    const std::optional<TaskSelection> selection = SelectTasks(Need::One, title);
    if (!selection || selection->tasks.empty())
        return;
    CServer* server = selection->server;
    const SelTask_Info& task = selection->tasks.front();
    const NasGeneration version = server->Generation();
    // Only modern generations have a file selection; older ones return silently.
    if (!version.IsModern())
        return;
    // A row without id, or a task whose file list is absent or empty, gets the not-known message
    // naming the task.
    const CBTFileInfoArray* files =
        task.nTaskId == -1 ? nullptr : FindBTFileList(*server, task.nTaskId);
    if (!files || files->GetCount() == 0) {
        m_Dialogs.ShowMessageBox(nullptr,
                                 wxString::Format(GuiString(IDS_BT_FILES_NOT_KNOWN), task.strName),
                                 title, BoxIcon::Information, BoxButtons::Ok);
        return;
    }
    CBTFileChoice choice;
    choice.SetFileInfos(*files);
    // The dialog runs its own event loop, in which polls and other clients change the list and
    // may replace the tree's copy of the NAS: the task is found again when the dialog is done.
    const CJobListModel::TaskPick pick = PickChosenTasks();
    // Host and port are copied before the dialog because the server pointer may not survive its
    // event loop.
    const wxString host = server->m_strHost;
    const int port = server->m_nPort;
    if (!m_Host.RunBTFileDialog(choice))
        return;
    // Need::Any suffices because FindChosenTasks already reports an empty result; the id is taken
    // from this fresh lookup, not from the row shown when the dialog opened.
    const std::optional<TaskSelection> chosen = FindChosenTasks(pick, Need::Any);
    if (!chosen || chosen->tasks.front().nTaskId == -1)
        return;
    const int taskId = chosen->tasks.front().nTaskId;
    // A 3.0 request names the BT task as the refreshed server knows it; 2.0 needs no name.
    const wxString name = version.Is30() ? BTTaskName(*chosen->server, taskId) : wxString();
    Busy busy(m_Parts.state);
    const uint32_t id = static_cast<uint32_t>(taskId);
    std::vector<SendCmd_Info> requests;
    if (version.Is20())
        requests = choice.StateRequestsV2(host, port, id);
    else
        requests.push_back(choice.StateRequestV3(host, port, id, name));
    // Nothing switched on a "2.0" NAS: nothing to send and no wait to show.
    if (requests.empty())
        return;
    // The state changes and a BT file query go into one queue run, so the file list is read again
    // after the changes and the whole batch shares one wait and one report.
    CQueueRun run;
    for (SendCmd_Info& info : requests)
        m_Parts.session.AppendCommand(std::move(info), &run);
    SendCmd_Info query = QueuedRequest<IPCCMD_QUERY_BT_FILES>(host, port, id, 1);
    m_Parts.session.AppendCommand(std::move(query), &run);
    TellNotCarriedOut(m_Parts, m_Parts.session.RunQueue(run, WaitParent::Frame), CommandText(),
                      host, port);
}

void CTaskCommands::OnActionMenu()
{
    // The pop-up is a guarded command's, as each of its items is: they run here at once.
    const int chosen = m_Host.TrackActionMenu(NasActionMenu());
    // 0 means the menu was dismissed; otherwise the item runs nested, and Run restores this
    // command's id afterwards.
    if (chosen != 0)
        Run(chosen);
}

void CTaskCommands::OnOpenFolder()
{
    const wxString title = GuiString(IDS_JOB_EXPLORE_TITLE);
    const std::optional<TaskSelection> selection = SelectTasks(Need::One, title);
    if (!selection)
        return;
    CJobListModel* list = selection->list;
    CServer* server = selection->server;
    const int category = selection->category;
    const std::vector<SelTask_Info>& tasks = selection->tasks;
    if (tasks.empty())
        return;
    const NasGeneration version = server->Generation();
    wxString listText;
    // Legacy always gets a list text, 2.0 only from its allowed lists, 3.0 the task's type; any
    // other generation stops here.
    if (version.IsLegacy()) {
        ListText({}, version, category, tasks.front(), listText);
    } else if (version.Is20()) {
        if (!ListText({.v20 = true}, version, category, tasks.front(), listText))
            return;
    } else if (version.Is30()) {
        listText = tasks.front().strType;
    } else {
        return;
    }
    if (tasks.front().nTaskId == -1)
        return;
    // The wait below lets polls change the rows: the task's source is read as it was chosen.
    wxString source;
    list->GetSelectedTaskSource(source);

    uint32_t result = IPCRESULT_UNKNOWN;
    wxString jobFolder;
    // The NAS of the task, found again after the wait: its host and credentials make the path.
    const ChosenNas chosen = ChooseNas(m_Parts, *server);
    const wxString& nas = chosen.name;
    {
        Busy busy(m_Parts.state);
        const wxString host = server->m_strHost;
        const uint32_t port = static_cast<uint32_t>(server->m_nPort);
        const uint32_t id = static_cast<uint32_t>(tasks.front().nTaskId);
        ReplyCompletion folder;
        // Only an answered, successful reply fills jobFolder.
        folder.data = [&](const ReplyInput& in) {
            if (in.Ok())
                in.reply.GetParamString(IPCKEY_FOLDER, jobFolder);
        };
        const RunOutcome outcome = m_Parts.session.RunDirect(
            IPCCMD_QUERY_JOB_FOLDER, WaitParent::Frame, nullptr,
            [&](CTrevloIpcClient& ipc) { return ipc.QueryJobFolder(host, port, listText, id); },
            nullptr, folder);
        // The connection failed it, or the user stopped it: told so once, rather than as a
        // folder the NAS refused.
        if (!outcome.Answered()) {
            TellNotCarriedOut(m_Dialogs, outcome, CommandText(), nas);
            return;
        }
        // An answered reply's result: 0 is success, anything else a refusal by the NAS.
        result = outcome.Result();
    }
    if (result == 0) {
        // The NAS is found again by identity after the wait, as the pointer taken before may be
        // stale; a vanished NAS ends the command.
        server = FindChosenNas(m_Parts, chosen, CommandText());
        if (!server)
            return;
    }
    if (result != 0) {
        // IPCRESULT_OPERATION_FAILED gets the failure text with an empty title, other refusals the
        // command's title.
        m_Dialogs.ShowMessageBox(nullptr, GuiString(IDS_JOB_EXPLORE_FAILED),
                                 result == IPCRESULT_OPERATION_FAILED ? wxString() : title,
                                 BoxIcon::Error, BoxButtons::Ok);
        return;
    }

    FolderLocation location;
    // The path is built from the host, the NAS's job folder, the folder part of the task source
    // and the user name; failing to build it gives the same failure message.
    if (!BuildFolderLocation(server->m_strHost, jobFolder, FolderNamePart(source),
                             server->m_strUserName, location)) {
        m_Dialogs.ShowMessageBox(nullptr, GuiString(IDS_JOB_EXPLORE_FAILED), title, BoxIcon::Error,
                                 BoxButtons::Ok);
        return;
    }

    // The share's checks and the file manager's start take seconds on a slow network: they run
    // off the GUI thread, on copies, while the wait dialog keeps the window alive.
    struct Outcome {
        bool bShareOpen = false; // the share answered with these credentials
        bool bOpened = false;
        wxString strTarget;
        wxString strNotOpened; // what the user is told when no file manager opens the target
    };
    // The outcome is shared with the worker so it stays alive if the user ends the wait before the
    // worker returns.
    auto outcome = std::make_shared<Outcome>();
    std::vector<wxString> candidates;
    if (!location.strTask.empty())
        candidates.push_back(location.strTask);
    // Candidates run from the task's own folder outward, the share last, so the first reachable
    // one is the nearest.
    candidates.insert(candidates.end(), location.folders.begin(), location.folders.end());
    const wxString shareRoot = location.strShare;
    const wxString user = server->m_strUserName;
    const wxString password = server->m_strPassword;
    // Everything the worker touches is copied here, so the server pointer is never used off the
    // GUI thread.
    std::shared_ptr<IShareAccess> share = m_pShare;
    // The texts are looked up here, on the GUI thread.
    const wxString failed = GuiString(IDS_JOB_EXPLORE_FAILED);
    const wxString noFileManager = GuiString(IDS_JOB_NO_FILE_MANAGER);
    bool finished = false;
    {
        Busy busy(m_Parts.state);
        finished = RunUnderWait([=](const std::function<bool()>& stillWanted) {
            // A share that does not answer to these credentials leaves the target empty, which is
            // reported below as the failure message.
            if (share->Stat(shareRoot, user, password) != 0)
                return;
            outcome->bShareOpen = true;
            // The nearest folder that is there and open to the user, as the server sees it; the
            // share at worst (the candidates end with it).
            for (const wxString& candidate : candidates) {
                const int found = share->Stat(candidate, user, password);
                if (found == 0) {
                    outcome->strTarget = candidate;
                    break;
                }
                // Only not-found or no-access climbs to the next folder; any other error, or the
                // wait being closed, stops with no target.
                const bool climb =
                    found == IShareAccess::kNotFound || found == IShareAccess::kNoAccess;
                if (!climb || !stillWanted())
                    return;
            }
            if (outcome->strTarget.empty() || !stillWanted())
                return;
            // The text for a missing file manager is built before Open and handed to it together
            // with the target.
            outcome->strNotOpened =
                failed + wxS("\n\n") + wxString::Format(noFileManager, outcome->strTarget);
            outcome->bOpened = share->Open(outcome->strTarget, outcome->strNotOpened);
        });
    }
    // The user closed the wait or no thread could start: nothing more is said.
    if (!finished)
        return;
    if (outcome->strTarget.empty()) {
        m_Dialogs.ShowMessageBox(nullptr, GuiString(IDS_JOB_EXPLORE_FAILED), title, BoxIcon::Error,
                                 BoxButtons::Ok);
        return;
    }
    // The share answered but no file manager opened the target: the prepared text is shown without
    // a title.
    if (!outcome->bOpened)
        m_Dialogs.ShowMessageBox(nullptr, outcome->strNotOpened, wxString(), BoxIcon::Error,
                                 BoxButtons::Ok);
}

bool CTaskCommands::RunUnderWait(std::function<void(const std::function<bool()>&)> work)
{
    // pWait is cleared under the lock once the modal loop returns, so the detached thread never
    // posts to a destroyed dialog and stillWanted turns false from then on.
    struct Shared {
        std::mutex lock;
        IWaitDialog* pWait = nullptr; // null once the wait has ended
        bool bFinished = false;
    };
    auto shared = std::make_shared<Shared>();
    std::unique_ptr<IWaitDialog> wait = m_Dialogs.CreateWaitDialog(WaitParent::Frame, nullptr);
    // Without a wait dialog the work never runs and false is returned.
    if (!wait)
        return false;
    shared->pWait = wait.get();
    try {
        // The thread is detached and holds the shared state and the work by value, so neither
        // depends on this call's frame staying alive.
        std::thread([shared, work = std::move(work)] {
            work([&shared] {
                std::lock_guard lock(shared->lock);
                return shared->pWait != nullptr;
            });
            std::lock_guard lock(shared->lock);
            shared->bFinished = true;
            if (shared->pWait)
                shared->pWait->PostClose(WAIT_END_OK);
        }).detach();
    } catch (const std::exception&) {
        // A thread that cannot be created throws std::system_error, caught here; the wait is never
        // shown.
        return false;
    }
    // Blocks in the dialog's loop until the worker posts WAIT_END_OK or the user ends the wait.
    wait->RunModal();
    std::lock_guard lock(shared->lock);
    shared->pWait = nullptr;
    // True only if the work had finished before this lock was taken; a worker finishing later sets
    // bFinished with no one left to read it.
    return shared->bFinished;
}

void CTaskCommands::QueueGlobalTaskCommand(uint32_t type, uint32_t value)
{
    // Acts on the NAS selected now, without a pick, since no box comes between choosing and
    // sending.
    CServer* server = SelectedServer();
    if (!server || !m_Parts.session.IsConnected()) {
        TellNasNotListed(SelectedNasName());
        return;
    }
    Busy busy(m_Parts.state);
    // Pause-all carries value as minutes (the table passes 60 for one hour and 0 for the plain
    // command), while resume-all takes no argument.
    std::vector<SendCmd_Info> requests;
    // Resuming all takes no argument.
    requests.push_back(type == IPCCMD_RESUME_ALL_V3
                           ? QueuedRequest<IPCCMD_RESUME_ALL_V3>(server->m_strHost, server->m_nPort)
                           : QueuedRequestOneOf<IPCCMD_PAUSE_ALL_V3, IPCCMD_REMOVE_ALL_V3>(
                                 type, server->m_strHost, server->m_nPort, value));
    RunRequests(requests, *server);
}

void CTaskCommands::ChangeTaskPriority(const wxString& operation, uint32_t value)
{
    // Each selected task with an id gets the same operation and value along with its type; an
    // empty selection sends only the refresh.
    const std::optional<TaskSelection> selection = SelectTasks(Need::Any);
    if (!selection)
        return;
    Busy busy(m_Parts.state);
    CServer* server = selection->server;
    const std::vector<SelTask_Info>& tasks = selection->tasks;
    std::vector<SendCmd_Info> requests;
    for (auto it = tasks.rbegin(); it != tasks.rend(); ++it) {
        if (it->nTaskId == -1)
            continue;
        SendCmd_Info info = QueuedRequest<IPCCMD_CHANGE_PRIORITY_V3>(
            server->m_strHost, server->m_nPort, static_cast<uint32_t>(it->nTaskId), it->strType,
            operation, value);
        requests.push_back(std::move(info));
    }
    RunRequests(requests, *server);
}

void CTaskCommands::OnRemoveCompleted(bool ask)
{
    // The NAS is captured before the box; ID_REMOVE_ALL_COMPLETED asks, while
    // ID_REMOVE_ALL_COMPLETED_DATA skips the box and keeps removeFiles at 1, so the data is
    // removed too.
    const CServer* asked = SelectedServer();
    if (!asked) {
        TellNasNotListed(SelectedNasName());
        return;
    }
    const ChosenNas chosen = ChooseNas(m_Parts, *asked);
    int removeFiles = 1;
    if (ask && !m_Host.ConfirmDelete(removeFiles, true))
        return;
    // Confirmed for the NAS selected then, whatever is selected now.
    CServer* server = FindChosenNas(m_Parts, chosen, CommandText());
    if (!server)
        return;
    Busy busy(m_Parts.state);
    std::vector<SendCmd_Info> requests;
    // Remove-all goes through the same helper as pause-all; its value is 1 to remove the files, 0
    // to keep them.
    requests.push_back(QueuedRequestOneOf<IPCCMD_PAUSE_ALL_V3, IPCCMD_REMOVE_ALL_V3>(
        IPCCMD_REMOVE_ALL_V3, server->m_strHost, server->m_nPort, removeFiles ? 1u : 0u));
    RunRequests(requests, *server);
}

void CTaskCommands::OnDownloadSearchResults()
{
    CServer* server = SelectedServer();
    // Only a 3.0 NAS on its BT search list downloads results; otherwise the click does nothing.
    if (!server || SelectedCategory() != TRVCAT_BT_SEARCH || !server->Generation().Is30())
        return;
    CJobListModel* list = m_Host.VisibleTaskList();
    std::vector<SendCmd_Info> requests;
    if (list)
        for (const CJobBaseData* row : list->GetSelectedRowData()) {
            // Only search-result rows carry a link; other selected rows are skipped.
            if (row->Kind() != JobRowKind::Search)
                continue;
            const auto* result = static_cast<const CSearchResultJobData*>(row);
            SendCmd_Info info = QueuedRequest<IPCCMD_DOWNLOAD_SEARCHED_BT>(
                server->m_strHost, server->m_nPort, result->strLink, result->strName);
            // Each reply marks the results of its own request's link; one that failed leaves
            // them as they were.
            CSvrTreeModel& tree = m_Parts.tree;
            // The tree is captured by reference and the host, port and link by value, so the reply
            // still finds its results after the selection changes.
            info.completion.data = [&tree, host = server->m_strHost, port = server->m_nPort,
                                    link = result->strLink](const ReplyInput& reply) {
                if (reply.Ok())
                    CSearchCommands::MarkDownloaded(tree, host, port, link);
            };
            requests.push_back(std::move(info));
        }
    // With no search row selected, the select-task error appears under the generic error title.
    if (requests.empty()) {
        ShowSelectTask(GuiString(IDS_ERROR));
        return;
    }
    Busy busy(m_Parts.state);
    RunRequests(requests, *server);
}

void CTaskCommands::OnCheckForUpdates()
{
    // The user's own question: its answer is told even where no notification shows, and so is
    // why none can come.
    IDialogs& dialogs = m_Dialogs;
    auto notChecked = [&dialogs](int why) {
        dialogs.ShowMessageBox(nullptr, GuiString(why), wxString(), BoxIcon::Warning,
                               BoxButtons::Ok);
    };
    // Sent straight through Send rather than as a queued Busy command.
    ReplyCompletion completion = ReplyCompletion::Asked();
    // An unanswered request says why: a lost connection gets its own text, every other end the
    // not-connected text.
    completion.unanswered = [notChecked](RequestEnd end) {
        notChecked(end == RequestEnd::Lost ? IDS_UPDATE_CONNECTION_LOST : IDS_UPDATE_NOT_CONNECTED);
    };
    m_Parts.session.Send(
        IPCCMD_QUERY_TREVLO_UPDATE,
        [](CLinkRequestEncoder& requests) { return requests.QueryTrevloUpdate(); },
        std::move(completion));
}
