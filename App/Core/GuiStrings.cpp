#include "App/Core/GuiStrings.h"

#include "App/Core/FrameStrings.h"

#include <utility>

namespace {

struct StringEntry {
    int id;
    const char* text;
};

// Texts are UTF-8 here and become wxString on lookup.
constexpr StringEntry kStrings[] = {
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
    {IDS_SELECT_TASK, "Please select a download task."},
    {IDS_SET_CONFIG_FAILED, "Failed to set configuration."},
    {IDS_SET_CONFIG_TITLE, "Set Config"},
    {IDS_VALID_RANGE, "The valid range is between %d and %d."},
    {IDS_NEW_FILTER, "New Filter"},
    {IDS_DIAGNOSIS_FAILED, "Failed to dump diagnostic information."},
    {IDS_DIAGNOSIS_TITLE, "Dump Diagnostic Information"},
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
    {IDS_DOWNLOAD_TORRENT_FAILED, "Failed to download the torrent %s."},
    {IDS_ADD_FEED_FAILED, "Failed to add the RSS feed."},
    {IDS_DELETE_FEED_FAILED, "Failed to delete the RSS feed."},
    {IDS_UPDATE_FEED_FAILED, "Failed to update the RSS feed."},
    {IDS_FILE_STATE_FAILED, "Failed to add or remove the file %s."},
    {IDS_EDIT_FEED_FAILED, "Failed to edit the RSS feed."},
    {IDS_APP_NAME, "Trevlo"},
};

std::function<wxString(int)>& Provider()
{
    static std::function<wxString(int)> provider;
    return provider;
}

} // namespace

wxString DefaultGuiString(int id)
{
    for (const StringEntry& e : kStrings)
        if (e.id == id)
            return wxString::FromUTF8(e.text);
    if (const char* text = FindFrameString(id))
        return wxString::FromUTF8(text);
    return wxString();
}

wxString GuiString(int id)
{
    if (const auto& provider = Provider()) {
        wxString text = provider(id);
        if (!text.empty())
            return text;
    }
    return DefaultGuiString(id);
}

void SetGuiStringProvider(std::function<wxString(int)> provider)
{
    Provider() = std::move(provider);
}
