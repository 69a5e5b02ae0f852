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
#include "App/Core/Tree/TreeItem.h"

#include <wx/string.h>

#include <memory>
#include <vector>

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
