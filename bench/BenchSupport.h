#pragma once
// What every benchmark program shares: the start of its main, and the plain timing of the
// ratios it prints after the Google Benchmark runs.
#include "platform/Socket.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace trevlo::bench {

// Sets up what the programs under test expect (wxWidgets is initialised by the caller's
// wxInitializer) and runs the registered benchmarks.
inline void RunRegisteredBenchmarks(int& argc, char** argv)
{
    trevlo::IgnoreSigpipe();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
}

// Average wall time of one call of f over `runs` calls, in milliseconds.
template <typename F> double MillisPerRun(F f, int runs)
{
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
               .count() /
           runs;
}

} // namespace trevlo::bench
