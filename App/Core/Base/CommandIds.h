#pragma once
// Every command id of the main frame and the control ids of its bars. The menu bar, the tool
// bars, the BT search bar, the context menus of the server tree and the task list, the tray menu
// and the system menu all end in one of these ids; one id is one command wherever it comes from.
// The numbers are the resource numbers the whole program agrees on: never renumber.

enum TrvCommandId : int {
    // ----- menu bar, "&NAS"
    ID_NAS_ADD = 32771,        // "Add"; tree context menu "Add NAS"
    ID_NAS_REMOVE = 32772,     // "Remove"; tree context menu "Remove NAS"
    ID_NAS_EDIT = 32773,       // "Edit NAS Settings"; tree context menu
    ID_NAS_SET_CONFIG = 32774, // "Set Config"; tray menu "Set Config"
    ID_NAS_EXIT = 32808,       // "E&xit"

    // ----- menu bar, "&Task"
    ID_TASK_ADD = 32775,            // "Add"
    ID_TASK_RESTART = 32776,        // "Restart"; task-list context menu "Start"
    ID_TASK_PAUSE = 32778,          // "Pause"; task-list context menu
    ID_TASK_DELETE = 32779,         // "Delete"; task-list context menu
    ID_TASK_PRIORITY_UP = 32780,    // "Increase Download Priority"
    ID_TASK_PRIORITY_DOWN = 32781,  // "Decrease Download Priority"
    ID_TASK_OPEN_FOLDER = 32782,    // "Open containing folder"; "Explore Folder"
    ID_TASK_BT_PROPERTY = 32783,    // "BT Download Property"
    ID_TASK_DIAGNOSIS = 32784,      // "Dump Diagnostic Information"
    ID_TASK_FIRST_PRIORITY = 32805, // task-list context menu "Set As First Priority"
    ID_FEED_DOWNLOAD = 32790,       // task-list context menu of a feed: "Download"

    // ----- menu bar, "&Help"
    ID_HELP_CONTENTS = 57669, // "Contents"
    ID_APP_ABOUT = 32791,     // "&About Trevlo..."

    // ----- server tree context menu
    ID_REFRESH_ALL = 32786, // "Refresh All"
    ID_REFRESH = 32787,     // "Refresh"
    ID_RSS_MANAGER = 255,   // "RSS Download Manager"
    ID_RSS_UPDATE = 256,    // "Update RSS feed"
    ID_RSS_EDIT = 257,      // "Edit RSS feed"
    ID_RSS_DELETE = 258,    // "Delete RSS feed"

    // ----- global task commands of a generation 3.0 NAS (the Action pop-up)
    ID_START_ALL = 32792,
    ID_PAUSE_ALL = 32803,
    ID_PAUSE_ALL_10_MINUTES = 32804,
    ID_PAUSE_ALL_30_MINUTES = 32798,
    ID_PAUSE_ALL_1_HOUR = 32800,
    ID_PAUSE_ALL_3_HOURS = 32801,
    ID_PAUSE_ALL_6_HOURS = 32802,
    ID_REMOVE_ALL_COMPLETED = 32796,
    ID_REMOVE_ALL_COMPLETED_DATA = 32797,
    ID_CHECK_UPDATES = 32810, // tray menu "Check for Updates"

    // ----- tray menu
    ID_APP_EXIT = 32789,     // tray "Exit"; the hidden exit button of both tool bars
    ID_TRAY_OPEN = 231,      // "Open Trevlo"
    ID_TRAY_DROP_AREA = 232, // "Enable Drop Area" (checked while on)
    ID_TRAY_HIDE = 233,      // "Hide Trevlo", in place of "Open Trevlo" while shown
    ID_TRAY_ADD_TASK = 262,  // "Add Download Task"

    // ----- the language menu
    ID_LANGUAGE_FIRST = 0x6F00, // one item per language, from here on
    ID_LANGUAGE_LAST = 0x6FFF,

    // ----- tool bar buttons (dialog 170 of the pre-2.0 frame, dialog 235 of the 2.0/3.0 frame)
    IDC_TB_ADD_TASK = 236,    // 170: as ID_TASK_ADD
    IDC_TB2_ADD_TASK = 171,   // 235: "Add Task" / "Add BT Task"
    IDC_TB_SETTINGS = 194,    // both; also the tree context menu's "Set Config"
    IDC_TB_ADD_RSS = 186,     // 235; also the tree context menu's "Add RSS feed"
    IDC_TB_ADD_URL = 185,     // 235: HTTP/FTP/RapidShare/magnet task
    IDC_TB_START = 188,       // both: as ID_TASK_RESTART
    IDC_TB_PAUSE = 189,       // both: as ID_TASK_PAUSE
    IDC_TB_REMOVE = 187,      // both: as ID_TASK_DELETE
    IDC_TB_UP = 191,          // both: as ID_TASK_PRIORITY_UP
    IDC_TB_DOWN = 192,        // both: as ID_TASK_PRIORITY_DOWN
    IDC_TB_BT_PROPERTY = 237, // 170: as ID_TASK_BT_PROPERTY
    IDC_TB_DIAGNOSIS = 238,   // 170: as ID_TASK_DIAGNOSIS
    IDC_TB_OPEN_FOLDER = 239, // both: as ID_TASK_OPEN_FOLDER
    IDC_TB_BT_FILE = 261,     // 235; also the task-list context menu
    IDC_TB_ACTION = 195,      // 235: the Action pop-up
    IDC_TB_UPDATE_FEED = 196, // 235: as ID_RSS_UPDATE
    IDC_TB_DOWNLOAD = 197,    // 235: as ID_FEED_DOWNLOAD
    // Separators of dialog 235 (hidden in the template, shown by the arrangement).
    IDC_TB2_SEPARATOR_1 = 1313,
    IDC_TB2_SEPARATOR_2 = 1314,
    IDC_TB2_SEPARATOR_3 = 1315,
    IDC_TB2_SEPARATOR_4 = 1316,

    // ----- BT search bar (dialog 1576 of the 2.0/3.0 frame)
    IDC_SEARCH_TEXT = 1533,     // edit: the search text
    IDC_SEARCH_START = 1534,    // "Search", captioned "Start" / "Stop"
    IDC_SEARCH_DOWNLOAD = 1535, // download the selected results
    IDC_SEARCH_CLEAR = 1536,    // empty the result list
    IDC_SEARCH_STATUS = 1538,   // "Searching: %s"
};

// Dialog bars and their bar ids.
enum TrvBarId : int {
    IDD_TOOLBAR = 170,        // the pre-2.0 frame's tool bar
    IDD_TOOLBAR2 = 235,       // the 2.0/3.0 frame's tool bar
    IDD_BT_SEARCH_BAR = 1576, // the 2.0/3.0 frame's BT search bar (its bar id too)
    IDB_TOOLBAR_BAR = 184,    // bar id of dialog 170
    IDB_TOOLBAR2_BAR = 250,   // bar id of dialog 235
};

// The menu resources.
enum TrvMenuId : int {
    IDR_MAINFRAME = 128, // the menu bar
    IDR_TRAY_MENU = 230,
};

constexpr bool IsLanguageCommand(int id)
{
    return id >= ID_LANGUAGE_FIRST && id <= ID_LANGUAGE_LAST;
}

// The toolkit takes item ids below 0x7FFF only, while the frame's command numbers go up to
// 0xE145. Menu items and tools carry the toolkit id; the router and everything else use the
// command number. Commands 0x8000 to 0x87FF map to 0x7000 to 0x77FF, 0xE000 to 0xE7FF to 0x7800
// to 0x7FFE; the rest (all below 0x7000) stay as they are.
constexpr int ToWxId(int command)
{
    if (command >= 0x8000 && command < 0x8800)
        return 0x7000 + (command - 0x8000);
    if (command >= 0xE000 && command < 0xE7FF)
        return 0x7800 + (command - 0xE000);
    return command;
}
constexpr int FromWxId(int wxId)
{
    if (wxId >= 0x7000 && wxId < 0x7800)
        return 0x8000 + (wxId - 0x7000);
    if (wxId >= 0x7800 && wxId < 0x7FFF)
        return 0xE000 + (wxId - 0x7800);
    return wxId;
}
static_assert(FromWxId(ToWxId(ID_NAS_ADD)) == ID_NAS_ADD && ToWxId(ID_NAS_ADD) < 0x7FFF);
static_assert(FromWxId(ToWxId(ID_HELP_CONTENTS)) == ID_HELP_CONTENTS &&
              ToWxId(ID_HELP_CONTENTS) < 0x7FFF);
static_assert(ToWxId(ID_LANGUAGE_LAST) == ID_LANGUAGE_LAST && ID_LANGUAGE_LAST < 0x7000);
