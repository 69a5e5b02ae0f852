// The main frame's task commands on wxGTK: the handlers registered with the command router,
// the windows they need (the delete confirmation, the Action pop-up), the NAS share checked over
// SMB and opened with the desktop's file manager, and the detail hand-over from the
// server tree's copy to the task detail view.
#include "App/Core/Base/CommandIds.h"
#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Frame/TaskCommands.h"
#include "App/Core/Shares/SmbShareConnector.h"
#include "App/Core/TaskList/JobDetail.h"
#include "App/Dialogs/CreateBTDownloadDlg.h"
#include "App/Dialogs/NasDialogs.h"
#include "App/Frame/CommandWiring.h"
#include "App/Frame/MainFrame.h"
#include "App/Frame/SplitFrame.h"
#include "App/Settings/SetJobShareTimeDlg.h"
#include "App/Toolkit/CommandMenu.h"
#include "App/Toolkit/DesktopOpener.h"
#include "App/Toolkit/ModalDialogs.h"
#include "App/Toolkit/PopupMenu.h"
#include "platform/Tick.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <memory>

namespace {

// ----- the NAS share

// Each look at the share is one login; the user can stop the wait sooner.
constexpr int kShareCheckMs = 5000;

class CSmbShareAccess final : public IShareAccess {
public:
    int Stat(const wxString& location, const wxString& user, const wxString& password) override
    {
        switch (const int result = SmbCheckLocation(location, user, password, {kShareCheckMs, 0})) {
        case trevlo::kNetErrorFileNotFound: return kNotFound;
        case trevlo::kNetErrorAccessDenied: return kNoAccess;
        default: return result;
        }
    }

    explicit CSmbShareAccess(wxWindow* frame) : m_pFrame(frame) {}

    bool Open(const wxString& location, const wxString& failureText) override
    {
        // The location goes to the file manager as one argument, never through a shell.
        return OpenWithDesktop(location.utf8_string(), m_pFrame, failureText, BoxIcon::Error);
    }

private:
    wxWindow* m_pFrame;
};

// ----- the delete confirmation

// Asks whether the tasks' downloaded files go with them; true on OK.
class CFrameTaskHost final : public ITaskCommandHost {
public:
    explicit CFrameTaskHost(CMainFrame& frame) : m_Frame(frame) {}

    CJobListModel* VisibleTaskList() override { return m_Frame.Core().GetShownTaskList(); }
    bool ConfirmDelete(int& removeFiles, bool allCompleted) override
    {
        return RunCancelJobDlg(&m_Frame, removeFiles, allCompleted);
    }
    int TrackActionMenu(const std::vector<MenuItem>& items) override
    {
        wxMenu menu;
        FillCommandMenu(menu, items);
        const int chosen = PopupMenuSelection(m_Frame, menu);
        return chosen == wxID_NONE ? 0 : FromWxId(chosen);
    }
    bool RunBTFileDialog(CBTFileChoice& choice) override
    {
        CBTfileDlg dialog(&m_Frame, choice);
        return dialog.Run();
    }
    void RunShareTimeDialog(const ShareTimeTarget& target, IShareTimeRequests& requests) override
    {
        CMainFrame* owner = &m_Frame;
        CShareTimeDialogCore core(
            target.v10, target.host, target.port, target.category, target.taskId, &requests,
            [owner](const wxString& host, int port) {
                return owner->Core().GetTreeModel().FindServer(host, port);
            },
            target.findTask);
        if (target.v10) {
            CSetJobShareTimeDlg1 dialog(owner, std::move(core));
            RunModalDialog(dialog);
        } else {
            CSetJobShareTimeDlg dialog(owner, std::move(core));
            RunModalDialog(dialog);
        }
    }

private:
    CMainFrame& m_Frame;
};

CJobListModel* DetailList(CMainFrame& frame)
{
    CSplitFrame2* listFrame = frame.GetListFrame2();
    return listFrame ? listFrame->GetTaskListModel() : nullptr;
}

} // namespace

void RegisterTaskCommands(CMainFrame& frame)
{
    RegisterCommandRows<CFrameTaskHost, CTaskCommands>(frame, GuiHandler::Task,
                                                       std::make_shared<CSmbShareAccess>(&frame));
}

void CMainFrame::ShowTaskDetail(int taskId, DetailFiles files)
{
    CJobListModel* list = DetailList(*this);
    CServer* server = m_pCore->GetTreeModel().GetSelectedServer();
    if (!list || (!server && taskId != -1))
        return;
    if (server && server->Generation().IsLegacy())
        return;
    const CBTJobDetail detail =
        server ? BuildBTJobDetail(*server, taskId, files) : BuildBTJobDetail(CServer(), -1);
    list->ShowBTTaskDetail(detail);
}

void CMainFrame::ShowHttpTaskDetail(int taskId)
{
    CJobListModel* list = DetailList(*this);
    CServer* server = m_pCore->GetTreeModel().GetSelectedServer();
    if (!list || taskId == -1 || !server || server->Generation().IsLegacy())
        return;
    list->ShowHttpTaskDetail(FindHttpTask(*server, taskId));
}
