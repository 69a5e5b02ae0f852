#include "App/Frame/SettingsCommandWiring.h"

#include "App/Core/CommandIds.h"
#include "App/Core/SettingsCommand.h"
#include "App/Frame/MainFrame.h"
#include "App/Settings/SetPrefreneceDlgV3.h"
#include "Common/Server.h"

#include <memory>

void RegisterSettingsCommands(CMainFrame& frame)
{
    auto command = std::make_shared<CSettingsCommand>(frame.Core());
    CMainFrame* owner = &frame;
    command->SetV3Dialog([owner](CServer& server) {
        CSetPrefreneceDlgV3 dialog(owner, [owner](int code, void* record) {
            return owner->Core().OnFrameRequest(code, record);
        });
        dialog.SetServerData(server);
        dialog.CreatePages();
        dialog.ShowModal();
    });
    // The dialog runs once the menu (or button) that chose the command has finished its own
    // activation: a modal loop inside a menu item's activation leaves the menu half-closed.
    frame.Router().SetHandler({ID_NAS_SET_CONFIG, IDC_TB_SETTINGS}, [command, owner] {
        owner->CallAfter([command] { command->Execute(); });
    });
}
