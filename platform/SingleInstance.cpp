#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <pwd.h>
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

std::string EnvFolder(const char* variable)
{
    const char* value = std::getenv(variable);
    // Relative paths are ignored, as the XDG rules ask.
    return value && value[0] == '/' ? value : std::string();
}

std::string HomeFolder()
{
    std::string home = EnvFolder("HOME");
    if (home.empty())
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
            home = pw->pw_dir;
    return home;
}

// Makes each missing folder on the way (only the last one, ours, gets 0700; the others are the
// user's standard folders).
bool MakeFolders(const std::string& path)
{
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos < path.size() && path[pos] != '/')
            continue;
        std::string part = path.substr(0, pos);
        struct stat st {};
        if (::stat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return false;
        } else if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

std::string LockFolder()
{
    std::string runtime = EnvFolder("XDG_RUNTIME_DIR");
    if (!runtime.empty())
        return runtime;
    std::string config = EnvFolder("XDG_CONFIG_HOME");
    if (config.empty()) {
        std::string home = HomeFolder();
        if (home.empty())
            return {};
        config = home + "/.config";
    }
    std::string folder = config + "/trevlo";
    return MakeFolders(folder) ? folder : std::string();
}

} // namespace

bool SingleInstanceLock::Acquire(const std::string& name)
{
    Release();
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return false;
    std::string folder = LockFolder();
    if (folder.empty())
        return false;
    m_path = folder + "/" + name + ".lock";

    int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return false;
    }
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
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
