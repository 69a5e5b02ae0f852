/*
 * Opens help pages for the GUI: LaunchHelpFile turns a file path into a file link for the
 * desktop's opener, and ShowHelpPage gives OpenHelpPage a view whose browser and warning calls
 * both go over the owner window.
 */
#include "App/Toolkit/HelpPageWindow.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Toolkit/DesktopOpener.h"
#include "App/Toolkit/WaitAndErrorDialogs.h"

#include <wx/filename.h>

bool LaunchHelpFile(wxWindow* owner, const wxString& path, const wxString& failureText)
{
    // Through the desktop's opener itself, whose failure the toolkit's launcher does not see.
    return OpenWithDesktop(wxFileName::FileNameToURL(wxFileName(path)).utf8_string(), owner,
                           failureText, BoxIcon::Warning);
}

void ShowHelpPage(wxWindow* owner, HelpPage page)
{
    class View final : public IHelpPageView {
    public:
        explicit View(wxWindow* owner) : m_pOwner(owner) {}
        bool OpenInBrowser(const wxString& path, const wxString& failureText) override
        {
            return LaunchHelpFile(m_pOwner, path, failureText);
        }
        void ShowHelpWarning(const wxString& text) override
        {
            ShowBoxOver(m_pOwner, text, GuiString(IDS_APP_NAME), BoxIcon::Warning, BoxButtons::Ok);
        }

    private:
        wxWindow* m_pOwner;
    };
    // The view is a local, so it ends when ShowHelpPage returns; it points at `owner` without
    // owning it.
    View view(owner);
    OpenHelpPage(page, view);
}
