// `scripts/run --demo` as a user runs it: the demo NAS are in the window's first list, a language
// change restarts the window on the same NAS, and the run's end leaves nothing of it running.
#include "tests/support/AtspiDriver.h"
#include "tests/support/GuiProcess.h"
#include "tests/support/ProgramBinaries.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using trevlo::test::AtspiDriver;
using trevlo::test::AtspiQuery;

// This user's processes of `binary` whose environment holds `marker`.
std::vector<pid_t> ProcessesWith(const std::string& binary, const std::string& marker)
{
    std::vector<pid_t> found;
    std::error_code error;
    const std::string wanted = std::filesystem::canonical(binary, error).string();
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path() / "exe", linkError).string() != wanted)
            continue;
        std::ifstream in(entry.path() / "environ", std::ios::binary);
        const std::string env((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (env.find(marker) != std::string::npos && !trevlo::test::ProcessGone(pid))
            found.push_back(pid);
    }
    return found;
}

class RunScriptDemo : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (m_script > 0 && !trevlo::test::ProcessGone(m_script)) {
            kill(m_script, SIGTERM);
            trevlo::test::WaitChildExit(m_script, 30s);
        }
        if (HasFailure() && driver)
            driver->Screenshot(std::string("run_script_failure_") +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                               ".png");
    }

    // Starts the script's demo from the programs of this build.
    void StartDemo(const std::vector<std::string>& extraEnv)
    {
        std::vector<std::string> env = home.PrivateEnvironment();
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        const std::string bin =
            std::filesystem::path(trevlo::test::GuiBinary()).parent_path().string();
        m_script = trevlo::test::SpawnProgramWithOutput(
            "/bin/bash",
            {std::string(TREVLO_SOURCE_DIR) + "/scripts/run", "--demo", "--built", bin}, env,
            {"PATH=", "DISPLAY=", "XAUTHORITY=", "DBUS_SESSION_BUS_ADDRESS=", "AT_SPI_",
             "GTK_A11Y=", "GDK_BACKEND=", "LANG=", "LC_", "ASAN_", "UBSAN_", "LSAN_"},
            home.TempFolder() + "/run-script.txt", home.TempFolder() + "/run-script.txt");
        ASSERT_GT(m_script, 0);
    }

    // The GUI copy of the demo other than `not`, once it runs and is on the accessibility bus.
    pid_t WaitForGui(pid_t other = -1)
    {
        pid_t gui = -1;
        trevlo::test::WaitUntil(
            [&] {
                for (pid_t pid : ProcessesWith(trevlo::test::GuiBinary(), DemoMarker()))
                    if (pid != other)
                        gui = pid;
                return gui > 0;
            },
            120s);
        if (gui <= 0)
            return -1;
        driver = std::make_unique<AtspiDriver>(gui);
        return driver->WaitForProgram(60000) ? gui : -1;
    }

    // What every program of the demo has in its environment.
    std::string DemoMarker() const
    {
        return "XDG_CONFIG_HOME=" + home.TempFolder() + "/trevlo-demo.";
    }

    std::string ScriptOutput() const
    {
        return trevlo::test::ReadFileBytes(home.TempFolder() + "/run-script.txt");
    }

    // The three demo NAS rows of the server tree.
    bool WaitForTheDemoNas(int timeoutMs)
    {
        return trevlo::test::WaitUntil(
            [&] {
                return driver->Find(AtspiQuery("table cell", "[127.0.0.1:").Containing()).size() >=
                       3;
            },
            std::chrono::milliseconds(timeoutMs));
    }

    trevlo::test::ServerProcess home; // only its private folders: the script starts the server
    std::unique_ptr<AtspiDriver> driver;
    pid_t m_script = -1;
};

TEST_F(RunScriptDemo, ALanguageChangeRestartsTheWindowOnTheDemoNasAndTheEndLeavesNothingRunning)
{
    // Demo NAS that reach the server's list late, as on a slow machine: the window still starts
    // with them, and never asks for a first NAS.
    ASSERT_NO_FATAL_FAILURE(StartDemo({"TREVLO_DEMO_NAS_DELAY_MS=3000"}));
    const pid_t first = WaitForGui();
    ASSERT_GT(first, 0) << ScriptOutput();
    ASSERT_TRUE(WaitForTheDemoNas(60000)) << driver->Dump();
    EXPECT_FALSE(driver->Exists(AtspiQuery("window", "No NAS Found!")));
    driver->Screenshot("run_script_demo_started.png");

    ASSERT_TRUE(driver->Menu({"Help", "Language", "Deutsch"})) << driver->Error();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "Restart Now"), 60000)) << driver->Dump();
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "Restart Now"))) << driver->Error();

    // The restarted copy comes back in German, on the same NAS.
    const pid_t second = WaitForGui(first);
    ASSERT_GT(second, 0) << ScriptOutput();
    EXPECT_TRUE(trevlo::test::WaitUntil([&] { return trevlo::test::ProcessGone(first); },
                                        trevlo::test::kExpectedWithin));
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("menu", "Hilfe"), 60000)) << driver->Dump();
    EXPECT_TRUE(WaitForTheDemoNas(60000)) << driver->Dump();
    driver->Screenshot("run_script_demo_restarted.png");
    EXPECT_FALSE(ProcessesWith(trevlo::test::ServerBinary(), DemoMarker()).empty())
        << "the demo's server program is gone while its window runs";

    // Closing the window ends the run: the script, and everything the run started.
    ASSERT_EQ(kill(second, SIGTERM), 0);
    EXPECT_EQ(trevlo::test::WaitChildExit(std::exchange(m_script, -1), 60s), 0) << ScriptOutput();
    for (const std::string& binary : {trevlo::test::GuiBinary(), trevlo::test::ServerBinary(),
                                      std::string(TREVLO_DEMO_NAS_BINARY)})
        EXPECT_TRUE(ProcessesWith(binary, DemoMarker()).empty()) << binary << " still runs";
    bool folderLeft = false;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(home.TempFolder(), error))
        folderLeft |= entry.path().filename().string().rfind("trevlo-demo.", 0) == 0;
    EXPECT_FALSE(folderLeft) << "the demo's private folders are left";
    // Neither copy of the window misused the toolkit: not the first as it closed for the
    // restart, not the second at the run's end.
    EXPECT_EQ(trevlo::test::ToolkitComplaints(ScriptOutput()), "") << ScriptOutput();
}

// What `scripts/run --demo` installs and builds, seen through stand-ins for the tools it calls:
// each notes its call, and the build fails, so nothing is built or started. Without a display the
// script says so before it installs or builds anything; with one it builds the three programs
// and the test NAS.
TEST(RunScriptDemoBuild, WithoutADisplayNothingIsBuiltAndWithOneEveryProgramIs)
{
    struct Case {
        const char* name;
        std::vector<std::string> display;
        // What the script writes to standard error, in part; the calls the tools note.
        const char* says;
        const char* calls;
    } cases[] = {
        {"no display", {}, "The demo needs a display", ""},
        {"an X display",
         {"DISPLAY=:99"},
         "",
         "dpkg-query\n"
         "cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTREVLO_TESTS=ON "
         "-DTREVLO_BENCH=OFF\n"
         "cmake --build build --target TrevloServer Trevlo TrevloIEMenuExt trevlo_demo_nas\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trevlo::test::TempDir dir;
        const std::string tools = dir.File("tools");
        const std::string calls = dir.File("calls.txt");
        std::filesystem::create_directory(tools);
        // Every package and the locale are there; a call is noted (the package check once).
        const std::pair<const char*, const char*> standIns[] = {
            {"dpkg-query", "grep -qsx dpkg-query \"$CALLS\" || echo dpkg-query >>\"$CALLS\"\n"
                           "printf 'install ok installed'"},
            {"locale", "echo de_DE.utf8"},
            {"apt-get", "echo \"apt-get $*\" >>\"$CALLS\""},
            {"sudo", "echo \"sudo $*\" >>\"$CALLS\""},
            {"cmake", "echo \"cmake $*\" >>\"$CALLS\"; [ \"$1\" != --build ] || exit 1"},
        };
        for (const auto& [tool, body] : standIns) {
            const std::string path = tools + "/" + tool;
            std::ofstream(path) << "#!/bin/bash\n" << body << "\n";
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        }
        std::vector<std::string> env = {"PATH=" + tools + ":/usr/bin:/bin", "HOME=" + dir.Path(),
                                        "CALLS=" + calls, "TMPDIR=" + dir.Path()};
        env.insert(env.end(), c.display.begin(), c.display.end());
        const std::string output = dir.File("output.txt");
        const pid_t script = trevlo::test::SpawnProgramWithOutput(
            "/bin/bash", {std::string(TREVLO_SOURCE_DIR) + "/scripts/run", "--demo"}, env, {},
            output, output);
        ASSERT_GT(script, 0);
        EXPECT_EQ(trevlo::test::WaitChildExit(script, 60s), 1)
            << trevlo::test::ReadFileBytes(output);
        EXPECT_NE(trevlo::test::ReadFileBytes(output).find(c.says), std::string::npos)
            << trevlo::test::ReadFileBytes(output);
        EXPECT_EQ(trevlo::test::ReadFileBytes(calls), c.calls);
    }
}

} // namespace
