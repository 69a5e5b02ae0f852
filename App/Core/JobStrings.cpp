/*
 * Maps the job text ids to their default English texts and looks one up by id. The table is a
 * fixed array searched in order, and an id missing from it yields an empty string. Some texts hold
 * a printf-style %s placeholder that the caller must fill in, for example the download-complete
 * notice and the no-file-manager message.
 */
#include "App/Core/JobStrings.h"

namespace {

// One row of the table: an id that matches one of the IDS_JOB_ constants, and its text.
struct JobStringEntry {
    int id;
    // Points to a string literal, which lives for the whole program, so the table never owns or
    // frees it.
    const char* text;
};

// Several ids share the same text, such as "Type", "Name" and "Priority", but each id has its own
// row. The lookup stops at the first match, so if an id were listed twice, the later row would
// never be returned.
constexpr JobStringEntry kJobStrings[] = {
    {IDS_JOB_TYPE, "Type"},
    {IDS_JOB_ALERT, "Alert"},
    {IDS_JOB_PAUSE_ALL, "Pause all"},
    {IDS_JOB_START_ALL, "Start all"},
    {IDS_JOB_PAUSE_FOR_A_WHILE, "Pause all for a while"},
    {IDS_JOB_REMOVE_COMPLETED, "Remove all completed tasks"},
    {IDS_JOB_REMOVE_COMPLETED_AND_DATA, "Remove all completed and delete data"},
    {IDS_JOB_30_MINUTES, "30 Minutes"},
    {IDS_JOB_10_MINUTES, "10 Minutes"},
    {IDS_JOB_1_HOUR, "1 Hour"},
    {IDS_JOB_3_HOURS, "3 Hours"},
    {IDS_JOB_6_HOURS, "6 hours"},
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
    {IDS_JOB_START, "Start"},
    {IDS_JOB_OPEN_FOLDER, "Open Folder - \nshow the downloaded files in  Windows Explorer/Mac "
                          "Finder (within the same LAN only)"},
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
    {IDS_JOB_SELECT_TASK, "Please select a download task."},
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
    {IDS_JOB_NO_FILE_MANAGER, "No file manager could open %s."},
};

} // namespace

// Gives the built-in English text for a job string id, decoded from UTF-8 into a wxString.
wxString DefaultJobString(int id)
{
    // Linear scan over the roughly ninety rows; there is no sort order or index to rely on.
    for (const JobStringEntry& e : kJobStrings)
        if (e.id == id)
            return wxString::FromUTF8(e.text);
    // An unknown id gives an empty string. No row has an empty text, so an empty result always
    // means the id was not found.
    return wxString();
}
