/*
 * Ties the main frame to the desktop. Register builds the drop and tray-worker flows over the
 * add-task feature's commands. It installs frame message handlers for dropped text, dropped
 * torrents and completed downloads, registers the tray menu's and language commands, and makes the
 * tray icon, the tray timer and the drop area window. Drop handlers defer their work with
 * CallAfter. Each timer tick runs the worker and redraws the tray icon only when its look changed.
 * The tray menu is rebuilt on every opening from the router's checkers and enablers.
 * OnFrameClosing, which the destructor also calls, stops the timer and tears down the drop area,
 * the icon and the notification.
 */
#include "App/Frame/DesktopFeature.h"

#include "App/Core/Base/CommandIds.h"
#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Frame/AddTaskCommands.h"
#include "App/Core/Frame/TaskCommands.h"
#include "App/Core/Menus/CommandEnabling.h"
#include "App/Core/Menus/MenuBarLayout.h"
#include "App/Frame/AddTaskFeature.h"
#include "App/Frame/DesktopPictures.h"
#include "App/Frame/DropAreaDlg.h"
#include "App/Frame/ListDropTarget.h"
#include "App/Toolkit/CommandMenu.h"
#include "App/Toolkit/LanguageSupport.h"
#include "App/Toolkit/ModalDialogs.h"
#include "Common/MorvaneRegistry.h"
#include "Common/Server.h"

#include <wx/menu.h>
#include <wx/notifmsg.h>
#include <wx/taskbar.h>
#include <wx/utils.h>

#include <cstdio>
#include <utility>

namespace {

const char kDropAreaSection[] = "DropArea";
// wxTimer::Start takes its milliseconds as an int, so the interval constant is converted once
// here.
constexpr int kTrayIntervalMsInt = static_cast<int>(kTrayIntervalMs);

// Holds references to the feature and, through its handler, the frame, so it must be gone before
// either; OnFrameClosing resets it.
class CTrayIcon final : public wxTaskBarIcon {
public:
    CTrayIcon(CMainFrame& frame, CDesktopFeature& feature) : m_Feature(feature)
    {
        Bind(wxEVT_TASKBAR_LEFT_DCLICK, [&frame](wxTaskBarIconEvent&) { frame.RestoreFromTray(); });
    }

protected:
    // wxWidgets deletes the menu returned here after showing it, so a fresh menu with the current
    // checks and enabled states is built on every right click.
    wxMenu* CreatePopupMenu() override { return m_Feature.BuildTrayMenu(); }

private:
    CDesktopFeature& m_Feature;
};

} // namespace

CDesktopFeature::CDesktopFeature(CMainFrame& frame, CAddTaskFeature& addTasks)
    : m_Frame(frame), m_AddTasks(addTasks)
{
}

CDesktopFeature::~CDesktopFeature() { OnFrameClosing(); }

void CDesktopFeature::Register()
{
    CMainFrameCore& core = m_Frame.Core();
    CFrameCommandRouter& router = m_Frame.Router();
    CAddTaskFeature& addTasks = m_AddTasks;
    CAddTaskCommands& commands = addTasks.Commands();
    // The same restore action is handed to the drop flows and, below, to the tray worker and the
    // drop area.
    auto raise = [this] { m_Frame.RestoreFromTray(); };
    m_pDrops = std::make_unique<CDropCommands>(core, addTasks, addTasks.Host(), commands, raise,
                                               m_Frame.PendingTorrents());
    m_pWorker = std::make_unique<CTrayWorker>(core, addTasks, addTasks.Host(), commands,
                                              m_Frame.PendingTorrents());

    // ----- drops: the dialogs of a drop run after the drag has ended, so that the program that
    // started the drag is not held inside its drag until they close.
    router.SetMessageHandler(WM_TRV_DROP_TEXT, [this](uintptr_t, intptr_t lParam) -> intptr_t {
        // lParam carries a pointer to the dropped text; a null pointer is ignored.
        const wxString* text = reinterpret_cast<const wxString*>(lParam);
        // A drop that arrives while a modal dialog is open is discarded, and the sender always
        // gets 0.
        if (!text || m_Frame.IsModalDialogOpen())
            return 0;
        // The text is captured by value, so the deferred call does not depend on the sender's
        // string after this handler returns.
        m_Frame.CallAfter([this, copy = *text] { m_pDrops->OnDropText(copy); });
        return 0;
    });
    router.SetMessageHandler(
        WM_TRV_DROP_TORRENTS, [this](uintptr_t wParam, intptr_t lParam) -> intptr_t {
            const auto* files = reinterpret_cast<const std::vector<wxString>*>(lParam);
            if (!files || m_Frame.IsModalDialogOpen())
                return 0;
            // The NAS by its address: its record may be replaced before the call runs.
            wxString host;
            // With no server pointer, host stays empty and port 0, and OnDropTorrents receives
            // those.
            int port = 0;
            if (const CServer* server = reinterpret_cast<const CServer*>(wParam)) {
                host = server->m_strHost;
                port = server->m_nPort;
            }
            m_Frame.CallAfter(
                [this, host, port, copy = *files] { m_pDrops->OnDropTorrents(host, port, copy); });
            return 0;
        });
    router.SetMessageHandler(WM_TRV_DOWNLOAD_COMPLETED,
                             [this](uintptr_t wParam, intptr_t lParam) -> intptr_t {
                                 // Unlike the drop messages, here wParam carries the text and
                                 // lParam an integer; a null text becomes an empty string.
                                 const wxString* text = reinterpret_cast<const wxString*>(wParam);
                                 wxString title, body;
                                 DownloadCompletedBalloon(text ? *text : wxString(),
                                                          static_cast<int>(lParam), title, body);
                                 // An empty link, so clicking this balloon opens nothing.
                                 ShowBalloon(title, body, wxString());
                                 return 0;
                             });
    // Shared by the frame's drop target and the drop area, so drops on either reach the frame
    // through SendFrameMessage.
    auto sender = [this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
        return m_Frame.SendFrameMessage(message, wParam, lParam);
    };
    auto selected = [this]() -> CServer* {
        return m_Frame.Core().GetTreeModel().GetSelectedServer();
    };
    // SetDropTarget gives the window ownership of the target; this class keeps the pointer but
    // never deletes it.
    m_pFrameTarget = new CListDropTarget(sender, selected);
    m_Frame.SetDropTarget(m_pFrameTarget);

    // ----- the tray menu's commands
    router.SetHandler(ID_TRAY_OPEN, [this] { m_Frame.RestoreFromTray(); });
    router.SetHandler(ID_TRAY_HIDE, [this] {
        // Only a tray brings a hidden frame back.
        if (HasTrayIcon())
            m_Frame.Hide();
    });
    router.SetHandler(ID_TRAY_DROP_AREA, [this] { ToggleDropArea(); });
    router.SetChecker(ID_TRAY_DROP_AREA, [this] { return m_bDropAreaEnabled; });
    // Needs a tree view, a connected session and a selected server, else it does nothing. A server
    // whose Generation().Is30() holds goes straight to AddTasksV3 with an empty string; any other
    // gets ChooseTaskKind(1).
    router.SetHandler(ID_TRAY_ADD_TASK, [this, &commands] {
        CMainFrameCore& core = m_Frame.Core();
        if (!m_Frame.GetTreeView() || !core.Session().IsConnected())
            return;
        CServer* server = core.GetTreeModel().GetSelectedServer();
        if (!server)
            return;
        if (server->Generation().Is30()) {
            commands.AddTasksV3(*server, wxString());
            return;
        }
        commands.ChooseTaskKind(1);
    });

    // ----- languages
    router.SetRangeHandler(kLanguageMenuFirst, kLanguageMenuLast,
                           [this](int id) { OnLanguageCommand(id); });
    // Runs after the range handler is set, since it also adds a checker for the language in use.
    AddLanguageMenu();

    // ----- the tray icon, where the desktop has a tray
    if (wxTaskBarIcon::IsAvailable()) {
        m_pTray = std::make_unique<CTrayIcon>(m_Frame, *this);
        // The icon id and tip are kept so RunTrayWorker can tell when either changes.
        m_nTrayIcon = TRAY_ICON_APP;
        m_strTip = GuiString(IDS_APP_NAME);
        m_pTray->SetIcon(DrawTrayIcon(m_nTrayIcon), m_strTip);
    }
    m_Frame.Bind(wxEVT_ICONIZE, [this](wxIconizeEvent& event) {
        // Skip lets the frame's own iconize handling go on; the hiding is deferred until that
        // event is done.
        event.Skip();
        // Minimising hides the frame into the tray; without a tray it stays on the task bar.
        if (event.IsIconized() && m_pTray)
            m_Frame.CallAfter([this] {
                // The frame is un-iconized before it is hidden, so a later restore brings back a
                // normal window rather than a minimised one.
                m_Frame.Iconize(false);
                m_Frame.Hide();
            });
    });
    m_TrayTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        // Stopped while the worker runs and restarted after it, so the next tick counts from the
        // end of this run and ticks cannot pile up behind a slow one.
        m_TrayTimer.Stop();
        RunTrayWorker();
        m_TrayTimer.Start(kTrayIntervalMsInt);
    });
    m_TrayTimer.Start(kTrayIntervalMsInt);

    // ----- the drop area
    m_bDropAreaEnabled = m_Frame.Settings().GetInt(kDropAreaSection, "EnableDropArea", 1) != 0;
    // `selected` feeds the drop area's graph and yields null without a tree view or connection;
    // `selectedForDrop` is the same selection the frame's drop target uses, without that check.
    DropAreaHost host;
    host.selected = [this]() -> const CServer* {
        CMainFrameCore& core = m_Frame.Core();
        if (!m_Frame.GetTreeView() || !core.Session().IsConnected())
            return nullptr;
        return core.GetTreeModel().GetSelectedServer();
    };
    host.sendToFrame = sender;
    host.restoreFrame = [this] { m_Frame.RestoreFromTray(); };
    host.showTrayMenu = [this](wxWindow* where, const wxPoint& point) {
        ShowTrayMenu(where, point);
    };
    host.selectedForDrop = selected;
    // A new top-level frame stays hidden until Show.
    m_pDropArea = new CDropAreaDlg(m_Frame.Settings(), std::move(host));
    // Shown only once pending events have run; the null check covers OnFrameClosing having
    // destroyed it first.
    m_Frame.CallAfter([this] {
        if (m_pDropArea)
            m_pDropArea->Show(m_bDropAreaEnabled);
    });
}

// Runs both when the frame closes and from the destructor; each part is cleared after teardown, so
// a second call only stops the already stopped timer.
void CDesktopFeature::OnFrameClosing()
{
    m_TrayTimer.Stop();
    if (m_pDropArea) {
        // Saved before Destroy, which schedules the window's deletion; clearing the pointer keeps
        // later calls from touching it.
        m_pDropArea->SavePosition();
        m_pDropArea->Destroy();
        m_pDropArea = nullptr;
    }
    if (m_pTray) {
        m_pTray->RemoveIcon();
        m_pTray.reset();
    }
    m_pNote.reset();
}

// ----- the tray

void CDesktopFeature::RunTrayWorker()
{
    // The worker is told whether the tree view exists and how to restore the frame, and returns
    // the icon id and tip the tray should show.
    const TrayLook look =
        m_pWorker->Run(m_Frame.GetTreeView() != nullptr, [this] { m_Frame.RestoreFromTray(); });
    // When id and tip match the previous tick, nothing is redrawn.
    if (m_pTray && (look.nIcon != m_nTrayIcon || look.strTip != m_strTip)) {
        m_nTrayIcon = look.nIcon;
        m_strTip = look.strTip;
        m_pTray->SetIcon(DrawTrayIcon(m_nTrayIcon), m_strTip);
    }
}

wxMenu* CDesktopFeature::BuildTrayMenu()
{
    CFrameCommandRouter& router = m_Frame.Router();
    // The first item depends on whether the frame is shown and whether a tray icon exists.
    std::vector<MenuItem> items = TrayMenu(TrayFirstItemId(m_Frame.IsShown(), HasTrayIcon()));
    const CommandContext context = m_Frame.BuildCommandContext();
    for (MenuItem& item : items) {
        // An item with command 0 has no command to ask the router about.
        if (item.nCommand == 0)
            continue;
        // A command with no checker shows unchecked; other items are enabled only when both the
        // router and the command context allow them.
        if (item.bCheckable)
            item.bChecked = router.IsChecked(item.nCommand).value_or(false);
        else
            item.bEnabled =
                router.IsEnabled(item.nCommand) && IsMenuCommandEnabled(item.nCommand, context);
    }
    wxMenu* menu = NewCommandMenu(items);
    menu->Bind(wxEVT_MENU,
               [this](wxCommandEvent& event) { m_Frame.Router().Post(FromWxId(event.GetId())); });
    return menu;
}

void CDesktopFeature::ShowTrayMenu(wxWindow* where, const wxPoint& point)
{
    // PopupMenu does not take the menu, so it is owned here and deleted when the popup returns.
    std::unique_ptr<wxMenu> menu(BuildTrayMenu());
    where->PopupMenu(menu.get(), point);
}

bool CDesktopFeature::ShowBalloon(const wxString& title, const wxString& text, const wxString& link)
{
    // Replacing m_pNote destroys the previous notification, and its link is replaced too.
    m_strBalloonLink = link;
    // Kept until the next one: some back ends withdraw a notification when its object goes.
    m_pNote = std::make_unique<wxNotificationMessage>(FitTrayText(title, kBalloonTitleMax),
                                                      FitTrayText(text, kBalloonTextMax), &m_Frame);
    m_pNote->Bind(wxEVT_NOTIFICATION_MESSAGE_CLICK, [this](wxCommandEvent&) {
        // Only a web link is ever opened, and only from the balloon that announced it.
        if (IsWebLink(m_strBalloonLink))
            wxLaunchDefaultBrowser(m_strBalloonLink);
        // Cleared after any click, so a second click on a stale balloon opens nothing.
        m_strBalloonLink.clear();
    });
    // Where no notification service runs, none is shown; the callers answer in a box where
    // the user asked.
    if (m_pNote->Show())
        return true;
    // exchange returns the old flag: the first failure prints and sets it, and later failures only
    // return false.
    if (!std::exchange(m_bNoteFailureTold, true))
        std::fprintf(stderr, "Trevlo: a notification could not be shown (no notification service "
                             "answers); no other notification of this run is reported here.\n");
    return false;
}

// ----- the drop area

void CDesktopFeature::ToggleDropArea()
{
    m_bDropAreaEnabled = !m_bDropAreaEnabled;
    if (m_pDropArea)
        m_pDropArea->Show(m_bDropAreaEnabled);
    // The drop area was the last window on screen: without a tray, the frame comes back.
    if (!m_bDropAreaEnabled && !HasTrayIcon() && !m_Frame.IsShown())
        m_Frame.RestoreFromTray();
    // Written after the switch and the frame are updated, so the next start shows the drop area as
    // it was left.
    m_Frame.Settings().WriteInt(kDropAreaSection, "EnableDropArea", m_bDropAreaEnabled ? 1 : 0);
}

// ----- languages

void CDesktopFeature::AddLanguageMenu()
{
    // Without a menu bar, neither the language menu nor the drop area switch is added.
    wxMenuBar* bar = m_Frame.GetMenuBar();
    if (!bar)
        return;
    wxMenu* help = nullptr;
    // The Help menu is found as the menu that holds the About item.
    if (!bar->FindItem(ToWxId(ID_APP_ABOUT), &help) || !help)
        return;
    auto* languages = new wxMenu;
    for (const LanguageMenuItem& item : ProgramLanguages().BuildLanguageMenu()) {
        wxMenuItem* added = languages->AppendRadioItem(ToWxId(item.nCommand), item.strText);
        if (item.bChecked) {
            added->Check(true);
            // A choice takes effect at the next start: until then the mark stays on the
            // language in use, also after a choice or a cancelled question.
            m_Frame.Router().SetChecker(item.nCommand, [] { return true; });
        }
    }
    size_t position = 0;
    // The language submenu goes just before About; if About's position were not reported, position
    // stays 0 and the submenu lands at the top.
    help->FindChildItem(ToWxId(ID_APP_ABOUT), &position);
    help->Insert(position, wxID_ANY, GuiString(IDS_LANGUAGE), languages);

    // Where the desktop has no tray, the drop area's switch is reached from the menu bar.
    wxMenu* nas = nullptr;
    if (bar->FindItem(ToWxId(ID_NAS_EXIT), &nas) && nas) {
        size_t exit = 0;
        nas->FindChildItem(ToWxId(ID_NAS_EXIT), &exit);
        // Placed one slot before Exit: with Exit at position 5 the switch goes to 4; with Exit at
        // 0 it goes to 0.
        nas->InsertCheckItem(exit > 0 ? exit - 1 : 0, ToWxId(ID_TRAY_DROP_AREA),
                             GuiString(IDS_TRAY_ENABLE_DROP_AREA));
    }
}

void CDesktopFeature::OnLanguageCommand(int id)
{
    // Ids outside the language range are ignored, and no question is asked over an open modal
    // dialog.
    if (id < kLanguageMenuFirst || id > kLanguageMenuLast || m_Frame.IsModalDialogOpen())
        return;
    const int answer =
        ShowModalMessageBox(&m_Frame, GuiString(IDS_ASK_RESTART), GuiString(IDS_APP_NAME),
                            wxYES_NO | wxCANCEL | wxICON_QUESTION, GuiString(IDS_RESTART_NOW),
                            GuiString(IDS_RESTART_LATER));
    // Cancel saves nothing. "No" saves the choice for the next start. "Yes" also restarts and
    // quits only if the restart succeeded, otherwise the frame stays open.
    if (answer == wxID_CANCEL)
        return;
    ProgramLanguages().SaveLanguageChoice(id);
    if (answer == wxID_YES && RestartApplication())
        m_Frame.RequestQuit();
}
