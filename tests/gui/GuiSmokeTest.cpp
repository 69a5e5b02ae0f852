// The real GUI program under a virtual X server: it starts the server program when none runs,
// connects to it, hands a second start over to the running copy and ends cleanly on SIGTERM.
#include "App/Frame/FramePlacement.h"
#include "App/Toolkit/WaitAndErrorDialogs.h"
#include "Common/IpcCommands.h"
#include "platform/SettingsFile.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/LegacyTaskLists.h"
#include "tests/support/GuiProcess.h"
#include "tests/support/IpcTestClient.h"
#include "tests/support/NasGuiSession.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using trevlo::test::GuiProcess;
using trevlo::test::ServerProcess;

const char kGuiStoreKey[] = "Software\\Morvane\\Trevlo\\Trevlo";

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    return trevlo::test::WaitUntil(condition, limit);
}

int WaitExit(pid_t pid, std::chrono::milliseconds limit)
{
    return trevlo::test::WaitChildExit(pid, limit);
}

class GuiSmoke : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(getenv("DISPLAY"), nullptr)
            << "no X display: GUI tests run inside tests/support/gui-session";
    }

    // The GUI with the server's private folders; nothing drives it, so it stays off the
    // accessibility bus.
    pid_t StartGui(const std::vector<std::string>& args = {})
    {
        return gui.Start(args, /*accessible=*/false);
    }

    std::string GuiSettingsFile() const { return gui.SettingsFile(); }
    std::string ServerLog() const { return gui.ServerLog(); }

    // The whole screen as a picture in the build's test folder, for a look by hand.
    void SaveScreenshot(const std::string& name)
    {
        if (!trevlo::test::ScreenshotsWanted())
            return;
        const char* root = getenv("TREVLO_TEST_TMP");
        const std::string path = std::string(root ? root : "/tmp") + "/screenshots/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::vector<std::string> store = {"import", "-window", "root", path};
        std::vector<char*> argv;
        for (auto& a : store)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawnp(&pid, "import", nullptr, nullptr, argv.data(), environ), 0)
            << "ImageMagick's import is missing";
        EXPECT_EQ(WaitExit(pid, 30s), 0) << "import failed";
        EXPECT_GT(std::filesystem::file_size(path), 0u);
        std::printf("screenshot: %s\n", path.c_str());
    }

    bool ServerLogShows(const std::string& text) const
    {
        return ServerLog().find(text) != std::string::npos;
    }

    // A server that already knows one NAS (the test NAS) and keeps its log in a file.
    void StartServerKnowingNas(trevlo::fakenas::FakeNas& nas)
    {
        trevlo::fakenas::InstallLegacyTaskLists(nas);
        {
            auto lock = nas.LockState();
            nas.State<trevlo::fakenas::LegacyTaskLists>().basicToken =
                trevlo::fakenas::LegacyBasicToken(nas.State<trevlo::fakenas::LegacyService>());
        }
        ASSERT_TRUE(nas.Start());
        trevlo::test::StartServerKnowing(server, nas, {"/DEBUGLOG"});
    }

    ServerProcess server;
    GuiProcess gui{server};
};

TEST_F(GuiSmoke, ConnectsHandsOverAndEndsCleanly)
{
    trevlo::fakenas::FakeNas nas;
    ASSERT_NO_FATAL_FAILURE(StartServerKnowingNas(nas));

    const pid_t gui = StartGui();
    ASSERT_GT(gui, 0);
    EXPECT_TRUE(
        WaitFor([&] { return ServerLog().find("[TrevloAppConnected]") != std::string::npos; },
                trevlo::test::kExpectedWithin))
        << "the GUI never announced itself to the server";
    SaveScreenshot("gui_smoke_main_frame.png");

    // A second start without arguments raises the first one and ends at once.
    const pid_t second = StartGui();
    ASSERT_GT(second, 0);
    EXPECT_EQ(WaitExit(second, 30s), 0);

    // One whose command line begins with "/min" does nothing and ends at once, whatever follows:
    // no box says a path is not found (it would wait for a user).
    trevlo::test::TempDir files;
    const std::vector<std::vector<std::string>> quiet = {{"/minimal"},
                                                         {"/MIN", files.File("missing.torrent")}};
    for (const auto& args : quiet) {
        const pid_t ignored = StartGui(args);
        ASSERT_GT(ignored, 0);
        EXPECT_EQ(WaitExit(ignored, 30s), 0) << args.front();
    }

    // A second start with torrent files leaves each path under a number of its own, which the
    // running copy takes and deletes.
    const std::string torrent = files.File("handed over.torrent");
    const std::string another = files.File("another.torrent");
    for (const std::string& file : {torrent, another})
        std::ofstream(file) << "d4:infod4:name1:aee";
    const pid_t third = StartGui({torrent, another});
    ASSERT_GT(third, 0);
    EXPECT_EQ(WaitExit(third, 30s), 0) << "each file is one path";
    trevlo::SettingsFile settings(GuiSettingsFile());
    EXPECT_TRUE(WaitFor(
        [&] {
            const std::string saved = trevlo::test::ReadFileBytes(GuiSettingsFile());
            return saved.find("handed over.torrent") == std::string::npos &&
                   saved.find("another.torrent") == std::string::npos;
        },
        trevlo::test::kExpectedWithin))
        << "the running copy did not take the handed-over paths";

    // SIGTERM closes the frame as the user would: the placement is saved, and nothing leaks.
    ASSERT_EQ(kill(gui, SIGTERM), 0);
    EXPECT_EQ(WaitExit(gui, 30s), 0);
    wxString placementText;
    ASSERT_TRUE(settings.ReadText(wxString(kGuiStoreKey) + "\\FrameWndState", "FramePlacementEntry",
                                  placementText));
    FramePlacement placement;
    EXPECT_TRUE(ParseFramePlacement(placementText, placement)) << placementText;
    EXPECT_TRUE(server.IsRunning()) << "the GUI never stops the server program";
}

TEST_F(GuiSmoke, StartsTheServerProgramAgainWhenItEnds)
{
    trevlo::fakenas::FakeNas nas;
    ASSERT_NO_FATAL_FAILURE(StartServerKnowingNas(nas));
    const pid_t gui = StartGui();
    ASSERT_GT(gui, 0);
    ASSERT_TRUE(WaitFor([&] { return ServerLogShows("[TrevloAppConnected]"); },
                        trevlo::test::kExpectedWithin))
        << "the GUI never announced itself to the server";

    // A crash gives the GUI no goodbye: its reconnection finds no server listening and starts
    // one the way its start does, in the same folders.
    server.Stop(SIGKILL);
    EXPECT_TRUE(WaitFor([&] { return trevlo::test::FindServerStartedIn(server.RuntimeDir()) > 0; },
                        trevlo::test::kExpectedWithin))
        << "the GUI did not start the server program again";

    ASSERT_EQ(kill(gui, SIGTERM), 0);
    EXPECT_EQ(WaitExit(gui, 30s), 0);
}

// The names of the windows on the display; empty when xwininfo (x11-utils) is missing.
std::string WindowNames()
{
    std::string names;
    if (FILE* pipe = popen("xwininfo -root -tree 2>/dev/null", "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            names.append(buffer, n);
        pclose(pipe);
    }
    return names;
}

TEST_F(GuiSmoke, OffersToAddANasAndEndsCleanlyWhileAsking)
{
    ASSERT_TRUE(server.Start({"/DEBUGLOG"}));
    ASSERT_NE(server.WaitListening(), 0u);
    const pid_t gui = StartGui();
    ASSERT_GT(gui, 0);
    ASSERT_TRUE(
        WaitFor([&] { return ServerLog().find("[TrevloAppConnected]") != std::string::npos; },
                trevlo::test::kExpectedWithin));
    ASSERT_FALSE(WindowNames().empty()) << "xwininfo (x11-utils) is missing or sees no windows";
    EXPECT_TRUE(WaitFor([] { return WindowNames().find("\"No NAS Found!\"") != std::string::npos; },
                        trevlo::test::kExpectedWithin))
        << "the no-NAS prompt did not open";
    SaveScreenshot("gui_smoke_no_nas_prompt.png");
    // The prompt runs a modal loop inside the frame's logic; the signal must still end the
    // program cleanly.
    ASSERT_EQ(kill(gui, SIGTERM), 0);
    EXPECT_EQ(WaitExit(gui, 30s), 0);
}

TEST_F(GuiSmoke, StartsTheServerProgramWhenNoneRuns)
{
    const pid_t gui = StartGui({"/min"});
    ASSERT_GT(gui, 0);
    // The server beside the GUI's binary writes its port once it listens.
    EXPECT_TRUE(WaitFor([&] { return server.StoredPort() != 0; }, trevlo::test::kExpectedWithin));
    const pid_t started = trevlo::test::FindServerStartedIn(server.RuntimeDir());
    ASSERT_GT(started, 0);
    // Stopped while the GUI still runs, so the GUI reaps it.
    kill(started, SIGTERM);
    EXPECT_TRUE(
        WaitFor([&] { return trevlo::test::ProcessGone(started); }, trevlo::test::kExpectedWithin));
    ASSERT_EQ(kill(gui, SIGTERM), 0);
    EXPECT_EQ(WaitExit(gui, 30s), 0);
}

// ----- the saved placement

// A program that writes a toolkit report as GTK words it, and ends.
void RunProgramReporting(const char* report)
{
    trevlo::test::ServerProcess server;
    trevlo::test::GuiProcess program(server, "/bin/sh");
    ASSERT_GT(program.Start({"-c", std::string("echo '") + report + "' >&2"}, false), 0);
    EXPECT_EQ(trevlo::test::WaitChildExit(program.Pid(), std::chrono::seconds(30)), 0);
}

void RunProgramWarning() { RunProgramReporting("(Trevlo:12): Gtk-WARNING **: 12:00:00.000: x"); }
void RunProgramCritical()
{
    RunProgramReporting("(Trevlo:12): Gtk-CRITICAL **: 12:00:00.000: gtk_x: assertion failed");
}

// A toolkit warning in a program's output fails the test that drove it, as a critical does.
TEST(GuiProcessOutput, ToolkitWarningsAndCriticalsFailTheTest)
{
    EXPECT_NONFATAL_FAILURE(RunProgramWarning(), "Gtk-WARNING");
    EXPECT_NONFATAL_FAILURE(RunProgramCritical(), "Gtk-CRITICAL");
}

TEST(FramePlacementText, ReadsOnlyTenNumbersWithARealRectangle)
{
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"0,1,-1,-1,-1,-1,10,20,810,620", true},
        {" 2 , 3 ,-1,-1,-1,-1,0,0,100,100", true},
        {"0,1,-1,-1,-1,-1,10,20,810", false},       // nine numbers
        {"0,1,-1,-1,-1,-1,10,20,810,620,5", false}, // eleven
        {"0,1,-1,-1,-1,-1,10,20,x,620", false},
        {"0,1,-1,-1,-1,-1,10,20,10,620", false},                // no width
        {"0,1,-1,-1,-1,-1,10,620,810,20", false},               // upside down
        {"-1,1,-1,-1,-1,-1,10,20,810,620", false},              // negative flags
        {"0,1,-1,-1,-1,-1,-2147483648,0,2147483647,10", false}, // absurd width
        {"", false},
    };
    for (const Case& c : cases) {
        FramePlacement p;
        EXPECT_EQ(ParseFramePlacement(c.text, p), c.valid) << c.text;
    }
}

TEST(FramePlacementText, RoundTripsAndIgnoresRectanglesOffTheDesktop)
{
    FramePlacement p;
    p.showCmd = kShowMaximized;
    p.left = 30, p.top = 40, p.right = 700, p.bottom = 500;
    FramePlacement back;
    ASSERT_TRUE(ParseFramePlacement(FormatFramePlacement(p), back));
    EXPECT_EQ(back.showCmd, kShowMaximized);
    EXPECT_EQ(back.NormalRect(), wxRect(30, 40, 670, 460));

    const wxRect desktop(0, 0, 1280, 800);
    EXPECT_TRUE(PlacementFitsDesktop(back, desktop));
    back.left = 2000, back.right = 2600;
    EXPECT_FALSE(PlacementFitsDesktop(back, desktop));
}

} // namespace

// ----- the error message's line breaking

// Lines break between words, keeping every character; only a word wider than the field is cut.
TEST(ErrorMessageLines, BreakBetweenWordsAtTheFieldWidthKeepingEveryCharacter)
{
    // Ten pixels a character, so a field of 35 takes three, and one of 105 ten.
    auto measure = [](const wxString& text) { return static_cast<int>(text.length()) * 10; };
    struct Case {
        const char* text;
        int width;
        const char* lines;
    } cases[] = {
        {"abc", 35, "abc\r\n"},
        {"abcdefgh", 35, "abc\r\ndef\r\ngh\r\n"},
        {"ab cd ef", 35, "ab \r\ncd \r\nef\r\n"},
        {"abc", 5, "a\r\nb\r\nc\r\n"}, // narrower than one character: one a line
        {"", 35, ""},
        // A word that fits a line is never cut, and the blanks after a line's last word take no
        // room.
        {"Please check the settings and try again.", 105,
         "Please \r\ncheck the \r\nsettings \r\nand try \r\nagain.\r\n"},
        {"abc def", 35, "abc \r\ndef\r\n"},
        {"a  b", 35, "a  \r\nb\r\n"},
        // Only a word wider than the line is cut; what is left of it shares the next line.
        {"see http://a/verylonglink now", 105, "see \r\nhttp://a/v\r\nerylonglin\r\nk now\r\n"},
        {"  abcdef", 35, "  a\r\nbcd\r\nef\r\n"},
        // The text's own line breaks stay, empty lines too.
        {"ab\ncd", 105, "ab\r\ncd\r\n"},
        {"ab\r\n\r\ncd ef gh", 55, "ab\r\n\r\ncd ef \r\ngh\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BreakToWidth(c.text, c.width, measure), c.lines) << c.text;
}
