// The background program ends under a command that adds to a NAS: the user is told in one box
// that it was not (or may not have been) carried out, and what the user gave is kept: a torrent
// handed over by a second start is offered again once the window has reconnected, a typed feed
// comes back in its dialog. Confirmed then, it reaches the NAS. On a NAS of each generation that
// takes both (2.0 and 3.0).
#include "tests/fakenas/FakeNas.h"
#include "tests/fakenas/LegacyRssAndFolders.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/LegacyTaskLists.h"
#include "tests/fakenas/LegacyTaskOptions.h"
#include "tests/fakenas/Protocol30Service.h"
#include "tests/support/NasGuiSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace trevlo::test {
namespace {

using namespace std::chrono_literals;

const char kBTDialog[] = "Add new BT task";
const char kAddFeed[] = "Add RSS Feed";
const char kFeedUrl[] = "http://feeds.example/shows.rss";

// The server program's single-instance lock, held by the test while it lives.
class HeldLock {
public:
    explicit HeldLock(std::string path) : m_Path(std::move(path)) {}
    ~HeldLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    bool Open()
    {
        m_fd = ::open(m_Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        return m_fd >= 0;
    }
    // False while another holds it.
    bool Take() { return ::flock(m_fd, LOCK_EX | LOCK_NB) == 0; }

private:
    std::string m_Path;
    int m_fd = -1;
};

class LostConnectionAdds : public ::testing::TestWithParam<const char*>, protected NasGuiSession {
protected:
    LostConnectionAdds() : NasGuiSession("lost_adds_failure") {}

    bool V3() const { return std::string(GetParam()) == "3.0"; }
    std::string NasName() const { return std::string("NAS-") + GetParam(); }

    // The NAS of the run's generation known to the server program with its password remembered,
    // so that a copy the window starts logs in again by itself; the window shows it.
    void SetUp() override
    {
        // The 3.0 programs stand beside the older login and name programs; 2.0 has its own
        // task, feed and account programs.
        if (!V3())
            fakenas::InstallLegacyTaskOptions(nas);
        else
            fakenas::InstallLegacyService(nas), fakenas::InstallProtocol30Service(nas);
        std::unique_lock<std::mutex> lock = nas.LockState();
        const std::string& session = nas.State<fakenas::LegacyService>().sessionId;
        nas.State<fakenas::LegacyTaskLists>().sessionId = session;
        nas.State<fakenas::LegacyRssAndFolders>().sessionId = session;
        nas.State<fakenas::LegacyService>().version = GetParam();
        nas.State<fakenas::LegacyService>().name = nas.State<fakenas::Protocol30Service>().name =
            NasName();
        lock.unlock();
        ASSERT_NO_FATAL_FAILURE(StartAll());
        std::string error;
        ASSERT_TRUE(
            RememberNasPassword(serverPort, "127.0.0.1", nas.Port(), "admin", "secret", &error))
            << error;
        ASSERT_NO_FATAL_FAILURE(WaitForNasInTree());
    }

    AtspiQuery NasRow() const
    {
        return AtspiQuery("table cell", "[127.0.0.1:" + std::to_string(nas.Port()) + "]")
            .Containing();
    }

    std::string LockPath() const
    {
        return std::filesystem::path(server.SettingsFile()).parent_path().string() +
               "/TrevloServer.lock";
    }

    // The NAS holds the first torrent it is sent, without an answer, and takes the later ones.
    void HoldFirstUpload()
    {
        const std::string path =
            V3() ? "/cgi-bin/Pelnor/gmReq.cgi" : "/cgi-bin/Pelnor/GM_Task_Option.cgi";
        const fakenas::Handler served = nas.RouteOf(path);
        ASSERT_TRUE(served) << path;
        const bool v3 = V3();
        nas.Route(path, [this, served, v3](const fakenas::RecordedRequest& r) {
            const bool upload =
                v3 ? r.Param("operation") == "addTaskFile" : r.Param("todo") == "add";
            if (upload && ++m_nUploads == 1) {
                fakenas::FakeReply held;
                held.hang = true;
                return held;
            }
            return served(r);
        });
    }
    int Uploads()
    {
        auto lock = nas.LockState();
        return m_nUploads;
    }
    // The NAS's BitTorrent tasks of this name.
    size_t TorrentTasks(const std::string& name)
    {
        auto lock = nas.LockState();
        size_t n = 0;
        if (V3()) {
            for (const fakenas::V30Task& t : nas.State<fakenas::Protocol30Service>().tasks)
                n += t.type == "bt" && t.name == name;
        } else {
            for (const auto& t : nas.State<fakenas::LegacyTaskLists>().tasks)
                n += t.bitTorrent && t.Find("Name") && *t.Find("Name") == name;
        }
        return n;
    }
    // The NAS follows the feed of this link under this label.
    bool FollowsFeed(const std::string& url, const std::string& label)
    {
        auto lock = nas.LockState();
        if (V3()) {
            for (const fakenas::V30Feed& f : nas.State<fakenas::Protocol30Service>().feeds)
                if (f.url == url && f.title == label)
                    return true;
            return false;
        }
        for (const auto& f : nas.State<fakenas::LegacyRssAndFolders>().feeds)
            if (f.url == url && f.userTitle == label)
                return true;
        return false;
    }

    // The BT dialog offers the torrent at `path`; confirmed with OK.
    void ConfirmOfferedTorrent(const std::string& path)
    {
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "OK", kBTDialog).Enabled(), 90000))
            << driver->Dump();
        AtspiNode file;
        ASSERT_TRUE(driver->EntryAfterLabel("BT File", file, kBTDialog)) << driver->Dump();
        EXPECT_EQ(file.text, path);
        ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kBTDialog))) << driver->Error();
        ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", kBTDialog), 30000)) << driver->Dump();
    }

    // The box that says `text` is answered with OK; `shot` names its picture.
    void AnswerOk(const std::string& text, const std::string& shot)
    {
        const AtspiQuery told("label", text);
        AtspiNode box;
        ASSERT_TRUE(driver->WaitFor(told, 60000, &box)) << driver->Dump();
        driver->Screenshot("lost_adds_" + shot + "_" + (V3() ? "v3" : "v2") + ".png");
        ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", box.window))) << driver->Error();
        ASSERT_TRUE(driver->WaitGone(told, 30000)) << driver->Dump();
    }

private:
    int m_nUploads = 0; // under the NAS's state lock
};

TEST_P(LostConnectionAdds, AFeedTheWindowCouldNotSendComesBackInItsDialogAndIsAddedOnceConnected)
{
    ASSERT_NO_FATAL_FAILURE(TreeCommand("RSS", "Add RSS feed"));
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", kAddFeed), 30000)) << driver->Dump();
    ASSERT_TRUE(driver->TypeAfterLabel("Feed URL:", kFeedUrl, kAddFeed)) << driver->Error();
    ASSERT_TRUE(driver->TypeAfterLabel("Label:", "Shows", kAddFeed)) << driver->Error();

    // While the test holds the program's lock, the copies the window starts end at once: the
    // window stays without a connection until the test lets go.
    std::optional<HeldLock> held;
    held.emplace(LockPath());
    ASSERT_TRUE(held->Open());
    server.Stop(SIGKILL);
    ASSERT_TRUE(WaitUntil([&] { return held->Take(); }, trevlo::test::kExpectedWithin))
        << "a copy the window started took the lock first";
    ASSERT_TRUE(driver->WaitGone(NasRow(), 30000)) << driver->Dump();

    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kAddFeed))) << driver->Error();
    ASSERT_NO_FATAL_FAILURE(AnswerOk("\"Add RSS feed\" was not carried out on the NAS " +
                                         NasName() +
                                         ": Trevlo is not connected to its background program "
                                         "TrevloServer.",
                                     "feed"));
    // The dialog comes back with what was typed.
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", kAddFeed), 30000)) << driver->Dump();
    AtspiNode url, label;
    ASSERT_TRUE(driver->EntryAfterLabel("Feed URL:", url, kAddFeed)) << driver->Dump();
    ASSERT_TRUE(driver->EntryAfterLabel("Label:", label, kAddFeed)) << driver->Dump();
    EXPECT_EQ(url.text, kFeedUrl);
    EXPECT_EQ(label.text, "Shows");
    EXPECT_FALSE(FollowsFeed(kFeedUrl, "Shows"));

    held.reset();
    // Free again: the window starts the program, which logs in and reads the NAS's lists.
    ASSERT_TRUE(driver->WaitFor(NasRow(), 90000)) << driver->Dump();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("table cell", "RSS").Containing(), 90000))
        << driver->Dump();
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kAddFeed))) << driver->Error();
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", kAddFeed), 30000)) << driver->Dump();
    EXPECT_TRUE(
        WaitUntil([&] { return FollowsFeed(kFeedUrl, "Shows"); }, trevlo::test::kExpectedWithin))
        << "the feed never reached the NAS";
    EXPECT_EQ(gui.Stop(), 0);
}

TEST_P(LostConnectionAdds, AHandedOverTorrentTheLostConnectionMayNotHaveAddedIsOfferedAgain)
{
    ASSERT_NO_FATAL_FAILURE(HoldFirstUpload());
    const std::string torrent = server.TempFolder() + "/Held Over.torrent";
    std::ofstream(torrent, std::ios::binary)
        << "d4:infod6:lengthi1e4:name9:Held Over12:piece lengthi1e6:pieces0:ee";
    const pid_t second = gui.Start({torrent}, false);
    ASSERT_GT(second, 0);
    EXPECT_EQ(WaitChildExit(second, 30s), 0) << "a second start only hands over";
    ASSERT_NO_FATAL_FAILURE(ConfirmOfferedTorrent(torrent));

    // The program ends while the NAS holds the upload: the request had gone out.
    ASSERT_TRUE(WaitUntil([&] { return Uploads() == 1; }, trevlo::test::kExpectedWithin));
    server.Stop(SIGKILL);
    ASSERT_NO_FATAL_FAILURE(AnswerOk(
        "\"Add\" may not have been carried out on the NAS " + NasName() +
            ": the connection to the background program TrevloServer was lost before the NAS "
            "answered.",
        "torrent"));

    // Once the window has started the program again and has the NAS back, the same torrent is
    // offered again; confirmed, it becomes the NAS's task, once.
    ASSERT_NO_FATAL_FAILURE(ConfirmOfferedTorrent(torrent));
    EXPECT_GT(FindServerStartedIn(server.RuntimeDir()), 0);
    EXPECT_TRUE(
        WaitUntil([&] { return TorrentTasks("Held Over") == 1; }, trevlo::test::kExpectedWithin))
        << Uploads() << " uploads";
    EXPECT_EQ(Uploads(), 2);
    EXPECT_EQ(gui.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Generations, LostConnectionAdds, ::testing::Values("2.0", "3.0"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string("V") + info.param[0] + info.param[2];
                         });

} // namespace
} // namespace trevlo::test
