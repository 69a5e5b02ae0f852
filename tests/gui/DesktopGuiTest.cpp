// The program on the desktop, end to end: a torrent file handed over by a second start, links
// and torrent files dragged onto the window or the drop area from another program, the drop
// area's switch, and the interface language chosen from the menu.
#include "tests/fakenas/FakeNas.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/LegacyTaskLists.h"
#include "tests/fakenas/LegacyTaskOptions.h"
#include "tests/support/AtspiDriver.h"
#include "tests/support/GuiProcess.h"
#include "tests/support/ServerProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using trevlo::fakenas::FakeNas;
using trevlo::fakenas::LegacyService;
using trevlo::fakenas::LegacyTaskLists;
using trevlo::test::AtspiDriver;
using trevlo::test::AtspiQuery;

const char kBTDialog[] = "Add new BT task";
const char kDropArea[] = "Trevlo Drop Area";
// The middle of the drag source's window: below the main window, so it covers no target.
constexpr int kSourceX = 620;
constexpr int kSourceY = 781;

// The helper that drags text or files from a window of its own, ended with the test.
class DragSource {
public:
    DragSource(const std::string& kind, const std::vector<std::string>& items)
    {
        std::vector<std::string> args{TREVLO_DRAG_SOURCE_BINARY, kind};
        args.insert(args.end(), items.begin(), items.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
    }
    ~DragSource()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    DragSource(const DragSource&) = delete;
    DragSource& operator=(const DragSource&) = delete;
    // Started and its window up.
    bool WaitReady()
    {
        if (m_pid <= 0)
            return false;
        AtspiDriver source(m_pid);
        return source.WaitForProgram() &&
               source.WaitFor(AtspiQuery("window", "Drag Source").OnScreen(), 30000);
    }

private:
    pid_t m_pid = -1;
};

class DesktopGui : public ::testing::Test {
protected:
    // `downloading`: the NAS has one torrent at 40 % downloading at 300 KB/s.
    void StartAll(bool downloading = false)
    {
        trevlo::fakenas::InstallLegacyTaskOptions(nas);
        {
            auto lock = nas.LockState();
            LegacyService& service = nas.State<LegacyService>();
            service.version = "2.0";
            LegacyTaskLists& lists = nas.State<LegacyTaskLists>();
            lists.sessionId = service.sessionId;
            if (downloading) {
                LegacyTaskLists::Task task = trevlo::fakenas::MakeV2Task(1, "Album", true);
                for (auto& [name, value] : task.elements)
                    if (name == "DL_Rate")
                        value = "307200";
                    else if (name == "Progress")
                        value = "40";
                lists.tasks.push_back(task);
            }
        }
        ASSERT_TRUE(nas.Start());
        ASSERT_TRUE(server.Start());
        const uint32_t port = server.WaitListening();
        ASSERT_NE(port, 0u) << server.ReadStderr();
        std::string error;
        ASSERT_TRUE(trevlo::test::AddNasToServer(port, "127.0.0.1", nas.Port(), "admin", "secret",
                                                 false, &error))
            << error;
        StartGui();
    }

    void StartGui()
    {
        const pid_t pid = gui.Start();
        ASSERT_GT(pid, 0);
        driver = std::make_unique<AtspiDriver>(pid);
        ASSERT_TRUE(driver->WaitForProgram()) << driver->Error();
    }

    void WaitForNasInTree()
    {
        const std::string address = "[127.0.0.1:" + std::to_string(nas.Port()) + "]";
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("table cell", address).Containing(), 60000))
            << driver->Dump();
    }

    std::string WriteTorrent(const std::string& name)
    {
        const std::string path = server.TempFolder() + "/" + name;
        std::ofstream(path, std::ios::binary)
            << "d4:infod6:lengthi1e4:name4:a.iso12:piece lengthi1e6:pieces0:ee";
        return path;
    }

    bool NasHasTask(const std::function<bool(const LegacyTaskLists::Task&)>& want)
    {
        return trevlo::test::WaitUntil(
            [&] {
                auto lock = nas.LockState();
                for (const auto& t : nas.State<LegacyTaskLists>().tasks)
                    if (want(t))
                        return true;
                return false;
            },
            30s);
    }

    static bool Named(const LegacyTaskLists::Task& t, const std::string& name)
    {
        return t.Find("Name") && *t.Find("Name") == name;
    }

    void TearDown() override
    {
        if (driver && HasFailure())
            driver->Screenshot(std::string("desktop_failure_") +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                               ".png");
        driver.reset();
    }

    FakeNas nas;
    trevlo::test::ServerProcess server;
    trevlo::test::GuiProcess gui{server};
    std::unique_ptr<AtspiDriver> driver;
};

TEST_F(DesktopGui, ATorrentHandedOverByASecondStartIsAddedToTheSelectedNas)
{
    StartAll();
    WaitForNasInTree();
    const std::string torrent = WriteTorrent("Handed Over.torrent");
    const pid_t second = gui.Start({torrent}, false);
    ASSERT_GT(second, 0);
    EXPECT_EQ(trevlo::test::WaitChildExit(second, 30s), 0) << "a second start only hands over";

    // The tray worker offers it within a second, whether or not the desktop has a tray.
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", kBTDialog), 30000)) << driver->Dump();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "OK", kBTDialog), 5000));
    driver->Screenshot("desktop_handed_over_torrent.png");
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kBTDialog))) << driver->Error();
    EXPECT_TRUE(driver->WaitGone(AtspiQuery("window", kBTDialog), 30000));
    EXPECT_TRUE(NasHasTask([](const LegacyTaskLists::Task& t) {
        return t.bitTorrent && Named(t, "Handed Over");
    }));
    EXPECT_EQ(gui.Stop(), 0);
}

TEST_F(DesktopGui, ALinkDraggedOntoTheDropAreaBecomesAnAddRequest)
{
    StartAll();
    WaitForNasInTree();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", kDropArea).OnScreen(), 30000))
        << driver->Dump();
    DragSource source("text", {"http://files.lan/Dropped.iso"});
    ASSERT_TRUE(source.WaitReady());
    ASSERT_TRUE(driver->MouseDrag(kSourceX, kSourceY, AtspiQuery("window", kDropArea)))
        << driver->Error();

    const char kUrlDialog[] = "Add new FTP/HTTP/Magnet task";
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", kUrlDialog), 30000)) << driver->Dump();
    driver->Screenshot("desktop_dropped_link.png");
    ASSERT_TRUE(trevlo::test::WaitUntil(
        [&] {
            const auto found = driver->Find(AtspiQuery("push button", "OK", kUrlDialog));
            return !found.empty() && found[0].Enabled();
        },
        10s))
        << driver->Dump();
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kUrlDialog))) << driver->Error();
    EXPECT_TRUE(driver->WaitGone(AtspiQuery("window", kUrlDialog), 30000));
    EXPECT_TRUE(NasHasTask(
        [](const LegacyTaskLists::Task& t) { return !t.bitTorrent && Named(t, "Dropped.iso"); }));
    EXPECT_EQ(gui.Stop(), 0);
}

TEST_F(DesktopGui, ATorrentFileDraggedOntoTheWindowGetsTheTorrentDialog)
{
    StartAll();
    WaitForNasInTree();
    const std::string torrent = WriteTorrent("Dragged.torrent");
    DragSource source("files", {torrent});
    ASSERT_TRUE(source.WaitReady());
    ASSERT_TRUE(driver->MouseDrag(kSourceX, kSourceY, AtspiQuery("tree table").OnScreen()))
        << driver->Error();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", kBTDialog), 30000)) << driver->Dump();
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kBTDialog))) << driver->Error();
    EXPECT_TRUE(driver->WaitGone(AtspiQuery("window", kBTDialog), 30000));
    EXPECT_TRUE(NasHasTask([](const LegacyTaskLists::Task& t) {
        return t.bitTorrent && Named(t, "Dragged");
    }));
    EXPECT_EQ(gui.Stop(), 0);
}

TEST_F(DesktopGui, TheDropAreaShowsAndHidesWithItsSettingAndOpensTheTrayMenu)
{
    StartAll(true);
    WaitForNasInTree();
    const AtspiQuery area = AtspiQuery("window", kDropArea).OnScreen();
    ASSERT_TRUE(driver->WaitFor(area, 30000)) << driver->Dump();
    driver->Screenshot("desktop_drop_area.png");

    // A right click on it opens the tray menu, whose first item hides the shown frame.
    ASSERT_TRUE(driver->MouseClick(AtspiQuery("window", kDropArea), true)) << driver->Error();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("menu item", "Hide Trevlo").OnScreen(), 10000))
        << driver->Dump();
    EXPECT_TRUE(driver->Exists(AtspiQuery("check menu item", "Enable Drop Area").OnScreen()));
    driver->Screenshot("desktop_tray_menu.png");
    ASSERT_TRUE(driver->Key("Escape"));

    ASSERT_TRUE(driver->Menu({"NAS", "Enable Drop Area"})) << driver->Error();
    EXPECT_TRUE(driver->WaitGone(area, 10000)) << driver->Dump();
    // Kept off for the next start.
    ASSERT_EQ(gui.Stop(), 0);
    StartGui();
    WaitForNasInTree();
    std::this_thread::sleep_for(2s);
    EXPECT_FALSE(driver->Exists(area));
    ASSERT_TRUE(driver->Menu({"NAS", "Enable Drop Area"})) << driver->Error();
    EXPECT_TRUE(driver->WaitFor(area, 10000)) << driver->Dump();
    // The NAS downloads: the graph of its rate within a second or two.
    std::this_thread::sleep_for(3s);
    driver->Screenshot("desktop_drop_area_graph.png");
    // gui.Stop() ends the first copy only; this one goes with the test's GuiProcess.
}

TEST_F(DesktopGui, TheChosenLanguageChangesTheMenusAfterTheRestart)
{
    StartAll();
    WaitForNasInTree();
    ASSERT_TRUE(driver->Menu({"Help", "Language", "Deutsch"})) << driver->Error();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "No"), 10000)) << driver->Dump();
    // "No": no restart now, the choice waits for the next start.
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "No"))) << driver->Error();
    EXPECT_TRUE(driver->Exists(AtspiQuery("menu", "Help")));
    ASSERT_EQ(gui.Stop(), 0);

    StartGui();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("menu", "Hilfe"), 30000)) << driver->Dump();
    EXPECT_TRUE(driver->Exists(AtspiQuery("menu", "Aufgabe")));
    EXPECT_TRUE(driver->Exists(AtspiQuery("menu item", "Hinzufügen")));
    EXPECT_FALSE(driver->Exists(AtspiQuery("menu", "Help")));
    driver->Screenshot("desktop_language_german.png");
    // Back to English through the German menu.
    ASSERT_TRUE(driver->Menu({"Hilfe", "Sprache", "English"})) << driver->Error();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "No"), 10000)) << driver->Dump();
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "No"))) << driver->Error();
}

} // namespace
