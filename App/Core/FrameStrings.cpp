/*
 * Holds the built-in English texts of the frame's string numbers in one constant table and finds a
 * text by a linear search over it.
 */
#include "App/Core/FrameStrings.h"

namespace {

// One string number paired with its UTF-8 text.
struct FrameString {
    int id;
    const char* text;
};

// Entry order only matters for duplicates: if a number were listed twice, its first entry would
// always win. The texts are string literals, so the returned pointers stay valid for the whole
// run.
constexpr FrameString kFrameStrings[] = {
    {IDS_TB_ACTION, "Action - \nstart, pause, or remove all the download tasks"},
    {IDS_TB_UPDATE, "Update"},
    {IDS_TB_DOWNLOAD, "Download"},
    {IDS_CAT_PAUSED, "Paused (%d)"},
    {IDS_TB2_ADD_TASK, "Add Task - \ncreate task(s) by adding direct download links or seed file(s)"},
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
    {IDS_TB_OPEN_FOLDER, "Open Folder - \nshow the downloaded files in  Windows Explorer/Mac Finder "
                         "(within the same LAN only)"},
    {IDS_TB_EXIT, "Exit"},
    {IDS_TB_BT_FILE, "BT File"},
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
    {IDS_STATUS_DOWNLOADING, "Downloading"},
    {IDS_STATUS_PAUSED, "Paused"},
    {IDS_MENU_RSS_MANAGER, "RSS Download Manager"},
    {IDS_MENU_ADD_RSS, "Add RSS feed"},
    {IDS_MENU_UPDATE_RSS, "Update RSS feed"},
    {IDS_MENU_EDIT_RSS, "Edit RSS feed"},
    {IDS_MENU_DELETE_RSS, "Delete RSS feed"},
    {IDS_STATUS_WAITING, "Waiting"},
};

} // namespace

const char* FindFrameString(int id)
{
    // A linear scan over about fifty entries. DefaultGuiString runs it on every lookup that misses
    // its own table.
    for (const FrameString& entry : kFrameStrings)
        if (entry.id == id)
            return entry.text;
    // Null tells the caller that the number is not a frame string, so the next table should be
    // tried.
    return nullptr;
}
