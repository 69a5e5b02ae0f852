#pragma once
// One item of any of the program's menus (the menu bar, the context menus of the server tree and
// the task list, the Action pop-up, the tray menu): a command, a separator or a sub-menu. The
// widgets fill every menu from a list of these the same way.
#include <utility>
#include <vector>

struct MenuItem {
    int nCommand = 0; // a TrvCommandId; 0 for a separator or a sub-menu
    int nTextId = 0;  // the string number of its text (a sub-menu's title)
    bool bEnabled = true;
    bool bCheckable = false; // shows a check mark, set while bChecked
    bool bChecked = false;
    std::vector<MenuItem> sub{};
    int nHelpId = 0; // the string number of its prompt for the status bar (PromptString); 0 none

    bool IsSeparator() const { return nCommand == 0 && nTextId == 0 && sub.empty(); }
    bool IsSubMenu() const { return nCommand == 0 && !IsSeparator(); }
    bool operator==(const MenuItem&) const = default;
};

inline MenuItem MenuCommand(int command, int textId)
{
    MenuItem item;
    item.nCommand = command;
    item.nTextId = textId;
    return item;
}

inline MenuItem MenuSeparator() { return MenuItem{}; }

inline MenuItem SubMenu(int textId, std::vector<MenuItem> items)
{
    MenuItem item;
    item.nTextId = textId;
    item.sub = std::move(items);
    return item;
}
