#pragma once
// The numbers the GUI program's windows, dialogs and threads use with each other: the private
// window messages (the browser menu program gives the same numbers the same meaning), the main
// frame's timers, the wait dialog's end codes and the task category ids of the server tree.
#include <cstdint>

// WM_USER + 15000 onwards; the numbers are kept because both client programs rely on them.
enum TrvMessage : uint32_t {
    WM_TRV_IPC_RECEIVED = 16024,      // posted: wParam connection; the reply waits in the link
    WM_TRV_SERVERS_SYNCED = 16026,    // posted by the tree after a sync that made a prompt due
    WM_TRV_TRAY_NOTIFY = 16027,       // tray icon mouse event
    WM_TRV_DROP_TEXT = 16028,         // sent: lParam the dropped text
    WM_TRV_DROP_TORRENTS = 16029,     // sent: wParam the selected CServer, lParam the paths
                                      // (a std::vector<wxString>)
    WM_TRV_DRAG_HIGHLIGHT = 16030,    // sent: wParam 1 drag inside, 0 left or dropped
    WM_TRV_OPEN_TORRENT = 16031,      // sent by a second instance: wParam the value number
    WM_TRV_CLOSE_WAIT = 16032,        // posted to a wait dialog: wParam the end code
    WM_TRV_NAS_FOUND = 16033,         // posted by discovery: lParam a new tagRemoteNAS
    WM_TRV_DEFERRED_INIT = 16034,     // posted by a dialog to itself after it is shown
    WM_TRV_SWITCH_LIST_FRAME = 16036, // sent: wParam 1 old-generation frame, lParam detail pane
    WM_TRV_GLOBAL_PAGE_CHANGED = 16037,
    WM_TRV_BT_PAGE_CHANGED = 16038,
    WM_TRV_HTTP_PAGE_CHANGED = 16039,
    WM_TRV_JOB_SELECTED = 16040,       // lParam the list row
    WM_TRV_QUERY_SELECTED_JOB = 16041, // result 0 enables the file selection, -1 disables it
    WM_TRV_IPC_DISCONNECTED = 16042,   // posted: the connection to the server program is lost
    WM_TRV_ADD_URL = 16044,            // browser menu program only
    WM_TRV_CATEGORY_SELECTED = 16047,  // sent: wParam 20 or 30, lParam the category id
    WM_TRV_ENABLE_SETTING_TABS = 16048,
    WM_TRV_BT_SEARCH = 16049,          // sent: wParam the search text
    WM_TRV_DOWNLOAD_COMPLETED = 16050, // sent: wParam the text, lParam the number of tasks
};
static_assert(WM_TRV_IPC_RECEIVED == 0x400 + 15000 && WM_TRV_DOWNLOAD_COMPLETED == 0x400 + 15026);

// The main frame's timers.
enum TrvFrameTimer : int {
    TIMER_POLL = 3,      // QueryServer every 2000 ms while connected, one unanswered at most
    TIMER_TRAY = 5,      // the tray worker every 1000 ms (the widget layer's)
    TIMER_RECONNECT = 6, // a connection attempt every 1000 ms while not connected
    TIMER_PROMPTS = 7,   // per-server prompts, retried every 200 ms while a dialog is open
    TIMER_BT_SEARCH = 8, // the next search engine, 100 ms after a search reply
};
constexpr uint32_t kPollIntervalMs = 2000;
constexpr uint32_t kTrayIntervalMs = 1000;
constexpr uint32_t kReconnectIntervalMs = 1000;
constexpr uint32_t kPromptRetryMs = 200;
constexpr uint32_t kBTSearchStepMs = 100;

// End codes of WM_TRV_CLOSE_WAIT.
enum TrvWaitEnd : int {
    WAIT_END_OK = 1,
    WAIT_END_CANCEL = 2,
    WAIT_END_ADD_NAS_TIMEOUT = 999,
};

// The frame's connection state.
enum TrvConnectionState : int {
    CONNECTION_NOT_YET = 0,
    CONNECTION_CONNECTED = 1,
    CONNECTION_LOST = 3,
};

// Task category ids: the item data of the tree's category items, and what the task list shows.
enum TrvCategory : int {
    TRVCAT_NONE = 0,
    TRVCAT_ALL = 1,
    TRVCAT_ACTIVE = 2,
    TRVCAT_DOWNLOADING = 3,
    TRVCAT_INACTIVE = 4,
    TRVCAT_COMPLETED = 5,
    TRVCAT_RSS = 6,
    TRVCAT_HTTP = 8,
    TRVCAT_RUN = 9,
    TRVCAT_PAUSED = 10,
    TRVCAT_FINISHED = 11,
    TRVCAT_BT_SEARCH = 12,
};
