#pragma once
// Whether a settings file holds a key: only a key that is there has subkeys to list.
#include "platform/SettingsFile.h"

#include <vector>

inline bool HasSettingsKey(const trevlo::SettingsFile& file, const wxString& key)
{
    std::vector<wxString> names;
    return file.EnumSubkeys(key, names);
}
