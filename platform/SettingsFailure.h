#pragma once
// Why a step on a settings file failed, as the settings store and its steps on disk both report
// it.
#include <string>

namespace trevlo {

// The system's error number (ENOSPC, EACCES, EISDIR, ...) and the file or folder it concerns.
struct SettingsFailure {
    int error = 0;
    std::string path;
};

} // namespace trevlo
