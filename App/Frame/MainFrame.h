#pragma once
// The GUI program's only top-level window: the server tree and the task lists side by side, the
// status bar, the timers and dialogs the frame logic asks for, and the link to the server
// program. All of its logic is CMainFrameCore's; this class gives it a window.
#include "App/Core/Base/FrameInterfaces.h"
#include "App/Core/Frame/MainFrameCore.h"
#include "App/Core/Menus/CommandEnabling.h"
#include "App/Core/Menus/FrameCommandRouter.h"
#include "App/Core/Session/IpcServerLink.h"
#include "App/Toolkit/TimerSet.h"
#include "App/Views/JobListHost.h"

#include <wx/frame.h>
#include <wx/timer.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class CLockIndicators;
class CMorvaneRegistry;
class CSplitFrame;
class CSplitFrame2;
class CSvrTreeView;
class IAddTaskUi;
class IJobListView;
class wxSplitterWindow;

// The task commands' handlers (TaskFrameCommands.cpp).
class CMainFrame;
void RegisterTaskCommands(CMainFrame& frame);

// What the frame asks of its desktop feature (DesktopFeature.cpp): the tray icon, its balloons,
// and letting the desktop's windows go with the frame.
class IFrameDesktop {
public:
    virtual ~IFrameDesktop() = default;
    virtual bool HasTrayIcon() const = 0;
    // A balloon on the tray (a notification where there is no tray); a click on it opens
    // `link` when that is a web link.
    // False when the desktop could show none.
    virtual bool ShowBalloon(const wxString& title, const wxString& text, const wxString& link) = 0;
    // The frame is going: the drop area keeps its place and goes, the icon is removed.
    virtual void OnFrameClosing() = 0;
};

class CMainFrame final : public wxFrame,
                         public IMessagePoster,
                         public ITimerHost,
                         public IDialogs,
                         public IFrameView,
                         public IJobListHost {
public:
    // `paths`: the files the command line named; each torrent file among them waits in the
    // pending paths.
    CMainFrame(const wxString& title, CMorvaneRegistry& settings,
               const std::vector<wxString>& paths);
    ~CMainFrame() override;

    // Restores the saved placement, then shows or hides the frame.
    void ShowMainFrame(bool show);
    // Shows the frame and brings it to the front (also from the tray icon).
    void RestoreFromTray();
    // WM_TRV_OPEN_TORRENT: takes the path a second start left under the number `n`.
    void OnOpenTorrent(uint32_t n);
    // Ends any running dialog and closes the frame, as a signal to end the program asks.
    void RequestQuit();
    bool HasTrayIcon() const;

    CMainFrameCore& Core() { return *m_pCore; }

    // ----- the frame's commands and views (MainFrameViews.cpp)
    // Where every command id and every sent message with a result goes; features register
    // their handlers here.
    CFrameCommandRouter& Router() { return m_Router; }
    // A sent message: handled at once on the GUI thread, its result returned (also
    // IJobListHost's).
    intptr_t SendFrameMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    CSvrTreeView* GetTreeView() const { return m_pTreeView; }
    CSplitFrame2* GetListFrame2() const { return m_pListFrame2; }
    // The task list the tree shows now (the pre-2.0 frame's or the 2.0/3.0 frame's).
    IJobListView* GetVisibleJobList() const;
    // What the enabling rules read now.
    CommandContext BuildCommandContext() const;
    // WM_TRV_SWITCH_LIST_FRAME: 1 the old generations' frame, 0 the 2.0/3.0 frame; the detail
    // row shown or hidden.
    void OnSwitchListFrame(int oldFrame, int detail);
    void ShowDetailPane(int show);
    // WM_TRV_CATEGORY_SELECTED: the 2.0/3.0 frame's bars for the generation (20, 30) and category.
    void OnCategorySelected(int generation, int category);
    std::vector<wxString>& PendingTorrents() { return m_PendingTorrents; }
    CMorvaneRegistry& Settings() { return m_Settings; }

    // IMessagePoster and IJobListHost
    bool PostFrameMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    bool PostCall(std::function<void()> call) override;
    // ITimerHost
    void StartTimer(int id, uint32_t intervalMs) override;
    void StopTimer(int id) override;
    // IDialogs
    std::unique_ptr<IWaitDialog> CreateWaitDialog(WaitParent parent, WaitOwner* requester) override;
    int ShowMessageBox(IWaitDialog* owner, const wxString& text, const wxString& title,
                       BoxIcon icon, BoxButtons buttons) override;
    int ShowErrorDialog(IWaitDialog* owner, const wxString& message,
                        const wxString& title) override;
    bool ConfirmPassword(const CServer& server, PasswordEntry& entry) override;
    bool ShowNoServerDialog() override;
    // IFrameView
    bool IsModalDialogOpen() override;
    void SetStatusPaneText(StatusPane pane, const wxString& text) override;
    bool ShowTrayBalloon(const wxString& title, const wxString& text) override;
    void OpenWebLink(const wxString& link) override;
    void RunAddServerCommand() override;
    int GetFocusedTaskId() override;
    int32_t GetFocusedTaskType() override;
    int GetSelectedTaskCount() override;
    int GetFirstSelectedTaskId() override;
    // The detail of the announced task for the detail view (TaskFrameCommands.cpp).
    void ShowTaskDetail(int taskId, DetailFiles files) override;
    void ShowHttpTaskDetail(int taskId) override;

private:
    void CreateClient();
    void CreateMenuBar();
    void RegisterFrameCommands();
    void OnMenuCommand(wxCommandEvent& event);
    void OnUpdateMenuCommand(wxUpdateUIEvent& event);
    void OnTimerEvent(wxTimerEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    void OnSizeOrMove(wxEvent& event);
    void HandleFrameMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void SavePlacement();
    wxWindow* OwnerOf(IWaitDialog* owner);

    CMorvaneRegistry& m_Settings;
    std::atomic<bool> m_bAcceptPosts{true};
    CIpcServerLink m_Link;
    CServerProgramKeeper m_ServerProgram;
    std::unique_ptr<CMainFrameCore> m_pCore;
    CTimerSet m_Timers{this};
    CFrameCommandRouter m_Router;
    wxSplitterWindow* m_pSplitter = nullptr;
    CSvrTreeView* m_pTreeView = nullptr;
    // The right pane: both list frames, one of them shown.
    wxWindow* m_pListPane = nullptr;
    CSplitFrame* m_pListFrame = nullptr;
    CSplitFrame2* m_pListFrame2 = nullptr;
    int m_nListFrameShown = 0;
    int m_nDetailShown = 1;
    std::vector<wxString> m_PendingTorrents;
    // The last size and position while neither maximised nor minimised: what is saved as the
    // normal rectangle.
    wxRect m_NormalRect;
    bool m_bClosed = false;
    wxTimer m_QuitRetry;
    // ----- the features the frame keeps for its life: adding tasks (AddTaskFeature.cpp) and the
    // desktop (DesktopFeature.cpp: tray, drops, drop area, languages). RegisterFrameCommands
    // makes them; the frame calls only the desktop, for the tray.
    std::unique_ptr<IAddTaskUi> m_pAddTasks;
    std::unique_ptr<IFrameDesktop> m_pDesktop;
    // The status bar's lock panes, following the keyboard (before the status bar goes).
    std::unique_ptr<CLockIndicators> m_pLocks;
};
