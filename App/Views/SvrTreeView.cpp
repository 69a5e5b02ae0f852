#include "App/Views/SvrTreeView.h"

#include "App/Core/Base/CommandIds.h"
#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Menus/FrameCommandRouter.h"
#include "App/Core/Menus/MenuBarLayout.h"
#include "App/Core/Tree/TreePaneWidth.h"
#include "App/Toolkit/CommandMenu.h"
#include "App/Toolkit/GtkTreeAccess.h"

#include <wx/artprov.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>

namespace {

// The timer of the rebuild after a merge.
constexpr int kRebuildTimerId = 81;

// Pictures of the desktop's icon theme for the tree's icon numbers.
const char* IconName(int icon)
{
    switch (icon) {
    case ICON_ROOT: return "network-workgroup";
    case ICON_STANDBY: return "network-server";
    case ICON_CONNECTING_1: return "network-transmit";
    case ICON_CONNECTING_2: return "network-transmit-receive";
    case ICON_CONNECTING_3: return "network-receive";
    case ICON_CONNECTING_4: return "network-idle";
    case ICON_AUTH_FAILED: return "dialog-password";
    case ICON_DISCONNECTED: return "network-offline";
    case ICON_DOWNLOADING: return "folder-download";
    case ICON_NOT_CONFIGURED: return "dialog-warning";
    case ICON_OTHER_STATE: return "dialog-error";
    case ICON_GROUP: return "folder";
    case ICON_HTTP_GROUP: return "applications-internet";
    case ICON_RUN_LIST:
    case ICON_V2_DOWNLOADING:
    case ICON_V3_DOWNLOADING: return "go-down";
    case ICON_PAUSE_LIST:
    case ICON_V3_PAUSED: return "media-playback-pause";
    case ICON_FINISH_LIST:
    case ICON_V2_COMPLETED:
    case ICON_V3_COMPLETED: return "emblem-default";
    case ICON_V2_ACTIVE:
    case ICON_V3_ACTIVE: return "media-playback-start";
    case ICON_V2_INACTIVE:
    case ICON_V3_INACTIVE: return "media-playback-stop";
    case ICON_V2_ALL:
    case ICON_V3_ALL: return "view-list-symbolic";
    case ICON_V2_RSS:
    case ICON_V3_RSS: return "application-rss+xml-symbolic";
    case ICON_BT_SEARCH: return "system-search";
    default: return "image-missing";
    }
}

wxBitmapBundle IconBundle(int icon)
{
    wxBitmapBundle bundle = wxArtProvider::GetBitmapBundle(IconName(icon), wxART_LIST);
    if (!bundle.IsOk())
        bundle = wxArtProvider::GetBitmapBundle(wxART_MISSING_IMAGE, wxART_LIST);
    return bundle;
}

// The item data: which controller item a control item shows.
class CItemData final : public wxClientData {
public:
    explicit CItemData(CTreeItem* item) : pItem(item) {}
    CTreeItem* pItem;
};

class MirrorScope {
public:
    explicit MirrorScope(int& depth) : m_Depth(depth) { ++m_Depth; }
    ~MirrorScope() { --m_Depth; }
    MirrorScope(const MirrorScope&) = delete;
    MirrorScope& operator=(const MirrorScope&) = delete;

private:
    int& m_Depth;
};

} // namespace

CSvrTreeView::CSvrTreeView(wxWindow* parent, CSvrTreeModel& model, CFrameCommandRouter& router)
    : wxPanel(parent), m_Controller(model, *this), m_Router(router),
      m_RebuildTimer(this, kRebuildTimerId)
{
    m_pTree = new wxDataViewTreeCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                     wxDV_SINGLE | wxDV_NO_HEADER);
    // The toolkit's tree makes its names editable in place; nothing here is renamed that way.
    if (wxDataViewColumn* column = m_pTree->GetColumn(0))
        column->GetRenderer()->SetMode(wxDATAVIEW_CELL_INERT);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pTree, 1, wxEXPAND);
    SetSizer(sizer);

    m_pTree->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, &CSvrTreeView::OnSelectionEvent, this);
    m_pTree->Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, &CSvrTreeView::OnContextMenu, this);
    Bind(wxEVT_TIMER, &CSvrTreeView::OnRebuildTimer, this, kRebuildTimerId);
    BindContextMenuKeys(this, [this] {
        ShowContextMenu(m_Controller.GetSelectedItem(),
                        KeyboardMenuPoint(this, m_pTree, m_pTree->GetSelection()));
    });

    m_Controller.SetRebuildArm([this] { m_RebuildTimer.StartOnce(0); });
    m_Controller.SetWidget(this);
}

CSvrTreeView::~CSvrTreeView()
{
    m_RebuildTimer.Stop();
    // The copy may outlive the window (the frame logic owns it): it must not call back here.
    m_Controller.SetWidget(nullptr);
    m_Controller.SetRebuildArm({});
}

int CSvrTreeView::FittingPaneWidth(int minimum) const
{
    // GTK lays a row out as: the expanders of the levels above and its own, the separator
    // between columns, the icon in its padded cell, then the text with its own padding.
    constexpr int kSeparator = 4, kIconPadding = 8, kTextPadding = 2;
    const int indent = TreeLevelIndent(m_pTree);
    const int icon =
        std::max(IconBundle(ICON_ROOT).GetPreferredBitmapSizeFor(m_pTree).GetWidth(), FromDIP(16));
    TreeRowMetrics metrics;
    metrics.levelIndent = indent;
    metrics.textStart = 2 * indent + kSeparator + icon + kIconPadding + kTextPadding;
    // Room for the text's padding, the frame's border and a scroll bar once the rows fill the
    // pane.
    metrics.trailing = kTextPadding + 4 + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_pTree);
    return FitTreePaneWidth(
        [this](const wxString& text) { return m_pTree->GetTextExtent(text).GetWidth(); }, metrics,
        minimum);
}

void CSvrTreeView::SetFrame(FrameSender sender, std::function<bool()> isConnected)
{
    m_Send = std::move(sender);
    m_Controller.SetConnectionQuery(std::move(isConnected));
}

void CSvrTreeView::SetJobLists(IJobListView* preV2, IJobListView* v2v3)
{
    m_pPreV2List = preV2;
    m_pV2List = v2v3;
}

void CSvrTreeView::Start() { m_Controller.Create(); }

// ----- mirroring the items

CTreeItem* CSvrTreeView::ItemOf(const wxDataViewItem& item) const
{
    if (!item.IsOk())
        return nullptr;
    auto* data = dynamic_cast<CItemData*>(m_pTree->GetItemData(item));
    return data ? data->pItem : nullptr;
}

void CSvrTreeView::ItemAdded(CTreeItem& item)
{
    MirrorScope scope(m_nMirroring);
    wxDataViewItem parent;
    if (item.pParent) {
        auto found = m_Items.find(item.pParent);
        if (found == m_Items.end())
            return;
        parent = found->second;
    }
    // The control's insertion puts the new item in the place of the one it is given, so an
    // item that is not the last goes in front of its next sibling.
    const int index = item.IndexInParent();
    wxDataViewItem next;
    if (item.pParent && index + 1 < static_cast<int>(item.pParent->children.size())) {
        auto found = m_Items.find(item.pParent->children[static_cast<size_t>(index) + 1].get());
        if (found != m_Items.end())
            next = found->second;
    }
    auto* clientData = new CItemData(&item);
    constexpr int kNoImage = wxWithImages::NO_IMAGE;
    wxDataViewItem added;
    if (item.bContainer)
        added = next.IsOk() ? m_pTree->InsertContainer(parent, next, item.strText, kNoImage,
                                                       kNoImage, clientData)
                            : m_pTree->AppendContainer(parent, item.strText, kNoImage, kNoImage,
                                                       clientData);
    else
        added = next.IsOk() ? m_pTree->InsertItem(parent, next, item.strText, kNoImage, clientData)
                            : m_pTree->AppendItem(parent, item.strText, kNoImage, clientData);
    m_Items[&item] = added;
    const wxBitmapBundle icon = IconBundle(item.nIcon);
    m_pTree->SetItemIcon(added, icon);
    if (item.bContainer)
        m_pTree->SetItemExpandedIcon(added, icon);
}

void CSvrTreeView::ItemDeleting(CTreeItem& item)
{
    MirrorScope scope(m_nMirroring);
    auto found = m_Items.find(&item);
    if (found == m_Items.end())
        return;
    const wxDataViewItem control = found->second;
    // Forget the whole branch: the control deletes the children with the item.
    std::vector<const CTreeItem*> branch{&item};
    for (size_t i = 0; i < branch.size(); ++i)
        for (const auto& child : branch[i]->children)
            branch.push_back(child.get());
    for (const CTreeItem* gone : branch)
        m_Items.erase(gone);
    m_pTree->DeleteItem(control);
}

void CSvrTreeView::ItemChanged(CTreeItem& item)
{
    MirrorScope scope(m_nMirroring);
    auto found = m_Items.find(&item);
    if (found == m_Items.end())
        return;
    if (m_pTree->GetItemText(found->second) != item.strText) {
        // The control's own text setter only repaints the row: GTK's accessible cell keeps the
        // text it read first, so a screen reader heard a count the row no longer shows. A
        // changed row is read again, by the accessible cell as by the painter.
        m_pTree->GetStore()->SetItemText(found->second, item.strText);
        m_pTree->GetStore()->ItemChanged(found->second);
    }
    const wxBitmapBundle icon = IconBundle(item.nIcon);
    m_pTree->SetItemIcon(found->second, icon);
    if (item.bContainer)
        m_pTree->SetItemExpandedIcon(found->second, icon);
}

void CSvrTreeView::ExpandItem(CTreeItem& item)
{
    MirrorScope scope(m_nMirroring);
    auto found = m_Items.find(&item);
    if (found != m_Items.end())
        m_pTree->Expand(found->second);
}

void CSvrTreeView::SelectItem(CTreeItem& item)
{
    MirrorScope scope(m_nMirroring);
    auto found = m_Items.find(&item);
    if (found == m_Items.end())
        return;
    if (m_pTree->GetSelection() != found->second)
        m_pTree->Select(found->second);
    m_pTree->EnsureVisible(found->second);
}

// ----- the frame and the task lists

void CSvrTreeView::SwitchListFrame(int oldFrame, int detail)
{
    if (m_Send)
        m_Send(WM_TRV_SWITCH_LIST_FRAME, static_cast<uintptr_t>(oldFrame), detail);
}

void CSvrTreeView::CategorySelected(int generation, int category)
{
    if (m_Send)
        m_Send(WM_TRV_CATEGORY_SELECTED, static_cast<uintptr_t>(generation), category);
}

IJobListView* CSvrTreeView::GetJobList(ListFrameKind frame)
{
    return frame == ListFrameKind::PreV2 ? m_pPreV2List : m_pV2List;
}

// ----- events

void CSvrTreeView::OnSelectionEvent(wxDataViewEvent& event)
{
    if (m_nMirroring > 0)
        return;
    CTreeItem* item = ItemOf(m_pTree->GetSelection());
    if (!item) {
        // Nothing selected (the control dropped its selection): keep showing the last one.
        if (CTreeItem* selected = m_Controller.GetSelectedItem())
            SelectItem(*selected);
        return;
    }
    if (item != m_Controller.GetSelectedItem())
        m_Controller.OnUserSelected(item);
    event.Skip();
}

void CSvrTreeView::OnContextMenu(wxDataViewEvent& event)
{
    CTreeItem* hit = ItemOf(event.GetItem());
    if (hit && hit != m_Controller.GetSelectedItem()) {
        // A right click on a label selects that item first.
        m_Controller.OnUserSelected(hit);
        SelectItem(*hit);
    }
    ShowContextMenu(hit);
}

void CSvrTreeView::ShowContextMenu(const CTreeItem* hit, const wxPoint& where)
{
    const std::vector<MenuItem> entries = ServerTreeMenu(m_Controller.ContextMenuFacts(hit));
    if (entries.empty())
        return;
    wxMenu menu;
    FillCommandMenu(menu, entries);
    const int chosen = GetPopupMenuSelectionFromUser(menu, where);
    if (chosen != wxID_NONE)
        m_Router.Post(FromWxId(chosen));
}

void CSvrTreeView::OnRebuildTimer(wxTimerEvent&)
{
    m_RebuildTimer.Stop();
    m_Controller.Rebuild();
}
