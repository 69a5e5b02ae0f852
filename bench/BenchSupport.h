#pragma once
// What every benchmark program shares: the start of its main, the plain timing of the ratios it
// prints after the Google Benchmark runs, and the loopback floor the IPC figures are held against.
#include "Common/IPCCmd.h"
#include "platform/Socket.h"
#include "tests/support/LoopbackClient.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace trevlo::bench {

// Sets up what the programs under test expect (wxWidgets is initialised by the caller's
// wxInitializer) and runs the registered benchmarks.
inline void RunRegisteredBenchmarks(int& argc, char** argv)
{
    trevlo::IgnoreSigpipe();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
}

// True when this program runs in a network namespace of its own (netns-run's).
inline bool InOwnNetworkNamespace()
{
    const char* inside = std::getenv("TREVLO_NETNS");
    return inside && std::string(inside) == "1";
}

// Runs this program again inside a network namespace of its own, with `netnsRun`
// (tests/support/netns-run); returns only when that failed.
inline int ReexecInNamespace(char** argv, const char* netnsRun)
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 1;
    self[n] = 0;
    std::vector<char*> args = {const_cast<char*>(netnsRun), self};
    for (char** a = argv + 1; *a; ++a)
        args.push_back(*a);
    args.push_back(nullptr);
    execv(netnsRun, args.data());
    std::fprintf(stderr, "%s: %s: %s\n", self, netnsRun, std::strerror(errno));
    return 1;
}

// The main of a benchmark that starts the real programs: runs this program again in a network
// namespace of its own, and there `run` with wxWidgets initialised and SIGPIPE ignored.
template <typename F> int RunProgramsInOwnNamespace(char** argv, const char* netnsRun, F run)
{
    if (!InOwnNetworkNamespace())
        return ReexecInNamespace(argv, netnsRun);
    wxInitializer wx;
    trevlo::IgnoreSigpipe();
    return run();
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

// The floor: a loopback thread that answers every request header with the given bytes.
class FloorEnd {
public:
    explicit FloorEnd(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes))
    {
        int err = 0;
        m_listener = trevlo::ListenLoopback(0, 4, err);
        m_thread = std::thread([this] {
            int e = 0;
            trevlo::Socket s = trevlo::AcceptConnection(m_listener, e);
            uint8_t request[kIpcHeaderSize];
            while (s.IsValid() && trevlo::RecvAll(s.Get(), request, sizeof request, 600000))
                trevlo::SendAll(s.Get(), m_bytes.data(), m_bytes.size());
        });
    }
    // The thread ends when its client has gone: destroy the client first.
    ~FloorEnd() { m_thread.join(); }
    FloorEnd(const FloorEnd&) = delete;
    FloorEnd& operator=(const FloorEnd&) = delete;
    uint16_t Port() const { return trevlo::LocalPort(m_listener); }

private:
    std::vector<uint8_t> m_bytes;
    trevlo::Socket m_listener;
    std::thread m_thread;
};

// A client that sends a request header and receives a reply of a known size raw. Its buffer is
// touched once before the first request, as a client's that has received before; with
// `freshMemory` it is left untouched, so the reply's bytes land in pages the system gives the
// process as they arrive, as they do in a client that never received a reply that large (on a
// virtual machine that hands each fresh page over from its host, that costs as much as the
// copy).
struct RawClient {
    trevlo::Socket socket;
    std::unique_ptr<uint8_t[]> buffer;
    size_t size;
    RawClient(uint16_t port, size_t bytes, bool freshMemory = false)
        : buffer(new uint8_t[bytes]), size(bytes)
    {
        if (!freshMemory)
            std::memset(buffer.get(), 0, size);
        int err = 0;
        socket = trevlo::ConnectLoopback(port, 5000, err);
    }
    bool Ask(const IpcMessageHeader& request)
    {
        return trevlo::SendAll(socket.Get(), &request, sizeof request) &&
               trevlo::RecvAll(socket.Get(), buffer.get(), size, 600000);
    }
};

// Prints the Google Benchmark runs as the console does and keeps each one's time per iteration,
// for the ratio a program prints last.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_times[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    double Time(const std::string& name) const
    {
        const auto it = m_times.find(name);
        return it == m_times.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace trevlo::bench
