// The desktop entry the browser menu program writes at every start: it offers the program for
// the link types it takes, with an Exec line that survives any path, and touches nothing that
// would make it the user's default handler.
#include "BrowserMenu/Core/DesktopEntry.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Program paths and the Exec line each gives.
struct ExecCase {
    std::string path;
    std::string exec;
};

const std::vector<ExecCase>& ExecCases()
{
    static const std::vector<ExecCase> cases{
        // A path of nothing but plain characters stands bare: openers that split the line at
        // blanks take its first word as the command, quotes and all.
        {"/usr/bin/TrevloIEMenuExt", "Exec=/usr/bin/TrevloIEMenuExt %u"},
        {"/opt/trevlo-1.0_x+y,z@h=1:2/bin/TrevloIEMenuExt",
         "Exec=/opt/trevlo-1.0_x+y,z@h=1:2/bin/TrevloIEMenuExt %u"},
        {"/home/j\xC3\xBCrgen/bin/TrevloIEMenuExt",
         "Exec=/home/j\xC3\xBCrgen/bin/TrevloIEMenuExt %u"},
        // Blanks stay inside the quotes; "$", "`", '"' and "\" are escaped inside them, and that
        // escape is escaped again as the entry's own string escape; "%" is doubled.
        {"/opt/My Apps/$x/`y`/\"q\"/b\\s/100%/TrevloIEMenuExt",
         "Exec=\"/opt/My Apps/\\\\$x/\\\\`y\\\\`/\\\\\"q\\\\\"/b\\\\\\\\s/100%%/TrevloIEMenuExt\" "
         "%u"},
        // Every other reserved character, and "%" alone, ask for quotes too.
        {"/opt/a'b/TrevloIEMenuExt", "Exec=\"/opt/a'b/TrevloIEMenuExt\" %u"},
        {"/opt/(x)~<y>|&;*?#/TrevloIEMenuExt", "Exec=\"/opt/(x)~<y>|&;*?#/TrevloIEMenuExt\" %u"},
        {"/opt/100%/TrevloIEMenuExt", "Exec=\"/opt/100%%/TrevloIEMenuExt\" %u"},
    };
    return cases;
}

TEST(DesktopEntry, OffersTheProgramForItsLinkTypesWithAnExecLineForAnyPath)
{
    for (const ExecCase& c : ExecCases()) {
        const std::string text = DesktopEntryText(c.path);
        EXPECT_EQ(trevlo::test::KeyLine(text, "Exec"), c.exec) << c.path;
        EXPECT_EQ(trevlo::test::KeyLine(text, "MimeType"),
                  "MimeType=x-scheme-handler/http;x-scheme-handler/ftp;x-scheme-handler/magnet;");
        EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
        EXPECT_EQ(trevlo::test::KeyLine(text, "Type"), "Type=Application");
        EXPECT_EQ(trevlo::test::KeyLine(text, "NoDisplay"), "NoDisplay=true");
    }
    // A path that cannot stand in an entry gives none.
    EXPECT_EQ(DesktopEntryText("TrevloIEMenuExt"), "");
    EXPECT_EQ(DesktopEntryText("/opt/a\nExec=/bin/sh"), "");
    EXPECT_EQ(DesktopEntryText("/opt/a\tb"), "");
    EXPECT_EQ(DesktopEntryText(""), "");
}

// The entry as the program writes it at start passes the desktop's own validator for every path
// of the table.
TEST(DesktopEntry, EveryWrittenEntryPassesTheValidator)
{
    trevlo::test::TempDir home;
    setenv("XDG_DATA_HOME", home.File("data").c_str(), 1);
    for (const ExecCase& c : ExecCases()) {
        std::string path;
        ASSERT_TRUE(WriteDesktopEntry(c.path, &path)) << c.path;
        std::string output;
        EXPECT_EQ(trevlo::test::RunAndCapture({"desktop-file-validate", path}, &output), 0)
            << c.path << "\n"
            << output;
        EXPECT_EQ(output, "") << c.path;
    }
    unsetenv("XDG_DATA_HOME");
}

TEST(DesktopEntry, IsWrittenIntoTheUsersApplicationsFolderAndNothingElse)
{
    trevlo::test::TempDir home;
    setenv("XDG_DATA_HOME", home.File("data").c_str(), 1);
    std::string path;
    ASSERT_TRUE(WriteDesktopEntry("/usr/bin/TrevloIEMenuExt", &path));
    EXPECT_EQ(path, home.File("data") + "/applications/trevlo-iemenuext.desktop");
    EXPECT_EQ(trevlo::test::ReadFileBytes(path), DesktopEntryText("/usr/bin/TrevloIEMenuExt"));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    // The program moved: the entry follows it. Nothing but the entry is ever written there (no
    // default-handler list).
    ASSERT_TRUE(WriteDesktopEntry("/opt/trevlo/TrevloIEMenuExt"));
    EXPECT_EQ(trevlo::test::ReadFileBytes(path), DesktopEntryText("/opt/trevlo/TrevloIEMenuExt"));
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.Path())) {
        if (entry.is_regular_file()) {
            ++files;
            EXPECT_EQ(entry.path().string(), path);
        }
    }
    EXPECT_EQ(files, 1);

    // Without a usable folder or path nothing is written.
    EXPECT_FALSE(WriteDesktopEntry("relative/TrevloIEMenuExt"));
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", home.File("home").c_str(), 1);
    EXPECT_EQ(DesktopEntryFolder(), home.File("home") + "/.local/share/applications");
    unsetenv("HOME");
    EXPECT_EQ(DesktopEntryFolder(), "");
    EXPECT_FALSE(WriteDesktopEntry("/usr/bin/TrevloIEMenuExt"));
}

// The name the GUI gave the entry in its language stays when the program writes the entry again,
// also for a program that moved; everything else is the program's own.
TEST(DesktopEntry, ARewriteKeepsTheNameTheGuiGave)
{
    trevlo::test::TempDir home;
    setenv("XDG_DATA_HOME", home.File("data").c_str(), 1);
    std::string path;
    ASSERT_TRUE(WriteDesktopEntry("/usr/bin/TrevloIEMenuExt", &path));
    ASSERT_EQ(RenameBrowserMenuEntry("Mit Trevlo herunterladen"), EntryRename::Renamed);
    for (const char* program : {"/usr/bin/TrevloIEMenuExt", "/opt/trevlo/TrevloIEMenuExt"}) {
        ASSERT_TRUE(WriteDesktopEntry(program)) << program;
        const std::string written = trevlo::test::ReadFileBytes(path);
        EXPECT_EQ(trevlo::test::KeyLine(written, "Name"), "Name=Mit Trevlo herunterladen");
        EXPECT_EQ(written,
                  WithBrowserMenuEntryName(DesktopEntryText(program), "Mit Trevlo herunterladen"));
    }
    // An entry that is not the program's own is replaced whole.
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "[Desktop Entry]\nName=Firefox\nExec=/usr/bin/firefox %u\n";
    }
    ASSERT_TRUE(WriteDesktopEntry("/usr/bin/TrevloIEMenuExt"));
    EXPECT_EQ(trevlo::test::ReadFileBytes(path), DesktopEntryText("/usr/bin/TrevloIEMenuExt"));
    unsetenv("XDG_DATA_HOME");
}

} // namespace
