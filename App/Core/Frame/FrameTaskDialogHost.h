#pragma once
// The task dialogs' host over the main frame: its server tree, the lists the dialogs read and the
// add-task requests of the 3.0 add dialog, which go to the add-task commands.
#include "App/Core/Dialogs/AddTaskDlgCore.h"
#include "App/Core/Dialogs/TaskDialogSupport.h"
#include "App/Core/Frame/FrameParts.h"

#include <wx/string.h>

#include <cstdint>

class CAddTaskCommands;
class CServer;

// ITaskDialogHost over the main frame: its server tree and the add-task requests.
class CFrameTaskDialogHost final : public ITaskDialogHost, public IAddTaskDialogHost {
public:
    // The torrents the dialogs add are kept in `additions`, when given.
    explicit CFrameTaskDialogHost(const FrameParts& parts, CAddTaskCommands* additions = nullptr)
        : m_Parts(parts), m_pAdditions(additions)
    {
    }
    bool HasServerList() override { return true; }
    int GetServerCount() override;
    CServer* GetServerAt(int index) override;
    CServer* GetSelectedServer() override;
    bool IsServerProgramConnected() override;
    // Asked with their completion, on the command road: nothing is read in place here.
    void AskShareFolders(const wxString& host, int port, ListDone done) override;
    void AskAccounts(const wxString& host, int port, ListDone done) override;

    trevlo::Event& GetQueueDrainedEvent() override;
    void PostSendNext() override;
    void ClearCommands() override;
    CServer* FindServer(const wxString& host, int port) override;
    void SubmitAddTasks(const AddTasksRequest& request, AddTasksDone done) override;

private:
    const FrameParts m_Parts;
    CAddTaskCommands* m_pAdditions;
};
