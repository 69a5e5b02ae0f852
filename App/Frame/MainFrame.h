#pragma once
// The GUI program's only top-level window: the server tree and the task lists side by side, the
// status bar, the timers and dialogs the frame logic asks for, and the link to the server
// program. All of its logic is CMainFrameCore's; this class gives it a window.
#include "App/Core/FrameInterfaces.h"
#include "App/Core/IpcServerLink.h"
#include "App/Core/MainFrameCore.h"

#include <wx/frame.h>
#include <wx/timer.h>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

class CMorvaneRegistry;
class wxSplitterWindow;
class wxNotificationMessage;
class wxTaskBarIcon;

class CMainFrame final : public wxFrame,
                         public IMessagePoster,
                         public ITimerHost,
                         public IDialogs,
                         public IFrameView {
public:
    // `commandLine`: the program's arguments after its name; a torrent file named there waits
    // in the pending paths.
    CMainFrame(const wxString& title, CMorvaneRegistry& settings, const wxString& commandLine);
    ~CMainFrame() override;

    // Restores the saved placement, then shows or hides the frame.
    void ShowMainFrame(bool show);
    // Shows the frame and brings it to the front (also from the tray icon).
    void RestoreFromTray();
    // WM_TRV_OPEN_TORRENT: takes the path a second start left under the number `n`.
    void OnOpenTorrent(uint32_t n);
    // Ends any running dialog and closes the frame, as a signal to end the program asks.
    void RequestQuit();
    bool HasTrayIcon() const { return m_pTray != nullptr; }

    CMainFrameCore& Core() { return *m_pCore; }
    const std::vector<wxString>& GetPendingTorrents() const { return m_PendingTorrents; }

    // IMessagePoster
    bool PostFrameMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    // ITimerHost
    void StartTimer(int id, uint32_t intervalMs) override;
    void StopTimer(int id) override;
    // IDialogs
    std::unique_ptr<IWaitDialog> CreateWaitDialog(WaitParent parent, void* requester) override;
    int ShowMessageBox(IWaitDialog* owner, const wxString& text, const wxString& title,
                       BoxIcon icon, BoxButtons buttons) override;
    int ShowErrorDialog(IWaitDialog* owner, const wxString& message,
                        const wxString& title) override;
    bool ConfirmPassword(const CServer& server, PasswordEntry& entry) override;
    bool ShowNoServerDialog() override;
    // IFrameView
    bool IsModalDialogOpen() override;
    void SetStatusPaneText(int pane, const wxString& text) override;
    void ShowTrayBalloon(const wxString& title, const wxString& text) override;
    void RunAddServerCommand() override;
    int GetFocusedTaskId() override { return -1; }
    wxString GetFocusedTaskType() override { return wxString(); }
    int GetSelectedTaskCount() override { return 0; }
    int GetFirstSelectedTaskId() override { return -1; }
    bool GetFirstSelectedSearchLink(wxString&) override { return false; }
    void ShowTaskDetail(int) override {}
    void ShowHttpTaskDetail(int) override {}

private:
    void CreateClient();
    void OnTimerEvent(wxTimerEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    void OnSizeOrMove(wxEvent& event);
    void HandleFrameMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void SavePlacement();
    bool EndModalDialogs();
    bool AnyModalRunning() const;
    wxWindow* OwnerOf(IWaitDialog* owner);

    CMorvaneRegistry& m_Settings;
    std::atomic<bool> m_bAcceptPosts{true};
    CIpcServerLink m_Link;
    std::unique_ptr<CMainFrameCore> m_pCore;
    std::map<int, std::unique_ptr<wxTimer>> m_Timers;
    wxSplitterWindow* m_pSplitter = nullptr;
    std::unique_ptr<wxTaskBarIcon> m_pTray;
    std::unique_ptr<wxNotificationMessage> m_pNote;
    std::vector<wxString> m_PendingTorrents;
    // The last size and position while neither maximised nor minimised: what is saved as the
    // normal rectangle.
    wxRect m_NormalRect;
    bool m_bClosed = false;
};
