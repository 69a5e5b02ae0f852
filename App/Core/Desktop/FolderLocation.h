#pragma once
// Where a task's download lies on the NAS's file share, as a location a file manager opens:
// smb://[user@]host/share/folder/name. Folder and name come from the NAS and the task list, so
// they are data: a ".." component, or a separator inside the name, refuses the whole location
// instead of letting it point elsewhere on the share or off it.
#include <wx/string.h>

#include <vector>

// The part of a task's name (in lower case) that names its folder: empty when the text holds
// ":" (a link); otherwise the text before its last "."; empty without one.
wxString FolderNamePart(const wxString& lowerName);

struct FolderLocation {
    wxString strShare;  // smb://host/share, the share the folder lies on
    wxString strFolder; // smb://[user@]host/share/folder...
    wxString strTask;   // strFolder + "/" + name part; empty without a name part
    // strFolder, then each folder above it up to the share itself (smb://[user@]host/share): where
    // to look, nearest first, when the task's own folder is not there.
    std::vector<wxString> folders;
};

// Builds the locations from the NAS's host, the job folder it reported ("\" or "/" separated,
// its first component the share) and the name part. False when the host is not a plain host
// name or address, the folder names no share or holds a ".." component, or the name part holds
// a separator or is "." or "..". Every path component is percent-encoded.
bool BuildFolderLocation(const wxString& host, const wxString& jobFolder, const wxString& namePart,
                         const wxString& user, FolderLocation& location);
