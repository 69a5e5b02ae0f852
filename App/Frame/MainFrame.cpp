#include "App/Frame/MainFrame.h"

#include "App/Core/Base/CommandIds.h"
#include "App/Core/Frame/AddTaskCommands.h"
#include "App/Core/Frame/StatusTexts.h"
#include "App/Core/Frame/TaskCommands.h"
#include "App/Core/Shares/SmbShareConnector.h"
#include "App/Frame/FrameDialogs.h"
#include "App/Frame/FramePlacement.h"
#include "App/Frame/LockIndicators.h"
#include "App/Frame/StatusBar.h"
#include "App/Toolkit/GtkTreeAccess.h"
#include "App/Toolkit/ModalDialogs.h"
#include "App/Toolkit/PostedCalls.h"
#include "App/Toolkit/ProgramIcon.h"
#include "App/Toolkit/WaitAndErrorDialogs.h"
#include "Common/MorvaneRegistry.h"
#include "Common/TextHelpers.h"

#include <wx/display.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include <vector>

namespace {

const char kPlacementSection[] = "FrameWndState";
const char kPlacementValue[] = "FramePlacementEntry";

// How soon closing looks again whether the dialogs it ended have returned.
constexpr int kQuitRetryMs = 20;

// Status bar panes: the message pane, the remaining pause time, the transfer totals and the
// keyboard's lock indicators.
constexpr int kPaneCount = kFirstLockPane + kLockCount;

} // namespace

CMainFrame::CMainFrame(const wxString& title, CMorvaneRegistry& settings,
                       const std::vector<wxString>& paths)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(1240, 760)), m_Settings(settings),
      m_Link(*this)
{
    for (const wxString& path : paths) {
        if (path.empty())
            continue;
        wxFileName name(path);
        name.MakeAbsolute();
        if (IsTorrentFile(name.GetFullPath()) == 1)
            m_PendingTorrents.push_back(name.GetFullPath());
    }

    m_pCore = std::make_unique<CMainFrameCore>(*this, m_Link, *this, *this, *this, m_Settings);
    m_pCore->SetServerProgram(&m_ServerProgram);
    // The credential check of each NAS's shares logs in over SMB.
    m_pCore->GetTreeModel().SetShareConnector(MakeSmbShareConnector());

    SetMinSize(wxSize(650, 400));
    SetIcons(ProgramIcons());
    auto* status = new CStatusBar(this);
    // The message, the pause time and the transfer totals, then the lock indicators.
    std::vector<int> widths = {-1, 380, 200};
    for (int lock = 0; lock < kLockCount; ++lock)
        widths.push_back(CLockIndicators::PaneWidth(*status, lock));
    // The pause time and the transfer totals leave their room to the message while empty, as
    // they are while the connection to the background program is lost.
    status->SetPanes(widths, {static_cast<int>(StatusPane::PauseTime),
                              static_cast<int>(StatusPane::TransferTotals)});
    SetStatusBar(status);
    m_pLocks = std::make_unique<CLockIndicators>(*status);
    CreateClient();
    m_NormalRect = GetRect();

    Bind(wxEVT_TIMER, &CMainFrame::OnTimerEvent, this);
    m_QuitRetry.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { RequestQuit(); });
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnCloseWindow, this);
    Bind(wxEVT_SIZE, &CMainFrame::OnSizeOrMove, this);
    Bind(wxEVT_MOVE, &CMainFrame::OnSizeOrMove, this);

    m_pCore->OnCreate();
}

CMainFrame::~CMainFrame()
{
    // The program ends with its window: the lists' cells go after it has left the bus, without
    // a message to it for each.
    LeaveAccessibilityBus();
    // The views read the frame logic (the tree's copy, the queue): they go before it does.
    delete m_pSplitter;
    m_pSplitter = nullptr;
    // Normally OnCloseWindow did this; a frame destroyed otherwise must still stop the link's
    // reader thread before anything it posts to goes away.
    if (!m_bClosed) {
        m_bAcceptPosts = false;
        m_pCore->OnDestroy();
    }
    m_Timers.StopAll();
    // The desktop's windows go before the frame they report to.
    m_pDesktop.reset();
}

// ----- showing

void CMainFrame::ShowMainFrame(bool show)
{
    FramePlacement placement;
    const wxString saved = m_Settings.GetString(kPlacementSection, kPlacementValue, wxString());
    if (ParseFramePlacement(saved, placement) &&
        PlacementFitsDesktop(placement, wxDisplay(0u).GetClientArea())) {
        SetSize(placement.NormalRect());
        m_NormalRect = placement.NormalRect();
        if (placement.showCmd == kShowMaximized)
            Maximize(true);
    }
    if (m_pSplitter)
        m_pSplitter->GetWindow1()->SetFocus();
    Show(show);
}

void CMainFrame::RestoreFromTray()
{
    if (IsIconized())
        Iconize(false);
    Show(true);
    Raise();
}

void CMainFrame::OnSizeOrMove(wxEvent& event)
{
    if (!IsMaximized() && !IsIconized() && !IsFullScreen())
        m_NormalRect = GetRect();
    event.Skip();
}

void CMainFrame::SavePlacement()
{
    FramePlacement placement;
    placement.showCmd = IsIconized()    ? kShowMinimized
                        : IsMaximized() ? kShowMaximized
                                        : kShowNormal;
    placement.left = m_NormalRect.GetLeft();
    placement.top = m_NormalRect.GetTop();
    placement.right = m_NormalRect.GetRight() + 1;
    placement.bottom = m_NormalRect.GetBottom() + 1;
    m_Settings.WriteString(kPlacementSection, kPlacementValue, FormatFramePlacement(placement));
}

// ----- closing

void CMainFrame::RequestQuit()
{
    // A dialog's modal loop runs inside a call of the frame logic; the frame can only go once
    // every such loop has returned. No new dialog starts meanwhile.
    SetClosingModalDialogs(true);
    if (EndModalDialogs()) {
        // Asked again after the toolkit has left that dialog's loop (a call queued for the
        // next idle time would run before that, again and again).
        m_QuitRetry.StartOnce(kQuitRetryMs);
        return;
    }
    Close(true);
}

void CMainFrame::OnCloseWindow(wxCloseEvent& event)
{
    if (m_bClosed)
        return;
    // With a tray, the close box only hides the frame; the program ends by its commands.
    if (event.CanVeto() && HasTrayIcon()) {
        event.Veto();
        Hide();
        return;
    }
    // Every wait and prompt of the frame logic runs as a modal dialog inside a call of that
    // logic, which must return before the logic goes: the dialogs end first, then the frame
    // closes.
    if (AnyModalRunning()) {
        if (event.CanVeto())
            event.Veto();
        RequestQuit();
        return;
    }
    m_bClosed = true;
    SavePlacement();
    // Stops the link's reader thread: nothing is posted to this window after this.
    m_pCore->OnDestroy();
    m_bAcceptPosts = false;
    m_Timers.StopAll();
    if (m_pDesktop)
        m_pDesktop->OnFrameClosing();
    // An edit in place left open (a closing program moves no focus that would end it) would call
    // into the views as they go.
    CancelInPlaceEdits(this);
    Destroy();
}

// ----- messages and timers

bool CMainFrame::PostFrameMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (!m_bAcceptPosts)
        return false;
    // Only queues: the handler runs later on the GUI thread, whatever thread posts.
    CallAfter([this, message, wParam, lParam] { HandleFrameMessage(message, wParam, lParam); });
    return true;
}

bool CMainFrame::PostCall(std::function<void()> call)
{
    return PostWindowCall(*this, m_bAcceptPosts, m_bClosed, std::move(call));
}

void CMainFrame::HandleFrameMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (m_bClosed)
        return;
    intptr_t result = 0;
    if (m_pCore->OnFrameMessage(message, wParam, lParam, result))
        return;
    if (message == WM_TRV_OPEN_TORRENT)
        OnOpenTorrent(static_cast<uint32_t>(wParam));
}

void CMainFrame::OnOpenTorrent(uint32_t n)
{
    const wxString name = wxString::Format("%d", static_cast<int>(n));
    const wxString path = m_Settings.GetString(kPlacementSection, name, wxString());
    if (!path.empty() && IsTorrentFile(path) == 1)
        m_PendingTorrents.push_back(path);
    trevlo::DeleteFrameWndStateValue(name);
}

void CMainFrame::StartTimer(int id, uint32_t intervalMs) { m_Timers.Start(id, intervalMs); }

void CMainFrame::StopTimer(int id) { m_Timers.Stop(id); }

void CMainFrame::OnTimerEvent(wxTimerEvent& event)
{
    if (!m_bClosed)
        m_pCore->OnTimer(event.GetId());
}

// ----- dialogs

wxWindow* CMainFrame::OwnerOf(IWaitDialog* owner)
{
    wxWindow* wait = WaitDialogWindow(owner);
    return wait ? wait : this;
}

std::unique_ptr<IWaitDialog> CMainFrame::CreateWaitDialog(WaitParent parent, WaitOwner* requester)
{
    wxWindow* owner = nullptr;
    if (parent == WaitParent::Frame)
        owner = this;
    else if (parent == WaitParent::Requester)
        owner = requester ? WindowOf(requester) : this;
    return std::make_unique<CWaitDialogHandle>(owner);
}

int CMainFrame::ShowMessageBox(IWaitDialog* owner, const wxString& text, const wxString& title,
                               BoxIcon icon, BoxButtons buttons)
{
    return ShowBoxOver(OwnerOf(owner), text, title.empty() ? wxString("Trevlo") : title, icon,
                       buttons);
}

int CMainFrame::ShowErrorDialog(IWaitDialog* owner, const wxString& message, const wxString& title)
{
    return RunErrorMessageDlg(OwnerOf(owner), message, title, BoxIcon::Error);
}

bool CMainFrame::ConfirmPassword(const CServer& server, PasswordEntry& entry)
{
    return RunConfirmPasswdDlg(this, server, entry);
}

bool CMainFrame::ShowNoServerDialog() { return RunNoServerDlg(this, m_Settings); }

// ----- the view

bool CMainFrame::IsModalDialogOpen()
{
    if (AnyModalRunning())
        return true;
    for (wxWindow* window : wxTopLevelWindows)
        if (window != this && window->IsShown() && dynamic_cast<wxDialog*>(window) &&
            window->GetParent() == this)
            return true;
    return false;
}

void CMainFrame::SetStatusPaneText(StatusPane pane, const wxString& text)
{
    const int number = static_cast<int>(pane);
    if (number >= 0 && number < kPaneCount)
        SetStatusText(text, number);
}

void CMainFrame::OpenWebLink(const wxString& link)
{
    if (IsWebLink(link))
        wxLaunchDefaultBrowser(link);
}

bool CMainFrame::ShowTrayBalloon(const wxString& title, const wxString& text)
{
    // The newer-version balloon: a click on it opens the link it announced.
    return m_pDesktop && m_pDesktop->ShowBalloon(title, text, m_pCore->GetUpdateLink());
}

bool CMainFrame::HasTrayIcon() const { return m_pDesktop && m_pDesktop->HasTrayIcon(); }

void CMainFrame::RunAddServerCommand()
{
    // Run as a menu's command is: once the prompt that asked for it is done.
    m_Router.Post(ID_NAS_ADD);
}
