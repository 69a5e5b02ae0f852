#pragma once
// The real GUI program for an end-to-end test: started with the private folders of a test's
// server program (so it finds that server's port), with the test's display, accessibility bus and
// sanitizer settings, and ended with the test.
#include "tests/support/ServerProcess.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace trevlo::test {

// What a test expects to happen gets at least this long before the test calls it a failure: a
// loaded machine may need a minute for what takes an idle one a second. A wait ends as soon as the
// thing happens, so only a failure takes this long.
inline constexpr std::chrono::seconds kExpectedWithin{90};

// Polls `condition` every 50 ms until it holds or `limit` passes; its last answer. The limit is
// the one given: a caller waiting for something it expects passes kExpectedWithin.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// Waits for a child to end: its exit code, 128 + n when signal n ended it, -1 when it did not end
// within `limit` of its own time (ProgramClock; it is then killed). `took`: the time it took.
int WaitChildExit(pid_t pid, std::chrono::milliseconds limit,
                  std::chrono::milliseconds* took = nullptr);
// A process that is gone or a zombie.
bool ProcessGone(pid_t pid);
// The state letter the kernel shows for the process ('R', 'S', 'T' stopped, 'Z' ended...); 0
// when it is gone.
char ProcessState(pid_t pid);
// A server program started by a GUI rather than by the test: found by its binary and the runtime
// folder it shares with the test; -1 when none runs.
pid_t FindServerStartedIn(const std::string& runtimeDir);
// The same for any program, by its binary.
pid_t FindProgramStartedIn(const std::string& binary, const std::string& runtimeDir);

// The lines of a GUI's output in which GTK, GDK, Atk or GLib report a critical or a warning, one
// a line; empty when there are none. Each is a misuse of the toolkit, never noise, but for the
// few listed there that the test's own display causes.
std::string ToolkitComplaints(const std::string& output);

// The debug log's line for a QueryServer the server answered: one poll of a client's.
inline constexpr char kPollAnswered[] = "command[QueryServer] and run";

// How many TCP connections the test's network namespace has opened (its ActiveOpens). Each
// end-to-end test has a namespace of its own, so a rise is one of its programs trying to
// connect: the GUI trying its server again, which a check that something stays absent can wait
// for before it says nothing came.
uint64_t ConnectionsOpened();

// The browser menu program's binary, for a GuiProcess that runs it instead of the GUI.
std::string BrowserMenuBinary();

// Makes a stand-in the desktop's web browser in `server`'s private folders, for the programs
// started after this: it writes each argument it is given on a line of its own into the file
// returned. Empty after a fatal failure.
std::string InstallStandInBrowser(const ServerProcess& server);

class GuiProcess {
public:
    // `binary`: the program to run; empty for the GUI.
    explicit GuiProcess(const ServerProcess& server, std::string binary = std::string());
    // Kills every copy still running, and a server that one of them started.
    ~GuiProcess();
    GuiProcess(const GuiProcess&) = delete;
    GuiProcess& operator=(const GuiProcess&) = delete;

    // Starts a copy; its pid, -1 on failure. `accessible` false keeps it off the AT-SPI bus
    // (a faster start where nothing drives it).
    pid_t Start(const std::vector<std::string>& args = {}, bool accessible = true);
    // The folder the copies started from now on run in (the test's own when empty).
    void SetWorkingDirectory(std::string folder) { m_workingDir = std::move(folder); }
    // Variables that the copies started after this get on top of the private folders, each in
    // place of a private one of its name.
    void SetExtraEnvironment(std::vector<std::string> env) { m_extraEnv = std::move(env); }
    // The first copy started.
    pid_t Pid() const { return m_pids.empty() ? -1 : m_pids.front(); }
    // The copy started last.
    pid_t LatestPid() const { return m_pids.empty() ? -1 : m_pids.back(); }
    // Sends `signal` to the first copy and waits for its end: its exit code (see WaitChildExit).
    int Stop(int signal = 15, std::chrono::milliseconds limit = std::chrono::seconds(30),
             std::chrono::milliseconds* took = nullptr);

    // The GUI's settings file and the server's debug log.
    std::string SettingsFile() const;
    std::string ServerLog() const;
    // How many of the server's debug log lines hold `part` (a server started with /DEBUGLOG).
    size_t ServerLogCount(const std::string& part) const;

    // What the copies wrote to standard error (and what programs they started wrote there).
    std::string Output() const;

private:
    // Passes on what the copies wrote since the last call and fails the test on a GTK or GLib
    // critical or warning among it: each is a misuse of the toolkit, never noise, but for the
    // few listed there that the test's own display causes.
    void CheckOutput();

    const ServerProcess& m_server;
    std::string m_binary;
    std::string m_workingDir;
    std::vector<std::string> m_extraEnv;
    std::vector<pid_t> m_pids;
    std::string m_outputPath;
    size_t m_outputChecked = 0;
};

// Adds a NAS to a running server over the local protocol and waits for the answer; false with
// the reason in `error` when the server refused it.
bool AddNasToServer(uint32_t serverPort, const std::string& host, uint32_t port,
                    const std::string& user, const std::string& password, bool https,
                    std::string* error = nullptr);
// Logs in to a NAS the server knows with the password remembered (ConfirmPass), as a user who
// ticks "remember" does: a restarted server logs in again without asking.
bool RememberNasPassword(uint32_t serverPort, const std::string& host, uint32_t port,
                         const std::string& user, const std::string& password,
                         std::string* error = nullptr);

} // namespace trevlo::test
