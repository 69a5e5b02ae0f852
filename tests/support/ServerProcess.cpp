/*
 * Starts and watches the programs under test as child processes. A posix_spawn wrapper builds each
 * child's environment from a given list plus selected variables of the test's own. ServerProcess
 * runs the server program in private home, configuration, runtime and temporary folders, finds its
 * port in its settings file, and waits for it to listen, exit or stop. Every time limit is
 * measured with ProgramClock, which leaves out the time the child spent waiting for a CPU, so a
 * loaded machine does not make a limit run out early. The exit status is reaped once into m_status
 * and reused afterwards.
 */
#include "tests/support/ServerProcess.h"

#include "platform/SettingsFile.h"
#include "tests/support/ProgramBinaries.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

#ifndef TREVLO_SERVER_BINARY
#error "TREVLO_SERVER_BINARY must name the server program"
#endif

namespace trevlo::test {

namespace {
// Whether the program has had `ms` of its own time since the clock started.
bool Elapsed(ProgramClock& clock, uint32_t ms)
{
    // The comparison is strictly greater, so a limit of 0 is reached only once some of the
    // program's own time has gone.
    return clock.Elapsed() > std::chrono::milliseconds(ms);
}
} // namespace

ProgramClock::ProgramClock(pid_t pid) : m_pid(pid)
{
    // The queue time at start is subtracted later, so only queueing after this point counts
    // against the wall time.
    m_queuedAtStart = Queued();
    m_start = std::chrono::steady_clock::now();
}

std::chrono::nanoseconds ProgramClock::Queued()
{
    // The second number: nanoseconds spent runnable on a run queue.
    std::ifstream in("/proc/" + std::to_string(m_pid) + "/schedstat");
    long long run = 0, queued = 0;
    // When the file cannot be read, as once the process has been reaped, the last value read is
    // returned instead.
    if (in >> run >> queued)
        m_queued = std::chrono::nanoseconds(queued);
    return m_queued;
}

std::chrono::milliseconds ProgramClock::Elapsed()
{
    const auto wall = std::chrono::steady_clock::now() - m_start;
    // Wall time minus queued time: 5000 ms since the start, with 3000 ms of it spent on a run
    // queue, gives 2000 ms.
    return std::chrono::duration_cast<std::chrono::milliseconds>(wall -
                                                                 (Queued() - m_queuedAtStart));
}

ServerProcess::ServerProcess()
{
    for (const char* sub : {"/config", "/tmp", "/run", "/home"})
        std::filesystem::create_directories(m_dir.Path() + sub);
    // The runtime folder is made owner-only, because XDG_RUNTIME_DIR must have mode 0700.
    std::filesystem::permissions(RuntimeDir(), std::filesystem::perms::owner_all);
}

ServerProcess::~ServerProcess()
{
    // Only a program that was started and not yet reaped is stopped.
    if (m_pid > 0 && !m_exited)
        Stop();
}

namespace {

pid_t Spawn(const std::string& binary, const std::vector<std::string>& args,
            std::vector<std::string> env, const std::vector<std::string>& passedPrefixes,
            const std::string& stderrPath, const std::string& workingDir,
            const std::string& stdoutPath)
{
    // Each parent variable is added at most once, on the first prefix it starts with, after the
    // variables given.
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        for (const auto& prefix : passedPrefixes)
            if (v.rfind(prefix, 0) == 0) {
                env.push_back(v);
                break;
            }
    }
    std::vector<std::string> argvStore = {binary};
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& a : argvStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // An empty path leaves that descriptor as the test process's own. Given files are appended to,
    // so the output of several runs into one file accumulates.
    if (!stderrPath.empty())
        posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (!stdoutPath.empty())
        posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (!workingDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
    pid_t pid = -1;
    int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

} // namespace

pid_t SpawnProgram(const std::string& binary, const std::vector<std::string>& args,
                   std::vector<std::string> env, const std::vector<std::string>& passedPrefixes,
                   const std::string& stderrPath, const std::string& workingDir)
{
    return Spawn(binary, args, std::move(env), passedPrefixes, stderrPath, workingDir, "");
}

pid_t SpawnProgramWithOutput(const std::string& binary, const std::vector<std::string>& args,
                             std::vector<std::string> env,
                             const std::vector<std::string>& passedPrefixes,
                             const std::string& stderrPath, const std::string& stdoutPath)
{
    return Spawn(binary, args, std::move(env), passedPrefixes, stderrPath, "", stdoutPath);
}

std::string ServerBinary() { return TREVLO_SERVER_BINARY; }

std::vector<std::string> ServerProcess::PrivateEnvironment() const
{
    return {
        "HOME=" + HomeDir(),
        "XDG_CONFIG_HOME=" + ConfigDir(),
        "XDG_RUNTIME_DIR=" + RuntimeDir(),
        "TMPDIR=" + TempFolder(),
        "PATH=/usr/bin:/bin",
    };
}

pid_t ServerProcess::Spawn(const std::vector<std::string>& args, const std::string& stderrPath,
                           const std::vector<std::string>& environment)
{
    // The sanitizers' settings travel with the child.
    return SpawnProgram(ServerBinary(), args, environment, {"ASAN_", "UBSAN_", "LSAN_", "TSAN_"},
                        stderrPath);
}

bool ServerProcess::Start(const std::vector<std::string>& args)
{
    m_exited = false;
    // m_exited is cleared first so that IsRunning and WaitExit look at the new process. The
    // default stderr.txt is the file that ReadStderr() reads.
    m_pid = Spawn(args, m_stderrPath.empty() ? m_dir.Path() + "/stderr.txt" : m_stderrPath,
                  m_env.empty() ? PrivateEnvironment() : m_env);
    return m_pid > 0;
}

std::string ServerProcess::SettingsFile() const
{
    return ConfigDir() + "/trevlo/" +
           trevlo::SettingsFile::FileNameForStore("Morvane\\Trevlo\\TrevloServer");
}

uint32_t ServerProcess::StoredPort() const
{
    trevlo::SettingsFile file(SettingsFile());
    uint32_t port = 0;
    // A result of 0 stands for no stored port, which WaitListening treats as not yet ready.
    if (!file.ReadInt("Software\\Morvane\\Trevlo\\TrevloServer", "SocketPort", port))
        return 0;
    return port;
}

namespace {

// Whether a socket of this network namespace listens on the TCP port. The stored port can be an
// earlier run's, which a server still starting does not listen on yet.
bool Listens(uint32_t port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the headings
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const size_t colon = local.find(':');
        if (colon != std::string::npos && state == "0A" &&
            std::stoul(local.substr(colon + 1), nullptr, 16) == port)
            return true;
    }
    return false;
}

} // namespace

uint32_t ServerProcess::WaitListening(uint32_t timeoutMs)
{
    ProgramClock clock(m_pid);
    while (!Elapsed(clock, timeoutMs)) {
        // The stored port is returned only once something listens on it. A program that has ended
        // stops the wait at once with 0.
        if (uint32_t port = StoredPort(); port && Listens(port))
            return port;
        if (!IsRunning())
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

bool ServerProcess::IsRunning()
{
    if (m_pid <= 0 || m_exited)
        return false;
    // WaitExit(0) reaps a program that has exited, so IsRunning also records its status.
    return !WaitExit(0);
}

bool ServerProcess::WaitExit(uint32_t timeoutMs, int* exitCode)
{
    ProgramClock clock(m_pid);
    while (!m_exited) {
        // The status is polled every 10 ms and kept in m_status, so later calls return at once
        // with the same exit code, or -1 for a program ended by a signal.
        pid_t r = waitpid(m_pid, &m_status, WNOHANG);
        if (r == m_pid) {
            m_exited = true;
            break;
        }
        if (Elapsed(clock, timeoutMs))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (exitCode)
        *exitCode = WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
    return true;
}

int ServerProcess::Stop(int signal)
{
    if (m_pid <= 0)
        return -1;
    int code = -1;
    if (!m_exited) {
        kill(m_pid, signal);
        // The program gets up to 30 s of its own time to answer the signal, then SIGKILL and up to
        // 5 s more. A program that had to be killed reports -1.
        if (!WaitExit(30000, &code)) {
            kill(m_pid, SIGKILL);
            WaitExit(5000);
            return -1;
        }
        return code;
    }
    // The program was already reaped, so the stored exit code is returned again.
    WaitExit(0, &code);
    return code;
}

int ServerProcess::RunSecondCopy(uint32_t timeoutMs)
{
    // The copy gets the same environment that Start used, so it sees the same configuration and
    // runtime folders as the running program.
    return RunCopy(m_env.empty() ? PrivateEnvironment() : m_env, timeoutMs);
}

int ServerProcess::RunCopy(const std::vector<std::string>& environment, uint32_t timeoutMs)
{
    // The copy gets no arguments, and its standard error goes to stderr2.txt, which
    // ReadStderr(true) reads.
    pid_t pid = Spawn({}, m_dir.Path() + "/stderr2.txt", environment);
    if (pid <= 0)
        return -1;
    ProgramClock clock(pid);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        // A copy still running at the limit is killed and reaped, and -1 is returned, just as for
        // a copy ended by a signal.
        if (Elapsed(clock, timeoutMs)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ServerProcess::ReadStderr(bool ofCopy) const
{
    // A missing file gives an empty string.
    std::ifstream in(m_dir.Path() + (ofCopy ? "/stderr2.txt" : "/stderr.txt"));
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace trevlo::test
