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
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using trevlo::test::AtspiQuery;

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

class WaylandSession : public ::testing::TestWithParam<SessionCase>,
                       protected trevlo::test::NasGuiSession {
protected:
    WaylandSession()
        : NasGuiSession("wayland_session_failure",
                        GetParam().browserMenu ? trevlo::test::BrowserMenuBinary() : std::string())
    {
    }

    void SetUp() override
    {
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(wayland && display && !std::getenv("GDK_BACKEND"))
            << "no Wayland session: these tests run inside tests/support/wayland-session";
        m_xDisplay = display;
        // The program runs with the server's runtime folder: the compositor's socket by its path.
        std::vector<std::string> env = {std::string("WAYLAND_DISPLAY=") + wayland};
        if (*GetParam().gdkBackend)
            env.push_back(std::string("GDK_BACKEND=") + GetParam().gdkBackend);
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

    void TearDown() override { setenv("DISPLAY", m_xDisplay.c_str(), 1); }

    std::string m_xDisplay;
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

} // namespace
