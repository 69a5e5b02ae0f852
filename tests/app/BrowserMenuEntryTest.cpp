// The name the GUI gives the browser program's desktop entry at start: only the Name line of an
// entry that is there and is the browser program's changes.
#include "App/Core/Desktop/BrowserMenuEntry.h"
#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Desktop/UiLanguageManager.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using trevlo::test::ReadFileBytes;

// An entry as the browser program writes it, with what a user or desktop may have added.
const std::string kEntryHead = "# kept\n[Desktop Entry]\nType=Application\n";
const std::string kEntryTail = "\nComment=Add a link\nExec=\"/opt/My Apps/TrevloIEMenuExt\" %u\n"
                               "MimeType=x-scheme-handler/magnet;\n\n[Desktop Action x]\n"
                               "Name=Other\nExec=/opt/TrevloIEMenuExt --x\n";

std::string Entry(const std::string& nameLine) { return kEntryHead + nameLine + kEntryTail; }

class BrowserMenuEntry : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_DATA_HOME", dir.File("data").c_str(), 1);
        folder = dir.File("data/applications");
        path = folder + "/trevlo-iemenuext.desktop";
    }
    void TearDown() override { unsetenv("XDG_DATA_HOME"); }
    void Write(const std::string& text, mode_t mode = 0644)
    {
        fs::create_directories(folder);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        chmod(path.c_str(), mode);
    }

    trevlo::test::TempDir dir;
    std::string folder;
    std::string path;
};

TEST_F(BrowserMenuEntry, AMissingEntryStaysMissing)
{
    EXPECT_EQ(RenameBrowserMenuEntry("Download by Trevlo"), EntryRename::Missing);
    EXPECT_FALSE(fs::exists(dir.File("data")));
    fs::create_directories(folder);
    EXPECT_EQ(RenameBrowserMenuEntry("Download by Trevlo"), EntryRename::Missing);
    EXPECT_TRUE(fs::is_empty(folder));
}

// Only the Name value changes; every other byte, the file's mode and a second start's nothing to
// do stay as they were.
TEST_F(BrowserMenuEntry, OnlyTheNameLineChanges)
{
    struct Case {
        std::string before;
        std::string name;
        std::string after;
    };
    const Case cases[] = {
        {Entry("Name=TrevloIEMenuExt"), "Download by Trevlo", Entry("Name=Download by Trevlo")},
        {Entry("Name = TrevloIEMenuExt"), "Download by Trevlo", Entry("Name = Download by Trevlo")},
        {Entry("Name=Old\r"), "A\\B", Entry("Name=A\\\\B\r")},
        {Entry("Name=Old"), " x", Entry("Name=\\sx")},
        {"[Desktop Entry]\nExec=/usr/bin/TrevloIEMenuExt %u\nName=Old", "Download by Trevlo",
         "[Desktop Entry]\nExec=/usr/bin/TrevloIEMenuExt %u\nName=Download by Trevlo"},
    };
    for (const Case& c : cases) {
        Write(c.before, 0640);
        EXPECT_EQ(RenameBrowserMenuEntry(c.name), EntryRename::Renamed) << c.before;
        EXPECT_EQ(ReadFileBytes(path), c.after);
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        EXPECT_EQ(RenameBrowserMenuEntry(c.name), EntryRename::Unchanged);
        EXPECT_EQ(ReadFileBytes(path), c.after);
    }
    // Nothing but the entry is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// The name of the run's language, from the string table through the catalogue.
TEST_F(BrowserMenuEntry, TakesTheNameInTheRunsLanguage)
{
    Write(Entry("Name=TrevloIEMenuExt"));
    EXPECT_EQ(RenameBrowserMenuEntry(GuiString(IDS_BROWSER_MENU_NAME).utf8_string()),
              EntryRename::Renamed);
    EXPECT_EQ(ReadFileBytes(path), Entry("Name=Download by Trevlo"));

    CFolderCatalogues catalogues(TREVLO_CATALOGUE_DIR);
    ASSERT_TRUE(catalogues.Load("de_DE"));
    InstallTranslatedGuiStrings();
    EXPECT_EQ(RenameBrowserMenuEntry(GuiString(IDS_BROWSER_MENU_NAME).utf8_string()),
              EntryRename::Renamed);
    catalogues.Unload();
    SetGuiStringProvider({});
    EXPECT_EQ(ReadFileBytes(path), Entry("Name=Mit Trevlo herunterladen"));
}

// What is not plainly the browser program's entry, or a name no entry can hold, is left alone.
TEST_F(BrowserMenuEntry, LeavesWhatIsNotItsEntryAlone)
{
    const std::string ours = Entry("Name=TrevloIEMenuExt");
    const std::string notOurs[] = {
        "[Desktop Entry]\nName=Firefox\nExec=/usr/bin/firefox %u\n",
        "[Desktop Entry]\nName=X\nExec=/usr/bin/TrevloIEMenuExt.sh %u\n",
        "[Desktop Action x]\nName=X\n[Desktop Entry]\nName=Y\nExec=/usr/bin/TrevloIEMenuExt %u\n",
        "Name=X\n[Desktop Entry]\nExec=/usr/bin/TrevloIEMenuExt %u\n",
        "[Desktop Entry]\nName=X\nName=Y\nExec=/usr/bin/TrevloIEMenuExt %u\n",
        "[Desktop Entry]\nExec=/usr/bin/TrevloIEMenuExt %u\n",
        "[Desktop Entry]\nName=X\nnonsense\nExec=/usr/bin/TrevloIEMenuExt %u\n",
        std::string("[Desktop Entry]\nName=X") + '\0' + "\nExec=/usr/bin/TrevloIEMenuExt %u\n",
        "",
    };
    for (const std::string& text : notOurs) {
        Write(text);
        EXPECT_EQ(RenameBrowserMenuEntry("Download by Trevlo"), EntryRename::Untouched) << text;
        EXPECT_EQ(ReadFileBytes(path), text);
    }
    Write(ours);
    for (const std::string& name : {std::string(), std::string("Two\nLines")}) {
        EXPECT_EQ(RenameBrowserMenuEntry(name), EntryRename::Untouched);
        EXPECT_EQ(ReadFileBytes(path), ours);
    }

    // A link in its place stays a link, and what it points to is not written through it.
    const std::string target = dir.File("elsewhere.desktop");
    std::ofstream(target, std::ios::binary) << ours;
    fs::remove(path);
    fs::create_symlink(target, path);
    EXPECT_EQ(RenameBrowserMenuEntry("Download by Trevlo"), EntryRename::Untouched);
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(ReadFileBytes(target), ours);
    // Nor is a folder of that name.
    fs::remove(path);
    fs::create_directory(path);
    EXPECT_EQ(RenameBrowserMenuEntry("Download by Trevlo"), EntryRename::Untouched);
    EXPECT_TRUE(fs::is_directory(path));
}

} // namespace
