// The road the server takes for a protocol 3.0 task list reply of 10,000 tasks: the body read in
// the buffer and blocks it came in, as it streams past, into a reading (ReadTaskListReply, its
// reply check included) and stored into the node's records, next to jsoncpp's bare parse of the
// same body. The final line gives the ratio of the two, so a slow reader shows as a number that
// does not depend on the machine.
#include "TrevloServer/Protocol30/JsonReaders.h"
#include "TrevloServer/Protocol30/JsonStreamReader.h"
#include "TrevloServer/Transport/HttpReplyReader.h"

#include "bench/BenchSupport.h"
#include "bench/TaskListBody.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kTasks = 10000;

const std::string& Body()
{
    static const std::string body = trevlo::bench::TaskListBody(kTasks);
    return body;
}

// The body cut as a reply reader holds it: its first part in one buffer, the rest in blocks.
const std::vector<std::string_view>& Pieces()
{
    static const std::vector<std::string_view> pieces = [] {
        std::vector<std::string_view> cut;
        std::string_view rest = Body();
        size_t piece = HttpReplyReader::kInlineBodyBytes;
        while (!rest.empty()) {
            cut.push_back(rest.substr(0, piece));
            rest.remove_prefix(std::min(piece, rest.size()));
            piece = HttpReplyReader::kBodyBlockBytes;
        }
        return cut;
    }();
    return pieces;
}

BodyPieces ReplyBodyPieces() { return BodyPieces(Pieces().data(), Pieces().size()); }

void BM_BareParse(benchmark::State& state) { trevlo::bench::TimeBareJsoncppParse(state, Body()); }

// As the worker does it: one reading kept from reply to reply, stored under the node lock.
void BM_ServerRoad(benchmark::State& state)
{
    const std::string& body = Body();
    std::recursive_mutex lock;
    const std::atomic<bool> stop{false};
    server::CTaskInfoArray tasks;
    TaskListReading reading;
    bool ok = true;
    for (auto _ : state) {
        json30::ReplyVerdict verdict;
        ok = ReadTaskListReply(ReplyBodyPieces(), BT_LIST_ALL, stop, reading, verdict) && ok;
        std::lock_guard<std::recursive_mutex> hold(lock);
        ok = StoreTaskList(reading, tasks) && ok;
    }
    if (!ok || tasks.GetBTCount(BT_LIST_ALL) != kTasks)
        state.SkipWithError("the reader did not fill every task");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

// The reading alone, without the store.
void BM_ReadOnly(benchmark::State& state)
{
    const std::string& body = Body();
    const std::atomic<bool> stop{false};
    TaskListReading reading;
    for (auto _ : state) {
        json30::ReplyVerdict verdict;
        benchmark::DoNotOptimize(
            ReadTaskListReply(ReplyBodyPieces(), BT_LIST_ALL, stop, reading, verdict));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerRoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    trevlo::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double bare = reporter.Time("BM_BareParse");
    if (bare > 0.0)
        std::printf("ratio: server's read and store / jsoncpp's bare parse = %.3f (reading alone "
                    "%.3f) for %d tasks\n",
                    reporter.Time("BM_ServerRoad") / bare, reporter.Time("BM_ReadOnly") / bare,
                    kTasks);
    benchmark::Shutdown();
    return 0;
}
