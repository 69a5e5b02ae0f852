#pragma once
// What the main frame's menu bar holds: its menus in order, each with its title's string number
// and its items (command id and string number). The widgets build the menu bar from it.
#include <vector>

struct MenuItemDef {
    int id; // 0: a separator
    int text;
};

struct MenuDef {
    int title;
    std::vector<MenuItemDef> items;
};

const std::vector<MenuDef>& MainMenuBar();
