#pragma once
// The browser menu program's window: never shown, it gives CTrevloIEMenuExtCore its message
// queue, timers and dialogs, and shows the URL task dialog the core asks for.
#include "App/Core/Base/FrameInterfaces.h"
#include "App/Core/Session/IpcServerLink.h"
#include "App/Toolkit/TimerSet.h"
#include "BrowserMenu/Core/TrevloIEMenuExtCore.h"

#include <wx/dialog.h>
#include <wx/timer.h>

#include <atomic>
#include <functional>
#include <memory>

class CTrevloIEMenuExtDlg final : public wxDialog,
                                  public IMessagePoster,
                                  public ITimerHost,
                                  public IDialogs,
                                  public IIEMenuExtUi {
public:
    // `onIdle`: called once nothing was left to do for a while and no box is up.
    explicit CTrevloIEMenuExtDlg(std::function<void()> onIdle);
    ~CTrevloIEMenuExtDlg() override;

    CTrevloIEMenuExtCore& Core() { return *m_pCore; }
    // Stops the connection and the timers, then destroys the window. No modal dialog may run.
    void Shutdown();

    // IMessagePoster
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
    // IIEMenuExtUi
    bool RunUrlTaskDialog(CUrlTaskDlgCore& dialog) override;
    void ApplyLanguage() override;
    bool IsBoxUp() override;
    void OnIdle() override;

private:
    void HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void OnTimerEvent(wxTimerEvent& event);

    std::function<void()> m_OnIdle;
    std::atomic<bool> m_bAcceptPosts{true};
    bool m_bShutDown = false;
    CIpcServerLink m_Link;
    std::unique_ptr<CTrevloIEMenuExtCore> m_pCore;
    CTimerSet m_Timers{this};
};
