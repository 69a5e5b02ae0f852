#pragma once
// The frame's commands that add tasks, on wxGTK: the dialogs the add flows show, and the
// handlers the feature registers with the frame's command router.
#include "App/Core/Frame/AddTaskCommands.h"
#include "App/Core/Frame/FrameTaskDialogHost.h"

#include <memory>

class CMainFrame;

class CAddTaskFeature final : public IAddTaskUi {
public:
    explicit CAddTaskFeature(CMainFrame& frame);
    // Registers commands 32775, 236, 171, 185 and the About box with the frame's router.
    void Register();

    // The flows other features use (tray, drops).
    CAddTaskCommands& Commands() { return m_Commands; }
    CFrameTaskDialogHost& Host() { return m_Host; }

    // IAddTaskUi
    bool ChooseNewJob(int& choice) override;
    bool ChooseTorrentFiles(std::vector<wxString>& paths) override;
    bool RunBTTaskDialog(CBTTaskDlgCore& dialog) override;
    bool RunUrlTaskDialog(CUrlTaskDlgCore& dialog) override;
    bool RunUrlTaskDialog2(CUrlTaskDlg2Core& dialog) override;
    bool RunAddTaskDialog(CAddTaskDlgCore& dialog) override;
    bool RunBTFileDialog(CBTFileChoice& choice) override;
    void ShowMessage(const wxString& text, BoxIcon icon) override;

private:
    CMainFrame& m_Frame;
    CFrameTaskDialogHost m_Host;
    CAddTaskCommands m_Commands;
};
