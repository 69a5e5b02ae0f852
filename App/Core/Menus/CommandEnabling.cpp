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

// ----- the menu table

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

} // namespace

namespace menu_rule {

namespace {

bool Base(const CommandContext& c) { return c.bConnected && c.bTreeExists; }

} // namespace

bool AddNas(const CommandContext& c) { return Base(c) && c.nServerCount < kMaxServers; }

bool HasNas(const CommandContext& c) { return Base(c) && c.nServerCount >= 1; }

bool NasUsable(const CommandContext& c) { return Base(c) && Usable(c); }

bool AddLinkTask(const CommandContext& c)
{
    return NasUsable(c) && c.generation != NasGeneration::V05;
}

bool AddFeed(const CommandContext& c) { return NasUsable(c) && c.generation.IsModern(); }

bool DeleteTasks(const CommandContext& c)
{
    return Base(c) && c.visible.nSelected > 0 && c.nCategory != TRVCAT_RSS;
}

namespace {

// Restart and pause: on an older NAS a selection in the one list they serve; on a newer one a
// selected row whose state they change, in a list that holds such rows.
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

} // namespace

bool RestartTasks(const CommandContext& c)
{
    return ChangesTaskState(c, TRVCAT_PAUSED, true, IsPaused);
}

bool PauseTasks(const CommandContext& c)
{
    return ChangesTaskState(c, TRVCAT_RUN, false, IsNotPaused);
}

bool PriorityUp(const CommandContext& c) { return Base(c) && c.bServer && MenuPriorityUp(c); }

bool PriorityDown(const CommandContext& c) { return Base(c) && c.bServer && MenuPriorityDown(c); }

bool BTProperty(const CommandContext& c)
{
    return Base(c) && c.bServer && c.generation.IsLegacy() && c.visible.nSelected == 1 &&
           c.nCategory != TRVCAT_FINISHED && c.visible.nTaskSource == 1;
}

bool BTFiles(const CommandContext& c)
{
    const int cat = c.nCategory;
    return Base(c) && c.visible.nSelected == 1 && c.bServer && c.generation.IsModern() &&
           (IsBTCategory(cat) || cat == TRVCAT_PAUSED);
}

bool OpenFolder(const CommandContext& c)
{
    const int cat = c.nCategory;
    return Base(c) && c.visible.nSelected == 1 && c.bServer && c.nCredentialResult == 0 &&
           (!c.generation.IsModern() || IsBTCategory(cat) || cat == TRVCAT_HTTP ||
            cat == TRVCAT_PAUSED);
}

bool Diagnosis(const CommandContext& c)
{
    return Base(c) && c.visible.nSelected == 1 && c.bServer && !c.generation.IsModern() &&
           c.nCategory != TRVCAT_FINISHED;
}

} // namespace menu_rule

bool IsToolButtonEnabled(ListFrameKind frame, int id, const CommandContext& c)
{
    const bool pre2Frame = frame == ListFrameKind::PreV2;
    const int cat = c.nCategory;
    const int own = c.own.nSelected;
    const int visibleSel = c.visible.nSelected;
    const NasGeneration gen = c.generation;
    const bool newGen = gen.IsModern();
    const bool oldGen = gen.IsLegacy();
    // Controls that need nothing.
    switch (id) {
    case IDC_SEARCH_START:
    case IDC_SEARCH_CLEAR: return true;
    case ID_APP_EXIT: return !pre2Frame;
    case IDC_TB_REMOVE: return c.bConnected && own > 0 && cat != TRVCAT_RSS;
    default: break;
    }
    if (!c.bConnected || !c.bServer)
        return false;
    switch (id) {
    case IDC_TB_ADD_TASK:
    case IDC_TB2_ADD_TASK:
    case IDC_TB_SETTINGS:
    case IDC_TB_ACTION:
    case IDC_TB_UPDATE_FEED: return Usable(c);
    case IDC_TB_ADD_RSS: return newGen && Usable(c);
    case IDC_TB_ADD_URL: return Usable(c) && (newGen || gen != NasGeneration::V05);
    case IDC_TB_DOWNLOAD: return Usable(c) && own > 0;
    case IDC_TB_START:
        if (oldGen)
            return cat == TRVCAT_PAUSED && visibleSel > 0;
        if (!newGen)
            return false;
        if (cat == TRVCAT_HTTP)
            return AnyRow(c.own, IsPausedHttp);
        return (IsBTCategory(cat) || (!pre2Frame && cat == TRVCAT_PAUSED)) &&
               AnyRow(c.own, IsPaused);
    case IDC_TB_PAUSE:
        if (oldGen)
            return cat == TRVCAT_RUN && visibleSel > 0;
        return newGen && (IsBTCategory(cat) || cat == TRVCAT_HTTP) && AnyRow(c.own, IsNotPaused);
    case IDC_TB_UP:
    case IDC_TB_DOWN: {
        if (!c.nSupportedVersion || own != 1)
            return false;
        const bool up = id == IDC_TB_UP;
        if (oldGen) {
            const int taskId = c.own.nFirstTaskId;
            return cat == TRVCAT_RUN &&
                   (up ? taskId > 0 : taskId != -1 && taskId < c.own.nRowCount - 1);
        }
        const SelectedRowState* row = FirstRow(c.own);
        if (!newGen || !IsBTCategory(cat) || !row || !IsRunningOrWaiting(*row))
            return false;
        return up ? row->nPosition != 0
                  : row->nPosition != -1 && row->nPosition < c.own.nRowCount - 1;
    }
    case IDC_TB_BT_PROPERTY:
        return pre2Frame && oldGen && own == 1 && cat != TRVCAT_FINISHED && c.own.nTaskSource == 1;
    case IDC_TB_DIAGNOSIS: return pre2Frame && !newGen && visibleSel == 1 && cat != TRVCAT_FINISHED;
    case IDC_TB_OPEN_FOLDER: {
        if (visibleSel != 1 || c.nCredentialResult != 0)
            return false;
        if (!newGen)
            return true;
        if (pre2Frame)
            return IsBTCategory(cat) || cat == TRVCAT_HTTP;
        const SelectedRowState* row = FirstRow(c.visible);
        return (IsBTCategory(cat) || cat == TRVCAT_HTTP || cat == TRVCAT_PAUSED) && row &&
               row->strExtra != "0.00 KB";
    }
    case IDC_TB_BT_FILE:
        return newGen && visibleSel == 1 && (IsBTCategory(cat) || cat == TRVCAT_PAUSED) &&
               c.nSelectedJobQuery == 0;
    case IDC_SEARCH_TEXT: return !c.bSearchRunning;
    case IDC_SEARCH_DOWNLOAD: return Usable(c) && own > 0 && !c.bSearchRunning;
    default: return false;
    }
}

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
