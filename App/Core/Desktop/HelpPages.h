#pragma once
// The help pages the Help commands open: which page each one opens, the one folder they are all
// looked up in, and the choice between opening a page and saying that it is missing.
#include <wx/string.h>

// A Help command's page; its file name is in the string table.
enum class HelpPage {
    Contents,  // the main frame's Help, Contents: "TrevloOnlineHelp_ENG.htm"
    UrlTask,   // the link task dialogs: "CreateURLDownload_ENG.htm"
    Settings,  // the download-service settings of the older NAS: "BTConfigHelp_ENG.htm"
    ShareTime, // a BT task's share time: "BTTask-setting_ENG.htm"
};

wxString HelpPageFileName(HelpPage page);

// The folder the help pages are in, for the program in `programDir`: the installed tree's
// "share/trevlo/Help" ("../share/trevlo/Help" from the program's folder) when that folder exists,
// else "Help" beside the program, as the build lays it out; empty without a program folder.
wxString HelpFolderFor(const wxString& programDir);

// HelpFolderFor the running program; worked out on the first call and kept for the program's
// life, so every Help command of a run looks in the same place.
const wxString& GetHelpFolder();

// What opening a page needs of the widgets.
class IHelpPageView {
public:
    virtual ~IHelpPageView() = default;
    // The page as a file link in the desktop's browser; false when no browser could start. A
    // browser that cannot open it after all, however late, has `failureText` shown as a warning.
    virtual bool OpenInBrowser(const wxString& path, const wxString& failureText) = 0;
    // With a warning icon: the page is not there (string 1512), or no browser could open it.
    virtual void ShowHelpWarning(const wxString& text) = 0;
};

// Opens `page` of `folder` when it is a file there; otherwise says that it is missing, and where
// no browser opens it, says so and where the page is (at once, or when the browser fails). True
// when a browser started with the page.
bool OpenHelpPage(const wxString& folder, HelpPage page, IHelpPageView& view);
// The same in GetHelpFolder().
bool OpenHelpPage(HelpPage page, IHelpPageView& view);
