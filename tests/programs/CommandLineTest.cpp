// Every program answers "--help" and "--version" on standard output without a display and ends
// with 0, and refuses an option it does not know, or an argument where it takes none, with its
// usage on standard error and a failure, before it starts anything.
#include "tests/support/GuiProcess.h"
#include "tests/support/ProgramBinaries.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The program with private folders and no display: no DISPLAY, no WAYLAND_DISPLAY.
ProgramRun RunProgram(const std::string& binary, const std::vector<std::string>& args)
{
    trevlo::test::ServerProcess folders; // its folders only; no server is started
    trevlo::test::TempDir output;
    const std::string outPath = output.File("out.txt"), errPath = output.File("err.txt");
    const pid_t pid = trevlo::test::SpawnProgramWithOutput(
        binary, args, folders.PrivateEnvironment(), {"ASAN_", "UBSAN_", "LSAN_"}, errPath, outPath);
    ProgramRun run;
    if (pid <= 0)
        return run;
    // A program that starts its work instead of answering is ended after this.
    run.exitCode = trevlo::test::WaitChildExit(pid, 60s);
    run.out = trevlo::test::ReadFileBytes(outPath);
    run.err = trevlo::test::ReadFileBytes(errPath);
    return run;
}

struct Program {
    std::string name;
    std::string binary;
};

std::vector<Program> Programs()
{
    return {{"TrevloServer", trevlo::test::ServerBinary()},
            {"Trevlo", trevlo::test::GuiBinary()},
            {"TrevloIEMenuExt", trevlo::test::BrowserMenuBinary()}};
}

// The version as the About box shows it: the project's, with a fourth number 0 when it names
// three.
std::string AboutVersion()
{
    std::string version = TREVLO_PROJECT_VERSION;
    if (std::count(version.begin(), version.end(), '.') == 2)
        version += ".0";
    return version;
}

TEST(CommandLine, HelpAndVersionAreAnsweredWithoutADisplay)
{
    for (const Program& p : Programs()) {
        SCOPED_TRACE(p.name);
        const ProgramRun help = RunProgram(p.binary, {"--help"});
        EXPECT_EQ(help.exitCode, 0) << help.err;
        EXPECT_EQ(help.out.rfind("Usage: " + p.name + " ", 0), 0u) << help.out;
        EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
        EXPECT_EQ(help.err.find("Usage"), std::string::npos) << help.err;

        const ProgramRun version = RunProgram(p.binary, {"--version"});
        EXPECT_EQ(version.exitCode, 0) << version.err;
        EXPECT_EQ(version.out, p.name + " " + AboutVersion() + "\n");
    }
    // Each program's own switches are in its usage.
    const ProgramRun server = RunProgram(trevlo::test::ServerBinary(), {"--help"});
    for (const char* own : {"/DEBUG", "/DEBUGLOG", "/min"})
        EXPECT_NE(server.out.find(own), std::string::npos) << own << "\n" << server.out;
    EXPECT_NE(RunProgram(trevlo::test::GuiBinary(), {"-h"}).out.find("/min"), std::string::npos);
    EXPECT_NE(RunProgram(trevlo::test::BrowserMenuBinary(), {"--help"}).out.find("LINK"),
              std::string::npos);
}

TEST(CommandLine, AnUnknownOptionIsRefusedWithTheUsage)
{
    struct Case {
        std::string binary;
        std::vector<std::string> args;
        std::string said;
    };
    const Case cases[] = {
        {trevlo::test::ServerBinary(), {"--bogus"}, "unknown option \"--bogus\""},
        // The server takes its own switches in any case, and nothing else.
        {trevlo::test::ServerBinary(), {"/debug", "/Min", "stray"}, "takes no argument \"stray\""},
        {trevlo::test::ServerBinary(), {"/DEBUGGING"}, "takes no argument \"/DEBUGGING\""},
        {trevlo::test::GuiBinary(), {"/min", "--minimized"}, "unknown option \"--minimized\""},
        {trevlo::test::BrowserMenuBinary(),
         {"http://files.lan/a.iso", "-x"},
         "unknown option \"-x\""},
        // What it says is kept to one line.
        {trevlo::test::BrowserMenuBinary(), {"--a\nb"}, "unknown option \"--a?b\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.binary + " " + c.args.back());
        const ProgramRun run = RunProgram(c.binary, c.args);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find(c.said + "\nUsage: "), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

} // namespace
