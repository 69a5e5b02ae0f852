#pragma once
// What the main frame's menus hold: the menu bar's menus in order (each a sub-menu with its
// title), the context menus of the task list and of the server tree, the Action pop-up and the
// tray menu. All but the tray menu are built from the command rows' places and rules. The items
// carry their command rows' texts unless the menu words them its own way; the widgets fill the
// menus from them.
#include "App/Core/Base/ContextMenuFacts.h"
#include "App/Core/Base/MenuItem.h"

#include <vector>

const std::vector<MenuItem>& MainMenuBar();
// The task list's context menu for the selection `facts` describes: the commands whose rules
// offer them there, in their places for that kind of list; none without a selection.
std::vector<MenuItem> TaskListMenu(const ListMenuFacts& facts);
// The server tree's context menu on the node `facts` describes.
std::vector<MenuItem> ServerTreeMenu(const TreeMenuFacts& facts);
// The pop-up of the 3.0 tool bar's Action button: the commands on all tasks of the NAS.
const std::vector<MenuItem>& NasActionMenu();
// The tray menu; `firstItem` is ID_TRAY_OPEN or ID_TRAY_HIDE (TrayFirstItemId), or 0 for none
// (nor the separator after it). The items are
// all enabled and unchecked; the frame sets what its router and rules say.
std::vector<MenuItem> TrayMenu(int firstItem);
