#pragma once
// The tray icon's logic: the picture and tip that show the selected NAS's state, the texts of
// the completion balloon and of the menu's first item, and the one-second worker that offers
// the torrent files named on the command line or handed over by a second start.
#include "App/Core/Frame/FrameParts.h"

#include <wx/string.h>

#include <functional>
#include <vector>

class CAddTaskCommands;
class CServer;
class IAddTaskUi;
class ITaskDialogHost;

// The tray pictures, by the numbers the states use.
enum TrayIconId : int {
    TRAY_ICON_APP = 128,
    TRAY_ICON_DOWNLOADING = 135,
    TRAY_ICON_NOT_CONFIGURED = 136,
    TRAY_ICON_NOT_ENABLED = 138,
    TRAY_ICON_STANDBY = 141,
    TRAY_ICON_AUTH_FAILED = 144,
    TRAY_ICON_DISCONNECTED = 145,
    TRAY_ICON_CONNECTING = 146, // 146 to 149, one step a second
};
inline constexpr int kTrayConnectingSteps = 4;

// The longest tip, balloon title and balloon text, in characters.
inline constexpr size_t kTrayTipMax = 127;
inline constexpr size_t kBalloonTitleMax = 63;
inline constexpr size_t kBalloonTextMax = 255;

struct TrayLook {
    int nIcon = TRAY_ICON_APP;
    wxString strTip = "Trevlo";
};

// The picture and state text of a NAS state (1 to 7); other states give the program's own
// picture and "Trevlo". `step` (0 to 3) picks the connecting picture.
int TrayIconOfState(int state, int step);
wxString TrayStateText(int state);
// A text cut to `max` characters; a cut text ends in "..." so that the cut shows.
wxString FitTrayText(const wxString& text, size_t max);
// The completion balloon: the task's text for one task, string 174 with the count otherwise.
void DownloadCompletedBalloon(const wxString& text, int count, wxString& title, wxString& body);
// The tray menu's first item: hide while the frame is shown, open otherwise. Where no tray shows,
// a hidden frame could not be brought back: no hide, 0.
int TrayFirstItemId(bool frameShown, bool hasTray);

class CTrayWorker {
public:
    // `pending`: the frame's list of torrent files waiting to be offered.
    CTrayWorker(const FrameParts& parts, IAddTaskUi& ui, ITaskDialogHost& host,
                CAddTaskCommands& commands, std::vector<wxString>& pending)
        : m_Parts(parts), m_Ui(ui), m_Host(host), m_Commands(commands), m_Pending(pending)
    {
    }

    // One run of the worker. The look of the icon now, then, when a NAS is usable and no
    // dialog is open, the waiting torrent files, one torrent dialog each; `bringToFront` runs
    // before each dialog.
    TrayLook Run(bool treeExists, const std::function<void()>& bringToFront);
    // The look alone (advances the connecting animation).
    TrayLook Look(bool treeExists);

private:
    void OfferPending(const std::function<void()>& bringToFront);
    // The first waiting file's dialog; the next one's once its add has ended.
    void OfferNext(const std::function<void()>& bringToFront, const wxString& previousHost,
                   int previousPort);

    const FrameParts m_Parts;
    IAddTaskUi& m_Ui;
    ITaskDialogHost& m_Host;
    CAddTaskCommands& m_Commands;
    std::vector<wxString>& m_Pending;
    int m_nStep = 0;
};
