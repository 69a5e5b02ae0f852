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
    // The frame runs a command once the menu (or button) that chose it has finished its own
    // activation, so a command may open its dialog at once.
    auto run = [set](void (CNasCommands::*command)()) {
        return [set, command] { (set->commands.*command)(); };
    };
    router.SetHandler(ID_NAS_ADD, run(&CNasCommands::AddNas));
    router.SetHandler(ID_NAS_REMOVE, run(&CNasCommands::RemoveNas));
    router.SetHandler(ID_NAS_EDIT, run(&CNasCommands::EditNas));
    router.SetHandler(ID_REFRESH, run(&CNasCommands::Refresh));
    router.SetHandler(ID_REFRESH_ALL, run(&CNasCommands::RefreshAll));
    router.SetHandler(ID_HELP_CONTENTS, run(&CNasCommands::HelpContents));
    router.SetHandler(ID_APP_ABOUT, run(&CNasCommands::About));
    router.SetHandler(ID_NAS_EXIT, run(&CNasCommands::Exit));
}
