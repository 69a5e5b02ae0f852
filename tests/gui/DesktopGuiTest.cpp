// The program on the desktop, end to end: a torrent file handed over by a second start, links
// and torrent files dragged onto the window or the drop area from another program, the drop
// area's switch, and the interface language chosen from the menu.
#include "tests/fakenas/FakeNas.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/LegacyTaskLists.h"
#include "tests/fakenas/LegacyTaskOptions.h"
#include "tests/fakenas/Protocol30Service.h"
#include "tests/support/DragSourceProgram.h"
#include "tests/support/NasGuiSession.h"
#include "tests/support/ProgramBinaries.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using trevlo::fakenas::FakeNas;
using trevlo::fakenas::LegacyService;
using trevlo::fakenas::LegacyTaskLists;
using trevlo::fakenas::Protocol30Service;
using trevlo::test::AtspiBox;
using trevlo::test::AtspiDriver;
using trevlo::test::AtspiQuery;
using trevlo::test::DragSource;
using trevlo::test::kSourceX;
using trevlo::test::kSourceY;

const char kBTDialog[] = "Add new BT task";
const char kDropArea[] = "Trevlo Drop Area";
const char kUrlDialog[] = "Add new FTP/HTTP/Magnet task";

// Writes a 24-bit picture of 80 x 40 pixels: `background` all round a 40 x 20 block of blue in
// its middle.
void WriteDropAreaPicture(const std::string& path, uint8_t red, uint8_t green, uint8_t blue)
{
    constexpr int kWidth = 80, kHeight = 40, kRow = kWidth * 3;
    std::string bytes;
    auto u16 = [&](uint32_t v) { bytes += char(v & 0xFF), bytes += char((v >> 8) & 0xFF); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    bytes += "BM";
    u32(54 + kRow * kHeight);
    u32(0);
    u32(54);
    u32(40);
    u32(kWidth);
    u32(kHeight);
    u16(1);
    u16(24);
    u32(0);
    u32(kRow * kHeight);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool block = x >= 20 && x < 60 && y >= 10 && y < 30;
            bytes += char(block ? 255 : blue);
            bytes += char(block ? 0 : green);
            bytes += char(block ? 0 : red);
        }
    std::ofstream(path, std::ios::binary) << bytes;
}

// The size ("WxH") of the shape the drop area's window is cut to; empty when it has none.
std::string DropAreaShape()
{
    std::string out;
    if (FILE* pipe = popen("xwininfo -shape -name 'Trevlo Drop Area' 2>/dev/null", "r")) {
        char line[512];
        while (fgets(line, sizeof line, pipe)) {
            const std::string text = line;
            const std::string key = "Window shape extents:";
            const size_t at = text.find(key);
            if (at == std::string::npos)
                continue;
            std::istringstream rest(text.substr(at + key.size()));
            rest >> out;
            out = out.substr(0, out.find('+'));
        }
        pclose(pipe);
    }
    return out;
}

class DesktopGui : public ::testing::Test, protected trevlo::test::NasGuiSession {
protected:
    DesktopGui() : NasGuiSession("desktop_failure") {}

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
        StartServerAndGui();
    }

    // A NAS of generation 3.0 with a site account of its own.
    void StartAllV3()
    {
        trevlo::fakenas::InstallLegacyService(nas);
        trevlo::fakenas::InstallProtocol30Service(nas);
        {
            auto lock = nas.LockState();
            nas.State<LegacyService>().version = "3.0";
            nas.State<Protocol30Service>().accounts.push_back(
                {7, "files.example", "bob", "pw", true});
        }
        StartServerAndGui();
    }

    void StartServerAndGui() { NasGuiSession::StartAll(); }

    std::string WriteTorrent(const std::string& name)
    {
        const std::string path = server.TempFolder() + "/" + name;
        // The torrent names its one file after itself, as a NAS names the task.
        const std::string title = name.substr(0, name.rfind('.'));
        std::ofstream(path, std::ios::binary) << "d4:infod6:lengthi1e4:name" << title.size() << ":"
                                              << title << "12:piece lengthi1e6:pieces0:ee";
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
            trevlo::test::kExpectedWithin);
    }

    static bool Named(const LegacyTaskLists::Task& t, const std::string& name)
    {
        return t.Find("Name") && *t.Find("Name") == name;
    }

    // Everything started, then what `source` carries dragged onto the drop area.
    void StartAndDragOntoDropArea(DragSource& source)
    {
        StartAll();
        WaitForNasInTree();
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", kDropArea).OnScreen(), 30000))
            << driver->Dump();
        ASSERT_TRUE(source.WaitReady());
        ASSERT_TRUE(driver->MouseDrag(kSourceX, kSourceY, AtspiQuery("window", kDropArea)))
            << driver->Error();
    }

    // OK in the link dialog: its link becomes the NAS's task `name`, and the refused long link
    // (named "Long...") none.
    void OkAddsOnly(const std::string& name)
    {
        ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kUrlDialog))) << driver->Error();
        EXPECT_TRUE(driver->WaitGone(AtspiQuery("window", kUrlDialog), 30000));
        EXPECT_TRUE(NasHasTask(
            [&](const LegacyTaskLists::Task& t) { return !t.bitTorrent && Named(t, name); }));
        auto lock = nas.LockState();
        for (const auto& t : nas.State<LegacyTaskLists>().tasks)
            EXPECT_FALSE(t.Find("Name") && t.Find("Name")->find("Long") != std::string::npos);
    }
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
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "OK", kBTDialog), 60000));
    driver->Screenshot("desktop_handed_over_torrent.png");
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kBTDialog))) << driver->Error();
    EXPECT_TRUE(driver->WaitGone(AtspiQuery("window", kBTDialog), 30000));
    EXPECT_TRUE(NasHasTask(
        [](const LegacyTaskLists::Task& t) { return t.bitTorrent && Named(t, "Handed Over"); }));
    EXPECT_EQ(gui.Stop(), 0);
}

TEST_F(DesktopGui, ALinkDraggedOntoTheDropAreaBecomesAnAddRequest)
{
    DragSource source("text", {"http://files.lan/Dropped.iso"});
    ASSERT_NO_FATAL_FAILURE(StartAndDragOntoDropArea(source));

    ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", kUrlDialog), 30000)) << driver->Dump();
    driver->Screenshot("desktop_dropped_link.png");
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "OK", kUrlDialog).Enabled(), 60000))
        << driver->Dump();
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kUrlDialog))) << driver->Error();
    EXPECT_TRUE(driver->WaitGone(AtspiQuery("window", kUrlDialog), 30000));
    EXPECT_TRUE(NasHasTask(
        [](const LegacyTaskLists::Task& t) { return !t.bitTorrent && Named(t, "Dropped.iso"); }));
    EXPECT_EQ(gui.Stop(), 0);
}

// The link dialog's entry would cut a link of 70,017 bytes to 65,534 and add another link: the
// drop refuses it before any dialog, says so with its length, and the next link goes on.
TEST_F(DesktopGui, ALinkTooLongForTheDialogDraggedOntoTheDropAreaIsRefusedWithItsLength)
{
    const std::string head = "http://files.lan/Long";
    const std::string tooLong = head + std::string(70017 - head.size(), 'x');
    DragSource source("text", {tooLong + "\nhttp://files.lan/After.iso"});
    ASSERT_NO_FATAL_FAILURE(StartAndDragOntoDropArea(source));

    const AtspiQuery told("label", "A link of 70017 bytes is too long, and was not added: Trevlo "
                                   "takes links of at most 65534 bytes. The link begins \"" +
                                       head + std::string(80 - head.size(), 'x') + "...\".");
    trevlo::test::AtspiNode box;
    ASSERT_TRUE(driver->WaitFor(told, 30000, &box)) << driver->Dump();
    driver->Screenshot("desktop_dropped_link_too_long.png");
    EXPECT_FALSE(driver->Exists(AtspiQuery("window", kUrlDialog))) << "no dialog for it";
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", box.window))) << driver->Error();

    // The next link of the drop gets its dialog, and only it reaches the NAS.
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "OK", kUrlDialog).Enabled(), 30000))
        << driver->Dump();
    trevlo::test::AtspiNode url;
    ASSERT_TRUE(driver->EntryAfterLabel("URL", url, kUrlDialog)) << driver->Dump();
    EXPECT_EQ(url.text, "http://files.lan/After.iso");
    ASSERT_NO_FATAL_FAILURE(OkAddsOnly("After.iso"));
    EXPECT_EQ(gui.Stop(), 0);
}

// The link dialog's entry would cut a longer text to 65,534 bytes: a too long link pasted into it
// with the middle button (the desktop's selection) or dragged into it is refused whole, with its
// length, and the link it held stays as it was.
TEST_F(DesktopGui, ALinkTooLongPastedWithTheMiddleButtonOrDraggedIntoTheLinkEntryIsRefused)
{
    const std::string held = "http://files.lan/Held.iso";
    {
        DragSource source("text", {held});
        ASSERT_NO_FATAL_FAILURE(StartAndDragOntoDropArea(source));
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "OK", kUrlDialog).Enabled(), 30000))
            << driver->Dump();
    }
    const std::string head = "http://files.lan/Long";
    const std::string tooLong = head + std::string(70017 - head.size(), 'x');
    const auto refused = [&](size_t bytes, const std::string& shot) {
        const AtspiQuery told = AtspiQuery("label", "A link of " + std::to_string(bytes) +
                                                        " bytes is too long, and was not added: "
                                                        "Trevlo takes links of at most 65534 "
                                                        "bytes.")
                                    .Containing();
        trevlo::test::AtspiNode box;
        ASSERT_TRUE(driver->WaitFor(told, 30000, &box)) << driver->Dump();
        driver->Screenshot(shot);
        ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", box.window))) << driver->Error();
        ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", box.window), 30000));
        trevlo::test::AtspiNode url;
        ASSERT_TRUE(driver->EntryAfterLabel("URL", url, kUrlDialog)) << driver->Dump();
        EXPECT_EQ(url.text, held);
    };
    {
        // The selection is taken once the dialog has selected its own link.
        DragSource selection("primary", {tooLong});
        ASSERT_TRUE(selection.WaitReady());
        ASSERT_TRUE(driver->MiddleClickAfterLabel("URL", kUrlDialog)) << driver->Error();
        ASSERT_NO_FATAL_FAILURE(
            refused(tooLong.size() + held.size(), "desktop_middle_click_long.png"));
    }
    {
        // A synthetic drag on a loaded machine can end before it reaches the entry (the source
        // sees it cancelled, and nothing is dropped): then it is dragged again. A drop that lands
        // and is taken shows no box, and fails below all the same.
        const AtspiQuery told =
            AtspiQuery("label", "A link of " + std::to_string(tooLong.size() + held.size()) +
                                    " bytes is too long")
                .Containing();
        for (int attempt = 0; attempt < 3 && !driver->Exists(told); ++attempt) {
            DragSource source("text", {tooLong});
            ASSERT_TRUE(source.WaitReady());
            ASSERT_TRUE(driver->MouseDragAfterLabel(kSourceX, kSourceY, "URL", kUrlDialog))
                << driver->Error();
            if (driver->WaitFor(told, 30000))
                break;
            trevlo::test::AtspiNode url;
            ASSERT_TRUE(driver->EntryAfterLabel("URL", url, kUrlDialog)) << driver->Dump();
            ASSERT_EQ(url.text, held) << "a too long link was taken";
        }
        ASSERT_NO_FATAL_FAILURE(
            refused(tooLong.size() + held.size(), "desktop_dragged_in_long.png"));
    }
    ASSERT_NO_FATAL_FAILURE(OkAddsOnly("Held.iso"));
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
    EXPECT_TRUE(NasHasTask(
        [](const LegacyTaskLists::Task& t) { return t.bitTorrent && Named(t, "Dragged"); }));
    EXPECT_EQ(gui.Stop(), 0);
}

TEST_F(DesktopGui, ATorrentDraggedOntoTheWindowForA30NasOffersTheNasFoldersAndAccounts)
{
    StartAllV3();
    WaitForNasInTree();
    const std::string torrent = WriteTorrent("Dragged3.torrent");
    DragSource source("files", {torrent});
    ASSERT_TRUE(source.WaitReady());
    ASSERT_TRUE(driver->MouseDrag(kSourceX, kSourceY, AtspiQuery("tree table").OnScreen()))
        << driver->Error();
    const char kAddV3[] = "Add BT/HTTP/FTP/RapidShare/Magnet Tasks";
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", kAddV3), 30000)) << driver->Dump();
    // The dialog opens on its options page, whose lists come from the NAS.
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "OK", kAddV3).OnScreen(), 30000))
        << driver->Dump();
    ASSERT_TRUE(trevlo::test::WaitUntil(
        [&] {
            return driver->ChooseAfterLabel("Move the completed downloads to:", "Public", kAddV3);
        },
        trevlo::test::kExpectedWithin))
        << driver->Dump();
    const AtspiQuery credentials = AtspiQuery("check box", "Use credentials", kAddV3).OnScreen();
    ASSERT_TRUE(driver->Click(credentials)) << driver->Error();
    EXPECT_TRUE(driver->ChooseAfterLabel("Account:", "bob - files.example", kAddV3))
        << driver->Dump();
    driver->Screenshot("desktop_dragged_torrent_v3.png");
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kAddV3).OnScreen()))
        << driver->Error();
    EXPECT_TRUE(driver->WaitGone(AtspiQuery("window", kAddV3), 30000));
    EXPECT_TRUE(trevlo::test::WaitUntil(
        [&] {
            auto lock = nas.LockState();
            for (const auto& t : nas.State<Protocol30Service>().tasks)
                if (t.torrentFile == "Dragged3.torrent")
                    return t.moveFolder == "Public";
            return false;
        },
        trevlo::test::kExpectedWithin));
    EXPECT_EQ(gui.Stop(), 0);
}

TEST_F(DesktopGui, TheDropAreaShowsAndHidesWithItsSettingAndOpensTheTrayMenu)
{
    StartAll(true);
    WaitForNasInTree();
    const AtspiQuery area = AtspiQuery("window", kDropArea).OnScreen();
    ASSERT_TRUE(driver->WaitFor(area, 30000)) << driver->Dump();
    driver->Screenshot("desktop_drop_area.png");

    // A right click on it opens the tray menu. This desktop has no tray, which alone could bring
    // a hidden frame back: the menu offers no "Hide Trevlo", so turning the drop area off can
    // never leave the user without a window.
    ASSERT_TRUE(driver->MouseClick(AtspiQuery("window", kDropArea), true)) << driver->Error();
    ASSERT_TRUE(
        driver->WaitFor(AtspiQuery("check menu item", "Enable Drop Area").OnScreen(), 60000))
        << driver->Dump();
    EXPECT_TRUE(driver->Exists(AtspiQuery("menu item", "Add Download Task").OnScreen()));
    EXPECT_FALSE(driver->Exists(AtspiQuery("menu item", "Hide Trevlo")));
    driver->Screenshot("desktop_tray_menu.png");
    ASSERT_TRUE(driver->Key("Escape"));

    ASSERT_TRUE(driver->Menu({"NAS", "Enable Drop Area"})) << driver->Error();
    EXPECT_TRUE(driver->WaitGone(area, 60000)) << driver->Dump();
    // Kept off for the next start.
    ASSERT_EQ(gui.Stop(), 0);
    StartGui();
    WaitForNasInTree();
    // The frame shows the area (or not) as its event loop starts, long before the tree has the
    // NAS from the server.
    EXPECT_FALSE(driver->Exists(area));
    ASSERT_TRUE(driver->Menu({"NAS", "Enable Drop Area"})) << driver->Error();
    EXPECT_TRUE(driver->WaitFor(area, 60000)) << driver->Dump();
    // The NAS downloads: the graph of its rate within a second or two.
    std::this_thread::sleep_for(3s);
    driver->Screenshot("desktop_drop_area_graph.png");
    // gui.Stop() ends the first copy only; this one goes with the test's GuiProcess.
}

TEST_F(DesktopGui, CheckForUpdatesAnswersInABoxWhereNoNotificationServiceRuns)
{
    // The session bus here has no notification service, and the server knows no release host:
    // nothing could be checked, and the user is told so (never that nothing is newer).
    StartAll();
    WaitForNasInTree();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", kDropArea).OnScreen(), 30000))
        << driver->Dump();
    ASSERT_TRUE(driver->MouseClick(AtspiQuery("window", kDropArea), true)) << driver->Error();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("menu item", "Check for Updates").OnScreen(), 60000))
        << driver->Dump();
    ASSERT_TRUE(driver->Click(AtspiQuery("menu item", "Check for Updates"))) << driver->Error();
    trevlo::test::AtspiNode answer;
    const AtspiQuery told("label", "Could not check for updates: no release host is set (the "
                                   "setting \"ReleaseHost\" of TrevloServer).");
    ASSERT_TRUE(driver->WaitFor(told, 30000, &answer)) << driver->Dump();
    driver->Screenshot("desktop_update_not_checked_box.png");
    EXPECT_FALSE(driver->Exists(AtspiQuery("label", "No update available.")));
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", answer.window))) << driver->Error();
    EXPECT_TRUE(driver->WaitGone(told));
    EXPECT_EQ(gui.Stop(), 0);
}

TEST_F(DesktopGui, TheDropAreaCutsAwayTheColourOfItsPicturesTopLeftPixel)
{
    // The user's own picture, beside the place the program starts from, on a green background.
    const std::string folder = server.TempFolder() + "/pictures";
    std::filesystem::create_directories(folder);
    WriteDropAreaPicture(folder + "/DropArea.bmp", 0, 128, 0);
    gui.SetWorkingDirectory(folder);
    StartAll();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", kDropArea).OnScreen(), 30000))
        << driver->Dump();
    // Only the blue block is left of the window.
    EXPECT_TRUE(trevlo::test::WaitUntil([] { return DropAreaShape() == "40x20"; },
                                        trevlo::test::kExpectedWithin))
        << "shape: " << DropAreaShape();
    driver->Screenshot("desktop_drop_area_own_picture.png");
    EXPECT_EQ(gui.Stop(), 0);
}

TEST_F(DesktopGui, TheChosenLanguageChangesTheMenusAfterTheRestart)
{
    StartAll();
    WaitForNasInTree();
    ASSERT_TRUE(driver->Menu({"Help", "Language", "Deutsch"})) << driver->Error();
    // The question's buttons say what each does.
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "Restart Later"), 60000))
        << driver->Dump();
    EXPECT_TRUE(driver->Exists(AtspiQuery("push button", "Restart Now")));
    EXPECT_TRUE(driver->Exists(AtspiQuery("push button", "Cancel")));
    driver->Screenshot("desktop_restart_question.png");
    // "Restart Later": no restart now, the choice waits for the next start.
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "Restart Later"))) << driver->Error();
    EXPECT_TRUE(driver->Exists(AtspiQuery("menu", "Help")));
    ASSERT_EQ(gui.Stop(), 0);

    StartGui();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("menu", "Hilfe"), 30000)) << driver->Dump();
    EXPECT_TRUE(driver->Exists(AtspiQuery("menu", "Aufgabe")));
    EXPECT_TRUE(driver->Exists(AtspiQuery("menu item", "Hinzufügen")));
    EXPECT_FALSE(driver->Exists(AtspiQuery("menu", "Help")));
    driver->Screenshot("desktop_language_german.png");
    // Back to English through the German menu, at once: the copy closes by itself and a new one
    // comes up in English. Neither misuses the toolkit on its way (the output of both is
    // checked as the session ends).
    ASSERT_TRUE(driver->Menu({"Hilfe", "Sprache", "English"})) << driver->Error();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "Jetzt neu starten"), 60000))
        << driver->Dump();
    const pid_t german = gui.LatestPid();
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "Jetzt neu starten"))) << driver->Error();
    EXPECT_EQ(trevlo::test::WaitChildExit(german, 60s), 0);
    pid_t english = -1;
    ASSERT_TRUE(trevlo::test::WaitUntil(
        [&] {
            english =
                trevlo::test::FindProgramStartedIn(trevlo::test::GuiBinary(), server.RuntimeDir());
            return english > 0 && english != german;
        },
        trevlo::test::kExpectedWithin));
    driver = std::make_unique<trevlo::test::AtspiDriver>(english);
    ASSERT_TRUE(driver->WaitForProgram()) << driver->Error();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("menu", "Help"), 60000)) << driver->Dump();
    driver->Screenshot("desktop_language_restarted_english.png");
    kill(english, SIGTERM);
    EXPECT_TRUE(trevlo::test::WaitUntil([&] { return trevlo::test::ProcessGone(english); },
                                        trevlo::test::kExpectedWithin));
}

} // namespace
