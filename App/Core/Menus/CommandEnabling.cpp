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

bool Usable(const CommandContext& c)
{
    return c.bServer && (c.nState == kServerStateConnected || c.nState == kServerStateDownloading);
}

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
    return row && row->nPosition != 0 && row->strProgress != "100" &&
           (!g.Is20() || IsRunningOrWaiting(*row));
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
    if (!row || row->nPosition == -1 || row->nPosition >= s.nRowCount - 1 ||
        row->strProgress == "100")
        return false;
    return g.Is30() ? row->nPosition < s.nMaxPosition : IsRunningOrWaiting(*row);
}

} // namespace

bool IsMenuCommandEnabled(int id, const CommandContext& c)
{
    const int cat = c.nCategory;
    const int sel = c.visible.nSelected;
    const NasGeneration gen = c.generation;
    auto base = [&c] { return c.bConnected && c.bTreeExists; };
    switch (id) {
    case ID_NAS_ADD: return base() && c.nServerCount < kMaxServers;
    case ID_NAS_REMOVE:
    case ID_NAS_EDIT: return base() && c.nServerCount >= 1;
    case ID_NAS_SET_CONFIG:
    case IDC_TB_SETTINGS:
    case IDC_TB2_ADD_TASK:
    case IDC_TB_ADD_TASK:
    case ID_TASK_ADD: return base() && Usable(c);
    case IDC_TB_ADD_URL: return base() && Usable(c) && gen != NasGeneration::V05;
    case IDC_TB_ADD_RSS: return base() && Usable(c) && gen.IsModern();
    case ID_TASK_DELETE:
    case IDC_TB_REMOVE: return base() && sel > 0 && cat != TRVCAT_RSS;
    case ID_TASK_RESTART:
    case IDC_TB_START:
        if (!base() || !c.bServer)
            return false;
        if (gen.IsLegacy())
            return cat == TRVCAT_PAUSED && sel > 0;
        return gen.IsModern() &&
               (IsBTCategory(cat) || cat == TRVCAT_PAUSED || cat == TRVCAT_HTTP) &&
               AnyRow(c.visible, IsPaused);
    case ID_TASK_PAUSE:
    case IDC_TB_PAUSE:
        if (!base() || !c.bServer)
            return false;
        if (gen.IsLegacy())
            return cat == TRVCAT_RUN && sel > 0;
        return gen.IsModern() && (IsBTCategory(cat) || cat == TRVCAT_HTTP) &&
               AnyRow(c.visible, IsNotPaused);
    case ID_TASK_PRIORITY_UP:
    case IDC_TB_UP: return base() && c.bServer && MenuPriorityUp(c);
    case ID_TASK_PRIORITY_DOWN:
    case IDC_TB_DOWN: return base() && c.bServer && MenuPriorityDown(c);
    case ID_TASK_BT_PROPERTY:
    case IDC_TB_BT_PROPERTY:
        return base() && c.bServer && gen.IsLegacy() && sel == 1 && cat != TRVCAT_FINISHED &&
               c.visible.nTaskSource == 1;
    case IDC_TB_BT_FILE:
        return base() && sel == 1 && c.bServer && gen.IsModern() &&
               (IsBTCategory(cat) || cat == TRVCAT_PAUSED);
    case ID_TASK_OPEN_FOLDER:
    case IDC_TB_OPEN_FOLDER:
        return base() && sel == 1 && c.bServer && c.nCredentialResult == 0 &&
               (!gen.IsModern() || IsBTCategory(cat) || cat == TRVCAT_HTTP || cat == TRVCAT_PAUSED);
    case ID_TASK_DIAGNOSIS:
    case IDC_TB_DIAGNOSIS:
        return base() && sel == 1 && c.bServer && !gen.IsModern() && cat != TRVCAT_FINISHED;
    default: return true;
    }
}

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
