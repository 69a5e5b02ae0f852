#pragma once
// The user-visible texts the GUI logic shows, by their string-table number. The built-in table
// holds the English texts; the language layer installs a provider that looks a number up in the
// chosen language first.
#include <wx/string.h>

#include <functional>

// The texts the core uses.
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
    IDS_ENTRY_EXISTS = 151,    // "The entry has already existed."
    IDS_ILLEGAL_FEED_NAME = 156,
    IDS_PAUSE_REMAINING = 155, // "Pause /Restart Download Task [ Remain time : %s ]"
    IDS_MINUTES = 159,
    IDS_MINUTE = 160,
    IDS_SEARCH_ENGINE_SETUP_FAILED = 171,
    IDS_NEW_VERSION = 176, // "A new version (%s) of Trevlo is available. ..."
    IDS_NO_UPDATE = 178,
    IDS_NAS_SEARCHING = 182,
    IDS_HELP_FILE_NAME = 195, // "TrevloOnlineHelp_ENG.htm"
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
    // ----- the desktop: drops, tray, drop area, languages
    IDS_LANGUAGE = 132,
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
};

// The text of a number: the installed provider's when it gives a non-empty text, else the
// built-in English text, else an empty text.
wxString GuiString(int id);
// The built-in English text; empty for a number the table does not hold.
wxString DefaultGuiString(int id);
// Installs (or, with an empty function, removes) the provider. GUI thread only.
void SetGuiStringProvider(std::function<wxString(int)> provider);
