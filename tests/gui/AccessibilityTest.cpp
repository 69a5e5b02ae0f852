// The GUI as a screen reader and the end-to-end tests see it: its windows, texts and buttons are
// on the accessibility bus, and a user's answers given through it reach the program.
#include "tests/support/AtspiDriver.h"
#include "tests/support/GuiProcess.h"
#include "tests/support/ServerProcess.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using trevlo::test::AtspiDriver;
using trevlo::test::AtspiNode;
using trevlo::test::AtspiQuery;

TEST(GuiAccessibility, TheNoNasPromptIsReadAndAnsweredThroughTheAccessibilityTree)
{
    trevlo::test::ServerProcess server;
    ASSERT_TRUE(server.Start({"/DEBUGLOG"}));
    ASSERT_NE(server.WaitListening(), 0u) << server.ReadStderr();
    trevlo::test::GuiProcess gui(server);
    const pid_t pid = gui.Start();
    ASSERT_GT(pid, 0);

    AtspiDriver driver(pid);
    ASSERT_TRUE(driver.WaitForProgram()) << driver.Error();
    const AtspiQuery prompt{"window", "No NAS Found!"};
    ASSERT_TRUE(driver.WaitFor(prompt, 60000)) << driver.Error() << "\n" << driver.Dump();
    EXPECT_TRUE(driver.Exists(
        AtspiQuery("label", "Do you want to add one now?", "No NAS Found!").Containing()))
        << driver.Dump();
    const AtspiQuery never{"check box", "Do not show this message again.", "No NAS Found!"};
    ASSERT_TRUE(driver.Click(never)) << driver.Error();
    const AtspiQuery cancel{"push button", "Cancel", "No NAS Found!"};
    AtspiNode button;
    ASSERT_TRUE(driver.WaitFor(cancel, 60000, &button)) << driver.Dump();
    EXPECT_TRUE(button.Enabled());
    driver.Screenshot("accessibility_no_nas_prompt.png");
    ASSERT_TRUE(driver.Click(cancel)) << driver.Error();
    EXPECT_TRUE(driver.WaitGone(prompt, 30000)) << driver.Error();

    // The ticked box was read when the prompt closed.
    EXPECT_TRUE(trevlo::test::WaitUntil(
        [&] {
            return trevlo::test::ReadFileBytes(gui.SettingsFile()).find("NoServerPrompt") !=
                   std::string::npos;
        },
        trevlo::test::kExpectedWithin));
    EXPECT_EQ(gui.Stop(), 0);
}

} // namespace
