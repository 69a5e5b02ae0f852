#pragma once
// The program's desktop entry: what lets a desktop or a browser offer TrevloIEMenuExt for the
// links it takes. Writing it makes the program available as a handler; it never makes it the
// user's default for any link type (that is the user's choice, see the README).
#include <string>
#include <vector>

// The file name of the entry in the applications folder.
inline constexpr const char* kDesktopEntryFile = "trevlo-iemenuext.desktop";

// The link schemes the program takes: those the URL task dialog accepts.
const std::vector<std::string>& DesktopEntrySchemes();

// The entry's text for the program at `executable`; empty when the path cannot be written into
// an entry (not absolute, or holding control characters). The path stands bare in the Exec line
// when it can.
std::string DesktopEntryText(const std::string& executable);

// $XDG_DATA_HOME/applications (default ~/.local/share/applications); empty when neither the
// variable nor HOME gives an absolute folder.
std::string DesktopEntryFolder();

// Writes the entry into DesktopEntryFolder() when it is missing or differs (atomically: a
// temporary file renamed over it). True when the entry is in place; `path` gets its file.
bool WriteDesktopEntry(const std::string& executable, std::string* path = nullptr);
