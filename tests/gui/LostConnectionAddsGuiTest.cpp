// The background program ends under a command that adds to a NAS or changes it: the user is told
// in one box that it was not (or may not have been) carried out, and what the user gave is kept:
// a torrent handed over by a second start is offered again once the window has reconnected, a
// typed feed or typed links come back in their dialog (links the NAS may have added already left
// out), changed settings stay in theirs. Confirmed then, it reaches the NAS. On a NAS of each
// generation that takes them all (2.0 and 3.0). A wait the user stops cuts links short the same
// way.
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
#include <functional>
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
const char kAddV3[] = "Add BT/HTTP/FTP/RapidShare/Magnet Tasks";
const char kAddV2[] = "Add HTTP/FTP/RapidShare/Magnet Task";
const char kChooser[] = "Add Download Task";
const char kV2LinksLabel[] = "Input URL of the download task: (One entry per line)";
const char kV3LinksLabel[] = "You can add a task by entering the direct download link(s) (ex: "
                             "http://, https://, ftp://, ftps://, magnet://) ";
const char kSettings[] = "Settings";
const char kPortLabel[] = "Port used for incoming connection:";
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

    // The NAS holds the `nth` of the requests `counted` picks out without an answer, and serves
    // the others; `count` counts those picked out (under the NAS's state lock). With `carried`
    // the NAS carries the held request out and answers it once the test releases it
    // (FakeNas::ReleaseHeld).
    void HoldNth(std::function<bool(const fakenas::RecordedRequest&)> counted, int nth, int& count,
                 bool carried = false)
    {
        const std::string path =
            V3() ? "/cgi-bin/Pelnor/gmReq.cgi" : "/cgi-bin/Pelnor/GM_Task_Option.cgi";
        const fakenas::Handler served = nas.RouteOf(path);
        ASSERT_TRUE(served) << path;
        nas.Route(path, [served, counted, nth, &count, carried](const fakenas::RecordedRequest& r) {
            if (counted(r) && ++count == nth) {
                fakenas::FakeReply held = carried ? served(r) : fakenas::FakeReply();
                held.hang = !carried;
                held.held = carried;
                return held;
            }
            return served(r);
        });
    }
    // The NAS holds the first torrent it is sent, without an answer, and takes the later ones.
    void HoldFirstUpload()
    {
        const bool v3 = V3();
        HoldNth(
            [v3](const fakenas::RecordedRequest& r) {
                return v3 ? r.Param("operation") == "addTaskFile" : r.Param("todo") == "add";
            },
            1, m_nUploads);
    }
    // The NAS holds the `nth` link it is asked to add without an answer, and takes the others;
    // `carried` as HoldNth.
    void HoldLinkAdd(int nth, bool carried = false)
    {
        const bool v3 = V3();
        HoldNth(
            [v3](const fakenas::RecordedRequest& r) {
                return v3 ? r.Param("operation") == "addTaskUrl"
                          : r.Param("todo") == "add_http_ftp";
            },
            nth, m_nLinkAdds, carried);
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
        ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", kBTDialog), 90000)) << driver->Dump();
    }

    // The box that says `text` is answered with OK; `shot` names its picture.
    void AnswerOk(const std::string& text, const std::string& shot)
    {
        AnswerOk(AtspiQuery("label", text), shot);
    }
    void AnswerOk(const AtspiQuery& told, const std::string& shot)
    {
        AtspiNode box;
        ASSERT_TRUE(driver->WaitFor(told, 90000, &box)) << driver->Dump();
        driver->Screenshot("lost_adds_" + shot + "_" + (V3() ? "v3" : "v2") + ".png");
        ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", box.window))) << driver->Error();
        ASSERT_TRUE(driver->WaitGone(told, 30000)) << driver->Dump();
    }

    // The command's one box at its end: why it ended, then each link as what became of it.
    std::string EndBox(const std::string& why, const std::vector<std::string>& done,
                       const std::vector<std::string>& mayHave,
                       const std::vector<std::string>& notSent) const
    {
        const auto named = [](const std::vector<std::string>& links) {
            std::string text;
            for (const std::string& link : links)
                text += (text.empty() ? "\"" : ", \"") + link + "\"";
            return text;
        };
        return "\"Add\" on the NAS " + NasName() + ": " + why + "\n\nCarried out: " + named(done) +
               ".\n\nMay still be carried out, or may not have been, as its request had gone "
               "out: " +
               named(mayHave) +
               ".\n\nNot carried out, as its request was never sent: " + named(notSent) + ".";
    }

    int LinkAdds()
    {
        auto lock = nas.LockState();
        return m_nLinkAdds;
    }
    // How many of the NAS's tasks have each link, in the order of `links`.
    std::vector<int> TasksOfLinks(const std::vector<std::string>& links)
    {
        auto lock = nas.LockState();
        std::vector<int> counts;
        for (const std::string& link : links) {
            int n = 0;
            if (V3()) {
                for (const fakenas::V30Task& t : nas.State<fakenas::Protocol30Service>().tasks)
                    n += t.url == link;
            } else {
                for (const auto& t : nas.State<fakenas::LegacyTaskLists>().tasks)
                    n += t.url == link;
            }
            counts.push_back(n);
        }
        return counts;
    }

    // The generation's link dialog with these links typed, one a line: on 3.0 its options page
    // (where OK adds them), on 2.0 the dialog itself.
    void TypeLinks(const std::vector<std::string>& links)
    {
        std::string text;
        for (const std::string& link : links)
            text += (text.empty() ? "" : "\n") + link;
        ASSERT_TRUE(WaitUntil(
            [&] {
                const auto found = driver->Find(AtspiQuery("menu item", "Add").Nth(1));
                return !found.empty() && found[0].Enabled();
            },
            60s))
            << driver->Dump();
        ASSERT_TRUE(driver->Menu({"Task", "Add"})) << driver->Error();
        if (V3()) {
            ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", kAddV3), 90000)) << driver->Dump();
            ASSERT_TRUE(driver->TypeAfterLabel(kV3LinksLabel, text, kAddV3)) << driver->Error();
            ASSERT_TRUE(driver->WaitFor(
                AtspiQuery("label", "URL(s):" + std::to_string(links.size()), kAddV3), 90000))
                << driver->Dump();
            ASSERT_TRUE(driver->Click(AtspiQuery("push button", "Add", kAddV3))) << driver->Error();
            ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "OK", kAddV3).OnScreen(), 90000))
                << driver->Dump();
            return;
        }
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", kChooser), 90000)) << driver->Dump();
        ASSERT_TRUE(driver->Click(AtspiQuery("push button", "Next", kChooser))) << driver->Error();
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "OK", kAddV2).OnScreen(), 90000))
            << driver->Dump();
        ASSERT_TRUE(driver->TypeAfterLabel(kV2LinksLabel, text, kAddV2)) << driver->Error();
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "OK", kAddV2).Enabled(), 90000))
            << driver->Dump();
    }
    const char* LinkDialog() const { return V3() ? kAddV3 : kAddV2; }
    // OK in the link dialog; the 3.0 dialog back on its links page goes on to its options page
    // first.
    void ConfirmLinks()
    {
        if (V3() && driver->Exists(AtspiQuery("push button", "Add", kAddV3).OnScreen())) {
            ASSERT_TRUE(driver->Click(AtspiQuery("push button", "Add", kAddV3).OnScreen()))
                << driver->Error();
            ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "OK", kAddV3).OnScreen(), 90000))
                << driver->Dump();
        }
        ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", LinkDialog()).OnScreen()))
            << driver->Error();
    }
    // The links the dialog's box holds: the 3.0 dialog is back on the page they were typed on.
    void ExpectLinksHeld(const std::vector<std::string>& links)
    {
        ASSERT_TRUE(driver->WaitFor(
            AtspiQuery("push button", V3() ? "Add" : "OK", LinkDialog()).OnScreen(), 90000))
            << driver->Dump();
        std::string text;
        for (const std::string& link : links)
            text += (text.empty() ? "" : "\n") + link;
        AtspiNode box;
        ASSERT_TRUE(
            driver->EntryAfterLabel(V3() ? kV3LinksLabel : kV2LinksLabel, box, LinkDialog()))
            << driver->Dump();
        EXPECT_EQ(box.text, text);
        if (V3()) {
            EXPECT_TRUE(driver->Exists(
                AtspiQuery("label", "URL(s):" + std::to_string(links.size()), kAddV3).OnScreen()))
                << driver->Dump();
        }
    }

    // While the test holds the program's lock, the copies the window starts end at once: the
    // window stays without a connection until the test lets go (Release).
    void KillAndKeepProgramAway()
    {
        m_Held.emplace(LockPath());
        ASSERT_TRUE(m_Held->Open());
        server.Stop(SIGKILL);
        ASSERT_TRUE(WaitUntil([&] { return m_Held->Take(); }, 60s))
            << "a copy the window started took the lock first";
        ASSERT_TRUE(driver->WaitGone(NasRow(), 90000)) << driver->Dump();
    }
    // Free again: the window starts the program, which logs in and reads the NAS's lists.
    void Release()
    {
        m_Held.reset();
        ASSERT_TRUE(driver->WaitFor(NasRow(), 90000)) << driver->Dump();
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("table cell", "RSS").Containing(), 90000))
            << driver->Dump();
    }

private:
    int m_nUploads = 0;  // under the NAS's state lock
    int m_nLinkAdds = 0; // under the NAS's state lock
    std::optional<HeldLock> m_Held;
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

// Links typed while the window has no background program: OK says they were not added, the
// dialog stays (or comes back) holding them on the page they were typed on, and OK adds them once
// the window has the program and the NAS back.
TEST_P(LostConnectionAdds, LinksTypedWithNoProgramComeBackInTheirDialogAndAreAddedOnceConnected)
{
    const std::vector<std::string> links = {"http://files.lan/first.iso",
                                            "http://files.lan/second.iso"};
    ASSERT_NO_FATAL_FAILURE(TypeLinks(links));
    ASSERT_NO_FATAL_FAILURE(KillAndKeepProgramAway());
    ASSERT_NO_FATAL_FAILURE(ConfirmLinks());
    ASSERT_NO_FATAL_FAILURE(
        AnswerOk(AtspiQuery("label", "\"Add\" was not carried out on the NAS ").Containing(),
                 "links_no_program"));
    ASSERT_NO_FATAL_FAILURE(ExpectLinksHeld(links));
    EXPECT_EQ(TasksOfLinks(links), (std::vector<int>{0, 0}));

    ASSERT_NO_FATAL_FAILURE(Release());
    ASSERT_NO_FATAL_FAILURE(ConfirmLinks());
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", LinkDialog()), 90000)) << driver->Dump();
    EXPECT_TRUE(WaitUntil(
        [&] {
            return TasksOfLinks(links) == std::vector<int>{1, 1};
        },
        90s))
        << "the links never reached the NAS";
    EXPECT_EQ(gui.Stop(), 0);
}

// The program ends while the NAS works on the third of five links: the box names the two added,
// the third, which may or may not have been, and the two never sent; the dialog holds those, and
// OK adds just those once the window has the program back: no link twice.
TEST_P(LostConnectionAdds, LinksALostConnectionCutShortComeBackWithoutThoseAlreadySent)
{
    ASSERT_NO_FATAL_FAILURE(HoldLinkAdd(3));
    std::vector<std::string> links;
    for (int i = 1; i <= 5; ++i)
        links.push_back("http://files.lan/part" + std::to_string(i) + ".bin");
    ASSERT_NO_FATAL_FAILURE(TypeLinks(links));
    ASSERT_NO_FATAL_FAILURE(ConfirmLinks());
    ASSERT_TRUE(WaitUntil([&] { return LinkAdds() == 3; }, 90s)) << LinkAdds() << " adds";
    ASSERT_NO_FATAL_FAILURE(KillAndKeepProgramAway());
    ASSERT_NO_FATAL_FAILURE(AnswerOk(EndBox("the connection to the background program "
                                            "TrevloServer was lost before the NAS answered.",
                                            {links[0], links[1]}, {links[2]}, {links[3], links[4]}),
                                     "links_cut_short"));
    ASSERT_NO_FATAL_FAILURE(ExpectLinksHeld({links[3], links[4]}));

    ASSERT_NO_FATAL_FAILURE(Release());
    ASSERT_NO_FATAL_FAILURE(ConfirmLinks());
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", LinkDialog()), 90000)) << driver->Dump();
    // The third was held by the NAS and never added.
    const std::vector<int> once = {1, 1, 0, 1, 1};
    EXPECT_TRUE(WaitUntil([&] { return TasksOfLinks(links) == once; }, 90s));
    EXPECT_EQ(TasksOfLinks(links), once);
    EXPECT_EQ(LinkAdds(), 5);
    EXPECT_EQ(gui.Stop(), 0);
}

// A setting changed while the window has no background program: OK says it was not carried out,
// the dialog stays showing what was set, and OK sets it once the window has the program back.
TEST_P(LostConnectionAdds, ASettingTheWindowCouldNotSendStaysInItsDialogAndIsSetOnceConnected)
{
    AtspiNode row;
    ASSERT_TRUE(driver->WaitFor(NasRow(), 90000, &row)) << driver->Dump();
    ASSERT_TRUE(driver->SelectRow(AtspiQuery("tree table"), row.name)) << driver->Error();
    ASSERT_TRUE(WaitUntil(
        [&] {
            return driver->Menu({"NAS", "Set Config"});
        },
        60s))
        << driver->Error();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "OK", kSettings).Enabled(), 90000))
        << driver->Dump();
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "BT", kSettings))) << driver->Error();
    if (!V3()) {
        const AtspiQuery tab = AtspiQuery("page tab", "Connection", kSettings).OnScreen();
        ASSERT_TRUE(driver->WaitFor(tab, 90000)) << driver->Dump();
        ASSERT_TRUE(driver->SelectChild(tab)) << driver->Error();
    }
    // Below the end of the NAS's port range, which the 2.0 pages check the beginning against.
    const std::string typed = V3() ? "7000" : "6800";
    ASSERT_TRUE(driver->TypeAfterLabel(kPortLabel, typed, kSettings)) << driver->Error();

    ASSERT_NO_FATAL_FAILURE(KillAndKeepProgramAway());
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kSettings))) << driver->Error();
    ASSERT_NO_FATAL_FAILURE(
        AnswerOk(AtspiQuery("label", "\"Set Config\" was not carried out on the NAS ").Containing(),
                 "settings"));
    ASSERT_TRUE(driver->Exists(AtspiQuery("window", kSettings))) << driver->Dump();
    AtspiNode port;
    ASSERT_TRUE(driver->EntryAfterLabel(kPortLabel, port, kSettings)) << driver->Dump();
    EXPECT_EQ(port.text, typed);

    ASSERT_NO_FATAL_FAILURE(Release());
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kSettings))) << driver->Error();
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", kSettings), 90000)) << driver->Dump();
    const auto portSet = [&] {
        auto lock = nas.LockState();
        if (V3())
            return nas.State<fakenas::Protocol30Service>().settings["portFrom"] == typed;
        return nas.State<fakenas::LegacyService>().settings["BT/Port_Range_From"] == typed;
    };
    EXPECT_TRUE(WaitUntil(portSet, 90s)) << "the setting never reached the NAS";
    EXPECT_FALSE(driver->Exists(AtspiQuery("label", "carried out on the NAS").Containing()))
        << driver->Dump();
    EXPECT_EQ(gui.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Generations, LostConnectionAdds, ::testing::Values("2.0", "3.0"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string("V") + info.param[0] + info.param[2];
                         });

// The user stops the wait, not the connection: on one generation, as the road is the same.
class StoppedAdds : public LostConnectionAdds {};

// The user stops the wait while the NAS works on the second of three links: the box names the
// first as added, the second as maybe added and the third as never sent; the dialog holds the
// third on the page it was typed on, and OK adds just that: no link twice.
TEST_P(StoppedAdds, LinksAStoppedWaitCutShortAreToldAndThoseNotSentComeBack)
{
    ASSERT_NO_FATAL_FAILURE(HoldLinkAdd(2, true));
    std::vector<std::string> links;
    for (int i = 1; i <= 3; ++i)
        links.push_back("http://files.lan/part" + std::to_string(i) + ".bin");
    ASSERT_NO_FATAL_FAILURE(TypeLinks(links));
    ASSERT_NO_FATAL_FAILURE(ConfirmLinks());
    ASSERT_TRUE(WaitUntil([&] { return LinkAdds() == 2; }, trevlo::test::kExpectedWithin))
        << LinkAdds() << " adds";
    const AtspiQuery stop("push button", "Stop", "Please wait...");
    ASSERT_TRUE(driver->WaitFor(stop, 90000)) << driver->Dump();
    ASSERT_TRUE(driver->Click(stop)) << driver->Error();
    ASSERT_NO_FATAL_FAILURE(AnswerOk(
        EndBox("the wait for the answers was stopped.", {links[0]}, {links[1]}, {links[2]}),
        "links_stopped"));
    ASSERT_NO_FATAL_FAILURE(ExpectLinksHeld({links[2]}));

    nas.ReleaseHeld();
    ASSERT_NO_FATAL_FAILURE(ConfirmLinks());
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", LinkDialog()), 90000)) << driver->Dump();
    const std::vector<int> once = {1, 1, 1};
    EXPECT_TRUE(
        WaitUntil([&] { return TasksOfLinks(links) == once; }, trevlo::test::kExpectedWithin));
    EXPECT_EQ(LinkAdds(), 3);
    EXPECT_FALSE(driver->Exists(AtspiQuery("label", "\"Add\" on the NAS ").Containing()))
        << driver->Dump();
    EXPECT_EQ(gui.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Generations, StoppedAdds, ::testing::Values("3.0"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string("V") + info.param[0] + info.param[2];
                         });

} // namespace
} // namespace trevlo::test
