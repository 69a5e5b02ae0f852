#include "App/Core/Menus/MenuBarLayout.h"

#include "App/Core/Base/CommandIds.h"
#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Menus/CommandEnabling.h"
#include "App/Core/Menus/GuiCommands.h"

namespace {

// A command's place in one menu (0: not there), its words there (0: its row's), the submenu it
// stands in (0: none) and whether it is enabled.
struct MenuPlace {
    int place = 0;
    int text = 0;
    int subMenu = 0;
    bool bEnabled = true;
};

// The menu of the commands `placeOf` places, in the order of their places, with a separator line
// where a group begins; the items of a submenu gather in it at its first item's place.
std::vector<MenuItem> MenuOfRows(const std::function<MenuPlace(const GuiCommand&)>& placeOf)
{
    // Each row's place is found once: it may ask the row's rule.
    const std::span<const GuiCommand> rows = GuiCommands();
    std::vector<MenuPlace> places;
    places.reserve(rows.size());
    for (const GuiCommand& row : rows)
        places.push_back(placeOf(row));
    const auto placeOfRow = [&](const GuiCommand& row) -> const MenuPlace& {
        return places[static_cast<size_t>(&row - rows.data())];
    };
    std::vector<MenuItem> menu;
    int group = 0;
    for (const PlacedCommand& placed :
         PlacedCommands([&](const GuiCommand& row) { return placeOfRow(row).place; })) {
        const MenuPlace& at = placeOfRow(*placed.row);
        MenuItem item = CommandMenuItem(placed.row->id, at.text);
        item.bEnabled = at.bEnabled;
        const bool inOpenSubMenu = at.subMenu != 0 && !menu.empty() && menu.back().IsSubMenu() &&
                                   menu.back().nTextId == at.subMenu;
        if (!inOpenSubMenu) {
            if (!menu.empty() && PlaceGroup(placed.place) != group)
                menu.push_back(MenuSeparator());
            group = PlaceGroup(placed.place);
            if (at.subMenu != 0)
                menu.push_back(SubMenu(at.subMenu, {}));
        }
        (at.subMenu != 0 ? menu.back().sub : menu).push_back(std::move(item));
    }
    return menu;
}

// Whether the row's rule offers it in `place`; a row without a rule is offered everywhere.
bool Offered(const GuiCommand& row, const CommandContext& context, CommandPlace place)
{
    return !row.enabled || row.enabled(context, place);
}

} // namespace

const std::vector<MenuItem>& MainMenuBar()
{
    static const std::vector<MenuItem> menus = [] {
        const std::pair<BarMenu, int> titles[] = {{BarMenu::Nas, IDS_MENU_NAS},
                                                  {BarMenu::Task, IDS_MENU_TASK},
                                                  {BarMenu::Help, IDS_MENU_HELP}};
        std::vector<MenuItem> bar;
        // A structured binding is captured by a copy of its own: clang before 16 cannot capture
        // one directly.
        for (const auto& [menu, title] : titles)
            bar.push_back(SubMenu(title, MenuOfRows([which = menu](const GuiCommand& row) {
                                      return MenuPlace{row.at.menu == which ? row.at.inMenu : 0};
                                  })));
        return bar;
    }();
    return menus;
}

std::vector<MenuItem> TaskListMenu(const ListMenuFacts& facts)
{
    // A click below the rows selects nothing and opens nothing.
    if (facts.nSelected == 0)
        return {};
    CommandContext context;
    context.generation = facts.generation;
    context.nCategory = facts.nCategory;
    context.list = facts;
    const ListMenuKind kind = ListMenuOf(facts.generation, facts.nCategory);
    return MenuOfRows([&](const GuiCommand& row) {
        const ListMenuPlaces& at = row.at.lists;
        if (at.In(kind) == 0 || !Offered(row, context, kInListMenu))
            return MenuPlace{};
        return MenuPlace{at.In(kind), at.wording ? at.wording(facts.generation) : at.text,
                         kind == ListMenuKind::V30 ? at.v30SubMenu : 0};
    });
}

std::vector<MenuItem> ServerTreeMenu(const TreeMenuFacts& facts)
{
    CommandContext context;
    context.bConnected = facts.bConnected;
    context.tree = facts;
    return MenuOfRows([&](const GuiCommand& row) {
        const TreeMenuPlaces& at = row.at.tree;
        const int place = at.In(facts.kind);
        if (place == 0)
            return MenuPlace{};
        const bool offered = Offered(row, context, kInTreeMenu);
        if (!offered && !at.bDimmed)
            return MenuPlace{};
        return MenuPlace{place, at.text, 0, offered};
    });
}

const std::vector<MenuItem>& NasActionMenu()
{
    static const std::vector<MenuItem> menu = MenuOfRows([](const GuiCommand& row) {
        return MenuPlace{row.at.action, 0, row.at.actionSubMenu};
    });
    return menu;
}

std::vector<MenuItem> TrayMenu(int firstItem)
{
    MenuItem dropArea = CommandMenuItem(ID_TRAY_DROP_AREA);
    dropArea.bCheckable = true;
    std::vector<MenuItem> menu;
    if (firstItem != 0)
        menu = {CommandMenuItem(firstItem), MenuSeparator()};
    menu.insert(menu.end(), {dropArea, CommandMenuItem(ID_TRAY_ADD_TASK),
                             CommandMenuItem(ID_NAS_SET_CONFIG, IDS_TRAY_SET_CONFIG),
                             CommandMenuItem(ID_CHECK_UPDATES), MenuSeparator(),
                             CommandMenuItem(ID_APP_EXIT, IDS_TRAY_EXIT)});
    return menu;
}
