#include "App/Frame/NasCommandWiring.h"

#include "App/Core/Base/CommandIds.h"
#include "App/Core/Frame/NasCommands.h"
#include "App/Dialogs/NasDialogs.h"
#include "App/Dialogs/SmallDialogs.h"
#include "App/Frame/MainFrame.h"

#include "platform/Process.h"

#include <wx/filename.h>
#include <wx/utils.h>

#include <memory>

wxString HelpFolder()
{
    return wxString::FromUTF8(trevlo::ProgramDataFolder("trevlo/Help", "Help"));
}

namespace {

// The widget side of the commands, for as long as the router keeps their handlers.
class NasCommandDialogs final : public INasCommandDialogs {
public:
    explicit NasCommandDialogs(CMainFrame& frame) : m_Frame(frame) {}

    bool RunAddNasWizard(CServer& target, const std::vector<NasAddress>& registered) override
    {
        return ::RunAddNasWizard(&m_Frame, target, registered, NasSearchSetup{});
    }
    bool RunEditNas(CEditNasController& controller) override
    {
        return RunEditNasDlg(&m_Frame, controller);
    }
    void OpenHelpFile(const wxString& path) override
    {
        wxLaunchDefaultBrowser(wxFileName::FileNameToURL(wxFileName(path)));
    }
    void RunAboutBox() override { RunAboutDlg(&m_Frame); }
    void CloseFrame() override
    {
        // Posted: the command that asked may still be inside a dialog's loop.
        CMainFrame* frame = &m_Frame;
        frame->CallAfter([frame] { frame->RequestQuit(); });
    }

private:
    CMainFrame& m_Frame;
};

struct NasCommandSet {
    explicit NasCommandSet(CMainFrame& frame)
        : dialogs(frame), commands(frame.Core(), frame, dialogs, HelpFolder)
    {
    }
    NasCommandDialogs dialogs;
    CNasCommands commands;
};

} // namespace

void RegisterNasCommands(CMainFrame& frame)
{
    auto set = std::make_shared<NasCommandSet>(frame);
    CFrameCommandRouter& router = frame.Router();
    CMainFrame* owner = &frame;
    // Commands that open dialogs run once the menu (or button) that chose them has finished its
    // own activation: a modal loop started inside a menu item's activation leaves the menu
    // half-closed, and the accessibility bus waits on it.
    auto later = [set, owner](void (CNasCommands::*command)()) {
        return [set, owner, command] {
            owner->CallAfter([set, command] { (set->commands.*command)(); });
        };
    };
    router.SetHandler(ID_NAS_ADD, later(&CNasCommands::AddNas));
    router.SetHandler(ID_NAS_REMOVE, later(&CNasCommands::RemoveNas));
    router.SetHandler(ID_NAS_EDIT, later(&CNasCommands::EditNas));
    router.SetHandler(ID_REFRESH, [set] { set->commands.Refresh(); });
    router.SetHandler(ID_REFRESH_ALL, [set] { set->commands.RefreshAll(); });
    router.SetHandler(ID_HELP_CONTENTS, later(&CNasCommands::HelpContents));
    router.SetHandler(ID_APP_ABOUT, later(&CNasCommands::About));
    router.SetHandler({ID_APP_EXIT, ID_NAS_EXIT}, later(&CNasCommands::Exit));
}
