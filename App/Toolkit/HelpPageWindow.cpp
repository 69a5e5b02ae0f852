#include "App/Toolkit/HelpPageWindow.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Toolkit/WaitAndErrorDialogs.h"

#include <wx/filename.h>
#include <wx/utils.h>

void LaunchHelpFile(const wxString& path)
{
    wxLaunchDefaultBrowser(wxFileName::FileNameToURL(wxFileName(path)));
}

void ShowHelpPage(wxWindow* owner, HelpPage page)
{
    class View final : public IHelpPageView {
    public:
        explicit View(wxWindow* owner) : m_pOwner(owner) {}
        void OpenInBrowser(const wxString& path) override { LaunchHelpFile(path); }
        void ShowHelpMissing(const wxString& text) override
        {
            ShowBoxOver(m_pOwner, text, GuiString(IDS_APP_NAME), BoxIcon::Warning, BoxButtons::Ok);
        }

    private:
        wxWindow* m_pOwner;
    };
    View view(owner);
    OpenHelpPage(page, view);
}
