#pragma once
// Command ids, argument keys and result codes of the local protocol, shared by every program.
#include <cstdint>

enum IpcCommandId : uint32_t {
    IPCCMD_ADD_SERVER = 1,
    IPCCMD_DEL_SERVER = 2,
    IPCCMD_MODIFY_SERVER = 3,
    IPCCMD_QUERY_SERVER = 4,
    IPCCMD_ADD_BT_TASK = 5,
    IPCCMD_ADD_V1_HTTP_TASK = 6,
    IPCCMD_CONFIRM_PASS = 7,
    IPCCMD_ENABLE_GMILL = 8,
    IPCCMD_DEL_TASK = 9,
    IPCCMD_START_V1_TASK = 10,
    IPCCMD_PAUSE_TASK = 11,
    IPCCMD_STOP_TASK = 12,
    IPCCMD_UP_TASK = 13,
    IPCCMD_DOWN_TASK = 14,
    IPCCMD_QUERY_SETTINGS = 15,
    IPCCMD_SET_V0_SETTINGS = 16,
    IPCCMD_SET_V1_SETTINGS = 17,
    IPCCMD_SET_V2_SETTINGS = 18,
    IPCCMD_RESET_BSD = 19,
    IPCCMD_ACCESS_SHARE = 20,
    IPCCMD_ACCESS_DHT = 21,
    IPCCMD_QUERY_JOB_FOLDER = 22,
    IPCCMD_GET_SHARE_FOLDER = 23,
    IPCCMD_TASK_DIAGNOSIS = 24,
    IPCCMD_DOWN_FEED = 25,
    IPCCMD_START_V2_TASK = 26,
    IPCCMD_QUERY_ACCOUNT = 27,
    IPCCMD_ADD_V2_HTTP_TASK = 28,
    IPCCMD_ADD_RSS_FEED = 29,
    IPCCMD_DEL_RSS_FEED = 30,
    IPCCMD_EDIT_RSS_FEED = 31,
    IPCCMD_UPDATE_RSS_FEED = 32,
    IPCCMD_QUERY_RSS_MANAGER = 33,
    IPCCMD_ADD_RSS_FILTER = 34,
    IPCCMD_DEL_RSS_FILTER = 35,
    IPCCMD_UPDATE_RSS_FILTER_NAME = 36,
    IPCCMD_UPDATE_RSS_FILTER_SETTINGS = 37,
    IPCCMD_SET_GLOBAL_SETTINGS = 38,
    IPCCMD_SET_BT_SETTINGS = 39,
    IPCCMD_SET_HTTP_SETTINGS = 40,
    IPCCMD_ADD_ACCOUNT = 41,
    IPCCMD_DEL_ACCOUNT = 42,
    IPCCMD_UPDATE_ACCOUNT = 43,
    IPCCMD_SET_BT_FILE_STATE = 44,
    IPCCMD_QUERY_BT_FILES = 45,
    IPCCMD_QUERY_BT_DETAIL = 46,
    IPCCMD_REFRESH_SERVER = 47,
    IPCCMD_REFRESH_ALL_SERVERS = 48,
    IPCCMD_QUERY_SERVER2 = 49,
    IPCCMD_TREVLO_APP_CONNECTED = 50,
    IPCCMD_SET_V3_SETTINGS = 51,
    IPCCMD_SET_BT_FILE_STATE_V3 = 52,
    IPCCMD_RESUME_ALL_V3 = 53,
    IPCCMD_PAUSE_ALL_V3 = 54,
    IPCCMD_REMOVE_ALL_V3 = 55,
    IPCCMD_CHANGE_PRIORITY_V3 = 56,
    IPCCMD_QUERY_TREVLO_UPDATE = 57,
    IPCCMD_GET_SEARCH_ENGINES_V3 = 58,
    IPCCMD_SET_SEARCH_ENGINES_V3 = 59,
    IPCCMD_DO_BT_SEARCH_V3 = 60,
    IPCCMD_DOWNLOAD_SEARCHED_BT = 61,
    IPCCMD_FIRST = IPCCMD_ADD_SERVER,
    IPCCMD_LAST = IPCCMD_DOWNLOAD_SEARCHED_BT,
};

// Result codes carried under IPCKEY_RESULT.
enum IpcResult : uint32_t {
    IPCRESULT_SUCCESS = 0,
    IPCRESULT_WRONG_FORMAT = 1,
    IPCRESULT_WRONG_CMD = 2,
    IPCRESULT_SERVER_EXIST = 3,
    IPCRESULT_MEMORY_ERROR = 4,
    IPCRESULT_UNKNOWN_CMD = 5,
    IPCRESULT_UNKNOWN = 6,
    IPCRESULT_MAKE_CMD_ERROR = 7,
    IPCRESULT_SERVER_NOT_EXIST = 8,
    IPCRESULT_OPERATION_FAILED = 9,
    IPCRESULT_AUTH_FAILED = 10,
    IPCRESULT_SERVER_DISCONNECT = 11,
    IPCRESULT_GMILL_DISABLE = 12,
    IPCRESULT_OPERATION_DROPPED = 13,
};

// Argument keys of requests and replies (IPCKEY_HOST, IPCKEY_PORT, IPCKEY_SETTINGS and the result
// keys are in IPCCmd.h). A key means what its command makes of it: some numbers serve two
// commands under two names.
// The NAS list, log-in and the echo of task operations.
constexpr uint32_t IPCKEY_USER = 3;
constexpr uint32_t IPCKEY_PASSWORD = 4;
constexpr uint32_t IPCKEY_SAVE_PASSWORD = 5;
constexpr uint32_t IPCKEY_SERVER_NAME = 6;
constexpr uint32_t IPCKEY_ECHO = 6;
constexpr uint32_t IPCKEY_NEW_HOST = 7;
constexpr uint32_t IPCKEY_NEW_PORT = 8;
constexpr uint32_t IPCKEY_WAKE = 9;
constexpr uint32_t IPCKEY_SECURE = 49;
// Settings of generations 0.0 to 2.0.
constexpr uint32_t IPCKEY_MAX_NUM = 11;
constexpr uint32_t IPCKEY_MAX_DOWN_RATE = 12;
constexpr uint32_t IPCKEY_MAX_UP_RATE = 13;
constexpr uint32_t IPCKEY_SHARE_TIME = 14;
constexpr uint32_t IPCKEY_UPNP = 15;
constexpr uint32_t IPCKEY_PORT_FROM = 16;
constexpr uint32_t IPCKEY_PORT_TO = 17;
constexpr uint32_t IPCKEY_OVERWRITE_LIST = 18;
constexpr uint32_t IPCKEY_ENCRYPT = 19;
constexpr uint32_t IPCKEY_SCHEDULE = 20; // 20 to 30: the download schedule, in its fields' order
constexpr uint32_t IPCKEY_ACCESS = 31;
constexpr uint32_t IPCKEY_DHT = 32;
constexpr uint32_t IPCKEY_TEXT_COUNT = 33;
constexpr uint32_t IPCKEY_RATIO = 35;
constexpr uint32_t IPCKEY_MOVE_FILE = 36;
constexpr uint32_t IPCKEY_DL_FOLDER = 37;
constexpr uint32_t IPCKEY_HTTP_MOVE_FOLDER = 38;
constexpr uint32_t IPCKEY_MAX_CONN = 39;
constexpr uint32_t IPCKEY_TORRENT_MAX_CONN = 40;
constexpr uint32_t IPCKEY_TORRENT_MAX_UP = 41;
constexpr uint32_t IPCKEY_DHT_PORT = 42;
constexpr uint32_t IPCKEY_TORRENT_UPLOAD_RATE = 48;
constexpr uint32_t IPCKEY_BLOCK_SIZE = 50;
// Site accounts.
constexpr uint32_t IPCKEY_SITE_ACCOUNT_ID = 43;
constexpr uint32_t IPCKEY_ACCOUNT_HOST = 44;
constexpr uint32_t IPCKEY_ACCOUNT_USER = 45;
constexpr uint32_t IPCKEY_ACCOUNT_PASSWORD = 46;
constexpr uint32_t IPCKEY_ACCOUNT_ENABLED = 47;
// Tasks.
constexpr uint32_t IPCKEY_PRIORITY = 32;
constexpr uint32_t IPCKEY_MOVE = 36;
constexpr uint32_t IPCKEY_BT_MOVE_FOLDER = 80;
constexpr uint32_t IPCKEY_TORRENT_PATH = 81;
constexpr uint32_t IPCKEY_UNUSED_TEXT = 82;
constexpr uint32_t IPCKEY_LIST = 83;
constexpr uint32_t IPCKEY_TASK = 84;
constexpr uint32_t IPCKEY_DELETE_FILE = 85;
constexpr uint32_t IPCKEY_VERB = 86;
constexpr uint32_t IPCKEY_FOLDER = 87;
constexpr uint32_t IPCKEY_URL = 88;
constexpr uint32_t IPCKEY_SAVE_TO = 89;
constexpr uint32_t IPCKEY_LINK_USER = 90;
constexpr uint32_t IPCKEY_LINK_PASSWORD = 91;
constexpr uint32_t IPCKEY_LINK_OPERATION = 92;
constexpr uint32_t IPCKEY_LINK_ACCOUNT_ID = 93;
constexpr uint32_t IPCKEY_FILE_INDEX = 105;
constexpr uint32_t IPCKEY_FILE_CHECKED = 106;
constexpr uint32_t IPCKEY_CLIENT_TICK = 107;
constexpr uint32_t IPCKEY_FILE_NAME = 109;
constexpr uint32_t IPCKEY_CHECKED_LIST = 110;
constexpr uint32_t IPCKEY_UNCHECKED_LIST = 111;
constexpr uint32_t IPCKEY_SHOW_TORRENT = 112;
constexpr uint32_t IPCKEY_TIME = 192;
// RSS feeds and download filters.
constexpr uint32_t IPCKEY_ENCLOSURE = 94;
constexpr uint32_t IPCKEY_FEED_URL = 95;
constexpr uint32_t IPCKEY_FEED_TITLE = 96;
constexpr uint32_t IPCKEY_KEYWORD = 97;
constexpr uint32_t IPCKEY_FEED_ID = 98;
constexpr uint32_t IPCKEY_FILTER_ID = 98;
constexpr uint32_t IPCKEY_FILTER_NAME = 99;
constexpr uint32_t IPCKEY_EXCLUSION = 100;
constexpr uint32_t IPCKEY_QUALITY = 101;
constexpr uint32_t IPCKEY_INTERVAL = 102;
constexpr uint32_t IPCKEY_ENABLE_EPISODE = 103;
constexpr uint32_t IPCKEY_EPISODE = 104;
constexpr uint32_t IPCKEY_ID_COUNT = 108;
// Torrent search.
constexpr uint32_t IPCKEY_LINK = 94;
constexpr uint32_t IPCKEY_ENGINES_ON = 110;
constexpr uint32_t IPCKEY_ENGINES_OFF = 111;
constexpr uint32_t IPCKEY_SEARCH_KEYWORD = 194;
constexpr uint32_t IPCKEY_SEARCH_ENGINE = 195;
// The check for a newer version.
constexpr uint32_t IPCKEY_UPDATE_LINK = 113;
constexpr uint32_t IPCKEY_UPDATE_VERSION = 114;
// Its result when no release host is set, so nothing could be checked (a failed fetch is
// IPCRESULT_SERVER_DISCONNECT).
constexpr uint32_t kUpdateNotConfigured = IPCRESULT_OPERATION_FAILED;

// Keys of the replies that are not keys of any request.
constexpr uint32_t IPCKEY_SERVER_COUNT = 1; // the NAS list: how many NAS records follow
constexpr uint32_t IPCKEY_TORRENT_NAME = 1; // AddBTTask: the uploaded torrent's name
constexpr uint32_t IPCKEY_LIST_HOST = 3;    // the lists of one NAS: the NAS they belong to
constexpr uint32_t IPCKEY_LIST_PORT = 4;
constexpr uint32_t IPCKEY_ACCOUNT_COUNT = 30;
constexpr uint32_t IPCKEY_RSSJOB_COUNT = 31;
constexpr uint32_t IPCKEY_SEARCH_COUNT = 196; // search engines and search results

// Keys of items in list replies: item i travels under base + i.
constexpr uint32_t IPCKEY_SERVER_RECORD = 272;
constexpr uint32_t IPCKEY_ACCOUNT_ITEM = 9984;
constexpr uint32_t IPCKEY_RSSJOB_ITEM = 11008;
constexpr uint32_t IPCKEY_TEXT_ITEM = 11520;
constexpr uint32_t IPCKEY_ID_ITEM = 12032;
constexpr uint32_t IPCKEY_SEARCH_ITEM = 12544;

// The port the server tries first, and how many it tries.
constexpr uint32_t kIpcFirstPort = 9556;
constexpr uint32_t kIpcPortCount = 10;
