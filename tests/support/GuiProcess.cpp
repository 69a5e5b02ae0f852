#include "tests/support/GuiProcess.h"

#include "Common/IpcCommands.h"
#include "platform/SettingsFile.h"
#include "tests/support/IpcTestClient.h"
#include "tests/support/ProgramBinaries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace trevlo::test {

using namespace std::chrono_literals;

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (condition())
            return true;
        std::this_thread::sleep_for(50ms);
    }
    // One more check after the deadline, so a condition that came true during the last sleep still
    // counts; with a zero limit the loop never runs and this single check is the answer.
    return condition();
}

int WaitChildExit(pid_t pid, std::chrono::milliseconds limit, std::chrono::milliseconds* took)
{
    // The child's end is seen before it is reaped, while its clock can still be read.
    ProgramClock clock(pid);
    const auto ended = [&] {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid;
    };
    bool done = false;
    // The limit is measured on the child's own clock, not the wall clock, and the loop ends as
    // soon as waitid sees the child ended.
    while (!(done = ended()) && clock.Elapsed() < limit)
        std::this_thread::sleep_for(20ms);
    if (took)
        *took = clock.Elapsed();
    int status = 0;
    // On a timeout the child is killed and still reaped by the waitpid below, so no zombie is
    // left, and -1 is returned.
    if (!done)
        kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    if (!done)
        return -1;
    // For example exit(3) gives 3, and an end by SIGTERM (15) gives 128 + 15 = 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

char ProcessState(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // An unreadable stat file, as for a pid that no longer exists, gives 0.
    if (!std::getline(stat, line))
        return 0;
    // "pid (name) state ...": the name may hold blanks and parentheses, the state follows the last.
    const size_t close = line.rfind(')');
    // The state sits two characters past the last ')', after its blank: "42 (a) b) S 1" gives 'S'.
    // A line with no ')' or nothing after it gives '?'.
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
}

bool ProcessGone(pid_t pid)
{
    const char state = ProcessState(pid);
    // A zombie has ended but is not yet reaped, so it counts as gone too.
    return state == 0 || state == 'Z';
}

pid_t FindServerStartedIn(const std::string& runtimeDir)
{
    return FindProgramStartedIn(TREVLO_SERVER_BINARY, runtimeDir);
}

pid_t FindProgramStartedIn(const std::string& program, const std::string& runtimeDir)
{
    std::error_code error;
    const std::string binary = std::filesystem::canonical(program, error).string();
    // Scans the numeric entries of /proc, compares each one's exe link with the canonical path of
    // `program`, and returns the first match in directory order whose environment holds the
    // runtime folder.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code linkError;
        // A process whose exe link cannot be read gives an empty path here.
        if (std::filesystem::read_symlink(entry.path() / "exe", linkError).string() != binary)
            continue;
        std::ifstream in(entry.path() / "environ", std::ios::binary);
        std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The environ file is NUL-separated, so the trailing '\0' makes the value match exactly:
        // "/run/a" does not match a process whose folder is "/run/ab".
        if (env.find(std::string("XDG_RUNTIME_DIR=") + runtimeDir + '\0') != std::string::npos)
            return static_cast<pid_t>(std::stol(name));
    }
    return -1;
}

std::string BrowserMenuBinary() { return TREVLO_IEMENUEXT_BINARY; }

std::string GuiBinary() { return TREVLO_GUI_BINARY; }

std::string InstallStandInBrowser(const ServerProcess& server)
{
    namespace fs = std::filesystem;
    const std::string log = server.TempFolder() + "/browser.txt";
    const std::string browser = server.TempFolder() + "/browser";
    const std::string applications = server.HomeDir() + "/.local/share/applications";
    std::error_code error;
    fs::create_directories(server.TempFolder(), error);
    fs::create_directories(applications, error);
    fs::create_directories(server.ConfigDir(), error);
    // The script appends each argument it gets on a line of its own to the log file.
    std::ofstream(browser, std::ios::binary)
        << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << log << "'\n";
    // owner_all replaces the mode, which makes the script executable. The error code is cleared by
    // each filesystem call that succeeds, so from here it holds only this call's failure.
    fs::permissions(browser, fs::perms::owner_all, error);
    EXPECT_FALSE(error) << error.message();
    // The desktop's own openers (GIO, then xdg-open) both read the default from mimeapps.list.
    std::ofstream(applications + "/test-browser.desktop", std::ios::binary)
        << "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=" << browser
        << " %u\nMimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n";
    std::ofstream(server.ConfigDir() + "/mimeapps.list", std::ios::binary)
        << "[Default Applications]\ntext/html=test-browser.desktop\n"
           "x-scheme-handler/http=test-browser.desktop\n"
           "x-scheme-handler/https=test-browser.desktop\n";
    // Empty when the script could not be made executable. The file writes themselves are not
    // checked.
    return error ? std::string() : log;
}

GuiProcess::GuiProcess(const ServerProcess& server, std::string binary)
    : m_server(server), m_binary(binary.empty() ? GuiBinary() : std::move(binary))
{
    // One file for each object: several may run copies against one server.
    static std::atomic<int> next{0};
    m_outputPath =
        m_server.TempFolder() + "/gui-" + std::to_string(next.fetch_add(1)) + "-stderr.txt";
}

GuiProcess::~GuiProcess()
{
    for (pid_t pid : m_pids)
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    // A server that a GUI started is the test's to end too.
    const pid_t started = FindServerStartedIn(m_server.RuntimeDir());
    if (started > 0) {
        kill(started, SIGTERM);
        // A gentle SIGTERM first; SIGKILL follows only when the server is still there after
        // kExpectedWithin.
        if (!WaitUntil([&] { return ProcessGone(started); }, kExpectedWithin))
            kill(started, SIGKILL);
    }
    // Last, so what the copies and the server wrote while shutting down is checked too.
    CheckOutput();
}

pid_t GuiProcess::Start(const std::vector<std::string>& args, bool accessible)
{
    std::vector<std::string> env = m_server.PrivateEnvironment();
    // An extra variable takes the place of a private one of its name (PATH), as the first of two
    // is the one a program reads.
    for (const std::string& extra : m_extraEnv) {
        // The name keeps its '=', so "PATH=/x" removes "PATH=..." but not "PATHEXT=...". An entry
        // with no '=' gives an empty name, which matches and removes every private variable.
        const std::string name = extra.substr(0, extra.find('=') + 1);
        env.erase(std::remove_if(env.begin(), env.end(),
                                 [&](const std::string& v) { return v.rfind(name, 0) == 0; }),
                  env.end());
    }
    env.insert(env.end(), m_extraEnv.begin(), m_extraEnv.end());
    if (!accessible)
        env.push_back("NO_AT_BRIDGE=1");
    std::error_code error;
    std::filesystem::create_directories(m_server.TempFolder(), error);
    // The prefix list chooses which of the test's own variables the copy gets as well: display,
    // session bus, accessibility, locale, sanitizer and GLib debug settings.
    const pid_t pid = SpawnProgram(
        m_binary, args, env,
        {"DISPLAY=", "XAUTHORITY=", "DBUS_SESSION_BUS_ADDRESS=", "AT_SPI_",
         "GTK_A11Y=", "GDK_BACKEND=", "LANG=", "LC_", "ASAN_", "UBSAN_", "LSAN_", "TSAN_",
         // G_DEBUG=fatal-criticals finds where a critical comes from.
         "G_DEBUG="},
        m_outputPath, m_workingDir);
    // Only copies that started are recorded, so Pid and LatestPid never return a failed start.
    if (pid > 0)
        m_pids.push_back(pid);
    return pid;
}

int GuiProcess::Stop(int signal, std::chrono::milliseconds limit, std::chrono::milliseconds* took)
{
    const pid_t pid = Pid();
    if (pid <= 0)
        return -1;
    // Only the first copy is signalled. Its output is checked after it ends, so anything it wrote
    // while shutting down is included.
    kill(pid, signal);
    const int code = WaitChildExit(pid, limit, took);
    CheckOutput();
    return code;
}

std::string GuiProcess::Output() const { return ReadFileBytes(m_outputPath); }

std::string ToolkitComplaints(const std::string& output)
{
    // "(Trevlo:123): Gtk-CRITICAL **: 12:00:00.000: gtk_...: assertion '...' failed", and the
    // same with "WARNING" and from any library of the stack (Gdk, Atk, GLib, GLib-GObject): a
    // warning is as much a misuse as a critical, unless it is one that only what lies outside the
    // program causes.
    static const std::regex report(R"([A-Za-z][A-Za-z0-9-]*-(CRITICAL|WARNING) \*\*)");
    struct Allowed {
        const char* text;
        const char* reason;
    };
    // What the program cannot help, each with the reason it is none of its doing: none so far.
    static const std::vector<Allowed> kAllowed;
    std::string found;
    size_t start = 0;
    // Splits on '\n'. A last line with no newline is still checked, and each reported line gets a
    // newline of its own.
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(start, end - start);
        // kAllowed is empty, so every line that matches the report pattern is returned.
        const bool allowed = std::any_of(kAllowed.begin(), kAllowed.end(), [&](const Allowed& a) {
            return line.find(a.text) != std::string::npos;
        });
        if (!allowed && std::regex_search(line, report))
            found += line + "\n";
        start = end + 1;
    }
    return found;
}

void GuiProcess::CheckOutput()
{
    const std::string output = Output();
    // m_outputChecked is the byte offset already passed on. A file that has not grown gives
    // nothing new.
    if (output.size() <= m_outputChecked)
        return;
    const std::string fresh = output.substr(m_outputChecked);
    // Moved forward before any failure, so the same lines are never reported twice.
    m_outputChecked = output.size();
    // The test's own output shows it, as it would have without the file in between.
    std::fwrite(fresh.data(), 1, fresh.size(), stderr);
    std::fflush(stderr);
    const std::string found = ToolkitComplaints(fresh);
    if (!found.empty())
        ADD_FAILURE() << "the program wrote GTK or GLib criticals or warnings:\n" << found;
}

std::string GuiProcess::SettingsFile() const
{
    // The config folder's trevlo subfolder, plus the file name SettingsFile derives from the store
    // name.
    return m_server.ConfigDir() + "/trevlo/" +
           trevlo::SettingsFile::FileNameForStore("Morvane\\Trevlo\\Trevlo");
}

std::string GuiProcess::ServerLog() const
{
    return ReadFileBytes(m_server.TempFolder() + "/Trevlo_UserData/TrevloServer.log");
}

size_t GuiProcess::ServerLogCount(const std::string& part) const
{
    const std::string log = ServerLog();
    size_t n = 0;
    // Counts occurrences, not lines. The search starts again one byte past each hit, so
    // overlapping ones count: "aa" in "aaa" gives 2.
    for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1))
        ++n;
    return n;
}

uint64_t ConnectionsOpened()
{
    // Two lines start with "Tcp:": the field names, then their values.
    std::ifstream snmp("/proc/self/net/snmp");
    std::string names;
    std::string values;
    for (std::string line; std::getline(snmp, line);)
        if (line.rfind("Tcp:", 0) == 0) {
            if (names.empty())
                names = line;
            else
                values = line;
        }
    std::istringstream n(names);
    std::istringstream v(values);
    // Name and value tokens are paired in order, with the leading "Tcp:" of each line as the first
    // pair.
    for (std::string name, value; n >> name && v >> value;)
        if (name == "ActiveOpens")
            return std::stoull(value);
    // With no ActiveOpens field, a failure is recorded and 0 is returned.
    ADD_FAILURE() << "/proc/self/net/snmp names no ActiveOpens";
    return 0;
}

namespace {

// Sends `request` to the server and waits for its answer: true for result 0, else false with
// `what` and the result in `error`.
bool ServerAnswersSuccess(uint32_t serverPort, const CIPCCmd& request, const std::string& what,
                          std::string* error)
{
    // `error` is written only when the caller gave one.
    auto fail = [error](const std::string& reason) {
        if (error)
            *error = reason;
        return false;
    };
    IpcTestClient client;
    if (!client.ConnectServed(serverPort))
        return fail("no connection to the server program");
    if (!client.Send(request))
        return fail("the request could not be sent");
    // Waits up to 90 seconds for the reply.
    auto reply = client.WaitReply(90000);
    // The starting value is what the message reports when there is no reply or it holds no result.
    uint32_t result = 0xFFFF;
    if (!reply || !reply->GetParamUInt(IPCKEY_RESULT, result) || result != 0)
        return fail(what + " answered " + std::to_string(result));
    return true;
}

} // namespace

bool AddNasToServer(uint32_t serverPort, const std::string& host, uint32_t port,
                    const std::string& user, const std::string& password, bool https,
                    std::string* error)
{
    // The HTTPS flag is sent as 1 or 0, next to host, port, user and password.
    return ServerAnswersSuccess(
        serverPort,
        *MakeRequest(IPCCMD_ADD_SERVER,
                     {TestArg::S(IPCKEY_HOST, host), TestArg::U(IPCKEY_PORT, port),
                      TestArg::U(49, https ? 1 : 0), TestArg::S(3, user), TestArg::S(4, password)}),
        "AddServer", error);
}

bool RememberNasPassword(uint32_t serverPort, const std::string& host, uint32_t port,
                         const std::string& user, const std::string& password, std::string* error)
{
    // A save-password flag of 1 is what makes the server keep the password.
    return ServerAnswersSuccess(
        serverPort,
        *MakeRequest(IPCCMD_CONFIRM_PASS,
                     {TestArg::S(IPCKEY_HOST, host), TestArg::U(IPCKEY_PORT, port),
                      TestArg::S(IPCKEY_USER, user), TestArg::S(IPCKEY_PASSWORD, password),
                      TestArg::U(IPCKEY_SAVE_PASSWORD, 1)}),
        "ConfirmPass", error);
}

} // namespace trevlo::test
