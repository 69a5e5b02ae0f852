#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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
        struct stat st{};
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
    struct stat st{};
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

void SingleInstanceLock::Release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace trevlo
