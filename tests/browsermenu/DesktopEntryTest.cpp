// The desktop entry the browser menu program writes at every start: it offers the program for
// the link types it takes, with an Exec line that survives any path, and touches nothing that
// would make it the user's default handler.
#include "BrowserMenu/Core/DesktopEntry.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

std::string LineOf(const std::string& text, const std::string& key)
{
    const size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos)
        return std::string();
    const size_t start = at + 1;
    return text.substr(start, text.find('\n', start) - start);
}

TEST(DesktopEntry, OffersTheProgramForItsLinkTypesWithAnExecLineForAnyPath)
{
    struct Case {
        std::string path;
        std::string exec;
    };
    const Case cases[] = {
        {"/usr/bin/TrevloIEMenuExt", "Exec=\"/usr/bin/TrevloIEMenuExt\" %u"},
        // Blanks stay inside the quotes; "$", "`", '"' and "\" are escaped inside them, and that
        // escape is escaped again as the entry's own string escape; "%" is doubled.
        {"/opt/My Apps/$x/`y`/\"q\"/b\\s/100%/TrevloIEMenuExt",
         "Exec=\"/opt/My Apps/\\\\$x/\\\\`y\\\\`/\\\\\"q\\\\\"/b\\\\\\\\s/100%%/TrevloIEMenuExt\" %u"},
    };
    for (const Case& c : cases) {
        const std::string text = DesktopEntryText(c.path);
        EXPECT_EQ(LineOf(text, "Exec"), c.exec) << c.path;
        EXPECT_EQ(LineOf(text, "MimeType"),
                  "MimeType=x-scheme-handler/http;x-scheme-handler/ftp;x-scheme-handler/magnet;");
        EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
        EXPECT_EQ(LineOf(text, "Type"), "Type=Application");
    }
    // A path that cannot stand in an entry gives none.
    EXPECT_EQ(DesktopEntryText("TrevloIEMenuExt"), "");
    EXPECT_EQ(DesktopEntryText("/opt/a\nExec=/bin/sh"), "");
    EXPECT_EQ(DesktopEntryText(""), "");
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

} // namespace
