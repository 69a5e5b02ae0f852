#pragma once
// Every command the user gives the main frame, described once: its id (menu bar, context menus,
// tray menu), the id of the tool bar button that gives the same command, its menu text, whether
// an open dialog holds it back, the rule that enables it in the menus, on the tool bars and in
// the task list's context menus, the part of the frame that handles it, its tool bar button's
// tips and pictures, and where it stands in the menu bar, on each tool bar and in each context
// menu of the task list. The router, the menus, the enabling, the tool bars and the features that
// register their handlers all read this table; a new command is a row here and a handler in its
// feature.
#include "App/Core/Base/MenuItem.h"
#include "App/Core/Menus/CommandEnabling.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// The part of the frame whose handler runs a command.
enum class GuiHandler : uint8_t {
    Nas,      // the NAS list, refreshes, help and exit (CNasCommands)
    Task,     // the tasks of the visible list and of a whole NAS (CTaskCommands)
    AddTask,  // the add-task flows
    Settings, // the settings dialogs
    Rss,      // feeds and their items (CRssCommands)
    Search,   // the search bar
    Desktop,  // the tray's own items
};

// The pictures the program draws for the 2.0/3.0 tool bar and the search bar (ToolPictures.h).
enum class ToolPic : uint8_t {
    None,
    AddTask,
    AddFeed,
    AddLink,
    Start,
    Pause,
    Remove,
    ClearResults, // 3.0's remove picture on every bar
    Up,
    Down,
    Settings,
    Files,
    Folder,
    Action,
    UpdateFeed,
    Download,
    Exit,
};

// A command's tool bar button; a button's text is its tip's title.
struct ToolButton {
    // The tip on the 2.0/3.0 tool bar and the search bar; 0 when the command has no button there.
    int tip = 0;
    ToolPic picture = ToolPic::None;
    // The tip on the pre-2.0 tool bar; 0 when the command has no button there.
    int oldTip = 0;
    // The pre-2.0 bar's picture: a name of the desktop's icon theme.
    const char* oldIcon = nullptr;
};

// The menus of the menu bar, in their order there.
enum class BarMenu : uint8_t { None, Nas, Task, Help };

// The 2.0/3.0 tool bar's layouts a button is part of.
namespace bar_on {
constexpr uint8_t V20 = 1;      // a 2.0 NAS's
constexpr uint8_t V30 = 2;      // a 3.0 NAS's task lists'
constexpr uint8_t V30Feeds = 4; // a 3.0 NAS's feeds'
constexpr uint8_t Both = V20 | V30;
} // namespace bar_on

// Where a command stands in the task list's context menu of each kind of list (ListMenuKind), and
// its words there.
struct ListMenuPlaces {
    int oldLists = 0; // the run, paused and finished lists
    int newLists = 0; // the 2.0 torrent and HTTP/FTP lists
    int v30 = 0;      // a 3.0 NAS's task lists
    int feeds = 0;    // the items of a feed
    // Its words there; 0 for the row's own.
    int text = 0;
    // Its words where they depend on the NAS's generation (they then replace `text`).
    int (*wording)(NasGeneration generation) = nullptr;
    // On a 3.0 NAS it stands in the submenu of these words.
    int v30SubMenu = 0;

    int In(ListMenuKind kind) const
    {
        switch (kind) {
        case ListMenuKind::OldLists: return oldLists;
        case ListMenuKind::NewLists: return newLists;
        case ListMenuKind::V30: return v30;
        case ListMenuKind::Feeds: return feeds;
        case ListMenuKind::None: break;
        }
        return 0;
    }
};

// Where a command stands in the server tree's context menu of each kind of node (TreeMenuKind),
// and its words there.
struct TreeMenuPlaces {
    int root = 0;
    int nas = 0;
    int feeds = 0;
    int lists = 0;
    // Its words there; 0 for the row's own.
    int text = 0;
    // Shown disabled, not left out, where its rule does not hold.
    bool bDimmed = false;

    int In(TreeMenuKind kind) const
    {
        switch (kind) {
        case TreeMenuKind::Root: return root;
        case TreeMenuKind::Nas: return nas;
        case TreeMenuKind::Feeds: return feeds;
        case TreeMenuKind::Lists: return lists;
        }
        return 0;
    }
};

// Where a command stands in the menu bar, on the tool bars, in the Action pop-up and in the
// context menus.
// A place is a number: a menu or bar shows its commands in the order of their places, and the
// tens of a place are its group, which menus set apart with a separator line and the bars with a
// gap. 0: the command is not there.
struct CommandPlaces {
    BarMenu menu = BarMenu::None;
    int inMenu = 0;
    // The pre-2.0 frame's tool bar.
    int oldBar = 0;
    // The 2.0/3.0 frame's tool bar, in the layouts `barOn` names (bar_on).
    int bar = 0;
    uint8_t barOn = bar_on::Both;
    ListMenuPlaces lists = {};
    TreeMenuPlaces tree = {};
    // The Action pop-up of a 3.0 NAS's tasks, and the submenu there it stands in (0: none).
    int action = 0;
    int actionSubMenu = 0;
};

struct GuiCommand {
    int id;
    // The tool bar button (or the second menu id) that runs the same command; 0 when none.
    int toolId;
    // The text menus show it with; a context menu may word it its own way.
    int text;
    // Does nothing while a dialog is open over the frame.
    bool guarded;
    GuiHandler handler;
    // Where it is enabled, in the menus and on the tool bars (CommandEnabling.h); null when it is
    // enabled in the menus whenever something handles it, and its button (if any) is off.
    CommandRule enabled = nullptr;
    ToolButton tool = {};
    CommandPlaces at = {};
    // What the status bar says while its menu item or button is highlighted: a string whose part
    // before the line break is the prompt; 0 when it has none.
    int prompt = 0;

    // The id its tool bar button has: the second id where there is one.
    int ButtonId() const { return toolId != 0 ? toolId : id; }
};

// Every row.
std::span<const GuiCommand> GuiCommands();
// The row of a command by either of its ids; null for an id no row has.
const GuiCommand* FindGuiCommand(int id);
// The id of the row that `id` (either of its ids) names, when that row's handler is `handler`;
// 0 otherwise.
int HandledCommand(int id, GuiHandler handler);

// What a command class runs for the row `id`: one of its members, or a function of it for a row
// that runs a member with values of its own (a pause of so many minutes).
template <class Commands> struct CommandMethod {
    using Member = void (Commands::*)();
    using Function = void (*)(Commands&);
    constexpr CommandMethod(int id_, Member member_) : id(id_), member(member_) {}
    constexpr CommandMethod(int id_, Function function_) : id(id_), function(function_) {}
    void operator()(Commands& commands) const
    {
        if (member)
            (commands.*member)();
        else
            function(commands);
    }

    int id;
    Member member = nullptr;
    Function function = nullptr;
};

// Runs the member `methods` give for the row `id` (either of its ids) names, when that row's
// handler is `handler`; false when none runs.
template <class Commands, std::size_t N>
bool RunCommandMethod(Commands& commands, GuiHandler handler, int id,
                      const CommandMethod<Commands> (&methods)[N])
{
    const int row = HandledCommand(id, handler);
    if (row == 0)
        return false;
    for (const CommandMethod<Commands>& method : methods)
        if (method.id == row) {
            method(commands);
            return true;
        }
    return false;
}
// A row with its place in one menu or bar.
struct PlacedCommand {
    int place;
    const GuiCommand* row;
};
// The rows that `placeOf` gives a place (not 0), in the order of their places.
std::vector<PlacedCommand> PlacedCommands(const std::function<int(const GuiCommand&)>& placeOf);
constexpr int PlaceGroup(int place) { return place / 10; }

// The row whose tool bar button has this id; null for an id that names no button.
const GuiCommand* FindToolButton(int id);
// Whether an open dialog holds the command back: its row's word; the language items are not
// held back, any other id no row has is.
bool IsGuardedCommand(int id);
// A menu item of the command with its row's text (or `text` when given) and its prompt.
MenuItem CommandMenuItem(int id, int text = 0);
