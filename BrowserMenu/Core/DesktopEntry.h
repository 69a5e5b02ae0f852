#pragma once
// The program's desktop entry: what lets a desktop or a browser offer TrevloIEMenuExt for the
// links it takes. Writing it makes the program available as a handler; it never makes it the
// user's default for any link type (that is the user's choice, see the README).
#include "App/Core/Desktop/BrowserMenuEntry.h"

#include <string>
#include <vector>

// The link schemes the program takes: those the URL task dialog accepts.
const std::vector<std::string>& DesktopEntrySchemes();

// The entry's text for the program at `executable`; empty when the path cannot be written into
// an entry (not absolute, or holding control characters). The path stands bare in the Exec line
// when it can.
std::string DesktopEntryText(const std::string& executable);

// Writes the entry into DesktopEntryFolder() when it is missing or differs (atomically: a
// temporary file renamed over it), keeping the name the entry there has (the GUI names it in the
// language of its run). True when the entry is in place; `path` gets its file.
bool WriteDesktopEntry(const std::string& executable, std::string* path = nullptr);
