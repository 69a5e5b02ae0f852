#pragma once
// The small dialogs of the frame's commands: the About box (dialog 100).
#include <wx/string.h>

class wxWindow;

// The About box's version line: the template text formatted with the version, every "," of the
// version turned into ".".
wxString AboutVersionLine(const wxString& version);
void RunAboutDlg(wxWindow* parent);
