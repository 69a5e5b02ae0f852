#include "App/Toolkit/DesktopOpener.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Toolkit/WaitAndErrorDialogs.h"

#include "platform/Process.h"

#include <wx/app.h>
#include <wx/toplevel.h>
#include <wx/window.h>

bool OpenWithDesktop(const std::string& target, wxWindow* owner, const wxString& failureText,
                     BoxIcon icon)
{
    // Only the pointer travels to the opener's thread; whether the window is still open is asked
    // back on the GUI thread.
    return trevlo::ShellOpen(target, [window = owner, failureText, icon] {
        wxAppConsole* app = wxAppConsole::GetInstance();
        if (!app)
            return;
        app->CallAfter([window, failureText, icon] {
            const bool open = window && wxTopLevelWindows.Find(window) &&
                              !window->IsBeingDeleted() && window->IsShown();
            ShowBoxOver(open ? window : nullptr, failureText, GuiString(IDS_APP_NAME), icon,
                        BoxButtons::Ok);
        });
    });
}
