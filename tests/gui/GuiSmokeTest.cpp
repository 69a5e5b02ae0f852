// The real GUI program under a virtual X server: it starts the server program when none runs,
// connects to it, hands a second start over to the running copy and ends cleanly on SIGTERM.
#include "App/Frame/FrameDialogs.h"
#include "App/Frame/FramePlacement.h"
#include "Common/IpcCommands.h"
#include "platform/SettingsFile.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/LegacyTaskLists.h"
#include "tests/support/IpcTestClient.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"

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
using trevlo::test::ServerProcess;

const char kGuiStoreKey[] = "Software\\Morvane\\Trevlo\\Trevlo";

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (condition())
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

// Waits for a child to end; its exit code, -1 when it did not end in time (it is then killed),
// 128 + n when signal n ended it.
int WaitExit(pid_t pid, std::chrono::milliseconds limit)
{
    int status = 0;
    const bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A server program that the GUI started: found by its binary and the runtime folder it shares
// with the test, since it is not the test's child.
pid_t FindServerOf(const std::string& runtimeDir)
{
    std::error_code error;
    const std::string binary = std::filesystem::canonical(TREVLO_SERVER_BINARY, error).string();
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path() / "exe", linkError).string() != binary)
            continue;
        std::ifstream in(entry.path() / "environ", std::ios::binary);
        std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (env.find(std::string("XDG_RUNTIME_DIR=") + runtimeDir + '\0') != std::string::npos)
            return static_cast<pid_t>(std::stol(name));
    }
    return -1;
}

bool ProcessGone(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

class GuiSmoke : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "no X display: xvfb-run is missing, so the GUI cannot be started";
    }

    void TearDown() override
    {
        for (pid_t pid : m_Guis)
            if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        // A server the GUI started is ours to end too; the test's own one ends with `server`.
        pid_t started = FindServerOf(server.RuntimeDir());
        if (started > 0 && !server.IsRunning()) {
            kill(started, SIGTERM);
            if (!WaitFor([&] { return ProcessGone(started); }, 10s))
                kill(started, SIGKILL);
        }
    }

    // The GUI with the server's private folders and the display and sanitizer settings of the
    // test.
    pid_t StartGui(const std::vector<std::string>& args = {})
    {
        std::vector<std::string> env = {
            "HOME=" + server.HomeDir(),
            "XDG_CONFIG_HOME=" + server.ConfigDir(),
            "XDG_RUNTIME_DIR=" + server.RuntimeDir(),
            "TMPDIR=" + server.TempFolder(),
            "PATH=/usr/bin:/bin",
            "NO_AT_BRIDGE=1",
        };
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            for (const char* prefix : {"DISPLAY=", "XAUTHORITY=", "ASAN_", "UBSAN_", "LSAN_"})
                if (v.rfind(prefix, 0) == 0)
                    env.push_back(v);
        }
        std::vector<std::string> argvStore = {TREVLO_GUI_BINARY};
        argvStore.insert(argvStore.end(), args.begin(), args.end());
        std::vector<char*> argv, envp;
        for (auto& a : argvStore)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, TREVLO_GUI_BINARY, nullptr, nullptr, argv.data(), envp.data()) != 0)
            return -1;
        m_Guis.push_back(pid);
        return pid;
    }

    std::string GuiSettingsFile() const
    {
        return server.ConfigDir() + "/trevlo/" +
               trevlo::SettingsFile::FileNameForStore("Morvane\\Trevlo\\Trevlo");
    }

    std::string ServerLog() const
    {
        return trevlo::test::ReadFileBytes(server.TempFolder() +
                                           "/Trevlo_UserData/TrevloServer.log");
    }

    // The whole screen as a picture in the build's test folder, for a look by hand.
    void SaveScreenshot(const std::string& name)
    {
        const char* root = getenv("TREVLO_TEST_TMP");
        const std::string path = std::string(root ? root : "/tmp") + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::vector<std::string> store = {"import", "-window", "root", path};
        std::vector<char*> argv;
        for (auto& a : store)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawnp(&pid, "import", nullptr, nullptr, argv.data(), environ) != 0) {
            std::printf("no screenshot: ImageMagick's import is missing\n");
            return;
        }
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
        ASSERT_TRUE(server.Start({"/DEBUGLOG"}));
        const uint32_t port = server.WaitListening();
        ASSERT_NE(port, 0u);
        trevlo::test::IpcTestClient client;
        ASSERT_TRUE(client.ConnectServed(port));
        using trevlo::test::TestArg;
        ASSERT_TRUE(client.Send(*trevlo::test::MakeRequest(
            IPCCMD_ADD_SERVER,
            {TestArg::S(IPCKEY_HOST, "127.0.0.1"), TestArg::U(IPCKEY_PORT, nas.Port()),
             TestArg::U(49, 0), TestArg::S(3, "admin"), TestArg::S(4, "secret")})));
        auto reply = client.WaitReply(90000);
        uint32_t result = 0xFFFF;
        ASSERT_TRUE(reply && reply->GetParamUInt(IPCKEY_RESULT, result));
        ASSERT_EQ(result, 0u);
    }

    ServerProcess server;
    std::vector<pid_t> m_Guis;
};

TEST_F(GuiSmoke, ConnectsHandsOverAndEndsCleanly)
{
    trevlo::fakenas::FakeNas nas;
    ASSERT_NO_FATAL_FAILURE(StartServerKnowingNas(nas));

    const pid_t gui = StartGui();
    ASSERT_GT(gui, 0);
    EXPECT_TRUE(
        WaitFor([&] { return ServerLog().find("[TrevloAppConnected]") != std::string::npos; }, 30s))
        << "the GUI never announced itself to the server";
    SaveScreenshot("gui_smoke_main_frame.png");

    // A second start without arguments raises the first one and ends at once.
    const pid_t second = StartGui();
    ASSERT_GT(second, 0);
    EXPECT_EQ(WaitExit(second, 30s), 0);

    // A second start with a torrent file leaves the path under a number, which the running copy
    // takes and deletes.
    trevlo::test::TempDir files;
    const std::string torrent = files.File("handed over.torrent");
    std::ofstream(torrent) << "d4:infod4:name1:aee";
    const pid_t third = StartGui({torrent});
    ASSERT_GT(third, 0);
    EXPECT_EQ(WaitExit(third, 30s), 0);
    trevlo::SettingsFile settings(GuiSettingsFile());
    EXPECT_TRUE(WaitFor(
        [&] {
            return trevlo::test::ReadFileBytes(GuiSettingsFile()).find("handed over.torrent") ==
                   std::string::npos;
        },
        10s))
        << "the running copy did not take the handed-over path";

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

TEST_F(GuiSmoke, ReconnectsWhenTheServerProgramComesBack)
{
    trevlo::fakenas::FakeNas nas;
    ASSERT_NO_FATAL_FAILURE(StartServerKnowingNas(nas));
    const pid_t gui = StartGui();
    ASSERT_GT(gui, 0);
    ASSERT_TRUE(WaitFor([&] { return ServerLogShows("[TrevloAppConnected]"); }, 30s))
        << "the GUI never announced itself to the server";

    // A crash gives the GUI no goodbye; the next copy runs in the same folders and records the
    // port it listens on, which the GUI reads again on every attempt. The dead copy's log and port
    // go first, so what follows can only come from the new one.
    server.Stop(SIGKILL);
    std::filesystem::remove(server.TempFolder() + "/Trevlo_UserData/TrevloServer.log");
    trevlo::SettingsFile(server.SettingsFile())
        .DeleteValue("Software\\Morvane\\Trevlo\\TrevloServer", "SocketPort");
    ASSERT_TRUE(server.Start({"/DEBUGLOG"}));
    ASSERT_NE(server.WaitListening(), 0u) << server.ReadStderr();
    EXPECT_TRUE(WaitFor(
        [&] { return ServerLogShows("[TrevloAppConnected]") && ServerLogShows("[QueryServer]"); },
        30s))
        << "the GUI did not come back to the new server:\n"
        << ServerLog();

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
    ASSERT_TRUE(WaitFor(
        [&] { return ServerLog().find("[TrevloAppConnected]") != std::string::npos; }, 30s));
    if (!WindowNames().empty()) {
        EXPECT_TRUE(WaitFor(
            [] { return WindowNames().find("\"No NAS Found!\"") != std::string::npos; }, 30s))
            << "the no-NAS prompt did not open";
        SaveScreenshot("gui_smoke_no_nas_prompt.png");
    } else {
        std::printf("xwininfo is missing: the prompt's window is not looked for\n");
    }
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
    EXPECT_TRUE(WaitFor([&] { return server.StoredPort() != 0; }, 30s));
    const pid_t started = FindServerOf(server.RuntimeDir());
    ASSERT_GT(started, 0);
    // Stopped while the GUI still runs, so the GUI reaps it.
    kill(started, SIGTERM);
    EXPECT_TRUE(WaitFor([&] { return ProcessGone(started); }, 15s));
    ASSERT_EQ(kill(gui, SIGTERM), 0);
    EXPECT_EQ(WaitExit(gui, 30s), 0);
}

// ----- the saved placement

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

TEST(ErrorMessageLines, BreakAtTheFieldWidthKeepingEveryCharacter)
{
    // Ten pixels a character, so a field of 35 takes three.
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
    };
    for (const Case& c : cases)
        EXPECT_EQ(BreakToWidth(c.text, c.width, measure), c.lines) << c.text;
}
