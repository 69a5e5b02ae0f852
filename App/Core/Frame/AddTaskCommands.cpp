#include "App/Core/Frame/AddTaskCommands.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Dialogs/TorrentFile.h"
#include "App/Core/Frame/Command.h"
#include "App/Core/Frame/CommandOutcome.h"
#include "App/Core/Frame/FrameBusy.h"
#include "App/Core/Frame/FrameParts.h"
#include "App/Core/Session/ReplyReaders.h"
#include "Common/IpcCommands.h"
#include "Common/SameNas.h"
#include "Common/Server.h"

#include <wx/filename.h>
#include <wx/translation.h>

namespace {

using Busy = CFrameBusy;

constexpr uint32_t kNoTaskId = 0xFFFFFFFF;

// What the user is told when the NAS an addition was for has left the list: which NAS (its name,
// else its address), and what was not added (`what` when it is one thing, else how many).
wxString NasGoneText(const wxString& host, int port, const wxString& nasName, const wxString& what,
                     int64_t count, int manyId)
{
    const wxString nas = !nasName.empty() ? nasName : wxString::Format("%s:%d", host, port);
    return count == 1 ? wxString::Format(GuiString(IDS_NAS_GONE), nas, what)
                      : wxString::Format(GuiString(manyId), nas, static_cast<long long>(count));
}

} // namespace

std::vector<wxString> FilesOfAddedTorrent(const wxString& localPath,
                                          const std::vector<wxString>& replyFiles)
{
    if (replyFiles.empty() || localPath.empty())
        return replyFiles;
    TorrentContent content;
    if (ReadTorrentFile(localPath, content) == TorrentReadResult::Ok &&
        content.files.size() > replyFiles.size())
        return content.files;
    return replyFiles;
}

CAddTaskCommands::CAddTaskCommands(const FrameParts& parts, IAddTaskUi& ui, ITaskDialogHost& host)
    : m_Parts(parts), m_Ui(ui), m_Host(host)
{
}

// ----- added torrents

ReplyCompletion CAddTaskCommands::AddedTorrentCompletion(const wxString& host, int port,
                                                         const wxString& path)
{
    // The reply names no NAS: its request knows which.
    ReplyCompletion completion;
    completion.data = [this, host, port, path](const ReplyInput& in) {
        AddedTorrent added{host, port, path, wxString(), {}};
        if (!in.Ok() || !in.reply.GetParamString(IPCKEY_TORRENT_NAME, added.strName))
            return;
        added.files = ReadTextList(in.reply);
        m_AddedTorrents.push_back(std::move(added));
    };
    return completion;
}

std::vector<CAddTaskCommands::AddedTorrent>
CAddTaskCommands::TakeAddedTorrents(const wxString& host, int port)
{
    std::vector<AddedTorrent> taken;
    auto keep = m_AddedTorrents.begin();
    for (auto it = m_AddedTorrents.begin(); it != m_AddedTorrents.end(); ++it) {
        if (IsSameNas(it->strHost, it->nPort, host, port))
            taken.push_back(std::move(*it));
        else
            *keep++ = std::move(*it);
    }
    m_AddedTorrents.erase(keep, m_AddedTorrents.end());
    return taken;
}

// ----- chooser

void CAddTaskCommands::OnAddDownloadTask()
{
    CServer* server = m_Parts.tree.GetSelectedServer();
    if (!server)
        return;
    const NasGeneration version = server->Generation();
    if (version == NasGeneration::V05 || version.Is30()) {
        AddTorrentTasks(0);
        return;
    }
    // Left: 0.0, 1.0 and 2.0, which ask how to add; nothing for a generation not known.
    if (!version.IsKnown())
        return;
    // An old generation counts every task against one limit: at it no kind of task can be added,
    // so the user hears so before choosing one, not after.
    if (version.IsLegacy() && !m_Parts.state.CanStartTaskV1(server))
        return;
    ChooseTaskKind(0);
}

void CAddTaskCommands::ChooseTaskKind(int chooseNas)
{
    // The NAS selected as the user asked, whatever the tree selects once a kind is chosen.
    std::optional<ChosenNas> asked;
    if (chooseNas == 0)
        if (const CServer* selected = m_Parts.tree.GetSelectedServer())
            asked = ChooseNas(m_Parts, *selected);
    for (;;) {
        int choice = 0;
        if (!m_Ui.ChooseNewJob(choice))
            return;
        int added = 0;
        if (choice == NEWJOB_LINK)
            added = AddLinkTasks(chooseNas);
        else if (choice == NEWJOB_BT)
            added = AddTorrentTasks(chooseNas, asked ? &*asked : nullptr);
        if (added != 0)
            return;
    }
}

// ----- torrents

bool CAddTaskCommands::RunQueued(CQueueRun& run, const wxString& host, int port)
{
    // Named before the run: a lost connection empties the tree before the user is told.
    const wxString nas = NasNameOf(m_Parts, host, port);
    m_Parts.session.AppendCommand(QueuedRequest<IPCCMD_REFRESH_SERVER>(host, port), &run);
    return !TellNotCarriedOut(m_Parts.dialogs, m_Parts.session.RunQueue(run, WaitParent::Frame),
                              IDS_MENU_ADD, nas);
}

std::optional<std::vector<wxString>> CAddTaskCommands::RunLinks(CQueueRun& run,
                                                                const std::vector<wxString>& links,
                                                                const wxString& host, int port)
{
    // Named before the run: a lost connection empties the tree before the user is told.
    const wxString nas = NasNameOf(m_Parts, host, port);
    m_Parts.session.AppendCommand(QueuedRequest<IPCCMD_REFRESH_SERVER>(host, port), &run);
    if (m_Parts.session.RunQueue(run, WaitParent::Frame).Answered())
        return std::nullopt;
    return TellLinksNotAdded(m_Parts, links, run, nas);
}

int CAddTaskCommands::AddTorrentTasks(int useDialog, const ChosenNas* asked)
{
    CServer* selected =
        asked ? ::FindChosenNas(m_Parts, *asked, IDS_MENU_ADD) : m_Parts.tree.GetSelectedServer();
    if (!selected)
        return asked ? 1 : 0;
    if (selected->Generation().Is30()) {
        AddTasksV3(*selected, wxString());
        return 0;
    }
    if (useDialog == 1) {
        CBTTaskDlgCore dialog(m_Host);
        dialog.m_nChooseNas = 1;
        const bool ok = m_Ui.RunBTTaskDialog(dialog);
        if (ok)
            AddChosenTorrent(dialog);
        return ok ? 1 : 0;
    }
    // The NAS the user chose, whatever the tree selects once the files are chosen; gone
    // meanwhile, the files go nowhere and the user hears so.
    CCommand command(m_Parts, IDS_MENU_ADD, *selected);
    std::vector<wxString> paths;
    if (!m_Ui.ChooseTorrentFiles(paths) || paths.empty())
        return 0;
    selected = command.Find();
    if (!selected || !m_Parts.state.CanAddTasks(selected, static_cast<int>(paths.size())))
        return selected ? 0 : 1;
    const wxString host = selected->m_strHost;
    const int port = selected->m_nPort;
    Busy busy(m_Parts.state);
    for (const wxString& path : paths) {
        SendCmd_Info info =
            QueuedRequest<IPCCMD_ADD_BT_TASK>(host, port, wxString(), path, wxString(), 0);
        info.completion = AddedTorrentCompletion(host, port, path);
        command.Add(std::move(info), wxFileName(path).GetFullName());
    }
    command.AddFollowUp(QueuedRequest<IPCCMD_REFRESH_SERVER>(host, port));
    command.Run();
    // Not carried out: the user was told which files, and chooses them again when the program
    // is back.
    command.End();
    return 1;
}

CServer* CAddTaskCommands::FindChosenNas(const wxString& host, int port, const wxString& nasName,
                                         const wxString& what, int64_t count)
{
    if (CServer* server = m_Parts.tree.FindServer(host, port))
        return server;
    // Without a connection the list is empty, and the NAS is not gone: it is not reachable.
    // It is named as the tree showed it.
    if (!m_Parts.session.IsConnected())
        TellNotCarriedOut(m_Parts.dialogs, RunOutcome(RequestEnd::NotSent, IPCRESULT_UNKNOWN),
                          IDS_MENU_ADD, NasNameOf(m_Parts, host, port));
    else
        m_Ui.ShowMessage(NasGoneText(host, port, nasName, what, count, IDS_NAS_GONE_LINKS),
                         BoxIcon::Error);
    return nullptr;
}

CServer* CAddTaskCommands::FindChosenNas(const CUrlTaskDlgCore& dialog)
{
    return FindChosenNas(dialog.m_strHost, dialog.m_nPort, dialog.m_strNasName, dialog.m_strUrl,
                         dialog.LinkCount());
}

TorrentAddOutcome CAddTaskCommands::AddChosenTorrent(const CBTTaskDlgCore& dialog)
{
    if (dialog.m_strHost.empty())
        return TorrentAddOutcome::NoNas;
    CServer* target = FindChosenNas(dialog.m_strHost, dialog.m_nPort, dialog.m_strNasName,
                                    wxFileName(dialog.m_strTorrentPath).GetFullName());
    // Without a connection the NAS is out of reach, not gone: the file is kept like one whose
    // request the connection failed, on every road that offers torrents.
    if (!target)
        return m_Parts.session.IsConnected() ? TorrentAddOutcome::NasGone
                                             : TorrentAddOutcome::NotCarriedOut;
    if (!m_Parts.state.CanAddTasks(target, 1))
        return TorrentAddOutcome::OverLimit;
    const wxString host = target->m_strHost;
    const int port = target->m_nPort;
    if (target->Generation().Is30()) {
        AddTasksRequest request;
        request.strHost = host;
        request.nPort = port;
        request.torrents.push_back(dialog.m_strTorrentPath);
        request.strFolder = dialog.m_strMoveTo;
        request.nTorrentOption = dialog.m_bShowTorrent ? 1 : 0;
        BeginTorrentAddition();
        if (AddRequested(m_Parts, request, false, this) == kAddTasksNotCarriedOut)
            return TorrentAddOutcome::NotCarriedOut;
        if (request.nTorrentOption)
            SelectAddedTorrentFiles(host, port);
        return TorrentAddOutcome::Added;
    }
    Busy busy(m_Parts.state);
    CQueueRun run;
    SendCmd_Info info = QueuedRequest<IPCCMD_ADD_BT_TASK>(host, port, wxString(),
                                                          dialog.m_strTorrentPath, wxString(), 0);
    info.completion = AddedTorrentCompletion(host, port, dialog.m_strTorrentPath);
    m_Parts.session.AppendCommand(std::move(info), &run);
    return RunQueued(run, host, port) ? TorrentAddOutcome::Added : TorrentAddOutcome::NotCarriedOut;
}

// ----- links

bool CAddTaskCommands::QueueLinks(CQueueRun& run, NasGeneration version,
                                  const std::vector<wxString>& links, const CUrlTaskDlgCore& dialog)
{
    if (!version.IsLegacy() && !version.IsModern())
        return false;
    for (const wxString& link : links)
        m_Parts.session.AppendCommand(
            LinkTaskRequest(dialog, link, version, FileHostLinks::OwnKind), &run);
    return true;
}

bool CAddTaskCommands::RefuseBatch(const CUrlTaskDlgCore& dialog, NasGeneration version)
{
    const wxString refusal = BatchRefusal(dialog, version);
    if (refusal.empty())
        return false;
    m_Ui.ShowMessage(refusal, BoxIcon::Warning);
    return true;
}

int CAddTaskCommands::AddLinkTasks(int chooseNas)
{
    CSvrTreeModel& tree = m_Parts.tree;
    CServer* selected = tree.GetSelectedServer();
    if (!selected)
        return 0;
    if (chooseNas == 1) {
        if (tree.CountOnlineServers() == 0) {
            m_Ui.ShowMessage(GuiString(IDS_NO_ACTIVE_NAS), BoxIcon::None);
            return 0;
        }
        CUrlTaskDlgCore dialog(m_Host);
        dialog.m_nChooseNas = 1;
        dialog.m_bOfferedAgain = true;
        // Links the connection failed come back in the dialog, as typed.
        for (;;) {
            if (!m_Ui.RunUrlTaskDialog(dialog))
                return 0;
            Busy busy(m_Parts.state);
            CServer* target = FindChosenNas(dialog);
            if (!target && !m_Parts.session.IsConnected())
                continue;
            // Refused (the user was told why), it comes back as typed, on that NAS.
            if (target && RefuseBatch(dialog, target->Generation()))
                continue;
            if (!target || !m_Parts.state.CanAddTasks(target, dialog.LinkCount()))
                return 1;
            CQueueRun run;
            const std::vector<wxString> links = dialog.Links();
            if (!QueueLinks(run, target->Generation(), links, dialog))
                return 0;
            if (!OfferAgain(dialog, RunLinks(run, links, dialog.m_strHost, dialog.m_nPort)))
                return 1;
        }
    }
    const NasGeneration version = selected->Generation();
    if (version == NasGeneration::V10 || version == NasGeneration::V00) {
        if (!m_Parts.state.CanStartTaskV1(selected))
            return 0;
        CUrlTaskDlgCore dialog(m_Host);
        dialog.m_bOfferedAgain = true;
        // Links the connection failed come back in the dialog, as typed.
        for (;;) {
            if (!m_Ui.RunUrlTaskDialog(dialog))
                return 0;
            CServer* target = FindChosenNas(dialog);
            if (!target && !m_Parts.session.IsConnected())
                continue;
            if (!target)
                return 1; // the user confirmed, and was told why nothing was added
            // A batch may stand for up to 10000 links: more than the NAS takes is refused whole.
            if (dialog.m_bBatch && !m_Parts.state.CanAddTasks(target, dialog.LinkCount()))
                return 0;
            CQueueRun run;
            const std::vector<wxString> links = dialog.Links();
            QueueLinks(run, target->Generation(), links, dialog);
            if (!OfferAgain(dialog, RunLinks(run, links, dialog.m_strHost, dialog.m_nPort)))
                return 1;
        }
    }
    if (version.Is20()) {
        if (!m_Parts.state.CanStartTaskV2(selected))
            return 0;
        CUrlTaskDlg2Core dialog(m_Host);
        // Links the connection failed come back in the dialog, as typed.
        for (;;) {
            if (!m_Ui.RunUrlTaskDialog2(dialog))
                return 0;
            Busy busy(m_Parts.state);
            const int64_t count = dialog.LinkCount();
            CServer* target =
                FindChosenNas(dialog.m_strHost, dialog.m_nPort, dialog.m_strNasName,
                              count == 1 ? dialog.Links().front() : wxString(), count);
            if (!target && !m_Parts.session.IsConnected())
                continue;
            if (!target)
                return 1; // the user confirmed, and was told why nothing was added
            if (count > INT32_MAX ||
                (dialog.m_bBatch && !m_Parts.state.CanAddTasks(target, static_cast<int>(count))))
                return 0;
            CQueueRun run;
            const std::vector<wxString> links = dialog.Links();
            for (const wxString& link : links) {
                SendCmd_Info info = QueuedRequest<IPCCMD_ADD_V2_HTTP_TASK>(
                    dialog.m_strHost, dialog.m_nPort, link, dialog.m_strUser, dialog.m_strPassword,
                    dialog.m_strType, dialog.m_nAccountId);
                m_Parts.session.AppendCommand(std::move(info), &run);
            }
            if (!OfferAgain(dialog, RunLinks(run, links, dialog.m_strHost, dialog.m_nPort)))
                return 1;
        }
    }
    return 0;
}

// ----- generation 3.0

void CAddTaskCommands::AddTasksV3(CServer& server, const wxString& torrentPath)
{
    AddTasksV3(server, std::vector<wxString>{torrentPath});
}

void CAddTaskCommands::AddTasksV3(CServer& server, const std::vector<wxString>& torrentPaths)
{
    Busy busy(m_Parts.state);
    const wxString host = server.m_strHost;
    const int port = server.m_nPort;
    // Queued without a run: the dialog's background fetch lets the queue send them.
    m_Parts.session.AppendCommand(QueuedRequest<IPCCMD_GET_SHARE_FOLDER>(host, port));
    m_Parts.session.AppendCommand(QueuedRequest<IPCCMD_QUERY_ACCOUNT>(host, port));
    CAddTaskDlgCore dialog;
    for (const wxString& path : torrentPaths)
        dialog.AddTorrentPath(path);
    dialog.SetAddress(host, port);
    dialog.SetNasName(DisplayNameOf(server));
    dialog.SetReady(false);
    BeginTorrentAddition();
    const bool ok = m_Ui.RunAddTaskDialog(dialog);
    // A dialog closed before its fetch ended leaves nothing queued behind.
    if (!m_Parts.session.GetQueue().IsEmpty())
        m_Parts.session.OnClearCommandQueue();
    if (ok && dialog.GetShowTorrent())
        SelectAddedTorrentFiles(host, port);
    BeginTorrentAddition();
}

void CAddTaskCommands::SelectAddedTorrentFiles(const wxString& host, int port)
{
    for (const AddedTorrent& added : TakeAddedTorrents(host, port)) {
        if (added.strName.empty() || added.files.empty())
            continue;
        CBTFileChoice choice;
        choice.SetFileNames(FilesOfAddedTorrent(added.strPath, added.files));
        if (!m_Ui.RunBTFileDialog(choice))
            continue;
        Busy busy(m_Parts.state);
        CQueueRun run;
        // The task is new: the NAS knows it by its name only.
        m_Parts.session.AppendCommand(choice.StateRequestV3(host, port, kNoTaskId, added.strName),
                                      &run);
        // The connection failed it: the user was told, and the other torrents' choices would
        // fail the same way.
        if (TellNotCarriedOut(m_Parts, m_Parts.session.RunQueue(run, WaitParent::Frame),
                              IDS_MENU_ADD, host, port))
            return;
    }
}

uint32_t CAddTaskCommands::QueryShareFolders(const FrameParts& parts, const ServerRequest& request)
{
    return ToldResult(
        parts,
        parts.session.RunOne(QueuedRequest<IPCCMD_GET_SHARE_FOLDER>(request.strHost, request.nPort),
                             WaitParent::Frame, nullptr),
        IDS_MENU_ADD, request.strHost, request.nPort);
}

uint32_t CAddTaskCommands::QueryAccounts(const FrameParts& parts, const ServerRequest& request)
{
    Busy busy(parts.state);
    return ToldResult(
        parts,
        parts.session.RunOne(QueuedRequest<IPCCMD_QUERY_ACCOUNT>(request.strHost, request.nPort),
                             WaitParent::Frame, nullptr),
        IDS_MENU_ADD, request.strHost, request.nPort);
}

// ----- CFrameTaskDialogHost

int CFrameTaskDialogHost::GetServerCount() { return m_Parts.tree.GetCount(); }

CServer* CFrameTaskDialogHost::GetServerAt(int index) { return m_Parts.tree.GetAt(index); }

CServer* CFrameTaskDialogHost::GetSelectedServer() { return m_Parts.tree.GetSelectedServer(); }

bool CFrameTaskDialogHost::IsServerProgramConnected() { return m_Parts.session.IsConnected(); }

intptr_t CFrameTaskDialogHost::RequestShareFolders(const wxString& host, int port)
{
    return CAddTaskCommands::QueryShareFolders(m_Parts, ServerRequest{host, port});
}

intptr_t CFrameTaskDialogHost::RequestAccounts(const wxString& host, int port)
{
    return CAddTaskCommands::QueryAccounts(m_Parts, ServerRequest{host, port});
}

trevlo::Event& CFrameTaskDialogHost::GetQueueDrainedEvent()
{
    return m_Parts.session.GetQueueDrainedEvent();
}

void CFrameTaskDialogHost::PostSendNext() { m_Parts.session.PostSendNext(); }

void CFrameTaskDialogHost::ClearCommands() { m_Parts.session.OnClearCommandQueue(); }

CServer* CFrameTaskDialogHost::FindServer(const wxString& host, int port)
{
    return m_Parts.tree.FindServer(host, port);
}

intptr_t CFrameTaskDialogHost::SubmitAddTasks(AddTasksRequest& request)
{
    return CAddTaskCommands::AddRequested(m_Parts, request, true, m_pAdditions);
}

// ----- the frame's add-task requests

uint32_t CAddTaskCommands::AddRequested(const FrameParts& parts, AddTasksRequest& r,
                                        bool fromDialog, CAddTaskCommands* additions)
{
    const WaitParent parent = fromDialog ? WaitParent::Requester : WaitParent::Frame;
    WaitOwner* requester = fromDialog ? r.pRequester : nullptr;
    // Each task is one run of its own; the request fails with the first run that failed. Once
    // the connection failed one, nothing more goes, and the user hears of it once.
    uint32_t result = IPCRESULT_SUCCESS;
    bool failed = false;
    // Named before the runs: a lost connection empties the tree before the user is told.
    const wxString nas = NasNameOf(parts, r.strHost, r.nPort);
    auto note = [&](const RunOutcome& outcome) {
        if (failed)
            return;
        if (TellNotCarriedOut(parts.dialogs, outcome, IDS_MENU_ADD, nas)) {
            failed = true;
            result = kAddTasksNotCarriedOut;
        } else if (result == IPCRESULT_SUCCESS) {
            result = outcome.Result();
        }
    };
    CFrameBusy busy(parts.state);
    // The dialog ran modally: its NAS may have left the list meanwhile. Nothing goes to it, and
    // the user learns which NAS it was instead of one error per link.
    CServer* server = parts.tree.FindServer(r.strHost, r.nPort);
    if (!server && !parts.session.IsConnected()) {
        // Not gone: out of reach while there is no connection. What was given is kept.
        TellNotCarriedOut(parts.dialogs, RunOutcome(RequestEnd::NotSent, IPCRESULT_UNKNOWN),
                          IDS_MENU_ADD, !r.strNasName.empty() ? r.strNasName : r.strHost);
        return kAddTasksNotCarriedOut;
    }
    if (!server) {
        const bool torrents = !r.torrents.empty();
        const std::vector<wxString>& items = torrents ? r.torrents : r.links;
        if (items.empty())
            return IPCRESULT_SUCCESS;
        const wxString what = torrents ? wxFileName(items.front()).GetFullName() : items.front();
        parts.dialogs.ShowMessageBox(
            nullptr,
            NasGoneText(r.strHost, r.nPort, r.strNasName, what, static_cast<int64_t>(items.size()),
                        torrents ? IDS_NAS_GONE_TORRENTS : IDS_NAS_GONE_LINKS),
            wxString(), BoxIcon::Error, BoxButtons::Ok);
        return IPCRESULT_OPERATION_FAILED;
    }
    // The NAS's lists are read at once after the adds, as after the other roads' adds, so the
    // new rows show now rather than at the next poll.
    auto refresh = [&] {
        if (!failed)
            note(parts.session.RunOne(QueuedRequest<IPCCMD_REFRESH_SERVER>(r.strHost, r.nPort),
                                      parent, requester));
    };
    if (r.torrents.empty()) {
        std::vector<RunOutcome> ends;
        for (const wxString& link : r.links) {
            SendCmd_Info info = QueuedRequest<IPCCMD_ADD_V2_HTTP_TASK>(
                r.strHost, r.nPort, link, r.strUser, r.strPassword, r.strFolder, r.nAccountId);
            ends.push_back(parts.session.RunOne(std::move(info), parent, requester));
            if (!ends.back().Answered())
                break;
            if (result == IPCRESULT_SUCCESS)
                result = ends.back().Result();
        }
        // Only the links never sent come back: one the NAS may have added is never sent twice.
        if (const auto back = TellLinksNotAdded(parts, r.links, ends, nas)) {
            r.links = *back;
            return back->empty() ? ends.back().Result() : kAddTasksNotCarriedOut;
        }
        // Every link was answered: a refresh the connection fails leaves nothing to add again,
        // and the list is read anew with the next connection.
        if (!r.links.empty())
            static_cast<void>(parts.session.RunOne(
                QueuedRequest<IPCCMD_REFRESH_SERVER>(r.strHost, r.nPort), parent, requester));
        return result;
    }
    if (!parts.state.CanAddTasks(server, static_cast<int>(r.torrents.size()))) {
        parts.dialogs.ShowMessageBox(nullptr, _("Too many tasks to add"), _("ERROR"), BoxIcon::None,
                                     BoxButtons::Ok);
        return IPCRESULT_OPERATION_FAILED;
    }
    for (const wxString& path : r.torrents) {
        if (failed)
            break;
        SendCmd_Info info = QueuedRequest<IPCCMD_ADD_BT_TASK>(r.strHost, r.nPort, r.strFolder, path,
                                                              wxString(), r.nTorrentOption);
        if (additions)
            info.completion = additions->AddedTorrentCompletion(r.strHost, r.nPort, path);
        note(parts.session.RunOne(std::move(info), parent, requester));
    }
    refresh();
    return result;
}
