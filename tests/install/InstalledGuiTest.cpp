// The GUI started from the installed tree, under the test's display: it finds its catalogues in
// the tree ("../share/locale" from its own folder) and shows its German menus, names the browser
// program's entry in German, and opens its help page from the tree.
#include "tests/support/AtspiDriver.h"
#include "tests/support/GuiProcess.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using trevlo::test::AtspiDriver;
using trevlo::test::AtspiQuery;

const std::string kPrefix = TREVLO_INSTALL_PREFIX;
const char kBrowserEntry[] = "trevlo-iemenuext.desktop";

TEST(InstalledGui, ShowsItsGermanMenusFromTheInstalledCatalogue)
{
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "GUI tests run inside tests/support/gui-session";
    // Nothing but the tree can give it a catalogue: no "Lang" folder beside it.
    ASSERT_FALSE(std::filesystem::exists(kPrefix + "/bin/Lang"));
    trevlo::test::ServerProcess server;
    ASSERT_TRUE(server.Start());
    ASSERT_NE(server.WaitListening(), 0u) << server.ReadStderr();

    // The browser program's entry, as it writes it itself: the GUI gives it the name of its run's
    // language at start.
    const std::string entry = server.HomeDir() + "/.local/share/applications/" + kBrowserEntry;
    std::filesystem::create_directories(std::filesystem::path(entry).parent_path());
    std::ofstream(entry, std::ios::binary)
        << "[Desktop Entry]\nType=Application\nName=TrevloIEMenuExt\nExec=" << kPrefix
        << "/bin/TrevloIEMenuExt %u\nNoDisplay=true\n";

    trevlo::test::GuiProcess gui(server, kPrefix + "/bin/Trevlo");
    gui.SetExtraEnvironment({"LANGUAGE=de_DE"});
    const pid_t pid = gui.Start();
    ASSERT_GT(pid, 0);
    AtspiDriver driver(pid);
    ASSERT_TRUE(driver.WaitForProgram(60000)) << driver.Error();
    ASSERT_TRUE(driver.WaitFor(AtspiQuery("menu", "Hilfe"), 60000)) << driver.Dump();
    EXPECT_TRUE(driver.Exists(AtspiQuery("menu", "Aufgabe")));
    EXPECT_TRUE(driver.Exists(AtspiQuery("menu item", "Hinzufügen")));
    EXPECT_FALSE(driver.Exists(AtspiQuery("menu", "Help")));
    // The language menu lists the installed catalogue.
    EXPECT_TRUE(driver.Exists(AtspiQuery("", "Deutsch"))) << driver.Dump();
    driver.Screenshot("installed_gui_german.png");
    EXPECT_EQ(trevlo::test::ReadFileBytes(entry),
              "[Desktop Entry]\nType=Application\nName=Mit Trevlo herunterladen\nExec=" + kPrefix +
                  "/bin/TrevloIEMenuExt %u\nNoDisplay=true\n");
    EXPECT_EQ(gui.Stop(), 0);
}

// Help, Contents hands the desktop's web browser the tree's page: a stand-in browser, made the
// default for web pages in the test's own folders, writes down what it was given.
TEST(InstalledGui, HelpContentsOpensTheTreesPage)
{
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "GUI tests run inside tests/support/gui-session";
    trevlo::test::ServerProcess server;
    ASSERT_TRUE(server.Start());
    ASSERT_NE(server.WaitListening(), 0u) << server.ReadStderr();

    const std::string log = trevlo::test::InstallStandInBrowser(server);
    ASSERT_FALSE(log.empty());

    trevlo::test::GuiProcess gui(server, kPrefix + "/bin/Trevlo");
    const pid_t pid = gui.Start();
    ASSERT_GT(pid, 0);
    AtspiDriver driver(pid);
    ASSERT_TRUE(driver.WaitForProgram(60000)) << driver.Error();
    ASSERT_TRUE(driver.WaitFor(AtspiQuery("menu", "Help"), 60000)) << driver.Dump();
    // The menu bar is built anew once the language menu joins it: try until the item is there.
    ASSERT_TRUE(trevlo::test::WaitUntil(
        [&] {
            return driver.Menu({"Help", "Contents"});
        },
        trevlo::test::kExpectedWithin))
        << driver.Error() << "\n"
        << driver.Dump();
    const std::string page = kPrefix + "/share/trevlo/Help/TrevloOnlineHelp_ENG.htm";
    EXPECT_TRUE(trevlo::test::WaitUntil(
        [&] { return trevlo::test::ReadFileBytes(log).find(page) != std::string::npos; },
        trevlo::test::kExpectedWithin))
        << "the browser was given: " << trevlo::test::ReadFileBytes(log) << "\n"
        << driver.Dump();
    EXPECT_FALSE(driver.Exists(AtspiQuery("", "The help file cannot be found.").Containing()));
    EXPECT_EQ(gui.Stop(), 0);
}

} // namespace
