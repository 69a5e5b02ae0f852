#include "App/Core/Menus/MenuBarLayout.h"

#include "App/Core/Base/CommandIds.h"
#include "App/Core/Base/GuiStrings.h"

const std::vector<MenuDef>& MainMenuBar()
{
    static const std::vector<MenuDef> menus = {
        {IDS_MENU_NAS,
         {{ID_NAS_ADD, IDS_MENU_ADD},
          {ID_NAS_REMOVE, IDS_MENU_REMOVE},
          {ID_NAS_EDIT, IDS_MENU_EDIT_NAS},
          {ID_NAS_SET_CONFIG, IDS_MENU_SET_CONFIG},
          {0, 0},
          {ID_NAS_EXIT, IDS_MENU_EXIT}}},
        {IDS_MENU_TASK,
         {{ID_TASK_ADD, IDS_MENU_ADD},
          {0, 0},
          {ID_TASK_RESTART, IDS_MENU_RESTART},
          {ID_TASK_PAUSE, IDS_MENU_PAUSE},
          {ID_TASK_DELETE, IDS_MENU_DELETE},
          {0, 0},
          {ID_TASK_PRIORITY_UP, IDS_JOB_INCREASE_PRIORITY},
          {ID_TASK_PRIORITY_DOWN, IDS_JOB_DECREASE_PRIORITY},
          {0, 0},
          {ID_TASK_OPEN_FOLDER, IDS_MENU_OPEN_FOLDER},
          {ID_TASK_BT_PROPERTY, IDS_JOB_BT_PROPERTY},
          {ID_TASK_DIAGNOSIS, IDS_JOB_DUMP_DIAGNOSIS}}},
        {IDS_MENU_HELP,
         {{ID_HELP_CONTENTS, IDS_MENU_CONTENTS}, {0, 0}, {ID_APP_ABOUT, IDS_MENU_ABOUT}}},
    };
    return menus;
}
