#include "platform/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace trevlo;

namespace {
// Generous bound for "this must happen": only a hang or a lost wake-up ever reaches it.
constexpr uint32_t kLong = 10000;
} // namespace

TEST(Event, ManualResetStaysSetUntilReset)
{
    Event e(true);
    EXPECT_FALSE(e.Wait(0));
    e.Set();
    EXPECT_TRUE(e.Wait(0));
    EXPECT_TRUE(e.Wait(0));
    EXPECT_TRUE(e.IsSet());
    e.Reset();
    EXPECT_FALSE(e.IsSet());
    EXPECT_FALSE(e.Wait(10));
}

TEST(Event, AutoResetIsConsumedByOneWait)
{
    Event e(false, true);
    EXPECT_TRUE(e.IsSet()); // looking does not consume
    EXPECT_TRUE(e.Wait(0));
    EXPECT_FALSE(e.Wait(0));
    e.Set();
    e.Set(); // a second Set before any wait releases still only one
    EXPECT_TRUE(e.Wait(0));
    EXPECT_FALSE(e.Wait(0));
}

TEST(Event, SetFromAnotherThreadWakesWaiter)
{
    for (bool manual : {true, false}) {
        Event e(manual);
        std::thread t([&] { e.Set(); });
        EXPECT_TRUE(e.Wait(kInfinite));
        t.join();
    }
}

TEST(Event, AutoResetReleasesOneWaiterPerSet)
{
    Event e(false);
    Event woke(false);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            e.Wait(kInfinite);
            ++released;
            woke.Set();
        });
    for (int n = 1; n <= 3; ++n) {
        e.Set();
        ASSERT_TRUE(woke.Wait(kLong));
        std::this_thread::sleep_for(
            std::chrono::milliseconds(20)); // room for a wrong extra release
        EXPECT_EQ(released.load(), n);
    }
    for (auto& t : waiters)
        t.join();
    EXPECT_FALSE(e.IsSet());
}

TEST(WaitForAny, ReturnsFirstSetAndConsumesOnlyAutoReset)
{
    Event manual(true), autoReset(false);
    EXPECT_EQ(WaitForAny({&manual, &autoReset}, 10), kWaitTimeout);

    autoReset.Set();
    EXPECT_EQ(WaitForAny({&manual, &autoReset}, 0), 1);
    EXPECT_FALSE(autoReset.IsSet());

    manual.Set();
    autoReset.Set();
    EXPECT_EQ(WaitForAny({&manual, &autoReset}, 0), 0); // list order decides
    EXPECT_TRUE(manual.IsSet());
    EXPECT_TRUE(autoReset.IsSet());
}

TEST(WaitForAny, NullEntriesAndEmptyListDoNotHang)
{
    Event e(false, true);
    EXPECT_EQ(WaitForAny({nullptr, &e}, kInfinite), 1);
    EXPECT_EQ(WaitForAny({}, kInfinite), kWaitTimeout);
    EXPECT_EQ(WaitForAny({nullptr}, kInfinite), kWaitTimeout);
}

TEST(WaitForAny, InfiniteWaitEndsWhenAnyEventIsSetFromAnotherThread)
{
    Event work(false), stop(true);
    std::thread t([&] { stop.Set(); });
    EXPECT_EQ(WaitForAny({&work, &stop}, kInfinite), 1);
    t.join();
    // The wait left no trace on the events: later Sets still work as before.
    work.Set();
    EXPECT_TRUE(work.Wait(0));
}

// Many hand-overs through auto-reset events between a multiple wait and a plain wait: a wake-up
// lost between looking at an event and sleeping shows up as a stall here.
TEST(WaitForAny, PingPongLosesNoWakeUp)
{
    Event request(false), reply(false), stop(true);
    constexpr int kRounds = 5000;
    std::thread peer([&] {
        while (WaitForAny({&stop, &request}, kLong) == 1)
            reply.Set();
    });
    for (int i = 0; i < kRounds; ++i) {
        request.Set();
        ASSERT_TRUE(reply.Wait(kLong)) << "round " << i;
    }
    stop.Set();
    peer.join();
}

TEST(WaitForAny, ConcurrentWaitersTakeEachSignalOnce)
{
    Event work(false), done(false), stop(true);
    std::atomic<int> taken{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] {
            while (WaitForAny({&stop, &work}, kInfinite) == 1) {
                ++taken;
                done.Set();
            }
        });
    constexpr int kItems = 2000;
    for (int i = 0; i < kItems; ++i) {
        work.Set();
        ASSERT_TRUE(done.Wait(kLong)) << "item " << i;
    }
    stop.Set();
    for (auto& t : workers)
        t.join();
    EXPECT_EQ(taken.load(), kItems);
}
