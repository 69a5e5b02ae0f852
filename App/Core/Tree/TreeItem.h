#pragma once
// The server tree's items: what each shows (text, icon), what it stands for (a NAS of the tree's
// copy, a category, a feed), and the widget that mirrors them.
#include "App/Core/Tree/SvrTreeModel.h"

#include <wx/string.h>

#include <memory>
#include <optional>
#include <vector>

// Icon resource numbers of the tree's items.
enum TreeIcon : int {
    ICON_ROOT = 128,
    ICON_STANDBY = 141,
    ICON_CONNECTING_1 = 146,
    ICON_CONNECTING_2 = 147,
    ICON_CONNECTING_3 = 148,
    ICON_CONNECTING_4 = 149,
    ICON_AUTH_FAILED = 144,
    ICON_DISCONNECTED = 145,
    ICON_DOWNLOADING = 135,
    ICON_NOT_CONFIGURED = 136,
    ICON_OTHER_STATE = 138,
    ICON_GROUP = 253,
    ICON_HTTP_GROUP = 254,
    ICON_RUN_LIST = 215,
    ICON_PAUSE_LIST = 216,
    ICON_FINISH_LIST = 217,
    ICON_V2_ACTIVE = 150,
    ICON_V2_COMPLETED = 151,
    ICON_V2_DOWNLOADING = 152,
    ICON_V2_INACTIVE = 153,
    ICON_V2_RSS = 154,
    ICON_V2_ALL = 155,
    ICON_BT_SEARCH = 286,
    ICON_V3_COMPLETED = 340,
    ICON_V3_ALL = 344,
    ICON_V3_DOWNLOADING = 346,
    ICON_V3_INACTIVE = 347,
    ICON_V3_RSS = 357,
    ICON_V3_PAUSED = 371,
    ICON_V3_ACTIVE = 375,
};

class CTreeItem {
public:
    wxString strText;
    int nIcon = 0;
    // Category id of a category or feed item; 0 for the root and the servers.
    int nData = 0;
    // The NAS of a server item (the tree's copy).
    CServer* pServer = nullptr;
    // A feed item's own feed name (never read back from the shown text, which a name holding
    // "(" would make ambiguous); none for every other item, "All Feeds" included.
    std::optional<wxString> feed;
    // A server item whose categories were added.
    bool bHasChildren = false;
    // Shown with an expander (the root, the servers and the groups that hold categories).
    bool bContainer = false;
    CTreeItem* pParent = nullptr;
    std::vector<std::unique_ptr<CTreeItem>> children;

    // 0 the root, 1 a server, 2 a category or group, 3 a category of a group or a feed.
    int Level() const;
    CTreeItem* FirstChild() const { return children.empty() ? nullptr : children.front().get(); }
    int IndexInParent() const;
};

// The tree widget, which shows the items.
class ISvrTreeWidget {
public:
    virtual ~ISvrTreeWidget() = default;
    // The item is in its parent's children now, at its index.
    virtual void ItemAdded(CTreeItem& item) = 0;
    // The item (with its children) is about to go.
    virtual void ItemDeleting(CTreeItem& item) = 0;
    // Its text or icon changed.
    virtual void ItemChanged(CTreeItem& item) = 0;
    virtual void ExpandItem(CTreeItem& item) = 0;
    // Shows the item selected (the controller has already run the selection change).
    virtual void SelectItem(CTreeItem& item) = 0;
};

// Whether `item` is `ancestor` or lies below it.
bool IsWithin(const CTreeItem* item, const CTreeItem& ancestor);
