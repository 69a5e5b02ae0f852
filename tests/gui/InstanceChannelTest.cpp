// The hand-over socket between two starts of the GUI program.
#include "App/Toolkit/InstanceChannel.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> PollLines(CInstanceChannel& channel)
{
    std::vector<std::string> lines;
    channel.Poll([&](const std::string& line) { lines.push_back(line); });
    return lines;
}

TEST(InstanceChannel, CarriesOneLinePerStartToTheOwnerOnly)
{
    trevlo::test::TempDir dir;
    const std::string path = dir.File("Trevlo.sock");
    EXPECT_FALSE(CInstanceChannel::Send(path, "RAISE")) << "nobody listens yet";

    // A socket file left by a copy that died is replaced.
    std::ofstream(path) << "stale";
    CInstanceChannel channel;
    ASSERT_TRUE(channel.Listen(path));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_TRUE(CInstanceChannel::Send(path, "RAISE"));
    EXPECT_TRUE(CInstanceChannel::Send(path, "OPEN 12"));
    EXPECT_EQ(PollLines(channel), (std::vector<std::string>{"RAISE", "OPEN 12"}));
    EXPECT_TRUE(PollLines(channel).empty());

    // Lines that could not be one request are never sent.
    EXPECT_FALSE(CInstanceChannel::Send(path, "OPEN 1\nRAISE"));
    EXPECT_FALSE(CInstanceChannel::Send(path, std::string(CInstanceChannel::kMaxLine, 'x')));
    EXPECT_TRUE(PollLines(channel).empty());
}

TEST(InstanceChannel, AConfirmedLineIsTakenOrReportedLost)
{
    trevlo::test::TempDir dir;
    const std::string path = dir.File("TrevloIEMenuExt.sock");
    CInstanceChannel channel;
    ASSERT_TRUE(channel.Listen(path));
    // A browser link can be long; it arrives whole and is acknowledged once taken.
    const std::string link = "ADD http://files.lan/" + std::string(20000, 'a') + ".iso";
    std::vector<std::string> lines;
    std::atomic<bool> done{false};
    std::thread owner([&] {
        while (!done)
            channel.Poll([&](const std::string& line) { lines.push_back(line); });
    });
    EXPECT_TRUE(CInstanceChannel::Send(path, link, true));
    done = true;
    owner.join();
    EXPECT_EQ(lines, std::vector<std::string>{link});

    // An owner that stopped listening takes nothing: the sender learns that its line was lost
    // instead of believing it delivered.
    EXPECT_TRUE(CInstanceChannel::Send(path, "ADD http://files.lan/late.iso"));
    channel.Close();
    EXPECT_FALSE(CInstanceChannel::Send(path, "ADD http://files.lan/later.iso", true));
}

// The owner does not poll in time (it hangs, or is stopped): the sender gives up and tells its
// user the line was not taken, so the owner must not take it once it polls again.
TEST(InstanceChannel, AConfirmedLineWhoseSenderGaveUpIsNotTakenLater)
{
    trevlo::test::TempDir dir;
    const std::string path = dir.File("TrevloIEMenuExt.sock");
    CInstanceChannel channel;
    ASSERT_TRUE(channel.Listen(path));
    EXPECT_FALSE(CInstanceChannel::Send(path, "ADD http://files.lan/given-up.iso", true));
    EXPECT_TRUE(PollLines(channel).empty());

    // The longest line either way still goes, confirmed or not.
    const std::string longest = "ADD " + std::string(CInstanceChannel::kMaxLine - 5, 'a');
    EXPECT_TRUE(CInstanceChannel::Send(path, longest));
    EXPECT_EQ(PollLines(channel), std::vector<std::string>{longest});
    std::vector<std::string> lines;
    std::atomic<bool> done{false};
    std::thread owner([&] {
        while (!done)
            channel.Poll([&](const std::string& line) { lines.push_back(line); });
    });
    EXPECT_TRUE(CInstanceChannel::Send(path, longest, true));
    done = true;
    owner.join();
    EXPECT_EQ(lines, std::vector<std::string>{longest});
}

TEST(InstanceChannel, RefusesPathsASocketCannotHave)
{
    CInstanceChannel channel;
    EXPECT_FALSE(channel.Listen(""));
    EXPECT_FALSE(channel.Listen("/tmp/" + std::string(200, 'a')));
    EXPECT_FALSE(CInstanceChannel::Send("/tmp/" + std::string(200, 'a'), "RAISE"));
}

} // namespace
