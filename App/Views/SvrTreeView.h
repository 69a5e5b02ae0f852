#pragma once
// The server tree (left pane): the root, one item per NAS and the task categories of each usable
// NAS, as a native tree so that screen readers and tests can read and drive it. The items and
// every rule about them live in CSvrTreeController (App/Core); this window mirrors them, reports
// selections and right clicks, and runs the zero-interval rebuild timer (81).
#include "App/Core/Tree/SvrTreeController.h"

#include <wx/dataview.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>
#include <map>

class CFrameCommandRouter;

class CSvrTreeView final : public wxPanel, public ISvrTreeWidget, public ISvrTreeHost {
public:
    // Sends a private message to the main frame and returns its result.
    using FrameSender =
        std::function<intptr_t(uint32_t message, uintptr_t wParam, intptr_t lParam)>;

    CSvrTreeView(wxWindow* parent, CSvrTreeModel& model, CFrameCommandRouter& router);
    ~CSvrTreeView() override;

    // Wiring by the main frame after it made the list frames.
    void SetFrame(FrameSender sender, std::function<bool()> isConnected);
    void SetJobLists(IJobListView* preV2, IJobListView* v2v3);
    // The root is selected: the 2.0/3.0 frame without detail pane until a NAS appears.
    void Start();

    CSvrTreeController& Controller() { return m_Controller; }
    // The pane's width that shows the typical rows whole in the tree's font, at least `minimum`.
    int FittingPaneWidth(int minimum) const;

    // ----- ISvrTreeWidget
    void ItemAdded(CTreeItem& item) override;
    void ItemDeleting(CTreeItem& item) override;
    void ItemChanged(CTreeItem& item) override;
    void ExpandItem(CTreeItem& item) override;
    void SelectItem(CTreeItem& item) override;

    // ----- ISvrTreeHost
    void SwitchListFrame(int oldFrame, int detail) override;
    void CategorySelected(int generation, int category) override;
    IJobListView* GetJobList(ListFrameKind frame) override;

private:
    void OnSelectionEvent(wxDataViewEvent& event);
    void OnContextMenu(wxDataViewEvent& event);
    void OnRebuildTimer(wxTimerEvent& event);
    CTreeItem* ItemOf(const wxDataViewItem& item) const;
    void ShowContextMenu(const CTreeItem* hit, const wxPoint& where = wxDefaultPosition);

    CSvrTreeController m_Controller;
    CFrameCommandRouter& m_Router;
    wxDataViewTreeCtrl* m_pTree = nullptr;
    wxTimer m_RebuildTimer;
    FrameSender m_Send;
    IJobListView* m_pPreV2List = nullptr;
    IJobListView* m_pV2List = nullptr;
    std::map<const CTreeItem*, wxDataViewItem> m_Items;
    // Set while the items change from here, so the control's own selection reports of those
    // changes are not taken for the user's.
    int m_nMirroring = 0;
};
