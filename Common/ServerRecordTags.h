#pragma once
// Tags of the node state record (ServerStateRecord) that the server program writes and the
// clients read: the head fields, the counts and blocks of each generation, and the item bases.
// Both sides take them from here so they cannot drift apart.
#include <cstdint>

// Tags of the head and of the lists and blocks that follow it.
enum ServerRecordTag : uint32_t {
    SRT_NAME = 2,
    SRT_HOST = 3,
    SRT_PORT = 4,
    SRT_USER = 5,
    SRT_PASSWORD = 6,
    SRT_STATE = 7,
    SRT_VERSION = 8,
    SRT_SHARE_FOLDER = 9,
    SRT_SECURE = 11,

    SRT_HTTP_COUNT = 16,
    SRT_BT_ALL_COUNT = 21,
    SRT_BT_ACTIVE_COUNT = 22,
    SRT_BT_INACTIVE_COUNT = 23,
    SRT_BT_DOWNLOADING_COUNT = 24,
    SRT_BT_COMPLETED_COUNT = 25,
    SRT_GLOBAL_BLOCK = 26,
    SRT_BT_BLOCK = 27,
    SRT_HTTP_BLOCK = 28,
    SRT_RSS_COUNT = 29,

    SRT_RUN_COUNT = 160,
    SRT_PAUSE_COUNT = 161, // also the paused BT list of "3.0"
    SRT_FINISH_COUNT = 162,
    SRT_V1_BLOCK = 163,
    SRT_PAUSE_ALL_TIME = 193,
    SRT_V3_FTP_BLOCK = 208,
    SRT_V3_RSS_GROUP = 209,
    SRT_V3_ADDON_GROUP = 210,
    // Last in a record and only when a task list was cut at its record limit: how many tasks
    // the NAS holds and how many of them the lists carry. Readers that do not know them stop
    // before them.
    SRT_TASKS_HELD = 211,
    SRT_TASKS_SHOWN = 212,
};

// Item field bases: item i of a list travels under base + i.
enum ServerRecordItemBase : uint32_t {
    SRI_RUN = 0x1100,
    SRI_PAUSE = 0x1300, // also the paused BT list of "3.0"
    SRI_FINISH = 0x1500,
    SRI_HTTP = 0x1700,
    SRI_BT_ALL = 0x1900,
    SRI_BT_FILE = 0x1B00, // k counts from 0 again for every task
    SRI_BT_INACTIVE = 0x1D00,
    SRI_BT_ACTIVE = 0x1F00,
    SRI_BT_DOWNLOADING = 0x2100,
    SRI_BT_COMPLETED = 0x2300,
    SRI_RSS_TITLE = 0x2900,
    SRI_RSS_ITEM = 0x2B00,
};
