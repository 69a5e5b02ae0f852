#include "platform/SettingsDisk.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trevlo::settings_disk {

namespace {
thread_local SettingsFailure t_failure;
}

SettingsFailure CurrentFailure() { return t_failure; }

// Records why a change failed; always false, so a failing step can return it.
bool Fail(int error, const std::string& path)
{
    t_failure.error = error ? error : EIO;
    t_failure.path = path;
    return false;
}

bool ReadAll(int fd, std::string& out, size_t limit)
{
    out.clear();
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        out.append(buf, static_cast<size_t>(n));
        if (out.size() > limit)
            return true; // the caller sees the size and rejects the file
    }
}

bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void SyncFolder(const std::string& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Creates `file` (never over an existing one: EEXIST) with mode 0600 and `bytes` in it, synced;
// nothing is left behind when that fails.
bool WriteNewFile(const std::string& file, const std::string& bytes)
{
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Fail(errno, file);
    bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(file.c_str());
        return Fail(error, file);
    }
    return true;
}

// Creates the missing folders of `folder`, each 0700; folders that exist are left as they are.
bool EnsureFolder(const std::string& folder)
{
    if (folder.empty())
        return false;
    size_t pos = 0;
    for (;;) {
        pos = folder.find('/', pos + 1);
        std::string prefix = folder.substr(0, pos);
        if (!prefix.empty() && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return Fail(errno, prefix);
        if (pos == std::string::npos)
            break;
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return Fail(errno, folder);
    return S_ISDIR(st.st_mode) || Fail(ENOTDIR, folder);
}

// The file a change is written to: the path, or the end of the chain of symbolic links that
// begins there (a link's relative target is taken from the link's folder). False (ELOOP) for a
// chain that does not end.
bool WriteTarget(const std::string& path, std::string& target)
{
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(target.c_str(), buf.data(), buf.size());
        if (n < 0)
            return Fail(errno, target);
        if (static_cast<size_t>(n) >= buf.size())
            continue; // grew meanwhile: look again
        const std::string link(buf.data(), static_cast<size_t>(n));
        target = link[0] == '/' ? link : FolderOf(target) + "/" + link;
    }
    return Fail(ELOOP, path);
}

// "<file>.corrupt-<date>-<time>[-n]": a hard link to the file where the file system has them (no
// space needed, and the copy is exactly the bytes), else a copy of its bytes; never over an
// existing name.
bool KeepCopyOf(const std::string& file, std::string& copyPath)
{
    char stamp[32] = "";
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    if (::localtime_r(&now, &local))
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = file + ".corrupt-" + stamp;
    for (int n = 1; n < 1000; ++n) {
        copyPath = n == 1 ? base : base + "-" + std::to_string(n);
        if (::link(file.c_str(), copyPath.c_str()) == 0)
            return true;
        if (errno == EEXIST)
            continue;
        if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
            return Fail(errno, copyPath);
        // No hard links here: copy the bytes.
        int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (in < 0)
            return Fail(errno, file);
        std::string bytes;
        const bool read = ReadAll(in, bytes, SIZE_MAX);
        const int readError = errno;
        ::close(in);
        if (!read)
            return Fail(readError, file);
        if (WriteNewFile(copyPath, bytes))
            return true;
        if (t_failure.error != EEXIST)
            return false;
    }
    return Fail(EEXIST, base);
}

} // namespace trevlo::settings_disk
