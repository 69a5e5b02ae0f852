#pragma once
// The main frame on the desktop: the tray icon with its menu, balloons and one-second worker,
// links and torrent files dropped on the frame, the drop area window and the language menu.
#include "App/Core/Frame/DropCommands.h"
#include "App/Core/Frame/TrayWorker.h"
#include "App/Frame/MainFrame.h"

#include <wx/string.h>
#include <wx/timer.h>

#include <memory>

class CAddTaskFeature;
class CDropAreaDlg;
class CListDropTarget;
class wxMenu;
class wxNotificationMessage;
class wxTaskBarIcon;
class wxWindow;
class wxPoint;

class CDesktopFeature final : public IFrameDesktop {
public:
    // `addTasks`: the add-task flows the tray and the drops start.
    CDesktopFeature(CMainFrame& frame, CAddTaskFeature& addTasks);
    ~CDesktopFeature() override;

    // The commands, messages, the frame's drop target, the tray icon (where the desktop has a
    // tray), the drop area and the tray timer.
    void Register();
    bool HasTrayIcon() const override { return m_pTray != nullptr; }
    // The frame is going: the drop area keeps its place and goes, the icon is removed.
    void OnFrameClosing() override;

    // The tray menu over `where` at one of its points (the tray icon's and the drop area's).
    void ShowTrayMenu(wxWindow* where, const wxPoint& point);
    // A balloon on the tray (a notification where there is no tray); a click on it opens
    // `link` when that is a web link.
    bool ShowBalloon(const wxString& title, const wxString& text, const wxString& link) override;
    // The menu the tray icon opens.
    wxMenu* BuildTrayMenu();
    // The drop area's window (null when it could not be made).
    CDropAreaDlg* DropArea() const { return m_pDropArea; }

private:
    void RunTrayWorker();
    void ToggleDropArea();
    void OnLanguageCommand(int id);
    void AddLanguageMenu();

    CMainFrame& m_Frame;
    CAddTaskFeature& m_AddTasks;
    std::unique_ptr<CDropCommands> m_pDrops;
    std::unique_ptr<CTrayWorker> m_pWorker;
    std::unique_ptr<wxTaskBarIcon> m_pTray;
    std::unique_ptr<wxNotificationMessage> m_pNote;
    CListDropTarget* m_pFrameTarget = nullptr;
    CDropAreaDlg* m_pDropArea = nullptr;
    wxTimer m_TrayTimer;
    bool m_bDropAreaEnabled = true;
    // A notification that could not be shown is told on standard error once a run.
    bool m_bNoteFailureTold = false;
    int m_nTrayIcon = 0;
    wxString m_strTip;
    wxString m_strBalloonLink;
};
