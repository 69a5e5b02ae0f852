#pragma once
// The NAS's file share over SMB for the GUI: the credential check's share connection (a
// "connection" is one login that reads the share list and is closed again at once, so there is
// nothing left to cancel), and the folder check of a location on a share.
#include "Common/Server.h"
#include "platform/Smb/SmbShareAccess.h"

#include <wx/string.h>

#include <memory>

// `options` bound the time of each check (and, for tests, name the port).
std::shared_ptr<IShareConnector> MakeSmbShareConnector(trevlo::SmbCheckOptions options = {});

// Whether the folder at `location` ("smb://[user@]host/share/folder...", as BuildFolderLocation
// makes it) exists: trevlo::SmbCheckFolder's answer, kNetErrorBadNetName for a location of
// another form. The user name in the location is not used: `user` logs in.
int SmbCheckLocation(const wxString& location, const wxString& user, const wxString& password,
                     const trevlo::SmbCheckOptions& options = {});
