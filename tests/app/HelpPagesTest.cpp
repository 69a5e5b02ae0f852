// The Help commands' pages: the one folder every Help command looks in, the page each opens, and
// the pages the build puts beside the programs.
#include "App/Core/Desktop/HelpPages.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using trevlo::test::ReadFileBytes;

const HelpPage kPages[] = {HelpPage::Contents, HelpPage::UrlTask, HelpPage::Settings,
                           HelpPage::ShareTime};

struct RecordingView final : IHelpPageView {
    bool OpenInBrowser(const wxString& path, const wxString& failureText) override
    {
        opened.push_back(path);
        toldIfNotOpened.push_back(failureText);
        return browser;
    }
    void ShowHelpWarning(const wxString& text) override { missing.push_back(text); }
    bool browser = true; // a browser takes the page
    std::vector<wxString> opened;
    std::vector<wxString> toldIfNotOpened; // for a browser that fails after it started
    std::vector<wxString> missing;
};

TEST(HelpPages, EachCommandOpensItsOwnPage)
{
    std::vector<wxString> names;
    for (HelpPage page : kPages)
        names.push_back(HelpPageFileName(page));
    EXPECT_EQ(names, (std::vector<wxString>{"TrevloOnlineHelp_ENG.htm", "CreateURLDownload_ENG.htm",
                                            "BTConfigHelp_ENG.htm", "BTTask-setting_ENG.htm"}));
}

// The build puts every page and their style sheet beside the programs, where the built program's
// help folder is; the folder is worked out once.
TEST(HelpPages, EveryPageIsFoundBesideTheBuiltProgram)
{
    const wxString& folder = GetHelpFolder();
    EXPECT_EQ(&GetHelpFolder(), &folder);
    EXPECT_EQ(folder.utf8_string(), TREVLO_HELP_DIR);
    for (HelpPage page : kPages) {
        const std::string name = HelpPageFileName(page).utf8_string();
        RecordingView view;
        EXPECT_TRUE(OpenHelpPage(page, view)) << name;
        EXPECT_TRUE(view.missing.empty()) << name;
        ASSERT_EQ(view.opened.size(), 1u) << name;
        EXPECT_EQ(view.opened[0], folder + "/" + HelpPageFileName(page));
        EXPECT_EQ(
            view.toldIfNotOpened,
            std::vector<wxString>{"No web browser could open the help page. The page is at:\n" +
                                  view.opened[0]});
        const std::string shipped = ReadFileBytes(view.opened[0].utf8_string());
        EXPECT_EQ(shipped, ReadFileBytes(std::string(TREVLO_HELP_SOURCES) + "/" + name)) << name;
        EXPECT_NE(shipped.find("</html>"), std::string::npos) << name;
        EXPECT_NE(shipped.find("href=\"help.css\""), std::string::npos) << name;
    }
    // The pages' look lies beside them.
    EXPECT_EQ(ReadFileBytes(folder.utf8_string() + "/help.css"),
              ReadFileBytes(std::string(TREVLO_HELP_SOURCES) + "/help.css"));
}

// An installed program looks in the tree's "share/trevlo/Help" first; without one, beside
// itself.
TEST(HelpPages, TheInstalledTreesFolderComesFirst)
{
    trevlo::test::TempDir root;
    const std::string bin = root.File("bin");
    std::filesystem::create_directories(bin + "/Help");
    EXPECT_EQ(HelpFolderFor(wxString::FromUTF8(bin)).utf8_string(), bin + "/Help");
    std::filesystem::create_directories(root.File("share/trevlo/Help"));
    EXPECT_EQ(HelpFolderFor(wxString::FromUTF8(bin)).utf8_string(), root.File("share/trevlo/Help"));
    EXPECT_EQ(HelpFolderFor(wxString()), wxString());
}

// A page that is not there, a folder in its place, or no folder at all: the missing-file
// message, and no browser.
TEST(HelpPages, AMissingPageSaysSo)
{
    trevlo::test::TempDir dir;
    std::filesystem::create_directories(dir.File("CreateURLDownload_ENG.htm"));
    for (const wxString& folder : {wxString::FromUTF8(dir.Path()), wxString()}) {
        for (HelpPage page : kPages) {
            RecordingView view;
            EXPECT_FALSE(OpenHelpPage(folder, page, view));
            EXPECT_TRUE(view.opened.empty());
            EXPECT_EQ(view.missing, (std::vector<wxString>{"The help file cannot be found. It is "
                                                           "recommended to reinstall Trevlo."}));
        }
    }
}

} // namespace
