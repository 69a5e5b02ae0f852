#pragma once
// Fills a wxMenu from the logic's menu items (App/Core/Base/MenuItem.h): each command under its
// toolkit id, with its text, its enabling and its check mark; sub-menus inside; no separator
// first.
#include "App/Core/Base/MenuItem.h"

#include <wx/menu.h>

#include <vector>

void FillCommandMenu(wxMenu& menu, const std::vector<MenuItem>& items);
// A new menu of the items (the menu bar's menus).
wxMenu* NewCommandMenu(const std::vector<MenuItem>& items);
