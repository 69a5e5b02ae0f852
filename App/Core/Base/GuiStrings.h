#pragma once
// The one string table of the GUI: every user-visible text the GUI logic and its windows show,
// by its string-table number. The built-in table holds the English texts; the language layer
// installs a provider that looks a number up in the chosen language first. One number, one
// entry: a number declared twice would leave one of its texts unreachable. The GUI's own
// messages beyond the inherited numbers are listed apart (OutcomeStrings.h), which this header
// brings along, so that every number of the table is known wherever its texts are.
#include "App/Core/Base/OutcomeStrings.h"

#include <wx/string.h>

#include <cstddef>
#include <functional>

enum GuiStringId : int {
    IDS_NAS_COL_NAME = 110,
    IDS_NAS_COL_ADDRESS = 111,
    IDS_NAS_COL_STATUS = 112,
    IDS_NAS_CONFIGURED = 113,
    IDS_NAS_NOT_CONFIGURED = 114,
    IDS_NAS_ALREADY_EXISTS = 115, // "The NAS %s has already existed in Trevlo."
    IDS_TASK_LIMIT_REACHED = 117,
    IDS_TASK_ALREADY_EXISTS = 118,
    IDS_CONNECT_FAILED = 121,        // "Connecting to %s:%d failed. ..."
    IDS_ASK_ENABLE_SERVICE = 122,    // "%s has not enabled Gathermill. ..."
    IDS_ENABLE_SERVICE_FAILED = 123, // "Failed to enable Gathermill of %s."
    IDS_ALERT = 124,
    IDS_ENTER_TASK_NAME = 125, // "Please enter a task name."
    IDS_ERROR = 148,
    IDS_ENTRY_EXISTS = 151, // "The entry has already existed."
    IDS_ILLEGAL_FEED_NAME = 156,
    IDS_PAUSE_REMAINING = 155, // "Pause /Restart Download Task [ Remain time : %s ]"
    IDS_MINUTES = 159,
    IDS_MINUTE = 160,
    IDS_SEARCH_ENGINE_SETUP_FAILED = 171,
    IDS_NEW_VERSION = 176, // "A new version (%s) of Trevlo is available. ..."
    IDS_NO_UPDATE = 178,
    IDS_NAS_SEARCHING = 182,
    IDS_HELP_FILE_NAME = 195,       // "TrevloOnlineHelp_ENG.htm"
    IDS_HELP_SHARE_TIME_FILE = 130, // "BTTask-setting_ENG.htm"
    IDS_HELP_URL_TASK_FILE = 1088,  // "CreateURLDownload_ENG.htm"
    IDS_HELP_SETTINGS_FILE = 1511,  // "BTConfigHelp_ENG.htm"
    IDS_MINUTES_TITLE = 292,
    IDS_MANUAL_STOP = 293,
    IDS_HOUR = 294,
    IDS_HOURS = 624,
    IDS_DAY = 625,
    IDS_DAYS = 626,
    IDS_WEEK = 629,
    IDS_WEEKS = 630,
    IDS_MONTH = 632,
    IDS_ADD_BT_FAILED = 1100, // "Failed to create BT download task %s."
    IDS_ADD_BT_TITLE = 1101,
    IDS_ADD_HTTP_FAILED = 1104, // "Failed to create a new HTTP/FTP download. %s. ..."
    IDS_DELETE_TASK_FAILED = 1153,
    IDS_SELECT_TASK = 1155, // "Please select a download task."
    IDS_DELETE_TASK_TITLE = 1154,
    IDS_HELP_MISSING = 1512,
    IDS_SET_CONFIG_FAILED = 1513,
    IDS_SET_CONFIG_TITLE = 1514,
    IDS_VALID_RANGE = 1515, // "The valid range is between %d and %d."
    IDS_VALID_DOWN_RATE_V1 = 1517,
    IDS_VALID_UP_RATE_V1 = 1518,
    IDS_SET_SHARE_TIME_FAILED = 1542,
    IDS_SET_SHARE_TIME_TITLE = 1543,
    IDS_VALID_RANGE_1_3 = 1570,
    IDS_VALID_CONCURRENT = 3076, // formatted with 1 and the NAS's limit
    IDS_VALID_DHT_PORT = 3083,
    IDS_DIRECTORY_NOT_FOUND = 3097,
    IDS_PORT_ORDER = 3103,
    IDS_QUERY_SETTINGS_FAILED = 1590, // "Requesting information from %s failed."
    IDS_CONNECT_NAS_FAILED = 1591,    // "Connecting to %s failed."
    IDS_BT_SETTINGS_UNREAD = 1592,    // "The BT settings of %s could not be read. ..."
    IDS_NEW_FILTER = 1567,
    IDS_DIAGNOSIS_FAILED = 1555,
    IDS_DIAGNOSIS_TITLE = 1556,
    IDS_SEARCH_NO_SOCKET = 1563,
    IDS_ASK_EXIT = 3039,
    IDS_ASK_REMOVE_NAS = 3041, // "Trevlo will remove %s. ..."
    IDS_RESTART_FAILED = 3042,
    IDS_PAUSE_FAILED = 3043,
    IDS_PAUSE_TITLE = 3044,
    IDS_STOP_FAILED = 3045,
    IDS_UP_FAILED = 3046,
    IDS_UP_TITLE = 3047,
    IDS_DOWN_FAILED = 3048,
    IDS_DOWN_TITLE = 3049,
    IDS_VALID_RATIO = 3077,
    IDS_BAD_EPISODE = 3100,
    IDS_FILTER_LIMIT = 3101,
    IDS_FILTER_WITHOUT_RULES = 3102,
    IDS_ASK_DELETE_FEED = 3104,
    IDS_VALID_DOWN_RATE = 3078,
    IDS_VALID_UP_RATE = 3079,
    IDS_VALID_MAX_CONN = 3080,
    IDS_VALID_TORRENT_CONN = 3081,
    IDS_AUTH_FAILED = 3089,
    IDS_ENABLE = 3095,
    IDS_DISABLE = 3096,
    IDS_OPERATION_FAILED = 3098, // "Operation %s failed."
    IDS_INTERNAL_ERROR_RESTART = 3105,
    IDS_DOWNLOAD_TORRENT_FAILED = 3106,
    IDS_ADD_FEED_FAILED = 3107,
    IDS_DELETE_FEED_FAILED = 3108,
    IDS_UPDATE_FEED_FAILED = 3110,
    IDS_FILE_STATE_FAILED = 3111,
    IDS_EDIT_FEED_FAILED = 3119,
    IDS_INVALID_HOST = 3120,
    IDS_APP_NAME = 57344, // "Trevlo"
    // The status bar's keyboard indicators.
    IDS_INDICATOR_CAPS = 59137,
    IDS_INDICATOR_NUM = 59138,
    IDS_INDICATOR_SCRL = 59139,
    // ----- the desktop: drops, tray, drop area, languages
    IDS_LANGUAGE = 132,
    IDS_BROWSER_MENU_NAME = 3038,       // "Download by Trevlo": the browser program's menu entry
    IDS_DOWNLOAD_COMPLETED_TITLE = 173, // "Download Task Completed."
    IDS_DOWNLOADS_COMPLETED = 174,      // "%d download tasks have been completed."
    IDS_ASK_RESTART = 605,
    IDS_BAD_TORRENT_FILE = 1559, // "%s seems to be incorrect torrent file. ..."
    IDS_TRAY_HIDE = 1561,        // "Hide Trevlo"
    IDS_TRAY_OPEN = 1562,        // "Open Trevlo"
    IDS_STATE_STANDBY = 3087,
    IDS_STATE_CONNECTING = 3088,
    IDS_STATE_DISCONNECTED = 3090,
    IDS_STATE_DOWNLOADING = 3091,
    IDS_STATE_NOT_CONFIGURED = 3092,
    IDS_STATE_NOT_ENABLED = 3093,
    IDS_TRAY_ENABLE_DROP_AREA = 40232,
    IDS_TRAY_ADD_TASK = 40262,
    IDS_TRAY_SET_CONFIG = 40274,
    IDS_TRAY_CHECK_UPDATES = 40310,
    IDS_TRAY_EXIT = 40289,
    // ----- end of the desktop's texts
    IDS_ENTER_INTEGER = 61712,
    IDS_ENTER_INTEGER_BETWEEN = 61713, // "Please enter an integer between %d and %d."
    // ----- the task dialogs
    IDS_NO_ACTIVE_NAS = 1557,
    IDS_URL_ERROR = 3099,
    IDS_BATCH_CHECK_FAILED = 1105,
    IDS_NO_ACCOUNTS = 3064,
    IDS_TOO_MANY_LINKS = 152,
    IDS_INVALID_URLS = 158,
    IDS_OK_TEXT = 157,
    IDS_FILE_NAME = 635,
    // ----- the frame: tool bars, the server tree and its menus, categories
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
    IDS_TB_EXIT = 558,
    IDS_TB_BT_FILE = 563,
    // What a tool whose whole text is too long for its bar shows; the whole text is its tip.
    IDS_TB_ADD_URL_TASK_SHORT = 4610, // "Add Link"
    IDS_TB_BT_PROPERTY_SHORT = 4611,  // "Properties"
    IDS_TB_DIAGNOSIS_SHORT = 4612,    // "Diagnostics"
    // The buttons of the restart question (IDS_ASK_RESTART) in place of Yes and No.
    IDS_RESTART_NOW = 4613,
    IDS_RESTART_LATER = 4614,
    // The newer-version answer in a message box, which cannot be clicked as a balloon can.
    IDS_NEW_VERSION_ASK = 4615,   // formatted with the version
    IDS_NEW_VERSION_PLAIN = 4616, // the same where no web page can be opened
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
    IDS_MENU_RSS_MANAGER = 3065,
    IDS_MENU_ADD_RSS = 3066,
    IDS_MENU_UPDATE_RSS = 3067,
    IDS_MENU_EDIT_RSS = 3068,
    IDS_MENU_DELETE_RSS = 3069,
    // ----- the menu bar, built from these (numbers of this system's own, beyond the inherited
    // table's)
    IDS_MENU_NAS = 4100, // "&NAS"
    IDS_MENU_TASK = 4101,
    IDS_MENU_HELP = 4102,
    IDS_MENU_ADD = 4103,
    IDS_MENU_REMOVE = 4104,
    IDS_MENU_EXIT = 4105, // "E&xit"
    IDS_MENU_RESTART = 4106,
    IDS_MENU_PAUSE = 4107,
    IDS_MENU_DELETE = 4108,
    IDS_MENU_OPEN_FOLDER = 4109, // "Open containing folder"
    IDS_MENU_CONTENTS = 4110,
    IDS_MENU_ABOUT = 4111, // "&About Trevlo..."
    // A refused number's message after the name of its field: "%s: %s".
    IDS_NUMBER_FIELD_MESSAGE = 4140,
    // The Files tab while a task's files are asked for, and when they could not be had.
    IDS_JOB_FILES_LOADING = 4141,
    IDS_JOB_FILES_FAILED = 4142,
    // The prompts the status bar shows for a highlighted command, numbered as their command:
    // "prompt\ntool tip".
    IDS_PROMPT_ADD_NAS = 32771,
    IDS_PROMPT_SET_CONFIG = 32774,
    IDS_PROMPT_ADD_TASK = 32775,
    IDS_PROMPT_OPEN_FOLDER = 32782,
    IDS_PROMPT_SHARE_TIME = 32783,
    IDS_PROMPT_EXIT = 32789,
    // ----- the task lists, the task detail view and the task commands
    IDS_JOB_TYPE = 102,
    IDS_JOB_PAUSE_ALL = 127,
    IDS_JOB_START_ALL = 128,
    IDS_JOB_PAUSE_FOR_A_WHILE = 129,
    IDS_JOB_REMOVE_COMPLETED = 131,
    IDS_JOB_REMOVE_COMPLETED_AND_DATA = 133,
    IDS_JOB_30_MINUTES = 134,
    IDS_JOB_10_MINUTES = 135,
    IDS_JOB_1_HOUR = 136,
    IDS_JOB_3_HOURS = 137,
    IDS_JOB_6_HOURS = 138,
    IDS_JOB_FAILED = 145,
    IDS_JOB_HTTP_INFO = 147,
    IDS_JOB_YES = 149,
    IDS_JOB_NO = 153,
    IDS_JOB_SEARCH_TYPE = 163,
    IDS_JOB_TIME = 164,
    IDS_JOB_CATEGORIES = 165,
    IDS_JOB_PEERS = 166,
    IDS_JOB_SITE = 167,
    IDS_JOB_SEEDS = 168,
    IDS_JOB_DOWNLOAD_IS_COMPLETE = 172, // "%s download is complete."
    IDS_JOB_SET_FIRST_PRIORITY = 175,
    IDS_JOB_PRIORITY_COLUMN = 179,
    IDS_JOB_NO_COLUMN = 501,
    IDS_JOB_NAME = 502,
    IDS_JOB_STATUS = 503,
    IDS_JOB_SIZE = 504,
    IDS_JOB_DOWNLOAD_RATE = 505,
    IDS_JOB_PROGRESS = 506,
    IDS_JOB_SEED_PEER = 507,
    IDS_JOB_TIME_LEFT = 508,
    IDS_JOB_DHT = 509,
    IDS_JOB_SHARE_RATE = 511,
    IDS_JOB_UPLOAD_RATE = 512,
    IDS_JOB_PEER = 522,
    IDS_JOB_SEED = 523,
    IDS_JOB_GENERAL = 525,
    IDS_JOB_FILES = 528,
    IDS_JOB_FILE_NAME = 535,
    IDS_JOB_PRIORITY_MENU = 540,
    IDS_JOB_OPEN_FOLDER = 557, // also the tool bars' tip
    IDS_JOB_LABEL = 560,
    IDS_JOB_FEED_URL = 561,
    IDS_JOB_ENCLOSURE_URL = 562,
    IDS_JOB_DOWNLOAD_TOTAL = 600,
    IDS_JOB_UPLOAD_TOTAL = 601,
    IDS_JOB_SHARE_TIME = 602,
    IDS_JOB_START_TIME = 603,
    IDS_JOB_FINISH_TIME = 604,
    IDS_JOB_DOWNLOAD = 636,
    IDS_JOB_DOWNLOADED = 637,
    IDS_JOB_UPLOAD = 638,
    IDS_JOB_SHARE_RATIO = 639,
    IDS_JOB_ETA = 640,
    IDS_JOB_RESTART = 3026,
    IDS_JOB_DUMP_DIAGNOSIS = 3027,
    IDS_JOB_EXPLORE_FOLDER = 3028,
    IDS_JOB_DELETE = 3029,
    IDS_JOB_PAUSE = 3030,
    IDS_JOB_BT_PROPERTY = 3031,
    IDS_JOB_SET_SHARE_TIME = 3032,
    IDS_JOB_INCREASE_PRIORITY = 3033,
    IDS_JOB_DECREASE_PRIORITY = 3034,
    IDS_JOB_EXPLORE_FAILED = 3035,
    IDS_JOB_EXPLORE_TITLE = 3036,
    IDS_JOB_RSS_NEW = 3051,
    IDS_JOB_RSS_DOWNLOADED = 3052,
    IDS_JOB_RSS_DOWNLOAD = 3053,
    IDS_JOB_UNKNOWN = 3054,
    IDS_JOB_QUEUED = 3055,
    IDS_JOB_CHECKING = 3056,
    IDS_JOB_METADATA = 3057,
    IDS_JOB_DOWNLOADING = 3058,
    IDS_JOB_FINISHED = 3059,
    IDS_JOB_SEEDING = 3060,
    IDS_JOB_ALLOCATING = 3061,
    IDS_JOB_PAUSED = 3063,
    IDS_JOB_BT_FILE = 3084,
    IDS_JOB_WAITING = 3085,
    IDS_JOB_STOPPED = 3086,
    IDS_JOB_RSS_FAILED = 3094,
    IDS_JOB_SWITCH_ACCOUNT = 3121,
    IDS_JOB_CLOSE_SHARES = 3122,
};

// The text of a number: the installed provider's when it gives a non-empty text, else the
// built-in English text, else an empty text.
wxString GuiString(int id);
// The built-in English text; empty for a number the table does not hold.
wxString DefaultGuiString(int id);
// The status bar's prompt of a "prompt\ntool tip" string: the part before the line break, without
// trailing blanks; empty for 0.
wxString PromptString(int id);
// `text` as a message shows it: cut after `shown` characters, its line ends and other control
// characters made visible.
wxString ShownLinkText(const wxString& text, size_t shown = 200);
// The message of a link the NAS refused, with the NAS's own reason; without one, the message
// says only that it failed.
wxString AddHttpFailedText(const wxString& nasText);
// Installs (or, with an empty function, removes) the provider. GUI thread only.
void SetGuiStringProvider(std::function<wxString(int)> provider);
