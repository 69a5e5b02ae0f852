/*
 * Connects the main frame's add-task commands to their flows and supplies the dialogs those flows
 * run. Register installs the handlers on the frame's router. Each handler calls into m_Commands,
 * which calls back through this object to choose files, run the BT, URL and add-task dialogs, and
 * show messages. Each dialog is owned by the frame and runs modally over it.
 */
#include "App/Frame/AddTaskFeature.h"

#include "App/Core/Base/CommandIds.h"
#include "App/Dialogs/AddTaskDlg.h"
#include "App/Dialogs/CreateBTDownloadDlg.h"
#include "App/Dialogs/CreateURLDownloadDlg.h"
#include "App/Dialogs/CreateURLDownloadDlg2.h"
#include "App/Dialogs/SmallDialogs.h"
#include "App/Dialogs/TaskDialogWidgets.h"
#include "App/Frame/FrameDialogs.h"
#include "App/Frame/MainFrame.h"

CAddTaskFeature::CAddTaskFeature(CMainFrame& frame)
    : m_Frame(frame), m_Host(frame.Core(), &m_Commands), m_Commands(frame.Core(), *this, m_Host)
{
}

void CAddTaskFeature::Register()
{
    CFrameCommandRouter& router = m_Frame.Router();
    // The flows open modal dialogs; the frame runs a command from the event loop after the
    // event that chose it, and not while a dialog is open (the rows guard them).
    router.SetHandler(ID_TASK_ADD, [this] { m_Commands.OnAddDownloadTask(); });
    router.SetHandler(IDC_TB2_ADD_TASK, [this] { m_Commands.AddTorrentTasks(0); });
    router.SetHandler(IDC_TB_ADD_URL, [this] { m_Commands.AddLinkTasks(0); });
    // About is installed only when nothing else has registered ID_APP_ABOUT, so an earlier handler
    // wins.
    if (!router.HasHandler(ID_APP_ABOUT))
        router.SetHandler(ID_APP_ABOUT, [this] { RunAboutDlg(&m_Frame); });
}

bool CAddTaskFeature::ChooseNewJob(int& choice) { return RunNewJobDlg(&m_Frame, choice); }

bool CAddTaskFeature::ChooseTorrentFiles(std::vector<wxString>& paths)
{
    // This flow always lets the user pick several torrent files at once.
    return ::ChooseTorrentFiles(&m_Frame, true, paths);
}

bool CAddTaskFeature::RunBTTaskDialog(CBTTaskDlgCore& dialog)
{
    CCreateBTDownloadDlg dlg(&m_Frame, dialog);
    return dlg.Run();
}

bool CAddTaskFeature::RunUrlTaskDialog(CUrlTaskDlgCore& dialog)
{
    CCreateURLDownloadDlg dlg(&m_Frame, dialog);
    return dlg.Run();
}

bool CAddTaskFeature::RunUrlTaskDialog2(CUrlTaskDlg2Core& dialog)
{
    CCreateURLDownloadDlg2 dlg(&m_Frame, dialog);
    return dlg.Run();
}

bool CAddTaskFeature::RunAddTaskDialog(CAddTaskDlgCore& dialog)
{
    // Only the add-task dialog also receives m_Host, the same host the command flows use.
    CAddTaskDlg dlg(&m_Frame, dialog, m_Host);
    return dlg.Run();
}

bool CAddTaskFeature::RunBTFileDialog(CBTFileChoice& choice)
{
    CBTfileDlg dlg(&m_Frame, choice);
    return dlg.Run();
}

void CAddTaskFeature::ShowMessage(const wxString& text, BoxIcon icon)
{
    ShowTaskMessage(&m_Frame, text, icon);
}
