// The task list model's rows matched by task identity and the selection kept across refreshes,
// sorting and a lost connection; the selection queries, the columns, the detail hand-over and the
// completion announcements.
#include "App/Core/Base/FrameMessages.h"
#include "App/Core/TaskList/JobListModel.h"
#include "tests/app/JobListModelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace trevlo::test::job_list;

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

} // namespace
