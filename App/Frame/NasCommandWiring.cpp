#include "App/Frame/NasCommandWiring.h"

#include "App/Core/Frame/NasCommands.h"
#include "App/Dialogs/NasDialogs.h"
#include "App/Dialogs/SmallDialogs.h"
#include "App/Frame/CommandWiring.h"
#include "App/Frame/MainFrame.h"
#include "App/Toolkit/HelpPageWindow.h"

#include <memory>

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
    bool OpenHelpFile(const wxString& path, const wxString& failureText) override
    {
        return LaunchHelpFile(&m_Frame, path, failureText);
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

} // namespace

void RegisterNasCommands(CMainFrame& frame)
{
    // The frame runs a command once the menu (or button) that chose it has finished its own
    // activation, so a command may open its dialog at once.
    RegisterCommandRows<NasCommandDialogs, CNasCommands>(frame, GuiHandler::Nas, GetHelpFolder);
}
