#pragma once
// The user's own folder for what the programs leave for the user to read (the server's log, the
// links the browser menu program could not hand over).
#include <wx/string.h>

// The folder "Trevlo_UserData" in $TMPDIR (or /tmp): created 0700 when missing; refused (empty
// result, and `why` says what is wrong with the folder, naming it) when it cannot be made or is
// not a real folder owned by this user.
wxString PrepareUserDataFolder(wxString* why = nullptr);
