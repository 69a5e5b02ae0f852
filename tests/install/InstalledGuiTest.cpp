// The GUI started from the installed tree, under the test's display: it finds its catalogues in
// the tree ("../share/locale" from its own folder) and shows its German menus.
#include "tests/support/AtspiDriver.h"
#include "tests/support/GuiProcess.h"
#include "tests/support/ServerProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using trevlo::test::AtspiDriver;
using trevlo::test::AtspiQuery;

const std::string kPrefix = TREVLO_INSTALL_PREFIX;

TEST(InstalledGui, ShowsItsGermanMenusFromTheInstalledCatalogue)
{
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "GUI tests run inside tests/support/gui-session";
    // Nothing but the tree can give it a catalogue: no "Lang" folder beside it.
    ASSERT_FALSE(std::filesystem::exists(kPrefix + "/bin/Lang"));
    trevlo::test::ServerProcess server;
    ASSERT_TRUE(server.Start());
    ASSERT_NE(server.WaitListening(), 0u) << server.ReadStderr();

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
    EXPECT_EQ(gui.Stop(), 0);
}

} // namespace
