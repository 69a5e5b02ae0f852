// The selection of the task list: the flags the widget reports and the queries the frame's
// commands and enabling rules read from the selected rows.
#include "App/Core/TaskList/JobListModel.h"
#include "App/Core/TaskList/JobRowAccess.h"

#include "App/Core/Base/FrameMessages.h"

#include <algorithm>
#include <functional>

// A cached row list that is known and empty means no flag is set, so there is nothing to clear.
// Otherwise every flag goes to 0, and the empty list counts as known without a rescan.
void CRowSelection::ClearAll()
{
    if (m_bKnown && m_Rows.empty())
        return;
    std::fill(m_Flags.begin(), m_Flags.end(), 0);
    m_Rows.clear();
    m_bKnown = true;
}

void CRowSelection::Resize(size_t rows)
{
    // Shrinking can drop set flags, so the cached rows may name rows past the new end and must be
    // rebuilt. Growing only adds unset flags and leaves the cache right.
    if (rows < m_Flags.size())
        m_bKnown = false;
    m_Flags.resize(rows, 0);
}

const std::vector<int>& CRowSelection::Rows() const
{
    // The cache is rebuilt only when stale, by scanning the flags upward, so rows come back in
    // ascending order: flags 0,1,0,1 give {1, 3}.
    if (!m_bKnown) {
        m_Rows.clear();
        for (size_t i = 0; i < m_Flags.size(); ++i)
            if (m_Flags[i])
                m_Rows.push_back(static_cast<int>(i));
        m_bKnown = true;
    }
    return m_Rows;
}

// ----- selection

void CJobListModel::OnSelectionChanged(const std::vector<int>& selected, int changedRow)
{
    // The user's choice: the rows kept over a lost connection are not taken back over it.
    m_Kept = TaskPick{};
    // The selection is rebuilt from the widget's list, and rows outside the model's row count are
    // dropped rather than set.
    m_Selected.ClearAll();
    for (int row : selected)
        if (row >= 0 && row < GetRowCount())
            m_Selected.Set(static_cast<size_t>(row), true);
    // The focused row and the detail pane follow only on a modern generation, only when a row
    // changed, and only if that row ended up selected; deselecting a row leaves the focused row as
    // it was.
    if (!m_Generation.IsModern() || changedRow < 0 || !IsSelected(changedRow))
        return;
    // JobSelected goes out only when focus moves to another row and both the detail view and the
    // frame are attached. The detail kind is applied even when the row is unchanged.
    if (IsTaskListCategory() && changedRow != m_nSelectedRow) {
        m_nSelectedRow = changedRow;
        if (m_pDetail && m_pFrame)
            m_pFrame->JobSelected(changedRow, true);
    }
    ApplyDetailKind();
}

void CJobListModel::ApplyDetailKind()
{
    // Only a focused BT row of a 3.0 task list picks the pane. Type BT shows the BitTorrent pages
    // (0), type HTTP the HTTP/FTP page (1), and any other type leaves the pane as it is.
    if (!m_Generation.Is30() || !IsTaskListCategory() || m_nSelectedRow < 0 || !m_pDetail)
        return;
    const CJobBaseData* row = GetRow(m_nSelectedRow);
    if (!row || row->Kind() != JobRowKind::BT)
        return;
    const int32_t type = static_cast<const CBTJobData*>(row)->v.nType;
    if (type == TASK_TYPE_BT)
        m_pDetail->SetDetailKind(0);
    else if (type == TASK_TYPE_HTTP)
        m_pDetail->SetDetailKind(1);
}

bool CJobListModel::IsSelected(int row) const
{
    // Out-of-range rows read as unselected instead of indexing past the flags.
    return row >= 0 && row < GetRowCount() && m_Selected[static_cast<size_t>(row)];
}

std::vector<int> CJobListModel::GetSelectedRows() const { return m_Selected.Rows(); }

bool CJobListModel::OnRightButtonDown(int row)
{
    if (row < 0 || row >= GetRowCount())
        return false;
    const std::vector<int> selected = GetSelectedRows();
    // A right click inside a selection of two or more rows, or on the one selected row, keeps the
    // selection and returns false. With {3} selected, a click on row 5 makes the selection {5} and
    // returns true.
    if (selected.size() >= 2 || (selected.size() == 1 && selected[0] == row))
        return false;
    m_Selected.ClearAll();
    m_Selected.Set(static_cast<size_t>(row), true);
    // The widget is told first so it shows the row selected. OnSelectionChanged then takes the
    // usual path, which also drops the kept rows and may send JobSelected.
    if (m_pObserver)
        m_pObserver->OnSelectionSet({row});
    // The widget reports the new selection like any other; the row is the changed one.
    OnSelectionChanged({row}, row);
    return true;
}

void CJobListModel::NoteMoved(int taskId, bool up)
{
    // Only the lists whose rows are known by name move by place: the run list before 2.0 and the
    // 2.0 torrent lists.
    const auto movable = [&](const CJobBaseData* data) {
        return data &&
               (data->Kind() == JobRowKind::Run ||
                (data->Kind() == JobRowKind::BT && !static_cast<const CBTJobData*>(data)->bV3));
    };
    // The first movable row whose task id matches is taken as the one that moved.
    int moved = -1;
    for (int row = 0; row < GetRowCount() && moved < 0; ++row)
        if (movable(GetRow(row)) && RowTaskId(*GetRow(row)) == taskId)
            moved = row;
    if (moved < 0)
        return;
    // m_Source holds each row's place in the NAS's records, so the passed row is one place before
    // (up) or after (down). A row at place 7 moved up looks for the row at place 6; no such row
    // means nothing to do.
    const int passedPlace = m_Source[static_cast<size_t>(moved)] + (up ? -1 : 1);
    const auto placed = std::find(m_Source.begin(), m_Source.end(), passedPlace);
    if (placed == m_Source.end())
        return;
    const int passed = static_cast<int>(placed - m_Source.begin());
    if (!movable(GetRow(passed)) || !SameIdentity(*GetRow(moved), *GetRow(passed)))
        return;
    const auto at = [](int row) { return static_cast<size_t>(row); };
    const bool movedSelected = m_Selected[at(moved)];
    const bool passedSelected = m_Selected[at(passed)];
    // In the legacy run list and the modern all list, the two rows' selection flags trade places
    // and the focus follows its row. In any other list, both rows lose their selection, and the
    // focus is cleared if it was on either.
    const bool whole =
        m_Generation.IsLegacy() ? m_nCategory == TRVCAT_RUN : m_nCategory == TRVCAT_ALL;
    if (whole) {
        m_Selected.Set(at(moved), passedSelected);
        m_Selected.Set(at(passed), movedSelected);
        if (m_nSelectedRow == moved || m_nSelectedRow == passed)
            m_nSelectedRow = m_nSelectedRow == moved ? passed : moved;
    } else {
        m_Selected.Set(at(moved), false);
        m_Selected.Set(at(passed), false);
        if (m_nSelectedRow == moved || m_nSelectedRow == passed)
            m_nSelectedRow = -1;
    }
    // The widget is told only when one of the two rows was selected; otherwise no shown selection
    // changed.
    if (m_pObserver && (movedSelected || passedSelected))
        m_pObserver->OnSelectionSet(GetSelectedRows());
}

// Counting goes through Rows(), so a stale cache is rebuilt here.
int CJobListModel::GetSelectedCount() const { return static_cast<int>(m_Selected.Rows().size()); }

std::vector<SelTask_Info> CJobListModel::GetSelectedTasks(int category) const
{
    return TasksOfRows(GetSelectedRows(), category);
}

std::vector<SelTask_Info> CJobListModel::TasksOfRows(const std::vector<int>& rows,
                                                     int category) const
{
    std::vector<SelTask_Info> tasks;
    const bool legacy = m_Generation.IsLegacy();
    const bool newGen = m_Generation.IsModern();
    // Tasks come only from the legacy run-to-finished lists and the modern task, RSS, HTTP and
    // paused lists; any other category gives an empty result. The category tested is the caller's,
    // not the model's.
    const bool collects = (legacy && category >= TRVCAT_RUN && category <= TRVCAT_FINISHED) ||
                          (newGen && ((category >= TRVCAT_ALL && category <= TRVCAT_RSS) ||
                                      category == TRVCAT_HTTP || category == TRVCAT_PAUSED));
    if (!collects)
        return tasks;
    // Type and size texts are filled only for BT rows of a 3.0 task list.
    const bool v3Tasks = m_Generation.Is30() && IsTaskCategory(category);
    for (int row : rows) {
        const CJobBaseData* data = GetRow(row);
        if (!data)
            continue;
        // Search results are skipped, so the result can be shorter than `rows`.
        if (data->Kind() == JobRowKind::Search)
            continue;
        SelTask_Info info;
        info.nTaskId = RowTaskId(*data);
        info.strName = RowTaskName(*data);
        if (v3Tasks && data->Kind() == JobRowKind::BT) {
            const auto& r = static_cast<const CBTJobData&>(*data);
            info.strType = r.Type();
            info.strExtra = r.Size();
        }
        tasks.push_back(info);
    }
    return tasks;
}

std::vector<int> CJobListModel::GetSelectedTaskIds(int category) const
{
    std::vector<int> ids;
    const bool legacy = m_Generation.IsLegacy();
    const bool collects =
        (legacy && category >= TRVCAT_RUN && category <= TRVCAT_FINISHED) ||
        (m_Generation.IsModern() && ((category >= TRVCAT_ALL && category <= TRVCAT_RSS) ||
                                     category == TRVCAT_HTTP || category == TRVCAT_PAUSED));
    if (!collects)
        return ids;
    for (int row : GetSelectedRows()) {
        const CJobBaseData* data = GetRow(row);
        if (!data)
            continue;
        // A BT row is moved by its place in the list, the others by their id.
        if (data->Kind() == JobRowKind::BT)
            ids.push_back(static_cast<const CBTJobData*>(data)->nPosition);
        else if (data->Kind() != JobRowKind::Search)
            ids.push_back(RowTaskId(*data));
    }
    // Highest first: selected values {2, 7, 5} come back as {7, 5, 2}.
    std::sort(ids.begin(), ids.end(), std::greater<int>());
    return ids;
}

std::vector<const CJobBaseData*> CJobListModel::GetSelectedRowData() const
{
    std::vector<const CJobBaseData*> rows;
    const int c = m_nCategory;
    // Unlike the task queries, this reads the model's own category and also admits the BT search
    // list.
    const bool collects =
        (m_Generation.IsLegacy() && c >= TRVCAT_RUN && c <= TRVCAT_FINISHED) ||
        (m_Generation.IsModern() && ((c >= TRVCAT_ALL && c <= TRVCAT_RSS) || c == TRVCAT_HTTP ||
                                     c == TRVCAT_PAUSED || c == TRVCAT_BT_SEARCH));
    if (!collects)
        return rows;
    for (int row : GetSelectedRows())
        if (const CJobBaseData* data = GetRow(row))
            rows.push_back(data);
    return rows;
}

int CJobListModel::GetFocusedTaskId(int category, int row) const
{
    // Only the focused row gives an id; any other row, or a row out of range, gives -1.
    if (row != m_nSelectedRow || row < 0 || row >= GetRowCount())
        return -1;
    const CJobBaseData* data = GetRow(row);
    if (!data)
        return -1;
    // A legacy list gives the id only for run, pause or finish rows. A modern list gives it only
    // when the row kind fits the category: BT rows in task categories, RSS rows in RSS, HTTP rows
    // in HTTP.
    if (m_Generation.IsLegacy() && category >= TRVCAT_RUN && category <= TRVCAT_FINISHED) {
        return IsLegacyRow(data->Kind()) ? RowTaskId(*data) : -1;
    }
    if (!m_Generation.IsModern())
        return -1;
    const JobRowKind kind = data->Kind();
    if ((IsTaskCategory(category) && kind == JobRowKind::BT) ||
        (category == TRVCAT_RSS && kind == JobRowKind::Rss) ||
        (category == TRVCAT_HTTP && kind == JobRowKind::Http))
        return RowTaskId(*data);
    return -1;
}

int32_t CJobListModel::GetFocusedTaskType(int category, int row)
{
    // TASK_TYPE_BT is returned whenever the row is not the focused one, the NAS is not 3.0, or the
    // category lists no tasks.
    if (row != m_nSelectedRow || m_nSelectedRow < 0 || !m_Generation.Is30() ||
        !IsTaskCategory(category))
        return TASK_TYPE_BT;
    // A focus left past the end of a shorter list is dropped here, which is why the method is not
    // const.
    if (m_nSelectedRow >= GetRowCount()) {
        m_nSelectedRow = -1;
        return TASK_TYPE_BT;
    }
    const CJobBaseData* data = GetRow(m_nSelectedRow);
    if (data && data->Kind() == JobRowKind::BT)
        return static_cast<const CBTJobData*>(data)->v.nType;
    return TASK_TYPE_BT;
}

TaskListSelection CJobListModel::GetSelectionState() const
{
    TaskListSelection selection;
    selection.nSelected = GetSelectedCount();
    selection.nRowCount = GetRowCount();
    selection.nMaxPosition = GetMaxPosition();
    const int category = GetCategory();
    wxString source;
    selection.nTaskSource = GetSelectedTaskSource(source);
    const std::vector<SelTask_Info> tasks = GetSelectedTasks(category);
    const std::vector<int> rows = GetSelectedRows();
    // nFirstTaskId comes from the first collected task, and stays at its default when the category
    // collects none.
    if (!tasks.empty())
        selection.nFirstTaskId = tasks.front().nTaskId;
    for (size_t i = 0; i < rows.size(); ++i) {
        const CJobBaseData* data = GetRow(rows[i]);
        if (!data)
            continue;
        SelectedRowState state;
        // The guard keeps i within the collected tasks, which are none for a category that
        // collects none.
        if (i < tasks.size()) {
            state.nTaskId = tasks[i].nTaskId;
            state.strType = tasks[i].strType;
            state.strExtra = tasks[i].strExtra;
        }
        switch (data->Kind()) {
        case JobRowKind::BT: {
            const auto* r = static_cast<const CBTJobData*>(data);
            state.activity = r->activity;
            // A BT row counts as finished at a numeric progress of exactly 100; HTTP and run rows
            // compare their progress text with "100".
            state.bFinished = r->v.nProgress == 100;
            state.nPosition = r->nPosition;
            break;
        }
        case JobRowKind::Http: {
            const auto* r = static_cast<const CHttpJobData*>(data);
            state.activity = r->activity;
            // The NAS's own text, as the list shows it.
            state.bFinished = r->strProgress == wxS("100");
            // An HTTP row's position is its task id. Run, pause, finish and RSS rows use their
            // task id too, and a search row keeps the defaults.
            state.nPosition = r->nId;
            state.bHttp = true;
            break;
        }
        case JobRowKind::Run:
            state.nPosition = RowTaskId(*data);
            state.bFinished = static_cast<const CJobDownloadData*>(data)->strProgress == wxS("100");
            break;
        case JobRowKind::Pause:
        case JobRowKind::Finish:
        case JobRowKind::Rss: state.nPosition = RowTaskId(*data); break;
        case JobRowKind::Search: break;
        }
        selection.rows.push_back(state);
    }
    return selection;
}

int CJobListModel::GetSelectedTaskSource(wxString& text) const
{
    const std::vector<int> selected = GetSelectedRows();
    if (selected.empty())
        return 0;
    // Only the first selected row is classified, by its lowercased name; an RSS or search row
    // gives an empty text and source 0.
    const CJobBaseData* data = GetRow(selected.front());
    wxString name;
    // A feed's title names no source.
    if (data && data->Kind() != JobRowKind::Rss)
        name = RowTaskName(*data);
    text = name.Lower();
    if (text.Find(wxS(".torrent")) != wxNOT_FOUND)
        return 1;
    if (text.StartsWith(wxS("http://")))
        return 2;
    if (text.StartsWith(wxS("ftp://")))
        return 3;
    return 0;
}
