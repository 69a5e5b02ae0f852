#pragma once
// The browser program's desktop entry as both client programs see it: the browser program
// writes it at every start, and the GUI gives it its name in the language of the GUI's run, the
// name the desktop offers it under. The GUI never creates the entry, and touches only its name.
#include <string>

// The file name of the entry in the applications folder.
inline constexpr const char* kDesktopEntryFile = "trevlo-iemenuext.desktop";

// $XDG_DATA_HOME/applications (default ~/.local/share/applications); empty when neither the
// variable nor HOME gives an absolute folder.
std::string DesktopEntryFolder();

// The text of an entry that starts TrevloIEMenuExt with the value of its Name key (in its
// "[Desktop Entry]" group) made `name`, every other byte as it was; empty when the text is no
// such entry (the group missing or not first, no Name key or more than one, another program in
// its Exec key) or `name` is empty or holds a control character.
std::string WithBrowserMenuEntryName(const std::string& text, const std::string& name);

// `fresh` with the Name key of `existing` when `existing` is an entry of the browser program
// that has one; otherwise `fresh` as it is. The browser program rewrites its entry with this, so
// that the name the GUI gave it stays.
std::string KeepBrowserMenuEntryName(const std::string& existing, const std::string& fresh);

// Replaces the file at `path` by one holding `text` with permission bits `mode`, atomically: a
// temporary file in the same folder, written and synced, renamed over it. False, with nothing
// changed, when any step fails.
bool ReplaceFileAtomically(const std::string& path, const std::string& text, unsigned mode);

enum class EntryRename {
    Missing,   // no entry: none is made
    Renamed,   // the Name line now holds the name
    Unchanged, // it held the name already
    Untouched, // not a regular file of ours (a link, a folder, another owner's), not the
               // browser program's entry, or a name no entry can hold: left as it is
    Failed,    // it could not be read or written; it is as it was
};

// Gives the browser program's entry in DesktopEntryFolder() the name `name`: only its Name line
// changes, and only when it is there.
EntryRename RenameBrowserMenuEntry(const std::string& name);
