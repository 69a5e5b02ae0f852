#include "App/Core/TaskList/JobListModel.h"
#include "App/Core/TaskList/JobRowAccess.h"
#include "App/Core/TaskList/JobRowBuild.h"

#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/GuiStrings.h"

#include <wx/translation.h>

#include <algorithm>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

struct CJobListModel::SelectionMemo {
    // The remembered rows, and the rows that share their identities, keep the texts the
    // identities look at alive.
    std::vector<JobRowPtr> keep;
    // The identities of the remembered rows, unnumbered, and the selected rows' numbered ones.
    RowIdentitySet counted;
    RowIdentitySet selected;
    // How many rows shared each of those identities.
    RowIdentityCounts shared;
    bool bAnnounced = false;
    RowIdentity announced;
};

// ----- rows

const CJobBaseData* CJobListModel::GetRow(int row) const
{
    return row >= 0 && row < GetRowCount() ? m_Rows[static_cast<size_t>(row)].get() : nullptr;
}

wxString CJobListModel::GetCellText(int row, int column) const
{
    const CJobBaseData* data = GetRow(row);
    return data && column >= 0 && column < static_cast<int>(m_Columns.size())
               ? CellText(*data, column)
               : wxString();
}

int CJobListModel::GetCellImage(int row, int column) const
{
    const CJobBaseData* data = GetRow(row);
    return data ? CellImage(*data, column) : -1;
}

bool CJobListModel::IsTaskListCategory() const { return IsTaskCategory(m_nCategory); }

CJobListModel::SelectionMemo CJobListModel::RememberSelection() const
{
    SelectionMemo memo;
    const bool announced = m_nSelectedRow >= 0 && m_nSelectedRow < GetRowCount() &&
                           m_Rows[static_cast<size_t>(m_nSelectedRow)];
    std::vector<int> rows = m_Selected.Rows();
    if (announced)
        rows.push_back(m_nSelectedRow);
    for (int row : rows)
        if (const JobRowPtr& data = m_Rows[static_cast<size_t>(row)]) {
            memo.keep.push_back(data);
            memo.counted.insert(IdentityOf(*data));
        }
    if (memo.counted.empty())
        return memo;
    for (const auto& [i, id] : NumberRows(m_Rows, m_Source, memo.counted, memo.shared)) {
        // The counts' identities look at the texts of whichever row came first.
        if (!m_Selected[i])
            memo.keep.push_back(m_Rows[i]);
        if (m_Selected[i])
            memo.selected.insert(id);
        if (announced && static_cast<int>(i) == m_nSelectedRow) {
            memo.bAnnounced = true;
            memo.announced = id;
        }
    }
    return memo;
}

std::vector<int> CJobListModel::RowsOf(const SelectionMemo& memo, int* announced) const
{
    std::vector<int> rows;
    if (announced)
        *announced = -1;
    if (memo.counted.empty())
        return rows;
    RowIdentityCounts shared;
    const auto numbered = NumberRows(m_Rows, m_Source, memo.counted, shared);
    for (const auto& [i, id] : numbered) {
        // A task of a name several share has left or come: which of them is which is no longer
        // known, and a wrong guess would have a command act on another task. None of them stays
        // selected.
        const RowIdentity all = Unnumbered(id);
        const auto before = memo.shared.find(all);
        if (before == memo.shared.end() || before->second != shared[all])
            continue;
        if (memo.selected.count(id))
            rows.push_back(static_cast<int>(i));
        if (announced && memo.bAnnounced && id == memo.announced)
            *announced = static_cast<int>(i);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool CJobListModel::RestoreSelection(const SelectionMemo& memo)
{
    int announced = -1;
    const std::vector<int> rows = RowsOf(memo, &announced);
    bool changed = false;
    auto next = rows.begin();
    for (size_t i = 0; i < m_Rows.size(); ++i) {
        const bool flag = next != rows.end() && *next == static_cast<int>(i);
        if (flag)
            ++next;
        changed |= m_Selected[i] != flag;
        m_Selected.Set(i, flag);
    }
    if (m_nSelectedRow >= 0)
        m_nSelectedRow = announced;
    return changed;
}

CJobListModel::TaskPick CJobListModel::PickSelection() const
{
    TaskPick pick;
    pick.pList = this;
    pick.nCategory = m_nCategory;
    pick.generation = m_Generation;
    pick.nCount = GetSelectedCount();
    pick.memo = std::make_shared<const SelectionMemo>(RememberSelection());
    return pick;
}

std::vector<int> CJobListModel::PickedRows(const TaskPick& pick) const
{
    if (pick.pList != this || pick.nCategory != m_nCategory || pick.generation != m_Generation ||
        !pick.memo)
        return {};
    return RowsOf(*pick.memo, nullptr);
}

void CJobListModel::RemoveVanishedRows(const JobRows& fresh, JobRefreshStats& stats)
{
    // One pass: each fresh row can keep one existing row of its identity; rows beyond that and
    // rows of tasks that are gone are deleted, so two rows of one identity cannot stall it.
    // Most polls keep every task in its place: then nothing is removed.
    if (m_Rows.size() == fresh.size()) {
        size_t i = 0;
        for (; i < m_Rows.size(); ++i)
            if (!m_Rows[i] || !fresh[i] ||
                (m_Rows[i] != fresh[i] && !(IdentityOf(*m_Rows[i]) == IdentityOf(*fresh[i]))))
                break;
        if (i == m_Rows.size())
            return;
    }
    std::unordered_map<RowIdentity, int, RowIdentityHash> wanted;
    wanted.reserve(fresh.size());
    for (const auto& row : fresh)
        if (row)
            ++wanted[IdentityOf(*row)];
    size_t kept = 0;
    for (size_t i = 0; i < m_Rows.size(); ++i) {
        bool keep = false;
        if (m_Rows[i]) {
            auto it = wanted.find(IdentityOf(*m_Rows[i]));
            if (it != wanted.end() && it->second > 0) {
                --it->second;
                keep = true;
            }
        }
        if (keep) {
            if (kept != i) {
                m_Rows[kept] = std::move(m_Rows[i]);
                m_Selected.Set(kept, m_Selected[i]);
                m_Source[kept] = m_Source[i];
            }
            ++kept;
            continue;
        }
        const int removedAt = static_cast<int>(kept);
        const int original = static_cast<int>(i);
        if (original == m_nSelectedRow)
            m_nSelectedRow = -1;
        else if (m_nSelectedRow > original)
            --m_nSelectedRow;
        ++stats.nDeleted;
        if (m_pObserver)
            m_pObserver->OnRowDeleted(removedAt);
    }
    m_Rows.resize(kept);
    m_Selected.Resize(kept);
    m_Source.resize(kept);
}

JobRefreshStats CJobListModel::Refresh(const JobListRefresh& args)
{
    JobRefreshStats stats;
    m_Generation = args.generation;
    m_strNas = args.strNas;
    m_bPrioritySupported = args.bPrioritySupported;
    m_nShareAccess = args.nShareAccess;

    const int category = args.nCategory;
    const bool rebuild = category != m_nCategory;
    // The task lists of 2.0 and 3.0 say when they hold what they held at the last refresh.
    const bool taskLists = m_Generation.IsModern() && category >= 1 && category <= 12 &&
                           category != 7 && category != TRVCAT_RSS && category != TRVCAT_BT_SEARCH;
    const uint64_t record = taskLists && args.pTasks ? args.pTasks->RecordDigest() : 0;
    const uint64_t texts = taskLists ? RowTextsDigest() : 0;
    if (!rebuild && record && args.pTasks == m_pBuiltFrom && record == m_nBuiltRecord &&
        texts == m_nBuiltTexts) {
        FinishRefresh(args);
        return stats;
    }
    // Task rows make their status texts when they are drawn and sorted: in another language every
    // row shows another text though none of its values changed.
    const bool textsChanged = !rebuild && texts && m_nBuiltTexts && texts != m_nBuiltTexts;
    if (textsChanged)
        for (const JobRowPtr& row : m_Rows)
            if (row)
                row->nKeyTag = -2;
    // The selection is remembered of the rows as they were shown, before the build may build a
    // row of another task into one of them; the memo holds the selected rows, so none of those is.
    SelectionMemo memo;
    const bool anySelection = m_nSelectedRow >= 0 || m_Selected.Any();
    if (!rebuild && anySelection)
        memo = RememberSelection();
    JobRows fresh;
    CJobRowReuse reuse;
    if (args.pTasks) {
        if (category == TRVCAT_RSS) {
            BuildRssRows(fresh, *args.pTasks, args.nFeedIndex);
        } else if (category == TRVCAT_BT_SEARCH) {
            BuildSearchRows(*args.pTasks, fresh);
        } else if (category >= 1 && category <= 12 && category != 7) {
            // The rows of records that did not change since the last refresh are taken as they
            // are: a poll of 10,000 unchanged tasks formats nothing.
            if (!rebuild)
                reuse.AddInBuildOrder(m_Rows, m_Source);
            for (JobRowPtr& row : m_Spare)
                reuse.AddSpare(std::move(row));
            m_Spare.clear();
            BuildRowsByGeneration(*args.pTasks, m_nMaxPosition, category, fresh, m_Generation,
                                  &reuse);
            stats.nLookedUp = reuse.LookedUpCount();
        }
    }

    m_nCategory = category;

    std::vector<int> source;
    SortRows(fresh, m_Sort, source);

    if (rebuild) {
        BuildColumns();
        stats.bColumnsRebuilt = true;
    }

    if (!rebuild && (m_Rows.size() > fresh.size() || !fresh.empty()))
        RemoveVanishedRows(fresh, stats);

    // Lay the fresh rows over the kept ones position by position; a row is touched only when
    // something it shows changed.
    const size_t common = std::min(m_Rows.size(), fresh.size());
    for (size_t i = 0; i < common; ++i) {
        m_Source[i] = source[i];
        if (!fresh[i])
            continue;
        if (m_Rows[i] == fresh[i]) {
            // The same row, built again in place when its record changed.
            if (reuse.ShowsChange(static_cast<size_t>(source[i]))) {
                ++stats.nChanged;
                if (!rebuild && m_pObserver)
                    m_pObserver->OnRowChanged(static_cast<int>(i));
            }
            continue;
        }
        // A row built again in place no longer holds what this place showed.
        if (m_Rows[i] && !reuse.WasRebuilt(*m_Rows[i]) && m_Rows[i]->IsEqualBase(*fresh[i])) {
            // Equal as shown: the row stays, and answers for the new record next time.
            m_Rows[i]->nSourceHash = fresh[i]->nSourceHash;
            continue;
        }
        // The replaced row's object is built into by the next refresh.
        m_Spare.push_back(std::exchange(m_Rows[i], fresh[i]));
        ++stats.nChanged;
        if (!rebuild && m_pObserver)
            m_pObserver->OnRowChanged(static_cast<int>(i));
    }
    const size_t first = m_Rows.size();
    for (size_t i = common; i < fresh.size(); ++i) {
        m_Rows.push_back(std::move(fresh[i]));
        m_Selected.Append();
        m_Source.push_back(source[i]);
    }
    stats.nAppended = static_cast<int>(m_Rows.size() - first);

    if (rebuild) {
        if (m_pObserver)
            m_pObserver->OnColumnsRebuilt();
    } else {
        if (stats.nAppended && m_pObserver)
            m_pObserver->OnRowsAppended(static_cast<int>(first), stats.nAppended);
        // After deletions the widget's own bookkeeping of selected rows is not trusted: it is
        // told the rows of the selected tasks again.
        if (anySelection && (RestoreSelection(memo) || stats.nDeleted > 0) && m_pObserver)
            m_pObserver->OnSelectionSet(GetSelectedRows());
        if (textsChanged && m_pObserver)
            m_pObserver->OnRowsReordered();
    }
    if (m_Kept.memo && !m_Rows.empty())
        TakeBackKeptRows();

    m_pBuiltFrom = args.pTasks;
    m_nBuiltRecord = record;
    m_nBuiltTexts = texts;
    FinishRefresh(args);
    return stats;
}

void CJobListModel::FinishRefresh(const JobListRefresh& args)
{
    if (m_Generation.IsModern()) {
        if (IsTaskListCategory())
            ReannounceSelection();
        if (m_pObserver)
            m_pObserver->OnSingleSelection(m_Generation.Is30() && m_nCategory == TRVCAT_BT_SEARCH);
    }
    AnnounceCompletions(args);
}

void CJobListModel::BuildColumns()
{
    m_Sort = JobSortState{};
    m_pBuiltFrom = nullptr;
    m_Rows.clear();
    m_Selected.Clear();
    m_Source.clear();
    m_nSelectedRow = -1;
    m_Columns = ReadColumnWidths(m_pSettings, m_nCategory, m_Generation,
                                 m_ColumnFit.measure ? &m_ColumnFit : nullptr);
}

void CJobListModel::TakeBackKeptRows()
{
    // Only the list they were of takes them: the list of another NAS, category or generation
    // leaves them kept.
    if (m_Kept.strNas != m_strNas || m_Kept.nCategory != m_nCategory ||
        m_Kept.generation != m_Generation)
        return;
    int announced = -1;
    const std::vector<int> rows = RowsOf(*m_Kept.memo, &announced);
    m_Kept = TaskPick{};
    m_Selected.ClearAll();
    for (int row : rows)
        m_Selected.Set(static_cast<size_t>(row), true);
    m_nSelectedRow = announced;
    if (m_pObserver)
        m_pObserver->OnSelectionSet(GetSelectedRows());
    // The detail pane shows the task again, as after the user's own choice.
    if (announced >= 0 && m_pDetail && m_pFrame)
        m_pFrame->JobSelected(announced, true);
    ApplyDetailKind();
}

void CJobListModel::Clear()
{
    if (m_nCategory != 0 && m_Selected.Any()) {
        m_Kept = PickSelection();
        m_Kept.strNas = m_strNas;
    }
    m_pBuiltFrom = nullptr;
    m_Rows.clear();
    m_Spare.clear();
    m_Selected.Clear();
    m_Source.clear();
    if (m_pDetail)
        m_pDetail->ClearDetails();
    m_Columns.clear();
    m_nSelectedRow = -1;
    m_nCategory = 0;
    if (m_pObserver)
        m_pObserver->OnCleared();
}

void CJobListModel::ReannounceSelection()
{
    if (!m_pFrame)
        return;
    if (m_nSelectedRow >= 0 && IsSelected(m_nSelectedRow)) {
        if (++m_nReannounceCount > 10) {
            m_nReannounceCount = 0;
            m_pFrame->JobSelected(m_nSelectedRow, false);
        }
        return;
    }
    m_pFrame->JobSelected(m_nSelectedRow, false);
}

void CJobListModel::AnnounceCompletions(const JobListRefresh& args)
{
    if (!args.pTasks)
        return;
    const CTaskInfoArray& tasks = *args.pTasks;
    std::set<int>& announced = m_Announced[args.strNasKey];
    if (!tasks.m_nNewCompletion) {
        // The next completion flag compares with a fresh list of completed tasks, which holds
        // every task announced so far.
        announced.clear();
        return;
    }
    // The flag stays set until the next poll changes the count again, and the tree refreshes
    // the list more often than that: each task is announced once.
    int count = 0;
    wxString text;
    if (m_Generation.IsModern()) {
        for (int i = 0; i < tasks.GetBTTaskCount(BT_LIST_COMPLETED); ++i) {
            const CompactBTTask* t = tasks.GetBTTask(i, BT_LIST_COMPLETED);
            const int id = t ? static_cast<int>(t->ID) : -1;
            if (!t || tasks.m_PrevCompletedIds.count(id) || !announced.insert(id).second)
                continue;
            ++count;
            text = GetRecordText(t->Name) + _(" download completed");
        }
    } else {
        for (int i = 0; i < tasks.GetFinishCount(); ++i) {
            const tagTaskInfo_Finish* t = tasks.GetFinishTask(i);
            const int id = t ? static_cast<int>(t->nId) : -1;
            if (!t || tasks.m_PrevCompletedIds.count(id) || !announced.insert(id).second)
                continue;
            ++count;
            text = GuiString(IDS_JOB_DOWNLOAD_IS_COMPLETE);
            text.Replace(wxS("%s"), GetRecordText(t->szName), false);
        }
    }
    if (count && m_pFrame)
        m_pFrame->DownloadCompleted(text, count);
}

// ----- columns and sorting

wxString CJobListModel::GetHeading(int column) const
{
    if (column < 0 || column >= static_cast<int>(m_Columns.size()))
        return wxString();
    return HeadingText(m_Columns[static_cast<size_t>(column)], m_Sort.nSortOrder,
                       column == m_Sort.nSortColumn);
}

void CJobListModel::OnColumnClick(int column)
{
    if (GetColumnCount(m_nCategory, m_Generation) != -1)
        StepSortState(m_Sort, column);
    const SelectionMemo memo = RememberSelection();
    SortRows(m_Rows, m_Sort, m_Source);
    RestoreSelection(memo);
    if (m_pObserver) {
        m_pObserver->OnRowsReordered();
        m_pObserver->OnSelectionSet(GetSelectedRows());
    }
}

// ----- context menus

ListMenuFacts CJobListModel::ContextMenuFacts() const
{
    const std::vector<int> selected = GetSelectedRows();
    ListMenuFacts facts;
    facts.generation = m_Generation;
    facts.nCategory = m_nCategory;
    facts.nSelected = static_cast<int>(selected.size());
    facts.bFolder = m_nShareAccess == 0;
    facts.bPriorities = m_bPrioritySupported != 0;
    for (int row : selected) {
        const CJobBaseData* data = GetRow(row);
        const JobActivity activity = ActivityOf(data);
        (activity == JobActivity::Paused ? facts.bPaused : facts.bRunning) = true;
        facts.bTransferring |= activity == JobActivity::Transferring;
        if (data && data->Kind() == JobRowKind::BT &&
            static_cast<const CBTJobData*>(data)->v.nProgress != 100)
            facts.bUnfinishedTorrent = true;
    }
    wxString source;
    facts.bTorrent = GetSelectedTaskSource(source) == 1;

    if (m_Generation.Is30()) {
        // A torrent's place in the NAS's queue; 500 and beyond are not queued.
        const CJobBaseData* only = selected.size() == 1 ? GetRow(selected.front()) : nullptr;
        if (!only || only->Kind() != JobRowKind::BT)
            return facts;
        const int position = static_cast<const CBTJobData*>(only)->nPosition;
        facts.bQueued = position < 500;
        facts.bRaise = position > 0;
        const CJobBaseData* atPosition = GetRow(position);
        facts.bLower = position < GetRowCount() - 1 && atPosition &&
                       atPosition->Kind() == JobRowKind::BT &&
                       static_cast<const CBTJobData*>(atPosition)->nPosition < m_nMaxPosition;
        return facts;
    }
    const int last = GetRowCount() - 1;
    for (int id : GetSelectedTaskIds(m_nCategory)) {
        facts.bRaise |= id > 0;
        facts.bLower |= id < last;
    }
    return facts;
}

// ----- detail hand-over

void CJobListModel::ShowBTTaskDetail(const CBTJobDetail& detail)
{
    if (!m_Generation.IsModern() || !m_pDetail)
        return;
    if (m_nSelectedRow != -1 && !IsSelected(m_nSelectedRow))
        return;
    if (IsTaskListCategory() && detail.nTaskId != -1)
        m_pDetail->ShowBTDetail(&detail);
    else
        m_pDetail->ShowBTDetail(nullptr);
}

void CJobListModel::ShowHttpTaskDetail(const CompactBTTask* task)
{
    if (!m_Generation.Is30() || !m_pDetail || !IsSelected(m_nSelectedRow))
        return;
    if (IsTaskListCategory() && task)
        m_pDetail->ShowHttpTask(*task);
    else
        m_pDetail->ShowBTDetail(nullptr);
}
