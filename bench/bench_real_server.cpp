// The real programs while the server's workers poll: the built TrevloServer, the load NAS
// program (trevlo_load_nas, next to this bench) serving 10 NAS x 1,000 and 1 NAS x 10,000 tasks
// of generation 3.0 and two generation 2.0 (XML) cases, 10 NAS x 1,000 and one NAS of 32,768
// tasks (the most a list holds), and a client on the local protocol.
// Each set-up runs with the NAS idle (every poll finds its tasks as they were) and busy (a tenth
// of the tasks change rate and progress every poll, and one cycle changes all of them); the set-up
// of one NAS also with every task moving every poll.
//
//  - QueryServer: the round trip of the request, sent again and again over several poll periods
//    while the workers poll, against the one-way floor (the same bytes sent by a loopback thread
//    in answer to a 20-byte request); the median of each, and the slowest reply.
//  - polling CPU: the server process's CPU time (from /proc) over several poll cycles with no
//    client asking, per cycle, against parsing the same cycle's NAS replies with the bare parser
//    (jsoncpp, TinyXML) in this process. For the set-ups of one NAS, whose lists are the largest
//    a reply brings, the goal is 1.5x; and the server's peak resident memory (VmHWM) is held to
//    twice the records of one list of that many tasks, plus the largest reply, plus 30 MiB.
//  - the GUI: the built Trevlo on a virtual display of its own (Xvfb), connected to the server
//    and showing the last NAS's tasks, measured from /proc over several of its 2 s polls: its
//    main thread's CPU a poll (goal 16 ms, busy) and while idle (goal 1 % of a core), the
//    busiest stretch of one poll after an all-change cycle (goal 50 ms; a poll when every task
//    moves), these goals for 10,000 tasks and scaled by the count beyond, and its resident
//    memory (the most it shows over one poll) when it has loaded every
//    task and, while tasks move, a minute later: at most its size with one NAS and no task plus
//    twice the state it shows (the QueryServer reply's bytes) plus 10 MiB, growing by at most
//    10 MiB in that minute (both 10 MiB scaled by the count beyond 10,000 tasks too). Then how long
//    it takes to end after SIGTERM, and in the largest set-up (busy) a GUI on a display of its own
//    after that display goes, and a GUI with the accessibility bridge on (on an AT-SPI bus of its
//    own, as a user with a screen reader runs it, the reader having read 20,000 cells of its list:
//    bench/screen-reader) after SIGTERM: goal a second each; the last fails the benchmark above it.
//
// One set-up alone: bench_real_server GENERATION:NAS:TASKS (3.0:10:1000, 3.0:1:10000, 2.0:10:1000,
// 2.0:1:32768);
// with "--hold SECONDS" after it, the server polls that long before the measures begin, with its
// pid printed, so that a profiler can look at it; "--hold-gui SECONDS" does the same for the GUI
// once it shows the tasks. "--no-gui" leaves the GUI out; "--bridge-only" measures of the GUI only
// its end with the accessibility bridge on, in the busy workload of the set-ups picked (any size).
// TREVLO_BENCH_GUI_WRAPPER runs the GUI under a profiler (see Gui::Start).
// It runs in a network namespace of its own (tests/support/netns-run), so the server's fixed
// ports are free and nothing else reaches the programs.
#include "Common/IPCCmd.h"
#include "Common/IpcArg.h"
#include "Common/IpcCommands.h"
#include "Common/ServerStateDecoder.h"
#include "Common/TaskRecords.h"
#include "Common/VendorKey.h"
#include "bench/BenchSupport.h"
#include "platform/Socket.h"
#include "tests/support/LoopbackClient.h"

#include <json/json.h>
#include <tinyxml.h>
#include <wx/init.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using trevlo::bench::FloorEnd;
using trevlo::bench::RawClient;

using Clock = std::chrono::steady_clock;
const uint32_t kVendor = ReadVendorKey();
std::string g_binDir;
int g_holdSeconds = 0;
int g_holdGuiSeconds = 0;
bool g_gui = true;
// Only the GUI's end with the accessibility bridge on, skipping every other GUI measure.
bool g_bridgeOnly = false;
// The virtual display the GUI runs on (":N"), empty without one.
std::string g_display;
// The most tasks a list holds: the largest set-up; and the most a 3.0 list holds.
constexpr int kMostTasks = 32768;
constexpr int kMostJsonTasks = 20000;
// The cells of the list that the screen reader beside the GUI with the accessibility bridge reads
// before the GUI is told to end: each is an object of its own on the bus until the list goes.
constexpr int kCellsRead = 20000;

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double CpuMillis()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 1e300;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// `stdoutFd` becomes the child's standard output; a `log` file takes its standard output and
// error.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int stdoutFd,
            const std::string& log = std::string())
{
    std::vector<char*> args, vars;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env)
        vars.push_back(const_cast<char*>(e.c_str()));
    vars.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    if (!log.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), vars.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

void EndProcess(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// The user and system CPU time in milliseconds of a process, or of one of its threads.
double ProcessCpuMillis(pid_t pid, pid_t thread = 0)
{
    std::ifstream stat("/proc/" + std::to_string(pid) +
                       (thread > 0 ? "/task/" + std::to_string(thread) : std::string()) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields 3 to 13 come before utime (14) and stime (15).
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return double(utime + stime) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// A thread's CPU time in milliseconds from the nanoseconds the scheduler counts, where the kernel
// keeps them (schedstat); else from the ticks. Ticks move in 10 ms steps, too coarse for a 50 ms
// goal measured over 1.5 s.
double ThreadCpuMillis(pid_t pid, pid_t thread)
{
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(thread) +
                            "/schedstat");
    unsigned long long runNs = 0;
    if (schedstat >> runNs)
        return double(runNs) / 1e6;
    return ProcessCpuMillis(pid, thread);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A field of the process's status in KiB (0 when it cannot be read).
long ProcessStatusKiB(pid_t pid, const char* field)
{
    const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find(field);
    return at == std::string::npos ? 0 : std::atol(status.c_str() + at + std::strlen(field));
}

// The process's resident memory in MiB.
double ResidentMiB(pid_t pid) { return double(ProcessStatusKiB(pid, "VmRSS:")) / 1024.0; }

// The most VmRSS shows over `ms` milliseconds, read every 20 ms: a state reply passes through the
// GUI's memory while it is read, and a figure read at one moment may or may not catch it.
double PeakResidentMiB(pid_t pid, int ms)
{
    double peak = 0;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    do {
        peak = std::max(peak, ResidentMiB(pid));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < end);
    return peak;
}

// A virtual X display for the GUI, for the whole run. Its number is picked here: the display
// sockets' folder is shared with programs in other network namespaces, whose displays the
// server's own choice does not always see.
class VirtualDisplay {
public:
    ~VirtualDisplay() { EndProcess(m_pid); }
    bool Start()
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.push_back(*e);
        for (int attempt = 0; attempt < 20; ++attempt) {
            const int number =
                100 + int((unsigned(getpid()) * 7u + unsigned(attempt) * 53u) % 800u);
            char socketPath[64], lockPath[64], display[16];
            std::snprintf(socketPath, sizeof socketPath, "/tmp/.X11-unix/X%d", number);
            std::snprintf(lockPath, sizeof lockPath, "/tmp/.X%d-lock", number);
            std::snprintf(display, sizeof display, ":%d", number);
            struct stat st {};
            if (stat(socketPath, &st) == 0 || stat(lockPath, &st) == 0)
                continue;
            int fds[2];
            if (pipe(fds) != 0)
                return false;
            // The pipe's end is inherited as it is: Xvfb writes the number there when it is ready.
            m_pid = Spawn({"/usr/bin/Xvfb", display, "-displayfd", std::to_string(fds[1]),
                           "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"},
                          env, -1, "/dev/null");
            close(fds[1]);
            char text[32] = {};
            const ssize_t n = m_pid > 0 ? read(fds[0], text, sizeof text - 1) : -1;
            close(fds[0]);
            if (n > 0) {
                g_display = display;
                return true;
            }
            EndProcess(m_pid);
        }
        return false;
    }

private:
    pid_t m_pid = -1;
};

// ----- the load NAS program

class LoadNas {
public:
    ~LoadNas() { Stop(); }

    bool Start(const std::string& generation, int nas, int tasks, bool busy, bool allMoving,
               const std::string& dumpDir)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        std::vector<std::string> argv = {g_binDir + "/trevlo_load_nas",
                                         "--generation",
                                         generation,
                                         "--nas",
                                         std::to_string(nas),
                                         "--tasks",
                                         std::to_string(tasks),
                                         "--dump",
                                         dumpDir};
        if (busy)
            argv.push_back("--busy");
        if (allMoving)
            argv.push_back("--all-moving");
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.push_back(*e);
        m_pid = Spawn(argv, env, fds[1]);
        close(fds[1]);
        if (m_pid <= 0) {
            close(fds[0]);
            return false;
        }
        m_out = fdopen(fds[0], "r");
        char line[256];
        while (std::fgets(line, sizeof line, m_out)) {
            std::string text(line);
            if (text.rfind("nas ", 0) == 0)
                m_ports.push_back(static_cast<uint16_t>(std::atoi(text.c_str() + 4)));
            else if (text.rfind("ready", 0) == 0)
                break;
        }
        if (m_ports.size() != size_t(nas))
            return false;
        m_reader = std::thread([this] {
            char l[256];
            while (std::fgets(l, sizeof l, m_out)) {
                std::lock_guard lock(m_mutex);
                if (std::strncmp(l, "poll", 4) == 0)
                    ++m_polls;
                else if (std::strncmp(l, "dumped", 6) == 0)
                    ++m_dumps;
                m_cv.notify_all();
            }
        });
        return true;
    }
    void Stop()
    {
        EndProcess(m_pid);
        if (m_reader.joinable())
            m_reader.join();
        if (m_out)
            std::fclose(m_out);
        m_out = nullptr;
    }
    const std::vector<uint16_t>& Ports() const { return m_ports; }
    long Polls()
    {
        std::lock_guard lock(m_mutex);
        return m_polls;
    }
    // Waits until the NAS have served `count` more cycle starts than `from`.
    bool WaitPolls(long from, long count, int timeoutMs)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return m_polls >= from + count; });
    }
    void Signal(int signal) { kill(m_pid, signal); }
    // Asks every NAS to write its next cycle's replies and waits until they did.
    bool Dump(int nas, int timeoutMs)
    {
        long start;
        {
            std::lock_guard lock(m_mutex);
            start = m_dumps;
        }
        Signal(SIGUSR2);
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return m_dumps >= start + nas; });
    }

private:
    pid_t m_pid = -1;
    FILE* m_out = nullptr;
    std::vector<uint16_t> m_ports;
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    long m_polls = 0, m_dumps = 0;
};

// ----- the server program and a client of it

class Server {
public:
    ~Server() { Stop(); }
    bool Start(const std::string& home)
    {
        for (const char* sub : {"/config", "/run", "/tmp", "/home"})
            mkdir((home + sub).c_str(), 0700);
        m_pid = Spawn({g_binDir + "/TrevloServer"}, Environment(home), -1);
        return m_pid > 0;
    }
    void Stop() { EndProcess(m_pid); }
    pid_t Pid() const { return m_pid; }
    // The private folders, which the GUI shares to find this server.
    std::vector<std::string> Environment(const std::string& home) const
    {
        return {"HOME=" + home + "/home", "XDG_CONFIG_HOME=" + home + "/config",
                "XDG_RUNTIME_DIR=" + home + "/run", "TMPDIR=" + home + "/tmp",
                "PATH=/usr/bin:/bin"};
    }

private:
    pid_t m_pid = -1;
};

class Client {
public:
    // Connects to the first port of the server's range that answers.
    bool Connect()
    {
        for (int attempt = 0; attempt < 200; ++attempt) {
            for (uint32_t port = kIpcFirstPort; port < kIpcFirstPort + kIpcPortCount; ++port) {
                int err = 0;
                m_socket = trevlo::ConnectLoopback(static_cast<uint16_t>(port), 500, err);
                if (m_socket.IsValid() && QueryServer())
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool Send(const CIPCCmd& message)
    {
        return trevlo::SendAll(m_socket.Get(), message.GetBuffer(), message.GetUsed());
    }
    // Receives the next reply of that command into m_reply (whole message bytes).
    bool Receive(uint32_t command, uint32_t timeoutMs = 120000)
    {
        for (;;) {
            IpcMessageHeader head{};
            if (!trevlo::RecvAll(m_socket.Get(), &head, sizeof head, timeoutMs))
                return false;
            const size_t total = size_t(head.dwLength) + 8;
            if (total < sizeof head)
                return false;
            m_reply.resize(total);
            std::memcpy(m_reply.data(), &head, sizeof head);
            if (!trevlo::RecvAll(m_socket.Get(), m_reply.data() + sizeof head, total - sizeof head,
                                 timeoutMs))
                return false;
            if (head.dwCommand == command)
                return true;
        }
    }
    bool QueryServer()
    {
        IpcMessageHeader request{kVendor, kIpcHeaderSize - 8, IPCCMD_QUERY_SERVER, 0, 0};
        return trevlo::SendAll(m_socket.Get(), &request, sizeof request) &&
               Receive(IPCCMD_QUERY_SERVER);
    }
    // Says this client is the GUI program: the workers poll while it is connected.
    bool AnnounceGui()
    {
        IpcMessageHeader request{kVendor, kIpcHeaderSize - 8, IPCCMD_TREVLO_APP_CONNECTED, 0, 0};
        return trevlo::SendAll(m_socket.Get(), &request, sizeof request) &&
               Receive(IPCCMD_TREVLO_APP_CONNECTED);
    }
    bool AddServer(uint16_t port)
    {
        const IpcArg args[] = {IpcArg::S(IPCKEY_HOST, "127.0.0.1"), IpcArg::U(IPCKEY_PORT, port),
                               IpcArg::U(49, 0), IpcArg::S(3, "admin"), IpcArg::S(4, "secret")};
        CIPCCmd cmd;
        cmd.Allocate(static_cast<uint32_t>(IpcMessageSize(args)));
        if (!WriteIpcMessage(cmd, kVendor, IPCCMD_ADD_SERVER, args) || !Send(cmd) ||
            !Receive(IPCCMD_ADD_SERVER))
            return false;
        uint32_t result = 1, size = sizeof result;
        return FindRawParamBytes(m_reply.data() + kIpcHeaderSize,
                                 uint32_t(m_reply.size() - kIpcHeaderSize), IPCKEY_RESULT, &result,
                                 size) &&
               result == 0;
    }
    const std::vector<uint8_t>& Reply() const { return m_reply; }

private:
    trevlo::Socket m_socket;
    std::vector<uint8_t> m_reply;
};

// ----- one set-up

struct Case {
    const char* generation;
    int nas, tasks;
};

// What the NAS devices do between polls: nothing, a tenth of the tasks move each poll (with one
// cycle where all of them do), or every task moves every poll.
enum class Workload { Idle, Busy, AllMoving };

const char* WorkloadName(Workload w)
{
    return w == Workload::Idle ? "idle" : w == Workload::Busy ? "busy" : "all moving";
}

// The GUI's resident memory connected to one NAS without tasks (MiB), measured first.
double g_baseMiB = 0;
// How long the GUI's memory is followed after it has loaded every task.
constexpr int kMemoryWindowSeconds = 60;

struct Figures {
    double replyBytes = 0;
    // The round trip's median, mean (a reply that waits counts in full), 95th percentile and
    // slowest; the floor's median.
    double median = 1e300, mean = 1e300, p95 = 1e300, slowest = 0, floor = 1e300;
    double cycleCpu = 1e300, bareCpu = 1e300;
    // The server's peak resident memory (MiB) once it has polled, and the largest reply of a
    // cycle (bytes).
    double serverPeakMiB = 0, largestReply = 0;
    int replies = 0;
    // The GUI: its main thread's CPU a poll and in percent of a core, the busiest stretch of one
    // poll after an all-change cycle (busy only), its resident memory (MiB) when it has just
    // loaded every task and at the end of the memory window.
    bool gui = false;
    double guiPerPoll = 1e300, guiPercent = 1e300, guiAllChange = 0, guiLoadMiB = 1e300,
           guiEndMiB = 1e300;
    // How long the GUI holding the tasks took to end after SIGTERM, and (the largest set-up,
    // busy) after its display went and after SIGTERM with the accessibility bridge on, as a user
    // with a screen reader runs it; negative when not measured, 1e300 when it did not end.
    double guiTermMs = -1, guiDisplayGoneMs = -1, guiBridgeTermMs = -1;
};

// Parses every dumped reply with the bare parser; the CPU time of the best of three rounds, or a
// huge value when there is nothing to parse. `largest` gets the largest reply's size.
double BareParse(const std::string& dir, bool json, double& largest)
{
    std::vector<std::string> texts;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                texts.push_back(ReadFile(dir + "/" + e->d_name));
        closedir(d);
    }
    for (const std::string& text : texts)
        largest = std::max(largest, double(text.size()));
    if (texts.empty())
        return 1e300;
    double best = 1e300;
    int failed = 0;
    for (int run = 0; run < 3; ++run) {
        failed = 0;
        double start = CpuMillis();
        for (const std::string& text : texts) {
            if (json) {
                Json::CharReaderBuilder builder;
                const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
                Json::Value document;
                failed +=
                    !reader->parse(text.data(), text.data() + text.size(), &document, nullptr);
            } else {
                TiXmlDocument document;
                document.Parse(text.c_str());
                failed += document.Error();
            }
        }
        best = std::min(best, CpuMillis() - start);
    }
    if (failed)
        std::fprintf(stderr, "bench_real_server: %d of %zu replies did not parse\n", failed,
                     texts.size());
    return best;
}

// ----- the GUI

class Gui {
public:
    ~Gui() { EndProcess(m_pid); }
    // `accessible`: on an accessibility bus of its own (a D-Bus session with the AT-SPI bus in
    // it), with GTK's accessibility bridge on, as a user with a screen reader runs it.
    // `readyFile`: with a screen reader beside it (bench/screen-reader), which creates that file
    // once it has read kCellsRead cells of the list.
    bool Start(const Server& server, const std::string& home, bool accessible = false,
               const std::string& readyFile = std::string())
    {
        std::vector<std::string> env = server.Environment(home);
        env.push_back("DISPLAY=" + g_display);
        env.push_back("GDK_BACKEND=x11");
        if (!accessible)
            env.push_back("NO_AT_BRIDGE=1");
        env.push_back("GSETTINGS_BACKEND=memory");
        m_log = home + "/gui.log";
        std::vector<std::string> argv;
        if (accessible)
            argv.push_back(TREVLO_ATSPI_SESSION);
        if (accessible && !readyFile.empty())
            argv.insert(argv.end(), {TREVLO_SCREEN_READER, readyFile, std::to_string(kCellsRead)});
        // TREVLO_BENCH_GUI_WRAPPER runs the GUI under a profiler: its words (the first a full
        // path), then the GUI, e.g. "/usr/bin/heaptrack -o /tmp/gui".
        if (const char* wrapper = std::getenv("TREVLO_BENCH_GUI_WRAPPER")) {
            std::istringstream words(wrapper);
            for (std::string word; words >> word;)
                argv.push_back(word);
        }
        argv.push_back(g_binDir + "/Trevlo");
        m_pid = Spawn(argv, env, -1, m_log);
        m_guiPid = argv.size() > 1 ? FindProgram(argv.back(), m_pid) : m_pid;
        return m_pid > 0 && m_guiPid > 0;
    }
    // The GUI's own process (under a wrapper, not the wrapper's).
    pid_t Pid() const { return m_guiPid; }
    // The main thread's CPU time in milliseconds.
    double MainThreadCpu() const { return ThreadCpuMillis(m_guiPid, m_guiPid); }
    bool Running() const { return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0; }
    // Does `cause` and waits up to 10 s for the GUI to end: the milliseconds it took, 1e300 when
    // it did not end (it is then killed). Under a wrapper, the GUI's own end counts, not the
    // wrapper's tidying up after it.
    double EndAfter(const std::function<void()>& cause)
    {
        const auto start = Clock::now();
        cause();
        while (Clock::now() - start < std::chrono::seconds(10)) {
            const bool wrapperEnded = waitpid(m_pid, nullptr, WNOHANG) == m_pid;
            if (wrapperEnded || (m_guiPid != m_pid && GuiGone())) {
                const double took = Millis(Clock::now() - start);
                if (wrapperEnded)
                    m_pid = -1;
                return took;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return 1e300;
    }
    std::string Log() const { return ReadFile(m_log); }

private:
    // The GUI's own process has ended (its parent, the wrapper, may not have reaped it yet).
    bool GuiGone() const
    {
        const std::string stat = ReadFile("/proc/" + std::to_string(m_guiPid) + "/stat");
        const size_t end = stat.rfind(')');
        return end == std::string::npos || stat.compare(end + 1, 3, " Z ") == 0 ||
               stat.compare(end + 1, 3, " X ") == 0;
    }
    static pid_t ParentOf(pid_t pid)
    {
        // The parent follows the command, which is in parentheses and may hold anything.
        const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
        const size_t end = stat.rfind(')');
        int parent = -1;
        if (end == std::string::npos ||
            std::sscanf(stat.c_str() + end + 1, " %*c %d", &parent) != 1)
            return -1;
        return parent;
    }
    static bool Descends(pid_t pid, pid_t ancestor)
    {
        for (int depth = 0; pid > 1 && depth < 16; ++depth, pid = ParentOf(pid))
            if (pid == ancestor)
                return true;
        return false;
    }
    // The process below `ancestor` that runs this program file, once it has started (-1 after
    // 30 s without).
    static pid_t FindProgram(const std::string& path, pid_t ancestor)
    {
        for (int tries = 0; tries < 300; ++tries) {
            if (DIR* proc = opendir("/proc")) {
                pid_t found = -1;
                while (dirent* entry = readdir(proc)) {
                    const pid_t pid = std::atoi(entry->d_name);
                    char exe[4096];
                    const std::string link = "/proc/" + std::string(entry->d_name) + "/exe";
                    const ssize_t n = pid > 0 ? readlink(link.c_str(), exe, sizeof exe - 1) : -1;
                    if (n > 0 && std::string(exe, size_t(n)) == path && Descends(pid, ancestor))
                        found = pid;
                }
                closedir(proc);
                if (found > 0)
                    return found;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -1;
    }

    pid_t m_pid = -1;
    pid_t m_guiPid = -1;
    std::string m_log;
};

constexpr double kGuiPollMs = 2000;

// Waits up to `seconds` for the file to exist.
bool WaitForFile(const std::string& path, int seconds)
{
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    struct stat st {};
    while (stat(path.c_str(), &st) != 0) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

// Waits until the GUI holds the whole list: its memory holds at least the state's bytes and
// stops growing. Each second's figure is the least of its reads: a reply read meanwhile comes
// and goes.
bool WaitGuiLoaded(const Gui& gui, double stateMiB)
{
    auto deadline = Clock::now() + std::chrono::seconds(240);
    double last = 0;
    int stable = 0;
    while (Clock::now() < deadline && gui.Running()) {
        double rss = 1e9;
        for (int i = 0; i < 10; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            rss = std::min(rss, ResidentMiB(gui.Pid()));
        }
        stable = rss >= stateMiB && std::abs(rss - last) < 2 ? stable + 1 : 0;
        last = rss;
        if (stable >= 4)
            return true;
    }
    return false;
}

// The main thread's CPU in slices of `sliceMs` over `slices` slices.
std::vector<double> GuiSlices(const Gui& gui, int slices, int sliceMs)
{
    std::vector<double> cpu;
    double before = gui.MainThreadCpu();
    auto next = Clock::now();
    for (int i = 0; i < slices; ++i) {
        next += std::chrono::milliseconds(sliceMs);
        std::this_thread::sleep_until(next);
        const double now = gui.MainThreadCpu();
        cpu.push_back(now - before);
        before = now;
    }
    return cpu;
}

bool MeasureGui(const Server& server, const std::string& home, LoadNas& nas, Workload workload,
                Figures& f)
{
    Gui gui;
    if (!gui.Start(server, home) || !WaitGuiLoaded(gui, f.replyBytes / 1048576.0)) {
        std::fprintf(stderr, "bench_real_server: the GUI did not load the tasks (%.0f MiB): %s\n",
                     ResidentMiB(gui.Pid()), gui.Log().c_str());
        return false;
    }
    if (g_holdGuiSeconds > 0) {
        std::printf("GUI pid %d on display %s for %d s\n", int(gui.Pid()), g_display.c_str(),
                    g_holdGuiSeconds);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(g_holdGuiSeconds));
        // What the window shows, to look at: TREVLO_BENCH_SCREENSHOT names the picture.
        if (const char* shot = std::getenv("TREVLO_BENCH_SCREENSHOT")) {
            pid_t import = Spawn({"/usr/bin/import", "-window", "root", shot},
                                 {"DISPLAY=" + g_display, "PATH=/usr/bin:/bin"}, -1);
            if (import > 0)
                waitpid(import, nullptr, 0);
        }
    }
    f.guiLoadMiB = PeakResidentMiB(gui.Pid(), int(kGuiPollMs));
    const auto loadedAt = Clock::now();
    // Six polls of the GUI.
    const int polls = 6;
    const std::vector<double> steady = GuiSlices(gui, 1, int(polls * kGuiPollMs));
    f.guiPerPoll = steady[0] / polls;
    f.guiPercent = steady[0] / (polls * kGuiPollMs) * 100;
    if (workload == Workload::Busy) {
        // The all-change cycle reaches the server at its NAS's next poll and the GUI at its own
        // next one: the busiest 1.5 s (never two GUI polls) in the 10 s after the signal.
        nas.Signal(SIGUSR1);
        const std::vector<double> slices = GuiSlices(gui, 20, 500);
        for (size_t i = 0; i + 3 <= slices.size(); ++i)
            f.guiAllChange = std::max(f.guiAllChange, slices[i] + slices[i + 1] + slices[i + 2]);
    }
    // While tasks move, the memory after a minute of polls from the moment it loaded.
    if (workload != Workload::Idle)
        std::this_thread::sleep_until(loadedAt + std::chrono::seconds(kMemoryWindowSeconds));
    f.guiEndMiB = PeakResidentMiB(gui.Pid(), int(kGuiPollMs));
    f.gui = gui.Running();
    if (f.gui)
        f.guiTermMs = gui.EndAfter([&gui] { kill(gui.Pid(), SIGTERM); });
    return f.gui;
}

// A GUI on a display of its own that goes while the GUI holds every task and they move: how
// long the GUI took to end after it.
bool MeasureGuiWithoutDisplay(const Server& server, const std::string& home, Figures& f)
{
    const std::string shared = g_display;
    std::optional<VirtualDisplay> display(std::in_place);
    const bool started = display->Start();
    Gui gui;
    const bool up = started && gui.Start(server, home);
    g_display = shared;
    if (!up || !WaitGuiLoaded(gui, f.replyBytes / 1048576.0)) {
        std::fprintf(stderr, "bench_real_server: the GUI of its own display did not load: %s\n",
                     gui.Log().c_str());
        return false;
    }
    f.guiDisplayGoneMs = gui.EndAfter([&display] { display.reset(); });
    return true;
}

// A figure that was to be measured and could not be.
constexpr double kNotMeasured = -2;

// A GUI with the accessibility bridge on, on an accessibility bus of its own with a screen reader
// that has read kCellsRead cells of its list, told to end while it holds every task: how long it
// took. Each cell read has an object on the bus, which a bridge still listening as the list goes
// announces gone one message at a time.
bool MeasureGuiWithBridge(const Server& server, const std::string& home, Figures& f)
{
    Gui gui;
    const std::string ready = home + "/screen-reader-ready";
    std::remove(ready.c_str());
    if (!gui.Start(server, home, true, ready) || !WaitGuiLoaded(gui, f.replyBytes / 1048576.0) ||
        !WaitForFile(ready, 300)) {
        std::fprintf(stderr,
                     "bench_real_server: the GUI with the accessibility bridge did not "
                     "load: %s\n",
                     gui.Log().c_str());
        f.guiBridgeTermMs = kNotMeasured;
        return false;
    }
    if (g_holdGuiSeconds > 0) {
        std::printf("GUI with the accessibility bridge, pid %d, for %d s\n", int(gui.Pid()),
                    g_holdGuiSeconds);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(g_holdGuiSeconds));
    }
    f.guiBridgeTermMs = gui.EndAfter([&gui] { kill(gui.Pid(), SIGTERM); });
    return true;
}

// Waits until every NAS's lists have reached the server: its reply is large enough for the
// tasks and stops growing.
bool WaitLoaded(Client& client, const Case& c)
{
    const size_t least = size_t(c.nas) * size_t(c.tasks) * 1000;
    size_t last = 0;
    int stable = 0;
    auto deadline = Clock::now() + std::chrono::seconds(180);
    while (Clock::now() < deadline) {
        if (!client.QueryServer())
            return false;
        size_t size = client.Reply().size();
        stable = size >= least && size == last ? stable + 1 : 0;
        last = size;
        if (stable >= 3)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    return false;
}

bool Run(const Case& c, Workload workload, Figures& f)
{
    const bool busy = workload != Workload::Idle;
    char pattern[] = "/tmp/trevlo-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    const std::string home = pattern, dump = home + "/replies";
    mkdir(dump.c_str(), 0700);
    const bool json = std::string(c.generation) == "3.0";
    LoadNas nas;
    Server server;
    Client client;
    bool ok =
        nas.Start(c.generation, c.nas, c.tasks, busy, workload == Workload::AllMoving, dump) &&
        server.Start(home) && client.Connect() && client.AnnounceGui();
    for (uint16_t port : nas.Ports())
        ok = ok && client.AddServer(port);
    ok = ok && WaitLoaded(client, c);
    if (!ok) {
        std::fprintf(stderr, "bench_real_server: the %s set-up did not come up\n", c.generation);
        std::system(("rm -rf " + home).c_str());
        return false;
    }

    if (g_holdSeconds > 0) {
        // For a profiler: the server polls, nobody asks.
        std::printf("server pid %d polling for %d s\n", int(server.Pid()), g_holdSeconds);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(g_holdSeconds));
    }
    // Polling CPU: whole cycles of every NAS, nobody asking; busy includes one all-change
    // cycle.
    const long cycles = 4;
    long from = nas.Polls();
    nas.WaitPolls(from, 1, 10000);
    from = nas.Polls();
    double cpuStart = ProcessCpuMillis(server.Pid());
    if (busy)
        nas.Signal(SIGUSR1);
    nas.WaitPolls(from, cycles * c.nas, 60000);
    // The last cycle's requests are served: let the worker read the replies of its last list.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    double cpu = ProcessCpuMillis(server.Pid()) - cpuStart;
    long seen = (nas.Polls() - from) / c.nas;
    f.cycleCpu = cpu / double(std::max(seen, 1L));
    f.serverPeakMiB = double(ProcessStatusKiB(server.Pid(), "VmHWM:")) / 1024.0;
    // A cycle of the largest lists takes seconds of a busy machine; the figure stays unmeasured
    // (and the set-up failed) when no cycle came.
    if (nas.Dump(c.nas, 120000))
        f.bareCpu = BareParse(dump, json, f.largestReply);
    else
        std::fprintf(stderr, "bench_real_server: the NAS did not write their replies\n");

    // QueryServer while the workers poll: over about four poll periods, with an all-change cycle
    // in the middle when busy.
    client.QueryServer();
    f.replyBytes = double(client.Reply().size());
    FloorEnd floorEnd(client.Reply());
    RawClient floorClient(floorEnd.Port(), client.Reply().size());
    const IpcMessageHeader request{kVendor, kIpcHeaderSize - 8, IPCCMD_QUERY_SERVER, 0, 0};
    std::vector<double> trips, floors;
    auto end = Clock::now() + std::chrono::seconds(8);
    bool signalled = !busy;
    while (Clock::now() < end) {
        auto t0 = Clock::now();
        bool asked = client.QueryServer();
        auto t1 = Clock::now();
        bool floored = floorClient.Ask(request);
        auto t2 = Clock::now();
        if (!asked || !floored)
            return false;
        trips.push_back(Millis(t1 - t0));
        floors.push_back(Millis(t2 - t1));
        if (!signalled && Clock::now() > end - std::chrono::seconds(4)) {
            nas.Signal(SIGUSR1);
            signalled = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    f.median = Median(trips);
    f.floor = Median(floors);
    std::sort(trips.begin(), trips.end());
    f.mean = 0;
    for (double t : trips)
        f.mean += t / double(trips.size());
    f.p95 = trips[trips.size() * 95 / 100];
    f.slowest = trips.back();
    f.replies = static_cast<int>(trips.size());
    if (g_gui && g_bridgeOnly) {
        f.gui = MeasureGuiWithBridge(server, home, f);
    } else if (g_gui && MeasureGui(server, home, nas, workload, f) && workload == Workload::Busy &&
               c.nas * c.tasks >= kMostTasks) {
        MeasureGuiWithoutDisplay(server, home, f);
        MeasureGuiWithBridge(server, home, f);
    }
    server.Stop();
    nas.Stop();
    std::system(("rm -rf " + home).c_str());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (!trevlo::bench::InOwnNetworkNamespace())
        return trevlo::bench::ReexecInNamespace(argv, TREVLO_NETNS_RUN);
    wxInitializer wx;
    trevlo::IgnoreSigpipe();
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 1;
    self[n] = 0;
    g_binDir = std::string(self);
    g_binDir.erase(g_binDir.rfind('/'));

    // The last: a 2.0 NAS whose list stands at the most a list holds (32,768 tasks).
    const Case cases[] = {{"3.0", 10, 1000},
                          {"3.0", 1, 10000},
                          {"3.0", 1, kMostJsonTasks},
                          {"2.0", 10, 1000},
                          {"2.0", 1, kMostTasks}};
    double worstTrip = 0, worstCpu = 0, worstGui = 0;
    bool all = true;
    // A set-up can be picked by hand: GENERATION:NAS:TASKS (e.g. 3.0:10:1000).
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--hold" && i + 1 < argc)
            g_holdSeconds = std::atoi(argv[++i]);
        else if (arg == "--hold-gui" && i + 1 < argc)
            g_holdGuiSeconds = std::atoi(argv[++i]);
        else if (arg == "--no-gui")
            g_gui = false;
        else if (arg == "--bridge-only")
            g_bridgeOnly = true;
        else
            only = arg;
    }
    VirtualDisplay display;
    if (g_gui && !display.Start()) {
        std::fprintf(stderr, "bench_real_server: Xvfb did not start\n");
        return 1;
    }
    // The GUI's own size with no task, against which its memory goals are set.
    if (g_gui && !g_bridgeOnly) {
        Figures base;
        if (Run({"3.0", 1, 0}, Workload::Idle, base) && base.gui) {
            g_baseMiB = base.guiLoadMiB;
            std::printf("GUI with one NAS and no task: %.0f MiB resident\n", g_baseMiB);
        } else {
            std::printf("GUI with one NAS and no task: not measured\n");
            all = false;
        }
    }
    for (const Case& c : cases)
        for (Workload workload : {Workload::Idle, Workload::Busy, Workload::AllMoving}) {
            // Every task of a NAS moving every poll: the set-up of one NAS with many tasks.
            if (workload == Workload::AllMoving && c.nas != 1)
                continue;
            const std::string name = std::string(c.generation) + ":" + std::to_string(c.nas) + ":" +
                                     std::to_string(c.tasks);
            if ((!only.empty() && only != name) || (g_bridgeOnly && workload != Workload::Busy))
                continue;
            Figures f;
            if (!Run(c, workload, f)) {
                all = false;
                continue;
            }
            const double stateMiB = f.replyBytes / 1048576.0;
            std::printf("%d NAS x %d tasks of %s, %s: reply %.1f MiB\n", c.nas, c.tasks,
                        c.generation, WorkloadName(workload), stateMiB);
            std::printf(
                "  QueryServer while polling, %d replies: median %.2f ms, mean %.2f ms, 95th "
                "percentile %.2f ms, slowest %.2f ms; one-way floor %.2f ms: the mean is "
                "%.2fx the floor (95th percentile %.2fx)\n",
                f.replies, f.median, f.mean, f.p95, f.slowest, f.floor, f.mean / f.floor,
                f.p95 / f.floor);
            // Nothing parsed, or no cycle timed: no ratio, and no goal met.
            const bool cpuMeasured = f.bareCpu < 1e300 && f.cycleCpu < 1e300;
            if (cpuMeasured) {
                std::printf("  polling CPU: %.1f ms a cycle of every NAS; the bare parser reads "
                            "the same replies in %.1f ms: %.2fx\n",
                            f.cycleCpu, f.bareCpu, f.cycleCpu / f.bareCpu);
                worstCpu = std::max(worstCpu, f.cycleCpu / f.bareCpu);
            } else {
                std::printf("  polling CPU: not measured (the NAS did not write a cycle's "
                            "replies)\n");
                all = false;
            }
            worstTrip = std::max(worstTrip, f.mean / f.floor);
            if (c.nas == 1 && c.tasks >= 10000) {
                // One list of that many tasks as the readers make it, twice (the reading and
                // the node's lists), beside the largest reply.
                const double recordsMiB = double(c.tasks) * sizeof(tagBTTaskInfo) / 1048576.0;
                const double goalMiB = 2 * recordsMiB + f.largestReply / 1048576.0 + 30;
                const bool peakMet = f.serverPeakMiB <= goalMiB;
                const bool parseMet = cpuMeasured && f.cycleCpu <= 1.5 * f.bareCpu;
                std::printf("  server peak %.0f MiB, goal 2 x %.0f MiB of records + %.1f MiB of "
                            "reply + 30 MiB = %.0f MiB: %s; polling CPU %.2fx the bare parser, "
                            "goal 1.50x: %s\n",
                            f.serverPeakMiB, recordsMiB, f.largestReply / 1048576.0, goalMiB,
                            peakMet ? "met" : "NOT MET", f.cycleCpu / f.bareCpu,
                            parseMet ? "met" : "NOT MET");
                all = all && peakMet && parseMet;
            }
            if (g_gui && !f.gui) {
                std::printf("  GUI: not measured (it did not come up or ended)\n");
                all = false;
            } else if (g_gui && !g_bridgeOnly) {
                // The goals of the CPU a poll takes are those of 10,000 tasks, scaled by the
                // count beyond that.
                const double scale = std::max(1.0, c.nas * c.tasks / 10000.0);
                const double busyGoal = 16 * scale, allGoal = 50 * scale, idleGoal = 1 * scale;
                std::printf("  GUI main thread: %.2f ms a poll (%.2f%% of a core)", f.guiPerPoll,
                            f.guiPercent);
                if (workload == Workload::Busy) {
                    std::printf(", goal %.0f ms: %.2fx; all-change cycle %.1f ms, goal %.0f ms: "
                                "%.2fx\n",
                                busyGoal, f.guiPerPoll / busyGoal, f.guiAllChange, allGoal,
                                f.guiAllChange / allGoal);
                    worstGui =
                        std::max({worstGui, f.guiPerPoll / busyGoal, f.guiAllChange / allGoal});
                } else if (workload == Workload::AllMoving) {
                    std::printf(", goal %.0f ms: %.2fx\n", allGoal, f.guiPerPoll / allGoal);
                    worstGui = std::max(worstGui, f.guiPerPoll / allGoal);
                } else {
                    std::printf(", goal %.2f%% of a core: %.2fx\n", idleGoal,
                                f.guiPercent / idleGoal);
                    worstGui = std::max(worstGui, f.guiPercent / idleGoal);
                }
                // Its size with no task, twice the state it shows as the server sends it, and
                // 10 MiB; and no more than 10 MiB of growth while the tasks move. Like the CPU
                // goals, the 10 MiB are those of 10,000 tasks, scaled by the count beyond: what
                // they allow for (a list or two waiting between the reader and the window, free
                // heap not yet given back) grows with the tasks.
                const double slack = 10 * scale;
                const double memoryGoal = g_baseMiB + 2 * stateMiB + slack;
                const double peak = std::max(f.guiLoadMiB, f.guiEndMiB);
                std::printf("  GUI memory: %.0f MiB resident when loaded, %.0f MiB %s; goal "
                            "%.0f MiB (%.0f with no task + 2 x %.1f MiB of state + %.1f): %.2fx",
                            f.guiLoadMiB, f.guiEndMiB,
                            workload == Workload::Idle ? "at the end" : "after 60 s of polls",
                            memoryGoal, g_baseMiB, stateMiB, slack, peak / memoryGoal);
                worstGui = std::max(worstGui, peak / memoryGoal);
                if (workload != Workload::Idle) {
                    const double growth = f.guiEndMiB - f.guiLoadMiB;
                    std::printf("; grew %.1f MiB, goal %.1f MiB: %.2fx", growth, slack,
                                std::max(growth, 0.0) / slack);
                    worstGui = std::max(worstGui, growth / slack);
                }
                std::printf("\n");
            }
            if (g_gui) {
                // The GUI holding every task ends within a second of being told to, and of its
                // display going.
                const auto ended = [&worstGui](const char* after, double ms) {
                    if (ms < 0)
                        return;
                    if (ms >= 1e300)
                        std::printf("  GUI end after %s: not within 10 s, goal 1000 ms\n", after);
                    else
                        std::printf("  GUI end after %s: %.0f ms, goal 1000 ms: %.2fx\n", after, ms,
                                    ms / 1000);
                    worstGui = std::max(worstGui, ms / 1000);
                };
                ended("SIGTERM", f.guiTermMs);
                ended("its display went", f.guiDisplayGoneMs);
                ended("SIGTERM with the accessibility bridge on", f.guiBridgeTermMs);
                // What a screen reader's user waits for fails the benchmark above its goal.
                if (f.guiBridgeTermMs == kNotMeasured)
                    std::printf("  GUI end after SIGTERM with the accessibility bridge on: not "
                                "measured (it did not load)\n");
                if (f.guiBridgeTermMs > 1000 || f.guiBridgeTermMs == kNotMeasured)
                    all = false;
            }
            std::fflush(stdout);
        }
    std::printf("real server: QueryServer (mean round trip) %.2fx the one-way floor, polling CPU "
                "%.2fx the bare parser, GUI %.2fx its goals (worst of every set-up and "
                "workload)\n",
                worstTrip, worstCpu, worstGui);
    return all ? 0 : 1;
}
