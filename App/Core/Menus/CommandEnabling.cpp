#include "App/Core/Menus/CommandEnabling.h"

#include "App/Core/Base/CommandIds.h"
#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/GuiStrings.h"
#include "Common/Server.h"

#include <algorithm>

namespace {

// Most NAS records the tree can hold; Add NAS is offered only below it.
constexpr int kMaxServers = 16;

// 0.0 and 1.0 order their run list by priority; 0.5 has no priorities.
bool HasLegacyPriorities(NasGeneration g)
{
    return g == NasGeneration::V00 || g == NasGeneration::V10;
}
bool IsBTCategory(int c) { return c >= TRVCAT_ALL && c <= TRVCAT_COMPLETED; }

bool Usable(const CommandContext& c) { return c.bServer && IsUsableState(c.nState); }

bool AnyRow(const TaskListSelection& s, bool (*test)(const SelectedRowState&))
{
    return std::any_of(s.rows.begin(), s.rows.end(), test);
}

bool IsPaused(const SelectedRowState& r) { return r.activity == JobActivity::Paused; }
bool IsNotPaused(const SelectedRowState& r) { return !IsPaused(r); }
bool IsPausedHttp(const SelectedRowState& r) { return r.bHttp && IsPaused(r); }
bool IsRunningOrWaiting(const SelectedRowState& r)
{
    return r.activity == JobActivity::Transferring;
}

const SelectedRowState* FirstRow(const TaskListSelection& s)
{
    return s.rows.empty() ? nullptr : &s.rows.front();
}

// Every tool bar button but remove, exit and the search bar's needs a connection and a NAS.
bool ToolBase(const CommandContext& c) { return c.bConnected && c.bServer; }

bool MenuPriorityUp(const CommandContext& c)
{
    const TaskListSelection& s = c.visible;
    const NasGeneration g = c.generation;
    if (HasLegacyPriorities(g) && c.nCategory == TRVCAT_RUN && s.nSelected == 1)
        return s.nFirstTaskId > 0;
    if (!g.IsModern() || !IsBTCategory(c.nCategory) || s.nSelected != 1)
        return false;
    const SelectedRowState* row = FirstRow(s);
    return row && row->nPosition != 0 && !row->bFinished && (!g.Is20() || IsRunningOrWaiting(*row));
}

bool MenuPriorityDown(const CommandContext& c)
{
    const TaskListSelection& s = c.visible;
    const NasGeneration g = c.generation;
    if (HasLegacyPriorities(g) && c.nCategory == TRVCAT_RUN && s.nSelected == 1)
        return s.nFirstTaskId != -1 && s.nFirstTaskId < s.nRowCount - 1;
    if (!g.IsModern() || !IsBTCategory(c.nCategory) || s.nSelected != 1)
        return false;
    const SelectedRowState* row = FirstRow(s);
    if (!row || row->nPosition == -1 || row->nPosition >= s.nRowCount - 1 || row->bFinished)
        return false;
    return g.Is30() ? row->nPosition < s.nMaxPosition : IsRunningOrWaiting(*row);
}

// The up and down buttons: one row of the frame's own list that can move that way.
bool ToolPriority(const CommandContext& c, bool up)
{
    if (!ToolBase(c) || !c.nSupportedVersion || c.own.nSelected != 1)
        return false;
    const int cat = c.nCategory;
    if (c.generation.IsLegacy()) {
        const int taskId = c.own.nFirstTaskId;
        return cat == TRVCAT_RUN &&
               (up ? taskId > 0 : taskId != -1 && taskId < c.own.nRowCount - 1);
    }
    const SelectedRowState* row = FirstRow(c.own);
    if (!c.generation.IsModern() || !IsBTCategory(cat) || !row || !IsRunningOrWaiting(*row))
        return false;
    return up ? row->nPosition != 0 : row->nPosition != -1 && row->nPosition < c.own.nRowCount - 1;
}

bool Base(const CommandContext& c) { return c.bConnected && c.bTreeExists; }

// Restart and pause in the menus: on an older NAS a selection in the one list they serve; on a
// newer one a selected row whose state they change, in a list that holds such rows.
bool ChangesTaskState(const CommandContext& c, int legacyList, bool pausedList,
                      bool (*changes)(const SelectedRowState&))
{
    if (!Base(c) || !c.bServer)
        return false;
    const int cat = c.nCategory;
    if (c.generation.IsLegacy())
        return cat == legacyList && c.visible.nSelected > 0;
    return c.generation.IsModern() &&
           (IsBTCategory(cat) || (pausedList && cat == TRVCAT_PAUSED) || cat == TRVCAT_HTTP) &&
           AnyRow(c.visible, changes);
}

// Restart and pause on a tool bar: on an older NAS as in the menus; on a newer one a row of the
// frame's own list whose state they change, when the list shown is one they serve.
bool ToolChangesTaskState(const CommandContext& c, int legacyList, bool listServed,
                          bool (*changes)(const SelectedRowState&))
{
    if (!ToolBase(c))
        return false;
    if (c.generation.IsLegacy())
        return c.nCategory == legacyList && c.visible.nSelected > 0;
    return c.generation.IsModern() && listServed && AnyRow(c.own, changes);
}

// Raise and lower in the task list's context menu: one row of a list ordered by priority (a 2.0
// torrent list only while the row transfers), or a 3.0 torrent in the queue; on a NAS that takes
// priority changes.
bool ListMenuPriority(const CommandContext& c, bool raise)
{
    const ListMenuFacts& l = c.list;
    const bool one = l.nSelected == 1;
    if (!l.bPriorities || !(raise ? l.bRaise : l.bLower))
        return false;
    switch (ListMenuOf(c.generation, c.nCategory)) {
    case ListMenuKind::OldLists: return one && c.nCategory == TRVCAT_RUN;
    case ListMenuKind::NewLists: return one && c.nCategory != TRVCAT_HTTP && l.bTransferring;
    case ListMenuKind::V30: return l.bQueued;
    default: return false;
    }
}

} // namespace

ListMenuKind ListMenuOf(NasGeneration generation, int category)
{
    if (category == TRVCAT_RSS)
        return ListMenuKind::Feeds;
    if (generation.Is30())
        return IsBTCategory(category) || category == TRVCAT_PAUSED ? ListMenuKind::V30
                                                                   : ListMenuKind::None;
    if (IsBTCategory(category) || category == TRVCAT_HTTP)
        return ListMenuKind::NewLists;
    if (category == TRVCAT_RUN || category == TRVCAT_PAUSED || category == TRVCAT_FINISHED)
        return ListMenuKind::OldLists;
    return ListMenuKind::None;
}

namespace command_rule {

bool AddNas(const CommandContext& c, CommandPlace p)
{
    if (p.bTreeMenu)
        return c.tree.bConnected;
    return !p.bToolBar && Base(c) && c.nServerCount < kMaxServers;
}

bool HasNas(const CommandContext& c, CommandPlace p)
{
    if (p.bTreeMenu)
        return true;
    return !p.bToolBar && Base(c) && c.nServerCount >= 1;
}

bool Exit(const CommandContext&, CommandPlace p)
{
    return !p.bToolBar || p.frame != ListFrameKind::PreV2;
}

bool NasUsable(const CommandContext& c, CommandPlace p)
{
    // A category's menu offers the settings whatever the NAS's state.
    if (p.bTreeMenu)
        return c.tree.kind != TreeMenuKind::Nas || c.tree.bUsable;
    return (p.bToolBar ? ToolBase(c) : Base(c)) && Usable(c);
}

bool AddLinkTask(const CommandContext& c, CommandPlace p)
{
    return NasUsable(c, p) && c.generation != NasGeneration::V05;
}

bool AddFeed(const CommandContext& c, CommandPlace p)
{
    if (p.bTreeMenu)
        return true;
    return NasUsable(c, p) && c.generation.IsModern();
}

bool DeleteTasks(const CommandContext& c, CommandPlace p)
{
    if (p.bListMenu)
        return true;
    // Feed items and BT search results are no tasks of the NAS: nothing there to delete.
    const bool tasks = c.nCategory != TRVCAT_RSS && c.nCategory != TRVCAT_BT_SEARCH;
    // The button works on the frame's own list, with or without a NAS selected.
    if (p.bToolBar)
        return c.bConnected && c.own.nSelected > 0 && tasks;
    return Base(c) && c.visible.nSelected > 0 && tasks;
}

bool RestartTasks(const CommandContext& c, CommandPlace p)
{
    if (p.bListMenu) {
        switch (ListMenuOf(c.generation, c.nCategory)) {
        case ListMenuKind::V30: return c.list.bUnfinishedTorrent;
        case ListMenuKind::OldLists: return c.nCategory == TRVCAT_PAUSED;
        default: return c.list.bPaused;
        }
    }
    if (!p.bToolBar)
        return ChangesTaskState(c, TRVCAT_PAUSED, true, IsPaused);
    const int cat = c.nCategory;
    if (cat == TRVCAT_HTTP)
        return ToolChangesTaskState(c, TRVCAT_PAUSED, true, IsPausedHttp);
    // The pre-2.0 frame shows no paused list of a newer NAS.
    return ToolChangesTaskState(
        c, TRVCAT_PAUSED,
        IsBTCategory(cat) || (p.frame != ListFrameKind::PreV2 && cat == TRVCAT_PAUSED), IsPaused);
}

bool PauseTasks(const CommandContext& c, CommandPlace p)
{
    if (p.bListMenu) {
        switch (ListMenuOf(c.generation, c.nCategory)) {
        case ListMenuKind::V30: return true;
        case ListMenuKind::OldLists: return c.nCategory == TRVCAT_RUN;
        default: return c.list.bRunning;
        }
    }
    if (!p.bToolBar)
        return ChangesTaskState(c, TRVCAT_RUN, false, IsNotPaused);
    const int cat = c.nCategory;
    return ToolChangesTaskState(c, TRVCAT_RUN, IsBTCategory(cat) || cat == TRVCAT_HTTP,
                                IsNotPaused);
}

bool PriorityUp(const CommandContext& c, CommandPlace p)
{
    if (p.bListMenu)
        return ListMenuPriority(c, true);
    return p.bToolBar ? ToolPriority(c, true) : Base(c) && c.bServer && MenuPriorityUp(c);
}

bool PriorityDown(const CommandContext& c, CommandPlace p)
{
    if (p.bListMenu)
        return ListMenuPriority(c, false);
    return p.bToolBar ? ToolPriority(c, false) : Base(c) && c.bServer && MenuPriorityDown(c);
}

bool BTProperty(const CommandContext& c, CommandPlace p)
{
    // 0.5 has no property dialog.
    if (p.bListMenu)
        return c.list.nSelected == 1 && c.nCategory != TRVCAT_FINISHED && c.list.bTorrent &&
               (c.generation == NasGeneration::V00 || c.generation == NasGeneration::V10);
    // Only the pre-2.0 frame has the button, over its own list.
    if (p.bToolBar)
        return ToolBase(c) && p.frame == ListFrameKind::PreV2 && c.generation.IsLegacy() &&
               c.own.nSelected == 1 && c.nCategory != TRVCAT_FINISHED && c.own.nTaskSource == 1;
    return Base(c) && c.bServer && c.generation.IsLegacy() && c.visible.nSelected == 1 &&
           c.nCategory != TRVCAT_FINISHED && c.visible.nTaskSource == 1;
}

bool BTFiles(const CommandContext& c, CommandPlace p)
{
    const int cat = c.nCategory;
    if (p.bListMenu)
        return c.list.nSelected == 1 && cat != TRVCAT_HTTP;
    if (p.bToolBar)
        return ToolBase(c) && c.generation.IsModern() && c.visible.nSelected == 1 &&
               (IsBTCategory(cat) || cat == TRVCAT_PAUSED) && c.nSelectedJobQuery == 0;
    return Base(c) && c.visible.nSelected == 1 && c.bServer && c.generation.IsModern() &&
           (IsBTCategory(cat) || cat == TRVCAT_PAUSED);
}

bool OpenFolder(const CommandContext& c, CommandPlace p)
{
    const int cat = c.nCategory;
    if (p.bListMenu)
        return c.list.bFolder && (c.generation.Is30() || c.list.nSelected == 1);
    if (!p.bToolBar)
        return Base(c) && c.visible.nSelected == 1 && c.bServer && c.nCredentialResult == 0 &&
               (!c.generation.IsModern() || IsBTCategory(cat) || cat == TRVCAT_HTTP ||
                cat == TRVCAT_PAUSED);
    if (!ToolBase(c) || c.visible.nSelected != 1 || c.nCredentialResult != 0)
        return false;
    if (!c.generation.IsModern())
        return true;
    if (p.frame == ListFrameKind::PreV2)
        return IsBTCategory(cat) || cat == TRVCAT_HTTP;
    // A task that has downloaded nothing has no folder to show yet.
    const SelectedRowState* row = FirstRow(c.visible);
    return (IsBTCategory(cat) || cat == TRVCAT_HTTP || cat == TRVCAT_PAUSED) && row &&
           row->strExtra != "0.00 KB";
}

bool Diagnosis(const CommandContext& c, CommandPlace p)
{
    if (p.bListMenu)
        return c.list.nSelected == 1 && c.nCategory != TRVCAT_FINISHED;
    if (p.bToolBar)
        return ToolBase(c) && p.frame == ListFrameKind::PreV2 && !c.generation.IsModern() &&
               c.visible.nSelected == 1 && c.nCategory != TRVCAT_FINISHED;
    return Base(c) && c.visible.nSelected == 1 && c.bServer && !c.generation.IsModern() &&
           c.nCategory != TRVCAT_FINISHED;
}

bool FirstPriority(const CommandContext& c, CommandPlace p)
{
    if (p.bListMenu)
        return c.list.bPriorities && c.list.bQueued;
    return !p.bToolBar;
}

bool NasAction(const CommandContext& c, CommandPlace p)
{
    if (p.bTreeMenu)
        return c.tree.bFeed;
    return !p.bToolBar || (ToolBase(c) && Usable(c));
}

bool DownloadItems(const CommandContext& c, CommandPlace p)
{
    return !p.bToolBar || (ToolBase(c) && Usable(c) && c.own.nSelected > 0);
}

bool DownloadResults(const CommandContext& c, CommandPlace p)
{
    return DownloadItems(c, p) && (!p.bToolBar || !c.bSearchRunning);
}

bool Always(const CommandContext&, CommandPlace) { return true; }

bool RefreshAll(const CommandContext& c, CommandPlace p)
{
    return !p.bToolBar && (!p.bTreeMenu || c.tree.bConnected);
}

bool RssManager(const CommandContext& c, CommandPlace p)
{
    if (p.bTreeMenu)
        return c.tree.kind != TreeMenuKind::Nas || (c.tree.bUsable && c.tree.bModern);
    return !p.bToolBar;
}

bool OneFeed(const CommandContext& c, CommandPlace p)
{
    return p.bTreeMenu ? c.tree.bFeed : !p.bToolBar;
}

bool TrayAddTask(const CommandContext& c, CommandPlace p)
{
    return !p.bToolBar && c.nOnlineServers > 0;
}

} // namespace command_rule

wxString SearchButtonCaption(const CommandContext& c)
{
    if (!c.bConnected || !c.bServer)
        return wxString();
    return GuiString(c.bSearchRunning ? IDS_STOP : IDS_START);
}

wxString SearchStatusText(const CommandContext& c)
{
    if (!c.bConnected || !c.bServer || !c.bSearchRunning || c.strSearchEngine.empty())
        return wxString();
    return wxString::Format(GuiString(IDS_SEARCHING), c.strSearchEngine);
}
