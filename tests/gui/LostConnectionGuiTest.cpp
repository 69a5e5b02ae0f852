// What a command does when the background program ends under it, as the user sees it in the real
// window: a command confirmed with no program to carry it out says so and sends nothing, one
// confirmed once the window has the program and the NAS back is carried out, one whose request
// was at the NAS says it may not have been carried out, and a dialog's typed change comes back
// in the dialog; the task rows selected when the program ended are selected again once it is
// back.
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/LegacyTaskOptions.h"
#include "tests/fakenas/Protocol30Service.h"
#include "tests/support/NasGuiSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fakenas = trevlo::fakenas;
using trevlo::test::AtspiNode;
using trevlo::test::AtspiQuery;
using trevlo::test::AtspiTable;

const AtspiQuery kTasks{"table", "Tasks"};
constexpr char kConfirm[] = "Delete Download Task";
constexpr char kEdit[] = "Edit NAS Settings";
constexpr char kNasName[] = "Shelf";
constexpr char kTaskCgi[] = "/cgi-bin/Pelnor/gmReq.cgi";
// The task the tests delete, among others of the NAS.
constexpr int kChosenId = 102;
constexpr char kChosenName[] = "beta.iso";

const char kNotConnected[] = "was not carried out on the NAS Shelf: Trevlo is not connected to "
                             "its background program TrevloServer.";
const char kLostAtTheNas[] = "may not have been carried out on the NAS Shelf: the connection to "
                             "the background program TrevloServer was lost before the NAS "
                             "answered.";

class LostConnectionGui : public ::testing::Test, protected trevlo::test::NasGuiSession {
protected:
    LostConnectionGui() : NasGuiSession("lost_connection_failure") {}
    ~LostConnectionGui() override
    {
        if (m_nLock >= 0)
            ::close(m_nLock);
    }

    // A 3.0 NAS with three tasks.
    static void Fill(fakenas::FakeNas& target)
    {
        fakenas::InstallLegacyTaskOptions(target);
        fakenas::InstallProtocol30Service(target);
        auto lock = target.LockState();
        target.State<fakenas::LegacyService>().version = "3.0";
        fakenas::Protocol30Service& service = target.State<fakenas::Protocol30Service>();
        service.name = kNasName;
        service.tasks.clear();
        int id = 101;
        for (const char* name : {"alpha.iso", kChosenName, "gamma.iso"}) {
            fakenas::V30Task task;
            task.id = id++;
            task.name = name;
            task.size = 4096;
            task.progress = 10;
            service.tasks.push_back(task);
        }
        service.nextId = 200;
    }

    // The NAS, the program knowing it with its password remembered (so a program the window
    // starts again logs in at once), and the window showing the NAS's tasks; `adjust` changes
    // the filled NAS before it starts.
    void Start(const std::function<void()>& adjust = {})
    {
        Fill(nas);
        if (adjust)
            adjust();
        ASSERT_NO_FATAL_FAILURE(StartNasAndServer());
        ASSERT_NE(serverPort, 0u);
        std::string error;
        ASSERT_TRUE(trevlo::test::RememberNasPassword(serverPort, "127.0.0.1", nas.Port(), "admin",
                                                      "secret", &error))
            << error;
        StartGui();
        ASSERT_TRUE(driver->WaitFor(NasRow(), 60000)) << driver->Dump();
        AtspiNode all;
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("table cell", "All (3)"), 60000, &all))
            << driver->Dump();
        ASSERT_TRUE(trevlo::test::WaitUntil(
            [&] { return driver->SelectRow(AtspiQuery("tree table").Nth(0), all.name); },
            trevlo::test::kExpectedWithin))
            << driver->Error();
        ASSERT_TRUE(WaitForListed()) << driver->Dump();
    }

    AtspiQuery NasRow() const
    {
        return AtspiQuery("table cell", "[127.0.0.1:" + std::to_string(nas.Port()) + "]")
            .Containing();
    }
    static AtspiQuery Lost() { return AtspiQuery("label", "is lost").Containing(); }

    // The task list shows the NAS's three tasks, or the two besides the chosen one once it is
    // deleted.
    bool WaitForListed(bool chosen = true)
    {
        return trevlo::test::WaitUntil(
            [&] {
                AtspiTable table;
                if (!driver->ReadTable(AtspiQuery(kTasks).OnScreen(), table) ||
                    table.rows.size() != (chosen ? 3u : 2u))
                    return false;
                bool listed = false;
                for (const auto& row : table.rows)
                    listed = listed || (!row.empty() && row[0] == kChosenName);
                return listed == chosen;
            },
            trevlo::test::kExpectedWithin);
    }

    bool OnNas(int id)
    {
        auto lock = nas.LockState();
        return nas.State<fakenas::Protocol30Service>().FindTask(id) != nullptr;
    }
    size_t DeletesAtNas() const
    {
        size_t n = 0;
        for (const fakenas::RecordedRequest& request : nas.Requests())
            n += request.path == kTaskCgi && request.Param("operation") == "delTask";
        return n;
    }

    // Kills the background program and keeps the copies the window starts from serving (each
    // ends at once, finding the lock taken), until ReleaseProgram.
    void KillAndKeepProgramAway()
    {
        const std::string lockPath =
            (std::filesystem::path(server.SettingsFile()).parent_path() / "TrevloServer.lock")
                .string();
        m_nLock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(m_nLock, 0);
        server.Stop(SIGKILL);
        // Not blocking: a copy the window started first would hold it for good.
        ASSERT_TRUE(
            trevlo::test::WaitUntil([&] { return ::flock(m_nLock, LOCK_EX | LOCK_NB) == 0; },
                                    trevlo::test::kExpectedWithin))
            << "a copy the window started took the lock first";
        ASSERT_TRUE(driver->WaitFor(Lost(), 30000)) << driver->Dump();
    }
    // The next copy the window starts serves it.
    void ReleaseProgram()
    {
        ::close(m_nLock);
        m_nLock = -1;
    }

    // Task > Delete on the chosen task: the question is up.
    void AskToDeleteTheChosenTask()
    {
        ASSERT_TRUE(driver->SelectRow(AtspiQuery(kTasks).OnScreen(), kChosenName))
            << driver->Error();
        ASSERT_TRUE(driver->Menu({"Task", "Delete"})) << driver->Error();
        ASSERT_TRUE(driver->WaitFor({"window", kConfirm}, 60000)) << driver->Dump();
    }
    void ConfirmDelete()
    {
        ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kConfirm))) << driver->Error();
        ASSERT_TRUE(driver->WaitGone({"window", kConfirm})) << driver->Dump();
    }

private:
    int m_nLock = -1;
};

enum class Kill {
    UnderTheQuestionNoProgramAtOk, // OK pressed while the window has no program
    UnderTheQuestionBackBeforeOk,  // OK pressed once the window has the program and NAS back
    WhileTheNasHoldsTheDelete,     // the request is at the NAS, which does not answer
};

struct DeleteCase {
    const char* name;
    Kill kill;
    bool deleted;     // the task is gone from the NAS in the end
    const char* told; // what the one box says after the command's name; empty: no box

    friend void PrintTo(const DeleteCase& c, std::ostream* out) { *out << c.name; }
};

class LostConnectionDelete : public LostConnectionGui,
                             public ::testing::WithParamInterface<DeleteCase> {};

// The background program ends while Task > Delete runs: what the user is told, and what became
// of the task on the NAS.
TEST_P(LostConnectionDelete, WhatTheLostProgramDidNotCarryOutIsSaidAndNothingElse)
{
    const DeleteCase& c = GetParam();
    const bool hold = c.kill == Kill::WhileTheNasHoldsTheDelete;
    // Held: the NAS takes the delete and never answers it (nor carries it out).
    ASSERT_NO_FATAL_FAILURE(Start([&] {
        if (!hold)
            return;
        const fakenas::Handler serve = nas.RouteOf(kTaskCgi);
        nas.Route(kTaskCgi, [serve](const fakenas::RecordedRequest& request) {
            if (request.Param("operation") != "delTask")
                return serve(request);
            fakenas::FakeReply held;
            held.hang = true;
            return held;
        });
    }));
    ASSERT_NO_FATAL_FAILURE(AskToDeleteTheChosenTask());

    switch (c.kill) {
    case Kill::UnderTheQuestionNoProgramAtOk:
        ASSERT_NO_FATAL_FAILURE(KillAndKeepProgramAway());
        ASSERT_NO_FATAL_FAILURE(ConfirmDelete());
        break;
    case Kill::UnderTheQuestionBackBeforeOk:
        server.Stop(SIGKILL);
        // The window starts the program again under the question (once it has emptied its tree)
        // and lists the NAS's tasks.
        ASSERT_TRUE(trevlo::test::WaitUntil(
            [&] { return trevlo::test::FindServerStartedIn(server.RuntimeDir()) > 0; },
            trevlo::test::kExpectedWithin));
        ASSERT_TRUE(driver->WaitFor(NasRow(), 90000)) << driver->Dump();
        ASSERT_TRUE(WaitForListed()) << driver->Dump();
        ASSERT_TRUE(driver->Exists({"window", kConfirm})) << driver->Dump();
        ASSERT_NO_FATAL_FAILURE(ConfirmDelete());
        break;
    case Kill::WhileTheNasHoldsTheDelete:
        ASSERT_NO_FATAL_FAILURE(ConfirmDelete());
        ASSERT_TRUE(trevlo::test::WaitUntil([&] { return DeletesAtNas() == 1; },
                                            trevlo::test::kExpectedWithin));
        server.Stop(SIGKILL);
        break;
    }

    const AtspiQuery anyTold = AtspiQuery("label", "carried out on the NAS").Containing();
    if (*c.told != 0) {
        const AtspiQuery told("label", std::string("\"Delete\" ") + c.told);
        ASSERT_NO_FATAL_FAILURE(AnswerOk(told));
        driver->Screenshot(std::string("lost_connection_delete_") + c.name + ".png");
    }
    if (c.kill == Kill::UnderTheQuestionNoProgramAtOk) {
        // Nothing waits to go out once the program is back.
        ReleaseProgram();
        ASSERT_TRUE(driver->WaitFor(NasRow(), 90000)) << driver->Dump();
        ASSERT_TRUE(WaitForListed()) << driver->Dump();
    }
    if (c.deleted) {
        EXPECT_TRUE(trevlo::test::WaitUntil([&] { return !OnNas(kChosenId); },
                                            trevlo::test::kExpectedWithin));
        EXPECT_TRUE(WaitForListed(false)) << driver->Dump();
    } else if (!hold) {
        EXPECT_TRUE(OnNas(kChosenId));
        EXPECT_EQ(DeletesAtNas(), 0u);
    }
    // One box at most, and none after it (a second word, or a pick that lost its task).
    EXPECT_FALSE(driver->Exists(anyTold)) << driver->Dump();
    EXPECT_FALSE(driver->Exists(AtspiQuery("label", "Please select a download task.")))
        << driver->Dump();
    for (int id : {101, 103})
        EXPECT_TRUE(OnNas(id)) << id;
    EXPECT_EQ(gui.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LostConnectionDelete,
    ::testing::Values(
        DeleteCase{"NoProgramAtOk", Kill::UnderTheQuestionNoProgramAtOk, false, kNotConnected},
        DeleteCase{"BackBeforeOk", Kill::UnderTheQuestionBackBeforeOk, true, ""},
        DeleteCase{"HeldAtTheNas", Kill::WhileTheNasHoldsTheDelete, false, kLostAtTheNas}),
    [](const ::testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.name); });

// OK in Edit NAS Settings with no background program: the user is told, and the dialog comes back
// with what was typed, which OK then carries out once the window has the program back.
TEST_F(LostConnectionGui, AnEditTheLostProgramDidNotCarryOutIsSaidAndTheDialogKeepsWhatWasTyped)
{
    fakenas::FakeNas moved;
    Fill(moved);
    ASSERT_TRUE(moved.Start());
    const std::string movedPort = std::to_string(moved.Port());
    ASSERT_NO_FATAL_FAILURE(Start());
    AtspiNode row;
    ASSERT_TRUE(driver->WaitFor(NasRow(), 30000, &row)) << driver->Dump();
    ASSERT_TRUE(trevlo::test::WaitUntil(
        [&] { return driver->SelectRow(AtspiQuery("tree table").Nth(0), row.name); },
        trevlo::test::kExpectedWithin))
        << driver->Error();

    ASSERT_TRUE(driver->Menu({"NAS", kEdit})) << driver->Error();
    ASSERT_TRUE(driver->WaitFor({"window", kEdit})) << driver->Dump();
    ASSERT_TRUE(driver->TypeAfterLabel("Port:", movedPort, kEdit)) << driver->Error();
    ASSERT_NO_FATAL_FAILURE(KillAndKeepProgramAway());
    ASSERT_TRUE(driver->Click({"push button", "OK", kEdit})) << driver->Error();

    ASSERT_NO_FATAL_FAILURE(
        AnswerOk(AtspiQuery("label", std::string("\"Edit NAS Settings\" ") + kNotConnected)));
    ASSERT_TRUE(driver->WaitFor({"window", kEdit}, 30000)) << driver->Dump();
    AtspiNode entry;
    ASSERT_TRUE(driver->EntryAfterLabel("Port:", entry, kEdit)) << driver->Error();
    EXPECT_EQ(entry.text, movedPort);
    ASSERT_TRUE(driver->EntryAfterLabel("IP/Domain Name:", entry, kEdit)) << driver->Error();
    EXPECT_EQ(entry.text, "127.0.0.1");
    driver->Screenshot("lost_connection_edit_again.png");

    ReleaseProgram();
    ASSERT_TRUE(driver->WaitFor(NasRow(), 90000)) << driver->Dump();
    ASSERT_TRUE(driver->Click({"push button", "OK", kEdit})) << driver->Error();
    ASSERT_TRUE(driver->WaitGone({"window", kEdit}, 60000)) << driver->Dump();
    EXPECT_TRUE(driver->WaitFor(
        AtspiQuery("table cell", "[127.0.0.1:" + movedPort + "]").Containing(), 60000))
        << driver->Dump();
    EXPECT_FALSE(driver->Exists(AtspiQuery("label", "carried out on the NAS").Containing()))
        << driver->Dump();
    EXPECT_EQ(gui.Stop(), 0);
}

// Two task rows selected when the background program ends: once the window has started the
// program again and shows the NAS's tasks, the same two rows are selected again, as the tree's
// item is.
TEST_F(LostConnectionGui, TheSelectedTaskRowsComeBackWithTheProgramTheWindowStartsAgain)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const AtspiQuery table = AtspiQuery(kTasks).OnScreen();
    ASSERT_TRUE(driver->SelectRow(table, kChosenName)) << driver->Error();
    ASSERT_TRUE(driver->SelectRow(table, "gamma.iso", true)) << driver->Error();
    // Whether exactly the two chosen rows show selected.
    const auto chosenSelected = [&] {
        for (const char* name : {"alpha.iso", kChosenName, "gamma.iso"}) {
            const auto cells = driver->Find(AtspiQuery("table cell", name, "").OnScreen());
            if (cells.size() != 1 ||
                cells.front().Has("selected") != (name != std::string("alpha.iso")))
                return false;
        }
        return true;
    };
    ASSERT_TRUE(trevlo::test::WaitUntil(chosenSelected, trevlo::test::kExpectedWithin))
        << driver->Dump();

    ASSERT_NO_FATAL_FAILURE(KillAndKeepProgramAway());
    ReleaseProgram();
    ASSERT_TRUE(driver->WaitGone(Lost(), 90000)) << driver->Dump();
    ASSERT_TRUE(WaitForListed()) << driver->Dump();
    EXPECT_TRUE(trevlo::test::WaitUntil(chosenSelected, trevlo::test::kExpectedWithin))
        << driver->Screenshot("lost_connection_rows_unselected.png") << "\n"
        << driver->Dump();
    EXPECT_EQ(gui.Stop(), 0);
}

} // namespace
