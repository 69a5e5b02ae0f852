#include "platform/Process.h"

#include "platform/Tick.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

using namespace trevlo;

namespace {

constexpr uint32_t kLong = 10000;

int RunAndWait(const std::vector<std::string>& args)
{
    pid_t pid = 0;
    EXPECT_TRUE(SpawnProgram("/bin/sh", args, &pid));
    int status = -1;
    EXPECT_TRUE(WaitProgram(pid, &status, kLong));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadWhenWritten(const std::string& path)
{
    // The file is renamed into place once complete.
    for (uint32_t start = GetTickMs(); GetTickMs() - start < kLong; SleepMs(10)) {
        std::ifstream in(path);
        if (in) {
            std::stringstream ss;
            ss << in.rdbuf();
            return ss.str();
        }
    }
    return {};
}

} // namespace

TEST(Process, FindsProgramsBesideTheExecutableOnly)
{
    std::string dir = ExecutableDir();
    ASSERT_FALSE(dir.empty());
    std::string path;
    EXPECT_TRUE(ProgramBesideExecutable("test_platform", path));
    EXPECT_EQ(path, dir + "/test_platform");
    for (const char* name : {"", ".", "..", "no-such-program", "../bin/test_platform", "/bin/sh"})
        EXPECT_FALSE(ProgramBesideExecutable(name, path)) << name;
}

TEST(Process, DataFilesComeFromTheInstalledTreeElseBesideTheProgram)
{
    trevlo::test::TempDir dir;
    const std::string root = dir.Path();
    ASSERT_EQ(mkdir((root + "/bin").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root + "/share").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root + "/share/locale").c_str(), 0700), 0);
    std::ofstream(root + "/share/help").put('x');
    struct Case {
        std::string programDir, installed, beside, folder;
    };
    const Case cases[] = {
        // Installed: "<prefix>/bin" and "<prefix>/share/<installed>".
        {root + "/bin", "locale", "Lang", root + "/share/locale"},
        // Nothing of that kind installed, or a file in its place: the build folder's layout.
        {root + "/bin", "trevlo/Help", "Help", root + "/bin/Help"},
        {root + "/bin", "help", "Help", root + "/bin/Help"},
        {root + "/share/locale", "locale", "Lang", root + "/share/locale/Lang"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgramDataFolder(c.programDir, c.installed, c.beside), c.folder)
            << c.programDir << " " << c.installed;
    // The test program itself runs from the build folder.
    EXPECT_EQ(ProgramDataFolder("locale", "Lang"), ExecutableDir() + "/Lang");
}

TEST(Process, ArgumentsArriveUnchangedAndStatusIsReported)
{
    // Each argument stays one argument, shell characters and all.
    EXPECT_EQ(RunAndWait({"-c", "test \"$1\" = 'a b;$(x)|*' && test $# = 1", "sh", "a b;$(x)|*"}),
              0);
    EXPECT_EQ(RunAndWait({"-c", "exit 7"}), 7);
}

TEST(Process, ChildDoesNotInheritIgnoredSigpipe)
{
    // The test program ignores SIGPIPE; bit 13 of SigIgn must be clear in the child.
    EXPECT_EQ(RunAndWait({"-c", "grep -q '^SigIgn:.*[02468ace]...$' /proc/self/status"}), 0);
}

TEST(Process, WaitTimesOutThenReaps)
{
    pid_t pid = 0;
    ASSERT_TRUE(SpawnProgram("/bin/sleep", {"30"}, &pid));
    int status = 0;
    EXPECT_FALSE(WaitProgram(pid, &status, 0));
    EXPECT_FALSE(WaitProgram(pid, &status, 20));
    kill(pid, SIGKILL);
    ASSERT_TRUE(WaitProgram(pid, &status, kLong));
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(WaitProgram(pid, &status, 0)); // already reaped
}

// A background program has a session of its own (no terminal, no Ctrl-C of its starter's group)
// and standard streams on /dev/null, or its standard error on the file asked for; a program that
// is not one shares its starter's session, and its streams too unless it is to be quiet.
TEST(Process, BackgroundProgramHasASessionAndStreamsOfItsOwn)
{
    trevlo::test::TempDir dir;
    const std::string errors = dir.Path() + "/errors.txt";
    // The shell's session, then where its standard input, output and error lead.
    const std::string script =
        "printf '%s %s %s %s' \"$(cut -d' ' -f6 /proc/$$/stat)\" \"$(readlink /proc/$$/fd/0)\" "
        "\"$(readlink /proc/$$/fd/1)\" \"$(readlink /proc/$$/fd/2)\" > \"$1.tmp\"; "
        "echo said >&2; mv \"$1.tmp\" \"$1\"";
    struct Case {
        const char* name;
        SpawnOptions options;
        bool ownSession;
        std::string err;
    } const cases[] = {
        {"background", {true, {}}, true, "/dev/null"},
        {"background, errors kept", {true, errors}, true, errors},
        {"attached", {}, false, ""},
        {"attached, quiet", {false, {}, -1, true}, false, "/dev/null"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string report = dir.Path() + "/report" + std::to_string(n++);
        pid_t pid = 0;
        ASSERT_TRUE(SpawnProgram("/bin/sh", {"-c", script, "sh", report}, &pid, c.options));
        const std::string said = ReadWhenWritten(report);
        int status = -1;
        ASSERT_TRUE(WaitProgram(pid, &status, kLong));
        std::istringstream in(said);
        pid_t session = 0;
        std::string input, output, error;
        in >> session >> input >> output >> error;
        EXPECT_EQ(session == pid, c.ownSession) << said;
        if (!c.ownSession) {
            EXPECT_EQ(session, getsid(0)) << said;
        }
        if (c.err.empty())
            continue;
        EXPECT_EQ(input, "/dev/null");
        EXPECT_EQ(output, "/dev/null");
        EXPECT_EQ(error, c.err);
    }
    EXPECT_EQ(ReadWhenWritten(errors), "said\n");
}

TEST(Process, SpawnOfAMissingProgramFails)
{
    pid_t pid = 0;
    EXPECT_FALSE(SpawnProgram("/nonexistent/program", {}, &pid));
    EXPECT_FALSE(SpawnProgram("", {}, &pid));
}

TEST(Process, ShellOpenPassesTheTextAsOneArgumentAndTellsAFailedOpenHoweverLate)
{
    for (const char* bad : {"", "-x", "--help"})
        EXPECT_FALSE(ShellOpen(bad, {})) << bad;
    EXPECT_FALSE(ShellOpen(std::string("a\0b", 3), {}));

    // A stand-in xdg-open found first on PATH records what it was given. Given "wait" it stays,
    // as an opener does while the program it started runs, until "release" is there; given
    // "missing" it fails, but only after the opener of "wait" has ended and a while later.
    test::TempDir dir;
    const std::string out = dir.File("args");
    const std::string release = dir.File("release");
    // The files it uses lie beside it.
    std::ofstream(dir.File("xdg-open")) << R"sh(#!/bin/sh
d=$(dirname "$0")
if [ "$1" = wait ]; then
  while [ ! -e "$d/release" ]; do sleep 0.05; done
  touch "$d/ended"
  exit 0
fi
if [ "$1" = missing ]; then
  while [ ! -e "$d/ended" ]; do sleep 0.05; done
  sleep 1
  exit 3
fi
echo "xdg-open: no method available for opening '$1'" >&2
printf '%s\n' "$#" "$1" "$(readlink /proc/$$/fd/1)" "$(readlink /proc/$$/fd/2)" > "$d/args.tmp"
mv "$d/args.tmp" "$d/args"
)sh";
    chmod(dir.File("xdg-open").c_str(), 0700);
    // Shared with the openers' threads, which may outlive a failed test.
    struct Told {
        std::mutex lock;
        std::vector<std::string> failed;
        std::promise<void> missingFailed;
    };
    const auto told = std::make_shared<Told>();
    std::future<void> missingFailed = told->missingFailed.get_future();
    const auto failedFor = [told](const std::string& text) {
        return [told, text] {
            std::lock_guard hold(told->lock);
            told->failed.push_back(text);
            if (text == "missing")
                told->missingFailed.set_value();
        };
    };
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir.Path() + ":" + oldPath).c_str(), 1);
    const bool opened = ShellOpen("/tmp/a folder; rm -rf x", failedFor("folder"));
    const std::string given = opened ? ReadWhenWritten(out) : std::string();
    // The caller is not kept while the opener stays.
    const bool openedWait = ShellOpen("wait", failedFor("wait"));
    std::ofstream{release};
    // A failure that comes late is told all the same.
    const bool openedMissing = ShellOpen("missing", failedFor("missing"));
    setenv("PATH", "/nonexistent", 1);
    const bool openedWithoutOpener = ShellOpen("/tmp", failedFor("none"));
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(opened);
    // What the opener says goes nowhere: the caller tells its failure in its own words.
    EXPECT_EQ(given, "1\n/tmp/a folder; rm -rf x\n/dev/null\n/dev/null\n");
    EXPECT_TRUE(openedWait);
    ASSERT_TRUE(openedMissing);
    EXPECT_FALSE(openedWithoutOpener);
    ASSERT_EQ(missingFailed.wait_for(std::chrono::milliseconds(kLong)), std::future_status::ready);
    std::lock_guard hold(told->lock);
    EXPECT_EQ(told->failed, std::vector<std::string>{"missing"});
}
