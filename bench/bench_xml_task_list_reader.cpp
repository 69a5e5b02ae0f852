// Reading a generation 2.0 (XML) BitTorrent task list of 1,000 tasks into its records, the road
// the server takes (expat's push parser fed 64 KiB pieces, straight into the records), next to
// TinyXML's bare parse of the same body into a document (called as bench_real_server calls it),
// which is only the reference here. The body is laid out as the load NAS sends it, and a fresh
// reply object reads it each time, as the server's workers do. The final line gives the reading
// against the bare parse.
#include "TrevloServer/Xml/BTTaskListXml.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kTasks = 1000;

const std::string& Body()
{
    static const std::string body = [] {
        std::string b = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Gathermill>\n"
                        "<Version>2.0</Version>\n<Result>success</Result>\n<Errcode>0</Errcode>\n"
                        "<Errmsg></Errmsg>\n<Task_List>\n";
        char task[1536];
        for (int id = 0; id < kTasks; ++id) {
            const bool downloading = id % 2 == 0, completed = id % 4 == 1, paused = id % 4 == 3;
            std::snprintf(
                task, sizeof task,
                "<Task><ID>%d</ID><Name>task %d of nas 0 - ubuntu-24.04-desktop-amd64.iso</Name>"
                "<Current_Tracker>http://tracker.example/announce</Current_Tracker>"
                "<Status>%s</Status><Size>%lld</Size>"
                "<Total_Wanted_Done>524288000</Total_Wanted_Done>"
                "<Total_Wanted>1048576000</Total_Wanted><Progress>%d</Progress>"
                "<All_Time_Download>524288000</All_Time_Download>"
                "<All_Time_Upload>10485760</All_Time_Upload><DL_Rate>%d</DL_Rate>"
                "<UL_Rate>10240</UL_Rate><Seed>4</Seed><Peer>11</Peer>"
                "<Announce_Interval>1800</Announce_Interval>"
                "<Start_Time>2024/01/01 00:00</Start_Time><Finish_Time>%s</Finish_Time>"
                "<Rating>0.5</Rating><Time_Left>%s</Time_Left><Is_Paused>%d</Is_Paused>"
                "<Label>0</Label></Task>\n",
                1000 + id, id, completed ? "5" : (paused ? "3" : "4"), 734003200LL + id * 4096LL,
                id % 101, downloading ? id * 13 % 90000 : 0, completed ? "2024/01/02 00:00" : "",
                downloading ? "00:42:00" : "---", paused ? 1 : 0);
            b += task;
        }
        b += "</Task_List>\n</Gathermill>\n";
        return b;
    }();
    return body;
}

void BM_BareParse(benchmark::State& state)
{
    const std::string& body = Body();
    for (auto _ : state) {
        TiXmlDocument document;
        document.Parse(body.c_str());
        benchmark::DoNotOptimize(document.Error());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

// A reply object a poll, as the server's workers read a list.
void BM_ParseAndRead(benchmark::State& state)
{
    const std::string& body = Body();
    int count = 0;
    for (auto _ : state) {
        BTTaskListXml reply;
        benchmark::DoNotOptimize(reply.Parse(body.c_str()));
        count = reply.GetCount();
    }
    if (count != kTasks)
        state.SkipWithError("the reader did not fill every task");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndRead)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    trevlo::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double bare = reporter.Time("BM_BareParse");
    if (bare > 0.0)
        std::printf("ratio: 2.0 list read into records / TinyXML's bare parse = %.2f for %d "
                    "tasks\n",
                    reporter.Time("BM_ParseAndRead") / bare, kTasks);
    benchmark::Shutdown();
    return 0;
}
