// Test NAS devices with many tasks, for the benchmarks on the real server program: COUNT NAS of
// generation 3.0 (JSON) or 2.0 (XML) on 127.0.0.1, TASKS tasks each.
//
//   trevlo_load_nas --generation 3.0|2.0 --nas COUNT --tasks TASKS [--busy] [--dump DIR]
//
// It prints "nas PORT" for each NAS, then "ready", and one "poll" line each time a NAS serves
// the first list of a poll cycle (the all list), so a bench can count the cycles it measured.
// With --busy, a tenth of the tasks (a different tenth each time) change their download rate
// and progress at the start of each cycle. SIGUSR1: the next cycle of every NAS changes every
// task (an "all change" cycle). SIGUSR2: every NAS writes the bodies its task list program sends
// in its next cycle to DIR (NAS-N.txt), and prints "dumped" when that cycle has ended. Ends on
// SIGINT or SIGTERM.
#include "tests/fakenas/FakeNas.h"
#include "tests/fakenas/LegacyRssAndFolders.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/LegacySiteAccounts.h"
#include "tests/fakenas/LegacyTaskLists.h"
#include "tests/fakenas/LegacyTaskOptions.h"
#include "tests/fakenas/Protocol30Service.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace trevlo::fakenas;

constexpr const char* kUser = "admin";
constexpr const char* kPassword = "secret";

struct Load {
    bool v3 = true;
    int nas = 1;
    int tasks = 1000;
    bool busy = false;
    // Every cycle changes every task (--all-moving).
    bool allMoving = false;
    std::string dumpDir;
};

std::atomic<int> g_allChangeCycles{0};
std::atomic<int> g_dumps{0};
std::mutex g_outMutex;

void Say(const std::string& line)
{
    std::lock_guard lock(g_outMutex);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Which tasks of a cycle change: the cycle's tenth in turn, or all of them.
struct ChangeWindow {
    int cycle = 0;
    bool all = false;
    bool Takes(int index, int tasks) const
    {
        if (all)
            return true;
        const int tenth = tasks / 10 > 0 ? tasks / 10 : 1;
        const int first = (cycle * tenth) % (tasks > 0 ? tasks : 1);
        return index >= first && index < first + tenth;
    }
};

// One cycle's change of a task's moving values: new values every time it is touched.
int NextRate(int index, int cycle) { return (index * 131 + cycle * 977) % 900000 + 1; }
int NextProgress(int index, int cycle) { return (index + cycle * 7) % 100; }

const char* V3Status(int i)
{
    // Half downloading, a quarter seeding or completed, a quarter paused.
    return i % 2 == 0   ? "downloading"
           : i % 8 == 1 ? "seeding"
           : i % 4 == 1 ? "completed"
                        : "paused";
}

void FillV3(FakeNas& nas, int index, int tasks)
{
    auto lock = nas.LockState();
    nas.State<LegacyService>().version = "3.0";
    auto& service = nas.State<Protocol30Service>();
    service.name = "LOAD-3.0-" + std::to_string(index);
    service.user = kUser;
    service.password = kPassword;
    service.tasks.clear();
    service.feeds.clear();
    for (int i = 0; i < tasks; ++i) {
        V30Task t;
        t.id = 1000 + i;
        t.status = V3Status(i);
        t.type = i % 3 == 0 ? "http" : "bt";
        t.name = "task " + std::to_string(i) + " of nas " + std::to_string(index) +
                 " - ubuntu-24.04-desktop-amd64.iso";
        t.size = 734003200 + int64_t(i) * 4096;
        t.progress = i % 101;
        t.dlRate = t.status == std::string("downloading") ? i * 13 % 90000 : 0;
        service.tasks.push_back(std::move(t));
    }
    service.nextId = 1000 + tasks;
}

LegacyTaskLists::Task V2Task(int id, int nas)
{
    LegacyTaskLists::Task task;
    const bool downloading = id % 2 == 0, completed = id % 4 == 1, paused = id % 4 == 3;
    task.downloading = downloading;
    task.completed = completed;
    task.active = downloading || completed;
    const std::string name = "task " + std::to_string(id) + " of nas " + std::to_string(nas) +
                             " - ubuntu-24.04-desktop-amd64.iso";
    task.elements = {{"ID", std::to_string(1000 + id)},
                     {"Name", name},
                     {"Current_Tracker", "http://tracker.example/announce"},
                     {"Status", completed ? "5" : (paused ? "3" : "4")},
                     {"Size", std::to_string(734003200 + int64_t(id) * 4096)},
                     {"Total_Wanted_Done", "524288000"},
                     {"Total_Wanted", "1048576000"},
                     {"Progress", std::to_string(id % 101)},
                     {"All_Time_Download", "524288000"},
                     {"All_Time_Upload", "10485760"},
                     {"DL_Rate", downloading ? std::to_string(id * 13 % 90000) : "0"},
                     {"UL_Rate", "10240"},
                     {"Seed", "4"},
                     {"Peer", "11"},
                     {"Announce_Interval", "1800"},
                     {"Start_Time", "2024/01/01 00:00"},
                     {"Finish_Time", completed ? "2024/01/02 00:00" : ""},
                     {"Rating", "0.5"},
                     {"Time_Left", downloading ? "00:42:00" : "---"},
                     {"Is_Paused", paused ? "1" : "0"},
                     {"Label", "0"}};
    return task;
}

void FillV2(FakeNas& nas, int index, int tasks)
{
    auto lock = nas.LockState();
    auto& service = nas.State<LegacyService>();
    service.version = "2.0";
    service.name = "LOAD-2.0-" + std::to_string(index);
    service.user = kUser;
    service.password = kPassword;
    auto& lists = nas.State<LegacyTaskLists>();
    lists.sessionId = service.sessionId;
    lists.tasks.clear();
    for (int i = 0; i < tasks; ++i)
        lists.tasks.push_back(V2Task(i, index));
    nas.State<LegacyRssAndFolders>().sessionId = service.sessionId;
}

// The moving values of the tasks the window takes (state lock held).
void MoveV3(FakeNas& nas, const ChangeWindow& window)
{
    auto& tasks = nas.State<Protocol30Service>().tasks;
    const int count = static_cast<int>(tasks.size());
    for (int i = 0; i < count; ++i)
        if (window.Takes(i, count)) {
            tasks[i].dlRate = NextRate(i, window.cycle);
            tasks[i].progress = NextProgress(i, window.cycle);
        }
}

void MoveV2(FakeNas& nas, const ChangeWindow& window)
{
    auto& tasks = nas.State<LegacyTaskLists>().tasks;
    const int count = static_cast<int>(tasks.size());
    for (int i = 0; i < count; ++i)
        if (window.Takes(i, count)) {
            tasks[i].Set("DL_Rate", std::to_string(NextRate(i, window.cycle)));
            tasks[i].Set("Progress", std::to_string(NextProgress(i, window.cycle)));
        }
}

// Wraps the task list program so that the all list, the first of a cycle, starts the cycle's
// changes (it runs under the state lock, as every handler does).
void WatchCycles(FakeNas& nas, int index, const Load& load)
{
    const std::string path =
        load.v3 ? "/cgi-bin/Pelnor/gmReq.cgi" : "/cgi-bin/Pelnor/GM_Get_List.cgi";
    Handler inner = nas.RouteOf(path);
    // The handler's own state: it runs under the state lock.
    struct Cycles {
        int cycle = 0, seenAllChanges = 0, seenDumps = 0, dumped = 0;
        bool dumping = false;
    };
    auto cycles = std::make_shared<Cycles>();
    FakeNas* owner = &nas;
    const bool v3 = load.v3, busy = load.busy, allMoving = load.allMoving;
    const bool canDump = !load.dumpDir.empty();
    const std::string dumpPrefix = load.dumpDir + "/" + std::to_string(index) + "-";
    nas.Route(path, [=](const RecordedRequest& r) {
        Cycles& c = *cycles;
        const bool first =
            v3 ? r.Param("operation") == "getTaskListEx" && r.Param("status") == "all"
               : r.Param("type") == "bt" && r.Param("status") == "all";
        if (first) {
            if (c.dumping)
                Say("dumped");
            const int dumps = g_dumps.load();
            c.dumping = dumps != c.seenDumps && canDump;
            c.seenDumps = dumps;
            ChangeWindow window;
            window.cycle = ++c.cycle;
            const int allChanges = g_allChangeCycles.load();
            window.all = allMoving || allChanges != c.seenAllChanges;
            c.seenAllChanges = allChanges;
            if (busy || window.all)
                v3 ? MoveV3(*owner, window) : MoveV2(*owner, window);
            Say("poll");
        }
        FakeReply reply = inner(r);
        if (c.dumping) {
            std::ofstream out(dumpPrefix + std::to_string(++c.dumped) + ".txt", std::ios::binary);
            out << reply.body;
        }
        return reply;
    });
}

bool ParseArgs(int argc, char** argv, Load& load)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--busy")
            load.busy = true;
        else if (arg == "--all-moving")
            load.allMoving = true;
        else if (arg == "--generation" && hasValue) {
            const std::string g = argv[++i];
            if (g != "3.0" && g != "2.0")
                return false;
            load.v3 = g == "3.0";
        } else if (arg == "--nas" && hasValue)
            load.nas = std::atoi(argv[++i]);
        else if (arg == "--tasks" && hasValue)
            load.tasks = std::atoi(argv[++i]);
        else if (arg == "--dump" && hasValue)
            load.dumpDir = argv[++i];
        else
            return false;
    }
    return load.nas > 0 && load.tasks >= 0;
}

} // namespace

int main(int argc, char** argv)
{
    Load load;
    if (!ParseArgs(argc, argv, load)) {
        std::fprintf(stderr,
                     "usage: trevlo_load_nas --generation 3.0|2.0 --nas COUNT --tasks TASKS "
                     "[--busy] [--all-moving] [--dump DIR]\n");
        return 2;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::vector<std::unique_ptr<FakeNas>> devices;
    for (int n = 0; n < load.nas; ++n) {
        auto nas = std::make_unique<FakeNas>();
        InstallLegacyRssAndFolders(*nas);
        InstallLegacyTaskLists(*nas);
        InstallLegacyTaskOptions(*nas);
        InstallLegacySiteAccounts(*nas);
        if (load.v3) {
            InstallProtocol30Service(*nas);
            FillV3(*nas, n, load.tasks);
        } else {
            FillV2(*nas, n, load.tasks);
        }
        WatchCycles(*nas, n, load);
        FakeNasOptions options;
        options.engine = Engine::Httplib;
        if (!nas->Start(options)) {
            std::fprintf(stderr, "trevlo_load_nas: a test NAS could not start\n");
            return 1;
        }
        Say("nas " + std::to_string(nas->Port()));
        devices.push_back(std::move(nas));
    }
    Say("ready");

    for (;;) {
        int signal = 0;
        sigwait(&signals, &signal);
        if (signal == SIGUSR1)
            ++g_allChangeCycles;
        else if (signal == SIGUSR2)
            ++g_dumps;
        else
            break;
    }
    for (auto& nas : devices)
        nas->Stop();
    return 0;
}
