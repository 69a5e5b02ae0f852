// A dialog opened on a task writes that task, whatever another client did to the list while it
// was open: the real window, the real server program and a test NAS of generation 1.0.
#include "Common/IpcCommands.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/LegacyTaskLists.h"
#include "tests/fakenas/LegacyTaskOptions.h"
#include "tests/support/AnotherClient.h"
#include "tests/support/NasGuiSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;
using trevlo::fakenas::LegacyTaskLists;
using trevlo::fakenas::LegacyTaskOptions;
using trevlo::test::AtspiNode;
using trevlo::test::AtspiQuery;
using trevlo::test::TestArg;

class ChosenTaskGui : public ::testing::Test, protected trevlo::test::NasGuiSession {
protected:
    ChosenTaskGui() : NasGuiSession("chosen_task_failure") {}

    // The run list [lead, chosen, after], each task with a share time of its own.
    void SetUp() override
    {
        trevlo::fakenas::InstallLegacyNas(nas, "1.0");
        {
            auto lock = nas.LockState();
            nas.State<trevlo::fakenas::LegacyService>().name = "Vault";
            auto& run = nas.State<LegacyTaskLists>().run;
            auto& shareTimes = nas.State<LegacyTaskOptions>().shareTimes;
            for (const auto& [name, hours] :
                 {std::pair{kLead, "11"}, std::pair{kChosen, "22"}, std::pair{kAfter, "33"}}) {
                run.push_back(trevlo::fakenas::MakeRunRow(name, "1.0"));
                shareTimes[name] = hours;
            }
        }
        StartAll({"/DEBUGLOG"});
    }

    std::string ShareTimeOf(const std::string& task)
    {
        auto lock = nas.LockState();
        return nas.State<LegacyTaskOptions>().shareTimes[task];
    }

    static constexpr const char* kLead = "lead.iso.torrent";
    static constexpr const char* kChosen = "chosen.iso.torrent";
    static constexpr const char* kAfter = "after.iso.torrent";
    static constexpr const char* kDialog = "BT Download Property";
    static constexpr const char* kShareTime = "Sharing time after download task completes:";
};

// The reproduced case: the dialog is opened on "chosen", another client removes "lead" (the
// task ahead of it) while it is open, and OK with 77 must reach "chosen", not the task that now
// has its old number.
TEST_F(ChosenTaskGui, TheShareTimeReachesTheTaskTheDialogWasOpenedOnAfterATaskAheadLeft)
{
    AtspiNode runList;
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("table cell", "Run List").Containing(), 60000, &runList))
        << driver->Dump();
    ASSERT_TRUE(trevlo::test::WaitUntil(
        [&] { return driver->SelectRow(AtspiQuery("tree table").Nth(0), runList.name); }, 60s))
        << driver->Error();
    const AtspiQuery tasks = AtspiQuery("table", "Tasks").OnScreen();
    ASSERT_TRUE(trevlo::test::WaitUntil([&] { return driver->SelectRow(tasks, kChosen); }, 60s))
        << driver->Error() << "\n"
        << driver->Dump();
    ASSERT_TRUE(trevlo::test::WaitUntil(
        [&] {
            return driver->Menu({"Task", kDialog});
        },
        60s))
        << driver->Error() << "\n"
        << driver->Dump();
    AtspiNode entry;
    ASSERT_TRUE(trevlo::test::WaitUntil(
        [&] { return driver->EntryAfterLabel(kShareTime, entry, kDialog) && entry.text == "22"; },
        60s))
        << "the dialog never showed the chosen task's share time: " << entry.text << "\n"
        << driver->Dump();

    // Another client removes the task ahead; the window's list shows it gone under the dialog.
    ASSERT_EQ(
        trevlo::test::AsAnotherClient(serverPort, nas.Port(), IPCCMD_DEL_TASK,
                                      {TestArg::S(IPCKEY_LIST, "run"), TestArg::U(IPCKEY_TASK, 0),
                                       TestArg::U(IPCKEY_DELETE_FILE, 0)}),
        0u);
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("table cell", kLead), 90000)) << driver->Dump();

    ASSERT_TRUE(driver->TypeAfterLabel(kShareTime, "77", kDialog)) << driver->Error();
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kDialog))) << driver->Error();
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", kDialog), 90000)) << driver->Dump();
    EXPECT_TRUE(trevlo::test::WaitUntil([&] { return ShareTimeOf(kChosen) == "77"; }, 90s))
        << "the chosen task has " << ShareTimeOf(kChosen);
    EXPECT_EQ(ShareTimeOf(kAfter), "33") << "another task was written";
    driver->Screenshot("chosen_task_share_time.png");
    EXPECT_EQ(gui.Stop(), 0);
}

} // namespace
