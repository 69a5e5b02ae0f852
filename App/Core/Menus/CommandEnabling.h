#pragma once
// The enabling rules of the frame's commands, as pure functions of what the frame knows: the
// connection, the selected NAS, the selected category and the selected task rows. Each command's
// row (GuiCommands.h) names its one rule, which says where the command is enabled in the menus
// (the menu bar, the frame's menus, the tray menu) and on the list frames' tool bars; the tool
// bars read the list frame's own selection, the menus the visible one.
#include "App/Core/Base/ContextMenuFacts.h"
#include "App/Core/Base/JobListInterfaces.h"
#include "Common/NasGeneration.h"

#include <wx/string.h>

// The kinds of task list whose context menus differ in their commands and order.
enum class ListMenuKind : uint8_t {
    None,     // a list without a context menu (search results, a NAS without lists)
    OldLists, // the run, paused and finished lists
    NewLists, // the torrent and HTTP/FTP lists before 3.0
    V30,      // a 3.0 NAS's task lists
    Feeds,    // the items of a feed
};
// The kind of list a category of a NAS of this generation shows.
ListMenuKind ListMenuOf(NasGeneration generation, int category);

// Everything the rules read. The frame fills it from the tree and the task list views.
struct CommandContext {
    bool bConnected = false;
    bool bTreeExists = true;
    // NAS records in the server tree, and those of them that can be reached.
    int nServerCount = 0;
    int nOnlineServers = 0;
    // The selected NAS, if any, and what the rules read of it.
    bool bServer = false;
    int nState = 0;
    NasGeneration generation;
    int nSupportedVersion = 0;
    int nCredentialResult = -1;
    bool bSearchRunning = false;
    // The engine the running search asks now.
    wxString strSearchEngine;
    // The selected category id (0 when none).
    int nCategory = 0;
    // The selection of the task list in use (the one the tree shows).
    TaskListSelection visible;
    // The selection of the list frame's own task list (tool bars only).
    TaskListSelection own;
    // The frame's answer to WM_TRV_QUERY_SELECTED_JOB: 0 when the selected task has files.
    int nSelectedJobQuery = -1;
    // The context menus of the task list and the server tree (each fills in its own).
    ListMenuFacts list;
    TreeMenuFacts tree;
};

// Where a command is offered: the menus, the tool bar of a list frame, or the context menu of the
// task list or of the server tree, which show only the commands their selection can take.
struct CommandPlace {
    bool bToolBar = false;
    ListFrameKind frame = ListFrameKind::V2V3;
    bool bListMenu = false;
    bool bTreeMenu = false;
};
constexpr CommandPlace kInMenus{};
constexpr CommandPlace OnToolBar(ListFrameKind frame) { return {true, frame}; }
constexpr CommandPlace kInListMenu{false, ListFrameKind::V2V3, true};
constexpr CommandPlace kInTreeMenu{false, ListFrameKind::V2V3, false, true};

// A command's rule, for every place it is offered in.
using CommandRule = bool (*)(const CommandContext& context, CommandPlace place);

// Menu bar and frame menus: false when the rule of the command's row (GuiCommands.h) does not
// hold; commands without a rule are enabled.
bool IsMenuCommandEnabled(int id, const CommandContext& context);
// A tool bar or search bar control of a list frame: the rule of the row whose button it is (a
// command without a rule has its button off); the search bar's button is always on and its text
// while no search runs.
bool IsToolButtonEnabled(ListFrameKind frame, int id, const CommandContext& context);

// The commands' rules, which their rows name.
namespace command_rule {
bool AddNas(const CommandContext& c, CommandPlace p);
bool HasNas(const CommandContext& c, CommandPlace p);
bool Exit(const CommandContext& c, CommandPlace p);
bool NasUsable(const CommandContext& c, CommandPlace p);
bool AddLinkTask(const CommandContext& c, CommandPlace p);
bool AddFeed(const CommandContext& c, CommandPlace p);
bool DeleteTasks(const CommandContext& c, CommandPlace p);
bool RestartTasks(const CommandContext& c, CommandPlace p);
bool PauseTasks(const CommandContext& c, CommandPlace p);
bool PriorityUp(const CommandContext& c, CommandPlace p);
bool PriorityDown(const CommandContext& c, CommandPlace p);
bool BTProperty(const CommandContext& c, CommandPlace p);
bool BTFiles(const CommandContext& c, CommandPlace p);
bool OpenFolder(const CommandContext& c, CommandPlace p);
bool Diagnosis(const CommandContext& c, CommandPlace p);
bool FirstPriority(const CommandContext& c, CommandPlace p);
// Enabled in the menus; in the tree's menu while connected.
bool RefreshAll(const CommandContext& c, CommandPlace p);
// Enabled in the menus; in the tree's menu for a usable 2.0/3.0 NAS and on its feeds.
bool RssManager(const CommandContext& c, CommandPlace p);
// Enabled in the menus; in the tree's menu on a feed of its own.
bool OneFeed(const CommandContext& c, CommandPlace p);
// Enabled in the menus; on a tool bar while a usable NAS is selected (and, for the downloads,
// rows of the frame's own list are selected and no search runs).
bool NasAction(const CommandContext& c, CommandPlace p);
bool DownloadItems(const CommandContext& c, CommandPlace p);
bool DownloadResults(const CommandContext& c, CommandPlace p);
// Enabled everywhere.
bool Always(const CommandContext& c, CommandPlace p);
// The tray's add-task item: while a NAS can be reached.
bool TrayAddTask(const CommandContext& c, CommandPlace p);
} // namespace command_rule

// The Search button's caption: "Stop" while the selected NAS searches, "Start" otherwise; empty
// when it keeps its caption (not connected or no NAS selected).
wxString SearchButtonCaption(const CommandContext& context);
// The search bar's status text: "Searching: %s" of the engine while searching, else empty.
wxString SearchStatusText(const CommandContext& context);
