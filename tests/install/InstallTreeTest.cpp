// What `cmake --install` puts into a fresh prefix: the three programs, the desktop entries that
// start them from there, the GUI's icon at the usual sizes, the compiled catalogues where
// gettext looks and the help pages where the installed program finds them; nothing that would
// choose a default program for any file or link type. Every catalogue source passes gettext's
// own checks.
#include "App/Core/Desktop/DesktopEntryFormat.h"
#include "App/Core/Desktop/HelpPages.h"
#include "BrowserMenu/Core/DesktopEntry.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using trevlo::test::KeyLine;
using trevlo::test::ReadFileBytes;
using trevlo::test::RunAndCapture;

const std::string kPrefix = TREVLO_INSTALL_PREFIX;
const int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
const HelpPage kHelpPages[] = {HelpPage::Contents, HelpPage::UrlTask, HelpPage::Settings,
                               HelpPage::ShareTime};

// The locales of the catalogue sources ("de_DE" for App/Lang/de_DE.po).
std::vector<std::string> CatalogueSources()
{
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(TREVLO_CATALOGUE_SOURCES))
        if (entry.path().extension() == ".po")
            files.push_back(entry.path().string());
    return files;
}

std::set<std::string> FilesUnder(const std::string& root)
{
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (!entry.is_directory())
            files.insert(fs::relative(entry.path(), root).string());
    return files;
}

// Width and height from a PNG's header; 0, 0 when it is none.
std::pair<uint32_t, uint32_t> PngSize(const std::string& bytes)
{
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto be32 = [&](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i)
            v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    return {be32(16), be32(20)};
}

TEST(InstalledTree, HoldsTheProgramsEntriesIconAndCataloguesAndNothingElse)
{
    std::set<std::string> expected{
        "bin/Trevlo",
        "bin/TrevloServer",
        "bin/TrevloIEMenuExt",
        "share/applications/trevlo.desktop",
        "share/applications/trevlo-iemenuext.desktop",
        "share/icons/hicolor/scalable/apps/trevlo.svg",
    };
    for (int size : kIconSizes)
        expected.insert("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                        "/apps/trevlo.png");
    const auto sources = CatalogueSources();
    ASSERT_FALSE(sources.empty());
    for (const std::string& po : sources)
        expected.insert("share/locale/" + fs::path(po).stem().string() + "/LC_MESSAGES/Trevlo.mo");
    for (HelpPage page : kHelpPages)
        expected.insert("share/trevlo/Help/" + HelpPageFileName(page).utf8_string());
    expected.insert("share/trevlo/Help/help.css");
    EXPECT_EQ(FilesUnder(kPrefix), expected);

    for (const char* program : {"Trevlo", "TrevloServer", "TrevloIEMenuExt"})
        EXPECT_EQ(access((kPrefix + "/bin/" + program).c_str(), X_OK), 0) << program;
    for (int size : kIconSizes) {
        const std::string icon = kPrefix + "/share/icons/hicolor/" + std::to_string(size) + "x" +
                                 std::to_string(size) + "/apps/trevlo.png";
        EXPECT_EQ(PngSize(ReadFileBytes(icon)),
                  std::make_pair(static_cast<uint32_t>(size), static_cast<uint32_t>(size)))
            << icon;
    }
    EXPECT_NE(ReadFileBytes(kPrefix + "/share/icons/hicolor/scalable/apps/trevlo.svg").find("<svg"),
              std::string::npos);
    // The catalogues are the ones the build compiled.
    for (const std::string& po : sources) {
        const std::string locale = fs::path(po).stem().string();
        const std::string installed =
            ReadFileBytes(kPrefix + "/share/locale/" + locale + "/LC_MESSAGES/Trevlo.mo");
        EXPECT_FALSE(installed.empty()) << locale;
        EXPECT_EQ(installed,
                  ReadFileBytes(std::string(TREVLO_CATALOGUE_DIR) + "/" + locale + "/Trevlo.mo"))
            << locale;
    }
}

// The installed program's help folder is the tree's, and every Help command finds its page there.
TEST(InstalledTree, EveryHelpCommandFindsItsPageInTheTree)
{
    struct View final : IHelpPageView {
        bool OpenInBrowser(const wxString& path, const wxString&) override
        {
            opened = path.utf8_string();
            return true;
        }
        void ShowHelpWarning(const wxString&) override { missing = true; }
        std::string opened;
        bool missing = false;
    };
    const wxString folder = HelpFolderFor(wxString::FromUTF8(kPrefix + "/bin"));
    EXPECT_EQ(folder.utf8_string(), kPrefix + "/share/trevlo/Help");
    for (HelpPage page : kHelpPages) {
        const std::string name = HelpPageFileName(page).utf8_string();
        View view;
        EXPECT_TRUE(OpenHelpPage(folder, page, view)) << name;
        EXPECT_FALSE(view.missing) << name;
        EXPECT_EQ(view.opened, kPrefix + "/share/trevlo/Help/" + name);
        EXPECT_EQ(ReadFileBytes(view.opened),
                  ReadFileBytes(std::string(TREVLO_HELP_SOURCES) + "/" + name))
            << name;
    }
}

TEST(InstalledTree, TheEntriesStartTheInstalledProgramsAndPassTheValidator)
{
    const std::string gui = ReadFileBytes(kPrefix + "/share/applications/trevlo.desktop");
    const std::string browser =
        ReadFileBytes(kPrefix + "/share/applications/trevlo-iemenuext.desktop");
    // The GUI: in the menu with its icon, offered for torrent files, which it takes as paths.
    EXPECT_EQ(gui, TrevloDesktopEntryText(kPrefix + "/bin/Trevlo"));
    EXPECT_EQ(KeyLine(gui, "Exec"), "Exec=" + DesktopExecProgram(kPrefix + "/bin/Trevlo") + " %F");
    EXPECT_EQ(KeyLine(gui, "MimeType"), "MimeType=application/x-bittorrent;");
    EXPECT_EQ(KeyLine(gui, "Icon"), "Icon=trevlo");
    EXPECT_EQ(KeyLine(gui, "NoDisplay"), "");
    // The browser program: its entry as it writes it itself at start.
    EXPECT_EQ(browser, DesktopEntryText(kPrefix + "/bin/TrevloIEMenuExt"));
    for (const char* file : {"trevlo.desktop", "trevlo-iemenuext.desktop"}) {
        std::string output;
        EXPECT_EQ(RunAndCapture({"desktop-file-validate", kPrefix + "/share/applications/" + file},
                                &output),
                  0)
            << file << "\n"
            << output;
        EXPECT_EQ(output, "") << file;
    }
}

// The GUI's entry for paths that need quotes as well as for plain ones.
TEST(InstalledTree, TheGuiEntryPassesTheValidatorForAnyPath)
{
    trevlo::test::TempDir dir;
    for (const std::string& path :
         {std::string("/usr/bin/Trevlo"), std::string("/opt/My Apps/$HOME/100%/Trevlo")}) {
        const std::string file = dir.File("trevlo.desktop");
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << TrevloDesktopEntryText(path);
        }
        std::string output;
        EXPECT_EQ(RunAndCapture({"desktop-file-validate", file}, &output), 0) << path << output;
        EXPECT_EQ(output, "") << path;
    }
    EXPECT_EQ(KeyLine(TrevloDesktopEntryText("/usr/bin/Trevlo"), "Exec"),
              "Exec=/usr/bin/Trevlo %F");
}

TEST(Catalogues, EverySourcePassesMsgfmtCheck)
{
    for (const std::string& po : CatalogueSources()) {
        std::string output;
        EXPECT_EQ(RunAndCapture({"msgfmt", "--check", "-o", "/dev/null", po}, &output), 0)
            << po << "\n"
            << output;
        EXPECT_EQ(output, "") << po;
    }
}

} // namespace
