// A dialog opened on a task writes that task, whatever another client did to the list while it
// was open, and a command on chosen tasks that the user stops tells each task as what became of
// it: the real window, the real server program and a test NAS of generation 1.0.
#include "Common/IpcCommands.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/LegacyTaskLists.h"
#include "tests/fakenas/LegacyTaskOptions.h"
#include "tests/support/AnotherClient.h"
#include "tests/support/NasGuiSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;
namespace fakenas = trevlo::fakenas;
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

    // Shows the run list and selects `first`, then adds `second` to the selection.
    void SelectInRunList(const char* first, const char* second = nullptr)
    {
        ASSERT_NO_FATAL_FAILURE(SelectInTree("Run List"));
        ASSERT_TRUE(trevlo::test::WaitUntil([&] { return driver->SelectRow(kTasks, first); },
                                            trevlo::test::kExpectedWithin))
            << driver->Error() << "\n"
            << driver->Dump();
        if (second) {
            ASSERT_TRUE(driver->SelectRow(kTasks, second, true)) << driver->Error();
        }
    }

    bool InRunList(const std::string& task)
    {
        auto lock = nas.LockState();
        for (const auto& row : nas.State<LegacyTaskLists>().run)
            if (std::find(row.begin(), row.end(), task) != row.end())
                return true;
        return false;
    }

    std::string ShareTimeOf(const std::string& task)
    {
        auto lock = nas.LockState();
        return nas.State<LegacyTaskOptions>().shareTimes[task];
    }

    inline static const AtspiQuery kTasks = AtspiQuery("table", "Tasks").OnScreen();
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
    ASSERT_NO_FATAL_FAILURE(SelectInRunList(kChosen));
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

// Delete on two tasks: the NAS takes the first request and holds its answer, and the user stops
// the wait. One box tells the first task as one that may still be deleted and the second as one
// whose request was never sent; the second is never sent afterwards either.
TEST_F(ChosenTaskGui, AStoppedDeleteOfTwoTasksTellsEachAsWhatBecameOfIt)
{
    const char kTaskCgi[] = "/cgi-bin/Pelnor/DL_Task_Option.cgi";
    int deletes = 0; // under the NAS's state lock
    const fakenas::Handler serve = nas.RouteOf(kTaskCgi);
    ASSERT_TRUE(serve);
    nas.Route(kTaskCgi, [serve, &deletes](const fakenas::RecordedRequest& request) {
        fakenas::FakeReply reply = serve(request);
        reply.held = request.Param("todo") == "delete" && ++deletes == 1;
        return reply;
    });
    const auto deletesAtNas = [&] {
        auto lock = nas.LockState();
        return deletes;
    };
    ASSERT_NO_FATAL_FAILURE(SelectInRunList(kChosen, kAfter));
    ASSERT_TRUE(driver->Menu({"Task", "Delete"})) << driver->Error();
    const char kConfirm[] = "Delete Download Task";
    ASSERT_TRUE(driver->WaitFor({"window", kConfirm}, 90000)) << driver->Dump();
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kConfirm))) << driver->Error();
    ASSERT_TRUE(trevlo::test::WaitUntil([&] { return deletesAtNas() == 1; },
                                        trevlo::test::kExpectedWithin));
    const AtspiQuery stop("push button", "Stop", "Please wait...");
    ASSERT_TRUE(driver->WaitFor(stop, 90000)) << driver->Dump();
    ASSERT_TRUE(driver->Click(stop)) << driver->Error();

    AtspiNode box;
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("label", "\"Delete\" on the NAS Vault").Containing(),
                                90000, &box))
        << driver->Dump();
    driver->Screenshot("chosen_task_delete_stopped.png");
    // Which of the two went first is the command's order; the box names it as the one that
    // may still be deleted, the other as never sent.
    const bool chosenFirst = InRunList(kAfter);
    const std::string first = chosenFirst ? kChosen : kAfter;
    const std::string second = chosenFirst ? kAfter : kChosen;
    EXPECT_EQ(box.name, "\"Delete\" on the NAS Vault: the wait for the answers was stopped.\n\n"
                        "May still be carried out, or may not have been, as its request had "
                        "gone out: \"" +
                            first + "\".\n\nNot carried out, as its request was never sent: \"" +
                            second + "\".");
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", box.window))) << driver->Error();
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("label", box.name))) << driver->Dump();

    // The NAS answers at last: the list shows the first gone and the second kept, and two
    // polls later the second was still never asked for.
    nas.ReleaseHeld();
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("table cell", first), 90000)) << driver->Dump();
    const size_t polls = gui.ServerLogCount(trevlo::test::kPollAnswered);
    ASSERT_TRUE(trevlo::test::WaitUntil(
        [&] { return gui.ServerLogCount(trevlo::test::kPollAnswered) >= polls + 2; },
        trevlo::test::kExpectedWithin));
    EXPECT_EQ(deletesAtNas(), 1);
    EXPECT_TRUE(InRunList(second));
    EXPECT_TRUE(driver->Exists(AtspiQuery("table cell", second))) << driver->Dump();
    EXPECT_FALSE(driver->Exists(AtspiQuery("label", "carried out").Containing())) << driver->Dump();
    EXPECT_EQ(gui.Stop(), 0);
}

} // namespace
