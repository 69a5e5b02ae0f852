// The task list model's refreshes: they touch only what changed, rebuild and resort what a change
// reaches and show what a fresh list shows; a vanished task takes its row, and the selection
// follows its task. Rows matched by identity and the selection have JobListModelSelectionTest.cpp,
// the commands and menus of a row JobListModelMenusTest.cpp.
#include "App/Core/TaskList/JobListModel.h"
#include "App/Core/Base/FrameMessages.h"
#include "tests/app/JobListModelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace trevlo::test::job_list;

TEST(JobListModel, APollThatChangesNothingTouchesNoRowAndAChangeOnlyItsRow)
{
    ModelFixture f;
    for (uint32_t i = 0; i < 5; ++i)
        f.nas.Add(100 + i, wxString::Format("task%u", i));
    JobRefreshStats stats = f.model.Refresh(f.nas.Args());
    EXPECT_TRUE(stats.bColumnsRebuilt);
    EXPECT_EQ(f.rec.TakeEvents(), Strings({"columns"}));
    EXPECT_EQ(f.Names(), "task0;task1;task2;task3;task4;");
    ASSERT_EQ(f.model.GetColumns().size(), 9u);
    EXPECT_EQ(f.model.GetHeading(1), "Name");

    stats = f.model.Refresh(f.nas.Args());
    EXPECT_EQ(stats.nChanged + stats.nDeleted + stats.nAppended, 0);
    EXPECT_TRUE(f.rec.TakeEvents().empty());

    f.nas.At(3).Progress = 50;
    f.nas.Add(200, "new");
    stats = f.model.Refresh(f.nas.Args());
    EXPECT_EQ(f.rec.TakeEvents(), Strings({"changed 3", "appended 5+1"}));
    EXPECT_EQ(f.model.GetCellText(3, 3), "Unknown 50%");
}

// What a view shows when it follows only the model's notifications.
struct ShownCells final : IJobListObserver {
    explicit ShownCells(const CJobListModel& m) : model(m) {}
    std::vector<std::string> Row(int row) const
    {
        std::vector<std::string> cells;
        for (size_t c = 0; c < model.GetColumns().size(); ++c)
            cells.push_back(model.GetCellText(row, static_cast<int>(c)).utf8_string());
        return cells;
    }
    void ReadAll()
    {
        rows.clear();
        for (int i = 0; i < model.GetRowCount(); ++i)
            rows.push_back(Row(i));
    }
    void OnColumnsRebuilt() override { ReadAll(); }
    void OnCleared() override { rows.clear(); }
    void OnRowDeleted(int row) override { rows.erase(rows.begin() + row); }
    void OnRowChanged(int row) override { rows[static_cast<size_t>(row)] = Row(row); }
    void OnRowsAppended(int first, int count) override
    {
        for (int i = first; i < first + count; ++i)
            rows.insert(rows.begin() + i, Row(i));
    }
    void OnRowsReordered() override { ReadAll(); }
    void OnSelectionSet(const std::vector<int>&) override {}
    void OnSingleSelection(bool) override {}

    const CJobListModel& model;
    std::vector<std::vector<std::string>> rows;
};

// Rows are taken again, built again in place or built new as records change: after any sequence
// of changes (values, names, tasks added, removed or sharing an id, another sort) the list holds
// what a list refreshed once with the same records holds, and a view told only what the list
// notified shows exactly that. Both generations whose task rows are built again in place: 3.0
// (a task is its id and type) and 2.0 (a task is its position and name).
void ExpectRandomChangesShowWhatAFreshListShows(NasGeneration generation)
{
    std::mt19937 random(3571);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    V3Nas nas;
    for (uint32_t i = 0; i < 12; ++i)
        nas.Add(100 + i, wxString::Format("task%u", i)).DL_Rate = 1000;
    CJobListModel model;
    ShownCells shown(model);
    model.SetObserver(&shown);
    model.Refresh(nas.Args(TRVCAT_ALL, generation));
    // Rounds whose records all matched the rows built at their places, and rounds that looked
    // rows up by key from the first record that did not: both roads are walked.
    int matchedInPlace = 0;
    int lookedUp = 0;
    for (int round = 0; round < 400; ++round) {
        for (int k = pick(4); k >= 0; --k) {
            const int count = nas.tasks.GetBTTaskCount(BT_LIST_ALL);
            switch (pick(9)) {
            case 0:
            case 1:
                if (count > 0)
                    nas.At(pick(count)).DL_Rate = 1000 * pick(4);
                break;
            case 2:
                if (count > 0)
                    nas.At(pick(count)).Progress = pick(3);
                break;
            case 3:
                if (count > 0)
                    SetRecordText(nas.At(pick(count)).Name, wxString::Format("n%d", pick(5)));
                break;
            case 4:
                if (count > 1)
                    nas.Remove(pick(count));
                break;
            case 5:
                if (count < 20)
                    nas.Add(100 + static_cast<uint32_t>(pick(16)), "added").Size =
                        static_cast<uint64_t>(pick(3)) << 20;
                break;
            case 6:
                if (count > 0)
                    nas.At(pick(count)).type = pick(2) ? TASK_TYPE_BT : TASK_TYPE_HTTP;
                break;
            case 7:
                if (count > 0) {
                    tagBTTaskInfo& t = nas.At(pick(count));
                    t.queuePosition = pick(30);
                    t.nIndex = static_cast<uint32_t>(t.queuePosition);
                }
                break;
            case 8: model.OnColumnClick(pick(9)); break;
            }
        }
        // Lists read from a state record carry their items' digests, lists written by other
        // hands none: refreshes meet both, one after the other.
        if (pick(3) != 0)
            nas.MarkAsRead();
        const JobRefreshStats stats = model.Refresh(nas.Args(TRVCAT_ALL, generation));
        ++(stats.nLookedUp == 0 ? matchedInPlace : lookedUp);

        CJobListModel fresh;
        ShownCells freshCells(fresh);
        fresh.SetObserver(&freshCells);
        fresh.Refresh(nas.Args(TRVCAT_ALL, generation));
        const JobSortState sort = model.GetSortState();
        for (int click = 0; click < sort.nSortOrder; ++click)
            fresh.OnColumnClick(sort.nSortColumn);
        freshCells.ReadAll();
        ShownCells now(model);
        now.ReadAll();
        ASSERT_EQ(shown.rows, now.rows) << "notified cells, round " << round;
        ASSERT_EQ(now.rows, freshCells.rows) << "round " << round;
    }
    EXPECT_GT(matchedInPlace, 20);
    EXPECT_GT(lookedUp, 20);
}

// A poll whose tasks all changed builds every row again into the object that showed its task:
// a list of 10,000 moving tasks allocates nothing.
TEST(JobListModel, TasksThatAllChangeAreBuiltIntoTheirOwnRows)
{
    for (const NasGeneration generation : {NasGeneration::V30, NasGeneration::V20}) {
        SCOPED_TRACE(GenerationText(generation));
        ModelFixture f;
        for (uint32_t i = 0; i < 5; ++i)
            f.nas.Add(100 + i, wxString::Format("task%u", i));
        f.model.Refresh(f.nas.Args(TRVCAT_ALL, generation));
        std::vector<const CJobBaseData*> before;
        for (int row = 0; row < f.model.GetRowCount(); ++row)
            before.push_back(f.model.GetRow(row));
        for (int i = 0; i < 5; ++i)
            f.nas.At(i).Progress = 10 + i;
        EXPECT_EQ(f.model.Refresh(f.nas.Args(TRVCAT_ALL, generation)).nChanged, 5);
        for (int row = 0; row < f.model.GetRowCount(); ++row)
            EXPECT_EQ(f.model.GetRow(row), before[static_cast<size_t>(row)]) << row;
    }
}

// A row built again in place keeps its sort key only while what the key is made of is unchanged:
// rows whose positions or sorted values all move are sorted by their new ones.
TEST(JobListModel, RowsBuiltAgainSortByWhatTheyNowShow)
{
    for (const NasGeneration generation : {NasGeneration::V30, NasGeneration::V20}) {
        SCOPED_TRACE(GenerationText(generation));
        ModelFixture f;
        for (uint32_t i = 0; i < 5; ++i)
            f.nas.Add(100 + i, wxString::Format("task%u", i)).DL_Rate = 10000 * (i + 1);
        f.model.Refresh(f.nas.Args(TRVCAT_ALL, generation));
        EXPECT_EQ(f.Names(), "task0;task1;task2;task3;task4;");
        // The positions turn round while every rate moves a little.
        for (int i = 0; i < 5; ++i) {
            tagBTTaskInfo& t = f.nas.At(i);
            t.queuePosition = 5 - i;
            t.nIndex = static_cast<uint32_t>(4 - i);
            t.DL_Rate += 1;
        }
        f.model.Refresh(f.nas.Args(TRVCAT_ALL, generation));
        EXPECT_EQ(f.Names(), "task4;task3;task2;task1;task0;");
        // Sorted by download rate, the rates turn round.
        f.model.OnColumnClick(4);
        EXPECT_EQ(f.Names(), "task0;task1;task2;task3;task4;");
        for (int i = 0; i < 5; ++i)
            f.nas.At(i).DL_Rate = 10000 * (5 - i);
        f.model.Refresh(f.nas.Args(TRVCAT_ALL, generation));
        EXPECT_EQ(f.Names(), "task4;task3;task2;task1;task0;");
    }
}

TEST(JobListModel, RefreshesAfterRandomChangesShowWhatAFreshListShows)
{
    for (const NasGeneration generation : {NasGeneration::V30, NasGeneration::V20}) {
        SCOPED_TRACE(GenerationText(generation));
        ExpectRandomChangesShowWhatAFreshListShows(generation);
    }
}

wxString ProgressOf(const CJobListModel& model, int row)
{
    const CJobBaseData* data = model.GetRow(row);
    return data && data->Kind() == JobRowKind::BT ? static_cast<const CBTJobData*>(data)->Progress()
                                                  : wxString();
}

// Lists that hold exactly the state record the last refresh was built from (the same record
// digest) build nothing; a record of another digest, or lists written by other hands since (no
// digest), are built again and show what changed.
TEST(JobListModel, ListsOfTheSameStateRecordBuildNothing)
{
    for (const NasGeneration generation : {NasGeneration::V30, NasGeneration::V20}) {
        SCOPED_TRACE(GenerationText(generation));
        ModelFixture f;
        for (uint32_t i = 0; i < 4; ++i)
            f.nas.Add(100 + i, wxString::Format("task%u", i));
        const auto readFromRecord = [&](uint64_t digest) {
            CTaskInfoArray::DecodedRecord& memory = f.nas.tasks.DecoderMemory();
            memory.digest = digest;
            memory.valid = true;
        };
        readFromRecord(7);
        EXPECT_EQ(f.model.Refresh(f.nas.Args(TRVCAT_ALL, generation)).nAppended, 4);
        f.rec.TakeEvents();

        readFromRecord(7);
        const JobRefreshStats same = f.model.Refresh(f.nas.Args(TRVCAT_ALL, generation));
        EXPECT_EQ(same.nChanged + same.nAppended + same.nDeleted, 0);
        EXPECT_TRUE(f.rec.TakeEvents().empty());

        f.nas.At(2).Progress = 50;
        readFromRecord(8);
        EXPECT_EQ(f.model.Refresh(f.nas.Args(TRVCAT_ALL, generation)).nChanged, 1);
        EXPECT_EQ(ProgressOf(f.model, 2), "50");

        // Written from elsewhere: the lists no longer say which record they hold.
        readFromRecord(8);
        f.nas.At(1).Progress = 60;
        EXPECT_EQ(f.nas.tasks.RecordDigest(), 0u);
        EXPECT_EQ(f.model.Refresh(f.nas.Args(TRVCAT_ALL, generation)).nChanged, 1);
        EXPECT_EQ(ProgressOf(f.model, 1), "60");
    }
}

TEST(JobListModel, AVanishedTaskIsRemovedAndTheSelectionFollowsItsTask)
{
    ModelFixture f;
    for (uint32_t i = 0; i < 5; ++i)
        f.nas.Add(100 + i, wxString::Format("task%u", i));
    f.model.Refresh(f.nas.Args());
    f.rec.TakeEvents();
    f.rec.announced.clear();
    f.Select({3}, 3);
    EXPECT_EQ(f.model.GetSelectedRow(), 3);
    EXPECT_EQ(f.rec.announced, Strings({"post 3"}));

    // The NAS renumbers its queue after a removal: every later row changes its position.
    f.nas.Remove(1);
    for (int i = 0; i < 4; ++i)
        f.nas.At(i).queuePosition = i + 1;
    f.model.Refresh(f.nas.Args());
    EXPECT_EQ(f.rec.TakeEvents(), Strings({"deleted 1", "changed 1", "changed 2", "changed 3"}));
    EXPECT_EQ(f.Names(), "task0;task2;task3;task4;");
    EXPECT_EQ(f.model.GetSelectedRows(), std::vector<int>({2}));
    EXPECT_EQ(f.model.GetSelectedRow(), 2);
    EXPECT_EQ(f.rec.selectionSets.back(), std::vector<int>({2}));

    // The selected task itself goes: nothing is selected any more.
    f.nas.Remove(2);
    f.model.Refresh(f.nas.Args());
    EXPECT_EQ(f.model.GetSelectedRow(), -1);
    EXPECT_TRUE(f.model.GetSelectedRows().empty());
}

// A task of a list before 2.0 is numbered by its place in its list: moved up or down it takes
// its neighbour's number, and a task ahead of it leaving renumbers it. Its row stays selected
// wherever it goes, move after move, so it can be moved again.
TEST(JobListModel, ATaskOfAnOldListStaysSelectedAsItMovesAndIsRenumbered)
{
    const char* const names[] = {"a.iso", "b.iso", "c.iso", "d.iso"};
    for (const int category : {TRVCAT_RUN, TRVCAT_PAUSED, TRVCAT_FINISHED}) {
        SCOPED_TRACE(category);
        ModelFixture f;
        // The NAS's list in this order of the names, each task numbered by its place.
        const auto list = [&](const std::vector<int>& order) {
            const int n = static_cast<int>(order.size());
            CTaskInfoArray& tasks = f.nas.tasks;
            category == TRVCAT_RUN      ? tasks.SetRunCount(n)
            : category == TRVCAT_PAUSED ? tasks.SetPauseCount(n)
                                        : tasks.SetFinishCount(n);
            for (int i = 0; i < n; ++i) {
                const wxString name = names[order[static_cast<size_t>(i)]];
                if (category == TRVCAT_RUN) {
                    tasks.GetRunTask(i)->nId = static_cast<uint32_t>(i);
                    SetRecordText(tasks.GetRunTask(i)->szName, name);
                } else if (category == TRVCAT_PAUSED) {
                    tasks.GetPauseTask(i)->nId = static_cast<uint32_t>(i);
                    SetRecordText(tasks.GetPauseTask(i)->szName, name);
                } else {
                    tasks.GetFinishTask(i)->nId = static_cast<uint32_t>(i);
                    SetRecordText(tasks.GetFinishTask(i)->szName, name);
                }
            }
            f.model.Refresh(f.nas.Args(category, NasGeneration::V10));
        };
        list({0, 1, 2, 3});
        f.Select({3}, 3); // d.iso
        const struct {
            std::vector<int> order;
            int row; // where d.iso is now
        } steps[] = {
            {{0, 1, 3, 2}, 2}, // up
            {{0, 3, 1, 2}, 1}, // up again
            {{3, 0, 1, 2}, 0}, // and again, to the top
            {{0, 3, 1, 2}, 1}, // down
            {{3, 1, 2}, 0},    // a.iso leaves, and every task after it is numbered anew
        };
        for (const auto& step : steps) {
            list(step.order);
            EXPECT_EQ(f.model.GetSelectedRows(), std::vector<int>({step.row})) << f.Names();
            ASSERT_FALSE(f.rec.selectionSets.empty());
            EXPECT_EQ(f.rec.selectionSets.back(), std::vector<int>({step.row})) << f.Names();
            const std::vector<SelTask_Info> selected = f.model.GetSelectedTasks(category);
            ASSERT_EQ(selected.size(), 1u);
            EXPECT_EQ(selected[0].strName, "d.iso");
            EXPECT_EQ(selected[0].nTaskId, step.row) << "the move goes to the task's number now";
        }
    }
}

TEST(JobListModel, RowsSharingOneIdentityEndInOnePass)
{
    ModelFixture f;
    f.nas.Add(7, "a");
    f.nas.Add(7, "b");
    f.nas.Add(7, "c");
    f.model.Refresh(f.nas.Args());
    f.nas.Remove(0);
    f.nas.Remove(0);
    f.model.Refresh(f.nas.Args());
    EXPECT_EQ(f.model.GetRowCount(), 1);
    EXPECT_EQ(f.Names(), "c;");
}

} // namespace
