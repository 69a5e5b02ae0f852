/*
 * Resolves a string number to its user-visible text. An installed provider, if any, is asked
 * first. Otherwise, or when it returns an empty text, the built-in English tables are searched in
 * a fixed order: this file's table, then the frame strings, then the job strings. The provider
 * lives in one function-local static that SetGuiStringProvider replaces. GuiString reads it on
 * every lookup, so a new provider takes effect from the next text asked for.
 */
#include "App/Core/GuiStrings.h"

#include "App/Core/FrameStrings.h"
#include "App/Core/JobStrings.h"

#include <utility>

namespace {

// One string number paired with its UTF-8 text.
struct StringEntry {
    int id;
    const char* text;
};

// Texts are UTF-8 here and become wxString on lookup.
constexpr StringEntry kStrings[] = {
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
    {IDS_HELP_MISSING,
     "The help file cannot be found. It is recommended to reinstall Trevlo."},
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
    {IDS_ENTER_INTEGER, "Please enter an integer."},
    {IDS_ENTER_INTEGER_BETWEEN, "Please enter an integer between %d and %d."},
    // ----- the task dialogs
    {152, "The maximum number of download tasks which can be added at one time is 30."},
    {157, "OK"},
    {158, "Invalid URL(s):%d"},
    {635, "File Name"},
    {1105, "Failed to check HTTP/FTP string. Please check the settings and try again."},
    {1557, "No active NAS exists in Trevlo. Please check the settings of Trevlo or the NAS "
           "status."},
    {3064, "No existing account(s)."},
    {3099, "The URL contains error(s)."},
    // ----- the desktop: drops, tray, drop area, languages
    {IDS_LANGUAGE, "Language"},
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
};

// A function-local static is built on its first use. That makes the provider usable even from code
// that runs during the static initialization of other translation units.
std::function<wxString(int)>& Provider()
{
    // Empty until a provider is installed, so until then every lookup goes to the built-in texts.
    static std::function<wxString(int)> provider;
    // The static is not guarded by a lock, so installing a provider and looking up texts must not
    // happen at the same time on different threads.
    return provider;
}

} // namespace

// Searches the tables in order, and the first table that holds a number decides its text. A number
// in both this table and the frame table would get this table's text.
wxString DefaultGuiString(int id)
{
    // The table is scanned linearly on every miss of the provider; there is no index or cache.
    for (const StringEntry& e : kStrings)
        if (e.id == id)
            return wxString::FromUTF8(e.text);
    // Frame texts come second; a null from FindFrameString means the number is not a frame string.
    if (const char* text = FindFrameString(id))
        return wxString::FromUTF8(text);
    // The task lists keep their own table.
    return DefaultJobString(id);
}

wxString GuiString(int id)
{
    // The std::function tests false when no provider is installed, which skips straight to the
    // built-in texts.
    if (const auto& provider = Provider()) {
        // The provider is called on every lookup and its answer is not stored.
        wxString text = provider(id);
        // An empty answer means the provider has no text for this number. For example, an empty
        // answer for 173 falls back to "Download Task Completed.".
        if (!text.empty())
            return text;
    }
    // Reached with no provider, or with one that gave an empty text.
    return DefaultGuiString(id);
}

void SetGuiStringProvider(std::function<wxString(int)> provider)
{
    // Moving the argument in replaces any earlier provider; passing an empty function leaves no
    // provider, so every lookup gives the built-in texts again.
    Provider() = std::move(provider);
}
