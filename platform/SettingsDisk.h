#pragma once

// The settings files' steps on disk: reading and writing whole files, their folders, links and
// kept copies. Each failing step records why, for SettingsFile::LastFailure.

#include "platform/SettingsFailure.h"

#include <cstddef>
#include <string>

namespace trevlo::settings_disk {

// Why the last failing step of this thread failed.
SettingsFailure CurrentFailure();
// Records why a step failed; always false, so a failing step can return it.
bool Fail(int error, const std::string& path);

// The whole of `fd`, stopping once more than `limit` bytes are read.
bool ReadAll(int fd, std::string& out, size_t limit);
bool WriteAll(int fd, const std::string& text);
std::string FolderOf(const std::string& path);
void SyncFolder(const std::string& folder);
// Creates `file` (never over an existing one: EEXIST) with mode 0600 and `bytes` in it, synced;
// nothing is left behind when that fails.
bool WriteNewFile(const std::string& file, const std::string& bytes);
// Creates the missing folders of `folder`, each 0700; folders that exist are left as they are.
bool EnsureFolder(const std::string& folder);
// The file a change is written to: the path, or the end of the chain of symbolic links that
// begins there. False (ELOOP) for a chain that does not end.
bool WriteTarget(const std::string& path, std::string& target);
// Keeps a copy of `file` under "<file>.corrupt-<date>-<time>[-n]", never over an existing name.
bool KeepCopyOf(const std::string& file, std::string& copyPath);

} // namespace trevlo::settings_disk
