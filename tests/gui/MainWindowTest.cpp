// The main window as a user and a screen reader see it, against the real server program and the
// three demo NAS devices (generations 1.0, 2.0 and 3.0): the server tree with its categories,
// the two list frames switched by the selection, the menu bar and the tool bars with their
// enabling, a NAS that leaves the server, and quitting with a message box open.
#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Menus/ToolBarLayout.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/LegacySiteAccounts.h"
#include "tests/fakenas/LegacyTaskLists.h"
#include "tests/fakenas/Protocol30Service.h"
#include "tests/support/AtspiDriver.h"
#include "tests/support/Catalogues.h"
#include "tests/support/DemoNas.h"
#include "tests/support/DragSourceProgram.h"
#include "tests/support/GuiProcess.h"
#include "tests/support/NasGuiSession.h"
#include "tests/support/ServerProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using trevlo::test::AtspiBox;
using trevlo::test::AtspiDriver;
using trevlo::test::AtspiNode;
using trevlo::test::AtspiQuery;
using trevlo::test::AtspiTable;
using trevlo::test::DemoNasEntry;
using trevlo::test::DemoNasSet;

// The commands of the frame whose handlers exist: a command nobody handles shows disabled,
// whatever its rule says.
const std::set<std::string> kHandled = {
    "Add Task",       "Start",       "Pause",   "Remove",     "Action",
    "Settings",       "Open Folder", "NAS/Add", "NAS/Remove", "NAS/Edit NAS Settings",
    "NAS/Set Config", "NAS/Exit",    "Task/Add"};

bool Handled(const std::string& command) { return kHandled.count(command) != 0; }

// The tree's text of a demo NAS.
std::string ItemOf(const trevlo::test::DemoNasEntry& nas)
{
    return nas.name + "[127.0.0.1:" + std::to_string(nas.port) + "]";
}

// The CPU time a process has used so far (user and system), in clock ticks; -1 when it is gone.
long CpuTicks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return -1;
    // The program's name, in parentheses, may hold spaces: the fields are counted after it.
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    // After the name: state is field 3, utime 14 and stime 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15)
            stime = std::stol(field);
    }
    return utime + stime;
}

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(demo.Start());
        ASSERT_TRUE(server.Start({"/DEBUGLOG"}));
        port = server.WaitListening();
        ASSERT_NE(port, 0u) << server.ReadStderr();
        std::string error;
        ASSERT_TRUE(demo.AddToServer(port, &error)) << error;
    }

    // Starts the GUI and waits for its window, with the tree showing every demo NAS unless
    // `waitForTree` is false.
    void StartGui(bool waitForTree = true)
    {
        ASSERT_NO_FATAL_FAILURE(pid = trevlo::test::StartDriven(gui, driver));
        if (!waitForTree)
            return;
        for (const auto& nas : demo.Entries())
            ASSERT_TRUE(driver->WaitFor(Cell(ItemOf(nas)), 60000))
                << nas.name << " never showed in the tree\n"
                << driver->Dump();
    }

    static AtspiQuery Cell(const std::string& text) { return AtspiQuery("table cell", text); }
    static AtspiQuery Tree() { return AtspiQuery("tree table", "", "").Nth(0); }

    // The texts of the tree's items, in order.
    std::vector<std::string> TreeTexts()
    {
        AtspiTable table;
        std::vector<std::string> texts;
        if (!driver->ReadTable(Tree(), table))
            return texts;
        for (const auto& row : table.rows)
            for (const auto& cell : row)
                if (!cell.empty())
                    texts.push_back(cell);
        return texts;
    }

    // Selects a tree item by its text.
    void SelectItem(const std::string& text)
    {
        ASSERT_TRUE(driver->WaitFor(Cell(text), 30000)) << text << "\n" << driver->Dump();
        ASSERT_TRUE(driver->SelectRow(Tree(), text)) << driver->Error();
    }

    static constexpr char kLinkDialog[] = "Add new FTP/HTTP/Magnet task";
    // The link dialog's list of NAS shows this one chosen.
    bool ShowsNasChosen(const DemoNasEntry& nas)
    {
        return driver->Exists(AtspiQuery("combo box", ItemOf(nas), kLinkDialog).OnScreen()) ||
               driver->Exists(AtspiQuery("combo box", nas.name, kLinkDialog).OnScreen());
    }
    // The links of the 3.0 demo NAS's tasks that hold `part`, in the order the NAS took them.
    std::vector<std::string> V3TasksLike(const std::string& part)
    {
        std::vector<std::string> links;
        auto lock = demo.Nas(2).LockState();
        for (const auto& t : demo.Nas(2).State<trevlo::fakenas::Protocol30Service>().tasks)
            if (t.url.find(part) != std::string::npos)
                links.push_back(t.url);
        return links;
    }
    // The link dialog shows `link`, on `nas`.
    void WaitForLinkDialog(const DemoNasEntry& nas, const std::string& link)
    {
        AtspiNode url;
        ASSERT_TRUE(trevlo::test::WaitUntil(
            [&] {
                return ShowsNasChosen(nas) && driver->EntryAfterLabel("URL", url, kLinkDialog) &&
                       url.text == link;
            },
            trevlo::test::kExpectedWithin))
            << url.text << "\n"
            << driver->Dump();
    }
    // OK was pressed on the link dialog with a numbered batch for the 3.0 NAS `v3`: the box says
    // why nothing went, and the dialog comes back holding `pattern` on that NAS, the tick shown
    // so that it can be cleared. The user clears it, types `link`, and OK adds it.
    void RetypeRefusedBatch(const DemoNasEntry& v3, const std::string& pattern,
                            const std::string& link)
    {
        const AtspiQuery told =
            AtspiQuery("label", ItemOf(v3) + " does not take numbered batch links").Containing();
        ASSERT_TRUE(driver->WaitFor(told, 30000)) << driver->Dump();
        driver->Screenshot("main_window_batch_for_v3.png");
        ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", "Trevlo")))
            << driver->Error() << "\n"
            << driver->Dump();
        EXPECT_TRUE(driver->WaitGone(told, 30000)) << driver->Dump();
        ASSERT_NO_FATAL_FAILURE(WaitForLinkDialog(v3, pattern));
        const AtspiQuery wildcard =
            AtspiQuery("check box", "Wildcard Setting", kLinkDialog).OnScreen();
        ASSERT_TRUE(driver->WaitFor(wildcard, 60000)) << "the tick can be seen\n" << driver->Dump();
        driver->Screenshot("main_window_batch_back.png");
        ASSERT_TRUE(driver->Click(wildcard)) << driver->Error();
        ASSERT_TRUE(driver->TypeAfterLabel("URL", link, kLinkDialog)) << driver->Error();
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "OK", kLinkDialog).Enabled(), 60000))
            << driver->Dump();
        ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kLinkDialog))) << driver->Error();
    }

    // A tool bar button of the frame on screen.
    AtspiQuery Button(const std::string& text)
    {
        return AtspiQuery("push button", text).OnScreen();
    }

    bool ShowsButton(const std::string& text) { return driver->Exists(Button(text)); }

    // Types a keyword into the search bar of the BT Search list and presses Start.
    void StartSearch(const std::string& keyword)
    {
        ASSERT_NO_FATAL_FAILURE(SelectItem("BT Search"));
        ASSERT_TRUE(trevlo::test::WaitUntil([&] { return ShowsButton("Start"); },
                                            trevlo::test::kExpectedWithin))
            << driver->Dump();
        // Found by its place in the bar, whatever it is named.
        const AtspiQuery entry = AtspiQuery("text", "").Containing().OnScreen();
        ASSERT_TRUE(driver->WaitFor(entry)) << driver->Dump();
        ASSERT_TRUE(driver->SetText(entry, keyword)) << driver->Error();
        ASSERT_TRUE(driver->Click(Button("Start"))) << driver->Error();
    }

    bool ButtonEnabled(const std::string& text)
    {
        AtspiNode node;
        if (!driver->WaitFor(Button(text), 10000, &node))
            return false;
        return node.Enabled();
    }

    // Whether a menu item of the open menu is enabled; `nth` picks among items of the same
    // text.
    bool MenuItemEnabled(const std::string& item, int nth = 0)
    {
        AtspiNode node;
        if (!driver->WaitFor(AtspiQuery("menu item", item).Nth(nth), 10000, &node)) {
            ADD_FAILURE() << "no menu item " << item << "\n" << driver->Dump();
            return false;
        }
        return node.Enabled();
    }
    // Opens a menu of the menu bar: its items are brought up to date as it opens.
    void OpenMenu(const std::string& menu)
    {
        ASSERT_TRUE(driver->Menu({menu})) << driver->Error();
        // The items are updated as the menu shows.
        std::this_thread::sleep_for(500ms);
    }
    void CloseMenu() { driver->Key("Escape"); }

    DemoNasSet demo;
    trevlo::test::ServerProcess server;
    trevlo::test::GuiProcess gui{server};
    uint32_t port = 0;
    pid_t pid = -1;
    std::unique_ptr<AtspiDriver> driver;
};

TEST_F(MainWindow, TreeShowsEveryNasWithItsCategoriesAndSwitchesTheListFrames)
{
    ASSERT_NO_FATAL_FAILURE(StartGui());
    const auto& entries = demo.Entries();
    // Every category item of each generation, as the demo NAS counts them.
    const std::vector<std::string> expected = {
        "Trevlo",
        ItemOf(entries[0]),
        "Run List (2)",
        "Pause List (1)",
        "Finish List (1)",
        ItemOf(entries[1]),
        "BT",
        "All (4)",
        "Downloading (2)",
        "Completed (1)",
        "Active (2)",
        "Inactive (2)",
        "RSS",
        "All Feeds (3)",
        "Podcasts (2)",
        "Linux (1)",
        "HTTP/FTP/RapidShare",
        ItemOf(entries[2]),
        "Tasks",
        "All (7)",
        "Downloading (3)",
        "Paused (2)",
        "Completed (2)",
        "Active (4)",
        "Inactive (3)",
        "RSS",
        "All Feeds (2)",
        "News (2)",
        "BT Search",
    };
    std::vector<std::string> texts;
    EXPECT_TRUE(trevlo::test::WaitUntil(
        [&] {
            texts = TreeTexts();
            return texts == expected;
        },
        trevlo::test::kExpectedWithin))
        << ::testing::PrintToString(texts) << "\n"
        << driver->Dump();

    // A category of the 1.0 NAS shows the frame of the old generations.
    ASSERT_NO_FATAL_FAILURE(SelectItem("Pause List (1)"));
    EXPECT_TRUE(trevlo::test::WaitUntil([&] { return ShowsButton("Properties"); },
                                        trevlo::test::kExpectedWithin))
        << driver->Dump();
    EXPECT_TRUE(ShowsButton("Diagnostics"));
    EXPECT_FALSE(ShowsButton("Action"));
    driver->Screenshot("main_window_frame_old_generations.png");

    // One of the 3.0 NAS the 2.0/3.0 frame, arranged for 3.0.
    ASSERT_NO_FATAL_FAILURE(SelectItem("Paused (2)"));
    EXPECT_TRUE(trevlo::test::WaitUntil([&] { return ShowsButton("Action"); },
                                        trevlo::test::kExpectedWithin))
        << driver->Dump();
    EXPECT_FALSE(ShowsButton("Properties"));
    EXPECT_FALSE(ShowsButton("Up"));
    driver->Screenshot("main_window_frame_v3.png");

    // The 2.0 NAS: the same frame, arranged for 2.0.
    ASSERT_NO_FATAL_FAILURE(SelectItem("Completed (1)"));
    EXPECT_TRUE(
        trevlo::test::WaitUntil([&] { return ShowsButton("Up"); }, trevlo::test::kExpectedWithin))
        << driver->Dump();
    EXPECT_TRUE(ShowsButton("Add BT Task"));
    EXPECT_FALSE(ShowsButton("Action"));
    driver->Screenshot("main_window_frame_v2.png");

    // The search results of the 3.0 NAS: the search bar in place of the tool bar.
    ASSERT_NO_FATAL_FAILURE(SelectItem("BT Search"));
    EXPECT_TRUE(trevlo::test::WaitUntil([&] { return ShowsButton("Start"); },
                                        trevlo::test::kExpectedWithin))
        << driver->Dump();
    EXPECT_FALSE(ShowsButton("Add Task"));
    // The search text is named for what it searches, not an anonymous edit.
    EXPECT_TRUE(driver->WaitFor(AtspiQuery("text", "BT Search").OnScreen(), 60000))
        << driver->Dump();
    driver->Screenshot("main_window_search_bar.png");

    // And back: the old generations' frame comes back as it was.
    ASSERT_NO_FATAL_FAILURE(SelectItem("Run List (2)"));
    EXPECT_TRUE(trevlo::test::WaitUntil([&] { return ShowsButton("Properties"); },
                                        trevlo::test::kExpectedWithin));
    EXPECT_EQ(gui.Stop(), 0);
}

TEST_F(MainWindow, TheSearchBarsCutAndPasteKeysAndClicksWorkOnItsSearchText)
{
    ASSERT_NO_FATAL_FAILURE(StartGui());
    ASSERT_NO_FATAL_FAILURE(SelectItem("BT Search"));
    ASSERT_TRUE(driver->WaitFor(Button("Download"), 60000)) << driver->Dump();
    // The bar's only text entry, named by the bar's text.
    const AtspiQuery entry = AtspiQuery("text", "BT Search").OnScreen();
    auto text = [&] {
        AtspiNode node;
        return driver->WaitFor(entry, 2000, &node) ? node.text : std::string("(none)");
    };
    auto focused = [&] {
        AtspiNode node;
        return driver->WaitFor(entry, 2000, &node) && node.Has("focused");
    };
    // Tab takes the focus from the text to the bar's next control.
    auto leaveText = [&] {
        ASSERT_TRUE(driver->Key("Tab")) << driver->Error();
        ASSERT_TRUE(
            trevlo::test::WaitUntil([&] { return !focused(); }, trevlo::test::kExpectedWithin))
            << driver->Dump();
    };
    ASSERT_TRUE(driver->SetText(entry, "ubuntu iso")) << driver->Error() << driver->Dump();
    ASSERT_TRUE(driver->Focus(entry)) << driver->Error();
    ASSERT_TRUE(trevlo::test::WaitUntil(focused, trevlo::test::kExpectedWithin)) << driver->Dump();

    // A click that brings the focus into the text selects all of it: what is typed replaces it.
    ASSERT_NO_FATAL_FAILURE(leaveText());
    ASSERT_TRUE(driver->MouseClick(entry)) << driver->Error();
    ASSERT_TRUE(trevlo::test::WaitUntil(focused, trevlo::test::kExpectedWithin)) << driver->Dump();
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(driver->Key("x")) << driver->Error();
    EXPECT_TRUE(
        trevlo::test::WaitUntil([&] { return text() == "x"; }, trevlo::test::kExpectedWithin))
        << text();

    // Ctrl+X and Ctrl+V pressed on another control of the bar cut from and paste into it.
    ASSERT_TRUE(driver->SetText(entry, "debian")) << driver->Error();
    ASSERT_NO_FATAL_FAILURE(leaveText());
    ASSERT_TRUE(driver->MouseClick(entry)) << driver->Error();
    ASSERT_TRUE(trevlo::test::WaitUntil(focused, trevlo::test::kExpectedWithin)) << driver->Dump();
    std::this_thread::sleep_for(500ms);
    ASSERT_NO_FATAL_FAILURE(leaveText());
    ASSERT_TRUE(driver->Key("x", true)) << driver->Error();
    EXPECT_TRUE(
        trevlo::test::WaitUntil([&] { return text().empty(); }, trevlo::test::kExpectedWithin))
        << text();
    ASSERT_TRUE(driver->Key("v", true)) << driver->Error();
    ASSERT_TRUE(driver->Key("v", true)) << driver->Error();
    EXPECT_TRUE(trevlo::test::WaitUntil([&] { return text() == "debiandebian"; },
                                        trevlo::test::kExpectedWithin))
        << text();
    EXPECT_FALSE(focused()) << "the keys leave the focus where it was";

    // A press on the bar's own background, beside the text, selects all of the text too.
    ASSERT_TRUE(driver->SetText(entry, "fedora")) << driver->Error();
    ASSERT_NO_FATAL_FAILURE(leaveText());
    ASSERT_TRUE(driver->MouseClickBeside(entry, -40)) << driver->Error();
    ASSERT_TRUE(trevlo::test::WaitUntil(focused, trevlo::test::kExpectedWithin)) << driver->Dump();
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(driver->Key("x")) << driver->Error();
    EXPECT_TRUE(
        trevlo::test::WaitUntil([&] { return text() == "x"; }, trevlo::test::kExpectedWithin))
        << text();
    driver->Screenshot("main_window_search_bar_keys.png");
    EXPECT_EQ(gui.Stop(), 0);
}

// Connected and showing lists whose tasks do not change, the GUI wakes for its timers and the
// server's replies and otherwise sleeps: an event loop that keeps itself busy uses a core.
TEST_F(MainWindow, AtRestTheEventLoopSleeps)
{
    ASSERT_NO_FATAL_FAILURE(StartGui());
    struct Case {
        const char* item;   // what is selected
        const char* button; // shows once its frame is up
    };
    // Each list frame, and the 3.0 NAS's search bar in place of its tool bar.
    const Case cases[] = {
        {"Pause List (1)", "Properties"},
        {"Paused (2)", "Action"},
        {"BT Search", "Start"},
    };
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    constexpr int kSeconds = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        ASSERT_NO_FATAL_FAILURE(SelectItem(c.item));
        ASSERT_TRUE(trevlo::test::WaitUntil([&] { return ShowsButton(c.button); },
                                            trevlo::test::kExpectedWithin))
            << driver->Dump();
        // What counts is the CPU the program used in a span, not how long anything took. At
        // rest, well under a twentieth of a core; a busy loop takes a whole one. On a loaded
        // machine the work the switch started (the list filled, the accessibility bridge told
        // of the new controls) can run on into the first span, so up to three spans are
        // looked at: a loop that keeps itself busy is busy in every one of them.
        const long limit = ticksPerSecond * kSeconds / 20;
        long used = 0;
        for (int span = 0; span < 3; ++span) {
            const long before = CpuTicks(pid);
            ASSERT_GE(before, 0);
            std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
            used = CpuTicks(pid) - before;
            if (used < limit)
                break;
        }
        EXPECT_LT(used, limit) << used << " ticks of CPU in " << kSeconds << " s at rest";
    }
    EXPECT_EQ(gui.Stop(), 0);
}

TEST_F(MainWindow, MenusAndToolButtonsFollowTheRulesForACategoryWithoutSelectedTasks)
{
    ASSERT_NO_FATAL_FAILURE(StartGui());

    // A category of the 3.0 NAS with no task selected.
    ASSERT_NO_FATAL_FAILURE(SelectItem("Downloading (3)"));
    ASSERT_TRUE(trevlo::test::WaitUntil([&] { return ShowsButton("Action"); },
                                        trevlo::test::kExpectedWithin))
        << driver->Dump();
    struct Expect {
        const char* text;
        bool rule; // what the rule says for this selection
    };
    // Tool bar of the 2.0/3.0 frame, arranged for 3.0.
    const Expect buttons[] = {{"Add Task", true},    {"Start", false}, {"Pause", false},
                              {"Remove", false},     {"Action", true}, {"Settings", true},
                              {"Open Folder", false}};
    for (const Expect& b : buttons) {
        bool enabled = !(b.rule && Handled(b.text));
        EXPECT_TRUE(trevlo::test::WaitUntil(
            [&] {
                enabled = ButtonEnabled(b.text);
                return enabled == (b.rule && Handled(b.text));
            },
            trevlo::test::kExpectedWithin))
            << b.text << " is " << (enabled ? "enabled" : "disabled") << "\n"
            << driver->Dump();
    }

    // The menu bar: the NAS menu by the NAS count, the task menu by the selection.
    ASSERT_NO_FATAL_FAILURE(OpenMenu("NAS"));
    const Expect nasMenu[] = {{"Add", true},
                              {"Remove", true},
                              {"Edit NAS Settings", true},
                              {"Set Config", true},
                              {"Exit", true}};
    for (const Expect& m : nasMenu)
        EXPECT_EQ(MenuItemEnabled(m.text), m.rule && Handled(std::string("NAS/") + m.text))
            << m.text;
    // The status bar shows the prompt of the item under the pointer (drawn, so only seen).
    EXPECT_TRUE(driver->Hover(AtspiQuery("menu item", "Set Config"))) << driver->Error();
    std::this_thread::sleep_for(500ms);
    driver->Screenshot("main_window_menu_prompt.png");
    CloseMenu();
    ASSERT_NO_FATAL_FAILURE(OpenMenu("Task"));
    const Expect taskMenu[] = {{"Restart", false},
                               {"Pause", false},
                               {"Delete", false},
                               {"Increase Download Priority", false},
                               {"Decrease Download Priority", false},
                               {"Open containing folder", false},
                               {"BT Download Property", false},
                               {"Dump Diagnostic Information", false}};
    for (const Expect& m : taskMenu)
        EXPECT_FALSE(MenuItemEnabled(m.text)) << m.text;
    // "Add" of the task menu is the second "Add".
    EXPECT_EQ(MenuItemEnabled("Add", 1), Handled("Task/Add"));
    CloseMenu();
    EXPECT_EQ(gui.Stop(), 0);
}

// The 2.0 HTTP/FTP list reads the codes of its own list: the demo's running link downloads and
// its paused one is paused, not stopped or finished.
TEST_F(MainWindow, TheHttpListOfTheDemos20NasShowsEachTasksState)
{
    ASSERT_NO_FATAL_FAILURE(StartGui());
    ASSERT_NO_FATAL_FAILURE(SelectItem("HTTP/FTP/RapidShare"));
    std::vector<std::vector<std::string>> states;
    EXPECT_TRUE(trevlo::test::WaitUntil(
        [&] {
            AtspiTable table;
            if (!driver->ReadTable(AtspiQuery("table", "Tasks").OnScreen(), table))
                return false;
            states.clear();
            for (const auto& row : table.rows)
                if (row.size() >= 2)
                    states.push_back({row[0], row[1]});
            return states.size() == 2;
        },
        trevlo::test::kExpectedWithin))
        << driver->Dump();
    EXPECT_EQ(states, (std::vector<std::vector<std::string>>{
                          {"http://files.example/driver.exe", "Downloading"},
                          {"ftp://files.example/archive.7z", "Paused"}}));
    driver->Screenshot("main_window_v2_http_list.png");
    EXPECT_EQ(gui.Stop(), 0);
}

// A German run is German throughout the main window: the tree's categories, the 3.0 tool bar
// and the task list's column headings, not only the menus.
TEST_F(MainWindow, AGermanRunShowsTheTreeToolBarAndHeadingsInGerman)
{
    gui.SetExtraEnvironment({"LANGUAGE=de_DE"});
    ASSERT_NO_FATAL_FAILURE(StartGui());
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("menu", "Aufgabe"), 30000)) << driver->Dump();
    std::vector<std::string> texts;
    EXPECT_TRUE(trevlo::test::WaitUntil(
        [&] {
            texts = TreeTexts();
            for (const char* german :
                 {"Laufende (2)", "Angehaltene (1)", "Aufgaben", "Alle (7)", "Lädt herunter (3)",
                  "Angehalten (2)", "Alle Feeds (2)", "BT-Suche"})
                if (std::find(texts.begin(), texts.end(), german) == texts.end())
                    return false;
            return true;
        },
        trevlo::test::kExpectedWithin))
        << ::testing::PrintToString(texts);

    ASSERT_NO_FATAL_FAILURE(SelectItem("Angehalten (2)"));
    for (const char* tool :
         {"Neue Aufgabe", "Starten", "Anhalten", "Entfernen", "Aktion", "Einstellungen"})
        EXPECT_TRUE(trevlo::test::WaitUntil([&] { return ShowsButton(tool); },
                                            trevlo::test::kExpectedWithin))
            << tool << "\n"
            << driver->Dump();
    const std::vector<std::string> headings = {
        "Typ",      "Name",   "Größe",   "Fortschritt (%)",
        "Download", "Upload", "Endzeit", "Verteilverhältnis (%)",
        "Priorität"};
    AtspiTable table;
    EXPECT_TRUE(trevlo::test::WaitUntil(
        [&] {
            if (!driver->ReadTable(AtspiQuery("table", "Aufgaben").OnScreen(), table))
                return false;
            // The type column holds pictures: screen readers list it last.
            return std::is_permutation(headings.begin(), headings.end(), table.headers.begin(),
                                       table.headers.end());
        },
        trevlo::test::kExpectedWithin))
        << ::testing::PrintToString(table.headers) << "\n"
        << driver->Dump();
    driver->Screenshot("main_window_german.png");

    // A message box: its question and its buttons.
    ASSERT_TRUE(driver->Menu({"NAS", "Beenden"})) << driver->Error();
    AtspiNode question;
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("label", "Möchten Sie das Programm wirklich beenden?"),
                                60000, &question))
        << driver->Dump();
    EXPECT_TRUE(driver->Exists({"push button", "OK", question.window}));
    driver->Screenshot("main_window_german_question.png");
    ASSERT_TRUE(driver->Click({"push button", "Abbrechen", question.window})) << driver->Error();

    // A dialog: the 3.0 settings, its pages and its buttons.
    ASSERT_TRUE(driver->Click(Button("Einstellungen"))) << driver->Error();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", "Einstellungen"), 60000)) << driver->Dump();
    EXPECT_TRUE(driver->WaitFor(AtspiQuery("push button", "Abbrechen", "Einstellungen"), 60000))
        << driver->Dump();
    EXPECT_TRUE(driver->Exists(
        AtspiQuery("label", "Höchstzahl gleichzeitiger Downloads gesamt:", "Einstellungen")))
        << driver->Dump();
    driver->Screenshot("main_window_german_settings.png");
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "Abbrechen", "Einstellungen")))
        << driver->Error();
    EXPECT_TRUE(driver->WaitGone(AtspiQuery("window", "Einstellungen"), 60000));

    // The 3.0 add dialog: the button that uploads a torrent file says so as a verb, where the
    // lists' column of the same English word is a noun.
    ASSERT_TRUE(driver->Click(Button("Neue Aufgabe"))) << driver->Error();
    const std::string add = "BT/HTTP/FTP/RapidShare/Magnet-Aufgaben hinzufügen";
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", add), 60000)) << driver->Dump();
    EXPECT_TRUE(driver->WaitFor(AtspiQuery("push button", "Hochladen", add), 60000))
        << driver->Dump();
    driver->Screenshot("main_window_german_add.png");
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "Abbrechen", add))) << driver->Error();
    EXPECT_TRUE(driver->WaitGone(AtspiQuery("window", add), 60000));
    EXPECT_EQ(gui.Stop(), 0);
}

// German says what the English words mean where they serve two meanings, and the settings'
// number fields stand in one column: an account's status says it is enabled ("Aktiviert"), not
// a command to enable it; the 2.0 bandwidth page's fields line up whatever their labels' length;
// asked of all completed tasks, the delete dialog's choices speak of tasks, not of one task.
TEST_F(MainWindow, AGermanRunSaysWhatItMeansInTheSettingsAndTheDeleteDialog)
{
    {
        auto& nas = demo.Nas(1);
        auto lock = nas.LockState();
        auto& accounts = nas.State<trevlo::fakenas::LegacySiteAccounts>();
        accounts.accounts = {{1, "files.example", "anna", "pw one", true},
                             {2, "files.example", "bert", "pw two", false}};
        accounts.nextId = 3;
    }
    const trevlo::test::CatalogueTexts de("de_DE");
    gui.SetExtraEnvironment(de.Environment());
    ASSERT_NO_FATAL_FAILURE(StartGui());
    const auto category = [&](const char* english, int count) {
        return wxString::Format(wxString::FromUTF8(de(english)), count).ToStdString(wxConvUTF8);
    };

    // The 2.0 NAS's settings.
    ASSERT_NO_FATAL_FAILURE(SelectItem(category("Completed (%d)", 1)));
    const std::string dialog = de("Settings");
    ASSERT_TRUE(
        trevlo::test::WaitUntil([&] { return ShowsButton(dialog); }, trevlo::test::kExpectedWithin))
        << driver->Dump();
    ASSERT_TRUE(driver->Click(Button(dialog))) << driver->Error();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "OK", dialog).Enabled(), 60000))
        << driver->Dump();
    const auto page = [&](const std::string& group, const std::string& tab) {
        ASSERT_TRUE(driver->Click(AtspiQuery("push button", de(group), dialog))) << driver->Error();
        const AtspiQuery shown = AtspiQuery("page tab", de(tab), dialog).OnScreen();
        ASSERT_TRUE(driver->WaitFor(shown, 60000)) << driver->Dump();
        ASSERT_TRUE(driver->SelectChild(shown)) << driver->Error();
    };
    ASSERT_NO_FATAL_FAILURE(page("HTTP / FTP / RapidShare", "Account"));
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("table cell", "anna", dialog), 30000)) << driver->Dump();
    std::map<std::string, std::string> status;
    AtspiTable table;
    ASSERT_TRUE(driver->ReadTable(AtspiQuery("table", "", dialog), table)) << driver->Error();
    for (const auto& row : table.rows)
        if (row.size() >= 3)
            status[row[1]] = row[2];
    EXPECT_EQ(status,
              (std::map<std::string, std::string>{{"anna", "Aktiviert"}, {"bert", "Deaktiviert"}}));
    driver->Screenshot("main_window_german_accounts.png");

    ASSERT_NO_FATAL_FAILURE(page("BT", "Bandwidth"));
    std::vector<std::pair<std::string, int>> columns;
    for (const char* label :
         {"Global maximum upload rate (KB/s):          [0 means unlimited]",
          "Global maximum download rate (KB/s):     [0 means unlimited]",
          "Maximum upload rate per torrent (KB/s):  [0 means unlimited]",
          "Global maximum number of connections:                 [0 means unlimited]",
          "Maximum number of connected peers per torrent: [0 means unlimited]"}) {
        AtspiBox box;
        ASSERT_TRUE(driver->BoxAfterLabel(de(label), dialog, box)) << driver->Error();
        columns.emplace_back(de(label), box.x);
    }
    for (const auto& [label, x] : columns)
        EXPECT_EQ(x, columns.front().second) << "the field of \"" << label << "\"";
    driver->Screenshot("main_window_german_v2_bandwidth.png");
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", de("Cancel"), dialog))) << driver->Error();
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", dialog), 60000)) << driver->Dump();

    // The 3.0 NAS: "Remove all completed tasks" from the Action pop-up.
    ASSERT_NO_FATAL_FAILURE(SelectItem(category("Paused (%d)", 2)));
    const AtspiQuery action = Button("Aktion");
    ASSERT_TRUE(driver->WaitFor(AtspiQuery(action).Enabled(), 60000)) << driver->Dump();
    ASSERT_TRUE(driver->MouseClick(action)) << driver->Error();
    const AtspiQuery removeAll =
        AtspiQuery("menu item", de("Remove all completed tasks")).OnScreen();
    ASSERT_TRUE(driver->WaitFor(removeAll, 60000)) << driver->Dump();
    ASSERT_TRUE(driver->Click(removeAll)) << driver->Error();
    const std::string ask = de("Delete Download Task");
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", ask), 30000)) << driver->Dump();
    EXPECT_TRUE(driver->Exists(
        AtspiQuery("radio button", "Bereits heruntergeladene Dateien behalten", ask)))
        << driver->Dump();
    EXPECT_TRUE(driver->Exists(
        AtspiQuery("radio button", "Aufgaben samt allen heruntergeladenen Dateien entfernen", ask)))
        << driver->Dump();
    driver->Screenshot("main_window_german_remove_all.png");
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", de("Cancel"), ask))) << driver->Error();
    EXPECT_TRUE(driver->WaitGone(AtspiQuery("window", ask), 60000));
    EXPECT_EQ(gui.Stop(), 0);
}

// The search bar end to end: a keyword searched on the 3.0 NAS fills its BT Search list with
// what the engines found, and the bar's button reads "Start" again when the search has ended.
TEST_F(MainWindow, TheSearchBarListsWhatTheEnginesFound)
{
    ASSERT_NO_FATAL_FAILURE(StartGui());
    ASSERT_NO_FATAL_FAILURE(StartSearch("sunrise"));

    EXPECT_TRUE(trevlo::test::WaitUntil(
        [&] { return driver->Exists(Cell("sunrise 1")) && ShowsButton("Start"); }, 90s))
        << driver->Dump();
    EXPECT_TRUE(driver->Exists(Cell("sunrise 3"))) << driver->Dump();
    driver->Screenshot("main_window_bt_search_results.png");

    // A result handed to the NAS reads "DOWNLOADED" in its type column, whole. The list reads as
    // what it shows.
    const AtspiQuery results = AtspiQuery("table", "BT Search").OnScreen();
    ASSERT_TRUE(driver->SelectRow(results, "sunrise 1")) << driver->Error();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery(Button("Download")).Enabled(), 60000)) << driver->Dump();
    ASSERT_TRUE(driver->Click(Button("Download"))) << driver->Error();
    const AtspiQuery downloaded = Cell("DOWNLOADED").OnScreen();
    ASSERT_TRUE(driver->WaitFor(downloaded, 30000)) << driver->Dump();
    std::vector<std::string> cut;
    ASSERT_TRUE(driver->CutTexts(downloaded, cut, true)) << driver->Error();
    EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
    driver->Screenshot("main_window_bt_search_downloaded.png");
    EXPECT_EQ(gui.Stop(), 0);
}

// Two results of one name found at two links: downloading one marks only the result of its link
// "DOWNLOADED". A result is no task of the NAS: Delete stays off while one is selected.
TEST_F(MainWindow, ADownloadedResultMarksOnlyTheResultsOfItsLink)
{
    {
        auto& nas = demo.Nas(2);
        auto lock = nas.LockState();
        nas.State<trevlo::fakenas::Protocol30Service>().alsoFound = {
            {"twin", "http://torrents.example/twin-a.torrent"},
            {"twin", "http://torrents.example/twin-b.torrent"}};
    }
    ASSERT_NO_FATAL_FAILURE(StartGui());
    ASSERT_NO_FATAL_FAILURE(StartSearch("sunrise"));
    const AtspiQuery results = AtspiQuery("table", "BT Search").OnScreen();
    // The twins' rows: whether each reads "DOWNLOADED".
    const auto twins = [&] {
        std::vector<bool> downloaded;
        AtspiTable table;
        if (driver->ReadTable(results, table))
            for (const auto& row : table.rows)
                if (std::find(row.begin(), row.end(), "twin") != row.end())
                    downloaded.push_back(std::find(row.begin(), row.end(), "DOWNLOADED") !=
                                         row.end());
        return downloaded;
    };
    ASSERT_TRUE(
        trevlo::test::WaitUntil([&] { return twins().size() == 2 && ShowsButton("Start"); }, 90s))
        << driver->Dump();
    ASSERT_TRUE(driver->SelectRow(results, "twin")) << driver->Error();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery(Button("Download")).Enabled(), 60000)) << driver->Dump();

    ASSERT_NO_FATAL_FAILURE(OpenMenu("Task"));
    EXPECT_FALSE(MenuItemEnabled("Delete"));
    CloseMenu();

    ASSERT_TRUE(driver->Click(Button("Download"))) << driver->Error();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("table cell", "DOWNLOADED").OnScreen(), 60000))
        << driver->Dump();
    const std::vector<bool> marked = twins();
    EXPECT_EQ(std::count(marked.begin(), marked.end(), true), 1)
        << ::testing::PrintToString(marked);
    {
        auto& nas = demo.Nas(2);
        auto lock = nas.LockState();
        int added = 0;
        for (const auto& t : nas.State<trevlo::fakenas::Protocol30Service>().tasks)
            added += t.name == "twin";
        EXPECT_EQ(added, 1);
    }
    driver->Screenshot("main_window_bt_search_twin_downloaded.png");
    EXPECT_EQ(gui.Stop(), 0);
}

// While a search runs (its engines are slow to answer) the bar's button reads "Stop"; pressed,
// it ends the search and reads "Start" again before the engines answer.
TEST_F(MainWindow, TheSearchBarsButtonStopsARunningSearch)
{
    {
        auto& nas = demo.Nas(2);
        auto lock = nas.LockState();
        // Longer than a loaded machine takes to show the running search.
        nas.State<trevlo::fakenas::Protocol30Service>().searchDelayMs = 120000;
    }
    ASSERT_NO_FATAL_FAILURE(StartGui());
    ASSERT_NO_FATAL_FAILURE(StartSearch("sunrise"));

    ASSERT_TRUE(
        trevlo::test::WaitUntil([&] { return ShowsButton("Stop"); }, trevlo::test::kExpectedWithin))
        << driver->Dump();
    // The bar's one button reads "Stop" now; the window may still be settling from the wait of
    // the search's start.
    EXPECT_TRUE(trevlo::test::WaitUntil([&] { return !ShowsButton("Start"); },
                                        trevlo::test::kExpectedWithin))
        << driver->Dump();
    driver->Screenshot("main_window_bt_search_running.png");
    ASSERT_TRUE(driver->Click(Button("Stop"))) << driver->Error();
    EXPECT_TRUE(trevlo::test::WaitUntil([&] { return ShowsButton("Start"); },
                                        trevlo::test::kExpectedWithin))
        << driver->Dump();
    EXPECT_FALSE(driver->Exists(Cell("sunrise 1")));
    EXPECT_EQ(gui.Stop(), 0);
}

TEST_F(MainWindow, ANasRemovedThroughTheServerLeavesTheTree)
{
    ASSERT_NO_FATAL_FAILURE(StartGui());
    const std::string removed = ItemOf(demo.Entries()[1]);
    ASSERT_NO_FATAL_FAILURE(SelectItem("Completed (1)"));
    std::string error;
    ASSERT_TRUE(demo.RemoveFromServer(port, 1, &error)) << error;
    // The GUI asks for the NAS list every 2 s: the row goes at one of its next polls.
    EXPECT_TRUE(driver->WaitGone(Cell(removed), 60000)) << driver->Dump();
    // The others stay, with their categories.
    EXPECT_TRUE(driver->Exists(Cell(ItemOf(demo.Entries()[0]))));
    EXPECT_TRUE(driver->Exists(Cell(ItemOf(demo.Entries()[2]))));
    EXPECT_TRUE(driver->Exists(Cell("Run List (2)")));
    EXPECT_FALSE(driver->Exists(Cell("Completed (1)")));
    EXPECT_EQ(gui.Stop(), 0);
}

// A screen reader hears the counts the tree shows: an item whose count changes, between two polls
// or after a Delete, is named by its new text, also once its old name has been read.
TEST_F(MainWindow, TheTreesItemsAreNamedByTheCountsTheyShow)
{
    ASSERT_NO_FATAL_FAILURE(StartGui());
    for (const char* shown : {"Run List (2)", "Finish List (1)", "Completed (2)"})
        ASSERT_TRUE(driver->WaitFor(Cell(shown), 30000)) << shown << "\n" << driver->Dump();

    // A task of the 1.0 NAS finishes between two polls.
    {
        trevlo::fakenas::FakeNas& v1 = demo.Nas(0);
        auto lock = v1.LockState();
        auto& lists = v1.State<trevlo::fakenas::LegacyTaskLists>();
        ASSERT_EQ(lists.run.size(), 2u);
        lists.finish.push_back({lists.run.back().at(0), "820 MB", "2024/03/05", "820 MB", "64 MB",
                                "1 h", "2024/03/04"});
        lists.run.pop_back();
    }
    for (const char* now : {"Run List (1)", "Finish List (2)"})
        EXPECT_TRUE(driver->WaitFor(Cell(now), 30000)) << now << "\n" << driver->Dump();
    for (const char* before : {"Run List (2)", "Finish List (1)"})
        EXPECT_TRUE(driver->WaitGone(Cell(before), 30000)) << before << "\n" << driver->Dump();

    // A completed task of the 3.0 NAS deleted through the window.
    ASSERT_NO_FATAL_FAILURE(SelectItem("Completed (2)"));
    const AtspiQuery tasks = AtspiQuery("table", "Tasks").OnScreen();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("table cell", "manual.pdf").OnScreen(), 30000))
        << driver->Dump();
    ASSERT_TRUE(driver->SelectRow(tasks, "manual.pdf")) << driver->Error();
    ASSERT_TRUE(driver->Menu({"Task", "Delete"})) << driver->Error();
    const AtspiQuery confirm{"window", "Delete Download Task"};
    ASSERT_TRUE(driver->WaitFor(confirm, 60000)) << driver->Dump();
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", "Delete Download Task")))
        << driver->Error();
    // The 2.0 NAS has a "Completed (1)" of its own.
    EXPECT_TRUE(driver->WaitGone(Cell("Completed (2)"), 30000)) << driver->Dump();
    EXPECT_TRUE(
        trevlo::test::WaitUntil([&] { return driver->Find(Cell("Completed (1)")).size() == 2; },
                                trevlo::test::kExpectedWithin))
        << driver->Dump();
    EXPECT_EQ(gui.Stop(), 0);
}

TEST_F(MainWindow, QuittingWithAMessageBoxOpenEndsWithinTwoSeconds)
{
    // The 1.0 NAS changes its password and the server starts again: its first poll fails the
    // login, and the GUI, seeing that NAS for the first time, asks for the password.
    {
        auto& nas = demo.Nas(0);
        auto lock = nas.LockState();
        auto& service = nas.State<trevlo::fakenas::LegacyService>();
        service.password = "changed";
        nas.State<trevlo::fakenas::LegacyTaskLists>().basicToken =
            trevlo::fakenas::LegacyBasicToken(service);
    }
    ASSERT_EQ(server.Stop(), 0);
    ASSERT_TRUE(server.Start({"/DEBUGLOG"}));
    ASSERT_NE(server.WaitListening(), 0u) << server.ReadStderr();
    // What is timed here is the program's own way out; the leak scan a sanitizer build runs at
    // exit (seconds over a GTK heap) is left to the other GUI tests.
    const char* asan = getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(StartGui(false));
    const AtspiQuery prompt{"window", "Login Password"};
    ASSERT_TRUE(driver->WaitFor(prompt, 60000)) << driver->Error() << "\n" << driver->Dump();
    // No user and no password: the dialog asks with a message box.
    ASSERT_TRUE(driver->TypeAfterLabel("User name:", "", "Login Password")) << driver->Error();
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", "Login Password")))
        << driver->Error();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", "Alert"), 60000))
        << (trevlo::test::ProcessGone(pid) ? "the program is gone\n" : "") << driver->Error()
        << "\n"
        << driver->Dump();
    ASSERT_TRUE(
        driver->Exists(AtspiQuery("label", "Invalid user name or password.", "Alert").Containing()))
        << driver->Dump();
    driver->Screenshot("main_window_quit_with_message_box.png");

    // The program ends within 2 s of the signal, the box and the dialog under it ended first:
    // 2 s of its own time, since what a loaded machine keeps it waiting for a CPU is no part of
    // its way out.
    std::chrono::milliseconds took{0};
    EXPECT_EQ(gui.Stop(SIGTERM, 2s, &took), 0)
        << "the program did not end within 2 s; it took " << took.count() << " ms";
}

// Every text a user reads in the main window shows whole at the desktop's font on a first start
// (no widths stored): the tree's rows in its pane, the task list's cells, and the task detail's
// labels and headings.
TEST_F(MainWindow, TextsShowWholeAtTheDesktopsFont)
{
    ASSERT_NO_FATAL_FAILURE(StartGui());
    const auto expectWhole = [&](const AtspiQuery& where, bool visible, const std::string& what) {
        std::vector<std::string> cut;
        ASSERT_TRUE(driver->CutTexts(where, cut, visible)) << driver->Error();
        std::string list;
        for (const std::string& text : cut)
            list += "  " + text + "\n";
        EXPECT_TRUE(cut.empty()) << what << " cuts:\n" << list;
    };
    expectWhole(Tree(), true, "the server tree");

    // A list of each kind: every generation's tasks, then a 3.0 task's detail.
    const AtspiQuery tasks = AtspiQuery("table", "Tasks").OnScreen();
    for (const char* item : {"Run List (", "Pause List (", "Finish List (", "All ("}) {
        for (const std::string& text : TreeTexts())
            if (text.rfind(item, 0) == 0) {
                ASSERT_NO_FATAL_FAILURE(SelectItem(text));
                ASSERT_TRUE(trevlo::test::WaitUntil(
                    [&] {
                        AtspiTable table;
                        return driver->ReadTable(tasks, table) && !table.rows.empty();
                    },
                    trevlo::test::kExpectedWithin))
                    << text << "\n"
                    << driver->Dump();
                expectWhole(tasks, false, text);
            }
    }
    const DemoNasEntry* v3 = nullptr;
    for (const auto& nas : demo.Entries())
        if (nas.version == "3.0")
            v3 = &nas;
    ASSERT_NE(v3, nullptr);
    ASSERT_NO_FATAL_FAILURE(SelectItem(ItemOf(*v3)));
    AtspiTable table;
    ASSERT_TRUE(trevlo::test::WaitUntil(
        [&] { return driver->ReadTable(tasks, table) && !table.rows.empty(); },
        trevlo::test::kExpectedWithin))
        << driver->Dump();
    expectWhole(tasks, false, "the 3.0 NAS's tasks");
    // A BitTorrent task's detail has the headings.
    std::string bt;
    for (const auto& row : table.rows)
        if (bt.empty() && std::find(row.begin(), row.end(), "BT") != row.end())
            bt = row.front();
    ASSERT_FALSE(bt.empty()) << driver->Dump();
    ASSERT_TRUE(driver->SelectRow(tasks, bt)) << driver->Error();
    ASSERT_TRUE(driver->SelectChild(AtspiQuery("page tab", "General"))) << driver->Error();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("label", "Transfer").OnScreen())) << driver->Dump();
    expectWhole(AtspiQuery("label").OnScreen(), false, "the task detail");
    driver->Screenshot("main_window_texts_whole.png");
}

// At the default window size and the desktop's font, every tool of each tool bar shows on the
// bar itself, none in its overflow menu: the old generations', 2.0's, 3.0's tasks and 3.0's feeds,
// in every language the program ships.
class MainWindowInEveryLanguage : public MainWindow,
                                  public ::testing::WithParamInterface<std::string> {};

TEST_P(MainWindowInEveryLanguage, EveryToolShowsOnItsBarAtTheDefaultSize)
{
    const trevlo::test::CatalogueTexts texts(GetParam());
    // The tools' texts as the program makes them, from this language's catalogue.
    SetGuiStringProvider([&](int id) -> wxString {
        return wxString::FromUTF8(texts(DefaultGuiString(id).ToStdString(wxConvUTF8)));
    });
    struct OwnTextsAgain {
        ~OwnTextsAgain() { SetGuiStringProvider(nullptr); }
    } ownTextsAgain;
    gui.SetExtraEnvironment(texts.Environment());
    ASSERT_NO_FATAL_FAILURE(StartGui());
    struct Bar {
        std::string item; // the tree item that shows the bar
        bool v2Bar;
        int generation;
        bool rss;
    };
    const auto category = [&](const char* english, int count) {
        return wxString::Format(wxString::FromUTF8(texts(english)), count).ToStdString(wxConvUTF8);
    };
    const Bar bars[] = {{category("Run List (%d)", 2), false, 10, false},
                        {category("Completed (%d)", 1), true, 20, false},
                        {category("Paused (%d)", 2), true, 30, false},
                        {"News (2)", true, 30, true}};
    for (const Bar& bar : bars) {
        ASSERT_NO_FATAL_FAILURE(SelectItem(bar.item));
        const std::vector<int> tools =
            bar.v2Bar ? V2ToolArrangement(bar.generation, bar.rss) : PreV2ToolArrangement();
        std::vector<std::string> labels;
        for (int id : tools)
            if (const std::optional<ToolDef> tool = FindToolDef(id, bar.v2Bar, bar.generation))
                labels.push_back(ToolTextOf(*tool).ToStdString(wxConvUTF8));
        ASSERT_FALSE(labels.empty()) << bar.item;
        // The last tool of the bar shows once the frame is switched and arranged.
        EXPECT_TRUE(trevlo::test::WaitUntil(
            [&] { return ShowsButton(labels.back()) || ShowsButton(labels.front()); },
            trevlo::test::kExpectedWithin))
            << bar.item << "\n"
            << driver->Dump();
        std::this_thread::sleep_for(500ms);
        AtspiBox barBox;
        ASSERT_TRUE(driver->Box(AtspiQuery("tool bar").OnScreen(), barBox))
            << driver->Error() << "\n"
            << driver->Dump();
        for (const std::string& label : labels) {
            AtspiBox box;
            if (!driver->Box(Button(label), box)) {
                ADD_FAILURE() << bar.item << ": \"" << label << "\" is not on the bar";
                continue;
            }
            EXPECT_TRUE(box.width > 0 && box.x >= barBox.x && box.y >= barBox.y &&
                        box.x + box.width <= barBox.x + barBox.width &&
                        box.y + box.height <= barBox.y + barBox.height)
                << bar.item << ": \"" << label << "\" at " << box.x << "," << box.y << " "
                << box.width << "x" << box.height << ", the bar at " << barBox.x << "," << barBox.y
                << " " << barBox.width << "x" << barBox.height;
        }
        driver->Screenshot("main_window_tools_" + texts.Name() + "_" +
                           std::to_string(bar.generation) + (bar.rss ? "_rss" : "") + ".png");
    }
    EXPECT_EQ(gui.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Shipped, MainWindowInEveryLanguage,
                         ::testing::ValuesIn(trevlo::test::ShippedLanguages()),
                         trevlo::test::LanguageName);

// The link dialog the drop area's menu opens offers every NAS: a link for the 3.0 NAS reaches it,
// and a batch ticked while the 2.0 NAS was chosen, its fields hidden for the 3.0 one, sends
// nothing there and says why; the dialog comes back with it, and the link typed there after the
// tick is cleared reaches the NAS.
TEST_F(MainWindow, LinksFromTheDropAreasMenuReachA30Nas)
{
    ASSERT_NO_FATAL_FAILURE(StartGui());
    const DemoNasEntry& v2 = demo.Entries().at(1);
    const DemoNasEntry& v3 = demo.Entries().at(2);
    ASSERT_EQ(v2.version, "2.0");
    ASSERT_EQ(v3.version, "3.0");
    // The 2.0 NAS is the selected one once its frame shows.
    ASSERT_NO_FATAL_FAILURE(SelectItem("Completed (1)"));
    ASSERT_TRUE(
        trevlo::test::WaitUntil([&] { return ShowsButton("Up"); }, trevlo::test::kExpectedWithin))
        << driver->Dump();
    const char kChooser[] = "Add Download Task";
    const auto nasHas = [&](const std::string& name) {
        return trevlo::test::WaitUntil(
            [&] {
                auto lock = demo.Nas(2).LockState();
                for (const auto& t : demo.Nas(2).State<trevlo::fakenas::Protocol30Service>().tasks)
                    if (t.name == name)
                        return true;
                return false;
            },
            trevlo::test::kExpectedWithin);
    };
    const auto addLink = [&](const std::string& link, const std::string& name, bool tickWildcard) {
        const AtspiQuery area("window", "Trevlo Drop Area");
        ASSERT_TRUE(driver->WaitFor(AtspiQuery(area).OnScreen(), 30000)) << driver->Dump();
        ASSERT_TRUE(driver->MouseClick(area, true)) << driver->Error();
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("menu item", kChooser).OnScreen(), 60000))
            << driver->Dump();
        ASSERT_TRUE(driver->Click(AtspiQuery("menu item", kChooser).OnScreen())) << driver->Error();
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "Next", kChooser), 30000))
            << driver->Dump();
        ASSERT_TRUE(driver->Click(AtspiQuery("push button", "Next", kChooser))) << driver->Error();
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "OK", kLinkDialog).OnScreen(), 30000))
            << driver->Dump();
        // The list of NAS shows once the dialog has read the selected NAS's data, with that NAS
        // chosen; until then the only list on screen is the share folders'.
        const AtspiQuery nasList = AtspiQuery("combo box", "", kLinkDialog).OnScreen();
        const auto listShows = [&](const std::string& item) {
            return driver->Exists(AtspiQuery("combo box", item, kLinkDialog).OnScreen());
        };
        ASSERT_TRUE(
            trevlo::test::WaitUntil([&] { return listShows(ItemOf(v2)) || listShows(v2.name); },
                                    trevlo::test::kExpectedWithin))
            << driver->Dump();
        if (tickWildcard) {
            const AtspiQuery wildcard =
                AtspiQuery("check box", "Wildcard Setting", kLinkDialog).OnScreen();
            ASSERT_TRUE(driver->WaitFor(wildcard, 60000)) << driver->Dump();
            ASSERT_TRUE(driver->Click(wildcard)) << driver->Error();
        }
        ASSERT_TRUE(driver->Choose(nasList, ItemOf(v3)) || driver->Choose(nasList, v3.name))
            << driver->Error() << "\n"
            << driver->Dump();
        // The 3.0 layout has no batch: a tick left from the 2.0 NAS shows there alone, so that
        // it can be seen and cleared; without one the box is hidden too.
        ASSERT_TRUE(trevlo::test::WaitUntil(
            [&] {
                return driver->Exists(AtspiQuery("push button", "OK", kLinkDialog).OnScreen()) &&
                       driver->Exists(
                           AtspiQuery("check box", "Wildcard Setting", kLinkDialog).OnScreen()) ==
                           tickWildcard;
            },
            trevlo::test::kExpectedWithin))
            << "the 3.0 layout shows the wildcard tick only when it is ticked\n"
            << driver->Dump();
        ASSERT_TRUE(driver->TypeAfterLabel("URL", link, kLinkDialog)) << driver->Error();
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "OK", kLinkDialog).Enabled(), 60000))
            << driver->Dump();
        driver->Screenshot("main_window_tray_link_for_v3.png");
        ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kLinkDialog))) << driver->Error();
        EXPECT_TRUE(driver->WaitGone(AtspiQuery("window", kLinkDialog), 30000)) << driver->Dump();
        if (tickWildcard)
            ASSERT_NO_FATAL_FAILURE(RetypeRefusedBatch(v3, link, "http://files.lan/" + name));
        // The link reaches the NAS while the add's wait is up; the flow has ended once the wait
        // is gone.
        EXPECT_TRUE(nasHas(name)) << name;
        EXPECT_TRUE(driver->WaitGone(AtspiQuery("label", "Please wait..."), 30000))
            << driver->Dump();
        // The flow ends: the chooser does not come back, and no message stands in the way.
        EXPECT_FALSE(driver->Exists(AtspiQuery("window", kChooser))) << driver->Dump();
    };
    ASSERT_NO_FATAL_FAILURE(addLink("http://files.lan/TrayLink.iso", "TrayLink.iso", false));
    ASSERT_NO_FATAL_FAILURE(addLink("http://files.lan/part(*).bin", "part1.bin", true));
    EXPECT_EQ(V3TasksLike("part"), std::vector<std::string>{"http://files.lan/part1.bin"})
        << "nothing of the batch itself";
    EXPECT_EQ(gui.Stop(), 0);
}

// Links dropped on the drop area, the first a batch ticked while the 2.0 NAS was chosen and sent
// to the 3.0 one: refused, it comes back in its dialog to be corrected, and the drop goes on with
// the link after it.
TEST_F(MainWindow, ABatchRefusedInALinkDropComesBackAndTheDropGoesOn)
{
    const std::string pattern = "http://drop.lan/part(*).bin", next = "http://drop.lan/Next.iso";
    trevlo::test::DragSource source("text", {pattern + "\n" + next});
    ASSERT_NO_FATAL_FAILURE(StartGui());
    const DemoNasEntry& v2 = demo.Entries().at(1);
    const DemoNasEntry& v3 = demo.Entries().at(2);
    ASSERT_NO_FATAL_FAILURE(SelectItem(ItemOf(v2)));
    const AtspiQuery area = AtspiQuery("window", "Trevlo Drop Area").OnScreen();
    ASSERT_TRUE(driver->WaitFor(area, 30000)) << driver->Dump();
    ASSERT_TRUE(source.WaitReady());
    ASSERT_TRUE(driver->MouseDrag(trevlo::test::kSourceX, trevlo::test::kSourceY, area))
        << driver->Error();

    const AtspiQuery nasList = AtspiQuery("combo box", "", kLinkDialog).OnScreen();
    ASSERT_TRUE(trevlo::test::WaitUntil([&] { return ShowsNasChosen(v2) || ShowsNasChosen(v3); },
                                        trevlo::test::kExpectedWithin))
        << driver->Dump();
    if (!ShowsNasChosen(v2)) {
        ASSERT_TRUE(driver->Choose(nasList, ItemOf(v2))) << driver->Error() << "\n"
                                                         << driver->Dump();
    }
    const AtspiQuery wildcard = AtspiQuery("check box", "Wildcard Setting", kLinkDialog).OnScreen();
    ASSERT_TRUE(driver->WaitFor(wildcard, 60000)) << driver->Dump();
    ASSERT_TRUE(driver->Click(wildcard)) << driver->Error();
    ASSERT_TRUE(driver->Choose(nasList, ItemOf(v3))) << driver->Error() << "\n" << driver->Dump();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "OK", kLinkDialog).Enabled(), 60000))
        << driver->Dump();
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kLinkDialog))) << driver->Error();
    ASSERT_NO_FATAL_FAILURE(RetypeRefusedBatch(v3, pattern, "http://drop.lan/part1.bin"));

    // The drop's next link gets its dialog, on the NAS chosen before.
    ASSERT_NO_FATAL_FAILURE(WaitForLinkDialog(v3, next));
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "OK", kLinkDialog).Enabled(), 60000))
        << driver->Dump();
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kLinkDialog))) << driver->Error();
    EXPECT_TRUE(driver->WaitGone(AtspiQuery("window", kLinkDialog), 30000)) << driver->Dump();
    EXPECT_TRUE(trevlo::test::WaitUntil(
        [&] {
            return V3TasksLike("drop.lan/") ==
                   std::vector<std::string>{"http://drop.lan/part1.bin", next};
        },
        trevlo::test::kExpectedWithin))
        << "the NAS has: " << ::testing::PrintToString(V3TasksLike("drop.lan/"));
    EXPECT_EQ(gui.Stop(), 0);
}

} // namespace
