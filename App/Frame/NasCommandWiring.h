#pragma once
// Registers the frame's NAS and program commands (add, remove, edit, refresh, refresh all, help
// contents, about, exit) with the frame's command router.
#include <wx/string.h>

class CMainFrame;

// The folder of the help files: "../share/trevlo/Help" from the program's folder when installed,
// else "Help" beside it.
wxString HelpFolder();

void RegisterNasCommands(CMainFrame& frame);
