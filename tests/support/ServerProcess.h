#pragma once
// Runs the real server program for an end-to-end test, with a private home, configuration,
// runtime and temporary folder, and ends it when the test is done.
#include "tests/support/TempDir.h"

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace trevlo::test {

// A process's own time since the clock was made: the wall time less what the process's main
// thread spent waiting for a CPU. A budget for what a program must do is counted on it, so that
// it means the same on a loaded machine, where the program gets a share of a CPU, as on an idle
// one; a program that sleeps or hangs spends its time as the wall clock does.
class ProgramClock {
public:
    explicit ProgramClock(pid_t pid);
    std::chrono::milliseconds Elapsed();

private:
    // What the main thread has waited for a CPU so far; the last value read once it is gone.
    std::chrono::nanoseconds Queued();

    pid_t m_pid;
    std::chrono::nanoseconds m_queued{0};
    std::chrono::nanoseconds m_queuedAtStart{0};
    std::chrono::steady_clock::time_point m_start;
};

// Starts a program with exactly `env` plus the variables of this process that begin with one of
// `passedPrefixes`; standard error goes to `stderrPath` when one is given, and it starts in
// `workingDir` when one is given. Its pid, -1 on failure.
pid_t SpawnProgram(const std::string& binary, const std::vector<std::string>& args,
                   std::vector<std::string> env, const std::vector<std::string>& passedPrefixes,
                   const std::string& stderrPath = "", const std::string& workingDir = "");

class ServerProcess {
public:
    // Folders are made inside a fresh TempDir; pass another process's home to share its state.
    ServerProcess();
    ~ServerProcess();

    bool Start(const std::vector<std::string>& args = {});
    // The environment of the programs started from here on, in place of PrivateEnvironment().
    void UseEnvironment(std::vector<std::string> environment) { m_env = std::move(environment); }
    // Where the programs started from here on write their standard error, in place of the file
    // ReadStderr reads (empty: that file again).
    void UseStderr(std::string path) { m_stderrPath = std::move(path); }
    // Waits until the server listens (its port is written to the settings); 0 on failure. Every
    // time-out here counts the program's own time (ProgramClock).
    uint32_t WaitListening(uint32_t timeoutMs = 15000);
    // SIGTERM and wait; the exit status (-1 when it had to be killed).
    int Stop(int signal = 15);
    // Waits for the process to end by itself; true when it did within timeoutMs.
    bool WaitExit(uint32_t timeoutMs, int* exitCode = nullptr);
    bool IsRunning();
    // The running program's process id (-1 before Start).
    pid_t Pid() const { return m_pid; }

    std::string ConfigDir() const { return m_dir.Path() + "/config"; }
    std::string TempFolder() const { return m_dir.Path() + "/tmp"; }
    std::string RuntimeDir() const { return m_dir.Path() + "/run"; }
    std::string HomeDir() const { return m_dir.Path() + "/home"; }
    // The variables that give a program these folders.
    std::vector<std::string> PrivateEnvironment() const;
    // The settings file of the server's store.
    std::string SettingsFile() const;
    // Reads "SocketPort" from the settings file; 0 when absent.
    uint32_t StoredPort() const;
    // Runs another copy in the same folders and returns its exit code (-1 if it did not end).
    int RunSecondCopy(uint32_t timeoutMs = 10000);
    // The same with this environment (the copy's standard error: ReadStderr(true)).
    int RunCopy(const std::vector<std::string>& environment, uint32_t timeoutMs = 10000);
    std::string ReadStderr(bool ofCopy = false) const;

private:
    pid_t Spawn(const std::vector<std::string>& args, const std::string& stderrPath,
                const std::vector<std::string>& environment);

    TempDir m_dir;
    std::vector<std::string> m_env;
    std::string m_stderrPath;
    pid_t m_pid = -1;
    int m_status = 0;
    bool m_exited = false;
};

} // namespace trevlo::test
