/*
 * Maps each help page to its file name from the string table and opens it from one help folder,
 * which GetHelpFolder works out from the program's folder once per run. OpenHelpPage checks that
 * the file exists before any browser is asked. A missing page and a failed browser therefore reach
 * the view as two different warnings.
 */
#include "App/Core/Desktop/HelpPages.h"

#include "App/Core/Base/GuiStrings.h"

#include "platform/Process.h"

#include <filesystem>
#include <system_error>

wxString HelpPageFileName(HelpPage page)
{
    switch (page) {
    case HelpPage::Contents: return GuiString(IDS_HELP_FILE_NAME);
    case HelpPage::UrlTask: return GuiString(IDS_HELP_URL_TASK_FILE);
    case HelpPage::Settings: return GuiString(IDS_HELP_SETTINGS_FILE);
    case HelpPage::ShareTime: return GuiString(IDS_HELP_SHARE_TIME_FILE);
    }
    return wxString();
}

wxString HelpFolderFor(const wxString& programDir)
{
    if (programDir.empty())
        return wxString();
    return wxString::FromUTF8(
        trevlo::ProgramDataFolder(programDir.utf8_string(), "trevlo/Help", "Help"));
}

const wxString& GetHelpFolder()
{
    // A function-local static is initialized on the first call only, so every later call returns
    // that same folder.
    static const wxString folder = HelpFolderFor(wxString::FromUTF8(trevlo::ExecutableDir()));
    return folder;
}

bool OpenHelpPage(const wxString& folder, HelpPage page, IHelpPageView& view)
{
    const wxString path = folder + "/" + HelpPageFileName(page);
    std::error_code error;
    if (folder.empty() || !std::filesystem::is_regular_file(path.utf8_string(), error)) {
        view.ShowHelpWarning(GuiString(IDS_HELP_MISSING));
        return false;
    }
    const wxString noBrowser = wxString::Format(GuiString(IDS_HELP_NO_BROWSER), path);
    if (view.OpenInBrowser(path, noBrowser))
        return true;
    view.ShowHelpWarning(noBrowser);
    return false;
}

bool OpenHelpPage(HelpPage page, IHelpPageView& view)
{
    return OpenHelpPage(GetHelpFolder(), page, view);
}
