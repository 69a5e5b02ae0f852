// The built TrevloServer with NAS devices whose task lists stand at the most a reader keeps:
// ten NAS of generation 3.0 with 20,000 tasks each, ten of generation 2.0 with 30,000, and one of
// each at its cap (trevlo_load_nas, next to this bench, serves them). For each set-up:
//
//  - the server's peak resident memory (VmHWM) over a minute of polling, a tenth of the tasks
//    changing every poll; goal under 600 MiB for ten NAS, under 300 MiB for one;
//  - a fresh client's first QueryServer, three times while the workers poll, read as the GUI
//    reads it: through the clients' connection and, on its reader, into a server list
//    (CServerListHandover), from the connect to the list that the GUI would show: goal 2 s for
//    the slowest; beside it when the reply's last byte arrived, the reply's bytes per task, and
//    two floors: the same bytes sent over loopback by a thread that has them ready, received
//    into memory touched before (a client that has received as much before) and into fresh
//    memory (a client that has not, as a fresh one);
//  - how long the server takes to end after SIGTERM while it polls: goal a second.
//
// "bench_nas_at_caps GENERATION:NAS:TASKS" runs one set-up alone, one of the four or any other
// shape (a smaller one to profile, say: TREVLO_BENCH_HEAPTRACK=FILE follows the server's heap);
// "--seconds N" polls N seconds in place of 60. It runs in a network namespace of its own
// (tests/support/netns-run), so the server's fixed ports are free and nothing else reaches the
// programs.
#include "Common/IpcCommands.h"
#include "Common/Server.h"
#include "Common/ServerListHandover.h"
#include "Common/ServerStateDecoder.h"
#include "bench/BenchSupport.h"
#include "bench/NasBenchSupport.h"
#include "tests/support/IpcTestClient.h"
#include "tests/support/ServerProcess.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace trevlo::test;
using trevlo::bench::AddServer;
using trevlo::bench::StatusMiB;
using Clock = std::chrono::steady_clock;

struct Case {
    const char* generation;
    int nas, tasks;
};

int g_pollSeconds = 60;
std::string g_binDir;

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The load NAS program: its devices' ports once it says "ready".
class LoadNas {
public:
    ~LoadNas() { Stop(); }
    bool Start(const Case& c)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        const std::string nas = std::to_string(c.nas), tasks = std::to_string(c.tasks);
        const std::string program = g_binDir + "/trevlo_load_nas";
        std::vector<const char*> argv = {program.c_str(), "--generation", c.generation,
                                         "--nas",         nas.c_str(),    "--tasks",
                                         tasks.c_str(),   "--busy",       nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr,
                                   const_cast<char**>(argv.data()), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            m_pid = -1;
            return false;
        }
        m_out = fdopen(fds[0], "r");
        char line[256];
        while (m_out && std::fgets(line, sizeof line, m_out)) {
            const std::string text(line);
            if (text.rfind("nas ", 0) == 0)
                m_ports.push_back(static_cast<uint16_t>(std::atoi(line + 4)));
            else if (text.rfind("ready", 0) == 0)
                break;
        }
        // The "poll" lines that follow are read by nobody; a thread drains them.
        m_drain = std::thread([out = m_out] {
            char rest[256];
            while (std::fgets(rest, sizeof rest, out)) {
            }
        });
        return int(m_ports.size()) == c.nas;
    }
    void Stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        if (m_drain.joinable())
            m_drain.join();
        if (m_out)
            std::fclose(m_out);
        m_out = nullptr;
    }
    const std::vector<uint16_t>& Ports() const { return m_ports; }

private:
    pid_t m_pid = -1;
    FILE* m_out = nullptr;
    std::thread m_drain;
    std::vector<uint16_t> m_ports;
};

// The tasks the server's list shows of every NAS (the all lists), and the reply's size; -1 when
// no reply came.
long ShownTasks(IpcTestClient& c, size_t& replyBytes)
{
    auto reply = c.Send(*MakeRequest(IPCCMD_QUERY_SERVER)) ? c.WaitReply(120000) : nullptr;
    CServerArray servers;
    if (!reply || ReadServerList(*reply, servers) != 1)
        return -1;
    replyBytes = reply->GetUsed();
    long shown = 0;
    for (int i = 0; i < servers.GetCount(); ++i)
        shown += servers.GetAt(i)->m_dwBTAllCount;
    return shown;
}

struct Figures {
    bool ok = false;
    double peakMiB = 0, endMiB = 0, replyMiB = 0, slowestMs = 0, termMs = 0;
    double floorMs = 1e300, freshFloorMs = 1e300, bytesPerTask = 0;
    // Each fresh client's QueryServer: to the list read, and to the reply's last byte.
    std::vector<double> firstQueries, lastBytes;
};

Figures Measure(const Case& c)
{
    Figures f;
    LoadNas nas;
    ServerProcess server;
    // TREVLO_BENCH_SERVER_DEBUG=1: the server's debug log goes to the end of this bench's
    // output (how long each reply took to build and to send).
    const bool debug = std::getenv("TREVLO_BENCH_SERVER_DEBUG") != nullptr;
    if (!nas.Start(c) ||
        !server.Start(debug ? std::vector<std::string>{"/DEBUG"} : std::vector<std::string>{})) {
        std::fprintf(stderr, "the NAS or the server did not start\n");
        return f;
    }
    const uint32_t port = server.WaitListening();
    // TREVLO_BENCH_HEAPTRACK=FILE: heaptrack follows the server's heap from here on, into FILE.
    pid_t profiler = -1;
    if (const char* file = std::getenv("TREVLO_BENCH_HEAPTRACK")) {
        const std::string pid = std::to_string(server.Pid());
        const char* argv[] = {"/usr/bin/heaptrack", "-o", file, "-p", pid.c_str(), nullptr};
        posix_spawn(&profiler, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ);
        std::this_thread::sleep_for(std::chrono::seconds(5));
    }
    IpcTestClient admin;
    if (port == 0 || !admin.ConnectServed(port))
        return f;
    for (uint16_t p : nas.Ports())
        if (!admin.Send(*AddServer(p)) || !admin.WaitReply(120000))
            return f;
    if (!admin.Send(*MakeRequest(IPCCMD_TREVLO_APP_CONNECTED)) || !admin.WaitReply(30000))
        return f;
    // Loaded once every NAS shows every task it keeps.
    const long want = long(c.nas) * c.tasks;
    const auto loadBy = Clock::now() + std::chrono::minutes(5);
    size_t bytes = 0;
    while (ShownTasks(admin, bytes) < want) {
        if (Clock::now() > loadBy) {
            std::fprintf(stderr, "the tasks did not load\n%s", server.ReadStderr().c_str());
            return f;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    f.replyMiB = double(bytes) / 1048576.0;
    // The workers poll; a fresh client asks now and then, as a GUI that starts does.
    const auto end = Clock::now() + std::chrono::seconds(g_pollSeconds);
    const auto step = std::chrono::seconds(std::max(1, g_pollSeconds / 4));
    auto nextQuery = Clock::now() + step;
    std::vector<uint8_t> lastReply;
    while (Clock::now() < end) {
        if (Clock::now() >= nextQuery && f.firstQueries.size() < 3) {
            // From the connect to the list the GUI shows: its connection's reader reads the
            // reply into a server list before the GUI thread hears of it.
            const auto t0 = Clock::now();
            IpcTestClient fresh;
            CServerListHandover lists;
            auto reply = fresh.Connect(port) && fresh.Send(*MakeRequest(IPCCMD_QUERY_SERVER))
                             ? fresh.WaitReply(120000)
                             : nullptr;
            f.lastBytes.push_back(Millis(Clock::now() - t0));
            int read = 0;
            if (reply)
                lists.Read(*reply);
            const bool shown = reply && lists.Take(*reply, read) && read == 1;
            f.firstQueries.push_back(shown ? Millis(Clock::now() - t0) : 1e300);
            if (reply) {
                lastReply.assign(reply->GetBuffer(), reply->GetBuffer() + reply->GetUsed());
                f.bytesPerTask = double(reply->GetUsed()) / double(want);
            }
            nextQuery = Clock::now() + step;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // The floor: the same bytes sent over loopback by a thread that has them ready, in answer
    // to a request, on this machine as loaded as it is now.
    for (bool freshMemory : {false, true}) {
        if (lastReply.empty())
            break;
        trevlo::bench::FloorEnd floorEnd(lastReply);
        trevlo::bench::RawClient raw(floorEnd.Port(), lastReply.size(), freshMemory);
        const IpcMessageHeader request{0, kIpcHeaderSize - 8, IPCCMD_QUERY_SERVER, 0, 0};
        const auto t0 = Clock::now();
        (freshMemory ? f.freshFloorMs : f.floorMs) =
            raw.Ask(request) ? Millis(Clock::now() - t0) : 1e300;
    }
    f.endMiB = StatusMiB(server.Pid(), "VmRSS");
    f.peakMiB = StatusMiB(server.Pid(), "VmHWM");
    f.slowestMs = f.firstQueries.empty()
                      ? 1e300
                      : *std::max_element(f.firstQueries.begin(), f.firstQueries.end());
    const auto t0 = Clock::now();
    f.ok = server.Stop() == 0;
    f.termMs = Millis(Clock::now() - t0);
    if (profiler > 0)
        waitpid(profiler, nullptr, 0);
    if (debug) {
        const std::string log = server.ReadStderr();
        for (size_t at = 0, end; at < log.size(); at = end + 1) {
            end = log.find('\n', at);
            if (end == std::string::npos)
                end = log.size();
            const std::string line = log.substr(at, end - at);
            if (line.find("QueryServer") != std::string::npos ||
                line.find("server list") != std::string::npos)
                std::fprintf(stderr, "%s\n", line.c_str());
        }
    }
    return f;
}

int Run(const std::string& only)
{
    std::vector<Case> cases = {
        {"3.0", 10, 20000}, {"2.0", 10, 30000}, {"3.0", 1, 20000}, {"2.0", 1, 32768}};
    // A shape of its own (a smaller one to profile, say) runs as it is named.
    char generation[4] = {};
    int nas = 0, tasks = 0;
    if (std::sscanf(only.c_str(), "%3[0-9.]:%d:%d", generation, &nas, &tasks) == 3 && nas > 0 &&
        tasks > 0 && (std::string(generation) == "2.0" || std::string(generation) == "3.0"))
        cases = {{std::string(generation) == "2.0" ? "2.0" : "3.0", nas, tasks}};
    bool met = true;
    for (const Case& c : cases) {
        const std::string name =
            std::string(c.generation) + ":" + std::to_string(c.nas) + ":" + std::to_string(c.tasks);
        if (!only.empty() && only != name)
            continue;
        const Figures f = Measure(c);
        if (!f.ok) {
            std::printf("%s: the measure failed\n", name.c_str());
            met = false;
            continue;
        }
        const double peakGoal = c.nas == 1 ? 300 : 600;
        // The figures mean little without the load they were taken under.
        double load[1] = {0};
        if (getloadavg(load, 1) == 1)
            std::printf("(load average %.1f on %ld cores)\n", load[0],
                        sysconf(_SC_NPROCESSORS_ONLN));
        const bool peakMet = f.peakMiB < peakGoal, queryMet = f.slowestMs <= 2000,
                   termMet = f.termMs <= 1000;
        std::printf("%d NAS x %d tasks of %s (reply %.1f MiB): peak %.0f MiB (goal < %.0f): %s; "
                    "%.0f MiB at the end of %d s of polls\n",
                    c.nas, c.tasks, c.generation, f.replyMiB, f.peakMiB, peakGoal,
                    peakMet ? "met" : "NOT MET", f.endMiB, g_pollSeconds);
        std::printf("  a fresh client's first QueryServer, to the list read:");
        for (double ms : f.firstQueries)
            std::printf(" %.0f ms", ms);
        std::printf(" (goal 2000 ms): %s; to the reply's last byte:", queryMet ? "met" : "NOT MET");
        for (double ms : f.lastBytes)
            std::printf(" %.0f ms", ms);
        std::printf("\n  %.0f bytes a task; the same bytes over loopback from a thread that has "
                    "them ready: %.0f ms into memory touched before, %.0f ms into fresh memory\n",
                    f.bytesPerTask, f.floorMs, f.freshFloorMs);
        std::printf("  end after SIGTERM: %.0f ms (goal 1000 ms): %s\n", f.termMs,
                    termMet ? "met" : "NOT MET");
        std::fflush(stdout);
        met = met && peakMet && queryMet && termMet;
    }
    return met ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc)
            g_pollSeconds = std::max(1, std::atoi(argv[++i]));
        else
            only = arg;
    }
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 1;
    self[n] = 0;
    g_binDir = self;
    g_binDir.erase(g_binDir.rfind('/'));
    return trevlo::bench::RunProgramsInOwnNamespace(argv, TREVLO_NETNS_RUN,
                                                    [&] { return Run(only); });
}
