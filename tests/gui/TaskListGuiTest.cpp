// The task lists as a user and a screen reader see them: the rows and headings of a 3.0 NAS's
// tasks, a change on the NAS showing within two polls, the detail pane of a selected task, the
// task commands of the menu and the file choice of a task reaching the NAS (from the detail
// pane on a 3.0 NAS, from the tool bar on a 2.0 NAS), the run, pause and finish lists of a
// 1.0 NAS, and of two tasks of one name the one selected alone kept selected and deleted.
#include "tests/fakenas/LegacyRssAndFolders.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/LegacySiteAccounts.h"
#include "tests/fakenas/LegacyTaskLists.h"
#include "tests/fakenas/LegacyTaskOptions.h"
#include "tests/fakenas/Protocol30Service.h"
#include "tests/support/NasGuiSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using trevlo::fakenas::FakeNas;
using trevlo::fakenas::LegacyService;
using trevlo::fakenas::LegacyTaskLists;
using trevlo::fakenas::Protocol30Service;
using trevlo::fakenas::V30Task;
using trevlo::test::AtspiDriver;
using trevlo::test::AtspiNode;
using trevlo::test::AtspiQuery;
using trevlo::test::AtspiTable;

const AtspiQuery kTasks{"table", "Tasks"};

// The server program, one test NAS registered with it, and the GUI on the accessibility bus.
class TaskListSession : public trevlo::test::NasGuiSession {
public:
    explicit TaskListSession(const std::function<void(FakeNas&)>& fill)
        : NasGuiSession("task_list_failure"), m_Fill(fill)
    {
    }

    void Start()
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr)
            << "no X display: GUI tests run inside tests/support/gui-session";
        trevlo::fakenas::InstallLegacyRssAndFolders(nas);
        trevlo::fakenas::InstallLegacyTaskLists(nas);
        trevlo::fakenas::InstallLegacyTaskOptions(nas);
        trevlo::fakenas::InstallLegacySiteAccounts(nas);
        m_Fill(nas);
        trevlo::fakenas::FakeNasOptions options;
        options.engine = trevlo::fakenas::Engine::Httplib;
        StartAll({"/DEBUGLOG"}, options);
    }

    ~TaskListSession()
    {
        driver.reset();
        gui.Stop();
        nas.Stop();
    }

    // Reads the task list until `done` holds for it; false (and the last table) when it never
    // did within the limit.
    bool WaitForTable(const std::function<bool(const AtspiTable&)>& done, AtspiTable& table,
                      std::chrono::milliseconds limit = trevlo::test::kExpectedWithin)
    {
        return trevlo::test::WaitUntil(
            [&] {
                AtspiTable read;
                if (!driver->ReadTable(AtspiQuery(kTasks).OnScreen(), read))
                    return false;
                table = read;
                return done(table);
            },
            limit);
    }

    // Shows the list of the server tree's item whose text begins with `prefix`.
    void OpenCategory(const char* prefix)
    {
        AtspiNode item;
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("table cell", prefix).Containing(), 60000, &item))
            << driver->Dump();
        ASSERT_TRUE(trevlo::test::WaitUntil(
            [&] { return driver->SelectRow(AtspiQuery("tree table").Nth(0), item.name); },
            trevlo::test::kExpectedWithin))
            << driver->Error();
    }

    // Waits until the list shows `count` rows: a fatal failure when it never does.
    void WaitForRows(size_t count, AtspiTable& table)
    {
        ASSERT_TRUE(
            WaitForTable([count](const AtspiTable& t) { return t.rows.size() == count; }, table))
            << driver->Error() << "\n"
            << driver->Dump();
    }

private:
    std::function<void(FakeNas&)> m_Fill;
};

// The row whose Name cell (the first on screen) is `name`; null when none.
const std::vector<std::string>* RowOf(const AtspiTable& table, const std::string& name)
{
    for (const auto& row : table.rows)
        if (!row.empty() && row[0] == name)
            return &row;
    return nullptr;
}

std::string TaskName(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "task-%02d.iso", i);
    return name;
}

// In the file choice that opened: switches the file of this name and confirms with OK.
void SwitchFileAndConfirm(AtspiDriver& driver, const std::string& file, const char* screenshot)
{
    const char kFileChoice[] = "Download File";
    ASSERT_TRUE(driver.WaitFor(AtspiQuery("window", kFileChoice), 30000))
        << driver.Screenshot("task_file_choice_missing.png") << "\n"
        << driver.Dump();
    const AtspiQuery cell = AtspiQuery("table cell", file, kFileChoice);
    ASSERT_TRUE(driver.WaitFor(cell, 60000)) << driver.Dump();
    ASSERT_TRUE(driver.Click(cell, "activate")) << driver.Error();
    driver.Screenshot(screenshot);
    ASSERT_TRUE(driver.Click(AtspiQuery("push button", "OK", kFileChoice))) << driver.Error();
    EXPECT_TRUE(driver.WaitGone(AtspiQuery("window", kFileChoice), 30000));
}

void FillV3(FakeNas& nas)
{
    trevlo::fakenas::InstallProtocol30Service(nas);
    auto lock = nas.LockState();
    nas.State<LegacyService>().version = "3.0";
    auto& service = nas.State<Protocol30Service>();
    service.name = "NAS-3.0";
    service.tasks.clear();
    for (int i = 0; i < 25; ++i) {
        V30Task task;
        task.id = 100 + i;
        task.name = TaskName(i);
        task.status = i % 5 == 0   ? "paused"
                      : i % 7 == 0 ? "completed"
                      : i == 22    ? "seeding"
                                   : "downloading";
        task.size = 1024 * (i + 1);
        task.progress = task.status == "completed" || task.status == "seeding" ? 100 : i * 3;
        task.dlRate = task.status == "downloading" ? 2048 : 0;
        if (i == 3) {
            task.files = {{0, true, "task-03/readme.txt"}, {1, true, "task-03/disk.img"}};
            task.comment = "Tom & Jerry's && more";
        }
        service.tasks.push_back(task);
    }
    service.nextId = 200;
}

// The status the NAS reports for a task, as a test reads it back.
std::string NasStatus(FakeNas& nas, int id)
{
    auto lock = nas.LockState();
    V30Task* task = nas.State<Protocol30Service>().FindTask(id);
    return task ? task->status : std::string("(gone)");
}

TEST(TaskListGui, GenerationThreeTasksTheirDetailsAndTheTaskCommands)
{
    TaskListSession session(FillV3);
    session.Start();
    if (HasFatalFailure())
        return;
    AtspiDriver& driver = *session.driver;

    // 25 rows with the names and states the NAS reports, under the headings in display order.
    AtspiTable table;
    ASSERT_NO_FATAL_FAILURE(session.WaitForRows(25, table));
    EXPECT_EQ(table.headers,
              (std::vector<std::string>{"Name", "Size", "Progress(%)", "Download", "Upload",
                                        "Finish Time", "Share Ratio (%)", "Type", "Priority"}));
    for (int i = 0; i < 25; ++i) {
        const std::vector<std::string>* row = RowOf(table, TaskName(i));
        ASSERT_NE(row, nullptr) << TaskName(i);
        ASSERT_GE(row->size(), 9u);
        const std::string progress = (*row)[2];
        if (i % 5 == 0)
            EXPECT_EQ(progress, "Paused " + std::to_string(i * 3) + "%") << TaskName(i);
        else if (i % 7 == 0)
            EXPECT_EQ(progress, "Finished 100%") << TaskName(i);
        else if (i == 22)
            EXPECT_EQ(progress, "Seeding 100%") << TaskName(i);
        else
            EXPECT_EQ(progress, "Downloading " + std::to_string(i * 3) + "%") << TaskName(i);
        EXPECT_EQ((*row)[7], "BT") << TaskName(i);
    }
    driver.Screenshot("task_list_v3.png");

    // Sorting without a mouse: the heading's accessible action (what a screen reader does)
    // sorts by size ascending, again descending; Space on the focused heading ends the sort.
    const auto firstAndLast = [](const char* heading, int first, int last) {
        return [=](const AtspiTable& t) {
            return t.headers.size() > 1 && t.headers[1] == heading && t.rows.size() == 25 &&
                   !t.rows.front().empty() && t.rows.front()[0] == TaskName(first) &&
                   !t.rows.back().empty() && t.rows.back()[0] == TaskName(last);
        };
    };
    const std::string ascending = "Size \u25B3", descending = "Size \u25BD";
    ASSERT_TRUE(driver.Click(AtspiQuery("table column header", "Size").OnScreen(), "click"))
        << driver.Error() << "\n"
        << driver.Dump();
    ASSERT_TRUE(session.WaitForTable(firstAndLast(ascending.c_str(), 0, 24), table,
                                     trevlo::test::kExpectedWithin))
        << (table.headers.size() > 1 ? table.headers[1] : "") << "\n"
        << driver.Error();
    ASSERT_TRUE(driver.Click(AtspiQuery("table column header", ascending).OnScreen(), "click"))
        << driver.Error();
    ASSERT_TRUE(session.WaitForTable(firstAndLast(descending.c_str(), 24, 0), table,
                                     trevlo::test::kExpectedWithin))
        << driver.Error();
    driver.Screenshot("task_list_v3_sorted.png");
    ASSERT_TRUE(driver.Focus(AtspiQuery("table column header", descending).OnScreen()))
        << driver.Error();
    ASSERT_TRUE(driver.Key("space")) << driver.Error();
    ASSERT_TRUE(session.WaitForTable(
        [](const AtspiTable& t) { return t.headers.size() > 1 && t.headers[1] == "Size"; }, table,
        trevlo::test::kExpectedWithin))
        << driver.Error() << "\n"
        << driver.Dump();

    // Selecting a task fills the detail pane: its files and its general values. The pane shows
    // what the last poll brought at once; the task's files and torrent texts come with the
    // detail query's answer and show when the selection is announced again (checked below).
    // Until the files come, the Files tab says they are loading: the NAS takes its time here.
    {
        auto lock = session.nas.LockState();
        auto& service = session.nas.State<Protocol30Service>();
        service.slowDetailOf = 103;
        service.slowDetailMs = 5000;
    }
    ASSERT_TRUE(driver.SelectRow(AtspiQuery(kTasks).OnScreen(), TaskName(3))) << driver.Error();
    EXPECT_TRUE(driver.WaitFor(AtspiQuery("table cell", "Loading the files...").OnScreen(), 60000))
        << driver.Screenshot("task_files_not_loading_v3.png") << "\n"
        << driver.Dump();
    driver.Screenshot("task_files_loading_v3.png");
    EXPECT_TRUE(driver.WaitFor(AtspiQuery("label", "4.00 MB"), 60000)) << driver.Dump();

    // A change on the NAS shows within two polls (of the server and of the GUI).
    {
        auto lock = session.nas.LockState();
        session.nas.State<Protocol30Service>().FindTask(108)->progress = 77;
    }
    EXPECT_TRUE(session.WaitForTable(
        [](const AtspiTable& t) {
            const std::vector<std::string>* row = RowOf(t, TaskName(8));
            return row && row->size() > 2 && (*row)[2].find(" 77%") != std::string::npos;
        },
        table, trevlo::test::kExpectedWithin))
        << driver.Error();

    AtspiTable files;
    EXPECT_TRUE(trevlo::test::WaitUntil(
        [&] {
            return driver.ReadTable(AtspiQuery("table", "Files").OnScreen(), files) &&
                   files.rows.size() == 2;
        },
        trevlo::test::kExpectedWithin))
        << driver.Error() << "\n"
        << driver.Dump();
    if (files.rows.size() == 2) {
        EXPECT_EQ(files.rows[0], (std::vector<std::string>{"1", "task-03/readme.txt"}));
        EXPECT_EQ(files.rows[1], (std::vector<std::string>{"2", "task-03/disk.img"}));
    }
    EXPECT_FALSE(driver.Exists(AtspiQuery("table cell", "Loading the files...")));
    EXPECT_TRUE(
        driver.WaitFor(AtspiQuery("label", "0123456789abcdef0123456789abcdef01234567"), 60000))
        << driver.Dump();
    // A text from the NAS shows as it is: an "&" is no mnemonic mark.
    EXPECT_TRUE(driver.WaitFor(AtspiQuery("label", "Tom & Jerry's && more"), 60000))
        << driver.Dump();

    // Activating a file of the detail pane opens the task's file choice; the first file
    // switched off reaches the NAS for that task.
    const AtspiQuery disk = AtspiQuery("table cell", "task-03/disk.img").OnScreen();
    ASSERT_TRUE(driver.Click(disk, "activate")) << driver.Error() << "\n" << driver.Dump();
    SwitchFileAndConfirm(driver, "task-03/readme.txt", "task_file_choice_v3.png");
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(trevlo::test::WaitUntil(
        [&] {
            auto lock = session.nas.LockState();
            const V30Task* task = session.nas.State<Protocol30Service>().FindTask(103);
            return task && task->files.size() == 2 && !task->files[0].checked &&
                   task->files[1].checked;
        },
        trevlo::test::kExpectedWithin));
    ASSERT_TRUE(driver.SelectChild(AtspiQuery("page tab", "General"))) << driver.Error();
    driver.Screenshot("task_detail_v3.png");

    // A task whose files the NAS will not give: the Files tab says so instead of loading on.
    {
        auto lock = session.nas.LockState();
        session.nas.State<Protocol30Service>().refuseDetailOf = 102;
    }
    ASSERT_TRUE(driver.SelectRow(AtspiQuery(kTasks).OnScreen(), TaskName(2))) << driver.Error();
    ASSERT_TRUE(driver.SelectChild(AtspiQuery("page tab", "Files"))) << driver.Error();
    EXPECT_TRUE(driver.WaitFor(
        AtspiQuery("table cell", "The files of this task could not be read from the NAS.")
            .OnScreen(),
        30000))
        << driver.Dump();
    driver.Screenshot("task_files_failed_v3.png");

    // Pause, resume and delete through the menu reach the NAS for that task.
    ASSERT_TRUE(driver.SelectRow(AtspiQuery(kTasks).OnScreen(), TaskName(4))) << driver.Error();
    ASSERT_TRUE(driver.Menu({"Task", "Pause"})) << driver.Error() << "\n" << driver.Dump();
    EXPECT_TRUE(trevlo::test::WaitUntil([&] { return NasStatus(session.nas, 104) == "paused"; },
                                        trevlo::test::kExpectedWithin))
        << NasStatus(session.nas, 104);
    ASSERT_TRUE(session.WaitForTable(
        [](const AtspiTable& t) {
            const std::vector<std::string>* row = RowOf(t, TaskName(4));
            return row && row->size() > 2 && (*row)[2].rfind("Paused", 0) == 0;
        },
        table, trevlo::test::kExpectedWithin));
    ASSERT_TRUE(driver.SelectRow(AtspiQuery(kTasks).OnScreen(), TaskName(4))) << driver.Error();
    ASSERT_TRUE(driver.Menu({"Task", "Restart"})) << driver.Error();
    EXPECT_TRUE(
        trevlo::test::WaitUntil([&] { return NasStatus(session.nas, 104) == "downloading"; },
                                trevlo::test::kExpectedWithin))
        << NasStatus(session.nas, 104);

    ASSERT_TRUE(driver.SelectRow(AtspiQuery(kTasks).OnScreen(), TaskName(6))) << driver.Error();
    // The row's context menu is also reached without a mouse (the Menu key).
    // The restart's wait may still be up over the window, which takes the focus once it has gone.
    ASSERT_TRUE(trevlo::test::WaitUntil([&] { return driver.Focus(AtspiQuery(kTasks).OnScreen()); },
                                        trevlo::test::kExpectedWithin))
        << driver.Error() << "\n"
        << driver.Dump();
    ASSERT_TRUE(driver.Key("Menu")) << driver.Error();
    const AtspiQuery contextDelete = AtspiQuery("menu item", "Delete Download Task").OnScreen();
    ASSERT_TRUE(driver.WaitFor(contextDelete, 60000))
        << driver.Screenshot("task_context_menu_missing.png") << "\n"
        << driver.Dump();
    ASSERT_TRUE(driver.Key("Escape")) << driver.Error();
    ASSERT_TRUE(driver.WaitGone(contextDelete, 60000));
    ASSERT_TRUE(driver.Menu({"Task", "Delete"})) << driver.Error();
    const AtspiQuery confirm{"window", "Delete Download Task"};
    ASSERT_TRUE(driver.WaitFor(confirm, 60000))
        << driver.Screenshot("task_delete_missing.png") << "\n"
        << driver.Dump();
    driver.Screenshot("task_delete_v3.png");
    ASSERT_TRUE(driver.Click(AtspiQuery("push button", "OK", "Delete Download Task")))
        << driver.Error() << "\n"
        << driver.Dump();
    EXPECT_TRUE(trevlo::test::WaitUntil([&] { return NasStatus(session.nas, 106) == "(gone)"; },
                                        trevlo::test::kExpectedWithin));
    EXPECT_TRUE(session.WaitForTable(
        [](const AtspiTable& t) { return t.rows.size() == 24 && !RowOf(t, TaskName(6)); }, table,
        trevlo::test::kExpectedWithin));
}

// The Action tool button's menu pops up from the click or the key that opened it, though its
// command runs after that event; the item chosen in it runs its command on the NAS.
TEST(TaskListGui, GenerationThreeActionMenuFromThePointerAndTheKeyboard)
{
    TaskListSession session(FillV3);
    ASSERT_NO_FATAL_FAILURE(session.Start());
    AtspiTable rows;
    ASSERT_NO_FATAL_FAILURE(session.WaitForRows(25, rows));
    AtspiDriver& driver = *session.driver;
    const AtspiQuery action = AtspiQuery("push button", "Action").OnScreen();
    const AtspiQuery pauseAll = AtspiQuery("menu item", "Pause all").OnScreen();
    const AtspiQuery startAll = AtspiQuery("menu item", "Start all").OnScreen();

    ASSERT_TRUE(driver.MouseClick(action)) << driver.Error() << "\n" << driver.Dump();
    ASSERT_TRUE(driver.WaitFor(pauseAll, 60000))
        << driver.Screenshot("task_action_menu_missing.png") << "\n"
        << driver.Dump();
    driver.Screenshot("task_action_menu_v3.png");
    ASSERT_TRUE(driver.MouseClick(pauseAll)) << driver.Error();
    EXPECT_TRUE(trevlo::test::WaitUntil([&] { return NasStatus(session.nas, 101) == "paused"; },
                                        trevlo::test::kExpectedWithin))
        << NasStatus(session.nas, 101);
    // The list shows it once the command's wait is over, and the button takes a key again.
    ASSERT_TRUE(session.WaitForTable(
        [](const AtspiTable& t) {
            const std::vector<std::string>* row = RowOf(t, TaskName(1));
            return row && row->size() > 2 && (*row)[2].rfind("Paused", 0) == 0;
        },
        rows, trevlo::test::kExpectedWithin));
    ASSERT_TRUE(driver.WaitFor(AtspiQuery(action).Enabled(), 60000)) << driver.Dump();

    ASSERT_TRUE(driver.Focus(action)) << driver.Error();
    ASSERT_TRUE(driver.Key("space")) << driver.Error();
    ASSERT_TRUE(driver.WaitFor(startAll, 60000)) << driver.Dump();
    // The first item, the keyboard's way.
    ASSERT_TRUE(driver.Key("Down")) << driver.Error();
    ASSERT_TRUE(driver.Key("Return")) << driver.Error();
    EXPECT_TRUE(
        trevlo::test::WaitUntil([&] { return NasStatus(session.nas, 101) == "downloading"; },
                                trevlo::test::kExpectedWithin))
        << NasStatus(session.nas, 101);
    // A GTK warning or critical fails the test here.
    EXPECT_EQ(session.gui.Stop(), 0);
}

void FillV2(FakeNas& nas)
{
    auto lock = nas.LockState();
    auto& service = nas.State<LegacyService>();
    service.version = "2.0";
    service.name = "NAS-2.0";
    auto& lists = nas.State<LegacyTaskLists>();
    lists.sessionId = service.sessionId;
    lists.tasks = {trevlo::fakenas::MakeV2Task(7, "alpha.iso", true),
                   trevlo::fakenas::MakeV2Task(9, "beta.iso", true)};
}

// The files of task `id` on the NAS as "path:checked" texts.
std::vector<std::string> NasV2Files(FakeNas& nas, int64_t id)
{
    auto lock = nas.LockState();
    std::vector<std::string> files;
    for (const auto& task : nas.State<LegacyTaskLists>().tasks)
        if (task.Id() == id)
            for (const auto& file : task.files)
                files.push_back(file.path + ":" + (file.checked ? "1" : "0"));
    return files;
}

TEST(TaskListGui, GenerationTwoBTFileButtonSendsTheSwitchedFiles)
{
    TaskListSession session(FillV2);
    session.Start();
    if (HasFatalFailure())
        return;
    AtspiDriver& driver = *session.driver;
    AtspiTable table;
    ASSERT_TRUE(session.WaitForTable([](const AtspiTable& t) { return t.rows.size() == 2; }, table))
        << driver.Error() << "\n"
        << driver.Dump();

    // The tool bar's button opens the file choice once the selected task's files are known.
    // (On the test's small screen the button sits in the bar's overflow menu; its action
    // still runs it.)
    ASSERT_TRUE(driver.SelectRow(AtspiQuery(kTasks).OnScreen(), "beta.iso")) << driver.Error();
    const AtspiQuery button = AtspiQuery("push button", "BT File");
    ASSERT_TRUE(trevlo::test::WaitUntil(
        [&] {
            const auto found = driver.Find(button);
            return !found.empty() && found[0].Enabled();
        },
        trevlo::test::kExpectedWithin))
        << driver.Screenshot("task_bt_file_v2_disabled.png") << "\n"
        << driver.Dump();
    ASSERT_TRUE(driver.Click(button)) << driver.Error();
    SwitchFileAndConfirm(driver, "beta.iso/part2.bin", "task_file_choice_v2.png");
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(trevlo::test::WaitUntil(
        [&] {
            return NasV2Files(session.nas, 9) ==
                   std::vector<std::string>{"beta.iso/part1.bin:1", "beta.iso/part2.bin:0"};
        },
        trevlo::test::kExpectedWithin));
    EXPECT_EQ(NasV2Files(session.nas, 7),
              (std::vector<std::string>{"alpha.iso/part1.bin:1", "alpha.iso/part2.bin:1"}));
}

// How often the NAS was asked for a list so far (once a poll): requests of the CGI program
// `cgi` whose query holds `query`.
size_t NasListPolls(FakeNas& nas, const char* cgi, const char* query)
{
    size_t count = 0;
    for (const auto& request : nas.Requests())
        count += request.path.find(cgi) != std::string::npos &&
                 request.query.find(query) != std::string::npos;
    return count;
}

// The 2.0 NAS's torrents by id, in its order.
std::vector<int64_t> NasV2Order(FakeNas& nas)
{
    auto lock = nas.LockState();
    std::vector<int64_t> ids;
    for (const auto& task : nas.State<LegacyTaskLists>().tasks)
        ids.push_back(task.Id());
    return ids;
}

// The text of the first cell of the table that begins with `prefix`; empty when none does.
std::string CellBeginning(const AtspiTable& table, const std::string& prefix)
{
    for (const auto& row : table.rows)
        for (const std::string& cell : row)
            if (cell.rfind(prefix, 0) == 0)
                return cell;
    return std::string();
}

// Two torrents of one name on a 2.0 NAS, 700 MB and 500 MB: Up on the lower moves it above the
// other and the selection goes with it, poll after poll; Down moves it back, and again the
// selection goes with it. A Delete then acts on the task the user chose.
TEST(TaskListGui, GenerationTwoUpAndDownTakeTheSelectionPastATaskOfTheSameName)
{
    TaskListSession session([](FakeNas& nas) {
        FillV2(nas);
        auto lock = nas.LockState();
        auto& tasks = nas.State<LegacyTaskLists>().tasks;
        tasks = {trevlo::fakenas::MakeV2Task(7, "ubuntu-test-image.iso", true),
                 trevlo::fakenas::MakeV2Task(9, "ubuntu-test-image.iso", true)};
        tasks[0].Set("Size", std::to_string(700 * 1024));
        tasks[1].Set("Size", std::to_string(500 * 1024));
    });
    ASSERT_NO_FATAL_FAILURE(session.Start());
    AtspiDriver& driver = *session.driver;
    AtspiTable table;
    std::string chosen, other;
    ASSERT_TRUE(session.WaitForTable(
        [&](const AtspiTable& t) {
            chosen = CellBeginning(t, "500");
            other = CellBeginning(t, "700");
            return t.rows.size() == 2 && !chosen.empty() && !other.empty();
        },
        table))
        << driver.Error() << "\n"
        << driver.Dump();
    ASSERT_TRUE(driver.SelectRow(AtspiQuery(kTasks).OnScreen(), chosen)) << driver.Error();

    // Whether the chosen task's row alone shows selected.
    const auto onlyChosenSelected = [&] {
        const auto mine = driver.Find(AtspiQuery("table cell", chosen, "").OnScreen());
        const auto theirs = driver.Find(AtspiQuery("table cell", other, "").OnScreen());
        return mine.size() == 1 && theirs.size() == 1 && mine.front().Has("selected") &&
               !theirs.front().Has("selected");
    };
    const struct {
        const char* tool;
        std::vector<int64_t> order; // on the NAS once moved
        size_t row;                 // where the chosen task shows then
    } moves[] = {{"Up", {9, 7}, 0}, {"Down", {7, 9}, 1}};
    for (const auto& move : moves) {
        SCOPED_TRACE(move.tool);
        ASSERT_TRUE(trevlo::test::WaitUntil(onlyChosenSelected, trevlo::test::kExpectedWithin))
            << driver.Dump();
        const AtspiQuery tool = AtspiQuery("push button", move.tool).Enabled();
        ASSERT_TRUE(driver.WaitFor(tool, 30000)) << move.tool << " is not offered\n"
                                                 << driver.Dump();
        ASSERT_TRUE(driver.Click(tool)) << driver.Error();
        ASSERT_TRUE(trevlo::test::WaitUntil([&] { return NasV2Order(session.nas) == move.order; },
                                            trevlo::test::kExpectedWithin))
            << ::testing::PrintToString(NasV2Order(session.nas));
        ASSERT_TRUE(session.WaitForTable(
            [&](const AtspiTable& t) {
                return t.rows.size() == 2 &&
                       std::find(t.rows[move.row].begin(), t.rows[move.row].end(), chosen) !=
                           t.rows[move.row].end();
            },
            table, trevlo::test::kExpectedWithin))
            << driver.Error() << "\n"
            << driver.Dump();
        // Polls after the move keep the selection where the chosen task is.
        const size_t asked = NasListPolls(session.nas, "GM_Get_List", "type=bt");
        ASSERT_TRUE(trevlo::test::WaitUntil(
            [&] { return NasListPolls(session.nas, "GM_Get_List", "type=bt") >= asked + 3; },
            trevlo::test::kExpectedWithin))
            << "the server did not poll the NAS";
        EXPECT_TRUE(trevlo::test::WaitUntil(onlyChosenSelected, trevlo::test::kExpectedWithin) &&
                    onlyChosenSelected())
            << driver.Screenshot("task_list_v2_moved_twin_unselected.png") << "\n"
            << driver.Dump();
    }
}

void FillV1(FakeNas& nas)
{
    auto lock = nas.LockState();
    auto& service = nas.State<LegacyService>();
    service.version = "1.0";
    service.name = "NAS-1.0";
    auto& lists = nas.State<LegacyTaskLists>();
    lists.basicToken = trevlo::fakenas::LegacyBasicToken(service);
    lists.run = {{"debian-12.iso", "Downloading", "3.7 GB", "42", "512 KB/s", "12 KB/s", "3/7",
                  "1:02:03", "0.75", "on"},
                 {"lecture-01.mp4", "Waiting", "350 MB", "0", "0 KB/s", "0 KB/s", "0/0", "---",
                  "0.00", "off"}};
    lists.pause = {{"old-backup.tar", "12 GB", "5", "600 MB", "---", "1 h", "2024/03/01", "off"}};
    lists.finish = {{"manual.pdf", "2 MB", "2024/02/11", "2 MB", "1 MB", "2 h", "2024/02/10"},
                    {"slides.zip", "8 MB", "2024/02/12", "8 MB", "0 MB", "0 h", "2024/02/11"}};
    nas.State<trevlo::fakenas::LegacyRssAndFolders>().basicToken = lists.basicToken;
}

TEST(TaskListGui, GenerationOneRunPauseAndFinishLists)
{
    TaskListSession session(FillV1);
    session.Start();
    if (HasFatalFailure())
        return;
    AtspiDriver& driver = *session.driver;

    struct Category {
        const char* prefix; // the tree item's text before its count
        std::vector<std::string> headers;
        std::vector<std::vector<std::string>> firstCells; // No. and Name of each row
    } categories[] = {
        {"Run List",
         {"No.", "Name", "Status", "Size", "Progress(%)", "Download rate", "Upload rate",
          "Seed / Peer", "Time Left", "Share Rate", "DHT"},
         {{"1", "debian-12.iso"}, {"2", "lecture-01.mp4"}}},
        {"Pause List",
         {"No.", "Name", "Size", "Progress(%)", "Download Total", "Upload Total", "Share Time",
          "Start Time", "DHT"},
         {{"1", "old-backup.tar"}}},
        {"Finish List",
         {"No.", "Name", "Size", "Finish Time", "Download Total", "Upload Total", "Share Time",
          "Start Time"},
         {{"1", "manual.pdf"}, {"2", "slides.zip"}}},
    };
    for (const Category& category : categories) {
        AtspiNode item;
        ASSERT_TRUE(
            driver.WaitFor(AtspiQuery("table cell", category.prefix).Containing(), 60000, &item))
            << driver.Dump();
        // The server tree comes first; its rows may still be settling after a rebuild.
        EXPECT_TRUE(trevlo::test::WaitUntil(
            [&] { return driver.SelectRow(AtspiQuery("tree table").Nth(0), item.name); },
            trevlo::test::kExpectedWithin))
            << driver.Error();
        AtspiTable table;
        EXPECT_TRUE(session.WaitForTable(
            [&](const AtspiTable& t) {
                if (t.headers != category.headers || t.rows.size() != category.firstCells.size())
                    return false;
                for (size_t r = 0; r < t.rows.size(); ++r)
                    if (t.rows[r].size() < 2 || t.rows[r][0] != category.firstCells[r][0] ||
                        t.rows[r][1] != category.firstCells[r][1])
                        return false;
                return true;
            },
            table, trevlo::test::kExpectedWithin))
            << category.prefix << ": " << driver.Error() << "\n"
            << driver.Dump();
    }
    driver.Screenshot("task_list_v1_finish.png");
}

// The names of the 1.0 NAS's run list in its order.
std::vector<std::string> NasRunList(FakeNas& nas)
{
    auto lock = nas.LockState();
    std::vector<std::string> names;
    for (const auto& row : nas.State<LegacyTaskLists>().run)
        names.push_back(row.empty() ? std::string() : row[0]);
    return names;
}

// The Up tool moves the selected task of a 1.0 NAS's run list one place up on the NAS (the NAS
// numbers a task by its place), and the task stays selected where it lands: pressed again, Up
// moves it again, up to the top.
TEST(TaskListGui, GenerationOneUpMovesTheSelectedTaskAgainAndAgain)
{
    TaskListSession session([](FakeNas& nas) {
        FillV1(nas);
        auto lock = nas.LockState();
        auto& run = nas.State<LegacyTaskLists>().run;
        run.push_back(run.back());
        run.back()[0] = "lecture-02.mp4";
    });
    ASSERT_NO_FATAL_FAILURE(session.Start());
    AtspiDriver& driver = *session.driver;
    ASSERT_NO_FATAL_FAILURE(session.OpenCategory("Run List"));
    AtspiTable table;
    ASSERT_NO_FATAL_FAILURE(session.WaitForRows(3, table));
    const std::string moved = "lecture-02.mp4";
    ASSERT_TRUE(driver.SelectRow(AtspiQuery(kTasks).OnScreen(), moved)) << driver.Error();

    const AtspiQuery up = AtspiQuery("push button", "Up").Enabled();
    const AtspiQuery movedCell = AtspiQuery("table cell", moved, "").OnScreen();
    for (const size_t place : {size_t{1}, size_t{0}}) {
        SCOPED_TRACE(place);
        ASSERT_TRUE(driver.WaitFor(up, 30000)) << "Up is not offered for the selected task\n"
                                               << driver.Dump();
        ASSERT_TRUE(driver.Click(up)) << driver.Error();
        EXPECT_TRUE(trevlo::test::WaitUntil(
            [&] {
                const auto names = NasRunList(session.nas);
                return names.size() == 3 && names[place] == moved;
            },
            trevlo::test::kExpectedWithin))
            << ::testing::PrintToString(NasRunList(session.nas));
        ASSERT_TRUE(session.WaitForTable(
            [&](const AtspiTable& t) {
                return t.rows.size() == 3 && t.rows[place].size() > 1 && t.rows[place][1] == moved;
            },
            table, trevlo::test::kExpectedWithin))
            << driver.Error() << "\n"
            << driver.Dump();
        // The moved task is still the selected one.
        EXPECT_TRUE(trevlo::test::WaitUntil(
            [&] {
                const auto cells = driver.Find(movedCell);
                return !cells.empty() && cells.front().Has("selected");
            },
            trevlo::test::kExpectedWithin))
            << driver.Screenshot("task_list_v1_moved_unselected.png") << "\n"
            << driver.Dump();
    }
    driver.Screenshot("task_list_v1_moved_to_top.png");
    EXPECT_EQ(NasRunList(session.nas),
              (std::vector<std::string>{moved, "debian-12.iso", "lecture-01.mp4"}));
}

// The 1.0 NAS's finish list as "name size" of each task, in its order.
std::vector<std::string> NasFinishList(FakeNas& nas)
{
    auto lock = nas.LockState();
    std::vector<std::string> tasks;
    for (const auto& row : nas.State<LegacyTaskLists>().finish)
        tasks.push_back(row.size() > 1 ? row[0] + " " + row[1] : std::string());
    return tasks;
}

size_t NasFinishListPolls(FakeNas& nas)
{
    return NasListPolls(nas, "Get_DL_List", "status=finish");
}

// Two mirrors of one file, which the NAS names after the file: the one the user selects stays
// the only selected row poll after poll, and Delete removes it alone from the NAS.
TEST(TaskListGui, GenerationOneDeletesTheOneOfTwoTasksOfOneNameThatIsSelected)
{
    TaskListSession session([](FakeNas& nas) {
        FillV1(nas);
        auto lock = nas.LockState();
        nas.State<LegacyTaskLists>().finish = {
            {"same.iso", "700 MB", "2024/02/11", "700 MB", "1 MB", "2 h", "2024/02/10"},
            {"same.iso", "701 MB", "2024/02/12", "701 MB", "0 MB", "0 h", "2024/02/11"},
            {"slides.zip", "8 MB", "2024/02/12", "8 MB", "0 MB", "0 h", "2024/02/11"}};
    });
    ASSERT_NO_FATAL_FAILURE(session.Start());
    AtspiDriver& driver = *session.driver;
    ASSERT_NO_FATAL_FAILURE(session.OpenCategory("Finish List"));
    AtspiTable table;
    ASSERT_TRUE(session.WaitForTable(
        [](const AtspiTable& t) {
            return t.rows.size() == 3 && t.rows[1].size() > 1 && t.rows[1][1] == "same.iso";
        },
        table, trevlo::test::kExpectedWithin))
        << driver.Error() << "\n"
        << driver.Dump();
    // The second of the two, by the cell that tells them apart.
    ASSERT_TRUE(driver.SelectRow(AtspiQuery(kTasks).OnScreen(), "701 MB")) << driver.Error();

    // Whether only the chosen task's row shows selected.
    const auto onlyChosenSelected = [&] {
        const auto chosen = driver.Find(AtspiQuery("table cell", "701 MB", "").OnScreen());
        const auto other = driver.Find(AtspiQuery("table cell", "700 MB", "").OnScreen());
        return chosen.size() == 1 && other.size() == 1 && chosen.front().Has("selected") &&
               !other.front().Has("selected");
    };
    ASSERT_TRUE(trevlo::test::WaitUntil(onlyChosenSelected, trevlo::test::kExpectedWithin))
        << driver.Dump();
    const size_t asked = NasFinishListPolls(session.nas);
    ASSERT_TRUE(
        trevlo::test::WaitUntil([&] { return NasFinishListPolls(session.nas) >= asked + 3; },
                                trevlo::test::kExpectedWithin))
        << "the server did not poll the NAS";
    EXPECT_TRUE(onlyChosenSelected())
        << driver.Screenshot("task_list_v1_twins_selected.png") << "\n"
        << driver.Dump();

    ASSERT_TRUE(driver.Menu({"Task", "Delete"})) << driver.Error();
    const AtspiQuery confirm{"window", "Delete Download Task"};
    ASSERT_TRUE(driver.WaitFor(confirm, 60000))
        << driver.Screenshot("task_delete_missing.png") << "\n"
        << driver.Dump();
    ASSERT_TRUE(driver.Click(AtspiQuery("push button", "OK", "Delete Download Task")))
        << driver.Error() << "\n"
        << driver.Dump();
    ASSERT_TRUE(session.WaitForTable([](const AtspiTable& t) { return t.rows.size() == 2; }, table,
                                     trevlo::test::kExpectedWithin))
        << driver.Dump();
    EXPECT_EQ(NasFinishList(session.nas),
              (std::vector<std::string>{"same.iso 700 MB", "slides.zip 8 MB"}));
}

} // namespace
