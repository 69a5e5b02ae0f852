#pragma once
// The program's own version in the forms the GUI shows: the About box's (Common/BuildVersion.h)
// and the window title's.
#include "Common/BuildVersion.h"

#include <wx/string.h>

// The window title's version: the first two "," shown as "." and the text cut at the third
// ("3,1,1,0221" gives "3.1.1").
wxString TitleVersionText(const wxString& fileVersion);
