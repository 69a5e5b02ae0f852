#pragma once
// The task list without its widget: the rows of one category of the NAS the server tree shows,
// their refresh from each poll, the sort state, the selection (kept by task identity across
// refreshes), the selection queries the frame's commands use, the context menu of each
// generation and category, the hand-over of a selected task's details and the announcement of
// completed downloads.
//
// The widget view is a virtual list over these rows: it asks for the cells it draws and is told
// exactly which rows changed, so a poll that changes nothing redraws nothing.
#include "App/Core/Base/CommandIds.h"
#include "App/Core/Base/ContextMenuFacts.h"
#include "App/Core/Base/MenuItem.h"
#include "App/Core/TaskList/JobColumns.h"
#include "App/Core/TaskList/JobListRefresh.h"
#include "App/Core/TaskList/JobListViews.h"
#include "App/Core/TaskList/JobRowData.h"
#include "App/Core/TaskList/JobSort.h"

#include <wx/string.h>

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class CMorvaneRegistry;

// One selection flag per row, with the selected rows kept ready: the enabling rules ask for
// them many times between two changes, and a list of 10,000 rows is not scanned for each.
class CRowSelection {
public:
    size_t size() const { return m_Flags.size(); }
    bool operator[](size_t row) const { return m_Flags[row] != 0; }
    void Set(size_t row, bool selected)
    {
        if ((m_Flags[row] != 0) != selected) {
            m_Flags[row] = selected ? 1 : 0;
            m_bKnown = false;
        }
    }
    void ClearAll();
    void Resize(size_t rows);
    void Append() { m_Flags.push_back(0); }
    void Clear()
    {
        m_Flags.clear();
        m_Rows.clear();
        m_bKnown = true;
    }
    // The selected rows in ascending order.
    const std::vector<int>& Rows() const;
    bool Any() const { return !Rows().empty(); }

private:
    std::vector<uint8_t> m_Flags;
    mutable std::vector<int> m_Rows;
    mutable bool m_bKnown = true;
};

class CJobListModel {
public:
    CJobListModel() = default;
    CJobListModel(const CJobListModel&) = delete;
    CJobListModel& operator=(const CJobListModel&) = delete;

    void SetObserver(IJobListObserver* observer) { m_pObserver = observer; }
    void SetFrame(IJobListFrame* frame) { m_pFrame = frame; }
    // Only the 2.0/3.0 list frame attaches one.
    void SetDetailView(IJobDetailView* detail) { m_pDetail = detail; }
    IJobDetailView* GetDetailView() const { return m_pDetail; }
    // Where the column widths are read from; none gives the default widths.
    void SetSettings(const CMorvaneRegistry* settings) { m_pSettings = settings; }
    // How columns without a stored width are sized to the view's font.
    void SetColumnFit(ColumnFit fit) { m_ColumnFit = std::move(fit); }

    // ----- rows
    JobRefreshStats Refresh(const JobListRefresh& args);
    // Empties the list. Its selected rows are kept, as the server tree keeps its selected item
    // over a lost connection: the next refresh of the same NAS, category and generation that
    // shows rows selects those tasks again, unless the user selected rows meanwhile.
    void Clear();
    int GetRowCount() const { return static_cast<int>(m_Rows.size()); }
    const CJobBaseData* GetRow(int row) const;
    wxString GetCellText(int row, int column) const;
    int GetCellImage(int row, int column) const;

    // ----- columns
    const std::vector<JobColumn>& GetColumns() const { return m_Columns; }
    wxString GetHeading(int column) const;
    std::vector<int> GetDisplayOrder() const { return DisplayOrder(m_nCategory, m_Generation); }
    // A click on a heading: steps the sort state and sorts the rows shown.
    void OnColumnClick(int column);

    // ----- selection, as the widget reports it
    // The rows now selected; `changedRow` is the row whose selection the user just changed (the
    // current row), -1 when unknown.
    void OnSelectionChanged(const std::vector<int>& selected, int changedRow);
    bool IsSelected(int row) const;
    std::vector<int> GetSelectedRows() const;
    // Right button down on a row (-1 for none): may move the selection to that row (told to the
    // observer); true when it changed.
    bool OnRightButtonDown(int row);
    // The context menu for the current selection; empty when none is shown.
    // What the context menu (TaskListMenu) reads of the list and its selected rows.
    ListMenuFacts ContextMenuFacts() const;

    // ----- selection queries
    int GetSelectedCount() const;
    std::vector<SelTask_Info> GetSelectedTasks(int category) const;

private:
    struct SelectionMemo;

public:
    // The tasks of the selected rows when a command was chosen. A command that asks the user
    // first finds them again afterwards among the rows polls have built meanwhile: it acts on
    // those tasks, with the numbers they have now, whatever the selection has become.
    // A pick outlives the list's rows (a reconnect empties and rebuilds them) but not another
    // category or generation.
    struct TaskPick {
        const CJobListModel* pList = nullptr;
        int nCategory = 0;
        NasGeneration generation;
        int nCount = 0; // rows selected when picked
        std::shared_ptr<const SelectionMemo> memo;
        // The NAS the rows were of, as the command that picked them names it (host empty: not
        // named).
        wxString strHost;
        int nPort = 0;
        wxString strNas;
        // The picked tasks' names, as the user is told them when they are gone.
        wxString strNames;
    };
    TaskPick PickSelection() const;
    // The rows of the picked tasks still shown; none once the list shows another category.
    std::vector<int> PickedRows(const TaskPick& pick) const;
    std::vector<SelTask_Info> GetPickedTasks(const TaskPick& pick, int category) const
    {
        return TasksOfRows(PickedRows(pick), category);
    }
    // A task the user moved up or down one place in the NAS's list, named by the number the move
    // sent: when it passed a task that its row cannot be told from (same name, size and start
    // time), the two swap their selection, so the selection goes with the task the user chose
    // whether the rows show the list before or after the move. In a list that shows only some of
    // the NAS's tasks, where the task it passed may be one not shown, which is which is not
    // known: neither stays selected.
    void NoteMoved(int taskId, bool up);
    std::vector<int> GetSelectedTaskIds(int category) const;
    std::vector<const CJobBaseData*> GetSelectedRowData() const;
    int GetFocusedTaskId(int category, int row) const;
    int32_t GetFocusedTaskType(int category, int row);
    // 1 torrent, 2 http link, 3 ftp link, 0 otherwise; `text` the first selected name in lower
    // case.
    int GetSelectedTaskSource(wxString& text) const;
    // The selection as the enabling rules read it.
    TaskListSelection GetSelectionState() const;

    // ----- detail hand-over (from the server tree)
    void ShowBTTaskDetail(const CBTJobDetail& detail);
    void ShowHttpTaskDetail(const CompactBTTask* task);

    // ----- state
    NasGeneration GetGeneration() const { return m_Generation; }
    int GetCategory() const { return m_nCategory; }
    int GetSelectedRow() const { return m_nSelectedRow; }
    int GetMaxPosition() const { return m_nMaxPosition; }
    int GetShareAccess() const { return m_nShareAccess; }
    int GetPrioritySupported() const { return m_bPrioritySupported; }
    const JobSortState& GetSortState() const { return m_Sort; }

private:
    bool IsTaskListCategory() const;
    void BuildColumns();
    void RemoveVanishedRows(const JobRows& fresh, JobRefreshStats& stats);
    void ReannounceSelection();
    // What every refresh does after the rows, whether it built them or found them current.
    void FinishRefresh(const JobListRefresh& args);
    void AnnounceCompletions(const JobListRefresh& args);
    void ApplyDetailKind();
    std::vector<SelTask_Info> TasksOfRows(const std::vector<int>& rows, int category) const;
    SelectionMemo RememberSelection() const;
    // The rows of the remembered tasks, ascending, and (`announced`) the announced one's (-1:
    // none).
    std::vector<int> RowsOf(const SelectionMemo& memo, int* announced) const;
    // Selects the rows of the remembered tasks again; true when the flags changed.
    bool RestoreSelection(const SelectionMemo& memo);
    // Selects the rows the last Clear kept, when this refresh shows them.
    void TakeBackKeptRows();

    IJobListObserver* m_pObserver = nullptr;
    IJobListFrame* m_pFrame = nullptr;
    IJobDetailView* m_pDetail = nullptr;
    const CMorvaneRegistry* m_pSettings = nullptr;
    ColumnFit m_ColumnFit;

    int m_nMaxPosition = 0;
    NasGeneration m_Generation;
    int m_bPrioritySupported = 0;
    int m_nShareAccess = -1;
    int m_nCategory = 0;
    JobSortState m_Sort;
    int m_nSelectedRow = -1;
    int m_nReannounceCount = 0;

    // What the rows were last built from: the task lists, the digest of the state record they
    // held (0: unknown) and of the row texts. A refresh from the same lists with the same
    // digests builds nothing: the rows already show those tasks.
    const CTaskInfoArray* m_pBuiltFrom = nullptr;
    uint64_t m_nBuiltRecord = 0;
    uint64_t m_nBuiltTexts = 0;

    std::vector<JobColumn> m_Columns;
    JobRows m_Rows;
    // Rows the last refresh replaced, whose objects the next one builds its new rows into.
    JobRows m_Spare;
    CRowSelection m_Selected;
    std::vector<int> m_Source; // each row's place in the NAS's records
    // Per NAS, the completed tasks already announced since its completion flag was last set.
    std::map<wxString, std::set<int>> m_Announced;
    // The NAS the rows are of (JobListRefresh::strNas), and the selection Clear kept (no memo:
    // none).
    wxString m_strNas;
    TaskPick m_Kept;
};
