#pragma once
// The programs' own version, as the build stamps it from the project's version: a file version of
// four numbers separated by commas ("1,0,0,0"), which the About box, the window title and every
// program's "--version" are made from.
#include <wx/string.h>

wxString ProgramFileVersion();
// The version as the About box and "--version" show it: every "," of the file version shown as
// "." (nothing else changes).
wxString AboutVersionText(const wxString& fileVersion);
