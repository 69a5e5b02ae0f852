#pragma once
// The program's own version, as the build stamps it: a file version of four numbers separated by
// commas ("1,0,0,0"), the form the About box and the window title are made from.
#include <wx/string.h>

wxString ProgramFileVersion();
// The About box's version: every "," of the file version shown as "." (nothing else changes).
wxString AboutVersionText(const wxString& fileVersion);
// The window title's version: the first two "," shown as "." and the text cut at the third
// ("3,1,1,0221" gives "3.1.1").
wxString TitleVersionText(const wxString& fileVersion);
