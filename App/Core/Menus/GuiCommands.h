#pragma once
// Every command the user gives the main frame, described once: its id (menu bar, context menus,
// tray menu), the id of the tool bar button that gives the same command, its menu text, whether
// an open dialog holds it back, the rule that enables it in the menus and the part of the frame
// that handles it. The router, the menus, the enabling and the features that register their
// handlers all read this table; a new command is a row here and a handler in its feature.
#include "App/Core/Base/MenuItem.h"
#include "App/Core/Menus/CommandEnabling.h"

#include <cstdint>
#include <span>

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

using MenuRule = bool (*)(const CommandContext&);

struct GuiCommand {
    int id;
    // The tool bar button (or the second menu id) that runs the same command; 0 when none.
    int toolId;
    // The text menus show it with; a context menu may word it its own way.
    int text;
    // Does nothing while a dialog is open over the frame.
    bool guarded;
    GuiHandler handler;
    // The menus' enabling rule; null when it is enabled whenever something handles it.
    MenuRule enabled = nullptr;
};

// Every row.
std::span<const GuiCommand> GuiCommands();
// The row of a command by either of its ids; null for an id no row has.
const GuiCommand* FindGuiCommand(int id);
// Whether an open dialog holds the command back: its row's word; the language items are not
// held back, any other id no row has is.
bool IsGuardedCommand(int id);
// A menu item of the command with its row's text (or `text` when given).
MenuItem CommandMenuItem(int id, int text = 0);
