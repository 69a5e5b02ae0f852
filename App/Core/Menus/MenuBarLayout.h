#pragma once
// What the main frame's menus hold: the menu bar's menus in order (each a sub-menu with its
// title) and the tray menu. The items carry their command rows' texts unless the menu words
// them its own way; the widgets fill the menus from them.
#include "App/Core/Base/MenuItem.h"

#include <vector>

const std::vector<MenuItem>& MainMenuBar();
// The tray menu; `firstItem` is ID_TRAY_OPEN or ID_TRAY_HIDE (TrayFirstItemId). The items are
// all enabled and unchecked; the frame sets what its router and rules say.
std::vector<MenuItem> TrayMenu(int firstItem);
