/*
 * Finds the running program's folder and files beside it, and starts children through posix_spawn
 * from an argument vector. Spawn is the common path: it builds argv, clears the signal mask,
 * restores SIGPIPE's default, optionally gives the child a session of its own, and redirects
 * streams through DetachStreams. It then either hands the pid to the caller or reaps the child on
 * a detached thread. WaitProgram reaps with or without a time limit, and ShellOpen starts xdg-open
 * and watches its exit status on a thread.
 */
#include "platform/Process.h"

#include "platform/Tick.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <thread>

extern char** environ;

namespace trevlo {

std::string ExecutableDir()
{
    // readlink writes no terminating zero; a result that fills the whole buffer may be cut short,
    // so it counts as failure.
    std::string path(PATH_MAX, '\0');
    ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<size_t>(n) >= path.size())
        return {};
    path.resize(static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    // A program in the root keeps "/": "/prog" gives slash 0 and "/", while "/usr/bin/app" gives
    // "/usr/bin".
    path.resize(slash == 0 ? 1 : slash);
    return path;
}

std::string ProgramDataFolder(const std::string& programDir, const std::string& installed,
                              const std::string& beside)
{
    const std::filesystem::path dir(programDir);
    // "/usr/bin" gives "/usr/share/<installed>".
    const std::filesystem::path shared = dir.parent_path() / "share" / installed;
    std::error_code error;
    // The error_code keeps is_directory from throwing, and an error counts as no folder. An empty
    // programDir yields just "beside", relative to the working directory.
    if (!programDir.empty() && std::filesystem::is_directory(shared, error))
        return shared.string();
    return (dir / beside).string();
}

std::string ProgramDataFolder(const std::string& installed, const std::string& beside)
{
    return ProgramDataFolder(ExecutableDir(), installed, beside);
}

std::string PathBesideExecutable(const std::string& name)
{
    // Refusing "." and "..", slashes and zero bytes keeps the result a file inside the program's
    // own folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return {};
    std::string dir = ExecutableDir();
    if (dir.empty())
        return {};
    // This keeps "/" plus "x" from becoming "//x".
    return dir == "/" ? "/" + name : dir + "/" + name;
}

bool ProgramBesideExecutable(const std::string& name, std::string& fullPath)
{
    const std::string path = PathBesideExecutable(name);
    if (path.empty())
        return false;
    struct stat st {};
    // stat follows symbolic links, so a link to an executable file counts; access checks execute
    // permission for the real user.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0)
        return false;
    fullPath = path;
    return true;
}

namespace {

// Puts the standard streams of a background program on /dev/null (standard error, when asked,
// on a file or descriptor of its own).
bool DetachStreams(posix_spawn_file_actions_t& actions, const SpawnOptions& options)
{
    if (posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) != 0 ||
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) != 0)
        return false;
    // A descriptor wins over a path, and a path wins over /dev/null.
    if (options.nStderrFd >= 0)
        return posix_spawn_file_actions_adddup2(&actions, options.nStderrFd, 2) == 0;
    if (!options.strStderrPath.empty())
        return posix_spawn_file_actions_addopen(
                   &actions, 2, options.strStderrPath.c_str(),
                   O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NOCTTY, 0600) == 0;
    return posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0;
}

// Spawns with posix_spawn or posix_spawnp; argv[0] is the program as given.
bool Spawn(bool searchPath, const std::string& program, const std::vector<std::string>& args,
           pid_t* pidOut, const SpawnOptions& options = {})
{
    // argv borrows the buffers of program and args, which the caller keeps alive for the whole
    // call.
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    // We ignore SIGPIPE and threads may block signals; neither must leak into the child.
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0)
        return false;
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // Only the signals in this set are reset to their default in the child, here SIGPIPE.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.bBackground)
        flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        posix_spawnattr_destroy(&attr);
        return false;
    }

    pid_t pid = 0;
    // rc is -1 when the stream redirections could not be queued, and then no spawn is tried.
    int rc = (options.bBackground || options.bQuiet) && !DetachStreams(actions, options) ? -1 : 0;
    if (rc == 0)
        rc = searchPath ? posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ)
                        : posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    // Both objects are destroyed on every path past their initialisation.
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return false;
    if (pidOut)
        *pidOut = pid;
    else
        std::thread([pid] {
            // The detached thread reaps the child so no zombie is left, retrying after
            // interruption by a signal.
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    return true;
}

} // namespace

bool SpawnProgram(const std::string& path, const std::vector<std::string>& args, pid_t* pid,
                  const SpawnOptions& options)
{
    if (path.empty())
        return false;
    return Spawn(false, path, args, pid, options);
}

bool WaitProgram(pid_t pid, int* status, uint32_t ms)
{
    if (pid <= 0)
        return false;
    int st = 0;
    if (ms == kInfinite) {
        pid_t rc;
        // Any error other than EINTR, or a pid other than the child's, is failure.
        while ((rc = ::waitpid(pid, &st, 0)) < 0 && errno == EINTR) {
        }
        if (rc != pid)
            return false;
        if (status)
            *status = st;
        return true;
    }

    // A pidfd tells when the child ends without polling; older kernels get short sleeps instead.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    const uint32_t start = GetTickMs();
    for (;;) {
        // WNOHANG gives 0 while the child runs. Any other error, or any other pid, leaves through
        // rc != pid as failure.
        pid_t rc = ::waitpid(pid, &st, WNOHANG);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc != 0) {
            if (pidfd >= 0)
                ::close(pidfd);
            if (rc != pid)
                return false;
            if (status)
                *status = st;
            return true;
        }
        // Unsigned subtraction stays right when the tick counter wraps: start 0xFFFFFFF0 and now
        // 0x10 give 32. With ms 0, the first look is the only one.
        uint32_t spent = GetTickMs() - start;
        if (spent >= ms)
            break;
        uint32_t left = ms - spent;
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::min<uint32_t>(left, INT_MAX)));
        } else {
            // Without a pidfd, the wait sleeps in slices of at most 10 ms, and each slice ends in
            // another look.
            SleepMs(std::min<uint32_t>(left, 10));
        }
    }
    if (pidfd >= 0)
        ::close(pidfd);
    return false;
}

bool ShellOpen(const std::string& pathOrUrl, std::function<void()> failed)
{
    if (pathOrUrl.empty() || pathOrUrl.front() == '-' || pathOrUrl.find('\0') != std::string::npos)
        return false;
    pid_t pid = 0;
    SpawnOptions quiet;
    quiet.bQuiet = true;
    // searchPath makes posix_spawnp look xdg-open up on PATH. bQuiet puts its streams on /dev/null
    // without a new session.
    if (!Spawn(true, "xdg-open", {pathOrUrl}, &pid, quiet))
        return false;
    std::thread([pid, failed = std::move(failed)] {
        int status = 0;
        // failed runs when the opener exits non-zero or is killed by a signal. It does not run
        // when WaitProgram itself fails.
        if (WaitProgram(pid, &status, kInfinite) &&
            !(WIFEXITED(status) && WEXITSTATUS(status) == 0) && failed)
            failed();
    }).detach();
    return true;
}

} // namespace trevlo
