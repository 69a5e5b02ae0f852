/*
 * Wires the Set Config command to one shared CSettingsCommand. Three dialog runners go to that
 * command: V3, V2 and one for the legacy generations. Each runner opens its dialog modally over
 * the frame. The router's handler for ID_NAS_SET_CONFIG calls Execute, which picks among those
 * runners.
 */
#include "App/Frame/SettingsCommandWiring.h"

#include "App/Core/Base/CommandIds.h"
#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Frame/SettingsCommand.h"
#include "App/Frame/MainFrame.h"
#include "App/Settings/SetPrefreneceDlg3.h"
#include "App/Settings/SetPrefreneceDlgLegacy.h"
#include "App/Settings/SetPrefreneceDlgV3.h"
#include "App/Toolkit/ModalDialogs.h"
#include "Common/Server.h"

#include <memory>

void RegisterSettingsCommands(CMainFrame& frame)
{
    auto command = std::make_shared<CSettingsCommand>(frame.Core());
    CMainFrame* owner = &frame;
    // The command owns these runners: they hold the command by a plain pointer, not a share of
    // it. The dialogs hand their requests back to it.
    CSettingsCommand* self = command.get();
    command->SetV3Dialog([owner, self](CServer& server) {
        CSetPrefreneceDlgV3 dialog(owner, self);
        dialog.SetServerData(server);
        dialog.CreatePages();
        RunModalDialog(dialog);
    });
    command->SetV2Dialog([owner, self](CServer& server) {
        CSetPrefreneceDlg3 dialog(owner, self);
        dialog.SetServerData(server);
        dialog.CreatePages();
        RunModalDialog(dialog);
    });
    command->SetLegacyDialog([owner, self](CServer& server) {
        const NasGeneration generation = server.Generation();
        // A server of any non-legacy generation opens no dialog here.
        if (!generation.IsLegacy())
            return;
        // Lets the legacy dialog look up another server in the tree by host and port.
        auto find = [owner](const wxString& host, int port) -> const CServer* {
            return owner->Core().GetTreeModel().FindServer(host, port);
        };
        std::unique_ptr<CSetPrefreneceDlgBase> dialog;
        // V00 and V05 each get their own dialog class; every other legacy generation gets
        // CSetPrefreneceDlg1.
        if (generation == NasGeneration::V00)
            dialog = std::make_unique<CSetPrefreneceDlg>(owner, self, find);
        else if (generation == NasGeneration::V05)
            dialog = std::make_unique<CSetPrefreneceDlg2>(owner, self, find);
        else
            dialog = std::make_unique<CSetPrefreneceDlg1>(owner, self, find);
        dialog->SetServer(server);
        // OK sends the values under the dialog, which stays open when they were not carried out.
        const wxString host = server.m_strHost;
        const int port = server.m_nPort;
        dialog->SetApply([self, generation, host, port](const LegacyValues& values,
                                                        WaitOwner* requester, RequestDone done) {
            self->ApplyLegacy(generation, host, port, values, requester, std::move(done));
        });
        RunModalDialog(*dialog);
    });
    // The handler's copy of the shared pointer keeps the command, and with it its runners, alive
    // for as long as the router keeps this handler.
    frame.Router().SetHandler(ID_NAS_SET_CONFIG, [command] { command->Execute(); });
}
