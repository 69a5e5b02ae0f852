#pragma once
// A lock that lets only one copy of a program run: flock on a file in the user's runtime folder,
// or in a folder the caller names (the settings folder, for a program that must run once per
// settings whatever runtime folder it was given). The kernel drops the lock when the process
// ends, however it ends.
#include <sys/types.h>

#include <chrono>
#include <string>

namespace trevlo {

class SingleInstanceLock {
public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock() { Release(); }
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // Locks $XDG_RUNTIME_DIR/<name>.lock, or <config folder>/trevlo/<name>.lock when
    // XDG_RUNTIME_DIR is unset (config folder: $XDG_CONFIG_HOME, default ~/.config). False when
    // another holder has it or the file cannot be made; name must be a plain file name. Locks
    // belong to an open file, so two objects in one process exclude each other too. A lock this
    // object already holds is released first.
    bool Acquire(const std::string& name);
    // What taking a lock in a named folder found; Unusable comes with the reason.
    enum class Take { Acquired, HeldByAnother, Unusable };
    // Locks <folder>/<name>.lock, making the folder (0700) and the folders above it where they
    // are missing. In a folder that cannot be written (a read-only home) an existing lock file,
    // else the folder itself, carries the lock. Unusable when the folder cannot be made or
    // nothing in it can be locked; *why (when given) then says what failed and where.
    Take AcquireIn(const std::string& folder, const std::string& name, std::string* why = nullptr);
    bool IsHeld() const { return m_fd >= 0; }
    // The lock file is left in place: removing it would let two copies lock different files.
    void Release();
    // For a copy that an ending copy (`previous`, a process id) started in its place: waits
    // until `previous` has gone and takes the lock. HeldByAnother when `previous` has gone and
    // yet another copy holds the lock (that one is the running instance); PreviousStillRunning
    // when `previous` still runs after `bound` (it never counts as the running instance).
    enum class Restart { Acquired, HeldByAnother, PreviousStillRunning };
    Restart AcquireAfter(const std::string& name, pid_t previous, std::chrono::milliseconds bound);
    // The lock file of the last Acquire that got as far as opening it.
    const std::string& Path() const { return m_path; }

private:
    Take Lock(const std::string& folder, const std::string& name, std::string* why);

    int m_fd = -1;
    std::string m_path;
};

} // namespace trevlo
