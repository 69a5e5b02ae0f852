/*
 * Checks the server's debug-log helpers: the /DEBUG and /DEBUGLOG switches turn into a mode
 * number, and each line gets a timestamp and is cut to the line buffer. Each write puts its line
 * at the top of the file, which stays capped at kLogFileLines lines, private to its owner and
 * never written through a link. It also checks that the user data folder prepared under TMPDIR is
 * private and refuses a planted link.
 */
#include "TrevloServer/Service/DebugLog.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using trevlo::test::TempDir;

namespace {
} // namespace

TEST(DebugSwitches, LaterSwitchWinsAndCaseDoesNotMatter)
{
    struct Case {
        const char* line;
        uint32_t mode;
    } cases[] = {
        {"", 0},
        {"/min", 0},
        {"/DEBUG", 1},
        {"/debuglog", 2},
        {"/debuglog /debug", 1},
        {"/DEBUG /min", 1},
        {"/debug /DebugLog", 2},
        {"/min  /DEBUG", 0}, // after a double space the rest is one token starting with a space
        {"/DEBUGX", 0},
    };
    // By the table, 0 is no debug, 1 is /DEBUG and 2 is /DEBUGLOG; a switch counts only as a whole
    // token, so /DEBUGX sets nothing.
    for (const auto& c : cases)
        EXPECT_EQ(ParseDebugSwitches(c.line), c.mode) << c.line;
}

TEST(DebugLog, TimeStampHasTheLogFormat)
{
    wxString ts = LogTimeStamp();
    // 18 units, shaped like "01/02 03:04:05 006": the checked positions hold '/', the spaces and
    // the first ':'.
    ASSERT_EQ(ts.length(), 18u) << ts;
    EXPECT_EQ(ts[2], '/');
    EXPECT_EQ(ts[5], ' ');
    EXPECT_EQ(ts[8], ':');
    EXPECT_EQ(ts[14], ' ');
}

TEST(DebugLog, LongLinesAreCutToTheBuffer)
{
    wxString line(wxUniChar('x'), 5000);
    // A 5000-unit line keeps one unit less than kLogLineUnits.
    EXPECT_EQ(CutLogLine(line).length(), kLogLineUnits - 1);
    EXPECT_EQ(CutLogLine("short"), "short");
}

TEST(DebugLog, NewestLineFirstAndTheFileKeepsAtMost1024Lines)
{
    TempDir dir;
    std::string path = dir.File("TrevloServer.log");
    {
        std::ofstream out(path, std::ios::binary);
        // 1030 old lines are more than the file keeps, so the write must also drop the oldest.
        for (int i = 0; i < 1030; ++i)
            out << "old " << i << "\r\n";
    }
    ASSERT_TRUE(WriteLogFileLine(path, "[01/02 03:04:05 006] newest"));
    std::string text = trevlo::test::ReadFileBytes(path);
    std::vector<std::string> lines;
    std::stringstream ss(text);
    for (std::string l; std::getline(ss, l);)
        lines.push_back(l);
    // The new line and old 0 to old 1022 fill the kLogFileLines, and old 1023 to 1029 are dropped;
    // getline splits at LF, so each line keeps its CR.
    ASSERT_EQ(lines.size(), kLogFileLines);
    EXPECT_EQ(lines[0], "[01/02 03:04:05 006] newest\r");
    EXPECT_EQ(lines[1], "old 0\r");
    EXPECT_EQ(lines.back(), "old 1022\r");

    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(DebugLog, FileIsCreatedAndNeverFollowsALink)
{
    TempDir dir;
    std::string path = dir.File("new.log");
    ASSERT_TRUE(WriteLogFileLine(path, "one"));
    ASSERT_TRUE(WriteLogFileLine(path, wxString::FromUTF8("zwei \xC3\xA9")));
    // The later line comes first, and the é stays as its UTF-8 bytes.
    EXPECT_EQ(trevlo::test::ReadFileBytes(path), "zwei \xC3\xA9\r\none\r\n");

    std::string target = dir.File("victim");
    {
        std::ofstream(target) << "keep";
    }
    std::string link = dir.File("link.log");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // A write through a symlink fails and leaves the link's target as it was.
    EXPECT_FALSE(WriteLogFileLine(link, "x"));
    EXPECT_EQ(trevlo::test::ReadFileBytes(target), "keep");
}

TEST(DebugLog, UserDataFolderIsPrivateAndOwned)
{
    // The test main points TMPDIR at a private folder.
    wxString folder = PrepareUserDataFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(folder.EndsWith("/Trevlo_UserData"));
    struct stat st {};
    ASSERT_EQ(lstat(folder.utf8_string().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A link planted in its place is refused.
    TempDir other;
    std::string tmp = other.Path();
    // Plants a link named Trevlo_UserData, which points at another folder, where the prepared
    // folder would go once TMPDIR points here.
    ASSERT_EQ(symlink(other.Path().c_str(), (tmp + "/Trevlo_UserData").c_str()), 0);
    std::string saved = getenv("TMPDIR");
    setenv("TMPDIR", tmp.c_str(), 1);
    EXPECT_TRUE(PrepareUserDataFolder().empty());
    // Puts the test main's TMPDIR back for the tests that follow.
    setenv("TMPDIR", saved.c_str(), 1);
}
