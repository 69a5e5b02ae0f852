// The choice of the library that reads the 3.0 NAS replies as they stream past: simdjson's
// On-Demand reader against RapidJSON's SAX reader (as JsonStreamReader drives it), each taking the
// members of a task list reply that a record takes (numbers as values, texts copied) from the
// same bodies. Timed on a list of 10,000 tasks against jsoncpp's bare parse; and the heap each
// takes at its peak for one reply, on that list and on the shapes within the 64 MiB reply limit
// that cost the most: 60 MiB of tiny values, and one text of 60 MiB of lone-surrogate escapes.
// The server's reply budget holds one NAS under 300 MiB: a reader whose own heap grows with the
// reply's size passes it on a 60 MiB reply.
#include "TrevloServer/Protocol30/JsonStreamReader.h"

#include "bench/BenchSupport.h"
#include "bench/TaskListBody.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <simdjson.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>

// ---------------------------------------------------------------------------------------------
// The heap, counted: what the program holds now and at its peak since the last reset.

namespace {
std::atomic<size_t> g_held{0}, g_peak{0};

void* Counted(size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    const size_t held = g_held += malloc_usable_size(p);
    size_t peak = g_peak.load();
    while (held > peak && !g_peak.compare_exchange_weak(peak, held)) {
    }
    return p;
}

void Uncounted(void* p)
{
    if (!p)
        return;
    g_held -= malloc_usable_size(p);
    std::free(p);
}
} // namespace

void* operator new(size_t size) { return Counted(size); }
void* operator new[](size_t size) { return Counted(size); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, size_t) noexcept { Uncounted(p); }

namespace {

constexpr int kTasks = 10000;
constexpr size_t kLargeBytes = size_t{60} << 20;

// The members of a task that a record takes, as the readers hand them on.
constexpr std::string_view kMembers[] = {
    "id",       "status",        "ulRate",        "dlRate", "rating",     "size", "progress",
    "isPaused", "queuePosition", "queuePosision", "name",   "finishTime", "user", "type"};
constexpr size_t kSlots = std::size(kMembers);

int SlotOf(std::string_view name)
{
    for (size_t i = 0; i < kSlots; ++i)
        if (kMembers[i] == name)
            return static_cast<int>(i);
    return -1;
}

// What a reader took: per element the texts kept and the numbers summed.
struct Taken {
    int elements = 0;
    std::array<std::string, kSlots> texts;
    int64_t sum = 0;
    bool success = false;
};

// RapidJSON, as the server drives it.
class TakeEvents : public json30::JsonEvents {
public:
    explicit TakeEvents(Taken& out) : m_out(out) {}
    bool Value(int depth, std::string_view key, const json30::Scalar& v) override
    {
        if (depth == 1 && key == "result")
            m_out.success = v.IsString() && v.text == "success";
        if (depth == 1 && key == "taskList")
            m_list = v.kind == json30::Scalar::Kind::Array;
        if (depth == 2 && m_list)
            ++m_out.elements;
        if (depth == 3 && m_list) {
            const int slot = SlotOf(key);
            if (slot >= 0) {
                if (v.IsString())
                    m_out.texts[static_cast<size_t>(slot)].assign(v.text);
                else
                    m_out.sum += v.integer + static_cast<int64_t>(v.real);
            }
        }
        return true;
    }
    bool End(int depth) override
    {
        if (depth == 1)
            m_list = false;
        return true;
    }

private:
    Taken& m_out;
    bool m_list = false;
};

bool TakeRapidJson(std::string_view body, Taken& out)
{
    out = Taken();
    TakeEvents events(out);
    return json30::ReadJsonStream(body, events);
}

// simdjson's On-Demand reader over a padded copy of the body.
bool TakeSimdjson(simdjson::ondemand::parser& parser, const simdjson::padded_string& body,
                  Taken& out)
{
    out = Taken();
    try {
        simdjson::ondemand::document doc = parser.iterate(body);
        for (auto member : doc.get_object()) {
            const std::string_view key = member.unescaped_key();
            if (key == "result") {
                simdjson::ondemand::value v = member.value();
                out.success = v.type() == simdjson::ondemand::json_type::string &&
                              std::string_view(v.get_string()) == "success";
                continue;
            }
            if (key != "taskList")
                continue;
            simdjson::ondemand::value list = member.value();
            if (list.type() != simdjson::ondemand::json_type::array)
                continue;
            for (auto element : list.get_array()) {
                ++out.elements;
                simdjson::ondemand::value e = element.value();
                if (e.type() != simdjson::ondemand::json_type::object)
                    continue;
                for (auto field : e.get_object()) {
                    const int slot = SlotOf(field.unescaped_key());
                    if (slot < 0)
                        continue;
                    simdjson::ondemand::value v = field.value();
                    switch (v.type()) {
                    case simdjson::ondemand::json_type::string:
                        out.texts[static_cast<size_t>(slot)].assign(
                            std::string_view(v.get_string()));
                        break;
                    case simdjson::ondemand::json_type::number:
                        out.sum += static_cast<int64_t>(double(v.get_double()));
                        break;
                    default: break;
                    }
                }
            }
        }
        return true;
    } catch (const simdjson::simdjson_error&) {
        return false;
    }
}

const std::string& ListBody()
{
    static const std::string body = trevlo::bench::TaskListBody(kTasks);
    return body;
}

void BM_BareParse(benchmark::State& state)
{
    trevlo::bench::TimeBareJsoncppParse(state, ListBody());
}

void BM_RapidJsonSax(benchmark::State& state)
{
    const std::string& body = ListBody();
    Taken taken;
    for (auto _ : state)
        benchmark::DoNotOptimize(TakeRapidJson(body, taken));
    if (taken.elements != kTasks)
        state.SkipWithError("RapidJSON did not take every task");
}

void BM_SimdjsonOnDemand(benchmark::State& state)
{
    const simdjson::padded_string body(ListBody());
    simdjson::ondemand::parser parser;
    Taken taken;
    for (auto _ : state)
        benchmark::DoNotOptimize(TakeSimdjson(parser, body, taken));
    if (taken.elements != kTasks)
        state.SkipWithError("simdjson did not take every task");
}

BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonSax)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimdjsonOnDemand)->Unit(benchmark::kMillisecond);

// The heap a reader takes at its peak for one body, beyond what is held before (the body too).
template <typename F> double PeakMiB(F read)
{
    const size_t before = g_held.load();
    g_peak = before;
    read();
    return static_cast<double>(g_peak.load() - before) / (1 << 20);
}

void ReportPeaks(const char* shape, const std::string& body)
{
    Taken taken;
    bool rapidOk = false, simdOk = false;
    const double rapid = PeakMiB([&] { rapidOk = TakeRapidJson(body, taken); });
    // simdjson reads a copy with its padding unless the transport leaves room for it: counted
    // apart.
    double padding = 0, simd = 0;
    {
        std::unique_ptr<simdjson::padded_string> padded;
        padding = PeakMiB([&] { padded = std::make_unique<simdjson::padded_string>(body); });
        simd = PeakMiB([&] {
            simdjson::ondemand::parser parser;
            simdOk = TakeSimdjson(parser, *padded, taken);
        });
    }
    std::printf("peak heap for %s (%.1f MiB): RapidJSON %.2f MiB (%s), simdjson %.2f MiB and "
                "%.2f MiB of padded copy (%s)\n",
                shape, static_cast<double>(body.size()) / (1 << 20), rapid,
                rapidOk ? "read" : "refused", simd, padding, simdOk ? "read" : "refused");
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    trevlo::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    ReportPeaks("the list of 10,000 tasks", ListBody());
    {
        std::string tiny = R"({"result":"success","taskList":[0)";
        while (tiny.size() < kLargeBytes)
            tiny += ",0";
        tiny += "]}";
        ReportPeaks("60 MiB of tiny values", tiny);
    }
    {
        std::string name = R"({"result":"success","taskList":[{"name":")";
        while (name.size() < kLargeBytes)
            name += "\\udc00";
        name += "\"}]}";
        ReportPeaks("a name of 60 MiB of \\udc00", name);
    }
    const double bare = reporter.Time("BM_BareParse");
    if (bare > 0.0)
        std::printf("ratio: reading the list / jsoncpp's bare parse: RapidJSON SAX %.3f, "
                    "simdjson On-Demand %.3f\n",
                    reporter.Time("BM_RapidJsonSax") / bare,
                    reporter.Time("BM_SimdjsonOnDemand") / bare);
    benchmark::Shutdown();
    return 0;
}
