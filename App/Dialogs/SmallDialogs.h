#pragma once
// The small dialogs of the frame's commands: the "Add Download Task" chooser (dialog 1054) and
// the About box (dialog 100).
#include <wx/string.h>

class wxWindow;

// The chooser: true on "Next" with the chosen radio's id (1056 links, 1058 torrents).
bool RunNewJobDlg(wxWindow* parent, int& choice);

// The About box's version line: the template text formatted with the version, every "," of the
// version turned into ".".
wxString AboutVersionLine(const wxString& version);
void RunAboutDlg(wxWindow* parent);
