// The small controls as a user sees them: the window title and the About box show the version
// the build stamped, the program's icon is the one the desktop's theme gets, the tool buttons' tips
// show their title line apart from the text below it, and the task list's header stays a row of
// headings a screen reader can read and click.
#include "App/Toolkit/ProgramIcon.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/LegacyTaskLists.h"
#include "tests/fakenas/LegacyTaskOptions.h"
#include "tests/support/NasGuiSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace trevlo::test;
using trevlo::fakenas::LegacyService;

// The project's version as the build names it, with the fourth number a file version has.
std::string FourNumberVersion()
{
    std::string version = TREVLO_PROJECT_VERSION;
    size_t dots = 0;
    for (char c : version)
        dots += c == '.';
    return dots == 2 ? version + ".0" : version;
}

class SmallControlsGui : public ::testing::Test, protected NasGuiSession {
protected:
    SmallControlsGui() : NasGuiSession("small_controls_failure") {}

    // A 2.0 NAS with one downloading torrent, its "All" list shown.
    void StartWithTaskList()
    {
        trevlo::fakenas::InstallLegacyTaskOptions(nas);
        {
            auto lock = nas.LockState();
            nas.State<LegacyService>().version = "2.0";
            trevlo::fakenas::LegacyTaskLists& lists = nas.State<trevlo::fakenas::LegacyTaskLists>();
            lists.sessionId = nas.State<LegacyService>().sessionId;
            lists.tasks.push_back(trevlo::fakenas::MakeV2Task(1, "Album", true));
        }
        StartAll();
        WaitForNasInTree();
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("table cell", "All (1)"), 30000)) << driver->Dump();
        ASSERT_TRUE(driver->SelectRow(AtspiQuery("tree table").Nth(0), "All (1)"))
            << driver->Error();
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("table cell", "Album").OnScreen(), 30000))
            << driver->Dump();
    }
};

TEST_F(SmallControlsGui, TitleAndAboutBoxShowTheStampedVersion)
{
    StartAll();
    const std::string version = FourNumberVersion();
    // The title keeps three numbers, the About box shows all four.
    const std::string title = version.substr(0, version.rfind('.'));
    EXPECT_TRUE(driver->WaitFor(
        AtspiQuery("window", "Morvane Trevlo " + title + " - Utility for Halvex NAS Gathermill"),
        30000))
        << driver->Dump();
    ASSERT_TRUE(driver->Menu({"Help", "About Trevlo..."})) << driver->Error();
    EXPECT_TRUE(
        driver->WaitFor(AtspiQuery("label", "Morvane Trevlo " + version, "About Trevlo"), 60000))
        << driver->Dump();
    driver->Screenshot("small_controls_about_box.png");
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", "About Trevlo"))) << driver->Error();
    EXPECT_TRUE(driver->WaitGone(AtspiQuery("window", "About Trevlo")));
    EXPECT_EQ(gui.Stop(), 0);
}

TEST(ProgramIcon, IsThePictureTheDesktopsThemeGetsAtEverySize)
{
    for (const int size : {16, 24, 32, 48, 64, 128}) {
        const wxImage own = ProgramIconImage(size);
        const std::string path = std::string(TREVLO_ICON_DIR) + "/" + std::to_string(size) + "x" +
                                 std::to_string(size) + "/apps/trevlo.png";
        const wxImage theme(path, wxBITMAP_TYPE_PNG);
        ASSERT_TRUE(own.IsOk() && theme.IsOk()) << size;
        ASSERT_EQ(own.GetSize(), theme.GetSize()) << size;
        const size_t pixels = static_cast<size_t>(size) * static_cast<size_t>(size);
        EXPECT_EQ(std::memcmp(own.GetData(), theme.GetData(), pixels * 3), 0) << size;
        ASSERT_TRUE(own.HasAlpha() && theme.HasAlpha()) << size;
        EXPECT_EQ(std::memcmp(own.GetAlpha(), theme.GetAlpha(), pixels), 0) << size;
    }
    // A size between the theme's: the next larger one, scaled down.
    EXPECT_EQ(ProgramIconImage(40).GetSize(), wxSize(40, 40));
}

TEST_F(SmallControlsGui, AToolTipShowsItsTitleLineInBoldAboveTheText)
{
    ASSERT_NO_FATAL_FAILURE(StartWithTaskList());
    // The button keeps its text: it is found by it as before.
    const AtspiQuery pause = AtspiQuery("push button", "Pause").OnScreen();
    // A screen reader reads the tip's text with the button, as before.
    AtspiNode button;
    ASSERT_TRUE(driver->WaitFor(pause, 60000, &button)) << driver->Dump();
    EXPECT_EQ(button.description, "Pause - \npause the selected download task(s)");
    // And as the user sees it: the title bold, the text below it.
    ASSERT_TRUE(driver->Hover(pause)) << driver->Error();
    std::this_thread::sleep_for(2s);
    driver->Screenshot("small_controls_tool_tip.png");
}

TEST_F(SmallControlsGui, TheStyledHeaderStaysARowOfHeadings)
{
    ASSERT_NO_FATAL_FAILURE(StartWithTaskList());
    const AtspiQuery list = AtspiQuery("table", "Tasks").OnScreen();
    AtspiTable table;
    ASSERT_TRUE(driver->ReadTable(list, table)) << driver->Error();
    ASSERT_GE(table.headers.size(), 2u);
    EXPECT_EQ(table.headers[0], "No.");
    EXPECT_EQ(table.headers[1], "Name");
    // The pointer over a heading: the hot heading's look.
    ASSERT_TRUE(driver->Hover(AtspiQuery("table column header", "Name").OnScreen()))
        << driver->Error() << driver->Dump();
    std::this_thread::sleep_for(1s);
    driver->Screenshot("small_controls_task_list_header.png");
}

} // namespace
