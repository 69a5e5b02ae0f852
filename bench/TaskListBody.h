#pragma once
// The body of a protocol 3.0 task list reply of n tasks as a NAS sends it (every value a string,
// names with some non-ASCII), and jsoncpp's bare parse of a body, the reference the task list
// benchmarks give their ratios against.
#include <benchmark/benchmark.h>
#include <json/reader.h>

#include <cstdio>
#include <memory>
#include <string>

namespace trevlo::bench {

inline std::string TaskListBody(int tasks)
{
    std::string b = R"({"result":"success","total":")" + std::to_string(tasks) +
                    R"(","pauseAllTime":"0","taskList":[)";
    char task[768];
    for (int i = 0; i < tasks; ++i) {
        std::snprintf(task, sizeof(task),
                      R"(%s{"id":"%d","status":"%d","ulRate":"%d","dlRate":"%d",)"
                      R"("rating":"%d.5","size":"%lld","progress":"%d","isPaused":"%d",)"
                      R"("queuePosition":"%d","name":"Caf\u00e9 release %d - episode %d.mkv",)"
                      R"("finishTime":"2011-03-%02d 12:00:00","user":"admin","type":"%s"})",
                      i ? "," : "", 1000 + i, i % 9 + 1, i * 7 % 65536, i * 13 % 1048576, i % 5,
                      1000000000LL + i * 4096LL, i % 101, i % 2, i % 500 + 1, i, i % 24, i % 28 + 1,
                      i % 3 == 0 ? "http" : "bt");
        b += task;
    }
    b += "]}";
    return b;
}

// jsoncpp's parse of the body into a document, and nothing more.
inline void TimeBareJsoncppParse(benchmark::State& state, const std::string& body)
{
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    for (auto _ : state) {
        Json::Value document;
        std::string errors;
        benchmark::DoNotOptimize(
            reader->parse(body.data(), body.data() + body.size(), &document, &errors));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

} // namespace trevlo::bench
