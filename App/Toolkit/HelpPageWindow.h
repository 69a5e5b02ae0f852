#pragma once
// The Help buttons of the dialogs and the frame's Help command show their pages through here: the
// desktop's browser with the page's file link, or a warning box over the window that asked (the
// page is missing, or no browser opened it).
#include "App/Core/Desktop/HelpPages.h"

#include <wx/string.h>

class wxWindow;

// The help file at `path` in the desktop's browser; false when no opener could start. A browser
// that cannot open it after all has `failureText` shown over `owner`.
bool LaunchHelpFile(wxWindow* owner, const wxString& path, const wxString& failureText);

// Opens `page` of the help folder, or says over `owner` that it is missing.
void ShowHelpPage(wxWindow* owner, HelpPage page);
