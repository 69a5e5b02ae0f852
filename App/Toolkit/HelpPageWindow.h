#pragma once
// The Help buttons of the dialogs and the frame's Help command show their pages through here: the
// desktop's browser with the page's file link, or a warning box over the window that asked.
#include "App/Core/Desktop/HelpPages.h"

#include <wx/string.h>

class wxWindow;

// The help file at `path` in the desktop's browser.
void LaunchHelpFile(const wxString& path);

// Opens `page` of the help folder, or says over `owner` that it is missing.
void ShowHelpPage(wxWindow* owner, HelpPage page);
