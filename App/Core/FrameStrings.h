#pragma once
// The frame's own texts: menus, tool bars, the server tree's items and context menus, and the
// task states the enabling rules compare with. Looked up through GuiString like every text.
enum FrameStringId : int {
    IDS_TB_ACTION = 141,     // "Action - \nstart, pause, or remove all the download tasks"
    IDS_TB_UPDATE = 142,     // "Update"
    IDS_TB_DOWNLOAD = 143,   // "Download"
    IDS_CAT_PAUSED = 144,    // "Paused (%d)"
    IDS_TB2_ADD_TASK = 146,  // "Add Task - \ncreate task(s) by ..."
    IDS_CAT_BT_SEARCH = 162, // "BT Search"
    IDS_SEARCHING = 181,     // "Searching: %s"
    IDS_TB2_START = 183,     // "Start - \nstart the selected download task(s)"
    IDS_TB_ADD_BT_TASK = 541,
    IDS_TB_ADD_URL_TASK = 542,
    IDS_TB_ADD_RSS = 543,
    IDS_TB_REMOVE = 544,
    IDS_START = 545, // "Start"
    IDS_TB_PAUSE = 546,
    IDS_STOP = 547, // "Stop"
    IDS_TB_UP = 548,
    IDS_TB_DOWN = 549,
    IDS_TB2_SETTINGS = 550,
    IDS_TB_ADD_DOWNLOAD_TASK = 554,
    IDS_TB_BT_PROPERTY = 555,
    IDS_TB_DIAGNOSIS = 556,
    IDS_TB_OPEN_FOLDER = 557,
    IDS_TB_EXIT = 558,
    IDS_TB_BT_FILE = 563,
    IDS_CAT_RUN_LIST = 3000,
    IDS_CAT_PAUSE_LIST = 3001,
    IDS_CAT_FINISH_LIST = 3002,
    IDS_CAT_ALL = 3003,
    IDS_CAT_DOWNLOADING = 3004,
    IDS_CAT_COMPLETED = 3005,
    IDS_CAT_ACTIVE = 3006,
    IDS_CAT_INACTIVE = 3007,
    IDS_CAT_ALL_FEEDS = 3009,
    IDS_CAT_BT = 3010,
    IDS_CAT_RSS = 3011,
    IDS_CAT_HTTP = 3012,
    IDS_CAT_TASKS = 3013,
    IDS_MENU_REFRESH_ALL = 3020,
    IDS_MENU_ADD_NAS = 3021,
    IDS_MENU_REMOVE_NAS = 3022,
    IDS_MENU_EDIT_NAS = 3023,
    IDS_MENU_SET_CONFIG = 3024,
    IDS_MENU_REFRESH = 3025,
    IDS_STATUS_DOWNLOADING = 3058, // "Downloading"
    IDS_STATUS_PAUSED = 3063,      // "Paused"
    IDS_MENU_RSS_MANAGER = 3065,
    IDS_MENU_ADD_RSS = 3066,
    IDS_MENU_UPDATE_RSS = 3067,
    IDS_MENU_EDIT_RSS = 3068,
    IDS_MENU_DELETE_RSS = 3069,
    IDS_STATUS_WAITING = 3085, // "Waiting"
};

// The built-in English text of a frame string; null for other numbers.
const char* FindFrameString(int id);
