/*
 * Maps a NAS state to its tray picture and state text, cuts texts to the tray's length limits, and
 * picks the completion balloon's texts and the tray menu's first item. CTrayWorker::Run is meant
 * to be called once per tick: Look reads the selected server's state and moves the connecting
 * step, then OfferPending opens one torrent dialog for each waiting file. Files are taken from the
 * front of the frame's shared pending list. The callback of each add then chains to the next file,
 * stops, or puts the file back at the front for a later tick.
 */
#include "App/Core/Frame/TrayWorker.h"

#include "App/Core/Base/CommandIds.h"
#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Frame/AddTaskCommands.h"
#include "App/Core/Frame/FrameParts.h"
#include "Common/Server.h"

int TrayIconOfState(int state, int step)
{
    switch (state) {
    case SVR_STATE_STANDBY: return TRAY_ICON_STANDBY;
    // The step cycles through kTrayConnectingSteps pictures, so step 5 gives TRAY_ICON_CONNECTING
    // + 1.
    case SVR_STATE_CONNECTING: return TRAY_ICON_CONNECTING + (step % kTrayConnectingSteps);
    case SVR_STATE_AUTH_FAILED: return TRAY_ICON_AUTH_FAILED;
    case SVR_STATE_DISCONNECTED: return TRAY_ICON_DISCONNECTED;
    case SVR_STATE_DOWNLOADING: return TRAY_ICON_DOWNLOADING;
    case SVR_STATE_NOT_CONFIGURED: return TRAY_ICON_NOT_CONFIGURED;
    case SVR_STATE_NOT_ENABLED: return TRAY_ICON_NOT_ENABLED;
    default: return TRAY_ICON_APP;
    }
}

wxString TrayStateText(int state)
{
    switch (state) {
    case SVR_STATE_STANDBY: return GuiString(IDS_STATE_STANDBY);
    case SVR_STATE_CONNECTING: return GuiString(IDS_STATE_CONNECTING);
    case SVR_STATE_AUTH_FAILED: return GuiString(IDS_AUTH_FAILED);
    case SVR_STATE_DISCONNECTED: return GuiString(IDS_STATE_DISCONNECTED);
    case SVR_STATE_DOWNLOADING: return GuiString(IDS_STATE_DOWNLOADING);
    case SVR_STATE_NOT_CONFIGURED: return GuiString(IDS_STATE_NOT_CONFIGURED);
    case SVR_STATE_NOT_ENABLED: return GuiString(IDS_STATE_NOT_ENABLED);
    default: return GuiString(IDS_APP_NAME);
    }
}

// A text longer than max keeps max - 3 characters plus "..."; e.g. 10 characters with max 8 become
// the first 5 plus the dots. A max of 3 or less leaves no room for the dots, so the text is only
// cut.
wxString FitTrayText(const wxString& text, size_t max)
{
    if (text.length() <= max)
        return text;
    if (max <= 3)
        return text.Left(max);
    return text.Left(max - 3) + "...";
}

void DownloadCompletedBalloon(const wxString& text, int count, wxString& title, wxString& body)
{
    title = FitTrayText(GuiString(IDS_DOWNLOAD_COMPLETED_TITLE), kBalloonTitleMax);
    // Only a count of exactly 1 shows the task's own text; any other count, 0 included, is
    // formatted into string 174.
    body = count == 1 ? text : wxString::Format(GuiString(IDS_DOWNLOADS_COMPLETED), count);
    body = FitTrayText(body, kBalloonTextMax);
}

int TrayFirstItemId(bool frameShown, bool hasTray)
{
    // A hidden frame always offers open; a shown frame offers hide only while a tray exists, else
    // 0 for no item.
    if (!frameShown)
        return ID_TRAY_OPEN;
    return hasTray ? ID_TRAY_HIDE : 0;
}

TrayLook CTrayWorker::Look(bool treeExists)
{
    TrayLook look;
    // With no connected session, no tree or no selected server, the default look (program picture,
    // "Trevlo") is returned and the step does not move.
    if (!m_Parts.session.IsConnected() || !treeExists)
        return look;
    CServer* server = m_Parts.tree.GetSelectedServer();
    if (!server)
        return look;
    const int state = server->m_nState.load();
    // The picture uses the step as it is before it moves. The step moves only when the state is 2
    // and wraps after kTrayConnectingSteps, so 3 goes back to 0.
    look.nIcon = TrayIconOfState(state, m_nStep);
    if (state == 2)
        m_nStep = (m_nStep + 1) % kTrayConnectingSteps;
    look.strTip = FitTrayText(
        wxString::Format("Trevlo\n%s : %s", server->m_strName, TrayStateText(state)), kTrayTipMax);
    return look;
}

TrayLook CTrayWorker::Run(bool treeExists, const std::function<void()>& bringToFront)
{
    // Look runs first, so the icon is updated on every tick, even one that goes on to offer files.
    const TrayLook look = Look(treeExists);
    if (m_Parts.session.IsConnected() && treeExists)
        OfferPending(bringToFront);
    return look;
}

void CTrayWorker::OfferPending(const std::function<void()>& bringToFront)
{
    // A dialog the user has open is never covered by one of the worker's; the files wait for
    // the next second.
    if (m_Pending.empty() || m_Parts.state.IsModalDialogOpen() ||
        m_Parts.tree.CountOnlineServers() == 0)
        return;
    // The first dialog of a chain has no preferred NAS: an empty host and port 0.
    OfferNext(bringToFront, wxString(), 0);
}

void CTrayWorker::OfferNext(const std::function<void()>& bringToFront, const wxString& previousHost,
                            int previousPort)
{
    // Without a NAS to take them, the files wait for one.
    if (m_Pending.empty() || !m_Parts.session.IsConnected() ||
        m_Parts.tree.CountOnlineServers() == 0)
        return;
    {
        // The path is copied by value before it is erased from the shared list, so the copy
        // outlives the erase and can be captured by the callback.
        const wxString path = m_Pending.front();
        m_Pending.erase(m_Pending.begin());
        if (bringToFront)
            bringToFront();
        CBTTaskDlgCore dialog(m_Host);
        dialog.m_strTorrentPath = path;
        dialog.m_nChooseNas = 1;
        dialog.m_strPreferredHost = previousHost;
        dialog.m_nPreferredPort = previousPort;
        // A cancelled dialog moves straight on to the next file and keeps the previous host and
        // port as the preference.
        if (!m_Ui.RunBTTaskDialog(dialog)) {
            // cancelled: the file is dropped
            OfferNext(bringToFront, previousHost, previousPort);
            return;
        }
        const wxString host = dialog.m_strHost;
        const int port = dialog.m_nPort;
        // The callback uses this and m_Pending, so the worker and the frame's list must still
        // exist when it runs. After a successful add, the chosen host and port become the next
        // dialog's preference.
        m_Commands.AddChosenTorrent(dialog, [this, path, host, port, bringToFront, previousHost,
                                             previousPort](TorrentAddOutcome added) {
            switch (added) {
            case TorrentAddOutcome::Added: OfferNext(bringToFront, host, port); return;
            case TorrentAddOutcome::OverLimit: return; // this file is dropped, the others wait
            case TorrentAddOutcome::NotCarriedOut:
                // Not answered (the user was told what may have become of it): offered again
                // once the list has a NAS again, before the others.
                m_Pending.insert(m_Pending.begin(), path);
                return;
            case TorrentAddOutcome::NoNas:
            case TorrentAddOutcome::NasGone:
                // No NAS to take it (the user was told of one that left): offered again, at
                // once while a NAS is usable, else when one is.
                m_Pending.insert(m_Pending.begin(), path);
                // While a NAS is still online the chain goes on at once, which reopens this same
                // file because it is first in the list again.
                if (m_Parts.tree.CountOnlineServers() != 0)
                    OfferNext(bringToFront, previousHost, previousPort);
                return;
            }
        });
    }
}
