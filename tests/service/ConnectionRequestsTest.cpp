// One connection's requests run beside each other: every request runs once, none starts before an
// earlier one that holds it has ended, no more run at once than the cap, and the end of the
// connection waits for the running ones.
#include "TrevloServer/Service/ConnectionRequests.h"
#include "Common/IpcCommands.h"
#include "tests/support/IpcTestClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace trevlo::test;

namespace {

// A request told apart by the number under IPCKEY_TASK.
CIPCCmd* Request(uint32_t command, const char* host, uint32_t number)
{
    // The task number goes in every request; a host adds host and port 80 ahead of it, so a null
    // host gives a request that names no NAS. The caller owns the released message.
    std::vector<TestArg> args{TestArg::U(IPCKEY_TASK, number)};
    if (host)
        args.insert(args.begin(), {TestArg::S(IPCKEY_HOST, host), TestArg::U(IPCKEY_PORT, 80)});
    return MakeRequest(command, args).release();
}

uint32_t NumberOf(const CIPCCmd& message)
{
    // The number starts at 0, and whether GetParamUInt found the key is not checked.
    uint32_t number = 0;
    message.GetParamUInt(IPCKEY_TASK, number);
    return number;
}

// start and end are ticks of one shared atomic counter, not clock time, so two runs compare in a
// strict order; times catches a request that ran more than once.
struct RunTimes {
    uint64_t start = 0;
    uint64_t end = 0;
    int times = 0;
};

} // namespace

TEST(ConnectionRequests, ScopeFollowsWhatARequestNamesAndWhatItsReplyShows)
{
    struct Case {
        uint32_t command;
        const char* host;
        bool barrier;
    } cases[] = {
        {IPCCMD_PAUSE_TASK, "nas", false},
        {IPCCMD_QUERY_SETTINGS, "nas", false},
        {IPCCMD_PAUSE_TASK, nullptr, true},   // names no NAS
        {IPCCMD_QUERY_SERVER, nullptr, true}, // the whole list
        {IPCCMD_REFRESH_SERVER, "nas", true}, // its reply shows every NAS
        {IPCCMD_ADD_SERVER, "nas", true},     // changes the list
        {IPCCMD_DEL_SERVER, "nas", true},     // changes the list
        {IPCCMD_MODIFY_SERVER, "nas", true},  // changes the list
        {IPCCMD_TREVLO_APP_CONNECTED, nullptr, true},
        {9999, "nas", true}, // no such command
    };
    for (const Case& c : cases) {
        CIPCCmd* message = Request(c.command, c.host, 0);
        // Only the barrier flag is checked here: a request naming no NAS, one whose reply or
        // effect spans every NAS, and an unknown command such as 9999 all come out as barriers.
        EXPECT_EQ(ScopeOfRequest(*message).barrier, c.barrier) << c.command;
        DeleteIpcCmd(message);
    }
    CIPCCmd* lower = Request(IPCCMD_PAUSE_TASK, "nas", 0);
    CIPCCmd* upper = Request(IPCCMD_STOP_TASK, "NAS", 0);
    CIPCCmd* other = Request(IPCCMD_STOP_TASK, "other", 0);
    // PAUSE on "nas" holds STOP on "NAS" because host case is ignored, but not STOP on "other";
    // STOP on "NAS" holds STOP on "other" because the commands match.
    EXPECT_TRUE(ScopeOfRequest(*lower).Holds(ScopeOfRequest(*upper))) << "a host's case is no NAS";
    EXPECT_FALSE(ScopeOfRequest(*lower).Holds(ScopeOfRequest(*other)));
    EXPECT_TRUE(ScopeOfRequest(*upper).Holds(ScopeOfRequest(*other))) << "the same command";
    for (CIPCCmd* m : {lower, upper, other})
        DeleteIpcCmd(m);
}

TEST(ConnectionRequests, ManyMixedRequestsEachRunOnceInTheirTurn)
{
    std::mutex mutex;
    std::map<uint32_t, RunTimes> runs;
    std::atomic<uint64_t> clock{0};
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    // A fixed seed makes the 400 pauses, commands and hosts the same on every run; the size of
    // pauseUs sets the request count.
    std::mt19937 random(59);
    std::vector<int> pauseUs(400);
    for (int& us : pauseUs)
        us = static_cast<int>(random() % 300);

    CConnectionRequests requests([&](CIPCCmd* message) {
        const uint32_t n = NumberOf(*message);
        const int now = ++running;
        // compare_exchange_weak reloads seen on failure, so the loop ends once the stored peak is
        // at least now: with seen 3 and now 4 it stores 4, with seen 5 it stops at once.
        for (int seen = mostAtOnce.load();
             now > seen && !mostAtOnce.compare_exchange_weak(seen, now);) {
        }
        // Each ++clock gives a tick no other thread gets, so an end tick below a later start tick
        // proves the earlier run finished first.
        const uint64_t start = ++clock;
        std::this_thread::sleep_for(std::chrono::microseconds(pauseUs[n]));
        const uint64_t end = ++clock;
        --running;
        std::lock_guard lock(mutex);
        runs[n].start = start;
        runs[n].end = end;
        ++runs[n].times;
        DeleteIpcCmd(message);
    });

    const uint32_t commands[] = {IPCCMD_PAUSE_TASK, IPCCMD_STOP_TASK, IPCCMD_QUERY_SETTINGS,
                                 IPCCMD_QUERY_SERVER};
    const char* hosts[] = {"a", "b", "c", "d", "e", nullptr};
    std::vector<RequestScope> scopes;
    for (uint32_t n = 0; n < pauseUs.size(); ++n) {
        CIPCCmd* message = Request(commands[random() % 4], hosts[random() % 6], n);
        // The scope is worked out before Add and kept, so the check below uses the scope the
        // request was queued with.
        scopes.push_back(ScopeOfRequest(*message));
        requests.Add(message, scopes.back());
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (bool all = false; !all && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::lock_guard lock(mutex);
        all = runs.size() == pauseUs.size();
    }
    std::promise<void> ended;
    requests.End([&] { ended.set_value(); });
    ASSERT_EQ(ended.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    requests.Join();

    ASSERT_EQ(runs.size(), pauseUs.size());
    for (uint32_t later = 0; later < scopes.size(); ++later) {
        EXPECT_EQ(runs[later].times, 1) << later;
        for (uint32_t earlier = 0; earlier < later; ++earlier) {
            // Only pairs where the earlier request holds the later one must not overlap; about
            // 80,000 pairs are checked.
            if (scopes[earlier].Holds(scopes[later])) {
                EXPECT_LT(runs[earlier].end, runs[later].start) << earlier << " held " << later;
            }
        }
    }
    EXPECT_LE(mostAtOnce.load(), static_cast<int>(CConnectionRequests::kMaxRunning));
    // Passing 1 shows that requests on different NAS ran at the same time.
    EXPECT_GT(mostAtOnce.load(), 1) << "requests of other NAS ran beside each other";
}

TEST(ConnectionRequests, TheEndWaitsForTheRunningAndDropsTheWaiting)
{
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> started{0};
    std::atomic<int> ran{0};
    CConnectionRequests requests([&](CIPCCmd* message) {
        ++started;
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return release; });
        ++ran;
        DeleteIpcCmd(message);
    });
    // Both requests share one scope, so the second may not start while the first is blocked.
    const RequestScope scope{IPCCMD_PAUSE_TASK, false, "a:80"};
    requests.Add(Request(IPCCMD_PAUSE_TASK, "a", 0), scope);
    requests.Add(Request(IPCCMD_PAUSE_TASK, "a", 1), scope);
    const auto running = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (started == 0 && std::chrono::steady_clock::now() < running)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(started.load(), 1);
    std::atomic<bool> ended{false};
    requests.End([&] { ended = true; });
    // ended staying false after 100 ms shows End waits for the blocked handler.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(ended) << "the running request has not ended";
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    cv.notify_all();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ended && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(ended);
    requests.Join();
    // The request still waiting at End never started.
    EXPECT_EQ(ran.load(), 1) << "the request that had not started is dropped";
}
