#pragma once
// What the context menus of the task list and of the server tree read of their views: the views
// find these facts, and the menus (MenuBarLayout.h) offer the commands whose rules hold for them.
#include "Common/NasGeneration.h"

#include <cstdint>

// What the task list's context menu reads of the list's selection, as the list finds it.
struct ListMenuFacts {
    NasGeneration generation;
    int nCategory = 0;
    int nSelected = 0;
    // A selected row is paused; one is not; one is transferring.
    bool bPaused = false;
    bool bRunning = false;
    bool bTransferring = false;
    // 3.0: a selected torrent has not finished.
    bool bUnfinishedTorrent = false;
    // The NAS's share can be opened (its credential check passed).
    bool bFolder = false;
    // The NAS takes priority changes.
    bool bPriorities = false;
    // Before 2.0: the one selected task came from a torrent.
    bool bTorrent = false;
    // 3.0: the one selected row is a torrent in the NAS's queue.
    bool bQueued = false;
    // The selection can move up, or down, in the order of the list or the queue.
    bool bRaise = false;
    bool bLower = false;
};

// The kinds of node of the server tree whose context menus differ.
enum class TreeMenuKind : uint8_t {
    Root,  // the root, or below the nodes
    Nas,   // a NAS
    Feeds, // a 2.0/3.0 NAS's RSS category or one of its feeds
    Lists, // any other category
};

// What the server tree's context menu reads of the node it opens on.
struct TreeMenuFacts {
    TreeMenuKind kind = TreeMenuKind::Root;
    bool bConnected = false;
    // The selected NAS can be used, and is of generation 2.0 or 3.0.
    bool bUsable = false;
    bool bModern = false;
    // A feed of its own (not "All Feeds").
    bool bFeed = false;
};
