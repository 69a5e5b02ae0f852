// Reading a protocol 3.0 task list reply of 10,000 tasks into the node's records, next to
// jsoncpp's bare parse of the same body. The final line gives the ratio of the two, so a slow
// reader shows as a number that does not depend on the machine.
#include "TrevloServer/Protocol30/JsonReaders.h"
#include "TrevloServer/Protocol30/JsonValueRules.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <json/reader.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kTasks = 10000;

// A getTaskListEx reply as a NAS sends it: every value a string, names with some non-ASCII.
const std::string& Body()
{
    static const std::string body = [] {
        std::string b = R"({"result":"success","total":")" + std::to_string(kTasks) +
                        R"(","pauseAllTime":"0","taskList":[)";
        char task[768];
        for (int i = 0; i < kTasks; ++i) {
            std::snprintf(task, sizeof(task),
                          R"(%s{"id":"%d","status":"%d","ulRate":"%d","dlRate":"%d",)"
                          R"("rating":"%d.5","size":"%lld","progress":"%d","isPaused":"%d",)"
                          R"("queuePosition":"%d","name":"Caf\u00e9 release %d - episode %d.mkv",)"
                          R"("finishTime":"2011-03-%02d 12:00:00","user":"admin","type":"%s"})",
                          i ? "," : "", 1000 + i, i % 9 + 1, i * 7 % 65536, i * 13 % 1048576, i % 5,
                          1000000000LL + i * 4096LL, i % 101, i % 2, i % 500 + 1, i, i % 24,
                          i % 28 + 1, i % 3 == 0 ? "http" : "bt");
            b += task;
        }
        b += "]}";
        return b;
    }();
    return body;
}

void BM_BareParse(benchmark::State& state)
{
    const std::string& body = Body();
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    for (auto _ : state) {
        Json::Value document;
        std::string errors;
        const bool ok = reader->parse(body.data(), body.data() + body.size(), &document, &errors);
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

void BM_ParseAndRead(benchmark::State& state)
{
    const std::string& body = Body();
    std::recursive_mutex lock;
    const std::atomic<bool> stop{false};
    server::CTaskInfoArray tasks;
    for (auto _ : state) {
        Json::Value document;
        json30::ParseJsonReply(body, document);
        ParseTaskListJson(lock, document, tasks, BT_LIST_ALL, stop);
    }
    if (tasks.GetBTCount(BT_LIST_ALL) != kTasks)
        state.SkipWithError("the reader did not fill every task");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

void BM_ReadOnly(benchmark::State& state)
{
    Json::Value document;
    json30::ParseJsonReply(Body(), document);
    std::recursive_mutex lock;
    const std::atomic<bool> stop{false};
    server::CTaskInfoArray tasks;
    for (auto _ : state)
        ParseTaskListJson(lock, document, tasks, BT_LIST_ALL, stop);
}

BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    trevlo::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double bare = reporter.Time("BM_BareParse");
    if (bare > 0.0)
        std::printf("ratio: parse and read / bare parse = %.2f (reading alone %.2f) for %d tasks\n",
                    reporter.Time("BM_ParseAndRead") / bare, reporter.Time("BM_ReadOnly") / bare,
                    kTasks);
    benchmark::Shutdown();
    return 0;
}
