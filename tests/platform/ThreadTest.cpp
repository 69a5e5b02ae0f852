/*
 * Drives StoppableThread through its life: Start runs one worker at a time with a StopToken,
 * RequestStop signals that token's stop event, Join waits a bounded time and reports whether the
 * worker ended, and the destructor stops and joins before it returns.
 */
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace trevlo;

namespace {
constexpr uint32_t kLong = 10000;
}

TEST(StoppableThread, StopEndsAWorkerBlockedInAWait)
{
    StoppableThread thread;
    Event work(false);
    std::atomic<int> items{0};
    ASSERT_TRUE(thread.Start([&](StopToken& token) {
        // WaitForAny gives the index of the signalled event, and 1 is work, so any other result,
        // such as the stop event at index 0, ends the worker.
        while (WaitForAny({&token.StopEvent(), &work}, kInfinite) == 1)
            ++items;
    }));
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_FALSE(thread.Start([](StopToken&) {})); // one worker at a time

    thread.RequestStop();
    EXPECT_TRUE(thread.Join(kLong));
    EXPECT_FALSE(thread.IsRunning());

    // A new run gets a fresh stop request.
    auto sawStop = std::make_shared<std::atomic<bool>>(true);
    // sawStop starts true, so it turns false only if the worker ran and read a cleared stop
    // request.
    ASSERT_TRUE(thread.Start([sawStop](StopToken& token) { *sawStop = token.StopRequested(); }));
    EXPECT_TRUE(thread.Join(kLong));
    EXPECT_FALSE(*sawStop);
}

TEST(StoppableThread, JoinGivesUpOnAWorkerThatIgnoresTheStop)
{
    auto release = std::make_shared<Event>(true);
    auto ended = std::make_shared<Event>(true);
    {
        StoppableThread thread;
        ASSERT_TRUE(thread.Start([release, ended](StopToken&) {
            release->Wait(kInfinite);
            ended->Set();
        }));
        thread.RequestStop();
        // The worker waits on release, which is set only after the owner is gone, so this Join
        // must time out.
        EXPECT_FALSE(thread.Join(20));
        EXPECT_TRUE(thread.IsRunning());
    } // the abandoned worker outlives its owner without touching it
    release->Set();
    EXPECT_TRUE(ended->Wait(kLong));
}

TEST(StoppableThread, DestructorStopsAndJoins)
{
    auto ended = std::make_shared<std::atomic<bool>>(false);
    {
        StoppableThread thread;
        ASSERT_TRUE(thread.Start([ended](StopToken& token) {
            // WaitForStop turns true only on a stop request, so ended being set proves that the
            // destructor asked the worker to stop and joined it.
            while (!token.WaitForStop(kInfinite)) {
            }
            *ended = true;
        }));
    }
    EXPECT_TRUE(*ended);
}
