#pragma once
// The main frame's commands that add tasks: the "Add Download Task" chooser, torrents (the
// torrent dialog or an open-file dialog), links (the link dialog of the NAS's generation), the
// generation 3.0 add-task dialog and the file choice of torrents just added to a 3.0 NAS. The
// dialogs are shown through IAddTaskUi; the requests go through the frame's command queue.
#include "App/Core/Base/FrameInterfaces.h"
#include "App/Core/Base/FrameRequests.h"
#include "App/Core/Dialogs/AddTaskDlgCore.h"
#include "App/Core/Dialogs/BTTaskDlgCore.h"
#include "App/Core/Dialogs/TaskDialogSupport.h"
#include "App/Core/Dialogs/UrlTaskDlg2Core.h"
#include "App/Core/Dialogs/UrlTaskDlgCore.h"
#include "App/Core/Frame/CommandOutcome.h"
#include "App/Core/Frame/FrameParts.h"
#include "App/Core/Session/CommandQueue.h"

#include <wx/string.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Common/NasGeneration.h"

class CCommand;
class CIPCCmd;
class CServer;

// Radio ids of the chooser (dialog 1054).
enum NewJobChoice : int {
    NEWJOB_LINK = 1056,
    NEWJOB_BT_VIA_URL = 1057,
    NEWJOB_BT = 1058,
};

class IAddTaskUi {
public:
    virtual ~IAddTaskUi() = default;
    // CNewJobDlg: true on "Next" with the chosen radio id.
    virtual bool ChooseNewJob(int& choice) = 0;
    // The open-file dialog for torrents (several files); true with the chosen paths.
    virtual bool ChooseTorrentFiles(std::vector<wxString>& paths) = 0;
    // The modal dialogs over their controllers; true on IDOK.
    virtual bool RunBTTaskDialog(CBTTaskDlgCore& dialog) = 0;
    virtual bool RunUrlTaskDialog(CUrlTaskDlgCore& dialog) = 0;
    virtual bool RunUrlTaskDialog2(CUrlTaskDlg2Core& dialog) = 0;
    // CAddTaskDlg: when the controller is not ready it runs the background fetch; its OK hands
    // the request to the frame.
    virtual bool RunAddTaskDialog(CAddTaskDlgCore& dialog) = 0;
    virtual bool RunBTFileDialog(CBTFileChoice& choice) = 0;
    virtual void ShowMessage(const wxString& text, BoxIcon icon) = 0;
};

// What became of a torrent the torrent dialog was closed with.
enum class TorrentAddOutcome {
    Added,     // handed to the NAS
    NoNas,     // the dialog chose none
    OverLimit, // the task limit refused it (and said so)
    NasGone,   // the NAS left the list meanwhile; the user was told which
    // the connection to the server program failed it, or there was none to reach the NAS with
    // (the user was told): offered again once there is one
    NotCarriedOut,
};

class CAddTaskCommands {
public:
    CAddTaskCommands(const FrameParts& parts, IAddTaskUi& ui, ITaskDialogHost& host);
    CAddTaskCommands(const CAddTaskCommands&) = delete;
    CAddTaskCommands& operator=(const CAddTaskCommands&) = delete;

    // Commands 32775 and 236.
    void OnAddDownloadTask();
    // The chooser of a task's kind, as the menu and the tray run it: a kind's flow that added
    // nothing (its dialog cancelled, say) shows the chooser again; its own Cancel ends. The
    // kind's dialogs offer the selected NAS (`chooseNas` 0) or any usable one (1).
    void ChooseTaskKind(int chooseNas);
    // Command 171 (0), the tray (1). 1 when the user confirmed and the flow went on. `asked`: the
    // NAS chosen when the user asked (before the kind's chooser), found again here; without it,
    // the NAS selected now.
    int AddTorrentTasks(int useDialog, const ChosenNas* asked = nullptr);
    // Command 185 (0), the tray (1).
    int AddLinkTasks(int chooseNas);
    void AddTasksV3(CServer& server, const wxString& torrentPath);
    // The same dialog holding every one of these torrent files (empty texts are left out).
    void AddTasksV3(CServer& server, const std::vector<wxString>& torrentPaths);
    // The file choice of the torrents the current addition added to this NAS, each sent as a
    // command of its own; `then` once the last has ended.
    void SelectAddedTorrentFiles(const wxString& host, int port, std::function<void()> then);

    // What an OK of the torrent dialog adds: nothing without a chosen NAS, for a NAS no longer
    // listed or past the task limit; a "3.0" NAS gets the torrent through the frame request
    // (then its file choice when asked for), any other one an add request and a refresh as one
    // command. `done` gets the outcome once the command ended (at once without one).
    using TorrentAdded = std::function<void(TorrentAddOutcome)>;
    void AddChosenTorrent(const CBTTaskDlgCore& dialog, TorrentAdded done);
    // A numbered batch for a NAS that takes none sends nothing: true, and the user was told why.
    bool RefuseBatch(const CUrlTaskDlgCore& dialog, NasGeneration version);
    // Adds to `command` one add request per link for the target's generation (the old ones, 2.0
    // and 3.0), each named by its link; false for a generation not known.
    bool QueueLinks(CCommand& command, NasGeneration version, const std::vector<wxString>& links,
                    const CUrlTaskDlgCore& dialog);
    // A link dialog of the NAS's generation (or of any usable NAS, with m_nChooseNas 1) and the
    // command of its links, until the user cancels or every link was sent: what the command never
    // sent comes back in the dialog, as typed, and OK again sends only that. 0 when the user
    // cancelled the first dialog (or nothing could be sent), else 1; `over` (when given) gets
    // that once the last dialog or command of the flow has ended.
    using LinksOver = std::function<void(int answer)>;
    int OfferLinkDialog(std::shared_ptr<CUrlTaskDlgCore> dialog, LinksOver over);

    // The frame's add-task requests: one command of a request for each link or torrent, under
    // the requesting dialog's wait (`fromDialog`) or the frame's. `done` gets the first refusal's
    // result, or kAddTasksNotCarriedOut with the links never sent, those its dialog offers again
    // (the user was told in one box what became of each; the NAS gone, nothing went). The
    // torrents the replies report as added are kept in `additions`, when given.
    static void AddRequested(const FrameParts& parts, const AddTasksRequest& request,
                             bool fromDialog, CAddTaskCommands* additions, AddTasksDone done);

    // The lists the add-task dialogs offer, each asked for as a command of its own under the
    // frame's wait, which runs no loop of its own: `done` gets the reply's result once, from the
    // loop (IPCRESULT_UNKNOWN when it was not answered or the NAS has gone: a lost connection
    // or a NAS gone is told once, a stopped wait not).
    using ListDone = std::function<void(uint32_t result)>;
    static void AskShareFolders(const FrameParts& parts, const wxString& host, int port,
                                ListDone done);
    static void AskAccounts(const FrameParts& parts, const wxString& host, int port, ListDone done);

    // ----- torrents that AddBTTask replies reported as added, with the NAS and the local file
    // each was sent for. An addition (a flow that adds torrents and may then offer their file
    // choice) begins by forgetting what earlier additions left, so names of one addition (or of
    // another NAS) are never offered or sent for another.
    struct AddedTorrent {
        wxString strHost;
        int nPort = 0;
        wxString strPath; // the torrent file on this computer
        wxString strName;
        std::vector<wxString> files;
    };
    void BeginTorrentAddition() { m_AddedTorrents.clear(); }
    // What the AddBTTask request of the torrent file `path` for a NAS does with its reply: a
    // success keeps the torrent it names, with that NAS and file.
    ReplyCompletion AddedTorrentCompletion(const wxString& host, int port, const wxString& path);
    // The added torrents of this NAS, in arrival order, taken out of the list.
    std::vector<AddedTorrent> TakeAddedTorrents(const wxString& host, int port);

private:
    // A list's request as a command of its own on its NAS (AskShareFolders, AskAccounts).
    static void AskList(const FrameParts& parts, SendCmd_Info request, ListDone done);
    // AddRequested; `handedOver`: a request the command did not see answered (not only one
    // never sent) ends as kAddTasksNotCarriedOut, for the roads that offer a torrent again.
    static void StartAdds(const FrameParts& parts, const AddTasksRequest& request, bool fromDialog,
                          CAddTaskCommands* additions, bool handedOver, AddTasksDone done);
    // A command of adding on the NAS a closed dialog chose (by its address, and the name the
    // dialog knew it by): its Find() looks the NAS up again, or tells that it is gone.
    std::shared_ptr<CCommand> CommandFor(const wxString& host, int port,
                                         const wxString& nasName) const;
    // What an OK of a link dialog leads to: the dialog again as it is now (the user was told
    // why), the end of the flow as confirmed, or as cancelled; or, confirmed with a command, that
    // command's start.
    enum class LinkStep { Again, Confirmed, Cancelled };
    template <class Dialog> using LinkDialog = std::function<bool(Dialog&)>;
    template <class Dialog>
    using LinkOk = std::function<LinkStep(Dialog&, std::shared_ptr<CCommand>& command)>;
    template <class Dialog>
    int OfferLinks(std::shared_ptr<Dialog> dialog, LinkDialog<Dialog> run, LinkOk<Dialog> ok,
                   LinksOver over);
    // Starts the command of `links` (one request each, first) with a refresh of its NAS after
    // them; `then` gets the links never sent (none when every one went), the user told in the
    // command's one box.
    using LinksBack = std::function<void(const std::vector<wxString>& back)>;
    void StartLinks(const std::shared_ptr<CCommand>& command, const std::vector<wxString>& links,
                    LinksBack then);
    // The add request of each torrent file of `paths` on the command's NAS (its reply's torrent
    // kept), then a refresh of the NAS.
    void AddTorrentRequests(CCommand& command, const std::vector<wxString>& paths);
    // The file choices of `added` from `next` on, one command after another.
    void ChooseAddedFiles(std::shared_ptr<std::vector<AddedTorrent>> added, size_t next,
                          const ChosenNas& nas, std::function<void()> then);

    const FrameParts m_Parts;
    IAddTaskUi& m_Ui;
    ITaskDialogHost& m_Host;
    std::vector<AddedTorrent> m_AddedTorrents;
};

// The files a file choice offers for an added torrent: the reply's list, or the torrent file's
// own list when that is longer (a reply carries a bounded number of paths).
std::vector<wxString> FilesOfAddedTorrent(const wxString& localPath,
                                          const std::vector<wxString>& replyFiles);
