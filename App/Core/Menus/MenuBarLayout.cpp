#include "App/Core/Menus/MenuBarLayout.h"

#include "App/Core/Base/CommandIds.h"
#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Menus/GuiCommands.h"

const std::vector<MenuItem>& MainMenuBar()
{
    const auto c = [](int id) { return CommandMenuItem(id); };
    static const std::vector<MenuItem> menus = {
        SubMenu(IDS_MENU_NAS, {c(ID_NAS_ADD), c(ID_NAS_REMOVE), c(ID_NAS_EDIT),
                               c(ID_NAS_SET_CONFIG), MenuSeparator(), c(ID_NAS_EXIT)}),
        SubMenu(IDS_MENU_TASK,
                {c(ID_TASK_ADD), MenuSeparator(), c(ID_TASK_RESTART), c(ID_TASK_PAUSE),
                 c(ID_TASK_DELETE), MenuSeparator(), c(ID_TASK_PRIORITY_UP),
                 c(ID_TASK_PRIORITY_DOWN), MenuSeparator(), c(ID_TASK_OPEN_FOLDER),
                 c(ID_TASK_BT_PROPERTY), c(ID_TASK_DIAGNOSIS)}),
        SubMenu(IDS_MENU_HELP, {c(ID_HELP_CONTENTS), MenuSeparator(), c(ID_APP_ABOUT)}),
    };
    return menus;
}

std::vector<MenuItem> TrayMenu(int firstItem)
{
    MenuItem dropArea = CommandMenuItem(ID_TRAY_DROP_AREA);
    dropArea.bCheckable = true;
    return {CommandMenuItem(firstItem),
            MenuSeparator(),
            dropArea,
            CommandMenuItem(ID_TRAY_ADD_TASK),
            CommandMenuItem(ID_NAS_SET_CONFIG, IDS_TRAY_SET_CONFIG),
            CommandMenuItem(ID_CHECK_UPDATES),
            MenuSeparator(),
            CommandMenuItem(ID_APP_EXIT, IDS_TRAY_EXIT)};
}
