#pragma once
// The main frame's commands on the tasks of the visible task list (delete, restart, pause, queue
// position, diagnosis, the Action menu, open containing folder) and on all tasks of a "3.0" NAS
// (start all, pause all for good or for a while, remove completed tasks, first priority), the
// download of torrents a BT search found (the search itself is CSearchCommands'), and the check
// for a newer version.
//
// Each command turns the selection into requests, runs them through the frame core's queue (or
// sends one at once) and reports what went wrong in the frame's message boxes.
#include "App/Core/Base/CommandIds.h"
#include "App/Core/Base/FrameRequests.h"
#include "App/Core/Dialogs/BTTaskDlgCore.h"
#include "App/Core/Frame/CommandOutcome.h"
#include "App/Core/Frame/FrameParts.h"
#include "App/Core/Frame/TaskFolderOpener.h"
#include "App/Core/Frame/TaskPropertyRequests.h"
#include "App/Core/Session/SendCmdInfo.h"
#include "App/Core/TaskList/JobListModel.h"
#include "Common/NasGeneration.h"

#include <wx/string.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CServer;
class IDialogs;

// The one task of a 0.0 or 1.0 NAS whose share time (and on 1.0 DHT use) the task-property
// dialog edits.
struct ShareTimeTarget {
    bool v10 = false; // the 1.0 dialog, with DHT use; else the 0.0 one
    wxString host;
    int port = 0;
    int category = 0;
    int taskId = -1; // its number when the dialog opens
    // Its number in the NAS's list when OK writes; none when it has gone (the user was told).
    std::function<std::optional<int>()> findTask;
};

// What the commands need of the windows around them.
class ITaskCommandHost {
public:
    virtual ~ITaskCommandHost() = default;
    // The task list the selected tree item shows (the legacy or the 2.0/3.0 list frame's).
    virtual CJobListModel* VisibleTaskList() = 0;
    // The delete dialog, asking about the selected tasks or (`allCompleted`) every completed
    // task: true on OK, with 0 keep or 1 remove the downloaded files.
    virtual bool ConfirmDelete(int& removeFiles, bool allCompleted) = 0;
    // The Action pop-up at the mouse: the chosen command, 0 when dismissed.
    virtual int TrackActionMenu(const std::vector<MenuItem>& menu) = 0;
    // The file selection dialog over a task's files: true on OK, with the entries updated.
    virtual bool RunBTFileDialog(CBTFileChoice& choice) = 0;
    // The task-property dialog of a 0.0 or 1.0 NAS over one task, reading and writing through
    // `requests`.
    virtual void RunShareTimeDialog(const ShareTimeTarget& target,
                                    IShareTimeRequests& requests) = 0;
};

class CTaskCommands final : public IShareTimeRequests {
public:
    CTaskCommands(const FrameParts& parts, IDialogs& dialogs, ITaskCommandHost& host,
                  std::shared_ptr<IShareAccess> share);

    // Runs a command whose row (GuiCommands.h) names these commands its handler, by either of
    // its ids; false for any other id. Whether an open dialog holds it back is the router's
    // question, asked before.
    bool Run(int id);

    void OnDelete();
    void OnRestart();
    void OnPause();
    void OnChangePosition(bool up);
    void OnDiagnosis();
    void OnBTFileSelection();
    void OnBTProperty();
    void OnActionMenu();
    void OnOpenFolder();
    void QueueGlobalTaskCommand(uint32_t type, uint32_t value);
    void ChangeTaskPriority(const wxString& operation, uint32_t value);
    void OnRemoveCompleted(bool ask);
    void OnDownloadSearchResults();
    void OnCheckForUpdates();

    // The lists a command on selected tasks serves on each generation.
    struct TaskLists {
        // Before 2.0: the one list it serves (TRVCAT_RUN or TRVCAT_PAUSED); 0 for all three.
        int legacyList = 0;
        // 2.0: the torrent and HTTP/FTP lists.
        bool v20 = false;
        // 3.0: the task lists, and the Paused list as well.
        bool v30 = false;
        bool v30Paused = false;
    };
    // The list text of a task in a category for a request of a command that serves `lists`:
    // "run", "pause", "finish", "bt", "http_ftp" or, for "3.0", the row's type; false when the
    // command does not serve the category.
    static bool ListText(const TaskLists& lists, NasGeneration version, int category,
                         const SelTask_Info& task, wxString& text);

    // IShareTimeRequests over the frame's parts, for the task-property dialog it opens.
    void AccessProperties(const ShareTimeRequest& request, const ShareTimeAsk& ask,
                          ShareTimeDone done) override
    {
        AccessTaskProperties(m_Parts, request, ask, std::move(done));
    }

private:
    CServer* SelectedServer();
    int SelectedCategory();
    void ShowSelectTask(const wxString& title);
    // What a task command works on: the visible task list (null when none), the tree's NAS and
    // category, and the list's selected tasks of that category.
    struct TaskSelection {
        CJobListModel* list = nullptr;
        CServer* server = nullptr;
        int category = 0;
        std::vector<SelTask_Info> tasks;
    };
    // How many selected rows a command needs: any number (also without a list), at least one,
    // or exactly one.
    enum class Need { Any, Some, One };
    // The selection; none when no NAS is selected, or when the list has not the rows the
    // command needs (then "select a task" was said, titled `title`). With `pick`, the tasks
    // picked when the command was chosen, as far as the list still shows them.
    std::optional<TaskSelection> SelectTasks(Need need, const wxString& title = wxString(),
                                             const CJobListModel::TaskPick* pick = nullptr);
    // A command that asks first or opens a dialog on the selected tasks keeps them by identity
    // (with their NAS and names) before it asks ...
    CJobListModel::TaskPick PickChosenTasks();
    // ... and finds them again in the list as it is when the answer comes: the selection they
    // have now, with their numbers now; none, the user told why, when the command cannot act
    // (no connection, the NAS or every chosen task gone, not the rows it needs).
    std::optional<TaskSelection> FindChosenTasks(const CJobListModel::TaskPick& pick, Need need,
                                                 const wxString& title = wxString());
    // Sends `Command` (`LegacyCommand` to a NAS before 2.0) for each selected task of a list it
    // serves.
    template <uint32_t Command, uint32_t LegacyCommand = Command>
    void TaskOperation(const TaskLists& lists, bool pauseNotice);
    // Starts the requests and a refresh of the NAS after them and returns while their wait
    // shows; once they have ended, the user is told when they were not all answered.
    void RunRequests(std::vector<SendCmd_Info>& requests, CServer& server);
    // The name of the command running (its row's text), for what the user is told of it.
    int CommandText() const;
    // The NAS selected, or the one a lost connection took out of the tree (its address).
    wxString SelectedNasName();
    // Tells the user that the command was not carried out because its NAS is not listed (no
    // connection, or the NAS left); `nas` names it.
    void TellNasNotListed(const wxString& nas);
    const FrameParts m_Parts;
    IDialogs& m_Dialogs;
    // The command Run runs (its id), 0 outside one.
    int m_nCommand = 0;
    ITaskCommandHost& m_Host;
    CTaskFolderOpener m_FolderOpener;
};

// True for a link the update balloon may open: http or https only.
bool IsWebLink(const wxString& link);
