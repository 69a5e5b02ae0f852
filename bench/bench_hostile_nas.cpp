// The built TrevloServer's memory while NAS devices stream their replies without end, for one and
// for ten of them at once: the server as it is started normally, NAS of generation 1.0 (the test
// NAS) that it polls and that then send every reply without end, and as many AddServer requests
// sent at once to as many other such devices. The server's peak resident memory (VmHWM) over all
// of it, and its resident memory (VmRSS) 10 s after the devices answer well again, read from /proc.
// Goals for ten: a peak under 300 MiB and under 100 MiB 10 s later. And ten times, how long the
// server takes to end after SIGTERM while ten such NAS stream: goal a second every time.
//
// It runs in a network namespace of its own (tests/support/netns-run), so the server's fixed
// ports are free and nothing else reaches the programs.
#include "Common/IpcCommands.h"
#include "Common/Server.h"
#include "Common/ServerState.h"
#include "Common/ServerStateDecoder.h"
#include "bench/BenchSupport.h"
#include "bench/NasBenchSupport.h"
#include "tests/fakenas/FakeNas.h"
#include "tests/fakenas/LegacyTaskOptions.h"
#include "tests/support/IpcTestClient.h"
#include "tests/support/ServerProcess.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace trevlo::test;
using namespace trevlo::fakenas;
using trevlo::bench::AddServer;
using trevlo::bench::StatusMiB;
using trevlo::bench::WithoutEnd;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr double kPeakGoalMiB = 300;
constexpr double kAfterGoalMiB = 100;
constexpr int kSettleSeconds = 10;
// Refused replies each device sends while it streams, before it answers well again.
constexpr size_t kRefusedRepliesEach = 3;
// The task list program of the devices (generation 1.0).
constexpr const char* kListProgram = "/cgi-bin/Pelnor/Get_DL_List.cgi";

// Every one of the devices listed and in the given state; false after timeoutMs.
bool WaitAllInState(IpcTestClient& c, const std::vector<std::unique_ptr<FakeNas>>& devices,
                    int state, int timeoutMs)
{
    const auto deadline = Clock::now() + milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        CServerArray servers;
        auto reply = c.Send(*MakeRequest(IPCCMD_QUERY_SERVER)) ? c.WaitReply(30000) : nullptr;
        size_t inState = 0;
        if (reply && ReadServerList(*reply, servers) == 1)
            for (const auto& nas : devices)
                for (int i = 0; i < servers.GetCount(); ++i)
                    if (servers.GetAt(i)->m_nPort == nas->Port() &&
                        servers.GetAt(i)->m_nState.load() == state)
                        ++inState;
        if (inState == devices.size())
            return true;
        std::this_thread::sleep_for(milliseconds(200));
    }
    return false;
}

struct Figures {
    bool ok = false;
    double startMiB = 0;
    double peakMiB = 0;
    double afterMiB = 0;
};

Figures Measure(size_t devices)
{
    Figures f;
    ServerProcess server;
    if (!server.Start()) {
        std::fprintf(stderr, "the server did not start\n");
        return f;
    }
    const uint32_t port = server.WaitListening();
    IpcTestClient admin;
    if (port == 0 || !admin.ConnectServed(port)) {
        std::fprintf(stderr, "the server does not listen\n%s", server.ReadStderr().c_str());
        return f;
    }
    std::vector<std::unique_ptr<FakeNas>> listed, added;
    for (size_t i = 0; i < devices; ++i) {
        for (auto* group : {&listed, &added}) {
            group->push_back(std::make_unique<FakeNas>());
            InstallLegacyNas(*group->back(), "1.0");
            if (!group->back()->Start())
                return f;
        }
    }
    // The devices listed and polled while they answer well.
    for (auto& nas : listed) {
        if (!admin.Send(*AddServer(nas->Port())) || !admin.WaitReply(60000))
            return f;
    }
    if (!admin.Send(*MakeRequest(IPCCMD_TREVLO_APP_CONNECTED)) || !admin.WaitReply(30000) ||
        !WaitAllInState(admin, listed, SVR_STATE_STANDBY, 120000)) {
        std::fprintf(stderr, "the NAS were not polled\n%s", server.ReadStderr().c_str());
        return f;
    }
    f.startMiB = StatusMiB(server.Pid(), "VmRSS");
    std::vector<Handler> lists;
    for (auto& nas : listed)
        lists.push_back(nas->RouteOf(kListProgram));

    // Every reply without end: the polls of the listed devices, and AddServer to as many others
    // at once, one connection each (the admin's among them).
    // The listed devices' task lists, the replies that may be as large as any (a name or the
    // settings before them are cut at their own few KiB).
    for (auto& nas : listed) {
        nas->ClearRequests();
        nas->Route(kListProgram, [](const RecordedRequest&) { return WithoutEnd(); });
    }
    for (auto& nas : added)
        nas->ForceReply(WithoutEnd());
    std::vector<std::unique_ptr<IpcTestClient>> adders;
    for (size_t i = 1; i < devices; ++i) {
        adders.push_back(std::make_unique<IpcTestClient>());
        if (!adders.back()->ConnectServed(port))
            return f;
    }
    if (!admin.Send(*AddServer(added[0]->Port())))
        return f;
    for (size_t i = 1; i < devices; ++i)
        if (!adders[i - 1]->Send(*AddServer(added[i]->Port())))
            return f;
    const int answerMs = 300000;
    if (!admin.WaitReply(answerMs))
        return f;
    for (auto& c : adders)
        if (!c->WaitReply(answerMs))
            return f;
    adders.clear();
    for (auto& nas : listed)
        if (!nas->WaitForRequests(kRefusedRepliesEach, 300000)) {
            std::fprintf(stderr, "the NAS were not polled again\n%s", server.ReadStderr().c_str());
            return f;
        }

    // They answer well again; once every one shows as polled, the server has 10 s to settle.
    for (auto& nas : listed)
        nas->Route(kListProgram, lists[&nas - &listed[0]]);
    for (auto& nas : added)
        nas->ClearForcedReply();
    if (!WaitAllInState(admin, listed, SVR_STATE_STANDBY, 300000)) {
        std::fprintf(stderr, "the NAS did not come back\n%s", server.ReadStderr().c_str());
        return f;
    }
    std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
    f.afterMiB = StatusMiB(server.Pid(), "VmRSS");
    f.peakMiB = StatusMiB(server.Pid(), "VmHWM");
    f.ok = server.Stop() == 0;
    return f;
}

// How long the server takes to end after SIGTERM while ten NAS stream their task lists without
// end, in ms (1e300 when it could not be measured): the workers hold their blocks of reply
// then.
double EndWhileStreaming(size_t devices)
{
    ServerProcess server;
    if (!server.Start())
        return 1e300;
    const uint32_t port = server.WaitListening();
    IpcTestClient admin;
    if (port == 0 || !admin.ConnectServed(port))
        return 1e300;
    std::vector<std::unique_ptr<FakeNas>> streaming;
    for (size_t i = 0; i < devices; ++i) {
        streaming.push_back(std::make_unique<FakeNas>());
        InstallLegacyNas(*streaming.back(), "1.0");
        streaming.back()->Route(kListProgram, [](const RecordedRequest&) { return WithoutEnd(); });
        if (!streaming.back()->Start())
            return 1e300;
        if (!admin.Send(*AddServer(streaming.back()->Port())) || !admin.WaitReply(60000))
            return 1e300;
    }
    if (!admin.Send(*MakeRequest(IPCCMD_TREVLO_APP_CONNECTED)) || !admin.WaitReply(30000))
        return 1e300;
    // Every worker is inside a list reply, and has had time to fill blocks of it.
    for (auto& nas : streaming)
        if (!nas->WaitForRequests(1, 120000))
            return 1e300;
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const auto t0 = Clock::now();
    if (server.Stop() != 0)
        return 1e300;
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

int Run()
{
    bool met = true;
    constexpr int kEndTries = 10;
    double slowestEnd = 0;
    std::printf("end after SIGTERM under ten NAS without end:");
    for (int i = 0; i < kEndTries; ++i) {
        const double ms = EndWhileStreaming(10);
        slowestEnd = std::max(slowestEnd, ms);
        std::printf(ms < 1e300 ? " %.0f ms" : " failed", ms);
        std::fflush(stdout);
    }
    const bool endMet = slowestEnd <= 1000;
    std::printf("; slowest of %d %.0f ms (goal 1000 ms): %s\n", kEndTries, slowestEnd,
                endMet ? "met" : "NOT MET");
    met = met && endMet;
    for (size_t devices : {size_t{1}, size_t{10}}) {
        const Figures f = Measure(devices);
        if (!f.ok) {
            std::printf("%zu NAS without end: the measure failed\n", devices);
            return 1;
        }
        std::printf("%zu NAS without end: %.1f MiB before, peak %.1f MiB, %.1f MiB %d s after "
                    "they answer well\n",
                    devices, f.startMiB, f.peakMiB, f.afterMiB, kSettleSeconds);
        if (devices == 10) {
            const bool tenMet = f.peakMiB < kPeakGoalMiB && f.afterMiB < kAfterGoalMiB;
            std::printf("ten NAS without end: peak %.1f MiB (goal < %.0f), %.1f MiB %d s after "
                        "(goal < %.0f): %s\n",
                        f.peakMiB, kPeakGoalMiB, f.afterMiB, kSettleSeconds, kAfterGoalMiB,
                        tenMet ? "met" : "NOT MET");
            met = met && tenMet;
        }
    }
    return met ? 0 : 1;
}

} // namespace

int main(int, char** argv)
{
    return trevlo::bench::RunProgramsInOwnNamespace(argv, TREVLO_NETNS_RUN, Run);
}
