#pragma once
// Building the task list's rows from the NAS model's records at a refresh, taking again the rows
// of the previous refresh whose records did not change (CJobRowReuse, JobRowReuse.cpp).
#include "App/Core/TaskList/JobRowData.h"

#include "Common/NasGeneration.h"
#include "Common/TaskInfoArray.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

// What makes a task row of 2.0 or 3.0 the same task from one poll to the next: a 3.0 row's task
// id and type, a 2.0 row's position and name. The name is not owned.
struct BTRowIdentity {
    bool bV3 = false;
    int nNumber = -1;
    int nTypeCode = 0;                    // 3.0: as CBTJobData::TypeCode
    const CInternedText* pName = nullptr; // 2.0
};

// The rows of the previous refresh by record digest, for the builders to take again; and
// objects of rows that no list holds any more, for the builders to build new rows into.
class CJobRowReuse {
public:
    void Add(const JobRowPtr& row);
    // The row built from a record of this digest, taken out; null when none.
    JobRowPtr Take(uint64_t hash);
    bool IsEmpty() const { return m_Rows.empty(); }

    // Only an object nothing else holds is kept (a task row of 2.0 or 3.0: the kind built into
    // again).
    void AddSpare(JobRowPtr&& row);
    // A spare task row to be filled whole; null when none is left.
    std::shared_ptr<CBTJobData> TakeSpareBT();

    // A row the list shows now and nothing else holds: a task whose record changed is built into
    // it again in place, so a list whose tasks all move allocates no new rows.
    void AddCurrent(const JobRowPtr& row);
    // The shown row of this task, not yet taken; null when none.
    std::shared_ptr<CBTJobData> TakeCurrentBT(const BTRowIdentity& identity);
    // A shown row was built again in place as the built rows' `buildIndex`th; shownChanged when
    // a text or value it shows changed.
    void NoteRebuilt(CJobBaseData& row, size_t buildIndex, bool shownChanged);

    // The shown rows in the order the previous refresh built them (call Add and AddCurrent for
    // none of them). Most polls keep every task in its place: a record is matched with the row
    // built at its own place, and only from the first record that does not match are the
    // remaining rows looked up by digest and identity. `rows` is read, not copied: it must stay
    // as it is while rows are taken.
    void AddInBuildOrder(const JobRows& rows, const std::vector<int>& buildIndex);
    // The previous refresh's row for this record: the one of the same digest as it is
    // (`sameRecord` true), else (with an identity) the shown row of the same task to build again
    // in place; null when none.
    JobRowPtr TakeFor(uint64_t hash, const BTRowIdentity* identity, bool& sameRecord);
    // How many rows were looked up by digest or identity since the first record that did not
    // match its place (0 when every record matched).
    int LookedUpCount() const { return m_nLookedUp; }
    // Whether the row was built again in place by this refresh.
    bool WasRebuilt(const CJobBaseData& row) const { return row.nRebuiltBy == m_nSerial; }
    // Whether the row built as the `buildIndex`th was built again in place and shows a change.
    // Kept beside the rows, not in them: a list whose ten thousand tasks all moved reads it for
    // every row, and reading each row object once more costs more than the rest of that pass.
    bool ShowsChange(size_t buildIndex) const
    {
        return buildIndex < m_ShowsChange.size() && m_ShowsChange[buildIndex];
    }
    // The row that TakeFor will match against `ahead` records from now, when it is known: the
    // builder asks for it early, so that memory has it at hand when its turn comes.
    const CJobBaseData* PlacedAhead(size_t ahead) const
    {
        const size_t at = m_nNextPlaced + ahead;
        return at < m_PlacedAt.size() ? (*m_pPlaced)[m_PlacedAt[at]].get() : nullptr;
    }

private:
    std::unordered_map<uint64_t, JobRowPtr> m_Rows;
    std::vector<std::shared_ptr<CBTJobData>> m_Spare;
    std::unordered_map<uint64_t, std::shared_ptr<CBTJobData>> m_Current;
    // The shown rows (AddInBuildOrder) and, for each place of the previous build, the index of
    // its row there. Each row is read only when its record's turn comes: the record then touches
    // it anyway, where a pass that copied every row first reached into ten thousand rows once
    // more.
    const JobRows* m_pPlaced = nullptr;
    std::vector<size_t> m_PlacedAt;
    std::vector<bool> m_ShowsChange;
    size_t m_nNextPlaced = 0;
    int m_nLookedUp = 0;
    void AddRemainingByKey();
    // Tells this refresh's rebuilt rows from those of earlier ones.
    const uint64_t m_nSerial;

public:
    CJobRowReuse();
};

// Row builders: append one new row per record, in record order. `maxPosition` is the largest
// task position seen (used by the priority menu items).
// With `reuse`, a record whose digest matches a row of the previous refresh takes that row.
void BuildLegacyRows(int category, const CTaskInfoArray& tasks, JobRows& rows,
                     CJobRowReuse* reuse = nullptr);
void BuildV2Rows(int& maxPosition, int category, const CTaskInfoArray& tasks, JobRows& rows,
                 CJobRowReuse* reuse = nullptr);
void BuildV3Rows(int& maxPosition, int category, const CTaskInfoArray& tasks, JobRows& rows,
                 CJobRowReuse* reuse = nullptr);
// Sets maxPosition to 0, then builds by generation (none for an unknown one).
void BuildRowsByGeneration(const CTaskInfoArray& tasks, int& maxPosition, int category,
                           JobRows& rows, NasGeneration generation, CJobRowReuse* reuse = nullptr);
// Items of the feed at `feedIndex`, or of every feed for -1.
void BuildRssRows(JobRows& rows, const CTaskInfoArray& tasks, int feedIndex);
void BuildSearchRows(const CTaskInfoArray& tasks, JobRows& rows);
