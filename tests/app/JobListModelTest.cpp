// The task list model: refreshes that touch only what changed, rows matched by task identity,
// the selection kept across refreshes, the selection queries, the context menus, the detail
// hand-over and the completion announcements.
#include "App/Core/TaskList/JobListModel.h"
#include "App/Core/Base/CommandIds.h"
#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Desktop/UiLanguageManager.h"
#include "App/Core/Menus/CommandEnabling.h"
#include "App/Core/Menus/MenuBarLayout.h"
#include "App/Core/Menus/ToolBarLayout.h"
#include "App/Core/TaskList/JobRowAccess.h"
#include "Common/ContentDigest.h"
#include "tests/support/NasGenerationText.h"
#include "tests/support/TaskRecordEdit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <wx/translation.h>

#include <random>
#include <string>

namespace {

struct Recorder final : IJobListObserver, IJobListFrame, IJobDetailView {
    void OnColumnsRebuilt() override { events.push_back("columns"); }
    void OnCleared() override { events.push_back("cleared"); }
    void OnRowDeleted(int row) override { events.push_back("deleted " + std::to_string(row)); }
    void OnRowChanged(int row) override { events.push_back("changed " + std::to_string(row)); }
    void OnRowsAppended(int first, int count) override
    {
        events.push_back("appended " + std::to_string(first) + "+" + std::to_string(count));
    }
    void OnRowsReordered() override { events.push_back("reordered"); }
    void OnSelectionSet(const std::vector<int>& rows) override { selectionSets.push_back(rows); }
    void OnSingleSelection(bool single) override { singleSelection = single; }

    void JobSelected(int row, bool posted) override
    {
        announced.push_back((posted ? "post " : "send ") + std::to_string(row));
    }
    void DownloadCompleted(const wxString& text, int count) override
    {
        completions.push_back(text.utf8_string() + " x" + std::to_string(count));
    }

    void SetDetailKind(int kind) override { detail.push_back("kind " + std::to_string(kind)); }
    void ShowBTDetail(const CBTJobDetail* d) override
    {
        detail.push_back(d ? "bt " + std::to_string(d->nTaskId) : "bt none");
    }
    void ShowHttpTask(const CompactBTTask& task) override
    {
        detail.push_back("http " + std::to_string(task.ID));
    }
    void ClearDetails() override { detail.push_back("clear"); }

    std::vector<std::string> TakeEvents()
    {
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }

    std::vector<std::string> events, announced, completions, detail;
    std::vector<std::vector<int>> selectionSets;
    bool singleSelection = false;
};

using Strings = std::vector<std::string>;

// A NAS of generation 3.0 with its "all" list. The tests write whole records; the lists take
// them (Sync) before each refresh, as a state record's reading would.
struct V3Nas {
    CTaskInfoArray tasks;
    std::deque<tagBTTaskInfo> records[kBTListTypeCount];

    tagBTTaskInfo& Add(uint32_t id, const wxString& name, int32_t type = TASK_TYPE_BT,
                       int list = BT_LIST_ALL)
    {
        const int n = static_cast<int>(records[list].size());
        tagBTTaskInfo& t = records[list].emplace_back();
        t.ID = id;
        t.type = type;
        t.queuePosition = n + 1;
        t.nIndex = static_cast<uint32_t>(n);
        SetRecordText(t.Name, name);
        tasks.SetBTTaskCount(list, n + 1);
        return t;
    }
    // A record to change: the lists no longer hold what a state record gave them.
    tagBTTaskInfo& At(int index, int list = BT_LIST_ALL)
    {
        tasks.EditBTTask(index, list);
        return records[list].at(static_cast<size_t>(index));
    }
    void Remove(int index)
    {
        records[BT_LIST_ALL].erase(records[BT_LIST_ALL].begin() + index);
        tasks.SetBTTaskCount(BT_LIST_ALL, static_cast<int>(records[BT_LIST_ALL].size()));
    }
    // Writes the records that differ from the lists' tasks into them.
    void Sync()
    {
        for (int list = 0; list < kBTListTypeCount; ++list) {
            const int count = static_cast<int>(records[list].size());
            if (tasks.GetBTTaskCount(list) != count)
                tasks.SetBTTaskCount(list, count);
            const CTaskInfoArray& read = tasks;
            for (int i = 0; i < count; ++i) {
                const tagBTTaskInfo& record = records[list][static_cast<size_t>(i)];
                if (!(CompactBTTask::FromRecord(record) == *read.GetBTTask(i, list)))
                    tasks.SetBTTask(i, list, record);
            }
        }
    }
    // As the state decoder leaves lists it read: a digest of each record's bytes (here the
    // record's own), which equal records share.
    void MarkAsRead()
    {
        Sync();
        CTaskInfoArray::DecodedRecord& memory = tasks.DecoderMemory();
        CContentDigest lists(1);
        for (int list = 0; list < kBTListTypeCount; ++list) {
            std::vector<uint64_t>& items = memory.items[1 + list];
            items.clear();
            for (const tagBTTaskInfo& record : records[list]) {
                CContentDigest item(2);
                item.Add(&record, sizeof(tagBTTaskInfo));
                items.push_back(item.Value());
                lists.Add(&items.back(), sizeof(uint64_t));
            }
        }
        memory.digest = lists.Value();
        memory.valid = true;
    }
    JobListRefresh Args(int category = TRVCAT_ALL, NasGeneration generation = NasGeneration::V30)
    {
        Sync();
        JobListRefresh args;
        args.nCategory = category;
        args.generation = generation;
        args.pTasks = &tasks;
        args.bPrioritySupported = 1;
        args.nShareAccess = 0;
        args.strNasKey = "10.0.0.2:8080";
        return args;
    }
};

struct ModelFixture {
    ModelFixture()
    {
        model.SetObserver(&rec);
        model.SetFrame(&rec);
        model.SetDetailView(&rec);
    }
    std::string Names()
    {
        std::string names;
        for (int i = 0; i < model.GetRowCount(); ++i)
            names += model.GetCellText(i, 1).utf8_string() + ";";
        return names;
    }
    void Select(std::vector<int> rows, int changed) { model.OnSelectionChanged(rows, changed); }
    Recorder rec;
    CJobListModel model;
    V3Nas nas;
};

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

// Two tasks can share everything a row knows its task by: two mirrors of one file that the NAS
// names after the file, two items of one title in one feed, two search results of one link.
// Each row kind keeps exactly the chosen one of the two selected, poll after poll, as tasks move
// up and down around it, as it moves itself and as a task ahead of it leaves. When one of the
// two leaves, which one is not known: neither stays selected, so no command acts on the other.
namespace {

struct RowKindCase {
    const char* what;
    int category;
    NasGeneration generation;
};

// The tasks the table's NAS holds: 0 and 1 share their identity, 2 and 3 are others. Each task
// carries its letter in a field that is no part of its identity.
const char* const kTaskNames[] = {"same.iso", "same.iso", "other.iso", "more.iso"};
const char kTaskMarks[] = {'A', 'B', 'C', 'D'};

void WriteTasks(const RowKindCase& c, const std::vector<int>& order, CTaskInfoArray& tasks)
{
    const int n = static_cast<int>(order.size());
    for (int i = 0; i < n; ++i) {
        const int task = order[static_cast<size_t>(i)];
        const wxString name = kTaskNames[task];
        const wxString mark(kTaskMarks[task]);
        const auto place = static_cast<uint32_t>(i);
        if (c.generation.IsLegacy()) {
            if (c.category == TRVCAT_RUN) {
                tasks.SetRunCount(n);
                tasks.GetRunTask(i)->nId = place;
                SetRecordText(tasks.GetRunTask(i)->szName, name);
                SetRecordText(tasks.GetRunTask(i)->szSize, mark);
            } else if (c.category == TRVCAT_PAUSED) {
                tasks.SetPauseCount(n);
                tasks.GetPauseTask(i)->nId = place;
                SetRecordText(tasks.GetPauseTask(i)->szName, name);
                SetRecordText(tasks.GetPauseTask(i)->szSize, mark);
            } else {
                tasks.SetFinishCount(n);
                tasks.GetFinishTask(i)->nId = place;
                SetRecordText(tasks.GetFinishTask(i)->szName, name);
                SetRecordText(tasks.GetFinishTask(i)->szSize, mark);
            }
        } else if (c.category == TRVCAT_HTTP) {
            tasks.SetHttpCount(n);
            tagHttpTaskInfo& t = *tasks.GetHttpTask(i);
            t.ID = place;
            SetRecordText(t.Name, name);
            SetRecordText(t.Start_Time, "2011-01-05 10:20");
            SetRecordText(t.Finish_Time, mark);
        } else if (c.category == TRVCAT_RSS) {
            tasks.SetRSSUserTitleCount(1);
            tagRSSUser_Title& feed = *tasks.GetRSSUserTitle(0);
            SetRecordText(feed.User_Title, "feed");
            feed.nItemCount = static_cast<uint32_t>(n);
            feed.Items[place].ID = place;
            SetRecordText(feed.Items[place].Title, name);
            SetRecordText(feed.Items[place].Enclosure_URL, mark);
        } else if (c.category == TRVCAT_BT_SEARCH) {
            tasks.SetSearchResultCount(n);
            _TrevloV3_Search_Result_Info& r = *tasks.GetSearchResult(i);
            SetRecordText(r.link, "http://site/" + name);
            SetRecordText(r.name, mark);
        } else {
            const int list = c.category == TRVCAT_DOWNLOADING ? BT_LIST_DOWNLOADING : BT_LIST_ALL;
            tasks.SetBTTaskCount(list, n);
            CompactBTTask& t = *tasks.EditBTTask(i, list);
            // A 3.0 task is known by its id: the two share one.
            t.ID = c.generation.Is30() ? static_cast<uint32_t>(task < 2 ? 7 : 10 + task) : place;
            t.type = TASK_TYPE_BT;
            t.nIndex = place;
            t.queuePosition = i + 1;
            t.Progress = kTaskMarks[task];
            SetRecordText(t.Name, name);
        }
    }
}

JobListRefresh ArgsOf(const RowKindCase& c, const CTaskInfoArray& tasks, int category)
{
    JobListRefresh args;
    args.nCategory = category;
    args.generation = c.generation;
    args.pTasks = &tasks;
    args.strNasKey = "10.0.0.2:8080";
    return args;
}

char MarkOf(const CJobBaseData& row)
{
    wxString mark;
    switch (row.Kind()) {
    case JobRowKind::Run: mark = static_cast<const CJobDownloadData&>(row).strSize; break;
    case JobRowKind::Pause: mark = static_cast<const CJobPauseData&>(row).strSize; break;
    case JobRowKind::Finish: mark = static_cast<const CJobFinishData&>(row).strSize; break;
    case JobRowKind::Http: mark = static_cast<const CHttpJobData&>(row).strFinishTime; break;
    case JobRowKind::Rss: mark = static_cast<const CRSSJobData&>(row).strEnclosureUrl; break;
    case JobRowKind::Search: mark = static_cast<const CSearchResultJobData&>(row).strName; break;
    case JobRowKind::BT: return static_cast<char>(static_cast<const CBTJobData&>(row).v.nProgress);
    }
    return mark.empty() ? '?' : static_cast<char>(mark[0].GetValue());
}

// The letters of the rows selected, in row order.
std::string MarksOf(const CJobListModel& model, const std::vector<int>& rows)
{
    std::string marks;
    for (int row : rows)
        marks += model.GetRow(row) ? MarkOf(*model.GetRow(row)) : '?';
    return marks;
}

int RowOfMark(const CJobListModel& model, char mark)
{
    for (int row = 0; row < model.GetRowCount(); ++row)
        if (model.GetRow(row) && MarkOf(*model.GetRow(row)) == mark)
            return row;
    return -1;
}

// Writes the tasks in this order and refreshes the model with them.
void ShowTasks(ModelFixture& f, const RowKindCase& c, const std::vector<int>& order)
{
    WriteTasks(c, order, f.nas.tasks);
    f.model.Refresh(ArgsOf(c, f.nas.tasks, c.category));
}

const RowKindCase kRowKinds[] = {
    {"1.0 running", TRVCAT_RUN, NasGeneration::V10},
    {"1.0 paused", TRVCAT_PAUSED, NasGeneration::V10},
    {"1.0 finished", TRVCAT_FINISHED, NasGeneration::V10},
    {"2.0 torrents", TRVCAT_ALL, NasGeneration::V20},
    {"2.0 HTTP", TRVCAT_HTTP, NasGeneration::V20},
    {"3.0 tasks", TRVCAT_ALL, NasGeneration::V30},
    {"RSS items", TRVCAT_RSS, NasGeneration::V30},
    {"search results", TRVCAT_BT_SEARCH, NasGeneration::V30},
};

} // namespace

TEST(JobListModel, OfTwoRowsOfOneIdentityTheChosenOneAloneStaysSelected)
{
    for (const RowKindCase& c : kRowKinds) {
        for (const char chosen : {'A', 'B'}) {
            SCOPED_TRACE(std::string(c.what) + " choosing " + chosen);
            ModelFixture f;
            const auto show = [&](const std::vector<int>& order) {
                WriteTasks(c, order, f.nas.tasks);
                f.model.Refresh(ArgsOf(c, f.nas.tasks, c.category));
            };
            show({0, 1, 2, 3});
            const int row = RowOfMark(f.model, chosen);
            ASSERT_GE(row, 0);
            f.Select({row}, row);
            const struct {
                std::vector<int> order;
                const char* what;
            } steps[] = {
                {{0, 1, 2, 3}, "the same list again"},
                {{0, 1, 2, 3}, "and again"},
                {{2, 0, 3, 1}, "others move around the two"},
                {{0, 2, 1, 3}, "C moved up"},
                {{0, 2, 3, 1}, "B moved down"},
                {{0, 2, 1, 3}, "B moved up"},
                {{0, 1, 3}, "C leaves, and the lists before 2.0 number the tasks anew"},
                {{1, 3}, "one of the two leaves: which is not known, so neither is selected"},
            };
            for (const auto& step : steps) {
                show(step.order);
                const bool gone = step.order.size() == 2;
                const std::vector<int> rows = f.model.GetSelectedRows();
                EXPECT_EQ(MarksOf(f.model, rows), gone ? "" : std::string(1, chosen)) << step.what;
                if (!f.rec.selectionSets.empty()) {
                    EXPECT_EQ(f.rec.selectionSets.back(), rows) << step.what;
                }
                if (f.model.GetSelectedRow() >= 0) {
                    EXPECT_EQ(f.model.GetSelectedRow(), RowOfMark(f.model, chosen)) << step.what;
                }
                if (c.generation.IsLegacy() && !gone) {
                    // The move or deletion goes to the task's number now.
                    const std::vector<SelTask_Info> tasks = f.model.GetSelectedTasks(c.category);
                    ASSERT_EQ(tasks.size(), 1u);
                    EXPECT_EQ(tasks[0].nTaskId, RowOfMark(f.model, chosen)) << step.what;
                }
            }
        }
    }
}

// The selected rows of a list emptied for a lost connection come back once the next connection
// shows that NAS's list again with its tasks, as the server tree's selected item does: not while
// the NAS shows no tasks yet, not in another NAS's list, and not once the user chose rows
// meanwhile.
TEST(JobListModel, SelectedRowsComeBackWhenTheirNasShowsAgainAfterALostConnection)
{
    for (const RowKindCase& c : kRowKinds) {
        for (const bool userChose : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (userChose ? ", the user chose meanwhile" : ""));
            ModelFixture f;
            const auto show = [&](const std::vector<int>& order, const char* nas) {
                CTaskInfoArray none;
                if (!order.empty())
                    WriteTasks(c, order, f.nas.tasks);
                JobListRefresh args = ArgsOf(c, order.empty() ? none : f.nas.tasks, c.category);
                args.strNas = nas;
                f.model.Refresh(args);
            };
            show({0, 1, 2, 3}, "10.0.0.2:8080");
            const int b = RowOfMark(f.model, 'B');
            const int d = RowOfMark(f.model, 'D');
            f.Select({std::min(b, d), std::max(b, d)}, b);
            f.model.Clear();
            EXPECT_TRUE(f.model.GetSelectedRows().empty());
            show({}, "10.0.0.2:8080");
            show({0, 1, 2, 3}, "10.0.0.3:8080");
            EXPECT_EQ(MarksOf(f.model, f.model.GetSelectedRows()), "") << "another NAS";
            if (userChose)
                f.Select({RowOfMark(f.model, 'C')}, RowOfMark(f.model, 'C'));
            f.rec.selectionSets.clear();
            show({2, 0, 3, 1}, "10.0.0.2:8080");
            std::string marks = MarksOf(f.model, f.model.GetSelectedRows());
            std::sort(marks.begin(), marks.end());
            EXPECT_EQ(marks, userChose ? "C" : "BD");
            if (!userChose) {
                ASSERT_FALSE(f.rec.selectionSets.empty());
                EXPECT_EQ(f.rec.selectionSets.back(), f.model.GetSelectedRows());
                if (c.generation.IsModern() && IsTaskCategory(c.category)) {
                    EXPECT_EQ(f.model.GetSelectedRow(), RowOfMark(f.model, 'B'))
                        << "the row whose details show";
                }
            }
        }
    }
}

// A task moved up or down past a task of its name: the selection goes with the task the user
// chose, as soon as the NAS has moved it (the rows still show the list before the move) and
// after the poll that shows the move. In a list that shows only some tasks the task passed may
// be one not shown: neither of the two stays selected.
TEST(JobListModel, AMovedTaskTakesTheSelectionPastATaskOfItsName)
{
    const RowKindCase lists[] = {
        {"1.0 running", TRVCAT_RUN, NasGeneration::V10},
        {"2.0 torrents", TRVCAT_ALL, NasGeneration::V20},
        {"2.0 downloading", TRVCAT_DOWNLOADING, NasGeneration::V20},
    };
    for (const RowKindCase& c : lists) {
        // C, A, B, D; then the NAS holds C, B, A, D.
        for (const auto& [up, chosen] : {std::pair{true, 'B'}, std::pair{false, 'A'}}) {
            SCOPED_TRACE(std::string(c.what) + (up ? " up" : " down"));
            ModelFixture f;
            ShowTasks(f, c, {2, 0, 1, 3});
            const int row = RowOfMark(f.model, chosen);
            f.Select({row}, row);
            f.rec.selectionSets.clear();
            // The number the move sent: the task's place in the list.
            f.model.NoteMoved(row, up);
            const bool whole = c.category != TRVCAT_DOWNLOADING;
            const int nowAt = up ? 1 : 2;
            EXPECT_EQ(f.model.GetSelectedRows(),
                      whole ? std::vector<int>{nowAt} : std::vector<int>{})
                << "the NAS's place of the moved task";
            ASSERT_FALSE(f.rec.selectionSets.empty());
            EXPECT_EQ(f.rec.selectionSets.back(), f.model.GetSelectedRows());
            for (int poll = 0; poll < 2; ++poll) {
                ShowTasks(f, c, {2, 1, 0, 3});
                EXPECT_EQ(MarksOf(f.model, f.model.GetSelectedRows()),
                          whole ? std::string(1, chosen) : "");
            }
        }
    }
}

// Two 2.0 torrents of one name that differ in size or start time are told apart by those, not
// by their order: whichever way they move, and when the other leaves, the chosen one stays
// selected.
TEST(JobListModel, TwoTorrentsOfOneNameAreToldApartBySizeOrStartTime)
{
    const RowKindCase c{"2.0 torrents", TRVCAT_ALL, NasGeneration::V20};
    for (const bool bySize : {true, false}) {
        SCOPED_TRACE(bySize ? "sizes differ" : "start times differ");
        ModelFixture f;
        const auto show = [&](const std::vector<int>& order) {
            WriteTasks(c, order, f.nas.tasks);
            for (int i = 0; i < static_cast<int>(order.size()); ++i) {
                CompactBTTask& t = *f.nas.tasks.EditBTTask(i, BT_LIST_ALL);
                const int task = order[static_cast<size_t>(i)];
                if (bySize)
                    t.Size = 500000u + static_cast<uint64_t>(task) * 200000u;
                else
                    SetRecordText(t.Start_Time,
                                  task == 0 ? "2011-01-05 10:20" : "2011-01-06 09:00");
            }
            f.model.Refresh(ArgsOf(c, f.nas.tasks, c.category));
        };
        show({0, 1, 2});
        const int row = RowOfMark(f.model, 'B');
        f.Select({row}, row);
        for (const std::vector<int>& order :
             {std::vector<int>{1, 0, 2}, std::vector<int>{0, 1, 2}, std::vector<int>{2, 1}}) {
            show(order);
            EXPECT_EQ(MarksOf(f.model, f.model.GetSelectedRows()), "B") << order.size();
        }
    }
}

// A command that asks first acts on the tasks selected when it was chosen, with the numbers they
// have once the answer comes, however polls meanwhile renumbered them or moved the selection.
TEST(JobListModel, APickFindsTheChosenTasksAgainAfterPolls)
{
    for (const RowKindCase& c : kRowKinds) {
        SCOPED_TRACE(c.what);
        ModelFixture f;
        const auto show = [&](const std::vector<int>& order) {
            WriteTasks(c, order, f.nas.tasks);
            f.model.Refresh(ArgsOf(c, f.nas.tasks, c.category));
        };
        show({0, 1, 2, 3});
        const int b = RowOfMark(f.model, 'B');
        const int d = RowOfMark(f.model, 'D');
        f.Select({std::min(b, d), std::max(b, d)}, b);
        const CJobListModel::TaskPick pick = f.model.PickSelection();
        EXPECT_EQ(pick.nCount, 2);
        show({0, 1, 3}); // C leaves: the others are numbered anew
        f.Select({RowOfMark(f.model, 'A')}, RowOfMark(f.model, 'A'));
        EXPECT_EQ(MarksOf(f.model, f.model.PickedRows(pick)).size(), 2u);
        std::string picked = MarksOf(f.model, f.model.PickedRows(pick));
        std::sort(picked.begin(), picked.end());
        EXPECT_EQ(picked, "BD");
        if (c.generation.IsLegacy()) {
            std::vector<int> ids;
            for (const SelTask_Info& t : f.model.GetPickedTasks(pick, c.category))
                ids.push_back(t.nTaskId);
            EXPECT_EQ(ids, std::vector<int>({1, 2}));
        }
        show({0, 3}); // one of the two leaves: which is not known
        EXPECT_EQ(MarksOf(f.model, f.model.PickedRows(pick)), "D");
        // Another list: the pick names none of its rows.
        f.model.Refresh(
            ArgsOf(c, f.nas.tasks, c.category == TRVCAT_RSS ? TRVCAT_BT_SEARCH : TRVCAT_RSS));
        EXPECT_TRUE(f.model.PickedRows(pick).empty());
    }
}

TEST(JobListModel, SortingKeepsTheSelectionOnItsTaskAndSurvivesRefreshes)
{
    ModelFixture f;
    const char* names[] = {"delta", "alpha", "charlie", "bravo"};
    for (uint32_t i = 0; i < 4; ++i)
        f.nas.Add(i + 1, names[i]);
    f.model.Refresh(f.nas.Args());
    f.Select({0}, 0); // delta
    f.model.OnColumnClick(1);
    EXPECT_EQ(f.Names(), "alpha;bravo;charlie;delta;");
    EXPECT_EQ(f.model.GetHeading(1), wxString("Name ") + wxUniChar(0x25B3));
    EXPECT_EQ(f.model.GetSelectedRows(), std::vector<int>({3}));
    EXPECT_EQ(f.model.GetSelectedRow(), 3);
    f.rec.TakeEvents();
    f.model.Refresh(f.nas.Args());
    EXPECT_TRUE(f.rec.TakeEvents().empty()) << "the refresh sorts the same way";

    f.model.OnColumnClick(1);
    EXPECT_EQ(f.Names(), "delta;charlie;bravo;alpha;");
    f.model.OnColumnClick(1);
    EXPECT_EQ(f.Names(), "delta;alpha;charlie;bravo;") << "queue order again";
    EXPECT_EQ(f.model.GetHeading(1), "Name");
}

TEST(JobListModel, ColumnsPerCategoryAndSingleSelectionOfSearchResults)
{
    ModelFixture f;
    f.model.Refresh(f.nas.Args(TRVCAT_COMPLETED, NasGeneration::V20));
    EXPECT_EQ(f.model.GetColumns().size(), 13u);
    f.model.Refresh(f.nas.Args(TRVCAT_ALL, NasGeneration::V20));
    EXPECT_EQ(f.model.GetColumns().size(), 12u);
    f.model.Refresh(f.nas.Args(TRVCAT_BT_SEARCH));
    EXPECT_TRUE(f.rec.singleSelection);
    f.model.Refresh(f.nas.Args(TRVCAT_ALL));
    EXPECT_FALSE(f.rec.singleSelection);
    EXPECT_EQ(f.model.GetDisplayOrder(), std::vector<int>({1, 2, 3, 4, 5, 6, 7, 0, 8}));
    f.model.Clear();
    EXPECT_EQ(f.model.GetCategory(), 0);
    EXPECT_TRUE(f.model.GetColumns().empty());
    EXPECT_EQ(f.rec.detail.back(), "clear");
}

TEST(JobListModel, CompletionsAreAnnouncedOncePerTask)
{
    ModelFixture f;
    f.nas.tasks.m_PrevCompletedIds = {1};
    f.nas.Add(1, "old", TASK_TYPE_BT, BT_LIST_COMPLETED);
    f.nas.Add(2, "first", TASK_TYPE_BT, BT_LIST_COMPLETED);
    f.nas.Add(3, "second", TASK_TYPE_BT, BT_LIST_COMPLETED);
    f.nas.tasks.m_nNewCompletion = 1;
    f.model.Refresh(f.nas.Args());
    f.model.Refresh(f.nas.Args()); // the tree refreshes again before the next poll
    EXPECT_EQ(f.rec.completions, Strings({"second download completed x2"}));

    // The next poll clears the flag; a later completion is announced on its own.
    f.nas.tasks.m_nNewCompletion = 0;
    f.model.Refresh(f.nas.Args());
    f.nas.tasks.m_PrevCompletedIds = {1, 2, 3};
    f.nas.Add(4, "third", TASK_TYPE_BT, BT_LIST_COMPLETED);
    f.nas.tasks.m_nNewCompletion = 1;
    f.model.Refresh(f.nas.Args());
    EXPECT_EQ(f.rec.completions.back(), "third download completed x1");
    EXPECT_EQ(f.rec.completions.size(), 2u);
}

TEST(JobListModel, SelectionIsReannouncedEveryEleventhRefresh)
{
    ModelFixture f;
    f.nas.Add(1, "a");
    f.model.Refresh(f.nas.Args());
    EXPECT_EQ(f.rec.announced, Strings({"send -1"})) << "nothing selected: every refresh";
    f.rec.announced.clear();
    f.Select({0}, 0);
    EXPECT_EQ(f.rec.announced, Strings({"post 0"}));
    f.rec.announced.clear();
    for (int i = 0; i < 10; ++i)
        f.model.Refresh(f.nas.Args());
    EXPECT_TRUE(f.rec.announced.empty());
    f.model.Refresh(f.nas.Args());
    EXPECT_EQ(f.rec.announced, Strings({"send 0"}));
}

TEST(JobListModel, DetailKindAndHandOverFollowTheSelectedRow)
{
    ModelFixture f;
    f.nas.Add(1, "bt");
    f.nas.Add(2, "web", TASK_TYPE_HTTP);
    f.model.Refresh(f.nas.Args());
    f.Select({1}, 1);
    EXPECT_EQ(f.rec.detail.back(), "kind 1");
    EXPECT_EQ(f.model.GetFocusedTaskId(TRVCAT_ALL, 1), 2);
    EXPECT_EQ(f.model.GetFocusedTaskType(TRVCAT_ALL, 1), TASK_TYPE_HTTP);
    EXPECT_EQ(f.model.GetFocusedTaskId(TRVCAT_ALL, 0), -1) << "not the announced row";
    f.nas.Sync();
    f.model.ShowHttpTaskDetail(f.nas.tasks.GetBTTask(1, BT_LIST_ALL));
    EXPECT_EQ(f.rec.detail.back(), "http 2");
    f.Select({0}, 0);
    EXPECT_EQ(f.rec.detail.back(), "kind 0");
    CBTJobDetail detail;
    detail.nTaskId = 1;
    f.model.ShowBTTaskDetail(detail);
    EXPECT_EQ(f.rec.detail.back(), "bt 1");
    detail.nTaskId = -1;
    f.model.ShowBTTaskDetail(detail);
    EXPECT_EQ(f.rec.detail.back(), "bt none");
}

TEST(JobListModel, SelectionQueries)
{
    ModelFixture f;
    for (uint32_t i = 0; i < 8; ++i)
        f.nas.Add(10 + i, wxString::Format("t%u", i), i % 2 ? TASK_TYPE_HTTP : TASK_TYPE_BT);
    f.model.Refresh(f.nas.Args());
    f.Select({3, 7, 5}, 5);
    EXPECT_EQ(f.model.GetSelectedCount(), 3);
    EXPECT_EQ(f.model.GetSelectedTaskIds(TRVCAT_ALL), std::vector<int>({7, 5, 3}));
    const std::vector<SelTask_Info> tasks = f.model.GetSelectedTasks(TRVCAT_ALL);
    ASSERT_EQ(tasks.size(), 3u);
    EXPECT_EQ(tasks[0].nTaskId, 13);
    EXPECT_EQ(tasks[0].strName, "t3");
    EXPECT_EQ(tasks[0].strType, "HTTP");
    EXPECT_EQ(tasks[0].strExtra, "0.00 KB");

    // Search results: no tasks, but their rows.
    f.nas.tasks.SetSearchResultCount(2);
    SetRecordText(f.nas.tasks.GetSearchResult(0)->link, "l0");
    SetRecordText(f.nas.tasks.GetSearchResult(1)->link, "l1");
    f.model.Refresh(f.nas.Args(TRVCAT_BT_SEARCH));
    f.Select({0}, 0);
    EXPECT_TRUE(f.model.GetSelectedTasks(TRVCAT_BT_SEARCH).empty());
    ASSERT_EQ(f.model.GetSelectedRowData().size(), 1u);

    // Sources of the first selected name.
    struct Case {
        const char* name;
        int source;
    } cases[] = {{"Movie.TORRENT", 1}, {"HTTP://x/y", 2}, {"ftp://h/f", 3}, {"plain", 0}};
    for (const Case& c : cases) {
        V3Nas legacy;
        legacy.tasks.SetRunCount(1);
        SetRecordText(legacy.tasks.GetRunTask(0)->szName, c.name);
        CJobListModel m;
        m.Refresh(legacy.Args(TRVCAT_RUN, NasGeneration::V10));
        m.OnSelectionChanged({0}, 0);
        wxString text;
        EXPECT_EQ(m.GetSelectedTaskSource(text), c.source) << c.name;
        EXPECT_EQ(text, wxString(c.name).Lower());
    }
}

// One selected task of each generation and list, and whether Pause and Start (resume) are
// offered for it in the menu, on the tool bar and in the context menu.
struct ActivityCase {
    const char* what;
    NasGeneration generation;
    int category;
    int status;   // BT or HTTP status of the record
    bool paused;  // its paused flag
    bool pause;   // Pause offered
    bool restart; // Start offered
};

constexpr ActivityCase kActivityCases[] = {
    {"3.0 downloading", NasGeneration::V30, TRVCAT_ALL, 4, false, true, false},
    {"3.0 paused", NasGeneration::V30, TRVCAT_ALL, 4, true, false, true},
    {"3.0 waiting", NasGeneration::V30, TRVCAT_ALL, 8, false, true, false},
    {"3.0 queued for checking", NasGeneration::V30, TRVCAT_ALL, 1, false, true, false},
    {"2.0 downloading", NasGeneration::V20, TRVCAT_ALL, 4, false, true, false},
    {"2.0 paused", NasGeneration::V20, TRVCAT_ALL, 2, true, false, true},
    {"2.0 seeding", NasGeneration::V20, TRVCAT_ACTIVE, 6, false, true, false},
    {"2.0 HTTP paused", NasGeneration::V20, TRVCAT_HTTP, 2, true, false, true},
    {"2.0 HTTP stopped", NasGeneration::V20, TRVCAT_HTTP, 4, false, true, false},
    {"2.0 HTTP waiting", NasGeneration::V20, TRVCAT_HTTP, 1, false, true, false},
    {"1.0 run list", NasGeneration::V10, TRVCAT_RUN, 0, false, true, false},
    {"1.0 pause list", NasGeneration::V10, TRVCAT_PAUSED, 0, false, false, true},
    {"0.5 run list", NasGeneration::V05, TRVCAT_RUN, 0, false, true, false},
    {"0.0 pause list", NasGeneration::V00, TRVCAT_PAUSED, 0, false, false, true},
};

void ExpectPauseAndResumeFollowTheTaskState(const char* catalogue)
{
    for (const ActivityCase& c : kActivityCases) {
        const std::string what = std::string(catalogue) + ", " + c.what;
        V3Nas nas;
        const bool newGen = c.generation.IsModern();
        if (c.category == TRVCAT_HTTP) {
            nas.tasks.SetHttpCount(1);
            tagHttpTaskInfo& t = *nas.tasks.GetHttpTask(0);
            t.ID = 5;
            t.Status = c.status;
            t.Is_Paused = c.paused;
        } else if (newGen) {
            const int list = c.category == TRVCAT_ACTIVE ? BT_LIST_ACTIVE : BT_LIST_ALL;
            tagBTTaskInfo& t = nas.Add(5, "t", TASK_TYPE_BT, list);
            t.Status = c.status;
            t.Is_Paused = c.paused;
        } else if (c.category == TRVCAT_RUN) {
            nas.tasks.SetRunCount(1);
        } else {
            nas.tasks.SetPauseCount(1);
        }
        CJobListModel model;
        model.Refresh(nas.Args(c.category, c.generation));
        model.OnSelectionChanged({0}, 0);

        CommandContext context;
        context.bConnected = true;
        context.nServerCount = 1;
        context.bServer = true;
        context.nState = 1;
        context.generation = c.generation;
        context.nSupportedVersion = 1;
        context.nCategory = c.category;
        context.visible = context.own = model.GetSelectionState();
        ASSERT_EQ(context.visible.nSelected, 1) << what;

        EXPECT_EQ(IsMenuCommandEnabled(ID_TASK_PAUSE, context), c.pause) << what;
        EXPECT_EQ(IsMenuCommandEnabled(ID_TASK_RESTART, context), c.restart) << what;
        const ListFrameKind frame = newGen ? ListFrameKind::V2V3 : ListFrameKind::PreV2;
        EXPECT_EQ(IsToolButtonEnabled(frame, IDC_TB_PAUSE, context), c.pause) << what;
        EXPECT_EQ(IsToolButtonEnabled(frame, IDC_TB_START, context), c.restart) << what;
        if (c.generation.Is20()) {
            bool pause = false, restart = false;
            for (const MenuItem& item : TaskListMenu(model.ContextMenuFacts())) {
                pause |= item.nCommand == ID_TASK_PAUSE;
                restart |= item.nCommand == ID_TASK_RESTART;
            }
            EXPECT_EQ(pause, c.pause) << what << ", context menu";
            EXPECT_EQ(restart, c.restart) << what << ", context menu";
        }
    }
}

TEST(JobListModel, PauseAndResumeFollowTheTaskStateWhateverTheCatalogueCallsIt)
{
    ExpectPauseAndResumeFollowTheTaskState("English");

    CFolderCatalogues catalogues(TREVLO_CATALOGUE_DIR);
    ASSERT_TRUE(catalogues.Load("de_DE"));
    InstallTranslatedGuiStrings();
    EXPECT_EQ(GuiString(IDS_JOB_PAUSED), "Angehalten");
    ExpectPauseAndResumeFollowTheTaskState("German");

    // A wording that gives two states one word (German often says "angehalten" for both a
    // paused and a stopped task, and "wartet" for both kinds of waiting).
    SetGuiStringProvider([](int id) -> wxString {
        const wxString english = DefaultGuiString(id);
        if (english == "Stopped" || english == "Paused")
            return "Angehalten";
        if (english == "Queued for checking" || english == "Waiting")
            return "Wartet";
        return english.empty() ? english : wxGetTranslation(english);
    });
    ExpectPauseAndResumeFollowTheTaskState("German, one word for two states");

    catalogues.Unload();
    SetGuiStringProvider({});
}

// The rows make their status texts when drawn: a refresh after the language changed shows and
// sorts the new words, though no task changed.
TEST(JobListModel, ALanguageChangeRedrawsAndResortsEveryRow)
{
    ModelFixture f;
    f.nas.Add(1, "a").Status = 4; // downloading
    f.nas.Add(2, "b").Status = 6; // seeding
    f.model.Refresh(f.nas.Args());
    f.model.OnColumnClick(3); // the status column, ascending
    EXPECT_EQ(f.Names(), "a;b;");
    f.rec.TakeEvents();

    SetGuiStringProvider([](int id) -> wxString {
        return id == IDS_JOB_DOWNLOADING ? wxString("Zzz") : wxString();
    });
    f.model.Refresh(f.nas.Args());
    SetGuiStringProvider({});
    EXPECT_EQ(f.model.GetCellText(1, 3), "Zzz 0%");
    EXPECT_EQ(f.Names(), "b;a;");
    const Strings events = f.rec.TakeEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), "reordered"), events.end());
}

TEST(JobListModel, RightButtonMovesASingleSelectionOnly)
{
    ModelFixture f;
    for (uint32_t i = 0; i < 4; ++i)
        f.nas.Add(i + 1, "t");
    f.model.Refresh(f.nas.Args());
    EXPECT_TRUE(f.model.OnRightButtonDown(2)) << "nothing selected: the row gets it";
    EXPECT_EQ(f.model.GetSelectedRows(), std::vector<int>({2}));
    EXPECT_TRUE(f.model.OnRightButtonDown(1));
    EXPECT_EQ(f.model.GetSelectedRows(), std::vector<int>({1}));
    EXPECT_FALSE(f.model.OnRightButtonDown(1));
    f.Select({0, 1, 2}, 2);
    EXPECT_FALSE(f.model.OnRightButtonDown(3));
    EXPECT_EQ(f.model.GetSelectedRows(), std::vector<int>({0, 1, 2}));
    EXPECT_FALSE(f.model.OnRightButtonDown(-1)) << "below the rows";
}

// The menu as "text>command" entries, "-" for separators, sub-menus in brackets.
std::string MenuText(const std::vector<MenuItem>& menu)
{
    std::string out;
    for (const MenuItem& item : menu) {
        if (item.IsSeparator()) {
            out += "-;";
        } else if (!item.sub.empty()) {
            out += GuiString(item.nTextId).utf8_string() + "[" + MenuText(item.sub) + "];";
        } else {
            out += std::to_string(item.nCommand) + ";";
        }
    }
    return out;
}

// The words a menu shows, separators and submenus as MenuText has them.
std::string MenuWords(const std::vector<MenuItem>& menu)
{
    std::string out;
    for (const MenuItem& item : menu) {
        // A menu shows a text up to its tool tip part.
        out += item.IsSeparator() ? "-" : ToolLabelOf(GuiString(item.nTextId)).utf8_string();
        if (!item.sub.empty())
            out += "[" + MenuWords(item.sub) + "]";
        out += ";";
    }
    return out;
}

TEST(JobListModel, ContextMenusByGenerationAndCategory)
{
    // Generation 3.0: priority items depend on the queue position.
    {
        ModelFixture f;
        for (uint32_t i = 0; i < 3; ++i)
            f.nas.Add(i + 1, "t");
        f.nas.At(2).Progress = 100;
        f.model.Refresh(f.nas.Args());
        f.Select({0}, 0);
        EXPECT_EQ(MenuText(TaskListMenu(f.model.ContextMenuFacts())),
                  "32776;32778;-;Priority[32781;];32805;-;32779;32782;")
            << "queue position 1 cannot go up";
        f.Select({1}, 1);
        EXPECT_EQ(MenuText(TaskListMenu(f.model.ContextMenuFacts())),
                  "32776;32778;-;Priority[32780;32781;];32805;-;32779;32782;");
        EXPECT_EQ(
            MenuWords(TaskListMenu(f.model.ContextMenuFacts())),
            "Start;Pause Download Task;-;Priority[Increase Download Priority;Decrease Download "
            "Priority;];Set As First Priority;-;Delete Download Task;Explore Folder;");
        f.Select({2}, 2);
        EXPECT_EQ(MenuText(TaskListMenu(f.model.ContextMenuFacts())),
                  "32778;-;Priority[32780;];32805;-;32779;32782;")
            << "finished: no Start; last position: no Decrease";
        f.model.Refresh([&] {
            JobListRefresh a = f.nas.Args();
            a.nShareAccess = 53; // the credential check failed
            return a;
        }());
        EXPECT_EQ(MenuText(TaskListMenu(f.model.ContextMenuFacts())),
                  "32778;-;Priority[32780;];32805;-;32779;");
        f.Select({}, -1);
        EXPECT_TRUE(TaskListMenu(f.model.ContextMenuFacts()).empty());
    }
    // Generation 2.0: restart and pause by the rows' states.
    {
        ModelFixture f;
        f.nas.Add(1, "a").Status = 4;
        f.nas.Add(2, "b").Is_Paused = 1;
        f.model.Refresh(f.nas.Args(TRVCAT_ALL, NasGeneration::V20));
        f.Select({0, 1}, 1);
        EXPECT_EQ(MenuText(TaskListMenu(f.model.ContextMenuFacts())), "32776;32778;32779;");
        f.Select({0}, 0);
        EXPECT_EQ(MenuText(TaskListMenu(f.model.ContextMenuFacts())),
                  "32778;32779;-;32781;-;261;32782;");
    }
    // Before 2.0: the property item only for torrents, by generation.
    struct Case {
        NasGeneration generation;
        const char* menu;
        const char* words;
    } cases[] = {
        {NasGeneration::V00, "32778;32783;32784;32782;32779;-;32781;",
         "Pause Download Task;Set Share Time;Dump Diagnostic Information;Open Folder;Delete "
         "Download Task;-;Decrease Download Priority;"},
        {NasGeneration::V10, "32778;32783;32784;32782;32779;-;32781;",
         "Pause Download Task;BT Download Property;Dump Diagnostic Information;Open Folder;"
         "Delete Download Task;-;Decrease Download Priority;"},
        {NasGeneration::V05, "32778;32784;32782;32779;-;32781;",
         "Pause Download Task;Dump Diagnostic Information;Open Folder;Delete Download Task;-;"
         "Decrease Download Priority;"},
    };
    for (const Case& c : cases) {
        V3Nas legacy;
        legacy.tasks.SetRunCount(2);
        SetRecordText(legacy.tasks.GetRunTask(0)->szName, "a.torrent");
        legacy.tasks.GetRunTask(1)->nId = 1;
        CJobListModel m;
        m.Refresh(legacy.Args(TRVCAT_RUN, c.generation));
        m.OnSelectionChanged({0}, 0);
        EXPECT_EQ(MenuText(TaskListMenu(m.ContextMenuFacts())), c.menu)
            << GenerationText(c.generation);
        EXPECT_EQ(MenuWords(TaskListMenu(m.ContextMenuFacts())), c.words)
            << GenerationText(c.generation);
    }
}

} // namespace
