#include "platform/SingleInstance.h"

#include "platform/SettingsFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace trevlo {

namespace {

// Makes each missing folder on the way (only the last one, ours, gets 0700; the others are the
// user's standard folders). False with errno set when one cannot be made or is no folder.
bool MakeFolders(const std::string& path)
{
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos < path.size() && path[pos] != '/')
            continue;
        std::string part = path.substr(0, pos);
        struct stat st {};
        if (::stat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                errno = ENOTDIR;
                return false;
            }
        } else if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

std::string LockFolder()
{
    // Relative paths are ignored, as the XDG rules ask.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        return runtime;
    std::string folder = SettingsFile::ConfigFolder();
    return !folder.empty() && MakeFolders(folder) ? folder : std::string();
}

bool IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace

bool SingleInstanceLock::Acquire(const std::string& name)
{
    Release();
    std::string folder = LockFolder();
    return !folder.empty() && Lock(folder, name, nullptr) == Take::Acquired;
}

SingleInstanceLock::Take SingleInstanceLock::AcquireIn(const std::string& folder,
                                                       const std::string& name, std::string* why)
{
    Release();
    if (folder.empty() || folder[0] != '/') {
        if (why)
            *why = "there is no folder for the lock file (no home folder?)";
        return Take::Unusable;
    }
    if (!MakeFolders(folder)) {
        if (why)
            *why = "cannot make the folder " + folder + ": " + std::strerror(errno);
        return Take::Unusable;
    }
    return Lock(folder, name, why);
}

SingleInstanceLock::Take SingleInstanceLock::Lock(const std::string& folder,
                                                  const std::string& name, std::string* why)
{
    auto unusable = [&](const std::string& what, int error) {
        if (why)
            *why = what + ": " + std::strerror(error);
        return Take::Unusable;
    };
    if (!IsPlainName(name))
        return unusable("no lock file can be named \"" + name + "\"", EINVAL);
    m_path = folder + "/" + name + ".lock";

    int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && (errno == EROFS || errno == EACCES || errno == EPERM)) {
        // A folder that cannot be written: a lock needs no write access to what carries it.
        fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0)
                m_path = folder;
        }
    }
    if (fd < 0)
        return unusable("cannot open the lock file " + m_path, errno);
    struct stat st {};
    const bool carrier =
        ::fstat(fd, &st) == 0 && (m_path == folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode));
    if (!carrier || st.st_uid != ::geteuid()) {
        ::close(fd);
        return unusable("the lock file " + m_path + " is not a file of this user", EPERM);
    }
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Take::HeldByAnother;
        return unusable("cannot lock " + m_path, error);
    }
    m_fd = fd;
    return Take::Acquired;
}

namespace {

// A process that exists and has not ended (a zombie has closed its files and so its lock).
bool ProcessRunning(pid_t pid)
{
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno != EPERM))
        return false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE* file = std::fopen(path, "re");
    if (!file)
        return false;
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    // "pid (name) state ...": the name may hold spaces and parentheses, the state follows the last.
    const char* close = read ? std::strrchr(line, ')') : nullptr;
    return !close || close[1] != ' ' || (close[2] != 'Z' && close[2] != 'X');
}

} // namespace

SingleInstanceLock::Restart SingleInstanceLock::AcquireAfter(const std::string& name,
                                                             pid_t previous,
                                                             std::chrono::milliseconds bound)
{
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (Acquire(name))
            return Restart::Acquired;
        if (!ProcessRunning(previous))
            // Its lock went with it: whoever holds the lock now is another copy.
            return Acquire(name) ? Restart::Acquired : Restart::HeldByAnother;
        if (std::chrono::steady_clock::now() >= until)
            return Restart::PreviousStillRunning;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void SingleInstanceLock::Release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace trevlo
