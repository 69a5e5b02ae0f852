/*
 * Turns the program's string numbers into display texts. Each lookup goes through one shared
 * provider function (set with SetGuiStringProvider, empty until then), then the built-in English
 * table below, then OutcomeStringText, and gives an empty wxString if none has the number.
 * PromptString, AddHttpFailedText and the menus and dialogs all go through GuiString, so a
 * provider that is set takes effect on every later lookup; texts fetched before it was set stay in
 * English. ShownLinkText is separate: it only shortens a link for display and makes it printable.
 */
#include "App/Core/Base/GuiStrings.h"

#include <cstddef>
#include <utility>

namespace {

// Texts are UTF-8 here and become wxString on lookup.
constexpr GuiStringEntry kStrings[] = {

    {IDS_NAS_COL_NAME, "Name"},
    {IDS_NAS_COL_ADDRESS, "IP Address"},
    {IDS_NAS_COL_STATUS, "Status"},
    {IDS_NAS_CONFIGURED, "Configured"},
    {IDS_NAS_NOT_CONFIGURED, "Not Configured"},
    {IDS_NAS_ALREADY_EXISTS, "The NAS %s has already existed in Trevlo."},
    {IDS_TASK_LIMIT_REACHED,
     "The number of current download tasks has reached the upper limit.  You cannot add or "
     "restart any download tasks.  Please wait for the running tasks to finish or delete them "
     "manually."},
    {IDS_TASK_ALREADY_EXISTS, "The task has already existed in the system."},
    {IDS_CONNECT_FAILED, "Connecting to %s:%d failed. Please check the settings."},
    {IDS_ASK_ENABLE_SERVICE,
     "%s has not enabled Gathermill. Do you want to enable Gathermill now?"},
    {IDS_ENABLE_SERVICE_FAILED, "Failed to enable Gathermill of %s."},
    {IDS_ALERT, "Alert"},
    {IDS_ENTER_TASK_NAME, "Please enter a task name."},
    {IDS_ERROR, "Error"},
    {IDS_ENTRY_EXISTS, "The entry has already existed."},
    {IDS_ILLEGAL_FEED_NAME, "Illegal name. Because it cannot include the ` * = + [ ] | ; : ' \" , "
                            "< > / ? % characters."},
    {IDS_PAUSE_REMAINING, "Pause /Restart Download Task [ Remain time : %s ]"},
    {IDS_MINUTES, "minutes"},
    {IDS_MINUTE, "minute"},
    {IDS_SEARCH_ENGINE_SETUP_FAILED, "BT search engine setup failed."},
    {IDS_NEW_VERSION, "A new version (%s) of Trevlo is available. Click here to download now."},
    {IDS_NO_UPDATE, "No update available."},
    {IDS_NAS_SEARCHING, "Searching"},
    {IDS_HELP_FILE_NAME, "TrevloOnlineHelp_ENG.htm"},
    {IDS_HELP_SHARE_TIME_FILE, "BTTask-setting_ENG.htm"},
    {IDS_HELP_URL_TASK_FILE, "CreateURLDownload_ENG.htm"},
    {IDS_HELP_SETTINGS_FILE, "BTConfigHelp_ENG.htm"},
    {IDS_MINUTES_TITLE, "Minutes"},
    {IDS_MANUAL_STOP, "Manual Stop"},
    {IDS_HOUR, "hour"},
    {IDS_HOURS, "hours"},
    {IDS_DAY, "day"},
    {IDS_DAYS, "days"},
    {IDS_WEEK, "week"},
    {IDS_WEEKS, "weeks"},
    {IDS_MONTH, "month"},
    {IDS_ADD_BT_FAILED, "Failed to create BT download task %s."},
    {IDS_ADD_BT_TITLE, "Add new BT task"},
    {IDS_ADD_HTTP_FAILED,
     "Failed to create a new HTTP/FTP download. %s. Please check the settings and try again."},
    {IDS_DELETE_TASK_FAILED, "Failed to delete the download task %s."},
    {IDS_DELETE_TASK_TITLE, "Delete Download Task"},
    {IDS_HELP_MISSING, "The help file cannot be found. It is recommended to reinstall Trevlo."},
    {IDS_SET_CONFIG_FAILED, "Failed to set configuration."},
    {IDS_SET_CONFIG_TITLE, "Set Config"},
    {IDS_VALID_RANGE, "The valid range is between %d and %d."},
    {IDS_VALID_DOWN_RATE_V1, "The valid value for this setting is 0 or 10~65535."},
    {IDS_VALID_UP_RATE_V1, "The valid value for this setting is 0~65535."},
    {IDS_SET_SHARE_TIME_FAILED, "Failed to set share time."},
    {IDS_SET_SHARE_TIME_TITLE, "Set Share Time"},
    {IDS_VALID_RANGE_1_3, "The valid range is between 1 and 3."},
    {IDS_VALID_CONCURRENT, "The valid value of the concurrent download for this model is %d - %d."},
    {IDS_VALID_DHT_PORT, "The valid value is 0 to 65536."},
    {IDS_DIRECTORY_NOT_FOUND, "Directory not found, please select another one."},
    {IDS_PORT_ORDER, "The beginning port must be smaller then the end port."},
    {IDS_QUERY_SETTINGS_FAILED, "Requesting information from %s failed."},
    {IDS_CONNECT_NAS_FAILED, "Connecting to %s failed."},
    {IDS_BT_SETTINGS_UNREAD,
     "The BT settings of %s could not be read. They are shown as defaults and will not be "
     "changed."},
    {IDS_SELECT_TASK, "Please select a download task."},
    {IDS_NEW_FILTER, "New Filter"},
    {IDS_DIAGNOSIS_FAILED, "Failed to dump diagnostic information."},
    {IDS_DIAGNOSIS_TITLE, "Dump Diagnostic Information"},
    {IDS_SEARCH_NO_SOCKET,
     "Failed to search for any NAS. Please check if any other NAS applications are running. You "
     "are recommended to turn off the applications and try again."},
    {IDS_ASK_EXIT, "Are you sure you want to exit this program?"},
    {IDS_ASK_REMOVE_NAS, "Trevlo will remove %s. Do you want to continue?"},
    {IDS_RESTART_FAILED, "Failed to restart the job %s."},
    {IDS_PAUSE_FAILED, "Failed to pause the download task %s."},
    {IDS_PAUSE_TITLE, "Pause Download Task"},
    {IDS_STOP_FAILED, "Failed to stop the job."},
    {IDS_UP_FAILED, "Failed to increase download priority."},
    {IDS_UP_TITLE, "Increase Download Priority"},
    {IDS_DOWN_FAILED, "Failed to decrease download priority."},
    {IDS_DOWN_TITLE, "Decrease Download Priority"},
    {IDS_VALID_RATIO, "The valid value is 0 to 999."},
    {IDS_BAD_EPISODE, "This is not a valid expression. Please input again."},
    {IDS_FILTER_LIMIT, "The total filter number has reached its limit. Please remove or edit an "
                       "existing filter."},
    {IDS_FILTER_WITHOUT_RULES,
     "You have not specified any rules in this filter. The NAS might download all items in this "
     "RSS feed, and this would increase the system load. Do you want to contiune?"},
    {IDS_ASK_DELETE_FEED, "Are you sure you want to delete this feed?"},
    {IDS_VALID_DOWN_RATE, "The valid value is 0 to 99,999,999."},
    {IDS_VALID_UP_RATE, "The valid value is 0 to 99,999,999."},
    {IDS_VALID_MAX_CONN, "The valid value is 0 to 99,999,999."},
    {IDS_VALID_TORRENT_CONN, "The valid value is 0 to 99,999,999."},
    {IDS_AUTH_FAILED, "Authentication Failed"},
    {IDS_ENABLE, "Enable"},
    {IDS_DISABLE, "Disable"},
    {IDS_OPERATION_FAILED, "Operation %s failed."},
    {IDS_INTERNAL_ERROR_RESTART, "Internal error occured. Please restart Trevlo."},
    {IDS_DOWNLOAD_TORRENT_FAILED, "Failed to download the torrent %s."},
    {IDS_ADD_FEED_FAILED, "Failed to add the RSS feed."},
    {IDS_DELETE_FEED_FAILED, "Failed to delete the RSS feed."},
    {IDS_UPDATE_FEED_FAILED, "Failed to update the RSS feed."},
    {IDS_FILE_STATE_FAILED, "Failed to add or remove the file %s."},
    {IDS_EDIT_FEED_FAILED, "Failed to edit the RSS feed."},
    {IDS_INVALID_HOST, "Invalid IP or domain name. Please enter again."},
    {IDS_APP_NAME, "Trevlo"},
    {IDS_INDICATOR_CAPS, "CAP"},
    {IDS_INDICATOR_NUM, "NUM"},
    {IDS_INDICATOR_SCRL, "SCRL"},
    {IDS_ENTER_INTEGER, "Please enter an integer."},
    {IDS_ENTER_INTEGER_BETWEEN, "Please enter an integer between %d and %d."},
    // ----- the task dialogs
    {IDS_TOO_MANY_LINKS,
     "The maximum number of download tasks which can be added at one time is 30."},
    {IDS_OK_TEXT, "OK"},
    {IDS_INVALID_URLS, "Invalid URL(s):%d"},
    {IDS_FILE_NAME, "File Name"},
    {IDS_BATCH_CHECK_FAILED,
     "Failed to check HTTP/FTP string. Please check the settings and try again."},
    {IDS_NO_ACTIVE_NAS,
     "No active NAS exists in Trevlo. Please check the settings of Trevlo or the NAS "
     "status."},
    {IDS_NO_ACCOUNTS, "No existing account(s)."},
    {IDS_URL_ERROR, "The URL contains error(s)."},
    // ----- the desktop: drops, tray, drop area, languages
    {IDS_LANGUAGE, "Language"},
    {IDS_BROWSER_MENU_NAME, "Download by Trevlo"},
    {IDS_DOWNLOAD_COMPLETED_TITLE, "Download Task Completed."},
    {IDS_DOWNLOADS_COMPLETED, "%d download tasks have been completed."},
    {IDS_ASK_RESTART, "You need to restart the application to make the changes effective.  Do "
                      "you want to restart it now?"},
    {IDS_BAD_TORRENT_FILE, "%s seems to be incorrect torrent file. Please try again."},
    {IDS_TRAY_HIDE, "Hide Trevlo"},
    {IDS_TRAY_OPEN, "Open Trevlo"},
    {IDS_STATE_STANDBY, "Standby"},
    {IDS_STATE_CONNECTING, "Connecting"},
    {IDS_STATE_DISCONNECTED, "Disconnected"},
    {IDS_STATE_DOWNLOADING, "Downloading"},
    {IDS_STATE_NOT_CONFIGURED, "Not Configured"},
    {IDS_STATE_NOT_ENABLED, "Not Enabled"},
    {IDS_TRAY_ENABLE_DROP_AREA, "Enable Drop Area"},
    {IDS_TRAY_ADD_TASK, "Add Download Task"},
    {IDS_TRAY_SET_CONFIG, "Set Config"},
    {IDS_TRAY_CHECK_UPDATES, "Check for Updates"},
    {IDS_TRAY_EXIT, "Exit"},
    // ----- end of the desktop's texts
    // ----- the frame: tool bars, the server tree and its menus, categories
    {IDS_TB_ACTION, "Action - \nstart, pause, or remove all the download tasks"},
    {IDS_TB_UPDATE, "Update"},
    {IDS_TB_DOWNLOAD, "Download"},
    {IDS_CAT_PAUSED, "Paused (%d)"},
    {IDS_TB2_ADD_TASK,
     "Add Task - \ncreate task(s) by adding direct download links or seed file(s)"},
    {IDS_CAT_BT_SEARCH, "BT Search"},
    {IDS_SEARCHING, "Searching: %s"},
    {IDS_TB2_START, "Start - \nstart the selected download task(s)"},
    {IDS_TB_ADD_BT_TASK, "Add BT Task"},
    {IDS_TB_ADD_URL_TASK, "Add HTTP/FTP/RapidShare/Magnet Task"},
    {IDS_TB_ADD_RSS, "Add RSS Feed"},
    {IDS_TB_REMOVE, "Remove - \nremove the selected download task(s)"},
    {IDS_START, "Start"},
    {IDS_TB_PAUSE, "Pause - \npause the selected download task(s)"},
    {IDS_STOP, "Stop"},
    {IDS_TB_UP, "Up"},
    {IDS_TB_DOWN, "Down"},
    {IDS_TB2_SETTINGS, "Settings - \nconfigure the download schedule, speed, and general settings"},
    {IDS_TB_ADD_DOWNLOAD_TASK, "Add Download Task"},
    {IDS_TB_BT_PROPERTY, "BT Download Property"},
    {IDS_TB_DIAGNOSIS, "Dump Diagnostic Information"},
    {IDS_TB_EXIT, "Exit"},
    {IDS_TB_BT_FILE, "BT File"},
    {IDS_TB_ADD_URL_TASK_SHORT, "Add Link"},
    {IDS_TB_BT_PROPERTY_SHORT, "Properties"},
    {IDS_TB_DIAGNOSIS_SHORT, "Diagnostics"},
    {IDS_RESTART_NOW, "Restart Now"},
    {IDS_RESTART_LATER, "Restart Later"},
    {IDS_NEW_VERSION_ASK, "A new version (%s) of Trevlo is available. Open its download page now?"},
    {IDS_NEW_VERSION_PLAIN, "A new version (%s) of Trevlo is available."},
    {IDS_CAT_RUN_LIST, "Run List (%d)"},
    {IDS_CAT_PAUSE_LIST, "Pause List (%d)"},
    {IDS_CAT_FINISH_LIST, "Finish List (%d)"},
    {IDS_CAT_ALL, "All (%d)"},
    {IDS_CAT_DOWNLOADING, "Downloading (%d)"},
    {IDS_CAT_COMPLETED, "Completed (%d)"},
    {IDS_CAT_ACTIVE, "Active (%d)"},
    {IDS_CAT_INACTIVE, "Inactive (%d)"},
    {IDS_CAT_ALL_FEEDS, "All Feeds (%d)"},
    {IDS_CAT_BT, "BT"},
    {IDS_CAT_RSS, "RSS"},
    {IDS_CAT_HTTP, "HTTP/FTP/RapidShare"},
    {IDS_CAT_TASKS, "Tasks"},
    {IDS_MENU_REFRESH_ALL, "Refresh All"},
    {IDS_MENU_ADD_NAS, "Add NAS"},
    {IDS_MENU_REMOVE_NAS, "Remove NAS"},
    {IDS_MENU_EDIT_NAS, "Edit NAS Settings"},
    {IDS_MENU_SET_CONFIG, "Set Config"},
    {IDS_MENU_REFRESH, "Refresh"},
    {IDS_MENU_RSS_MANAGER, "RSS Download Manager"},
    {IDS_MENU_ADD_RSS, "Add RSS feed"},
    {IDS_MENU_UPDATE_RSS, "Update RSS feed"},
    {IDS_MENU_EDIT_RSS, "Edit RSS feed"},
    {IDS_MENU_DELETE_RSS, "Delete RSS feed"},
    // ----- the menu bar
    {IDS_MENU_NAS, "&NAS"},
    {IDS_MENU_TASK, "&Task"},
    {IDS_MENU_HELP, "&Help"},
    {IDS_MENU_ADD, "Add"},
    {IDS_MENU_REMOVE, "Remove"},
    {IDS_MENU_EXIT, "E&xit"},
    {IDS_MENU_RESTART, "Restart"},
    {IDS_MENU_PAUSE, "Pause"},
    {IDS_MENU_DELETE, "Delete"},
    {IDS_MENU_OPEN_FOLDER, "Open containing folder"},
    {IDS_MENU_CONTENTS, "Contents"},
    {IDS_MENU_ABOUT, "&About Trevlo..."},
    {IDS_NUMBER_FIELD_MESSAGE, "%s: %s"},
    {IDS_JOB_FILES_LOADING, "Loading the files..."},
    {IDS_JOB_FILES_FAILED, "The files of this task could not be read from the NAS."},
    {IDS_PROMPT_ADD_NAS, "Add NAS to Trevlo\nAdd NAS"},
    {IDS_PROMPT_SET_CONFIG, "Configure maximum download number and download rate.\nSet Config"},
    {IDS_PROMPT_ADD_TASK, "Add a download task \nAdd Download Task"},
    {IDS_PROMPT_OPEN_FOLDER, "View the data folder\nOpen containing folder"},
    {IDS_PROMPT_SHARE_TIME, "Change the share time of a BT download task \nSet Share Time"},
    {IDS_PROMPT_EXIT, "Exit the application\nExit"},
    // ----- the task lists, the task detail view and the task commands
    {IDS_JOB_TYPE, "Type"},
    {IDS_JOB_PAUSE_ALL, "Pause all"},
    {IDS_JOB_START_ALL, "Start all"},
    {IDS_JOB_PAUSE_FOR_A_WHILE, "Pause all for a while"},
    {IDS_JOB_REMOVE_COMPLETED, "Remove all completed tasks"},
    {IDS_JOB_REMOVE_COMPLETED_AND_DATA, "Remove all completed and delete data"},
    {IDS_JOB_30_MINUTES, "30 Minutes"},
    {IDS_JOB_10_MINUTES, "10 Minutes"},
    {IDS_JOB_1_HOUR, "1 Hour"},
    {IDS_JOB_3_HOURS, "3 Hours"},
    {IDS_JOB_6_HOURS, "6 Hours"},
    {IDS_JOB_FAILED, "Failed"},
    {IDS_JOB_HTTP_INFO, "HTTP/FTP Info"},
    {IDS_JOB_YES, "Yes"},
    {IDS_JOB_NO, "No"},
    {IDS_JOB_SEARCH_TYPE, "Type"},
    {IDS_JOB_TIME, "Time"},
    {IDS_JOB_CATEGORIES, "Categories"},
    {IDS_JOB_PEERS, "Peers"},
    {IDS_JOB_SITE, "Site"},
    {IDS_JOB_SEEDS, "Seeds"},
    {IDS_JOB_DOWNLOAD_IS_COMPLETE, "%s download is complete."},
    {IDS_JOB_SET_FIRST_PRIORITY, "Set As First Priority"},
    {IDS_JOB_PRIORITY_COLUMN, "Priority"},
    {IDS_JOB_NO_COLUMN, "No."},
    {IDS_JOB_NAME, "Name"},
    {IDS_JOB_STATUS, "Status"},
    {IDS_JOB_SIZE, "Size"},
    {IDS_JOB_DOWNLOAD_RATE, "Download rate"},
    {IDS_JOB_PROGRESS, "Progress(%)"},
    {IDS_JOB_SEED_PEER, "Seed / Peer"},
    {IDS_JOB_TIME_LEFT, "Time Left"},
    {IDS_JOB_DHT, "DHT"},
    {IDS_JOB_SHARE_RATE, "Share Rate"},
    {IDS_JOB_UPLOAD_RATE, "Upload rate"},
    {IDS_JOB_PEER, "Peer"},
    {IDS_JOB_SEED, "Seed"},
    {IDS_JOB_GENERAL, "General"},
    {IDS_JOB_FILES, "Files"},
    {IDS_JOB_FILE_NAME, "Name"},
    {IDS_JOB_PRIORITY_MENU, "Priority"},
    {IDS_JOB_OPEN_FOLDER,
     "Open Folder - \nshow the downloaded files in the file manager (within the same LAN only)"},
    {IDS_JOB_LABEL, "Label"},
    {IDS_JOB_FEED_URL, "Feed URL"},
    {IDS_JOB_ENCLOSURE_URL, "Enclosure URL"},
    {IDS_JOB_DOWNLOAD_TOTAL, "Download Total"},
    {IDS_JOB_UPLOAD_TOTAL, "Upload Total"},
    {IDS_JOB_SHARE_TIME, "Share Time"},
    {IDS_JOB_START_TIME, "Start Time"},
    {IDS_JOB_FINISH_TIME, "Finish Time"},
    {IDS_JOB_DOWNLOAD, "Download"},
    {IDS_JOB_DOWNLOADED, "Downloaded"},
    {IDS_JOB_UPLOAD, "Upload"},
    {IDS_JOB_SHARE_RATIO, "Share Ratio (%)"},
    {IDS_JOB_ETA, "ETA"},
    {IDS_JOB_RESTART, "Restart Download Task"},
    {IDS_JOB_DUMP_DIAGNOSIS, "Dump Diagnostic Information"},
    {IDS_JOB_EXPLORE_FOLDER, "Explore Folder"},
    {IDS_JOB_DELETE, "Delete Download Task"},
    {IDS_JOB_PAUSE, "Pause Download Task"},
    {IDS_JOB_BT_PROPERTY, "BT Download Property"},
    {IDS_JOB_SET_SHARE_TIME, "Set Share Time"},
    {IDS_JOB_INCREASE_PRIORITY, "Increase Download Priority"},
    {IDS_JOB_DECREASE_PRIORITY, "Decrease Download Priority"},
    {IDS_JOB_EXPLORE_FAILED, "Failed to explore the download task folder."},
    {IDS_JOB_EXPLORE_TITLE, "Explore Folder"},
    {IDS_JOB_RSS_NEW, "New"},
    {IDS_JOB_RSS_DOWNLOADED, "Downloaded"},
    {IDS_JOB_RSS_DOWNLOAD, "Download"},
    {IDS_JOB_UNKNOWN, "Unknown"},
    {IDS_JOB_QUEUED, "Queued for checking"},
    {IDS_JOB_CHECKING, "Checking files"},
    {IDS_JOB_METADATA, "Downloading metadata"},
    {IDS_JOB_DOWNLOADING, "Downloading"},
    {IDS_JOB_FINISHED, "Finished"},
    {IDS_JOB_SEEDING, "Seeding"},
    {IDS_JOB_ALLOCATING, "Allocating"},
    {IDS_JOB_PAUSED, "Paused"},
    {IDS_JOB_BT_FILE, "BT File"},
    {IDS_JOB_WAITING, "Waiting"},
    {IDS_JOB_STOPPED, "Stopped"},
    {IDS_JOB_RSS_FAILED, "Failed"},
    {IDS_JOB_SWITCH_ACCOUNT, "The NAS is currently connected by another user account. Are you "
                             "sure you want to switch to another user?"},
    {IDS_JOB_CLOSE_SHARES, "Login failed. Please close all Windows Explorer windows, disconnect "
                           "all network shares, and try again."},
};

// DefaultGuiString returns the first entry with a matching id. This check fails the build when a
// number appears twice, so the lookup can never silently hide a second, different text behind the
// first.
static_assert(EachStringIdOnce(kStrings), "a string number is listed twice");

// The one provider shared by every lookup. It is kept inside a function so that it is constructed
// on first use, never before. A lookup made from another file's static initialisation therefore
// still finds an object it can test, rather than one not yet constructed.
std::function<wxString(int)>& Provider()
{
    // Empty until SetGuiStringProvider assigns it. An empty std::function tests false, so
    // GuiString skips straight to the defaults.
    static std::function<wxString(int)> provider;
    // A reference is returned so that SetGuiStringProvider can assign through it and GuiString can
    // read the same object.
    return provider;
}

} // namespace

// Gives the English text without asking the provider. GuiString uses it as its fallback, and it
// can also be called directly where the untranslated text is wanted.
wxString DefaultGuiString(int id)
{
    // A linear scan over the whole table. The static_assert above guarantees at most one match, so
    // the order of entries never changes the result.
    for (const GuiStringEntry& e : kStrings)
        if (e.id == id)
            return wxString::FromUTF8(e.text);
    // A number not in this table may still be one of the outcome texts. A null pointer from
    // OutcomeStringText means the number is unknown there too.
    if (const char* text = OutcomeStringText(id))
        return wxString::FromUTF8(text);
    // An unknown number yields an empty string rather than an error. Callers that format the
    // result get an empty text.
    return wxString();
}

// The entry point for every displayed text. A provider that is set takes precedence, and anything
// it cannot give falls back to DefaultGuiString.
wxString GuiString(int id)
{
    // The conversion to bool is false for an empty std::function, so no provider call is made
    // before one is set.
    if (const auto& provider = Provider()) {
        wxString text = provider(id);
        // An empty answer counts as "no translation", not as a wanted empty text. Example: if the
        // provider returns "" for IDS_ERROR, the result is still "Error". A provider therefore
        // cannot blank out a string.
        if (!text.empty())
            return text;
    }
    // Also reached when a provider is set but has no text for this number.
    return DefaultGuiString(id);
}

// Menu prompt strings hold two parts split by '\n': the status-bar prompt first, then a short
// caption. This returns only the first part.
wxString PromptString(int id)
{
    // Zero stands for "no prompt" and gives an empty string without a lookup.
    if (id == 0)
        return wxString();
    // Keeps the part before the first newline, or the whole text if there is none. Example:
    // IDS_PROMPT_ADD_NAS "Add NAS to Trevlo\nAdd NAS" gives "Add NAS to Trevlo".
    wxString prompt = GuiString(id).BeforeFirst('\n');
    // Trim() with no argument trims from the right. This drops the space some entries leave before
    // the '\n'. Example: "Add a download task \nAdd Download Task" becomes "Add a download task".
    prompt.Trim();
    // The prompt goes back as text only; no caption is kept.
    return prompt;
}

// Replaces the shared provider for all later lookups. Passing an empty function returns every
// lookup to the built-in defaults.
void SetGuiStringProvider(std::function<wxString(int)> provider)
{
    // The argument is moved in, so the caller's function is not copied.
    Provider() = std::move(provider);
}

// Makes a user-supplied link printable on one line and at most kShown characters long (before
// escaping), with "..." added when it was cut.
wxString ShownLinkText(const wxString& text, size_t kShown)
{
    // Built up character by character, because escapes can make it longer than the input.
    wxString shown;
    // The cut is made before escaping. An escaped newline or carriage return becomes two
    // characters, so the shown text can be longer than kShown. Example: "ab\ncd" with kShown 3
    // takes "ab\n", shown as a, b, backslash, n, and then gets "..." because 5 > 3.
    for (wxUniChar c : text.Left(kShown)) {
        if (c == '\n')
            shown += "\\n";
        else if (c == '\r')
            shown += "\\r";
        else if (c < 0x20 || c == 0x7F)
            shown += '?';
        else
            shown += c;
    }
    // The length of the original text is compared, so the ellipsis appears exactly when characters
    // were dropped. Nothing is added at exactly kShown characters.
    if (text.length() > kShown)
        shown += "...";
    // Other control characters (below 0x20, and 0x7F) became '?' in the loop. The result therefore
    // never holds a raw control character.
    return shown;
}

// Builds the "add HTTP/FTP task failed" message around the reason text the NAS sent. It falls back
// to the plain failure text when the NAS gave no reason.
wxString AddHttpFailedText(const wxString& nasText)
{
    // The message ends the NAS's text with a full stop of its own.
    wxString reason = nasText;
    // Strips whitespace on both sides first, so a final full stop followed by spaces or a newline
    // is still found. Trim returns the string itself, which lets the two calls chain.
    reason.Trim(true).Trim(false);
    // Only one final full stop is removed. Example: " Timeout. " becomes "Timeout".
    if (reason.EndsWith("."))
        reason.RemoveLast();
    // Trims again after the removal, because a reason like "Timeout ." would otherwise keep a
    // trailing space. A reason that was only "." or blank is now empty and gets the plain text
    // instead.
    if (reason.Trim(true).empty())
        return GuiString(IDS_ADD_HTTP_FAILED_PLAIN);
    // The reason is passed as a format argument, so a '%' inside the NAS's text is shown as it is.
    // Example: "Timeout" gives "Failed to create a new HTTP/FTP download. Timeout. Please check
    // the settings and try again."
    return wxString::Format(GuiString(IDS_ADD_HTTP_FAILED), reason);
}
