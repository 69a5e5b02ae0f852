#include "App/Toolkit/HelpPageWindow.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Toolkit/WaitAndErrorDialogs.h"

#include "platform/Process.h"

#include <wx/filename.h>

#include <cstdint>

namespace {

// How long the desktop's opener is given to fail before the page counts as opened: a failing one
// (no browser for web pages) ends within seconds, while some wait as long as the browser they
// started.
constexpr uint32_t kOpenerWaitMs = 10000;

} // namespace

bool LaunchHelpFile(const wxString& path)
{
    // Through the desktop's opener itself, whose failure the toolkit's launcher does not see.
    return trevlo::ShellOpen(wxFileName::FileNameToURL(wxFileName(path)).utf8_string(),
                             kOpenerWaitMs);
}

void ShowHelpPage(wxWindow* owner, HelpPage page)
{
    class View final : public IHelpPageView {
    public:
        explicit View(wxWindow* owner) : m_pOwner(owner) {}
        bool OpenInBrowser(const wxString& path) override { return LaunchHelpFile(path); }
        void ShowHelpWarning(const wxString& text) override
        {
            ShowBoxOver(m_pOwner, text, GuiString(IDS_APP_NAME), BoxIcon::Warning, BoxButtons::Ok);
        }

    private:
        wxWindow* m_pOwner;
    };
    View view(owner);
    OpenHelpPage(page, view);
}
