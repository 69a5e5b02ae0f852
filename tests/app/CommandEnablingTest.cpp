// The enabling rules of the frame's commands as tables (command x connection x NAS state x
// generation x category x selection), the command router, and the tool bars' arrangements.
#include "App/Core/Menus/CommandEnabling.h"
#include "App/Core/Base/CommandIds.h"
#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Menus/FrameCommandRouter.h"
#include "App/Core/Menus/GuiCommands.h"
#include "App/Core/Menus/MenuBarLayout.h"
#include "App/Core/Menus/ToolBarLayout.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// A row of a task list as the rules read it; `status` names what the task does.
SelectedRowState Row(const char* status, int position = 1, const char* progress = "50",
                     const char* extra = "1.00 MB", bool http = false)
{
    // A fresh row is filled field by field, so every field the enabling rules read has a known
    // value rather than whatever a default row holds.
    SelectedRowState row;
    const std::string s = status;
    // "Paused" maps to Paused, "Downloading" and "Waiting" both map to Transferring, and anything
    // else, including the empty status that many cases pass, maps to Other. So Row("") stands for
    // a row whose activity the rules should not depend on.
    row.activity = s == "Paused"                          ? JobActivity::Paused
                   : s == "Downloading" || s == "Waiting" ? JobActivity::Transferring
                                                          : JobActivity::Other;
    row.nPosition = position;
    // Only the exact text "100" marks a row finished; "5", "50" or "0" leave it unfinished. The
    // "up finished" case relies on this to turn priority up off.
    row.bFinished = std::string(progress) == "100";
    row.strExtra = extra;
    row.bHttp = http;
    // Every row shares task id 7. No case here tells rows apart by id, so the value only needs to
    // be set.
    row.nTaskId = 7;
    return row;
}

// A connected frame with a usable NAS of `generation` showing `category`.
CommandContext Ctx(const char* generation, int category, std::vector<SelectedRowState> rows = {},
                   int rowCount = 10)
{
    // The starting point is a usable connection: connected, one NAS, a NAS selected, state 1 and
    // credential result 0. Each case then changes only what it tests, usually through With.
    CommandContext c;
    c.bConnected = true;
    c.nServerCount = 1;
    c.bServer = true;
    c.nState = 1;
    c.generation = NasGeneration::FromText(generation);
    // Only the text "0.5" gives supported version 0, and every other generation gives 1. This is
    // why the "add url on 0.5" and "up 0.5" cases go off while the same commands on 1.0 stay on.
    c.nSupportedVersion = std::string(generation) == "0.5" ? 0 : 1;
    c.nCredentialResult = 0;
    c.nCategory = category;
    // The selected count is taken from the rows passed in, so Ctx("1.0", 9, {Row(""), Row("")})
    // means two selected rows. "up 1.0 two selected" expects that to be disabled.
    c.visible.nSelected = static_cast<int>(rows.size());
    c.visible.nRowCount = rowCount;
    // With at most position 5, "down 3.0 at max" (position 5) is off and "down 3.0 below max"
    // (position 4) is on. The 2.0 cases are instead bounded by rowCount 10: position 9 is the last
    // row and off, and position 8 is on.
    c.visible.nMaxPosition = 5;
    // With no rows, the first task id is -1. With rows it is 3, which differs from the row's
    // position, so "up 1.0 first task" has to set it to 0 on purpose to reach the top-of-list
    // case.
    c.visible.nFirstTaskId = rows.empty() ? -1 : 3;
    c.visible.rows = std::move(rows);
    // The own-frame selection is a copy of the visible one, so rules that read either view see the
    // same rows unless a case changes one of them.
    c.own = c.visible;
    return c;
}

// The context is taken by value, so each case changes its own copy and the Ctx it was built from
// stays untouched for other cases.
template <class F> CommandContext With(CommandContext c, F change)
{
    change(c);
    return c;
}

// A case is a command id, the context it is judged in, and the expected result. `what` only labels
// a failing expectation.
struct MenuCase {
    const char* what;
    int id;
    CommandContext context;
    bool enabled;
};

TEST(CommandEnabling, MenuRules)
{
    // These lambdas each change one fact of a Ctx, so a case reads as a base context plus one
    // change.
    const auto none = [](CommandContext& c) { c.bServer = false; };
    // State 4 turns set config off, as "set config, offline" expects. State 5 in "add task,
    // downloading state" still leaves add task on, so these commands depend on the state value
    // itself, not on the state simply being other than 1.
    const auto offline = [](CommandContext& c) { c.nState = 4; };
    const auto disconnected = [](CommandContext& c) { c.bConnected = false; };
    const auto sixteen = [](CommandContext& c) { c.nServerCount = 16; };
    const auto zero = [](CommandContext& c) { c.nServerCount = 0; };
    // This is any credential result other than the 0 that Ctx sets. Only "open folder, share check
    // failed" uses it, and it expects the folder command to go off.
    const auto noShare = [](CommandContext& c) { c.nCredentialResult = 1326; };
    // Task source 1 makes the selected row a torrent for the BT property rule. The same Ctx
    // without it ("BT property link") is disabled.
    const auto torrent = [](CommandContext& c) { c.visible.nTaskSource = 1; };
    // The categories are the numbers the case names describe: 9 the 1.0 run list, 10 the paused
    // list, 11 the finish list, 6 RSS, 8 the http list and 12 the BT search results. The
    // generation decides which of these a rule treats specially.
    const MenuCase cases[] = {
        {"add NAS", ID_NAS_ADD, Ctx("3.0", 1), true},
        {"add NAS, none yet", ID_NAS_ADD, With(Ctx("3.0", 1), zero), true},
        {"add NAS, 16 already", ID_NAS_ADD, With(Ctx("3.0", 1), sixteen), false},
        {"add NAS, disconnected", ID_NAS_ADD, With(Ctx("3.0", 1), disconnected), false},
        {"remove NAS", ID_NAS_REMOVE, Ctx("3.0", 1), true},
        {"remove NAS, none", ID_NAS_REMOVE, With(Ctx("3.0", 1), zero), false},
        {"edit NAS, none", ID_NAS_EDIT, With(Ctx("3.0", 1), zero), false},
        {"set config", ID_NAS_SET_CONFIG, Ctx("1.0", 9), true},
        {"set config, offline", ID_NAS_SET_CONFIG, With(Ctx("1.0", 9), offline), false},
        {"set config, no NAS", ID_NAS_SET_CONFIG, With(Ctx("1.0", 9), none), false},
        {"add task", ID_TASK_ADD, Ctx("2.0", 1), true},
        {"add task, downloading state", ID_TASK_ADD,
         With(Ctx("2.0", 1), [](CommandContext& c) { c.nState = 5; }), true},
        {"add url on 0.5", IDC_TB_ADD_URL, Ctx("0.5", 9), false},
        {"add url on 1.0", IDC_TB_ADD_URL, Ctx("1.0", 9), true},
        {"add RSS on 1.0", IDC_TB_ADD_RSS, Ctx("1.0", 9), false},
        {"add RSS on 3.0", IDC_TB_ADD_RSS, Ctx("3.0", 1), true},
        {"delete, nothing selected", ID_TASK_DELETE, Ctx("3.0", 1), false},
        {"delete, selected", ID_TASK_DELETE, Ctx("3.0", 1, {Row("Paused")}), true},
        {"delete, RSS feed", ID_TASK_DELETE, Ctx("3.0", 6, {Row("")}), false},
        // A found torrent is no task of the NAS.
        {"delete, BT search result", ID_TASK_DELETE, Ctx("3.0", 12, {Row("")}), false},
        {"restart 1.0 pause list", ID_TASK_RESTART, Ctx("1.0", 10, {Row("")}), true},
        {"restart 1.0 run list", ID_TASK_RESTART, Ctx("1.0", 9, {Row("")}), false},
        {"restart 3.0 paused row", ID_TASK_RESTART,
         Ctx("3.0", 2, {Row("Downloading"), Row("Paused")}), true},
        {"restart 3.0 running row", ID_TASK_RESTART, Ctx("3.0", 2, {Row("Downloading")}), false},
        {"restart 3.0 paused list", ID_TASK_RESTART, Ctx("3.0", 10, {Row("Paused")}), true},
        {"restart 2.0 http", ID_TASK_RESTART, Ctx("2.0", 8, {Row("Paused")}), true},
        {"restart, no NAS", ID_TASK_RESTART, With(Ctx("3.0", 2, {Row("Paused")}), none), false},
        {"pause 1.0 run list", ID_TASK_PAUSE, Ctx("1.0", 9, {Row("")}), true},
        {"pause 1.0 pause list", ID_TASK_PAUSE, Ctx("1.0", 10, {Row("")}), false},
        {"pause 3.0 running", ID_TASK_PAUSE, Ctx("3.0", 1, {Row("Downloading")}), true},
        {"pause 3.0 paused only", ID_TASK_PAUSE, Ctx("3.0", 1, {Row("Paused")}), false},
        {"pause 3.0 paused list", ID_TASK_PAUSE, Ctx("3.0", 10, {Row("Downloading")}), false},
        {"up 1.0 run list", ID_TASK_PRIORITY_UP, Ctx("1.0", 9, {Row("")}), true},
        {"up 0.5 run list", ID_TASK_PRIORITY_UP, Ctx("0.5", 9, {Row("")}), false},
        {"up 1.0 first task", ID_TASK_PRIORITY_UP,
         With(Ctx("1.0", 9, {Row("")}), [](CommandContext& c) { c.visible.nFirstTaskId = 0; }),
         false},
        {"up 1.0 two selected", ID_TASK_PRIORITY_UP, Ctx("1.0", 9, {Row(""), Row("")}), false},
        {"up 2.0 downloading", ID_TASK_PRIORITY_UP, Ctx("2.0", 1, {Row("Downloading", 2)}), true},
        {"up 2.0 waiting", ID_TASK_PRIORITY_UP, Ctx("2.0", 1, {Row("Waiting", 2)}), true},
        {"up 2.0 paused", ID_TASK_PRIORITY_UP, Ctx("2.0", 1, {Row("Paused", 2)}), false},
        {"up 3.0 any status", ID_TASK_PRIORITY_UP, Ctx("3.0", 1, {Row("Paused", 2)}), true},
        {"up at the top", ID_TASK_PRIORITY_UP, Ctx("3.0", 1, {Row("Paused", 0)}), false},
        {"up finished", ID_TASK_PRIORITY_UP, Ctx("3.0", 1, {Row("Paused", 2, "100")}), false},
        {"up http list", ID_TASK_PRIORITY_UP, Ctx("2.0", 8, {Row("Downloading", 2)}), false},
        {"down 1.0 middle", ID_TASK_PRIORITY_DOWN, Ctx("1.0", 9, {Row("")}), true},
        {"down 1.0 last", ID_TASK_PRIORITY_DOWN, Ctx("1.0", 9, {Row("")}, 4), false},
        {"down 3.0 below max", ID_TASK_PRIORITY_DOWN, Ctx("3.0", 1, {Row("Paused", 4)}), true},
        {"down 3.0 at max", ID_TASK_PRIORITY_DOWN, Ctx("3.0", 1, {Row("Paused", 5)}), false},
        {"down 2.0 last row", ID_TASK_PRIORITY_DOWN, Ctx("2.0", 1, {Row("Waiting", 9)}), false},
        {"down 2.0 waiting", ID_TASK_PRIORITY_DOWN, Ctx("2.0", 1, {Row("Waiting", 8)}), true},
        {"down no position", ID_TASK_PRIORITY_DOWN, Ctx("3.0", 1, {Row("Paused", -1)}), false},
        {"BT property torrent", ID_TASK_BT_PROPERTY, With(Ctx("1.0", 9, {Row("")}), torrent), true},
        {"BT property link", ID_TASK_BT_PROPERTY, Ctx("1.0", 9, {Row("")}), false},
        {"BT property finish list", ID_TASK_BT_PROPERTY, With(Ctx("1.0", 11, {Row("")}), torrent),
         false},
        {"BT property 3.0", ID_TASK_BT_PROPERTY, With(Ctx("3.0", 1, {Row("")}), torrent), false},
        {"BT file 3.0 paused", IDC_TB_BT_FILE, Ctx("3.0", 10, {Row("")}), true},
        {"BT file 2.0 http", IDC_TB_BT_FILE, Ctx("2.0", 8, {Row("")}), false},
        {"BT file 1.0", IDC_TB_BT_FILE, Ctx("1.0", 9, {Row("")}), false},
        {"open folder", ID_TASK_OPEN_FOLDER, Ctx("1.0", 11, {Row("")}), true},
        {"open folder, share check failed", ID_TASK_OPEN_FOLDER,
         With(Ctx("1.0", 11, {Row("")}), noShare), false},
        {"open folder 3.0 RSS", ID_TASK_OPEN_FOLDER, Ctx("3.0", 6, {Row("")}), false},
        {"open folder 2.0 http", ID_TASK_OPEN_FOLDER, Ctx("2.0", 8, {Row("")}), true},
        {"open folder two rows", ID_TASK_OPEN_FOLDER, Ctx("2.0", 1, {Row(""), Row("")}), false},
        {"diagnosis 1.0", ID_TASK_DIAGNOSIS, Ctx("1.0", 9, {Row("")}), true},
        {"diagnosis finish list", ID_TASK_DIAGNOSIS, Ctx("1.0", 11, {Row("")}), false},
        {"diagnosis 2.0", ID_TASK_DIAGNOSIS, Ctx("2.0", 1, {Row("")}), false},
        {"diagnosis unknown generation", ID_TASK_DIAGNOSIS, Ctx("4.0", 1, {Row("")}), true},
        // No rule: always.
        {"refresh all, disconnected", ID_REFRESH_ALL, With(Ctx("3.0", 1), disconnected), true},
        {"exit, disconnected", ID_NAS_EXIT, With(Ctx("3.0", 1), disconnected), true},
        {"help, disconnected", ID_HELP_CONTENTS, With(Ctx("3.0", 1), disconnected), true},
        {"action, no NAS", IDC_TB_ACTION, With(Ctx("3.0", 1), none), true},
        // The tray's add-task item, while a NAS can be reached.
        {"tray add task, none online", ID_TRAY_ADD_TASK, Ctx("3.0", 1), false},
        {"tray add task", ID_TRAY_ADD_TASK,
         With(Ctx("3.0", 1), [](CommandContext& c) { c.nOnlineServers = 1; }), true},
    };
    // Each case is checked independently, and its `what` text is streamed into the failure message
    // so the failing row can be named.
    for (const MenuCase& c : cases)
        EXPECT_EQ(IsMenuCommandEnabled(c.id, c.context), c.enabled) << c.what;

    // Disconnected, every command with a rule is off, whatever is selected.
    const CommandContext down = With(Ctx("1.0", 10, {Row("Paused")}), disconnected);
    // The context holds a paused row on the 1.0 paused list, which "restart 1.0 pause list" shows
    // is enough to enable restart. So here disconnection alone has to turn every listed command
    // off.
    for (int id : {ID_NAS_ADD, ID_NAS_REMOVE, ID_NAS_SET_CONFIG, ID_TASK_ADD, ID_TASK_DELETE,
                   ID_TASK_RESTART, ID_TASK_PAUSE, ID_TASK_OPEN_FOLDER, ID_TASK_DIAGNOSIS})
        EXPECT_FALSE(IsMenuCommandEnabled(id, down)) << id;
}

// A tool case also names the frame kind, because the same button can follow different rules in the
// pre-2.0 frame and the 2.0/3.0 frame.
struct ToolCase {
    const char* what;
    ListFrameKind frame;
    int id;
    CommandContext context;
    bool enabled;
};

TEST(CommandEnabling, ToolBarRules)
{
    // These two names keep the frame kind short in the case table below.
    const auto pre = ListFrameKind::PreV2;
    const auto v2 = ListFrameKind::V2V3;
    const auto none = [](CommandContext& c) { c.bServer = false; };
    const auto searching = [](CommandContext& c) { c.bSearchRunning = true; };
    // A selected job query of -1 means no file list is known, and 0 means one is. Only the BT file
    // button reads it here.
    const auto noFiles = [](CommandContext& c) { c.nSelectedJobQuery = -1; };
    const auto files = [](CommandContext& c) { c.nSelectedJobQuery = 0; };
    // "start 3.0 paused list" differs only by frame kind: the own frame enables it and the old
    // frame does not. "remove, no NAS" is the one button that stays on without a selected NAS.
    const ToolCase cases[] = {
        {"add task", pre, IDC_TB_ADD_TASK, Ctx("1.0", 9), true},
        {"add task 3.0", v2, IDC_TB2_ADD_TASK, Ctx("3.0", 1), true},
        {"add RSS on 1.0", v2, IDC_TB_ADD_RSS, Ctx("1.0", 9), false},
        {"add RSS on 2.0", v2, IDC_TB_ADD_RSS, Ctx("2.0", 1), true},
        {"add url 0.5", v2, IDC_TB_ADD_URL, Ctx("0.5", 9), false},
        {"add url 3.0", v2, IDC_TB_ADD_URL, Ctx("3.0", 1), true},
        {"start 1.0 paused list", pre, IDC_TB_START, Ctx("1.0", 10, {Row("")}), true},
        {"start 3.0 paused list, own frame", v2, IDC_TB_START, Ctx("3.0", 10, {Row("Paused")}),
         true},
        {"start 3.0 paused list, old frame", pre, IDC_TB_START, Ctx("3.0", 10, {Row("Paused")}),
         false},
        {"start 2.0 http paused", v2, IDC_TB_START,
         Ctx("2.0", 8, {Row("Paused", 1, "5", "", true)}), true},
        {"start 2.0 http, a BT row", v2, IDC_TB_START, Ctx("2.0", 8, {Row("Paused")}), false},
        {"pause 3.0 paused list", v2, IDC_TB_PAUSE, Ctx("3.0", 10, {Row("Downloading")}), false},
        {"pause 3.0 running", v2, IDC_TB_PAUSE, Ctx("3.0", 3, {Row("Downloading")}), true},
        {"remove, no NAS", v2, IDC_TB_REMOVE, With(Ctx("3.0", 1, {Row("")}), none), true},
        {"remove, RSS", v2, IDC_TB_REMOVE, Ctx("3.0", 6, {Row("")}), false},
        {"remove, nothing", v2, IDC_TB_REMOVE, Ctx("3.0", 1), false},
        {"up 0.5", pre, IDC_TB_UP, Ctx("0.5", 9, {Row("")}), false},
        {"up 1.0", pre, IDC_TB_UP, Ctx("1.0", 9, {Row("")}), true},
        {"up 3.0 paused row", v2, IDC_TB_UP, Ctx("3.0", 1, {Row("Paused", 2)}), false},
        {"up 3.0 waiting", v2, IDC_TB_UP, Ctx("3.0", 1, {Row("Waiting", 2)}), true},
        {"down 3.0 downloading", v2, IDC_TB_DOWN, Ctx("3.0", 1, {Row("Downloading", 8)}), true},
        {"down 3.0 last", v2, IDC_TB_DOWN, Ctx("3.0", 1, {Row("Downloading", 9)}), false},
        {"BT property, own frame only", v2, IDC_TB_BT_PROPERTY, Ctx("1.0", 9, {Row("")}), false},
        {"diagnosis 1.0", pre, IDC_TB_DIAGNOSIS, Ctx("1.0", 9, {Row("")}), true},
        {"diagnosis 3.0", pre, IDC_TB_DIAGNOSIS, Ctx("3.0", 1, {Row("")}), false},
        {"open folder 2.0 frame, empty task", v2, IDC_TB_OPEN_FOLDER,
         Ctx("3.0", 1, {Row("Downloading", 1, "0", "0.00 KB")}), false},
        {"open folder 2.0 frame", v2, IDC_TB_OPEN_FOLDER, Ctx("3.0", 10, {Row("Paused")}), true},
        {"open folder old frame, paused list", pre, IDC_TB_OPEN_FOLDER,
         Ctx("3.0", 10, {Row("Paused")}), false},
        {"BT file with files", v2, IDC_TB_BT_FILE, With(Ctx("3.0", 1, {Row("")}), files), true},
        {"BT file without", v2, IDC_TB_BT_FILE, With(Ctx("3.0", 1, {Row("")}), noFiles), false},
        {"action", v2, IDC_TB_ACTION, Ctx("3.0", 1), true},
        {"download feed items", v2, IDC_TB_DOWNLOAD, Ctx("3.0", 6, {Row("")}), true},
        {"download, nothing selected", v2, IDC_TB_DOWNLOAD, Ctx("3.0", 6), false},
        {"exit, old frame", pre, ID_APP_EXIT, Ctx("1.0", 9), false},
        {"search text", v2, IDC_SEARCH_TEXT, Ctx("3.0", 12), true},
        {"search text while searching", v2, IDC_SEARCH_TEXT, With(Ctx("3.0", 12), searching),
         false},
        {"search button, no NAS", v2, IDC_SEARCH_START, With(Ctx("3.0", 12), none), true},
        {"download results", v2, IDC_SEARCH_DOWNLOAD, Ctx("3.0", 12, {Row("")}), true},
        {"download results while searching", v2, IDC_SEARCH_DOWNLOAD,
         With(Ctx("3.0", 12, {Row("")}), searching), false},
    };
    // Each case is judged in its own frame kind and labelled with its `what` text.
    for (const ToolCase& c : cases)
        EXPECT_EQ(IsToolButtonEnabled(c.frame, c.id, c.context), c.enabled) << c.what;

    // No NAS selected: every button but remove is off, in both frames.
    const CommandContext noNas = With(Ctx("3.0", 1, {Row("Paused")}), none);
    // Both frame kinds are checked against every listed button. IDC_TB_REMOVE is missing from the
    // list because "remove, no NAS" expects it on.
    for (ListFrameKind frame : {pre, v2})
        for (int id : {IDC_TB_ADD_TASK, IDC_TB2_ADD_TASK, IDC_TB_SETTINGS, IDC_TB_ADD_RSS,
                       IDC_TB_ADD_URL, IDC_TB_START, IDC_TB_PAUSE, IDC_TB_UP, IDC_TB_DOWN,
                       IDC_TB_BT_PROPERTY, IDC_TB_DIAGNOSIS, IDC_TB_OPEN_FOLDER, IDC_TB_BT_FILE,
                       IDC_TB_ACTION, IDC_TB_UPDATE_FEED, IDC_TB_DOWNLOAD})
            EXPECT_FALSE(IsToolButtonEnabled(frame, id, noNas)) << id;
}

// The caption and status line follow the search flag and the engine name. Without a selected NAS
// both read empty, even while a search is running.
TEST(CommandEnabling, SearchBarTexts)
{
    CommandContext c = Ctx("3.0", 12);
    EXPECT_EQ(SearchButtonCaption(c), "Start");
    EXPECT_EQ(SearchStatusText(c), "");
    c.bSearchRunning = true;
    c.strSearchEngine = "mininova";
    EXPECT_EQ(SearchButtonCaption(c), "Stop");
    EXPECT_EQ(SearchStatusText(c), "Searching: mininova");
    // Once the NAS is deselected, the texts go empty even though bSearchRunning and the engine
    // name are still set.
    c.bServer = false;
    EXPECT_EQ(SearchButtonCaption(c), "");
    EXPECT_EQ(SearchStatusText(c), "");
}

TEST(FrameCommandRouter, HandlersRulesGuardAndMessages)
{
    // The router's guard asks the modal query each time it decides. Changing dialogOpen therefore
    // changes behaviour without re-registering anything.
    CFrameCommandRouter router;
    bool dialogOpen = false;
    router.SetModalQuery([&] { return dialogOpen; });
    std::vector<int> ran;

    // Nothing registered: disabled and not handled.
    EXPECT_FALSE(router.IsEnabled(ID_NAS_ADD));
    // An id with no handler is reported as not handled and not enabled.
    EXPECT_FALSE(router.Execute(ID_NAS_ADD));

    // A menu item and its button run one command: their row's.
    router.SetHandler(ID_TASK_DELETE, [&] { ran.push_back(1); });
    router.SetHandler(ID_REFRESH, [&] { ran.push_back(2); });
    EXPECT_TRUE(router.Execute(ID_TASK_DELETE));
    EXPECT_TRUE(router.Execute(IDC_TB_REMOVE));
    EXPECT_TRUE(router.IsEnabled(ID_TASK_DELETE));

    // While a dialog is open, guarded commands do nothing; refresh is not guarded.
    dialogOpen = true;
    // A guarded command still reports handled while a dialog is open, but its handler does not
    // run. Only refresh adds to ran, which leaves it at {1, 1, 2}.
    EXPECT_TRUE(router.Execute(ID_TASK_DELETE));
    EXPECT_TRUE(router.Execute(ID_REFRESH));
    EXPECT_EQ(ran, (std::vector<int>{1, 1, 2}));
    dialogOpen = false;

    // A posted command runs once the poster runs it, with the guard asked then.
    std::vector<std::function<void()>> posted;
    // The poster stores calls without running them, so the test decides when a posted command
    // runs.
    router.SetPoster([&](std::function<void()> call) { posted.push_back(std::move(call)); });
    router.Post(ID_TASK_DELETE);
    EXPECT_EQ(ran.size(), 3u);
    ASSERT_EQ(posted.size(), 1u);
    dialogOpen = true;
    // The guard is checked when the posted call runs, not when it was posted. With the dialog open
    // nothing runs, and ran stays at 3 entries.
    posted.front()();
    EXPECT_EQ(ran.size(), 3u);
    dialogOpen = false;
    // The same stored call run again with the dialog closed does run the handler, which appends 1.
    posted.front()();
    EXPECT_EQ(ran.back(), 1);

    // A later registration replaces the earlier one; an empty one removes it.
    router.SetHandler(ID_REFRESH, [&] { ran.push_back(3); });
    router.Execute(ID_REFRESH);
    EXPECT_EQ(ran.back(), 3);
    // Registering an empty function removes the handler instead of storing a call that does
    // nothing.
    router.SetHandler(ID_REFRESH, {});
    EXPECT_FALSE(router.HasHandler(ID_REFRESH));

    // The language items are one range.
    int language = 0;
    // One range handler covers every language id and receives the actual id, so ID_LANGUAGE_FIRST
    // + 2 reaches it as that value.
    router.SetRangeHandler(ID_LANGUAGE_FIRST, ID_LANGUAGE_LAST, [&](int id) { language = id; });
    EXPECT_TRUE(router.Execute(ID_LANGUAGE_FIRST + 2));
    EXPECT_EQ(language, ID_LANGUAGE_FIRST + 2);

    bool on = true;
    router.SetChecker(ID_TRAY_DROP_AREA, [&] { return on; });
    // IsChecked gives an optional: the checker's value when one is registered, and nullopt for an
    // id with no checker.
    EXPECT_EQ(router.IsChecked(ID_TRAY_DROP_AREA), std::optional<bool>(true));
    EXPECT_EQ(router.IsChecked(ID_TRAY_OPEN), std::nullopt);

    // Sent messages return their handler's value; unknown ones are not handled.
    router.SetMessageHandler(WM_TRV_QUERY_SELECTED_JOB,
                             [](uintptr_t, intptr_t lParam) { return lParam * 2; });
    intptr_t result = 0;
    // The handler's return value is written to result: lParam 21 doubled gives 42. An unregistered
    // message returns false.
    EXPECT_TRUE(router.Send(WM_TRV_QUERY_SELECTED_JOB, 0, 21, result));
    EXPECT_EQ(result, 42);
    EXPECT_FALSE(router.Send(WM_TRV_BT_SEARCH, 0, 0, result));
}

// One row per command: whether an open dialog holds it back, the ids that run it, the rule of
// its menu item and its tool bar button, its text in every menu that takes the row's.
TEST(GuiCommands, OneRowDescribesACommandEverywhere)
{
    // These navigation, help, tray and language ids run even while a dialog is open.
    for (int id : std::initializer_list<int>{
             ID_REFRESH, ID_REFRESH_ALL, ID_APP_EXIT, ID_NAS_EXIT, ID_HELP_CONTENTS,
             ID_TASK_OPEN_FOLDER, IDC_TB_OPEN_FOLDER, ID_CHECK_UPDATES, ID_TRAY_OPEN, ID_TRAY_HIDE,
             ID_TRAY_DROP_AREA, ID_LANGUAGE_FIRST + 1})
        EXPECT_FALSE(IsGuardedCommand(id)) << id;
    // Id 12345 is expected to be guarded as well, next to the real commands.
    for (int id : std::initializer_list<int>{ID_NAS_ADD, ID_TASK_PAUSE, IDC_TB_PAUSE, ID_PAUSE_ALL,
                                             ID_RSS_EDIT, IDC_TB_UPDATE_FEED, IDC_TB2_ADD_TASK,
                                             ID_TRAY_ADD_TASK, ID_APP_ABOUT, IDC_TB_ACTION, 12345})
        EXPECT_TRUE(IsGuardedCommand(id)) << id;

    // Every row must have a text, and looking it up by its menu id, or by its button id when it
    // has one, must return that very row and not an equal copy.
    for (const GuiCommand& row : GuiCommands()) {
        EXPECT_NE(row.text, 0) << row.id;
        EXPECT_EQ(FindGuiCommand(row.id), &row) << row.id;
        if (row.toolId != 0) {
            EXPECT_EQ(FindGuiCommand(row.toolId), &row) << row.toolId;
        }
    }
    // Id 0 finds no row, which is why a toolId of 0 above means the row has no button.
    EXPECT_EQ(FindGuiCommand(0), nullptr);

    // A button follows its menu item's rule.
    CommandContext nothing;
    // Both contexts start default-constructed. paused adds only the facts the restart rule needs:
    // connected, a NAS, the paused category, generation 1.0 and one selected row.
    CommandContext paused = nothing;
    paused.bConnected = true;
    paused.bServer = true;
    paused.nCategory = TRVCAT_PAUSED;
    paused.generation = NasGeneration::V10;
    paused.visible.nSelected = 1;
    // A button id passed to the menu rule gives the same answer as its menu id, because both
    // resolve to one row.
    for (int id : {ID_TASK_RESTART, IDC_TB_START}) {
        EXPECT_TRUE(IsMenuCommandEnabled(id, paused)) << id;
        EXPECT_FALSE(IsMenuCommandEnabled(id, nothing)) << id;
    }

    // A handler and a check registered by either id serve both.
    CFrameCommandRouter router;
    int ran = 0;
    // The handler is registered by the button id and the checker by the menu id. Each is then
    // reached through the other id.
    router.SetHandler(IDC_TB_SETTINGS, [&] { ++ran; });
    router.SetChecker(ID_NAS_SET_CONFIG, [] { return true; });
    EXPECT_TRUE(router.Execute(ID_NAS_SET_CONFIG));
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(router.IsEnabled(IDC_TB_SETTINGS));
    EXPECT_EQ(router.IsChecked(IDC_TB_SETTINGS), true);

    // The menus word a command by its row unless they say otherwise.
    const std::vector<MenuItem> tray = TrayMenu(ID_TRAY_HIDE);
    std::vector<std::pair<int, int>> shown;
    for (const MenuItem& item : tray)
        shown.emplace_back(item.nCommand, item.nTextId);
    EXPECT_EQ(shown,
              (std::vector<std::pair<int, int>>{{ID_TRAY_HIDE, IDS_TRAY_HIDE},
                                                {0, 0},
                                                {ID_TRAY_DROP_AREA, IDS_TRAY_ENABLE_DROP_AREA},
                                                {ID_TRAY_ADD_TASK, IDS_TRAY_ADD_TASK},
                                                {ID_NAS_SET_CONFIG, IDS_TRAY_SET_CONFIG},
                                                {ID_CHECK_UPDATES, IDS_TRAY_CHECK_UPDATES},
                                                {0, 0},
                                                {ID_APP_EXIT, IDS_TRAY_EXIT}}));
    // Index 2 is the drop-area switch, the only item expected to be checkable.
    EXPECT_TRUE(tray[2].bCheckable);
    // No first item: the menu starts with the drop area's switch.
    const std::vector<MenuItem> noFirst = TrayMenu(0);
    // Without a first command, both the first item and its separator are dropped, so the list is
    // two items shorter.
    ASSERT_EQ(noFirst.size(), tray.size() - 2);
    EXPECT_EQ(noFirst.front().nCommand, ID_TRAY_DROP_AREA);
    // With no text id given, the item takes its row's text. A second argument overrides it.
    EXPECT_EQ(CommandMenuItem(ID_TASK_PAUSE).nTextId, IDS_MENU_PAUSE);
    EXPECT_EQ(CommandMenuItem(ID_TASK_PAUSE, IDS_JOB_PAUSE).nTextId, IDS_JOB_PAUSE);
}

// The tray's own commands are the items its menu offers: a row of the tray's handler that no tray
// menu holds would be a command that nothing gives and no one handles.
TEST(GuiCommands, TheTraysRowsAreItsMenusItems)
{
    // Every command either tray menu offers is collected, whichever first item it starts with.
    std::set<int> offered;
    for (int first : {ID_TRAY_OPEN, ID_TRAY_HIDE})
        for (const MenuItem& item : TrayMenu(first))
            offered.insert(item.nCommand);
    // Each row handled by the desktop handler must appear exactly once among those offered
    // commands.
    for (const GuiCommand& row : GuiCommands())
        if (row.handler == GuiHandler::Desktop) {
            EXPECT_EQ(offered.count(row.id), 1u) << row.id;
        }
}

// The status bar shows a command's prompt while its menu item or its button is highlighted: the
// item and the button carry it, by either id of the command and in every menu it stands in.
TEST(GuiCommands, CommandsCarryTheirStatusBarPrompts)
{
    // The item with this command in the menu bar; null when none.
    const auto inMenuBar = [](int command) -> const MenuItem* {
        // Only the top menus and one level of their submenus are searched, and the first match is
        // returned.
        for (const MenuItem& menu : MainMenuBar())
            for (const MenuItem& item : menu.sub)
                if (item.nCommand == command)
                    return &item;
        return nullptr;
    };
    const struct {
        int command;
        int button; // 0: none on either tool bar
        const char* prompt;
    } cases[] = {
        {ID_NAS_ADD, 0, "Add NAS to Trevlo"},
        {ID_NAS_SET_CONFIG, IDC_TB_SETTINGS,
         "Configure maximum download number and download rate."},
        {ID_NAS_EXIT, 0, "Exit the application"},
        {ID_TASK_ADD, IDC_TB_ADD_TASK, "Add a download task"},
        {ID_TASK_BT_PROPERTY, IDC_TB_BT_PROPERTY, "Change the share time of a BT download task"},
        {ID_TASK_OPEN_FOLDER, IDC_TB_OPEN_FOLDER, "View the data folder"},
    };
    for (const auto& c : cases) {
        const MenuItem* item = inMenuBar(c.command);
        ASSERT_NE(item, nullptr) << c.command;
        // The prompt is read through the item's help id, not from the row directly, so this checks
        // what the status bar would show.
        EXPECT_EQ(PromptString(item->nHelpId), c.prompt) << c.command;
        if (c.button != 0) {
            // The button id gives the same prompt through CommandMenuItem, because it resolves to
            // the same row.
            EXPECT_EQ(PromptString(CommandMenuItem(c.button).nHelpId), c.prompt) << c.button;
            for (bool v2Bar : {false, true})
                if (const std::optional<ToolDef> tool = FindToolDef(c.button, v2Bar, 20)) {
                    EXPECT_EQ(PromptString(tool->promptString), c.prompt) << c.button;
                }
        }
    }
    // The tray's exit and the tree's "Add NAS" are the same commands.
    EXPECT_EQ(PromptString(TrayMenu(ID_TRAY_HIDE).back().nHelpId), "Exit the application");
    // Only the root kind and the connection are set. That is enough for the tree menu to offer Add
    // NAS here.
    TreeMenuFacts root;
    root.kind = TreeMenuKind::Root;
    root.bConnected = true;
    bool treeAdd = false;
    for (const MenuItem& item : ServerTreeMenu(root))
        if (item.nCommand == ID_NAS_ADD) {
            treeAdd = true;
            EXPECT_EQ(PromptString(item.nHelpId), "Add NAS to Trevlo");
        }
    // The flag makes the test fail if the tree menu offers no Add NAS at all, since the loop alone
    // would then check nothing.
    EXPECT_TRUE(treeAdd);
    // A command without a prompt leaves the status bar empty.
    EXPECT_EQ(inMenuBar(ID_TASK_PAUSE)->nHelpId, 0);
    // Help id 0 is read as an empty prompt.
    EXPECT_EQ(PromptString(0), "");
}

TEST(CommandIds, ToolkitIdsRoundTrip)
{
    for (int id : {ID_NAS_ADD, ID_NAS_EXIT, ID_CHECK_UPDATES, ID_APP_EXIT, ID_HELP_CONTENTS,
                   ID_LANGUAGE_FIRST, IDC_TB_ADD_TASK, IDC_SEARCH_START, IDC_TB2_ADD_TASK}) {
        // Each id must map below 0x7FFF and come back unchanged through FromWxId.
        EXPECT_LT(ToWxId(id), 0x7FFF) << id;
        EXPECT_EQ(FromWxId(ToWxId(id)), id) << id;
    }
}

TEST(ToolBarLayout, ArrangementsByGeneration)
{
    // The separator marker appears in the arrangements among the button ids and is skipped when
    // buttons are looked up.
    const int sep = kToolSeparator;
    EXPECT_EQ(V2ToolArrangement(20, false),
              (std::vector<int>{IDC_TB2_ADD_TASK, IDC_TB_ADD_RSS, IDC_TB_ADD_URL, sep, IDC_TB_START,
                                IDC_TB_PAUSE, IDC_TB_REMOVE, sep, IDC_TB_UP, IDC_TB_DOWN, sep,
                                IDC_TB_SETTINGS, IDC_TB_BT_FILE, IDC_TB_OPEN_FOLDER, sep}));
    const std::vector<int> v3 = {IDC_TB2_ADD_TASK,  IDC_TB_START,  IDC_TB_PAUSE,
                                 IDC_TB_REMOVE,     IDC_TB_ACTION, IDC_TB_SETTINGS,
                                 IDC_TB_OPEN_FOLDER};
    // The layout given for 30 without RSS has no separators and keeps only seven buttons.
    EXPECT_EQ(V2ToolArrangement(30, false), v3);
    // Only 30 with RSS switches to the two feed buttons.
    EXPECT_EQ(V2ToolArrangement(30, true), (std::vector<int>{IDC_TB_DOWNLOAD, IDC_TB_UPDATE_FEED}));
    // The RSS layout is 3.0's only.
    EXPECT_EQ(V2ToolArrangement(20, true), V2ToolArrangement(20, false));
    // Generation 0 gets a six-button layout without separators, unlike both 20 and 30.
    EXPECT_EQ(V2ToolArrangement(0, false),
              (std::vector<int>{IDC_TB2_ADD_TASK, IDC_TB_START, IDC_TB_PAUSE, IDC_TB_REMOVE,
                                IDC_TB_SETTINGS, IDC_TB_OPEN_FOLDER}));

    // Arranged again only when the pair changes.
    CToolBar2State state;
    // SetGeneration returns true only when the stored pair changes. The second (30, false) call
    // repeats the first and returns false.
    EXPECT_TRUE(state.SetGeneration(30, false));
    EXPECT_FALSE(state.SetGeneration(30, false));
    EXPECT_TRUE(state.SetGeneration(30, true));
    // At generation 20 the RSS flag is dropped. IsRss reads false after (20, true), so the
    // following (20, false) matches what is stored and returns false.
    EXPECT_TRUE(state.SetGeneration(20, true));
    EXPECT_FALSE(state.IsRss());
    EXPECT_FALSE(state.SetGeneration(20, false));

    // Each button has a text of its own (its tip's title).
    EXPECT_EQ(ToolLabelOf("Pause - \npause the selected download task(s)"), "Pause");
    EXPECT_EQ(ToolLabelOf("Up"), "Up");
    // Every button in the generation-20 arrangement must have a definition on the 2.0 bar, and
    // every pre-2.0 button one on the old bar.
    for (int id : V2ToolArrangement(20, false)) {
        if (id != sep) {
            EXPECT_TRUE(FindToolDef(id, true, 20).has_value()) << id;
        }
    }
    for (int id : PreV2ToolArrangement()) {
        if (id != sep) {
            EXPECT_TRUE(FindToolDef(id, false, 0).has_value()) << id;
        }
    }
    // The same button has a different tip id at generation 20 and at 30, so the definition depends
    // on the generation, not only on the bar.
    EXPECT_EQ(FindToolDef(IDC_TB2_ADD_TASK, true, 20)->tipString, 541);
    EXPECT_EQ(FindToolDef(IDC_TB2_ADD_TASK, true, 30)->tipString, 146);
    // The bars word a command's button each their own way; the pre-2.0 bar takes the theme's
    // icons.
    EXPECT_EQ(FindToolDef(IDC_TB_START, false, 0)->tipString, IDS_START);
    EXPECT_EQ(FindToolDef(IDC_TB_START, true, 30)->tipString, IDS_TB2_START);
    // The pre-2.0 bar gives a theme icon name rather than a bitmap of its own.
    EXPECT_STREQ(FindToolDef(IDC_TB_START, false, 0)->icon, "media-playback-start");
    // A button is found by its own id: the menu's id of the same command names no button.
    EXPECT_FALSE(FindToolDef(ID_TASK_PAUSE, true, 30).has_value());
    // A command without a button on a bar has none there.
    EXPECT_FALSE(FindToolDef(IDC_TB_BT_PROPERTY, true, 30).has_value());
    // The action button is on the 3.0 arrangement but has no definition on the pre-2.0 bar.
    EXPECT_FALSE(FindToolDef(IDC_TB_ACTION, false, 0).has_value());
}

} // namespace
