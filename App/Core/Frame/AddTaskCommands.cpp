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

#include <memory>
#include <utility>

namespace {

constexpr uint32_t kNoTaskId = 0xFFFFFFFF;

// The NAS a closed dialog chose, named as the tree shows it (or showed it before a lost
// connection emptied it); one that has left the tree by the name the dialog knew it by.
ChosenNas DialogNas(const FrameParts& parts, const wxString& host, int port,
                    const wxString& dialogName)
{
    const bool left = parts.session.IsConnected() && !parts.tree.FindServer(host, port);
    return {host, port, left && !dialogName.empty() ? dialogName : NasNameOf(parts, host, port)};
}

// What was not added, as the user gave it: the one link or torrent file, else how many.
struct NotAdded {
    wxString what;
    int64_t count = 0;
    int manyId = IDS_NAS_GONE_LINKS;
};

NotAdded Links(const std::vector<wxString>& links, int64_t count)
{
    return {links.empty() ? wxString() : links.front(), count, IDS_NAS_GONE_LINKS};
}

NotAdded Torrents(const std::vector<wxString>& paths)
{
    return {paths.empty() ? wxString() : wxFileName(paths.front()).GetFullName(),
            static_cast<int64_t>(paths.size()), IDS_NAS_GONE_TORRENTS};
}

// The NAS an addition is for, as the tree holds it now; null, told once, when it is not there:
// without a connection it is out of reach (what was given is kept), else it has left, and the
// command's box names it and what was not added.
CServer* FindAddTarget(const FrameParts& parts, const ChosenNas& nas, const NotAdded& given)
{
    if (!parts.session.IsConnected()) {
        TellNotCarriedOut(parts.dialogs, RunOutcome(RequestEnd::NotSent, IPCRESULT_UNKNOWN),
                          IDS_MENU_ADD, nas.name);
        return nullptr;
    }
    if (CServer* server = parts.tree.FindServer(nas.host, nas.port))
        return server;
    const wxString text = given.count == 1
                              ? wxString::Format(GuiString(IDS_NAS_GONE), nas.name, given.what)
                              : wxString::Format(GuiString(given.manyId), nas.name,
                                                 static_cast<long long>(given.count));
    parts.dialogs.ShowMessageBox(nullptr, text, GuiString(IDS_ALERT), BoxIcon::Warning,
                                 BoxButtons::Ok);
    return nullptr;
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
            AddChosenTorrent(dialog, nullptr);
        return ok ? 1 : 0;
    }
    // The NAS the user chose, whatever the tree selects once the files are chosen; gone
    // meanwhile, the files go nowhere and the user hears so.
    auto command = std::make_shared<CCommand>(m_Parts, IDS_MENU_ADD, *selected);
    std::vector<wxString> paths;
    if (!m_Ui.ChooseTorrentFiles(paths) || paths.empty())
        return 0;
    selected = FindAddTarget(m_Parts, command->Nas(), Torrents(paths));
    if (!selected || !m_Parts.state.CanAddTasks(selected, static_cast<int>(paths.size())))
        return selected ? 0 : 1;
    AddTorrentRequests(*command, paths);
    auto busy = std::make_shared<CFrameBusy>(m_Parts.state);
    // Not carried out: the user was told which files, and chooses them again when the program
    // is back.
    command->Start([busy](CCommand& ended) mutable {
        busy.reset();
        static_cast<void>(ended.End());
    });
    return 1;
}

void CAddTaskCommands::AddTorrentRequests(CCommand& command, const std::vector<wxString>& paths)
{
    const wxString host = command.Nas().host;
    const int port = command.Nas().port;
    for (const wxString& path : paths) {
        SendCmd_Info info =
            QueuedRequest<IPCCMD_ADD_BT_TASK>(host, port, wxString(), path, wxString(), 0);
        info.completion = AddedTorrentCompletion(host, port, path);
        command.Add(std::move(info), wxFileName(path).GetFullName());
    }
    command.AddFollowUp(QueuedRequest<IPCCMD_REFRESH_SERVER>(host, port));
}

std::shared_ptr<CCommand> CAddTaskCommands::CommandFor(const wxString& host, int port,
                                                       const wxString& nasName) const
{
    return std::make_shared<CCommand>(m_Parts, IDS_MENU_ADD,
                                      DialogNas(m_Parts, host, port, nasName));
}

void CAddTaskCommands::AddChosenTorrent(const CBTTaskDlgCore& dialog, TorrentAdded done)
{
    const auto end = [&done](TorrentAddOutcome outcome) {
        if (done)
            done(outcome);
    };
    if (dialog.m_strHost.empty()) {
        end(TorrentAddOutcome::NoNas);
        return;
    }
    std::shared_ptr<CCommand> command =
        CommandFor(dialog.m_strHost, dialog.m_nPort, dialog.m_strNasName);
    CServer* target = FindAddTarget(m_Parts, command->Nas(), Torrents({dialog.m_strTorrentPath}));
    // Without a connection the NAS is out of reach, not gone: the file is kept like one whose
    // request the connection failed, on every road that offers torrents.
    if (!target) {
        end(m_Parts.session.IsConnected() ? TorrentAddOutcome::NasGone
                                          : TorrentAddOutcome::NotCarriedOut);
        return;
    }
    if (!m_Parts.state.CanAddTasks(target, 1)) {
        end(TorrentAddOutcome::OverLimit);
        return;
    }
    const wxString host = target->m_strHost;
    const int port = target->m_nPort;
    const wxString path = dialog.m_strTorrentPath;
    if (target->Generation().Is30()) {
        AddTasksRequest request;
        request.strHost = host;
        request.nPort = port;
        request.strNasName = DisplayNameOf(*target);
        request.torrents.push_back(path);
        request.strFolder = dialog.m_strMoveTo;
        request.nTorrentOption = dialog.m_bShowTorrent ? 1 : 0;
        BeginTorrentAddition();
        StartAdds(m_Parts, request, false, this, true,
                  [this, host, port, choose = request.nTorrentOption != 0,
                   done = std::move(done)](uint32_t result, const std::vector<wxString>&) {
                      if (result == kAddTasksNotCarriedOut) {
                          if (done)
                              done(TorrentAddOutcome::NotCarriedOut);
                      } else if (choose) {
                          SelectAddedTorrentFiles(host, port, [done] {
                              if (done)
                                  done(TorrentAddOutcome::Added);
                          });
                      } else if (done) {
                          done(TorrentAddOutcome::Added);
                      }
                  });
        return;
    }
    AddTorrentRequests(*command, {path});
    auto busy = std::make_shared<CFrameBusy>(m_Parts.state);
    command->Start([busy, done = std::move(done)](CCommand& ended) mutable {
        busy.reset();
        // Handed over to the window (by another program, a drop), the torrent has no dialog to
        // wait in: whenever its add was not answered it is offered again once connected.
        const bool back = ended.End();
        if (done)
            done(back ? TorrentAddOutcome::NotCarriedOut : TorrentAddOutcome::Added);
    });
}

// ----- links

bool CAddTaskCommands::QueueLinks(CCommand& command, NasGeneration version,
                                  const std::vector<wxString>& links, const CUrlTaskDlgCore& dialog)
{
    if (!version.IsLegacy() && !version.IsModern())
        return false;
    for (const wxString& link : links)
        command.Add(LinkTaskRequest(dialog, link, version, FileHostLinks::OwnKind), link);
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

void CAddTaskCommands::StartLinks(const std::shared_ptr<CCommand>& command,
                                  const std::vector<wxString>& links, LinksBack then)
{
    const ChosenNas& nas = command->Nas();
    command->AddFollowUp(QueuedRequest<IPCCMD_REFRESH_SERVER>(nas.host, nas.port));
    auto busy = std::make_shared<CFrameBusy>(m_Parts.state);
    command->Start([busy, links, then = std::move(then)](CCommand& ended) mutable {
        busy.reset();
        // Only the links never sent come back: one the NAS may have added is never sent twice.
        std::vector<wxString> back;
        if (ended.End())
            for (const size_t index : ended.NotSent())
                if (index < links.size())
                    back.push_back(links[index]);
        if (then)
            then(back);
    });
}

template <class Dialog>
int CAddTaskCommands::OfferLinks(std::shared_ptr<Dialog> dialog, LinkDialog<Dialog> run,
                                 LinkOk<Dialog> ok, LinksOver over)
{
    for (;;) {
        if (!run(*dialog)) {
            if (over)
                over(0);
            return 0;
        }
        std::shared_ptr<CCommand> command;
        const LinkStep step = ok(*dialog, command);
        if (step == LinkStep::Again)
            continue;
        const int answer = step == LinkStep::Confirmed ? 1 : 0;
        if (!command) {
            if (over)
                over(answer);
            return answer;
        }
        // What the command never sent comes back in the dialog, as typed; OK again sends only
        // that.
        StartLinks(command, dialog->Links(),
                   [this, dialog, run, ok, over](const std::vector<wxString>& back) {
                       if (back.empty()) {
                           if (over)
                               over(1);
                           return;
                       }
                       dialog->KeepLinks(back);
                       static_cast<void>(OfferLinks(dialog, run, ok, over));
                   });
        return 1;
    }
}

int CAddTaskCommands::OfferLinkDialog(std::shared_ptr<CUrlTaskDlgCore> dialog, LinksOver over)
{
    const bool chooseNas = dialog->m_nChooseNas == 1;
    return OfferLinks<CUrlTaskDlgCore>(
        std::move(dialog), [this](CUrlTaskDlgCore& d) { return m_Ui.RunUrlTaskDialog(d); },
        [this, chooseNas](CUrlTaskDlgCore& d, std::shared_ptr<CCommand>& command) {
            command = CommandFor(d.m_strHost, d.m_nPort, d.m_strNasName);
            CServer* target =
                FindAddTarget(m_Parts, command->Nas(), Links({d.m_strUrl}, d.LinkCount()));
            // Without a connection the links come back as typed; a NAS gone takes none (the
            // user was told why nothing was added).
            if (!target) {
                command.reset();
                return m_Parts.session.IsConnected() ? LinkStep::Confirmed : LinkStep::Again;
            }
            // Refused (the user was told why), it comes back as typed, on that NAS.
            if (chooseNas && RefuseBatch(d, target->Generation()))
                return LinkStep::Again;
            // A batch may stand for up to 10000 links: more than the NAS takes is refused whole.
            if ((chooseNas || d.m_bBatch) && !m_Parts.state.CanAddTasks(target, d.LinkCount())) {
                command.reset();
                return chooseNas ? LinkStep::Confirmed : LinkStep::Cancelled;
            }
            if (!QueueLinks(*command, target->Generation(), d.Links(), d)) {
                command.reset();
                return LinkStep::Cancelled;
            }
            return LinkStep::Confirmed;
        },
        std::move(over));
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
        auto dialog = std::make_shared<CUrlTaskDlgCore>(m_Host);
        dialog->m_nChooseNas = 1;
        dialog->m_bOfferedAgain = true;
        return OfferLinkDialog(dialog, nullptr);
    }
    const NasGeneration version = selected->Generation();
    if (version == NasGeneration::V10 || version == NasGeneration::V00) {
        if (!m_Parts.state.CanStartTaskV1(selected))
            return 0;
        auto dialog = std::make_shared<CUrlTaskDlgCore>(m_Host);
        dialog->m_bOfferedAgain = true;
        return OfferLinkDialog(dialog, nullptr);
    }
    if (!version.Is20())
        return 0;
    if (!m_Parts.state.CanStartTaskV2(selected))
        return 0;
    return OfferLinks<CUrlTaskDlg2Core>(
        std::make_shared<CUrlTaskDlg2Core>(m_Host),
        [this](CUrlTaskDlg2Core& d) { return m_Ui.RunUrlTaskDialog2(d); },
        [this](CUrlTaskDlg2Core& d, std::shared_ptr<CCommand>& command) {
            const int64_t count = d.LinkCount();
            const std::vector<wxString> links = d.Links();
            command = CommandFor(d.m_strHost, d.m_nPort, d.m_strNasName);
            CServer* target = FindAddTarget(m_Parts, command->Nas(), Links(links, count));
            if (!target || count > INT32_MAX ||
                (d.m_bBatch && !m_Parts.state.CanAddTasks(target, static_cast<int>(count)))) {
                command.reset();
                // Without a connection the links come back as typed; a NAS gone takes none.
                if (!target)
                    return m_Parts.session.IsConnected() ? LinkStep::Confirmed : LinkStep::Again;
                return LinkStep::Cancelled;
            }
            for (const wxString& link : links)
                command->Add(QueuedRequest<IPCCMD_ADD_V2_HTTP_TASK>(d.m_strHost, d.m_nPort, link,
                                                                    d.m_strUser, d.m_strPassword,
                                                                    d.m_strType, d.m_nAccountId),
                             link);
            return LinkStep::Confirmed;
        },
        nullptr);
}

// ----- generation 3.0

void CAddTaskCommands::AddTasksV3(CServer& server, const wxString& torrentPath)
{
    AddTasksV3(server, std::vector<wxString>{torrentPath});
}

void CAddTaskCommands::AddTasksV3(CServer& server, const std::vector<wxString>& torrentPaths)
{
    CFrameBusy busy(m_Parts.state);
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
        SelectAddedTorrentFiles(host, port, nullptr);
    BeginTorrentAddition();
}

void CAddTaskCommands::SelectAddedTorrentFiles(const wxString& host, int port,
                                               std::function<void()> then)
{
    ChooseAddedFiles(std::make_shared<std::vector<AddedTorrent>>(TakeAddedTorrents(host, port)), 0,
                     ChosenNas{host, port, NasNameOf(m_Parts, host, port)}, std::move(then));
}

void CAddTaskCommands::ChooseAddedFiles(std::shared_ptr<std::vector<AddedTorrent>> added,
                                        size_t next, const ChosenNas& nas,
                                        std::function<void()> then)
{
    for (; next < added->size(); ++next) {
        const AddedTorrent& torrent = (*added)[next];
        if (torrent.strName.empty() || torrent.files.empty())
            continue;
        CBTFileChoice choice;
        choice.SetFileNames(FilesOfAddedTorrent(torrent.strPath, torrent.files));
        if (!m_Ui.RunBTFileDialog(choice))
            continue;
        auto command = std::make_shared<CCommand>(m_Parts, IDS_MENU_ADD, nas);
        // The task is new: the NAS knows it by its name only.
        command->Add(choice.StateRequestV3(nas.host, nas.port, kNoTaskId, torrent.strName),
                     torrent.strName);
        auto busy = std::make_shared<CFrameBusy>(m_Parts.state);
        command->Start(
            [this, busy, added, next, nas, then = std::move(then)](CCommand& ended) mutable {
                busy.reset();
                // Not carried out (the user was told): the other torrents' choices would fail the
                // same way.
                if (!ended.End())
                    ChooseAddedFiles(added, next + 1, nas, then);
                else if (then)
                    then();
            });
        return;
    }
    if (then)
        then();
}

void CAddTaskCommands::AskList(const FrameParts& parts, SendCmd_Info request, ListDone done)
{
    const wxString host = request.strHost;
    const int port = request.nPort;
    auto command = std::make_shared<CCommand>(parts, IDS_MENU_ADD,
                                              ChosenNas{host, port, NasNameOf(parts, host, port)});
    command->Add(std::move(request));
    auto busy = std::make_shared<CFrameBusy>(parts.state);
    command->Start([parts, busy, done = std::move(done)](CCommand& ended) mutable {
        busy.reset();
        // Each told once: a NAS gone (or no connection) as the command started, a connection
        // that went while it was out, and a NAS that left while its list was read (its dialog
        // then ends without a word of its own). A read the user stopped needs no word.
        uint32_t result = IPCRESULT_UNKNOWN;
        if (ended.Gone()) {
        } else if (!ended.Answered()) {
            if (!parts.session.IsConnected())
                static_cast<void>(ended.End());
        } else if (FindChosenNas(parts, ended.Nas(), IDS_MENU_ADD)) {
            result = ended.Result();
        }
        if (done)
            done(result);
    });
}

void CAddTaskCommands::AskShareFolders(const FrameParts& parts, const wxString& host, int port,
                                       ListDone done)
{
    AskList(parts, QueuedRequest<IPCCMD_GET_SHARE_FOLDER>(host, port), std::move(done));
}

void CAddTaskCommands::AskAccounts(const FrameParts& parts, const wxString& host, int port,
                                   ListDone done)
{
    AskList(parts, QueuedRequest<IPCCMD_QUERY_ACCOUNT>(host, port), std::move(done));
}

// ----- the frame's add-task requests

void CAddTaskCommands::AddRequested(const FrameParts& parts, const AddTasksRequest& r,
                                    bool fromDialog, CAddTaskCommands* additions, AddTasksDone done)
{
    StartAdds(parts, r, fromDialog, additions, false, std::move(done));
}

void CAddTaskCommands::StartAdds(const FrameParts& parts, const AddTasksRequest& r, bool fromDialog,
                                 CAddTaskCommands* additions, bool handedOver, AddTasksDone done)
{
    const auto end = [&done](uint32_t result, const std::vector<wxString>& back) {
        if (done)
            done(result, back);
    };
    const bool torrents = !r.torrents.empty();
    if (!torrents && r.links.empty()) {
        end(IPCRESULT_SUCCESS, {});
        return;
    }
    // The dialog took its NAS's identity when it opened; the command finds it again now, and the
    // user hears which NAS when it has gone, and what was not added, instead of one error per
    // link. The dialog keeps all it holds: nothing went.
    auto command = std::make_shared<CCommand>(parts, IDS_MENU_ADD,
                                              DialogNas(parts, r.strHost, r.nPort, r.strNasName));
    CServer* server = FindAddTarget(
        parts, command->Nas(),
        torrents ? Torrents(r.torrents) : Links(r.links, static_cast<int64_t>(r.links.size())));
    if (!server) {
        end(kAddTasksNotCarriedOut, r.links);
        return;
    }
    if (torrents) {
        if (!parts.state.CanAddTasks(server, static_cast<int>(r.torrents.size()))) {
            parts.dialogs.ShowMessageBox(nullptr, _("Too many tasks to add"), _("ERROR"),
                                         BoxIcon::None, BoxButtons::Ok);
            end(IPCRESULT_OPERATION_FAILED, {});
            return;
        }
        for (const wxString& path : r.torrents) {
            SendCmd_Info info = QueuedRequest<IPCCMD_ADD_BT_TASK>(
                r.strHost, r.nPort, r.strFolder, path, wxString(), r.nTorrentOption);
            if (additions)
                info.completion = additions->AddedTorrentCompletion(r.strHost, r.nPort, path);
            command->Add(std::move(info), wxFileName(path).GetFullName());
        }
    } else {
        for (const wxString& link : r.links)
            command->Add(QueuedRequest<IPCCMD_ADD_V2_HTTP_TASK>(r.strHost, r.nPort, link, r.strUser,
                                                                r.strPassword, r.strFolder,
                                                                r.nAccountId),
                         link);
    }
    // The NAS's lists are read at once after the adds, as after the other roads' adds, so the
    // new rows show now rather than at the next poll.
    command->AddFollowUp(QueuedRequest<IPCCMD_REFRESH_SERVER>(r.strHost, r.nPort));
    auto busy = std::make_shared<CFrameBusy>(parts.state);
    command->Start(
        [busy, links = r.links, handedOver, done = std::move(done)](CCommand& ended) mutable {
            busy.reset();
            uint32_t result = ended.Result();
            std::vector<wxString> back;
            // Only what was never sent comes back into a dialog: a task the NAS may have added
            // is never sent twice from there. A torrent handed over to the window has no dialog
            // to wait in: unanswered, it is offered again once connected. The user was told of
            // each in the command's one box.
            if (ended.End()) {
                const std::vector<size_t> notSent = ended.NotSent();
                for (const size_t index : notSent)
                    if (index < links.size())
                        back.push_back(links[index]);
                result = notSent.empty() && !handedOver ? IPCRESULT_OPERATION_FAILED
                                                        : kAddTasksNotCarriedOut;
            }
            if (done)
                done(result, back);
        },
        fromDialog ? WaitParent::Requester : WaitParent::Frame,
        fromDialog ? r.pRequester : nullptr);
}
