#pragma once
// Desktop entries: the files that put a program into the desktop's menus and "Open with" lists.
// Both programs that take links or files have one; this is their common format, and the GUI's own
// entry, which the install step writes for the installed path.
#include <string>
#include <vector>

struct DesktopEntryFields {
    std::string name;
    std::string genericName;
    std::string comment;
    std::string icon;
    // What the desktop appends to the command: "%u" one link, "%F" any number of files.
    std::string fieldCode;
    std::vector<std::string> categories;
    std::vector<std::string> mimeTypes;
    bool noDisplay = false;
};

// The program's path as the first word of an Exec line: bare when it holds none of the characters
// the entry rules reserve (openers that split the line at blanks, like xdg-open's own fallback,
// take a quoted path as a command with quotes in its name); otherwise quoted, with the characters
// special inside quotes escaped. "%" is always doubled, and every backslash doubled once more
// because the value is itself an escaped string of the entry file. Empty when the path is not
// absolute or holds control characters.
std::string DesktopExecProgram(const std::string& executable);

// The text of an entry that starts `executable`; empty when DesktopExecProgram refuses the path.
std::string FormatDesktopEntry(const DesktopEntryFields& fields, const std::string& executable);

// The GUI's entry: it offers the program in the menu and for torrent files, which a start with a
// torrent file's path hands to the running copy.
inline constexpr const char* kTrevloDesktopEntryFile = "trevlo.desktop";
inline constexpr const char* kTrevloIconName = "trevlo";
std::string TrevloDesktopEntryText(const std::string& executable);
