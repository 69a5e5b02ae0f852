// The GUI and the browser menu program in a Wayland session, as most Linux desktops start them
// (tests/support/wayland-session: a wlroots compositor with XWayland). Both ask for X11 first, so
// their windows go to XWayland, where a program can place its windows and keep one above the
// others; where no X server can be had they still come up, on Wayland itself, and so they do where
// the user chose Wayland. Found through the accessibility tree either way.
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/Protocol30Service.h"
#include "tests/support/GuiProcess.h"
#include "tests/support/NasGuiSession.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using trevlo::test::AtspiQuery;
using namespace std::chrono_literals;

const char kMainWindow[] = "Utility for Halvex NAS Gathermill";
const char kUrlDialog[] = "Add new FTP/HTTP/Magnet task";
const char kLink[] = "http://files.lan/wayland.iso";

// The names of the X server's windows, as xwininfo lists them.
std::string XWindowNames(const std::string& display)
{
    std::string names;
    const std::string command = "xwininfo -root -tree -display '" + display + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return names;
    std::array<char, 4096> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe.get()))
        names += buffer.data();
    return names;
}

struct SessionCase {
    const char* name;
    bool browserMenu;       // the browser menu program with a link, else the GUI
    bool xServer;           // XWayland can be had (DISPLAY is set)
    const char* gdkBackend; // what the user set, if anything
    bool onX;               // the window goes to XWayland
};

// Names the case in the test list rather than its bytes.
void PrintTo(const SessionCase& c, std::ostream* os) { *os << c.name; }

// A 3.0 NAS and the server program, and the environment the GUI gets in the Wayland session:
// `gdkBackend` is what the user set, if anything.
class WaylandNasSession : protected trevlo::test::NasGuiSession {
protected:
    using NasGuiSession::NasGuiSession;

    void StartNasAndServerFor(const std::string& gdkBackend)
    {
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(wayland && display && !std::getenv("GDK_BACKEND"))
            << "no Wayland session: these tests run inside tests/support/wayland-session";
        m_xDisplay = display;
        // The program runs with the server's runtime folder: the compositor's socket by its path.
        std::vector<std::string> env = {std::string("WAYLAND_DISPLAY=") + wayland};
        if (!gdkBackend.empty())
            env.push_back("GDK_BACKEND=" + gdkBackend);
        gui.SetExtraEnvironment(env);
        trevlo::fakenas::InstallLegacyService(nas);
        trevlo::fakenas::InstallProtocol30Service(nas);
        {
            auto lock = nas.LockState();
            nas.State<trevlo::fakenas::LegacyService>().version = "3.0";
        }
        ASSERT_TRUE(nas.Start());
        serverPort = trevlo::test::StartServerKnowing(server, nas);
        ASSERT_NE(serverPort, 0u);
    }

    // A test that hides XWayland from the program hides it from itself too.
    void RestoreDisplay() { setenv("DISPLAY", m_xDisplay.c_str(), 1); }

    std::string m_xDisplay;
};

class WaylandSession : public ::testing::TestWithParam<SessionCase>, protected WaylandNasSession {
protected:
    WaylandSession()
        : WaylandNasSession("wayland_session_failure", GetParam().browserMenu
                                                           ? trevlo::test::BrowserMenuBinary()
                                                           : std::string())
    {
    }

    void SetUp() override { StartNasAndServerFor(GetParam().gdkBackend); }
    void TearDown() override { RestoreDisplay(); }
};

TEST_P(WaylandSession, WindowShowsOnTheDisplayServerItShould)
{
    // Without DISPLAY the program cannot reach XWayland; the test itself still can.
    if (!GetParam().xServer)
        unsetenv("DISPLAY");
    const char* window = GetParam().browserMenu ? kUrlDialog : kMainWindow;
    if (GetParam().browserMenu)
        ASSERT_GT(gui.Start({kLink}), 0);
    else
        ASSERT_GT(gui.Start(), 0);
    driver = std::make_unique<trevlo::test::AtspiDriver>(gui.Pid());
    ASSERT_TRUE(driver->WaitForProgram(60000)) << driver->Error();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", window).Containing(), 60000))
        << driver->Dump();
    if (GetParam().browserMenu) {
        trevlo::test::AtspiNode url;
        EXPECT_TRUE(driver->EntryAfterLabel("URL", url, kUrlDialog)) << driver->Error();
        EXPECT_EQ(url.text, kLink);
    } else {
        WaitForNasInTree();
    }

    const std::string onX = XWindowNames(m_xDisplay);
    EXPECT_EQ(onX.find(window) != std::string::npos, GetParam().onX) << "XWayland's windows:\n"
                                                                     << onX;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, WaylandSession,
    ::testing::Values(SessionCase{"Gui", false, true, "", true},
                      SessionCase{"GuiWithoutXWayland", false, false, "", false},
                      // A backend the user chose stands.
                      SessionCase{"GuiWhereTheUserChoseWayland", false, true, "wayland", false},
                      SessionCase{"BrowserMenu", true, true, "", true},
                      SessionCase{"BrowserMenuWithoutXWayland", true, false, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The Action tool button's menu where the user chose Wayland. Its command runs after the click
// that chose it, when GTK no longer handles that click; wx then pops the menu up with no event to
// place it by, and GTK shows nothing. An accessibility client's click has no event at all.
class WaylandPopup : public ::testing::Test, protected WaylandNasSession {
protected:
    WaylandPopup() : WaylandNasSession("wayland_popup_failure") {}
    void SetUp() override { StartNasAndServerFor("wayland"); }
};

TEST_F(WaylandPopup, ActionMenuOpensFromAnAccessibleClickAndRunsTheChosenItem)
{
    ASSERT_NO_FATAL_FAILURE(StartGui());
    ASSERT_NO_FATAL_FAILURE(WaitForNasInTree());
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("table cell", "All (3)"), 30000)) << driver->Dump();
    ASSERT_TRUE(driver->SelectRow(AtspiQuery("tree table"), "All (3)")) << driver->Error();
    const AtspiQuery action = AtspiQuery("push button", "Action").OnScreen();
    ASSERT_TRUE(driver->WaitFor(action, 60000)) << driver->Dump();

    ASSERT_TRUE(driver->Click(action)) << driver->Error();
    const AtspiQuery pauseAll = AtspiQuery("menu item", "Pause all").OnScreen();
    ASSERT_TRUE(driver->WaitFor(pauseAll, 60000)) << driver->Dump();
    ASSERT_TRUE(driver->Click(pauseAll)) << driver->Error();
    const auto downloading = [&] {
        auto lock = nas.LockState();
        int count = 0;
        for (const auto& task : nas.State<trevlo::fakenas::Protocol30Service>().tasks)
            count += task.status == "downloading";
        return count;
    };
    EXPECT_TRUE(
        trevlo::test::WaitUntil([&] { return downloading() == 0; }, trevlo::test::kExpectedWithin))
        << downloading() << " tasks still downloading";
    // The GTK warnings and criticals fail the test here.
    EXPECT_EQ(gui.Stop(), 0);
}

} // namespace
