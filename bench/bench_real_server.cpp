// The real programs while the server's workers poll: the built TrevloServer, the load NAS
// program (trevlo_load_nas, next to this bench) serving 10 NAS x 1,000 and 1 NAS x 10,000 tasks
// of generation 3.0 and one generation 2.0 (XML) case, and a client on the local protocol.
// Each set-up runs twice, with the NAS idle (every poll finds its tasks as they were) and busy
// (a tenth of the tasks change rate and progress every poll, and one cycle changes all of them).
//
//  - QueryServer: the round trip of the request, sent again and again over several poll periods
//    while the workers poll, against the one-way floor (the same bytes sent by a loopback thread
//    in answer to a 20-byte request); the median of each, and the slowest reply.
//  - polling CPU: the server process's CPU time (from /proc) over several poll cycles with no
//    client asking, per cycle, against parsing the same cycle's NAS replies with the bare parser
//    (jsoncpp, TinyXML) in this process.
//
// One set-up alone: bench_real_server GENERATION:NAS:TASKS (3.0:10:1000, 3.0:1:10000, 2.0:10:1000);
// with "--hold SECONDS" after it, the server polls that long before the measures begin, with its
// pid printed, so that a profiler can look at it.
// It runs in a network namespace of its own (tests/support/netns-run), so the server's fixed
// ports are free and nothing else reaches the programs.
#include "Common/IPCCmd.h"
#include "Common/IpcCommands.h"
#include "Common/VendorKey.h"
#include "bench/BenchSupport.h"
#include "platform/Socket.h"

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
#include <fstream>
#include <memory>
#include <mutex>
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

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int stdoutFd)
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

// The process's user and system CPU time in milliseconds.
double ProcessCpuMillis(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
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

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ----- the load NAS program

class LoadNas {
public:
    ~LoadNas() { Stop(); }

    bool Start(const std::string& generation, int nas, int tasks, bool busy,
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
        m_pid = Spawn({g_binDir + "/TrevloServer"},
                      {"HOME=" + home + "/home", "XDG_CONFIG_HOME=" + home + "/config",
                       "XDG_RUNTIME_DIR=" + home + "/run", "TMPDIR=" + home + "/tmp",
                       "PATH=/usr/bin:/bin"},
                      -1);
        return m_pid > 0;
    }
    void Stop() { EndProcess(m_pid); }
    pid_t Pid() const { return m_pid; }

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
        const wxString host = "127.0.0.1", user = "admin", password = "secret";
        CIPCCmd cmd;
        cmd.Allocate(kIpcHeaderSize + IpcTextArgSize(host) + 2 * IpcIntArgSize() +
                     IpcTextArgSize(user) + IpcTextArgSize(password));
        cmd.Begin(kVendor);
        cmd.SetCommand(IPCCMD_ADD_SERVER);
        cmd.AddParamString(IPCKEY_HOST, host);
        cmd.AddParamUInt(IPCKEY_PORT, port);
        cmd.AddParamUInt(49, 0);
        cmd.AddParamString(3, user);
        cmd.AddParamString(4, password);
        if (!Send(cmd) || !Receive(IPCCMD_ADD_SERVER))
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

struct Figures {
    double replyBytes = 0;
    // The round trip's median, mean (a reply that waits counts in full), 95th percentile and
    // slowest; the floor's median.
    double median = 1e300, mean = 1e300, p95 = 1e300, slowest = 0, floor = 1e300;
    double cycleCpu = 1e300, bareCpu = 1e300;
    int replies = 0;
};

// Parses every dumped reply with the bare parser; the CPU time of the best of three rounds, or a
// huge value when there is nothing to parse.
double BareParse(const std::string& dir, bool json)
{
    std::vector<std::string> texts;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                texts.push_back(ReadFile(dir + "/" + e->d_name));
        closedir(d);
    }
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

bool Run(const Case& c, bool busy, Figures& f)
{
    char pattern[] = "/tmp/trevlo-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    const std::string home = pattern, dump = home + "/replies";
    mkdir(dump.c_str(), 0700);
    const bool json = std::string(c.generation) == "3.0";
    LoadNas nas;
    Server server;
    Client client;
    bool ok = nas.Start(c.generation, c.nas, c.tasks, busy, dump) && server.Start(home) &&
              client.Connect() && client.AnnounceGui();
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
    if (nas.Dump(c.nas, 30000))
        f.bareCpu = BareParse(dump, json);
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
    server.Stop();
    nas.Stop();
    std::system(("rm -rf " + home).c_str());
    return true;
}

// Runs this program again inside a network namespace of its own.
int ReexecInNamespace(char** argv)
{
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 1;
    self[n] = 0;
    std::vector<char*> args = {const_cast<char*>(TREVLO_NETNS_RUN), self};
    for (char** a = argv + 1; *a; ++a)
        args.push_back(*a);
    args.push_back(nullptr);
    execv(TREVLO_NETNS_RUN, args.data());
    std::fprintf(stderr, "bench_real_server: %s: %s\n", TREVLO_NETNS_RUN, std::strerror(errno));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const char* inside = std::getenv("TREVLO_NETNS");
    if (!inside || std::string(inside) != "1")
        return ReexecInNamespace(argv);
    wxInitializer wx;
    trevlo::IgnoreSigpipe();
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 1;
    self[n] = 0;
    g_binDir = std::string(self);
    g_binDir.erase(g_binDir.rfind('/'));

    const Case cases[] = {{"3.0", 10, 1000}, {"3.0", 1, 10000}, {"2.0", 10, 1000}};
    double worstTrip = 0, worstCpu = 0;
    bool all = true;
    // A set-up can be picked by hand: GENERATION:NAS:TASKS (e.g. 3.0:10:1000).
    const std::string only = argc > 1 ? argv[1] : "";
    g_holdSeconds = argc > 3 && std::string(argv[2]) == "--hold" ? std::atoi(argv[3]) : 0;
    for (const Case& c : cases)
        for (bool busy : {false, true}) {
            const std::string name = std::string(c.generation) + ":" + std::to_string(c.nas) + ":" +
                                     std::to_string(c.tasks);
            if (!only.empty() && only != name)
                continue;
            Figures f;
            if (!Run(c, busy, f)) {
                all = false;
                continue;
            }
            std::printf("%d NAS x %d tasks of %s, %s: reply %.1f MiB\n", c.nas, c.tasks,
                        c.generation, busy ? "busy" : "idle", f.replyBytes / 1048576.0);
            std::printf(
                "  QueryServer while polling, %d replies: median %.2f ms, mean %.2f ms, 95th "
                "percentile %.2f ms, slowest %.2f ms; one-way floor %.2f ms: the mean is "
                "%.2fx the floor (95th percentile %.2fx)\n",
                f.replies, f.median, f.mean, f.p95, f.slowest, f.floor, f.mean / f.floor,
                f.p95 / f.floor);
            std::printf("  polling CPU: %.1f ms a cycle of every NAS; the bare parser reads the "
                        "same replies in %.1f ms: %.2fx\n",
                        f.cycleCpu, f.bareCpu, f.cycleCpu / f.bareCpu);
            std::fflush(stdout);
            worstTrip = std::max(worstTrip, f.mean / f.floor);
            worstCpu = std::max(worstCpu, f.cycleCpu / f.bareCpu);
        }
    std::printf("real server: QueryServer (mean round trip) %.2fx the one-way floor, polling CPU "
                "%.2fx the bare parser (worst of every set-up and workload)\n",
                worstTrip, worstCpu);
    return all ? 0 : 1;
}
