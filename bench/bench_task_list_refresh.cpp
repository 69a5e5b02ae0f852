// Refreshing a task list of 10,000 tasks after each poll: a state record in which nothing
// changed must notify no row at all, one in which 100 tasks changed only those rows. The
// refresh's core (rows built, sorted, laid over the list, selection kept) is timed beside the
// client's decode of the same record.
#include "App/Core/FrameMessages.h"
#include "App/Core/JobListModel.h"
#include "Common/Server.h"
#include "TrevloServer/Service/NodeStateRecord.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <memory>
#include <mutex>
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
    node->m_TaskInfoArray.SetAllBTCount(kTasks);
    server::CTaskInfoArray::BTScratch scratch;
    node->m_TaskInfoArray.EditBTTasks(BT_LIST_ALL, 0, kTasks, scratch, [](int i, tagBTTaskInfo& t) {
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

std::vector<uint8_t> Record(CSvrNodeBase& node)
{
    std::lock_guard<std::recursive_mutex> hold(node.m_csNode);
    std::vector<uint8_t> bytes(GetRecordSize(node));
    WriteRecord(node, bytes.data(), bytes.size());
    return bytes;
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
    args.strVersion = "3.0";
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
    const std::vector<uint8_t> record = Record(*node);
    for (auto _ : state)
        benchmark::DoNotOptimize(Decode(record));
}
BENCHMARK(BM_DecodeRecord)->Unit(benchmark::kMillisecond);

void BM_RefreshUnchanged(benchmark::State& state)
{
    auto node = MakeNode();
    auto server = Decode(Record(*node));
    Shown shown(*server);
    for (auto _ : state)
        shown.model.Refresh(Args(*server));
    state.counters["rows notified"] = shown.counter.rows;
}
BENCHMARK(BM_RefreshUnchanged)->Unit(benchmark::kMillisecond);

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

} // namespace

int main(int argc, char** argv)
{
    wxInitializer wx;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    auto node = MakeNode();
    const std::vector<uint8_t> before = Record(*node);
    for (int i = 0; i < kChanged; ++i)
        node->m_TaskInfoArray.EditBTTask(i * (kTasks / kChanged), BT_LIST_ALL,
                                         [](tagBTTaskInfo& t) { t.DL_Rate = 5 * 1024 * 1024; });
    const std::vector<uint8_t> after = Record(*node);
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
    return sameRows == 0 && hundredRows == kChanged && selectionKept ? 0 : 1;
}
