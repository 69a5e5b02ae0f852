#pragma once
// The NAS share connection of the credential check, over SMB: a "connection" is one login that
// reads the share list and is closed again at once, so there is nothing left to cancel.
#include "Common/Server.h"
#include "platform/Smb/SmbShareAccess.h"

#include <memory>

// `options` bound the time of each check (and, for tests, name the port).
std::shared_ptr<IShareConnector> MakeSmbShareConnector(trevlo::SmbCheckOptions options = {});
