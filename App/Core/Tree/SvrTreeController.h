#pragma once
// The server tree's items and the rules about them, without a widget: the root, one item per NAS
// of the tree's copy, the categories of each usable NAS by generation with their counts, the
// state icons, the rebuild after every merge, the selection change with what it tells the frame
// (which list frame, which category) and asks of the task lists, and the context menus.
//
// The widget mirrors the items through ISvrTreeWidget and reports the user's selections here;
// the frame and the task lists are reached through ISvrTreeHost.
#include "App/Core/Base/ContextMenuFacts.h"
#include "App/Core/Base/JobListInterfaces.h"
#include "App/Core/Base/MenuItem.h"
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

// The main frame and the task lists, as the tree reaches them.
class ISvrTreeHost {
public:
    virtual ~ISvrTreeHost() = default;
    // WM_TRV_SWITCH_LIST_FRAME: 1 the old generations' frame, 0 the 2.0/3.0 frame; detail 1
    // shows the detail pane.
    virtual void SwitchListFrame(int oldFrame, int detail) = 0;
    // WM_TRV_CATEGORY_SELECTED: 20 or 30, the category id.
    virtual void CategorySelected(int generation, int category) = 0;
    // The task list view of a list frame; null when absent.
    virtual IJobListView* GetJobList(ListFrameKind frame) = 0;
};

// Where a right click landed.
enum class TreeHit { Nowhere, Label };

class CSvrTreeController final : public ISvrTreeObserver {
public:
    CSvrTreeController(CSvrTreeModel& model, ISvrTreeHost& host);
    ~CSvrTreeController() override;
    CSvrTreeController(const CSvrTreeController&) = delete;
    CSvrTreeController& operator=(const CSvrTreeController&) = delete;

    // The widget that mirrors the items (the root is announced at once).
    void SetWidget(ISvrTreeWidget* widget);
    // How the zero-interval rebuild timer is armed.
    void SetRebuildArm(std::function<void()> arm) { m_ArmRebuild = std::move(arm); }
    // The connection query (CMainFrame::IsConnected).
    void SetConnectionQuery(std::function<bool()> query) { m_IsConnected = std::move(query); }

    // Creation: the root exists and is selected.
    void Create();

    // ----- ISvrTreeObserver
    void OnServerRemoving(CServer& copy) override;
    void OnServersMerged() override;
    void OnServerRenamed(CServer& copy) override;

    // Timer 81: brings the items in line with the copy.
    void Rebuild();
    // The user (or the rebuild) selected `item`.
    void OnSelectionChanged(CTreeItem* item);
    // The user chose `item`: a selection kept across a lost connection is not taken back.
    void OnUserSelected(CTreeItem* item);

    CTreeItem* GetRoot() const { return m_pRoot.get(); }
    CTreeItem* GetSelectedItem() const { return m_pSelected; }
    int GetCurrentCategory() const { return m_nCurrentCategory; }
    // Whether the old generations' list is the one in use.
    bool IsPreV2() const { return m_bPreV2; }
    // The task list view in use.
    IJobListView* GetListInUse();
    // The server item of a copy; null when none.
    CTreeItem* FindServerItem(const CServer& copy) const;
    // What the context menu (ServerTreeMenu) reads for a right click on `hit` (null: nowhere)
    // with the item under the click already selected.
    TreeMenuFacts ContextMenuFacts(const CTreeItem* hit) const;

    // The icon of a server state (the first animation frame for state 2).
    static int IconOfState(int state);
    // A NAS that offers BT search (generation 3.0 with its add-on switch on).
    static bool HasBTSearch(const CServer& server);

private:
    CTreeItem* AddItem(CTreeItem& parent, const wxString& text, int icon, int data, bool container,
                       int index = -1, const wxString* feed = nullptr);
    void AddFeedItem(CTreeItem& group, const tagRSSUser_Title& feed, int icon);
    void DeleteItem(CTreeItem& item);
    void SetItemText(CTreeItem& item, const wxString& text);
    void SetItemIcon(CTreeItem& item, int icon);
    void UpdateServerItem(CServer& copy, CTreeItem& item);
    bool HasCategories(const CTreeItem& item) const;
    void AddCategories(CServer& copy, CTreeItem& item);
    void RemoveCategories(CTreeItem& item);
    void UpdateCategories(CServer& copy, CTreeItem& item);
    void AddFeedGroupChildren(CServer& copy, CTreeItem& group, int icon);
    void MergeFeeds(CServer& copy, CTreeItem& group, int icon);
    bool GetServerCategory(const CTreeItem& server, NasGeneration generation, int& category) const;
    CTreeItem* ServerItemOfSelection() const;
    static int FeedIndexOf(const CServer& server, const CTreeItem* item);
    void RefreshList(ListFrameKind frame, CServer& server, int category, int feedIndex);
    void ClearList(ListFrameKind frame);
    void ClearBothLists();
    void SelectAfterDeleting(CTreeItem& parent, int index);
    void Select(CTreeItem& item);
    // The item of `server` that the kept selection names; null when there is none.
    static CTreeItem* FindKeptItem(CTreeItem& server, const CSvrTreeModel::KeptSelection& kept);
    // Selects the kept selection's item when `copy` is its NAS (its server item while the item
    // is not there yet).
    void TakeBackSelection(const CServer& copy, CTreeItem& item);
    // After a rebuild of a list: a kept selection whose NAS is not listed any more, or the root's,
    // is done.
    void EndKeptSelection();

    CSvrTreeModel& m_Model;
    ISvrTreeHost& m_Host;
    ISvrTreeWidget* m_pWidget = nullptr;
    std::function<void()> m_ArmRebuild;
    std::function<bool()> m_IsConnected;

    std::unique_ptr<CTreeItem> m_pRoot;
    CTreeItem* m_pSelected = nullptr;
    int m_nCurrentCategory = 0;
    bool m_bPreV2 = false;
};
