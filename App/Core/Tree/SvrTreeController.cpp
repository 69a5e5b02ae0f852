/*
 * Keeps a widget-free tree of CTreeItem nodes: the root, one item per server copy in the model,
 * and under each usable server its category items, built by NAS generation with counts and RSS
 * feed items. The model reports removals, merges and renames through the observer methods. A merge
 * only arms the rebuild. Rebuild then runs under the model's lock: it adds or renames server
 * items, refreshes icons and categories, takes back a selection kept across a lost connection and
 * refreshes the task list. Every change to the tree goes through AddItem, DeleteItem, SetItemText
 * and SetItemIcon, so the optional widget mirrors each one. A selection change is stored in
 * m_pSelected and in the model, and then tells the host which list frame and category to show.
 */
#include "App/Core/Tree/SvrTreeController.h"
#include "App/Core/Tree/TreeCategories.h"

#include "App/Core/Base/CommandIds.h"
#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/GuiStrings.h"
#include "Common/SameNas.h"
#include "Common/TextHelpers.h"

#include <cstring>
#include <iterator>

namespace {

// Where the BT search switch sits in the add-on group of a generation 3.0 NAS.
constexpr size_t kBTSearchEnableOffset = 4;

} // namespace

// ----- life

CSvrTreeController::CSvrTreeController(CSvrTreeModel& model, ISvrTreeHost& host)
    : m_Model(model), m_Host(host)
{
    // The root lives as long as the controller. Every other item is owned by its parent's children
    // vector, so erasing a child frees its whole subtree.
    m_pRoot = std::make_unique<CTreeItem>();
    m_pRoot->strText = "Trevlo";
    m_pRoot->nIcon = ICON_ROOT;
    m_pRoot->bContainer = true;
    // The destructor unregisters again, so the model never calls into a destroyed controller.
    m_Model.SetObserver(this);
}

CSvrTreeController::~CSvrTreeController()
{
    m_Model.SetObserver(nullptr);
    m_pWidget = nullptr;
}

void CSvrTreeController::SetWidget(ISvrTreeWidget* widget)
{
    // Only the root is announced here; items that already exist below it are not replayed to the
    // widget.
    m_pWidget = widget;
    if (m_pWidget)
        m_pWidget->ItemAdded(*m_pRoot);
}

void CSvrTreeController::Create()
{
    // With no servers yet, selecting the root records level 0 in the model, switches to frame 0
    // and clears the old generations' list.
    OnSelectionChanged(m_pRoot.get());
    if (m_pWidget)
        m_pWidget->SelectItem(*m_pRoot);
}

// Returns a raw pointer that stays valid until the item is deleted. An index that is negative or
// past the end appends; for example, AddFeedGroupChildren passes 0 so that "All Feeds" comes
// first.
CTreeItem* CSvrTreeController::AddItem(CTreeItem& parent, const wxString& text, int icon, int data,
                                       bool container, int index, const wxString* feed)
{
    auto item = std::make_unique<CTreeItem>();
    item->strText = text;
    if (feed)
        item->feed = *feed;
    item->nIcon = icon;
    item->nData = data;
    item->bContainer = container;
    item->pParent = &parent;
    // The pointer is taken before the move, because the unique_ptr is empty afterwards.
    CTreeItem* added = item.get();
    if (index < 0 || index > static_cast<int>(parent.children.size()))
        parent.children.push_back(std::move(item));
    else
        parent.children.insert(parent.children.begin() + index, std::move(item));
    if (m_pWidget)
        m_pWidget->ItemAdded(*added);
    return added;
}

void CSvrTreeController::DeleteItem(CTreeItem& item)
{
    CTreeItem* parent = item.pParent;
    if (!parent)
        return; // the root stays
    // This is tested before the erase, which frees the item and its subtree; m_pSelected would
    // otherwise dangle when it is the item or a descendant.
    const bool selectionGoes = IsWithin(m_pSelected, item);
    const int index = item.IndexInParent();
    // The widget hears of the deletion while the item and its parent link still exist.
    if (m_pWidget)
        m_pWidget->ItemDeleting(item);
    if (selectionGoes)
        m_pSelected = nullptr;
    // This destroys `item`; only `parent` and `index` are used after it.
    parent->children.erase(parent->children.begin() + index);
    if (selectionGoes)
        SelectAfterDeleting(*parent, index);
}

void CSvrTreeController::SelectAfterDeleting(CTreeItem& parent, int index)
{
    // As a tree control does: the next item of the same parent, else the previous one, else
    // the parent.
    CTreeItem* next = &parent;
    // Example: with children A, B, C, deleting B (index 1) selects C, which has moved to index 1.
    // Deleting C (index 2) leaves two children, so index 2 is out of range and B at index 1 is
    // chosen. Deleting an only child selects the parent.
    if (index < static_cast<int>(parent.children.size()))
        next = parent.children[static_cast<size_t>(index)].get();
    else if (index > 0)
        next = parent.children[static_cast<size_t>(index) - 1].get();
    OnSelectionChanged(next);
    if (m_pWidget)
        m_pWidget->SelectItem(*next);
}

void CSvrTreeController::Select(CTreeItem& item)
{
    // This goes through OnSelectionChanged, not OnUserSelected, so a selection kept across a lost
    // connection is not dropped by selections the controller makes itself.
    OnSelectionChanged(&item);
    if (m_pWidget)
        m_pWidget->SelectItem(item);
}

void CSvrTreeController::SetItemText(CTreeItem& item, const wxString& text)
{
    // Equal text counts as no change, so a rebuild that finds nothing new sends no ItemChanged.
    if (item.strText == text)
        return;
    item.strText = text;
    if (m_pWidget)
        m_pWidget->ItemChanged(item);
}

void CSvrTreeController::SetItemIcon(CTreeItem& item, int icon)
{
    if (item.nIcon == icon)
        return;
    item.nIcon = icon;
    if (m_pWidget)
        m_pWidget->ItemChanged(item);
}

CTreeItem* CSvrTreeController::FindServerItem(const CServer& copy) const
{
    // Matches by host and port rather than by pointer, so an item whose pServer points to a
    // different object for the same NAS is still found. Rebuild then points pServer at the current
    // copy. Only the root's direct children are searched.
    for (const auto& child : m_pRoot->children)
        if (child->pServer && IsSameNas(child->pServer->m_strHost, child->pServer->m_nPort,
                                        copy.m_strHost, copy.m_nPort))
            return child.get();
    return nullptr;
}

int CSvrTreeController::IconOfState(int state)
{
    // Any state not listed gets ICON_OTHER_STATE. Connecting starts at its first frame, and
    // UpdateServerItem advances it.
    switch (state) {
    case SVR_STATE_STANDBY: return ICON_STANDBY;
    case SVR_STATE_CONNECTING: return ICON_CONNECTING_1;
    case SVR_STATE_AUTH_FAILED: return ICON_AUTH_FAILED;
    case SVR_STATE_DISCONNECTED: return ICON_DISCONNECTED;
    case SVR_STATE_DOWNLOADING: return ICON_DOWNLOADING;
    case SVR_STATE_NOT_CONFIGURED: return ICON_NOT_CONFIGURED;
    default: return ICON_OTHER_STATE;
    }
}

bool CSvrTreeController::HasBTSearch(const CServer& server)
{
    // Servers of any other generation return false without reading m_V3Addon.
    if (!server.Generation().Is30())
        return false;
    int32_t enabled = 0;
    // memcpy reads the 32-bit switch from a byte offset without an unaligned or type-punned
    // access.
    std::memcpy(&enabled, server.m_V3Addon + kBTSearchEnableOffset, sizeof enabled);
    return enabled != 0;
}

// ----- observer of the copy

void CSvrTreeController::OnServerRemoving(CServer& copy)
{
    CTreeItem* item = nullptr;
    // Matches by pointer because the copy is still alive while it is being removed. The loop does
    // not stop early, so the last match wins.
    for (const auto& child : m_pRoot->children)
        if (child->pServer == &copy)
            item = child.get();
    if (!item)
        return;
    // The lists are cleared while the selection still points inside this server, before DeleteItem
    // moves it elsewhere.
    if (ServerItemOfSelection() == item)
        ClearBothLists();
    // RemoveCategories first lifts a selection inside up to the server item, so DeleteItem then
    // moves the selection only once, to a sibling server or the root.
    RemoveCategories(*item);
    DeleteItem(*item);
}

void CSvrTreeController::OnServersMerged()
{
    // No tree work happens during the merge itself; without an arm function set, the tree does not
    // catch up.
    if (m_ArmRebuild)
        m_ArmRebuild();
}

void CSvrTreeController::OnServerRenamed(CServer& copy)
{
    CTreeItem* item = nullptr;
    for (const auto& child : m_pRoot->children)
        if (child->pServer == &copy)
            item = child.get();
    if (!item)
        return;
    // The display name is rewritten at once; the category items go until the next rebuild.
    SetItemText(*item, DisplayName(copy));
    // The next rebuild adds them again.
    RemoveCategories(*item);
}

// ----- rebuild (timer 81)

void CSvrTreeController::Rebuild()
{
    // The lock is held for the whole pass, because items keep raw CServer pointers into the copy
    // and the loop reads counts and states from it.
    std::lock_guard lock(m_Model.GetLock());
    // With an empty copy the loop does nothing, so the lists are emptied here.
    if (m_Model.GetCount() == 0)
        ClearBothLists();
    // A NAS back after a lost connection does not take the selection the user had.
    const bool takingBack = m_Model.GetKeptSelection().has_value();
    for (int i = 0; i < m_Model.GetCount(); ++i) {
        CServer& copy = *m_Model.GetAt(i);
        CTreeItem* item = FindServerItem(copy);
        if (item) {
            // Only a changed name rewrites the text; state and counts are handled by
            // UpdateServerItem.
            if (NameOfItemText(item->strText) != copy.m_strName)
                SetItemText(*item, DisplayName(copy));
        } else {
            // The new server item is appended to the root with data 0, as a container; its
            // categories come from UpdateServerItem below.
            item = AddItem(*m_pRoot, DisplayName(copy), IconOfState(copy.m_nState.load()), 0, true);
            item->pServer = &copy;
            if (m_pWidget)
                m_pWidget->ExpandItem(*m_pRoot);
            // Each new server takes the selection unless a kept selection is waiting; with several
            // new servers, the last one ends up selected.
            if (!takingBack)
                Select(*item);
        }
        // Found items are repointed too, since FindServerItem matched by host and port only.
        item->pServer = &copy;
        // Categories are built before TakeBackSelection, so a kept category or feed item can
        // already be found in the same pass.
        UpdateServerItem(copy, *item);
        TakeBackSelection(copy, *item);

        int category = TRVCAT_ALL;
        const NasGeneration generation = copy.Generation();
        // This is true only when the selection belongs to this server (or it is the root and this
        // is the first server), so only that server's list is refreshed.
        if (GetServerCategory(*item, generation, category)) {
            const int feedIndex = category == TRVCAT_RSS ? FeedIndexOf(copy, m_pSelected) : -1;
            const bool usable = IsUsableState(copy.m_nState.load());
            if (generation.IsLegacy()) {
                m_bPreV2 = true;
                m_Host.SwitchListFrame(1, 0);
                if (usable)
                    RefreshList(ListFrameKind::PreV2, copy, category, feedIndex);
                else
                    ClearList(ListFrameKind::PreV2);
            } else if (generation.IsModern()) {
                m_bPreV2 = false;
                // The frame layout and the host's category come from m_nCurrentCategory, while the
                // list is refreshed with `category`. The two differ when the selection was made
                // before this server had category items, which left m_nCurrentCategory at 0.
                const int current = m_nCurrentCategory;
                const bool noDetail =
                    current == TRVCAT_RSS || current == TRVCAT_HTTP || current == TRVCAT_BT_SEARCH;
                m_Host.SwitchListFrame(0, noDetail ? 0 : 1);
                if (usable) {
                    RefreshList(ListFrameKind::V2V3, copy, category, feedIndex);
                    m_Host.CategorySelected(generation.Is20() ? 20 : 30, current);
                } else {
                    ClearList(ListFrameKind::V2V3);
                }
            }
        }
        if (m_pWidget)
            m_pWidget->ExpandItem(*m_pRoot);
    }
    // This runs after every server has had its chance to take the kept selection back.
    EndKeptSelection();
}

void CSvrTreeController::UpdateServerItem(CServer& copy, CTreeItem& item)
{
    const int state = copy.m_nState.load();
    int icon = IconOfState(state);
    // A usable server gets its categories added or refreshed; any other state loses them.
    if (IsUsableState(state)) {
        if (HasCategories(item))
            UpdateCategories(copy, item);
        else
            AddCategories(copy, item);
    } else {
        if (HasCategories(item))
            RemoveCategories(item);
        // Each rebuild moves the icon 1→2→3→4→1. Any other current icon, such as one left from a
        // different state, restarts at frame 1.
        if (state == SVR_STATE_CONNECTING) {
            // The connecting icon advances one frame per server list.
            switch (item.nIcon) {
            case ICON_CONNECTING_1: icon = ICON_CONNECTING_2; break;
            case ICON_CONNECTING_2: icon = ICON_CONNECTING_3; break;
            case ICON_CONNECTING_3: icon = ICON_CONNECTING_4; break;
            default: icon = ICON_CONNECTING_1; break;
            }
        }
    }
    // SetItemIcon skips the widget when the icon is unchanged.
    SetItemIcon(item, icon);
}

bool CSvrTreeController::HasCategories(const CTreeItem& item) const
{
    // The flag alone is not enough; a child must actually exist. AddCategories sets the flag
    // before adding children, and RemoveCategories clears it after removing them.
    return item.pServer && item.bHasChildren && item.FirstChild();
}

void CSvrTreeController::AddCategories(CServer& copy, CTreeItem& item)
{
    const NasGeneration g = copy.Generation();
    // The children depend on generation. Legacy servers get a flat list in table order, which
    // UpdateCategories later matches by position. Modern servers get named groups, which
    // UpdateCategories matches by text.
    item.bHasChildren = true;
    if (g.IsLegacy()) {
        for (const CategoryDef& def : kOldCategories)
            AddItem(item, CountedText(def.stringId, copy.*def.count), def.icon, def.category,
                    false);
    } else if (g.IsModern()) {
        const bool v3 = g.Is30();
        CTreeItem* group =
            AddItem(item, GuiString(v3 ? IDS_CAT_TASKS : IDS_CAT_BT), ICON_GROUP, TRVCAT_ALL, true);
        if (v3) {
            for (const CategoryDef& def : kV3TaskCategories)
                AddItem(*group, CountedText(def.stringId, copy.*def.count), def.icon, def.category,
                        false);
        } else {
            for (const CategoryDef& def : kV2BTCategories)
                AddItem(*group, CountedText(def.stringId, copy.*def.count), def.icon, def.category,
                        false);
        }
        if (m_pWidget)
            m_pWidget->ExpandItem(*group);
        const int rssIcon = v3 ? ICON_V3_RSS : ICON_V2_RSS;
        CTreeItem* rss = AddItem(item, GuiString(IDS_CAT_RSS), rssIcon, TRVCAT_RSS, true);
        AddFeedGroupChildren(copy, *rss, rssIcon);
        if (m_pWidget)
            m_pWidget->ExpandItem(*rss);
        // 2.0 servers get the HTTP item; 3.0 servers get the BT search item only while it is
        // offered.
        if (!v3)
            AddItem(item, GuiString(IDS_CAT_HTTP), ICON_HTTP_GROUP, TRVCAT_HTTP, false);
        else if (HasBTSearch(copy))
            AddItem(item, GuiString(IDS_CAT_BT_SEARCH), ICON_BT_SEARCH, TRVCAT_BT_SEARCH, false);
    }
    if (m_pWidget)
        m_pWidget->ExpandItem(item);
}

void CSvrTreeController::AddFeedGroupChildren(CServer& copy, CTreeItem& group, int icon)
{
    const CTaskInfoArray& tasks = copy.m_TaskInfoArray;
    // The total is summed first because "All Feeds" carries it and must be inserted before the
    // feed items. Null feed entries are skipped in both loops.
    uint32_t sum = 0;
    for (int i = 0; i < tasks.GetRSSUserTitleCount(); ++i)
        if (const tagRSSUser_Title* feed = tasks.GetRSSUserTitle(i))
            sum += feed->FilledItemCount();
    AddItem(group, CountedText(IDS_CAT_ALL_FEEDS, sum), icon, TRVCAT_RSS, false, 0);
    for (int i = 0; i < tasks.GetRSSUserTitleCount(); ++i)
        if (const tagRSSUser_Title* feed = tasks.GetRSSUserTitle(i))
            AddFeedItem(group, *feed, icon);
}

void CSvrTreeController::AddFeedItem(CTreeItem& group, const tagRSSUser_Title& feed, int icon)
{
    // The feed's own name is stored in `feed`, separate from the displayed text. MergeFeeds,
    // FeedIndexOf and FindKeptItem all identify the item by that name.
    const wxString name = GetRecordText(feed.User_Title);
    AddItem(group, FeedItemText(feed), icon, TRVCAT_RSS, false, -1, &name);
}

void CSvrTreeController::RemoveCategories(CTreeItem& item)
{
    if (!item.pServer)
        return;
    // A selection inside goes to the server item at once rather than wandering over the
    // categories as they go one by one.
    if (m_pSelected && m_pSelected != &item && IsWithin(m_pSelected, item)) {
        OnSelectionChanged(&item);
        if (m_pWidget)
            m_pWidget->SelectItem(item);
    }
    // Deleting from the back keeps the remaining indices unchanged. Since the selection now sits
    // at `item` itself, no deletion triggers SelectAfterDeleting.
    while (!item.children.empty())
        DeleteItem(*item.children.back());
    item.bHasChildren = false;
}

void CSvrTreeController::UpdateCategories(CServer& copy, CTreeItem& item)
{
    const NasGeneration g = copy.Generation();
    if (g.IsLegacy()) {
        // Matching is by position, bounded by both the table and the existing children.
        for (size_t i = 0; i < std::size(kOldCategories) && i < item.children.size(); ++i)
            SetItemText(*item.children[i],
                        CountedText(kOldCategories[i].stringId, copy.*kOldCategories[i].count));
        return;
    }
    if (!g.IsModern())
        return;
    const bool v3 = g.Is30();
    const wxString groupText = GuiString(v3 ? IDS_CAT_TASKS : IDS_CAT_BT);
    const wxString rssText = GuiString(IDS_CAT_RSS);
    const wxString searchText = GuiString(IDS_CAT_BT_SEARCH);
    CTreeItem* search = nullptr;
    // Modern categories are recognised by their displayed text, so a child whose text differs from
    // these strings is left alone.
    for (const auto& child : item.children) {
        if (child->strText == groupText) {
            const CategoryDef* defs = v3 ? kV3TaskCategories : kV2BTCategories;
            const size_t count = v3 ? std::size(kV3TaskCategories) : std::size(kV2BTCategories);
            for (size_t i = 0; i < count && i < child->children.size(); ++i)
                SetItemText(*child->children[i],
                            CountedText(defs[i].stringId, copy.*defs[i].count));
        } else if (child->strText == rssText) {
            MergeFeeds(copy, *child, v3 ? ICON_V3_RSS : ICON_V2_RSS);
        } else if (v3 && child->strText == searchText) {
            search = child.get();
        }
    }
    if (!v3)
        return;
    const bool offered = HasBTSearch(copy);
    // A newly offered search item is appended after all others, as AddCategories places it.
    if (search && !offered)
        DeleteItem(*search);
    else if (!search && offered)
        AddItem(item, searchText, ICON_BT_SEARCH, TRVCAT_BT_SEARCH, false);
}

void CSvrTreeController::MergeFeeds(CServer& copy, CTreeItem& group, int icon)
{
    const CTaskInfoArray& tasks = copy.m_TaskInfoArray;
    auto findFeed = [&tasks](const wxString& name) -> const tagRSSUser_Title* {
        for (int i = 0; i < tasks.GetRSSUserTitleCount(); ++i) {
            const tagRSSUser_Title* feed = tasks.GetRSSUserTitle(i);
            if (feed && GetRecordText(feed->User_Title) == name)
                return feed;
        }
        return nullptr;
    };
    // (a) the feed items after "All Feeds": gone when their feed is, else their count anew.
    for (size_t i = 1; i < group.children.size();) {
        CTreeItem& child = *group.children[i];
        const tagRSSUser_Title* feed = child.feed ? findFeed(*child.feed) : nullptr;
        if (!feed) {
            DeleteItem(child);
            continue;
        }
        SetItemText(child, FeedItemText(*feed));
        ++i;
    }
    // (b) feeds without an item get one; the counts add up for "All Feeds".
    uint32_t sum = 0;
    for (int i = 0; i < tasks.GetRSSUserTitleCount(); ++i) {
        const tagRSSUser_Title* feed = tasks.GetRSSUserTitle(i);
        if (!feed)
            continue;
        sum += feed->FilledItemCount();
        const wxString name = GetRecordText(feed->User_Title);
        bool listed = false;
        // Comparing the optional with a name is true only when it holds that name.
        for (size_t c = 1; c < group.children.size() && !listed; ++c)
            listed = group.children[c]->feed == name;
        if (!listed)
            AddFeedItem(group, *feed, icon);
    }
    // (c)
    if (CTreeItem* all = group.FirstChild())
        SetItemText(*all, CountedText(IDS_CAT_ALL_FEEDS, sum));
}

// ----- selection

CTreeItem* CSvrTreeController::ServerItemOfSelection() const
{
    // A root selection stands for the first server item (null when there is none); deeper
    // selections climb to the root's direct child.
    if (!m_pSelected)
        return nullptr;
    if (m_pSelected == m_pRoot.get())
        return m_pRoot->FirstChild();
    CTreeItem* item = m_pSelected;
    while (item->pParent && item->pParent != m_pRoot.get())
        item = item->pParent;
    return item;
}

bool CSvrTreeController::GetServerCategory(const CTreeItem& server, NasGeneration generation,
                                           int& category) const
{
    if (!m_pSelected)
        return false;
    const int level = m_pSelected->Level();
    // At the root, only the first server answers. Its category is TRVCAT_RUN for legacy servers
    // and TRVCAT_ALL for modern ones.
    if (level == 0) {
        if (m_pRoot->FirstChild() != &server)
            return false;
        if (generation.IsLegacy())
            category = TRVCAT_RUN;
        else if (generation.IsModern())
            category = TRVCAT_ALL;
        return true;
    }
    if (ServerItemOfSelection() != &server)
        return false;
    // For other generations the answer is true but `category` is left as the caller set it;
    // Rebuild then takes neither refresh branch.
    if (!generation.IsLegacy() && !generation.IsModern())
        return true;
    if (level == 1)
        category = generation.IsLegacy() ? TRVCAT_RUN : TRVCAT_ALL;
    else
        category = m_pSelected->nData;
    return true;
}

int CSvrTreeController::FeedIndexOf(const CServer& server, const CTreeItem* item)
{
    // Returns -1 when there is no item, when the item has no feed name (as with "All Feeds"), or
    // when the feed is gone. Otherwise it returns the position in the task array, where null
    // entries also count.
    if (!item || !item->feed)
        return -1;
    const CTaskInfoArray& tasks = server.m_TaskInfoArray;
    for (int i = 0; i < tasks.GetRSSUserTitleCount(); ++i) {
        const tagRSSUser_Title* feed = tasks.GetRSSUserTitle(i);
        if (feed && GetRecordText(feed->User_Title) == *item->feed)
            return i;
    }
    return -1;
}

void CSvrTreeController::OnSelectionChanged(CTreeItem* item)
{
    if (!item)
        return;
    m_pSelected = item;
    const int level = item->Level();
    CServer* server = nullptr;
    int category = 0;
    // Level 0 stands for the first server, and level 1 for the server item. For both, the category
    // is that server's first child's data, or 0 while the server has no categories.
    if (level == 0) {
        if (CTreeItem* first = m_pRoot->FirstChild()) {
            server = first->pServer;
            category = first->FirstChild() ? first->FirstChild()->nData : 0;
        }
    } else if (level == 1) {
        server = item->pServer;
        category = item->FirstChild() ? item->FirstChild()->nData : 0;
    } else {
        // Level 2 is a category under the server; deeper items sit under a group or the RSS item,
        // two steps from the server.
        CTreeItem* serverItem = level == 2 ? item->pParent : item->pParent->pParent;
        server = serverItem->pServer;
        category = item->nData;
    }
    m_nCurrentCategory = category;
    // The model stores the server only from the server level down and the category only from the
    // category level down.
    m_Model.SetSelection(level, server, category, item->feed);

    // No server is chosen, for example at a root with an empty tree.
    if (!server) {
        m_bPreV2 = false;
        m_Host.SwitchListFrame(0, 0);
        ClearList(ListFrameKind::PreV2);
        return;
    }
    const NasGeneration generation = server->Generation();
    const bool usable = IsUsableState(server->m_nState.load());
    const int feedIndex = category == TRVCAT_RSS ? FeedIndexOf(*server, item) : -1;
    if (generation.IsLegacy()) {
        m_bPreV2 = true;
        m_Host.SwitchListFrame(1, 0);
        // The list is cleared before the refresh and stays empty while the server is not usable.
        ClearList(ListFrameKind::PreV2);
        if (usable)
            RefreshList(ListFrameKind::PreV2, *server, category, feedIndex);
    } else if (generation.IsModern()) {
        m_bPreV2 = false;
        // The host receives the generation as 20 or 30.
        m_Host.CategorySelected(generation.Is20() ? 20 : 30, category);
        const bool noDetail =
            category == TRVCAT_RSS || category == TRVCAT_HTTP || category == TRVCAT_BT_SEARCH;
        m_Host.SwitchListFrame(0, noDetail ? 0 : 1);
        ClearList(ListFrameKind::V2V3);
        if (usable)
            RefreshList(ListFrameKind::V2V3, *server, category, feedIndex);
    } else {
        m_Host.SwitchListFrame(0, 0);
        ClearBothLists();
    }
}

void CSvrTreeController::OnUserSelected(CTreeItem* item)
{
    // The user's choice ends any kept selection, so the next rebuild will not move the selection
    // back.
    m_Model.DropKeptSelection();
    OnSelectionChanged(item);
}

CTreeItem* CSvrTreeController::FindKeptItem(CTreeItem& server,
                                            const CSvrTreeModel::KeptSelection& kept)
{
    // Server level gives the server item. Category level gives the first child with the kept
    // category. Feed level gives a grandchild with both the category and the feed name. Any other
    // level finds nothing.
    if (kept.level == TREE_LEVEL_SERVER)
        return &server;
    for (const auto& child : server.children) {
        if (kept.level == TREE_LEVEL_CATEGORY && child->nData == kept.category)
            return child.get();
        if (kept.level == TREE_LEVEL_FEED)
            for (const auto& grandchild : child->children)
                if (grandchild->nData == kept.category && grandchild->feed == kept.feed)
                    return grandchild.get();
    }
    return nullptr;
}

void CSvrTreeController::TakeBackSelection(const CServer& copy, CTreeItem& item)
{
    const std::optional<CSvrTreeModel::KeptSelection>& kept = m_Model.GetKeptSelection();
    // Only a kept selection at server level or deeper, for the same NAS, applies.
    if (!kept || kept->level < TREE_LEVEL_SERVER ||
        !IsSameNas(kept->host, kept->port, copy.m_strHost, copy.m_nPort))
        return;
    CTreeItem* found = FindKeptItem(item, *kept);
    CTreeItem& target = found ? *found : item;
    // A NAS that shows its categories without the item will not bring it: its server item it is.
    if (found || HasCategories(item))
        m_Model.DropKeptSelection();
    // When the target is already selected, this avoids running OnSelectionChanged and refreshing
    // the list again.
    if (m_pSelected != &target)
        Select(target);
}

void CSvrTreeController::EndKeptSelection()
{
    const std::optional<CSvrTreeModel::KeptSelection>& kept = m_Model.GetKeptSelection();
    // The emptied tree of the lost connection itself ends nothing.
    if (!kept || m_Model.GetCount() == 0)
        return;
    // A kept root selection is settled as soon as the rebuilt tree has servers.
    if (kept->level == TREE_LEVEL_ROOT) {
        m_Model.DropKeptSelection();
        if (m_pSelected != m_pRoot.get())
            Select(*m_pRoot);
        return;
    }
    // A listed server for the kept NAS keeps the selection waiting for a later rebuild.
    for (const auto& child : m_pRoot->children)
        if (child->pServer &&
            IsSameNas(child->pServer->m_strHost, child->pServer->m_nPort, kept->host, kept->port))
            return;
    m_Model.DropKeptSelection();
}

IJobListView* CSvrTreeController::GetListInUse()
{
    // This follows m_bPreV2 as set by the last selection change or rebuild.
    return m_Host.GetJobList(m_bPreV2 ? ListFrameKind::PreV2 : ListFrameKind::V2V3);
}

void CSvrTreeController::RefreshList(ListFrameKind frame, CServer& server, int category,
                                     int feedIndex)
{
    // A missing list view is skipped. The last argument is "host:port", for example "nas:8080".
    if (IJobListView* list = m_Host.GetJobList(frame))
        list->RefreshList(category, server.Generation(), server.m_TaskInfoArray,
                          server.IsSupportedVersion(), server.GetCredentialCheckResult(), feedIndex,
                          wxString::Format(wxS("%s:%d"), server.m_strHost, server.m_nPort));
}

void CSvrTreeController::ClearList(ListFrameKind frame)
{
    if (IJobListView* list = m_Host.GetJobList(frame))
        list->ClearList();
}

void CSvrTreeController::ClearBothLists()
{
    ClearList(ListFrameKind::PreV2);
    ClearList(ListFrameKind::V2V3);
}

// ----- context menus

TreeMenuFacts CSvrTreeController::ContextMenuFacts(const CTreeItem* hit) const
{
    TreeMenuFacts facts;
    // Without a connection query, bConnected stays false.
    facts.bConnected = m_IsConnected && m_IsConnected();
    const int level = hit ? hit->Level() : 0;
    // A null hit or the root gives default facts, with only the connection set.
    if (level == 0)
        return facts;
    if (level == 1) {
        facts.kind = TreeMenuKind::Nas;
        // The facts come from the model's selected server, not from `hit`, which is why the
        // clicked item must already be selected.
        CServer* selected = m_Model.GetSelectedServer();
        facts.bUsable = selected && IsUsableState(selected->m_nState.load());
        facts.bModern = selected && selected->Generation().IsModern();
        return facts;
    }
    const CTreeItem* serverItem = level == 2 ? hit->pParent : hit->pParent->pParent;
    const bool newServer = serverItem->pServer && serverItem->pServer->Generation().IsModern();
    // RSS items at level 3 or deeper under a modern server get the feed menu; bFeed is false on
    // "All Feeds".
    if (level >= 3 && newServer && hit->nData == TRVCAT_RSS) {
        facts.kind = TreeMenuKind::Feeds;
        // The first feed item is "All Feeds".
        facts.bFeed = hit->pParent->FirstChild() != hit;
    } else {
        // Elsewhere the current category decides, so a right click on the selected RSS group item
        // at level 2 also gets the feed menu.
        facts.kind = m_nCurrentCategory == TRVCAT_RSS ? TreeMenuKind::Feeds : TreeMenuKind::Lists;
    }
    return facts;
}
