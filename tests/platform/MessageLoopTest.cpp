/*
 * Tests a message loop whose Run executes posted closures on the calling thread until Quit. Work
 * posted from another thread must run in posting order. Delayed work must wait behind immediate
 * work. ProcessPending must run only what is ready, and Post must refuse work once the loop has
 * quit.
 */
#include "platform/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using trevlo::MessageLoop;

TEST(MessageLoop, RunsPostedWorkInOrderAndStopsOnQuit)
{
    MessageLoop loop;
    std::vector<int> seen;
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i)
            loop.Post([&seen, i] { seen.push_back(i); });
        // Quit goes last, so all 100 pushes run before Run returns.
        loop.Post([&] { loop.Quit(); });
    });
    loop.Run();
    poster.join();
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(seen[i], i);
    EXPECT_FALSE(loop.Post([] {})) << "nothing is taken after the loop quit";
}

TEST(MessageLoop, DelayedWorkRunsAfterImmediateWork)
{
    MessageLoop loop;
    std::vector<int> seen;
    // Posted before the immediate item, yet expected to run second, after its 30 ms delay.
    loop.PostDelayed(30, [&] {
        seen.push_back(2);
        loop.Quit();
    });
    loop.Post([&] { seen.push_back(1); });
    loop.Run();
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(MessageLoop, ProcessPendingDoesNotWait)
{
    MessageLoop loop;
    int n = 0;
    loop.Post([&] { ++n; });
    // A delay of a minute is never due here, so ProcessPending must return with only the first
    // closure run and n at 1.
    loop.PostDelayed(60000, [&] { n += 100; });
    loop.ProcessPending();
    EXPECT_EQ(n, 1);
}
