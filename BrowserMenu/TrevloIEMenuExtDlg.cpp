#include "BrowserMenu/TrevloIEMenuExtDlg.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Dialogs/CreateURLDownloadDlg.h"
#include "App/Toolkit/LanguageSupport.h"
#include "App/Toolkit/ModalDialogs.h"
#include "App/Toolkit/PostedCalls.h"
#include "App/Toolkit/WaitAndErrorDialogs.h"
#include "BrowserMenu/Core/IEMenuExtStrings.h"

namespace {
constexpr int kDialogId = 1565;
} // namespace

CTrevloIEMenuExtDlg::CTrevloIEMenuExtDlg(std::function<void()> onIdle)
    : wxDialog(nullptr, kDialogId, IEMenuExtString(IDS_IE_APP_NAME)), m_OnIdle(std::move(onIdle)),
      m_Link(*this)
{
    m_pCore = std::make_unique<CTrevloIEMenuExtCore>(m_Link, *this, *this, *this, *this);
    Bind(wxEVT_TIMER, &CTrevloIEMenuExtDlg::OnTimerEvent, this);
    // The window only carries the program's messages: closing it is the program's end, which
    // Shutdown does.
    Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& event) {
        if (event.CanVeto())
            event.Veto();
    });
    m_pCore->OnInitDialog();
}

CTrevloIEMenuExtDlg::~CTrevloIEMenuExtDlg()
{
    m_bAcceptPosts = false;
    m_Link.Stop();
}

void CTrevloIEMenuExtDlg::Shutdown()
{
    if (m_bShutDown)
        return;
    m_bShutDown = true;
    // Stops the link's reader thread: nothing is posted to this window after this.
    m_pCore->OnDestroy();
    m_bAcceptPosts = false;
    m_Timers.StopAll();
    Destroy();
}

// ----- messages and timers

bool CTrevloIEMenuExtDlg::PostFrameMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (!m_bAcceptPosts)
        return false;
    CallAfter([this, message, wParam, lParam] { HandleMessage(message, wParam, lParam); });
    return true;
}

bool CTrevloIEMenuExtDlg::PostCall(std::function<void()> call)
{
    return PostWindowCall(*this, m_bAcceptPosts, m_bShutDown, std::move(call));
}

void CTrevloIEMenuExtDlg::HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (m_bShutDown)
        return;
    intptr_t result = 0;
    m_pCore->OnFrameMessage(message, wParam, lParam, result);
}

void CTrevloIEMenuExtDlg::StartTimer(int id, uint32_t intervalMs)
{
    m_Timers.Start(id, intervalMs);
}

void CTrevloIEMenuExtDlg::StopTimer(int id) { m_Timers.Stop(id); }

void CTrevloIEMenuExtDlg::OnTimerEvent(wxTimerEvent& event)
{
    if (!m_bShutDown)
        m_pCore->OnTimer(event.GetId());
}

// ----- dialogs: the window is never shown, so they have no owner of it.

std::unique_ptr<IWaitDialog> CTrevloIEMenuExtDlg::CreateWaitDialog(WaitParent, WaitOwner*)
{
    return std::make_unique<CWaitDialogHandle>(nullptr);
}

int CTrevloIEMenuExtDlg::ShowMessageBox(IWaitDialog* owner, const wxString& text,
                                        const wxString& title, BoxIcon icon, BoxButtons buttons)
{
    return ShowBoxOver(WaitDialogWindow(owner), text,
                       title.empty() ? IEMenuExtString(IDS_IE_APP_NAME) : title, icon, buttons);
}

int CTrevloIEMenuExtDlg::ShowErrorDialog(IWaitDialog* owner, const wxString& message,
                                         const wxString& title)
{
    return RunErrorMessageDlg(WaitDialogWindow(owner), message, title, BoxIcon::Error);
}

bool CTrevloIEMenuExtDlg::ConfirmPassword(const CServer&, PasswordEntry&) { return false; }

bool CTrevloIEMenuExtDlg::ShowNoServerDialog() { return false; }

bool CTrevloIEMenuExtDlg::RunUrlTaskDialog(CUrlTaskDlgCore& dialog)
{
    CCreateURLDownloadDlg window(nullptr, dialog);
    return window.Run();
}

void CTrevloIEMenuExtDlg::ApplyLanguage()
{
    // The "LanguageId" both client programs share is read again each time, so a choice made in
    // the GUI meanwhile counts from the next link on.
    SelectProgramLanguage();
    SetGuiStringProvider(&TranslatedIEMenuExtString);
}

bool CTrevloIEMenuExtDlg::IsBoxUp() { return AnyModalRunning(); }

void CTrevloIEMenuExtDlg::OnIdle()
{
    if (m_OnIdle)
        m_OnIdle();
}
