// Refreshing a task list of 10,000 tasks after each poll: a state record in which nothing
// changed must notify no row at all, one in which 100 tasks changed only those rows. The
// refresh's core (rows built, sorted, laid over the list, selection kept) is timed beside the
// client's decode of the same record.
//
// Then the GUI thread's whole work per poll for busy NAS devices (the server list that the
// connection's reader thread read from the reply taken, the server tree taking its task lists,
// the shown list refreshed), the reader thread's read beside it, the memory the client's model
// takes, and the full decode of a task record against copying the same bytes.
#include "App/Core/Base/FrameMessages.h"
#include "App/Core/TaskList/JobListModel.h"
#include "App/Core/Tree/SvrTreeModel.h"
#include "Common/IPCCmd.h"
#include "Common/IpcCommands.h"
#include "Common/Server.h"
#include "Common/ServerListHandover.h"
#include "Common/ServerStateDecoder.h"
#include "TrevloServer/Node/NodeStateRecord.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kTasks = 10000;
constexpr int kChanged = 100;

// Counts what a view would be told.
struct Counter final : IJobListObserver {
    void OnColumnsRebuilt() override { ++rebuilds; }
    void OnCleared() override {}
    void OnRowDeleted(int) override { ++rows; }
    void OnRowChanged(int) override { ++rows; }
    void OnRowsAppended(int, int count) override { rows += count; }
    void OnRowsReordered() override { ++rebuilds; }
    void OnSelectionSet(const std::vector<int>&) override { ++selections; }
    void OnSingleSelection(bool) override {}
    int rows = 0;
    int rebuilds = 0;
    int selections = 0;
};

std::shared_ptr<CSvrNodeBase> MakeNode()
{
    auto node = std::make_shared<CSvrNodeBase>();
    node->SetConnectionInfo("nas", "admin", "secret", 8080, 0);
    node->SetVersion("3.0");
    const auto caches = node->State().Locked();
    caches.Tasks().SetAllBTCount(kTasks);
    server::CTaskInfoArray::BTScratch scratch;
    caches.Tasks().EditBTTasks(BT_LIST_ALL, 0, kTasks, scratch, [](int i, tagBTTaskInfo& t) {
        t.ID = static_cast<uint32_t>(1000 + i);
        t.queuePosition = i + 1;
        t.Status = 4;
        t.Size = 700000 + static_cast<uint64_t>(i);
        t.DL_Rate = 1000 + i;
        t.Progress = i % 100;
        SetRecordText(t.Name, wxString::Format("ubuntu-%05d.iso", i));
        SetRecordText(t.Start_Time, "2026-12-13 10:20:30");
        return true;
    });
    return node;
}

std::unique_ptr<CIPCCmd> ListReply(const std::vector<std::shared_ptr<CSvrNodeBase>>& nodes)
{
    auto reply = std::make_unique<CIPCCmd>();
    ServerListReply list;
    if (!BuildServerListReply(list, 0x4C565254, IPCCMD_QUERY_SERVER, nodes) ||
        !list.CopyInto(*reply))
        reply.reset();
    return reply;
}

// The node's record as its server-list reply carries it.
std::vector<uint8_t> Record(const std::shared_ptr<CSvrNodeBase>& node)
{
    std::unique_ptr<CIPCCmd> reply = ListReply({node});
    uint32_t len = UINT32_MAX;
    const uint8_t* bytes = reply ? reply->FindParam(IPCKEY_SERVER_RECORD, len) : nullptr;
    return bytes ? std::vector<uint8_t>(bytes, bytes + len) : std::vector<uint8_t>();
}

std::unique_ptr<CServer> Decode(const std::vector<uint8_t>& record)
{
    auto server = std::make_unique<CServer>();
    server->ReadServerRecord(record.data(), static_cast<uint32_t>(record.size()));
    return server;
}

JobListRefresh Args(const CServer& server)
{
    JobListRefresh args;
    args.nCategory = TRVCAT_ALL;
    args.generation = NasGeneration::V30;
    args.pTasks = &server.m_TaskInfoArray;
    args.bPrioritySupported = 1;
    args.nShareAccess = 0;
    args.strNasKey = "nas:8080";
    return args;
}

// A list showing the record with a selected row and a sorted column.
struct Shown {
    explicit Shown(const CServer& server)
    {
        model.SetObserver(&counter);
        model.Refresh(Args(server));
        model.OnColumnClick(2); // by size
        model.OnSelectionChanged({kTasks / 2}, kTasks / 2);
        counter = Counter();
        model.SetObserver(&counter);
    }
    Counter counter;
    CJobListModel model;
};

void BM_DecodeRecord(benchmark::State& state)
{
    auto node = MakeNode();
    const std::vector<uint8_t> record = Record(node);
    for (auto _ : state)
        benchmark::DoNotOptimize(Decode(record));
}
BENCHMARK(BM_DecodeRecord)->Unit(benchmark::kMillisecond);

void BM_RefreshUnchanged(benchmark::State& state)
{
    auto node = MakeNode();
    auto server = Decode(Record(node));
    Shown shown(*server);
    for (auto _ : state)
        shown.model.Refresh(Args(*server));
    state.counters["rows notified"] = shown.counter.rows;
}
BENCHMARK(BM_RefreshUnchanged)->Unit(benchmark::kMillisecond);

// Every task's rate and progress moved since the last refresh.
void BM_RefreshAllChanged(benchmark::State& state)
{
    auto node = MakeNode();
    auto before = Decode(Record(node));
    {
        const auto caches = node->State().Locked();
        for (int i = 0; i < kTasks; ++i)
            caches.Tasks().EditBTTask(i, BT_LIST_ALL, [](tagBTTaskInfo& t) {
                t.DL_Rate += 4096;
                t.Progress = (t.Progress + 1) % 100;
            });
    }
    auto after = Decode(Record(node));
    Shown shown(*before);
    bool flip = false;
    for (auto _ : state) {
        shown.model.Refresh(Args(flip ? *before : *after));
        flip = !flip;
    }
    state.counters["rows notified"] = shown.counter.rows;
}
BENCHMARK(BM_RefreshAllChanged)->Unit(benchmark::kMillisecond);

// Milliseconds per run: on the wall clock, and of this thread's processor time (which a busy
// machine disturbs less).
struct Timing {
    double wall = 0;
    double cpu = 0;
};

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

template <typename F> Timing MillisPerRun(F f, int runs)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuMs();
    for (int i = 0; i < runs; ++i)
        f();
    Timing timing;
    timing.cpu = (ThreadCpuMs() - cpuStart) / runs;
    timing.wall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count() /
        runs;
    return timing;
}

// ----- busy NAS devices: the GUI thread's work per poll

// A 3.0 NAS whose tasks are all downloading: each sits in the all list and the downloading list.
std::shared_ptr<CSvrNodeBase> MakeBusyNode(int index, int tasks)
{
    auto node = std::make_shared<CSvrNodeBase>();
    node->SetConnectionInfo(wxString::Format("nas%d", index), "admin", "secret", 8080, 0);
    node->SetVersion("3.0");
    node->State().SetState(5);
    const auto caches = node->State().Locked();
    server::CTaskInfoArray::BTScratch scratch;
    for (int list : {BT_LIST_ALL, BT_LIST_DOWNLOADING}) {
        caches.Tasks().SetBTCount(list, tasks);
        caches.Tasks().EditBTTasks(list, 0, tasks, scratch, [](int i, tagBTTaskInfo& t) {
            t.ID = static_cast<uint32_t>(1000 + i);
            t.nIndex = static_cast<uint32_t>(i);
            t.queuePosition = i + 1;
            t.Status = 4;
            t.type = TASK_TYPE_BT;
            t.Size = 700000000 + static_cast<uint64_t>(i);
            t.Total_Wanted_Done = 350000000;
            t.DL_Rate = 1000 + i;
            t.UL_Rate = 50;
            t.Seed = 12;
            t.Peer = 40;
            t.Progress = i % 100;
            SetRecordText(t.Name, wxString::Format("debian-12.%d-amd64-netinst.iso", i));
            SetRecordText(t.Start_Time, "2026-12-13 10:20:30");
            SetRecordText(t.Time_Left, "01:02:03");
            SetRecordText(t.user, "admin");
            SetRecordText(t.Detail.dl_folder, "Download");
            return true;
        });
    }
    return node;
}

// Moves the rate and progress of `share` of the tasks of every list, starting at `first`.
void MoveTasks(CSvrNodeBase& node, int tasks, int first, int count, int poll)
{
    const auto caches = node.State().Locked();
    server::CTaskInfoArray::BTScratch scratch;
    for (int list : {BT_LIST_ALL, BT_LIST_DOWNLOADING})
        for (int k = 0; k < count; ++k)
            caches.Tasks().EditBTTask((first + k) % tasks, list, [&](tagBTTaskInfo& t) {
                t.DL_Rate = 2000 + poll * 7 + k;
                t.Progress = (t.Progress + 1) % 100;
                t.Total_Wanted_Done += 65536;
                return true;
            });
}

// The process's resident memory in megabytes.
double ResidentMB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// The size of the task records a model holds, in megabytes.
double RecordMB(const CSvrTreeModel& tree)
{
    double bytes = 0;
    for (int i = 0; i < tree.GetCount(); ++i)
        for (int list = 0; list < kBTListTypeCount; ++list)
            bytes += static_cast<double>(tree.GetAt(i)->m_TaskInfoArray.GetBTTaskCount(list)) *
                     sizeof(tagBTTaskInfo);
    return bytes / (1024.0 * 1024.0);
}

struct PollFigures {
    Timing busy;     // 10 % of the tasks changed
    Timing allMoved; // every task changed
    // The busy poll's processor time by step: the read list taken, its task lists taken by the
    // tree, the list refreshed.
    double busyTake = 0, busyTree = 0, busyRefresh = 0;
    // The reader thread's processor time per reply, busy and all changed.
    double readerBusy = 0, readerAll = 0;
    double modelMB = 0;
    double recordMB = 0;
};

// The connection's reader thread: reads each reply handed to it into the next server list, then
// hands the reply back as the post to the GUI thread would.
class Reader {
public:
    explicit Reader(CServerListHandover& lists) : m_Lists(lists), m_Thread([this] { Run(); }) {}
    ~Reader()
    {
        {
            std::lock_guard hold(m_Lock);
            m_bStop = true;
        }
        m_Moved.notify_all();
        m_Thread.join();
    }
    // Sends the reply and waits until it is posted back; the GUI thread does nothing meanwhile.
    void ReadAndWait(const CIPCCmd& reply)
    {
        std::unique_lock hold(m_Lock);
        m_pWire = &reply;
        m_Moved.notify_all();
        m_Moved.wait(hold, [&] { return m_pWire == nullptr; });
    }
    // Processor time of the reads since the last call, in ms.
    double TakeCpuMs()
    {
        std::lock_guard hold(m_Lock);
        return std::exchange(m_dCpuMs, 0.0);
    }

private:
    void Run()
    {
        std::unique_lock hold(m_Lock);
        for (;;) {
            m_Moved.wait(hold, [&] { return m_bStop || m_pWire; });
            if (m_bStop)
                return;
            const CIPCCmd* reply = m_pWire;
            hold.unlock();
            const double start = ThreadCpuMs();
            m_Lists.Read(*reply);
            const double spent = ThreadCpuMs() - start;
            hold.lock();
            m_dCpuMs += spent;
            m_pWire = nullptr;
            m_Moved.notify_all();
        }
    }

    CServerListHandover& m_Lists;
    std::mutex m_Lock;
    std::condition_variable m_Moved;
    const CIPCCmd* m_pWire = nullptr;
    bool m_bStop = false;
    double m_dCpuMs = 0;
    std::thread m_Thread;
};

// The GUI thread's work for one server-list reply: read, taken by the tree, the shown list (the
// first NAS's all list) refreshed.
PollFigures MeasurePolls(int nasCount, int tasks)
{
    std::vector<std::shared_ptr<CSvrNodeBase>> nodes;
    for (int i = 0; i < nasCount; ++i)
        nodes.push_back(MakeBusyNode(i, tasks));
    constexpr int kPolls = 6;
    const int moved = tasks / 10;
    std::vector<std::unique_ptr<CIPCCmd>> busy, all;
    for (int poll = 0; poll < kPolls; ++poll) {
        for (auto& node : nodes)
            MoveTasks(*node, tasks, poll * moved, moved, poll);
        busy.push_back(ListReply(nodes));
    }
    for (int poll = 0; poll < 2; ++poll) {
        for (auto& node : nodes)
            MoveTasks(*node, tasks, 0, tasks, 100 + poll);
        all.push_back(ListReply(nodes));
    }

    const double rssBefore = ResidentMB();
    CServerListHandover lists;
    Reader reader(lists);
    CSvrTreeModel tree;
    CJobListModel model;
    Counter counter;
    model.SetObserver(&counter);
    // Processor time of the GUI thread's three steps, summed over the timed polls; the reader's
    // read of each reply is not in them (the GUI thread waits for it untimed).
    double takeMs = 0, treeMs = 0, refreshMs = 0;
    Timing gui;
    auto poll = [&](const CIPCCmd& reply) {
        reader.ReadAndWait(reply);
        const auto wallStart = std::chrono::steady_clock::now();
        const double start = ThreadCpuMs();
        int read = 0;
        std::unique_ptr<CServerArray> list = lists.Take(reply, read);
        const double afterTake = ThreadCpuMs();
        if (list && read)
            tree.SyncServers(*list);
        lists.GiveBack(std::move(list));
        const double afterTree = ThreadCpuMs();
        if (const CServer* shown = tree.GetAt(0)) {
            JobListRefresh args = Args(*shown);
            args.strNasKey = shown->m_strHost;
            model.Refresh(args);
        }
        const double end = ThreadCpuMs();
        takeMs += afterTake - start;
        treeMs += afterTree - afterTake;
        refreshMs += end - afterTree;
        gui.cpu += end - start;
        gui.wall +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart)
                .count();
    };
    auto perPoll = [&](int polls) {
        Timing t{gui.wall / polls, gui.cpu / polls};
        gui = Timing();
        return t;
    };
    poll(*busy[0]); // the start-up: every task is new
    poll(*busy[1]);
    PollFigures figures;
    takeMs = treeMs = refreshMs = 0;
    gui = Timing();
    reader.TakeCpuMs();
    for (int next = 2; next < kPolls; ++next)
        poll(*busy[static_cast<size_t>(next)]);
    figures.busy = perPoll(kPolls - 2);
    figures.readerBusy = reader.TakeCpuMs() / (kPolls - 2);
    figures.busyTake = takeMs / (kPolls - 2);
    figures.busyTree = treeMs / (kPolls - 2);
    figures.busyRefresh = refreshMs / (kPolls - 2);
    for (auto& reply : all)
        poll(*reply);
    figures.allMoved = perPoll(static_cast<int>(all.size()));
    figures.readerAll = reader.TakeCpuMs() / static_cast<double>(all.size());
    figures.modelMB = ResidentMB() - rssBefore;
    figures.recordMB = RecordMB(tree);
    return figures;
}

// A full decode (every task new to the model) against copying the record's bytes.
struct DecodeFigures {
    double decodeMicros = 0;
    double copyMicros = 0;
};

DecodeFigures MeasureFullDecode(const std::vector<uint8_t>& record, int tasks)
{
    constexpr int kRuns = 5;
    DecodeFigures figures;
    const Timing decode = MillisPerRun([&] { Decode(record); }, kRuns);
    const Timing copy = MillisPerRun(
        [&] {
            auto bytes = std::make_unique<uint8_t[]>(record.size());
            std::memcpy(bytes.get(), record.data(), record.size());
            benchmark::DoNotOptimize(bytes.get());
        },
        kRuns);
    figures.decodeMicros = decode.cpu * 1000.0 / tasks;
    figures.copyMicros = copy.cpu * 1000.0 / tasks;
    return figures;
}
} // namespace

int main(int argc, char** argv)
{
    wxInitializer wx;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    auto node = MakeNode();
    const std::vector<uint8_t> before = Record(node);
    {
        const auto caches = node->State().Locked();
        for (int i = 0; i < kChanged; ++i)
            caches.Tasks().EditBTTask(i * (kTasks / kChanged), BT_LIST_ALL,
                                      [](tagBTTaskInfo& t) { t.DL_Rate = 5 * 1024 * 1024; });
    }
    const std::vector<uint8_t> after = Record(node);
    auto first = Decode(before);
    auto unchanged = Decode(before);
    auto changed = Decode(after);

    Shown shown(*first);
    const JobRefreshStats same = shown.model.Refresh(Args(*unchanged));
    const int sameRows = shown.counter.rows;
    const int selectedBefore = shown.model.GetSelectedRow();
    shown.counter = Counter();
    const JobRefreshStats hundred = shown.model.Refresh(Args(*changed));
    const int hundredRows = shown.counter.rows;
    const bool selectionKept = shown.model.GetSelectedRow() == selectedBefore &&
                               shown.model.GetSelectedRows() == std::vector<int>{selectedBefore};

    const Timing decode = MillisPerRun([&] { Decode(after); }, 10);
    bool flip = false;
    const Timing refresh = MillisPerRun(
        [&] {
            shown.model.Refresh(Args(flip ? *changed : *unchanged));
            flip = !flip;
        },
        20);
    std::printf("task list of %d tasks: unchanged record notifies %d rows (%d changed), %d "
                "changed tasks notify %d rows (%d changed); selection kept: %s\n",
                kTasks, sameRows, same.nChanged, kChanged, hundredRows, hundred.nChanged,
                selectionKept ? "yes" : "NO");
    std::printf("refresh core %.2f ms (processor time %.2f ms; budget 16 ms), client decode of "
                "the same record %.2f ms (processor time %.2f ms), ratio %.3f\n",
                refresh.wall, refresh.cpu, decode.wall, decode.cpu,
                decode.cpu > 0 ? refresh.cpu / decode.cpu : 0.0);

    const PollFigures tenNas = MeasurePolls(10, 1000);
    const PollFigures oneNas = MeasurePolls(1, kTasks);
    for (const auto& [name, f] :
         {std::pair{"10 NAS x 1,000", &tenNas}, {"1 NAS x 10,000", &oneNas}})
        std::printf("GUI thread per poll, %s tasks: busy (10 %% changed) %.2f ms (processor time "
                    "%.2f ms; budget 16 ms: list taken %.2f, tree %.2f, list refresh %.2f), all "
                    "changed %.2f ms (processor time %.2f ms; budget 50 ms); the reader thread's "
                    "read %.2f ms busy, %.2f ms all changed; model %.0f MB for %.0f MB of task "
                    "records held (budget %.0f MB)\n",
                    name, f->busy.wall, f->busy.cpu, f->busyTake, f->busyTree, f->busyRefresh,
                    f->allMoved.wall, f->allMoved.cpu, f->readerBusy, f->readerAll, f->modelMB,
                    f->recordMB, 2 * f->recordMB + 60);
    const DecodeFigures full = MeasureFullDecode(after, kTasks);
    std::printf("full decode of a task record %.2f us (processor time; budget 2 us), copying its "
                "bytes %.3f us, ratio %.1f\n",
                full.decodeMicros, full.copyMicros,
                full.copyMicros > 0 ? full.decodeMicros / full.copyMicros : 0.0);
    return sameRows == 0 && hundredRows == kChanged && selectionKept ? 0 : 1;
}
