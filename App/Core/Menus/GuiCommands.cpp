/*
 * Holds the one table of command rows and the lookups the router, menus, tool bars and enabling
 * read from it. kCommands is a constexpr array; static_asserts check at build time that no id
 * belongs to two rows and that no two rows claim the same place in any menu, bar layout or context
 * menu, so sorting by place always gives one order. Lookups scan the table for either id of a row,
 * PlacedCommands sorts rows by a chosen place for the menu builders, and the enabling functions
 * combine a row's guard flag and rule with the caller's context. Nothing here changes after start.
 */
#include "App/Core/Menus/GuiCommands.h"

#include "App/Core/Base/CommandIds.h"
#include "App/Core/Base/GuiStrings.h"

#include <algorithm>

namespace {

using H = GuiHandler;
using P = ToolPic;
using M = BarMenu;
namespace r = command_rule;
namespace on = bar_on;
// Names for the row's guarded field, so the table reads as words: a guarded row does nothing while
// a dialog is open over the frame.
constexpr bool kGuarded = true;
constexpr bool kFree = false;
// The Action pop-up's submenu.
constexpr int kPauseFor = IDS_JOB_PAUSE_FOR_A_WHILE;

// The context menus' words that depend on the NAS.
int RestartWords(NasGeneration g) { return g.Is30() ? IDS_START : IDS_JOB_RESTART; }
// Picked per NAS generation, like RestartWords: a 3.0 NAS gets IDS_JOB_EXPLORE_FOLDER, every other
// generation IDS_JOB_OPEN_FOLDER.
int FolderWords(NasGeneration g) { return g.Is30() ? IDS_JOB_EXPLORE_FOLDER : IDS_JOB_OPEN_FOLDER; }
// 0.0 sets only a torrent's share time.
int BTPropertyWords(NasGeneration g)
{
    // Only V00 is compared exactly; every other generation, 3.0 included, gets the property words.
    return g == NasGeneration::V00 ? IDS_JOB_SET_SHARE_TIME : IDS_JOB_BT_PROPERTY;
}

// clang-format off
constexpr GuiCommand kCommands[] = {
    // ----- the NAS list, refreshes, help and exit
    {ID_NAS_ADD, 0, IDS_MENU_ADD, kGuarded, H::Nas, r::AddNas, {},
     {.menu = M::Nas, .inMenu = 11,
      .tree = {.root = 21, .text = IDS_MENU_ADD_NAS, .bDimmed = true}}, IDS_PROMPT_ADD_NAS},
    {ID_NAS_REMOVE, 0, IDS_MENU_REMOVE, kGuarded, H::Nas, r::HasNas, {},
     {.menu = M::Nas, .inMenu = 12, .tree = {.nas = 21, .text = IDS_MENU_REMOVE_NAS}}},
    {ID_NAS_EDIT, 0, IDS_MENU_EDIT_NAS, kGuarded, H::Nas, r::HasNas, {},
     {.menu = M::Nas, .inMenu = 13, .tree = {.nas = 22}}},
    {ID_NAS_EXIT, ID_APP_EXIT, IDS_MENU_EXIT, kFree, H::Nas, r::Exit,
     {IDS_TB_ACTION, P::Exit, IDS_TB_EXIT, "application-exit"}, {.menu = M::Nas, .inMenu = 21},
     IDS_PROMPT_EXIT},
    {ID_REFRESH, 0, IDS_MENU_REFRESH, kFree, H::Nas, nullptr, {}, {.tree = {.nas = 11,
         .lists = 21}}},
    {ID_REFRESH_ALL, 0, IDS_MENU_REFRESH_ALL, kFree, H::Nas, r::RefreshAll, {},
     {.tree = {.root = 11, .bDimmed = true}}},
    {ID_HELP_CONTENTS, 0, IDS_MENU_CONTENTS, kFree, H::Nas, nullptr, {},
         {.menu = M::Help, .inMenu = 11}},
    {ID_APP_ABOUT, 0, IDS_MENU_ABOUT, kGuarded, H::Nas, nullptr, {},
         {.menu = M::Help, .inMenu = 21}},
    // ----- settings
    {ID_NAS_SET_CONFIG, IDC_TB_SETTINGS, IDS_MENU_SET_CONFIG, kGuarded, H::Settings, r::NasUsable,
     {IDS_TB2_SETTINGS, P::Settings, IDS_MENU_SET_CONFIG, "preferences-system"},
     {.menu = M::Nas, .inMenu = 14, .oldBar = 12, .bar = 42, .tree = {.nas = 23, .lists = 11}},
     IDS_PROMPT_SET_CONFIG},
    // ----- adding tasks
    {ID_TASK_ADD, IDC_TB_ADD_TASK, IDS_MENU_ADD, kGuarded, H::AddTask, r::NasUsable,
     {0, P::None, IDS_TB_ADD_DOWNLOAD_TASK, "list-add"},
     {.menu = M::Task, .inMenu = 11, .oldBar = 11}, IDS_PROMPT_ADD_TASK},
    {IDC_TB2_ADD_TASK, 0, IDS_TB2_ADD_TASK, kGuarded, H::AddTask, r::NasUsable,
     {IDS_TB2_ADD_TASK, P::AddTask}, {.bar = 11}},
    {IDC_TB_ADD_URL, 0, IDS_TB_ADD_URL_TASK, kGuarded, H::AddTask, r::AddLinkTask,
     {IDS_TB_ADD_URL_TASK, P::AddLink}, {.bar = 13, .barOn = on::V20}},
    // ----- the tasks of the visible list
    {ID_TASK_RESTART, IDC_TB_START, IDS_MENU_RESTART, kGuarded, H::Task, r::RestartTasks,
     {IDS_TB2_START, P::Start, IDS_START, "media-playback-start"},
     {.menu = M::Task, .inMenu = 21, .oldBar = 21, .bar = 21,
      .lists = {.oldLists = 11, .newLists = 11, .v30 = 11, .wording = RestartWords}}},
    {ID_TASK_PAUSE, IDC_TB_PAUSE, IDS_MENU_PAUSE, kGuarded, H::Task, r::PauseTasks,
     {IDS_TB_PAUSE, P::Pause, IDS_TB_PAUSE, "media-playback-pause"},
     {.menu = M::Task, .inMenu = 22, .oldBar = 22, .bar = 22,
      .lists = {.oldLists = 12, .newLists = 12, .v30 = 12, .text = IDS_JOB_PAUSE}}},
    {ID_TASK_DELETE, IDC_TB_REMOVE, IDS_MENU_DELETE, kGuarded, H::Task, r::DeleteTasks,
     {IDS_TB_REMOVE, P::Remove, IDS_TB_REMOVE, "list-remove"},
     {.menu = M::Task, .inMenu = 23, .oldBar = 31, .bar = 23,
      .lists = {.oldLists = 16, .newLists = 13, .v30 = 31, .text = IDS_JOB_DELETE}}},
    {ID_TASK_PRIORITY_UP, IDC_TB_UP, IDS_JOB_INCREASE_PRIORITY, kGuarded, H::Task, r::PriorityUp,
     {IDS_TB_UP, P::Up, IDS_TB_UP, "go-up"},
     {.menu = M::Task, .inMenu = 31, .oldBar = 41, .bar = 31, .barOn = on::V20,
      .lists = {.oldLists = 21, .newLists = 21, .v30 = 21, .v30SubMenu = IDS_JOB_PRIORITY_MENU}}},
    {ID_TASK_PRIORITY_DOWN, IDC_TB_DOWN, IDS_JOB_DECREASE_PRIORITY, kGuarded, H::Task,
     r::PriorityDown, {IDS_TB_DOWN, P::Down, IDS_TB_DOWN, "go-down"},
     {.menu = M::Task, .inMenu = 32, .oldBar = 42, .bar = 32, .barOn = on::V20,
      .lists = {.oldLists = 22, .newLists = 22, .v30 = 22, .v30SubMenu = IDS_JOB_PRIORITY_MENU}}},
    {ID_TASK_OPEN_FOLDER, IDC_TB_OPEN_FOLDER, IDS_MENU_OPEN_FOLDER, kFree, H::Task, r::OpenFolder,
     {IDS_JOB_OPEN_FOLDER, P::Folder, IDS_JOB_OPEN_FOLDER, "folder-open"},
     {.menu = M::Task, .inMenu = 41, .oldBar = 25, .bar = 44,
      .lists = {.oldLists = 15, .newLists = 32, .v30 = 32, .wording = FolderWords}},
     IDS_PROMPT_OPEN_FOLDER},
    {ID_TASK_BT_PROPERTY, IDC_TB_BT_PROPERTY, IDS_JOB_BT_PROPERTY, kGuarded, H::Task,
     r::BTProperty, {0, P::None, IDS_TB_BT_PROPERTY, "document-properties"},
     {.menu = M::Task, .inMenu = 42, .oldBar = 23,
      .lists = {.oldLists = 13, .wording = BTPropertyWords}}, IDS_PROMPT_SHARE_TIME},
    {ID_TASK_DIAGNOSIS, IDC_TB_DIAGNOSIS, IDS_JOB_DUMP_DIAGNOSIS, kGuarded, H::Task, r::Diagnosis,
     {0, P::None, IDS_TB_DIAGNOSIS, "dialog-information"},
     {.menu = M::Task, .inMenu = 43, .oldBar = 24, .lists = {.oldLists = 14}}},
    {IDC_TB_BT_FILE, 0, IDS_JOB_BT_FILE, kGuarded, H::Task, r::BTFiles, {IDS_TB_BT_FILE, P::Files},
     {.bar = 43, .barOn = on::V20, .lists = {.newLists = 31}}},
    {ID_TASK_FIRST_PRIORITY, 0, IDS_JOB_SET_FIRST_PRIORITY, kGuarded, H::Task, r::FirstPriority, {},
     {.lists = {.v30 = 23}}},
    {IDC_SEARCH_DOWNLOAD, 0, IDS_TB_DOWNLOAD, kGuarded, H::Task, r::DownloadResults,
     {IDS_TB_DOWNLOAD, P::Download}},
    // ----- all tasks of a 3.0 NAS: the Action pop-up and its items
    {IDC_TB_ACTION, 0, IDS_TB_ACTION, kGuarded, H::Task, r::NasAction, {IDS_TB_ACTION, P::Action},
     {.bar = 41, .barOn = on::V30}},
    {ID_START_ALL, 0, IDS_JOB_START_ALL, kGuarded, H::Task, nullptr, {}, {.action = 11}},
    {ID_PAUSE_ALL, 0, IDS_JOB_PAUSE_ALL, kGuarded, H::Task, nullptr, {}, {.action = 12}},
    {ID_PAUSE_ALL_10_MINUTES, 0, IDS_JOB_10_MINUTES, kGuarded, H::Task, nullptr, {}, {.action = 21,
         .actionSubMenu = kPauseFor}},
    {ID_PAUSE_ALL_30_MINUTES, 0, IDS_JOB_30_MINUTES, kGuarded, H::Task, nullptr, {}, {.action = 22,
         .actionSubMenu = kPauseFor}},
    {ID_PAUSE_ALL_1_HOUR, 0, IDS_JOB_1_HOUR, kGuarded, H::Task, nullptr, {}, {.action = 23,
         .actionSubMenu = kPauseFor}},
    {ID_PAUSE_ALL_3_HOURS, 0, IDS_JOB_3_HOURS, kGuarded, H::Task, nullptr, {}, {.action = 24,
         .actionSubMenu = kPauseFor}},
    {ID_PAUSE_ALL_6_HOURS, 0, IDS_JOB_6_HOURS, kGuarded, H::Task, nullptr, {}, {.action = 25,
         .actionSubMenu = kPauseFor}},
    {ID_REMOVE_ALL_COMPLETED, 0, IDS_JOB_REMOVE_COMPLETED, kGuarded, H::Task, nullptr, {},
     {.action = 26}},
    {ID_REMOVE_ALL_COMPLETED_DATA, 0, IDS_JOB_REMOVE_COMPLETED_AND_DATA, kGuarded, H::Task},
    {ID_CHECK_UPDATES, 0, IDS_TRAY_CHECK_UPDATES, kFree, H::Task},
    // ----- feeds
    {IDC_TB_ADD_RSS, 0, IDS_MENU_ADD_RSS, kGuarded, H::Rss, r::AddFeed,
     {IDS_TB_ADD_RSS, P::AddFeed}, {.bar = 12, .barOn = on::V20, .tree = {.feeds = 21}}},
    {ID_RSS_MANAGER, 0, IDS_MENU_RSS_MANAGER, kGuarded, H::Rss, r::RssManager, {},
     {.tree = {.nas = 24, .feeds = 11}}},
    {ID_RSS_UPDATE, IDC_TB_UPDATE_FEED, IDS_MENU_UPDATE_RSS, kGuarded, H::Rss, r::NasAction,
     {IDS_TB_UPDATE, P::UpdateFeed}, {.bar = 12, .barOn = on::V30Feeds, .tree = {.feeds = 22}}},
    {ID_RSS_EDIT, 0, IDS_MENU_EDIT_RSS, kGuarded, H::Rss, r::OneFeed, {}, {.tree = {.feeds = 23}}},
    {ID_RSS_DELETE, 0, IDS_MENU_DELETE_RSS, kGuarded, H::Rss, r::OneFeed, {},
     {.tree = {.feeds = 24}}},
    {ID_FEED_DOWNLOAD, IDC_TB_DOWNLOAD, IDS_JOB_RSS_DOWNLOAD, kGuarded, H::Rss, r::DownloadItems,
     {IDS_TB_DOWNLOAD, P::Download}, {.bar = 11, .barOn = on::V30Feeds, .lists = {.feeds = 11}}},
    // ----- the search bar
    {IDC_SEARCH_CLEAR, 0, IDS_TB_REMOVE, kGuarded, H::Search, r::Always,
     {IDS_TB_REMOVE, P::ClearResults}},
    // ----- the tray's own items
    {ID_TRAY_OPEN, 0, IDS_TRAY_OPEN, kFree, H::Desktop},
    {ID_TRAY_HIDE, 0, IDS_TRAY_HIDE, kFree, H::Desktop},
    {ID_TRAY_DROP_AREA, 0, IDS_TRAY_ENABLE_DROP_AREA, kFree, H::Desktop},
    {ID_TRAY_ADD_TASK, 0, IDS_TRAY_ADD_TASK, kGuarded, H::Desktop, r::TrayAddTask},
};
// clang-format on

// No id names two commands.
constexpr bool IdsAreUnique()
{
    // Compares every ordered pair of rows; the cost is paid by the compiler only.
    for (const GuiCommand& a : kCommands)
        for (const GuiCommand& b : kCommands) {
            // Without this skip each row would clash with itself.
            if (&a == &b)
                continue;
            // A nonzero toolId may match neither another row's id nor its toolId; a.id against
            // b.toolId is caught when the pair is visited the other way round. A toolId of 0 means
            // no button and may repeat.
            if (a.id == b.id || (a.toolId != 0 && (a.toolId == b.id || a.toolId == b.toolId)))
                return false;
        }
    return true;
}
// A clash stops the build; lookups take the first row that matches, so a shared id would silently
// hide the later row.
static_assert(IdsAreUnique(), "an id of one command row is another row's too");

// No two rows share a place in a menu or on a bar, so every order is the table's own.
template <class PlaceOf> constexpr bool PlacesAreUnique(PlaceOf placeOf)
{
    // Place 0 means the row is absent, so any number of absent rows never clash.
    for (const GuiCommand& a : kCommands)
        for (const GuiCommand& b : kCommands)
            if (&a != &b && placeOf(a) != 0 && placeOf(a) == placeOf(b))
                return false;
    return true;
}
// Places repeat across menus, so the key joins the menu and its place: Nas (1) with inMenu 11
// gives 1011, Task (2) with inMenu 11 gives 2011, so the two never collide; this holds while
// inMenu stays below 1000.
static_assert(PlacesAreUnique([](const GuiCommand& c) {
                  return c.at.inMenu == 0 ? 0 : static_cast<int>(c.at.menu) * 1000 + c.at.inMenu;
              }),
              "two rows share a place in the menu bar");
static_assert(PlacesAreUnique([](const GuiCommand& c) { return c.at.oldBar; }),
              "two rows share a place on the pre-2.0 tool bar");
// A bar place counts only in the layouts whose bit barOn carries, 0 elsewhere.
template <uint8_t Layout> constexpr int BarPlace(const GuiCommand& c)
{
    return (c.at.barOn & Layout) != 0 ? c.at.bar : 0;
}
// Each layout is checked on its own: IDC_TB_ADD_RSS (bar 12, V20) and ID_RSS_UPDATE (bar 12,
// V30Feeds) share a number but never a layout.
static_assert(PlacesAreUnique(BarPlace<bar_on::V20>) && PlacesAreUnique(BarPlace<bar_on::V30>) &&
                  PlacesAreUnique(BarPlace<bar_on::V30Feeds>),
              "two rows share a place on the 2.0/3.0 tool bar");
// Each kind of list menu is its own number space: ID_TASK_RESTART stands at 11 in three of them.
static_assert(PlacesAreUnique([](const GuiCommand& c) { return c.at.lists.oldLists; }) &&
                  PlacesAreUnique([](const GuiCommand& c) { return c.at.lists.newLists; }) &&
                  PlacesAreUnique([](const GuiCommand& c) { return c.at.lists.v30; }) &&
                  PlacesAreUnique([](const GuiCommand& c) { return c.at.lists.feeds; }),
              "two rows share a place in a context menu of the task list");
// Likewise per node kind: ID_REFRESH at nas 11 and ID_REFRESH_ALL at root 11 do not clash.
static_assert(PlacesAreUnique([](const GuiCommand& c) { return c.at.tree.root; }) &&
                  PlacesAreUnique([](const GuiCommand& c) { return c.at.tree.nas; }) &&
                  PlacesAreUnique([](const GuiCommand& c) { return c.at.tree.feeds; }) &&
                  PlacesAreUnique([](const GuiCommand& c) { return c.at.tree.lists; }),
              "two rows share a place in a context menu of the server tree");
// The pause submenu's items (21 to 25) share the number space with the pop-up's own items (11, 12,
// 26).
static_assert(PlacesAreUnique([](const GuiCommand& c) { return c.at.action; }),
              "two rows share a place in the Action pop-up");

} // namespace

// A view of the static array; it stays valid for the program's life.
std::span<const GuiCommand> GuiCommands() { return kCommands; }

const GuiCommand* FindGuiCommand(int id)
{
    // 0 is the toolId of every row without a button; without this check id 0 would find the first
    // such row, ID_NAS_ADD.
    if (id == 0)
        return nullptr;
    // A row answers to its id or its toolId; the first match wins.
    for (const GuiCommand& row : kCommands)
        if (row.id == id || row.toolId == id)
            return &row;
    return nullptr;
}

// placeOf is called once per row; rows it places at 0 are left out.
std::vector<PlacedCommand> PlacedCommands(const std::function<int(const GuiCommand&)>& placeOf)
{
    std::vector<PlacedCommand> placed;
    for (const GuiCommand& row : kCommands)
        if (const int place = placeOf(row); place != 0)
            placed.push_back({place, &row});
    // std::sort is not stable; the uniqueness checks above keep the order fixed for the table's
    // own place fields.
    std::sort(placed.begin(), placed.end(),
              [](const PlacedCommand& a, const PlacedCommand& b) { return a.place < b.place; });
    return placed;
}

int HandledCommand(int id, GuiHandler handler)
{
    const GuiCommand* row = FindGuiCommand(id);
    // Gives the row's own id even when called with its toolId, so handlers compare against one id:
    // IDC_TB_SETTINGS with Settings gives ID_NAS_SET_CONFIG, with Task gives 0.
    return row && row->handler == handler ? row->id : 0;
}

const GuiCommand* FindToolButton(int id)
{
    const GuiCommand* row = FindGuiCommand(id);
    // Only the id that ButtonId reports counts: ID_NAS_SET_CONFIG gives null because its button is
    // IDC_TB_SETTINGS, while IDC_TB2_ADD_TASK, with toolId 0, is its own button.
    return row && row->ButtonId() == id ? row : nullptr;
}

bool IsGuardedCommand(int id)
{
    // The language items have no row; checked first, they would otherwise fall under the
    // unknown-id rule below and be held back.
    if (IsLanguageCommand(id))
        return false;
    const GuiCommand* row = FindGuiCommand(id);
    // An id no row has is held back while a dialog is open.
    return !row || row->guarded;
}

bool IsMenuCommandEnabled(int id, const CommandContext& context)
{
    const GuiCommand* row = FindGuiCommand(id);
    // An unknown id or a row without a rule is enabled here; whether anything handles it is the
    // router's question.
    return !row || !row->enabled || row->enabled(context, kInMenus);
}

// Unlike the menus, a button is off when no row names it or its row has no rule.
bool IsToolButtonEnabled(ListFrameKind frame, int id, const CommandContext& context)
{
    // The search bar's own controls, which give no command.
    if (id == IDC_SEARCH_START)
        return true;
    // The search text box is usable only while connected to a server and no search is running.
    if (id == IDC_SEARCH_TEXT)
        return context.bConnected && context.bServer && !context.bSearchRunning;
    const GuiCommand* row = FindToolButton(id);
    // The rule gets the frame's tool bar as its place, so the same row may be enabled in a menu
    // and off on a bar.
    return row && row->enabled && row->enabled(context, OnToolBar(frame));
}

MenuItem CommandMenuItem(int id, int text)
{
    const GuiCommand* row = FindGuiCommand(id);
    // A given text wins over the row's; with neither an unknown id nor a text, the item gets 0.
    MenuItem item = MenuCommand(id, text != 0 ? text : row ? row->text : 0);
    // The status bar prompt comes only from the row, even when the text is replaced; 0 means none.
    item.nHelpId = row ? row->prompt : 0;
    return item;
}
