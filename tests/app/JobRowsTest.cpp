// Task rows: the texts each column shows per generation, the column sets, and sorting.
#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/GuiStrings.h"
#include "App/Core/TaskList/JobColumns.h"
#include "App/Core/TaskList/JobDetail.h"
#include "App/Core/TaskList/JobRowBuild.h"
#include "App/Core/TaskList/JobRowData.h"
#include "App/Core/TaskList/JobSort.h"
#include "Common/MorvaneRegistry.h"
#include "Common/Server.h"
#include "tests/support/TaskRecordEdit.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <numeric>

#include <random>

#include <climits>
#include <clocale>
#include <string>

namespace {

// A record with every field zeroed except its id and name, so each test sets only the fields it
// checks.
tagBTTaskInfo BTTask(uint32_t id, const wxString& name)
{
    tagBTTaskInfo t{};
    t.ID = id;
    SetRecordText(t.Name, name);
    return t;
}

// The row the "3.0" list shows for a task alone in its list, built as the list builds it.
CBTJobData V3Row(const tagBTTaskInfo& task)
{
    // The row is built by BuildRowsByGeneration over a one-task "all" list rather than filled in
    // by hand, so the cells checked are the ones the list itself would show.
    CTaskInfoArray tasks;
    tasks.SetBTTaskCount(BT_LIST_ALL, 1);
    tasks.SetBTTask(0, BT_LIST_ALL, task);
    JobRows rows;
    int maxPosition = 0;
    BuildRowsByGeneration(tasks, maxPosition, TRVCAT_ALL, rows, NasGeneration::V30);
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_TRUE(!rows.empty() && rows[0]->Kind() == JobRowKind::BT);
    // When the build gives no row, the expectations above already fail. A default row is returned
    // so the caller never reads rows[0] of an empty list.
    return rows.empty() ? CBTJobData() : static_cast<const CBTJobData&>(*rows[0]);
}

// Every cell of a row, joined with "|".
std::string Cells(const CJobBaseData& row, int count)
{
    wxString all;
    // Only the first cell has no leading bar, so an empty first cell makes the joined text start
    // with "|", as the 3.0 row's image column does.
    for (int c = 0; c < count; ++c)
        all += (c ? "|" : "") + CellText(row, c);
    return all.utf8_string();
}

// Sets a decimal-comma locale for the life of the scope, when the machine has one.
class CommaLocale {
public:
    CommaLocale()
    {
        // Each name is tried in turn and the first one setlocale accepts is kept. When none is
        // installed, active stays false and the test runs in the C locale.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
            if (std::setlocale(LC_ALL, name)) {
                active = true;
                break;
            }
    }
    // Sets the "C" locale on leaving, whatever locale was set before, so later tests format
    // numbers with a dot.
    ~CommaLocale() { std::setlocale(LC_ALL, "C"); }
    bool active = false;
};

TEST(JobRows, GenerationThreeCellsPerColumn)
{
    // While this object lives, the cells below are built under a comma locale, yet every expected
    // number uses a dot.
    CommaLocale comma; // numbers must not follow the locale
    tagBTTaskInfo t = BTTask(77, "ubuntu.iso");
    t.Status = 4;
    // 1536 KB is 1.5 MB, shown with two decimals as "1.50 MB".
    t.Size = 1536;    // KB
    // 1536 bytes per second shows with one decimal as "1.5 KB/s".
    t.DL_Rate = 1536; // bytes per second
    t.UL_Rate = 0;
    t.Progress = 45;
    // A rating of 1.5 shows as a share ratio of "150.00".
    t.Rating = 1.5f;
    t.type = TASK_TYPE_BT;
    // Queue position 3 shows as priority "3 (BT)".
    t.queuePosition = 3;
    SetRecordText(t.user, "alice");
    const CBTJobData row = V3Row(t);
    // The image column's cell is empty, and status 4 with progress 45 share one cell as
    // "Downloading 45%". An unset finish time shows "--".
    EXPECT_EQ(Cells(row, 9),
              "|ubuntu.iso|1.50 MB|Downloading 45%|1.5 KB/s|0.0 B/s|--|150.00|3 (BT)");
    EXPECT_EQ(CellImage(row, 0), 1);
    // nPosition is the queue position less one, so 3 gives 2.
    EXPECT_EQ(row.nPosition, 2);
    EXPECT_EQ(row.nTaskId, 77);

    // Per type and queue position: HTTP at 1 and FTP at 499 show their position with "(HTTP/FTP)",
    // while BT at 0 or 500 shows "--". A type of any other value gets an empty type text, the
    // priority "5 ()" and image 2. An empty finish time shows "--".
    struct Case {
        int32_t type, queue;
        const char* finish;
        const char* typeText;
        const char* priority;
        int image;
        const char* finishCell;
    } cases[] = {
        {TASK_TYPE_HTTP, 1, "2011-01-05 10:20:30", "HTTP", "1 (HTTP/FTP)", 2,
         "2011-01-05 10:20:30"},
        {TASK_TYPE_FTP, 499, "", "FTP", "499 (HTTP/FTP)", 2, "--"},
        {TASK_TYPE_BT, 0, "", "BT", "--", 1, "--"},
        {TASK_TYPE_BT, 500, "", "BT", "--", 1, "--"},
        {7, 5, "", "", "5 ()", 2, "--"},
    };
    for (const Case& c : cases) {
        tagBTTaskInfo r = BTTask(1, "x");
        r.type = c.type;
        r.queuePosition = c.queue;
        SetRecordText(r.Finish_Time, c.finish);
        const CBTJobData built = V3Row(r);
        EXPECT_EQ(built.Type(), c.typeText) << c.queue;
        EXPECT_EQ(built.Priority(), c.priority) << c.queue;
        EXPECT_EQ(CellImage(built, 0), c.image) << c.queue;
        EXPECT_EQ(CellText(built, 6), c.finishCell) << c.queue;
    }
    // The test passes either way; the log only records that the locale part ran without a comma
    // locale.
    if (!comma.active)
        GTEST_LOG_(INFO) << "no decimal-comma locale: the locale part ran in C";
}

TEST(JobRows, StatusTextsOfBothListKinds)
{
    // The 2.0 and 3.0 texts differ only at status 9, "Unknown" against "Failed". A paused status 3
    // reads "Paused" instead of "Downloading metadata". HTTP reads the same numbers through its
    // own texts: 2 Downloading, 3 Finished whether paused or not, 4 Stopped, and a paused 5 reads
    // Paused.
    struct Case {
        int status;
        bool paused;
        const char* v2;
        const char* v3;
        const char* http;
    } cases[] = {
        {5, true, "Finished", "Finished", "Paused"},
        {3, true, "Paused", "Paused", "Finished"},
        {1, false, "Queued for checking", "Queued for checking", "Waiting"},
        {2, false, "Checking files", "Checking files", "Downloading"},
        {3, false, "Downloading metadata", "Downloading metadata", "Finished"},
        {4, false, "Downloading", "Downloading", "Stopped"},
        {6, false, "Seeding", "Seeding", "Unknown"},
        {7, false, "Allocating", "Allocating", "Unknown"},
        {8, false, "Waiting", "Waiting", "Unknown"},
        {9, false, "Unknown", "Failed", "Unknown"},
        {0, false, "Unknown", "Unknown", "Unknown"},
    };
    // The HTTP texts as the list shows them: one task per case, built into rows.
    CTaskInfoArray http;
    // One HTTP task per case, with the case's index as its id, so row i is compared with case i.
    http.SetHttpCount(static_cast<int>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The third argument picks between the two expected columns: false gives the 2.0 text,
        // true the 3.0 text.
        EXPECT_EQ(BTStatusText(c.status, c.paused, false), c.v2) << c.status;
        EXPECT_EQ(BTStatusText(c.status, c.paused, true), c.v3) << c.status;
        tagHttpTaskInfo* t = http.GetHttpTask(static_cast<int>(i));
        t->ID = static_cast<uint32_t>(i);
        t->Status = c.status;
        t->Is_Paused = c.paused ? 1 : 0;
    }
    JobRows rows;
    int maxPosition = 0;
    BuildRowsByGeneration(http, maxPosition, TRVCAT_HTTP, rows, NasGeneration::V20);
    ASSERT_EQ(rows.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(CellText(*rows[i], 1), cases[i].http) << cases[i].status;
    // RSS item states: 0 reads New, 1 Downloaded, 2 Failed.
    EXPECT_EQ(RssStateText(1), "Downloaded");
    EXPECT_EQ(RssStateText(2), "Failed");
    EXPECT_EQ(RssStateText(0), "New");
}

TEST(JobRows, GenerationTwoBitTorrentAndHttpRows)
{
    CTaskInfoArray tasks;
    // Two completed tasks whose nIndex values, 7 and 3, come out of order.
    tasks.SetBTTaskCount(BT_LIST_COMPLETED, 2);
    tagBTTaskInfo a = BTTask(5, "a");
    a.nIndex = 7;
    a.Status = 9;
    tasks.SetBTTask(0, BT_LIST_COMPLETED, a);
    tagBTTaskInfo b = BTTask(6, "b");
    b.nIndex = 3;
    SetRecordText(b.Start_Time, "2011-01-05 10:20:30");
    tasks.SetBTTask(1, BT_LIST_COMPLETED, b);
    JobRows rows;
    int maxPosition = 0;
    BuildRowsByGeneration(tasks, maxPosition, TRVCAT_COMPLETED, rows, NasGeneration::V20);
    ASSERT_EQ(rows.size(), 2u);
    // maxPosition ends as the largest nIndex, 7, not the last one read.
    EXPECT_EQ(maxPosition, 7);
    // A 2.0 row shows nIndex plus one as its first cell, so 7 shows "8". Status 9 reads "Unknown",
    // and the last three of the thirteen cells are empty for task a.
    EXPECT_EQ(Cells(*rows[0], 13), "8|a|Unknown|0.00 KB|0.0 B/s|0.0 B/s|0|0|0|0.00|||");
    EXPECT_EQ(CellText(*rows[1], 10), "2011-01-05 10:20:30");
    // 2.0 rows carry no image, so the image cell reads -1.
    EXPECT_EQ(CellImage(*rows[0], 0), -1);

    tasks.SetHttpCount(2);
    tagHttpTaskInfo* h = tasks.GetHttpTask(0);
    h->ID = 4;
    SetRecordText(h->Name, "http://x/y.zip");
    // A size of 0 shows "0.0 B", while the second task's 1536 shows "1.50 KB". Downloaded 1536
    // shows "1.50 KB", rate 2048 "2.0 KB/s", and status 2 reads "Downloading".
    h->Size = 0;
    h->Downloaded = 1536;
    h->DL_Rate = 2048;
    h->Status = 2;
    tasks.GetHttpTask(1)->Size = 1536;
    rows.clear();
    BuildRowsByGeneration(tasks, maxPosition, TRVCAT_HTTP, rows, NasGeneration::V20);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(Cells(*rows[0], 9), "http://x/y.zip|Downloading|0.0 B|2.0 KB/s|1.50 KB|0|--|--|");
    EXPECT_EQ(CellText(*rows[1], 2), "1.50 KB");
}

TEST(JobRows, GenerationThreeListsByCategoryAndLargestPosition)
{
    CTaskInfoArray tasks;
    const int lists[] = {BT_LIST_ALL,      BT_LIST_ACTIVE,    BT_LIST_DOWNLOADING,
                         BT_LIST_INACTIVE, BT_LIST_COMPLETED, BT_LIST_PAUSED};
    const int categories[] = {TRVCAT_ALL,      TRVCAT_ACTIVE,    TRVCAT_DOWNLOADING,
                              TRVCAT_INACTIVE, TRVCAT_COMPLETED, TRVCAT_PAUSED};
    // Each list holds one task named after its place, so the name a category's row shows proves
    // which list that category read.
    for (int i = 0; i < 6; ++i) {
        tasks.SetBTTaskCount(lists[i], 1);
        tasks.SetBTTask(0, lists[i], BTTask(static_cast<uint32_t>(i), wxString::Format("t%d", i)));
    }
    for (int i = 0; i < 6; ++i) {
        JobRows rows;
        int maxPosition = 0;
        BuildRowsByGeneration(tasks, maxPosition, categories[i], rows, NasGeneration::V30);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(CellText(*rows[0], 1), wxString::Format("t%d", i));
    }
    // Queue positions 0 and 500+ do not count for the largest position.
    tasks.SetBTTaskCount(BT_LIST_ALL, 3);
    // Of the queue positions 0, 600 and 12 only 12 counts, and maxPosition becomes one less, 11.
    // It starts at 99, so the check shows the result replaces the value passed in rather than
    // being the larger of the two.
    const int32_t positions[] = {0, 600, 12};
    for (int i = 0; i < 3; ++i)
        EditTaskRecord(tasks, i, BT_LIST_ALL,
                       [&](tagBTTaskInfo& t) { t.queuePosition = positions[i]; });
    JobRows rows;
    int maxPosition = 99;
    BuildRowsByGeneration(tasks, maxPosition, TRVCAT_ALL, rows, NasGeneration::V30);
    EXPECT_EQ(maxPosition, 11);
    rows.clear();
    // A generation with no row builder, here "4.0", builds no rows.
    BuildRowsByGeneration(tasks, maxPosition, TRVCAT_ALL, rows, NasGeneration::FromText("4.0"));
    EXPECT_TRUE(rows.empty());
}

TEST(JobRows, LegacyRssAndSearchRows)
{
    CTaskInfoArray tasks;
    // A legacy run task: nId 2 shows "3" as its first cell. Its texts show as stored, with DHT in
    // the last of eleven columns.
    tasks.SetRunCount(1);
    tagTaskInfo_Run* run = tasks.GetRunTask(0);
    run->nId = 2;
    SetRecordText(run->szName, "a.torrent");
    SetRecordText(run->szStatus, "Downloading");
    SetRecordText(run->szSize, "1.2 MB");
    SetRecordText(run->szDht, "ON");
    JobRows rows;
    BuildLegacyRows(TRVCAT_RUN, tasks, rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(Cells(*rows[0], 11), "3|a.torrent|Downloading|1.2 MB|||||||ON");

    tasks.SetRSSUserTitleCount(2);
    for (int f = 0; f < 2; ++f) {
        tagRSSUser_Title* feed = tasks.GetRSSUserTitle(f);
        SetRecordText(feed->User_Title, wxString::Format("feed%d", f));
        SetRecordText(feed->URL, "http://feed");
        // Feed 0 claims 1000 items. Feed 1 has one item, whose Downloaded state 2 reads "Failed".
        feed->nItemCount = f == 0 ? 1000 : 1; // more than a feed holds
        feed->Items[0].Downloaded = 2;
        SetRecordText(feed->Items[0].Title, "item");
    }
    rows.clear();
    // Feed index 1 shows only that feed's item, with the feed title and URL beside it.
    BuildRssRows(rows, tasks, 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(Cells(*rows[0], 6), "item|feed1|Failed|http://feed||");
    rows.clear();
    // Index -1 shows every feed. Feed 0 is held to kRSSMaxItems items, so with feed 1's single
    // item the count is kRSSMaxItems + 1.
    BuildRssRows(rows, tasks, -1);
    EXPECT_EQ(rows.size(), kRSSMaxItems + 1);

    // Search results: a downloaded result takes image 3 and one of kind 9 takes image 0. Size 1536
    // shows with one decimal, "1.5 KB".
    tasks.SetSearchResultCount(2);
    _TrevloV3_Search_Result_Info* r = tasks.GetSearchResult(0);
    r->nKind = SEARCH_KIND_DOWNLOADED;
    r->size = 1536;
    r->seeds = 12;
    SetRecordText(r->name, "found");
    SetRecordText(r->engine, "engine1");
    tasks.GetSearchResult(1)->nKind = 9;
    rows.clear();
    BuildSearchRows(tasks, rows);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(Cells(*rows[0], 8), "|found|1.5 KB|--||12|0|engine1");
    EXPECT_EQ(CellImage(*rows[0], 0), 3);
    EXPECT_EQ(CellImage(*rows[1], 0), 0);
}

TEST(JobRows, OwnerAndKindAloneDoNotChangeARow)
{
    // Changing type, queue position and owner together still gives a row that IsEqualBase counts
    // as equal. A progress of 1, or a row of another kind, does not.
    tagBTTaskInfo t = BTTask(1, "x");
    t.type = TASK_TYPE_BT;
    const CBTJobData a = V3Row(t);
    t.type = TASK_TYPE_HTTP;
    t.queuePosition = 0;
    SetRecordText(t.user, "bob");
    CBTJobData b = V3Row(t);
    EXPECT_TRUE(a.IsEqualBase(b));
    b.v.nProgress = 1;
    EXPECT_FALSE(a.IsEqualBase(b));
    CJobPauseData other;
    EXPECT_FALSE(a.IsEqualBase(other));
}

TEST(JobColumns, CountsPerGenerationAndCategory)
{
    struct Case {
        const char* version;
        int counts[9]; // categories 9, 10, 11, 8, 6, 12, 5, 1, 3
    } cases[] = {
        {"0.0", {9, 8, 8, -1, -1, -1, -1, -1, -1}},  {"0.5", {10, 8, 8, -1, -1, -1, -1, -1, -1}},
        {"1.0", {11, 9, 8, -1, -1, -1, -1, -1, -1}}, {"2.0", {12, 12, 12, 9, 6, 12, 13, 12, 12}},
        {"3.0", {9, 9, 9, 9, 6, 8, 9, 9, 9}},        {"4.0", {-1, -1, -1, -1, -1, -1, -1, -1, -1}},
    };
    // A count of -1 means the generation has no column set for that category, and GetColumnSet
    // then returns an empty set. "4.0" has no set for any category.
    const int categories[] = {9, 10, 11, 8, 6, 12, 5, 1, 3};
    for (const Case& c : cases)
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(GetColumnCount(categories[i], NasGeneration::FromText(c.version)),
                      c.counts[i])
                << c.version << " category " << categories[i];
            EXPECT_EQ(static_cast<int>(
                          GetColumnSet(categories[i], NasGeneration::FromText(c.version)).size()),
                      std::max(c.counts[i], 0));
        }

    const std::vector<JobColumn> v3 = GetColumnSet(TRVCAT_ALL, NasGeneration::V30);
    wxString headings;
    // DisplayOrder lists column indexes in the order they are shown, and the headings are read
    // through it.
    for (int column : DisplayOrder(TRVCAT_ALL, NasGeneration::V30))
        headings += HeadingText(v3[static_cast<size_t>(column)], 0, false) + ";";
    EXPECT_EQ(headings, "Name;Size;Progress(%);Download;Upload;Finish Time;Share Ratio (%);Type;"
                        "Priority;");
    const std::vector<JobColumn> http = GetColumnSet(TRVCAT_HTTP, NasGeneration::V20);
    // Column 8 of the 2.0 HTTP set has no heading and takes column 7's width.
    EXPECT_EQ(HeadingText(http[8], 0, false), "");
    EXPECT_EQ(http[8].nWidth, http[7].nWidth);
    // When sorting is shown, order 1 appends an up-pointing triangle after a space and order 2 a
    // down-pointing one.
    EXPECT_EQ(HeadingText(http[0], 1, true), wxString("Name ") + wxUniChar(0x25B3));
    EXPECT_EQ(HeadingText(http[0], 2, true), wxString("Name ") + wxUniChar(0x25BD));
}

// A progress that a list shows as a plain number is right-aligned, as its other numbers are,
// on every generation; the 3.0 lists' progress, which begins with the task's status, reads from
// the left.
TEST(JobColumns, ProgressNumbersAreRightAligned)
{
    // Each case's set must have a progress column, found by its heading id, and its alignment must
    // match.
    const struct {
        const char* version;
        int category;
        bool right;
    } cases[] = {
        {"1.0", TRVCAT_RUN, true}, {"1.0", TRVCAT_PAUSED, true}, {"0.0", TRVCAT_RUN, true},
        {"2.0", TRVCAT_ALL, true}, {"2.0", TRVCAT_HTTP, true},   {"3.0", TRVCAT_ALL, false},
    };
    for (const auto& c : cases) {
        bool found = false;
        for (const JobColumn& column : GetColumnSet(c.category, NasGeneration::FromText(c.version)))
            if (column.nHeadingId == IDS_JOB_PROGRESS) {
                found = true;
                EXPECT_EQ(column.bRight, c.right) << c.version << " category " << c.category;
            }
        EXPECT_TRUE(found) << c.version << " category " << c.category;
    }
}

TEST(JobColumns, WidthsComeFromTheChainOfWidthValues)
{
    CMorvaneRegistry store;
    store.Open(trevlo::RegRoot::CurrentUser, "Morvane\\Trevlo", "WidthTest");
    // The first name is the category's; each later one is the width just read.
    ASSERT_TRUE(store.WriteInt("V1", "Width09", 70));
    ASSERT_TRUE(store.WriteInt("V1", "Width70", 300));
    ASSERT_TRUE(store.WriteInt("V1", "Width300", 0)); // not a width: the default stays
    // Read for the 1.0 run category: Width09 gives column 0 a width of 70, Width70 gives column 1
    // 300, and Width300 holds 0, so column 2 keeps its default of 60. Column 3's name then follows
    // that 60, which is not stored, so it keeps its default of 100.
    const std::vector<JobColumn> columns = ReadColumnWidths(&store, TRVCAT_RUN, NasGeneration::V10);
    ASSERT_EQ(columns.size(), 11u);
    EXPECT_EQ(columns[0].nWidth, 70);
    EXPECT_EQ(columns[1].nWidth, 300);
    EXPECT_EQ(columns[2].nWidth, 60);
    EXPECT_EQ(columns[3].nWidth, 100);
    // The section is deleted so a later run starts without these values.
    store.DeleteSection("V1");
}

TEST(JobColumns, ColumnsWithoutAStoredWidthFitTheFont)
{
    // Ten pixels a character: a font much larger than the one the built-in widths were made for.
    const ColumnFit fit{[](const wxString& text) { return static_cast<int>(text.length()) * 10; },
                        20};
    const auto set = GetColumnSet(TRVCAT_ALL, NasGeneration::V30);
    const std::vector<JobColumn> columns =
        ReadColumnWidths(nullptr, TRVCAT_ALL, NasGeneration::V30, &fit);
    ASSERT_EQ(columns.size(), set.size());
    struct Case {
        int column;
        int width;
    } cases[] = {
        {0, 80},  // the heading with its sort mark, wider than "HTTP"
        {1, 350}, // "Name": the built-in width is wide enough
        {2, 120}, // "1023.99 GB"
        {6, 210}, // "2024-12-31 23:59:59"
        {8, 160}, // "499 (HTTP/FTP)"
    };
    // A fitted width is the text's measure plus padding 20, used only when wider than the built-in
    // width. The 10 characters of "1023.99 GB" give 120, a 19-character time 210, and "499
    // (HTTP/FTP)" 160; column 0's 80 is six characters.
    for (const Case& c : cases)
        EXPECT_EQ(columns[static_cast<size_t>(c.column)].nWidth, c.width) << "column " << c.column;
    // Every column's widest status with its progress fits (3.0 shows both in one cell).
    int widestStatus = 0;
    for (const wxString& status : TaskStatusTexts())
        widestStatus = std::max(widestStatus, static_cast<int>(status.length()));
    // The progress column fits the longest status plus five characters at ten pixels each, plus
    // padding, unless its built-in width is larger.
    EXPECT_EQ(columns[3].nWidth, std::max(set[3].nWidth, (widestStatus + 5) * 10 + 20));
    // A small font keeps every built-in width.
    const ColumnFit small{[](const wxString&) { return 1; }, 4};
    const std::vector<JobColumn> kept =
        ReadColumnWidths(nullptr, TRVCAT_ALL, NasGeneration::V30, &small);
    // A measure of 1 pixel with padding 4 never exceeds a built-in width, so every column keeps
    // its own.
    for (size_t i = 0; i < set.size(); ++i)
        EXPECT_EQ(kept[i].nWidth, set[i].nWidth) << i;
}

TEST(JobColumns, StoredWidthsStayAsStoredAndAreFoundWhateverTheFont)
{
    CMorvaneRegistry store;
    store.Open(trevlo::RegRoot::CurrentUser, "Morvane\\Trevlo", "FitWidthTest");
    const ColumnFit fit{[](const wxString& text) { return static_cast<int>(text.length()) * 10; },
                        20};
    // The Type column has none stored: it fits the font, but the next name still follows its
    // built-in width (60), as it did before the fitting.
    ASSERT_TRUE(store.WriteInt("V1", "Width60", 333));
    // Narrower than its text needs, yet the user's.
    ASSERT_TRUE(store.WriteInt("V1", "Width333", 50));
    // Column 0 fits the font (80), column 1 reads Width60's 333, and column 2 reads Width333's 50.
    // Column 3, with nothing stored, gets exactly what FittedColumnWidth gives.
    const std::vector<JobColumn> columns =
        ReadColumnWidths(&store, TRVCAT_ALL, NasGeneration::V30, &fit);
    ASSERT_GE(columns.size(), 4u);
    EXPECT_EQ(columns[0].nWidth, 80);
    EXPECT_EQ(columns[1].nWidth, 333);
    EXPECT_EQ(columns[2].nWidth, 50);
    EXPECT_EQ(columns[3].nWidth, FittedColumnWidth(TRVCAT_ALL, NasGeneration::V30, 3, fit));
    store.DeleteSection("V1");
}

TEST(JobSort, CompareSortTexts)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"9", "10", -1},     {"abc", "ABD", -1},
        {"1.5", "1.25", -1}, {"1", "1.0", -1},
        {"2.5", "2.5", 0},   {"", "0", 0},
        {"5 KB", "5 MB", 0}, {"b", "A", 1},
        {"10", "9a", -1},    {"99999999999999999999", "1", 1},
    };
    for (const Case& c : cases) {
        // Numbers compare as numbers and letters without case, so 9 comes before 10 and "abc"
        // before "ABD". Fraction digits compare as a whole number, so 1.5 comes before 1.25 and 1
        // before 1.0. Units after the number do not count, an empty text equals 0, and a 20-digit
        // number stays larger than 1. Each pair is checked both ways, so the result must change
        // sign when the texts swap.
        EXPECT_EQ(CompareSortTexts(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(CompareSortTexts(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(JobSort, KeyTransformations)
{
    struct SizeCase {
        const char* text;
        const char* key;
    } sizes[] = {
        {"900 KB", "921600.0 KB"}, {"1.2 MB", "1258291.0 KB"},   {"2 GB", "2147483648.0 KB"},
        {"3 TB", "3 TB"},          {"512 B", "512 B"},           {"12", "0 KB"},
        {"x KB", "0 KB"},          {"1.5 MB/s", "1572864.0 KB"},
    };
    // KB, MB and GB are scaled by 1024, 1024² and 1024³ and written with "KB": 1.2 MB gives
    // 1258291.2, written as 1258291.0. TB and B texts stay as given. A missing unit or an
    // unparsable number gives "0 KB", and a "/s" suffix is read like a size.
    for (const SizeCase& c : sizes)
        EXPECT_EQ(NormalizeSizeText(c.text), c.key) << c.text;
    EXPECT_LT(CompareSortTexts(NormalizeSizeText("900 KB"), NormalizeSizeText("1.2 MB")), 0);
    EXPECT_LT(CompareSortTexts(NormalizeSizeText("1.2 MB"), NormalizeSizeText("2 GB")), 0);

    wxString key;
    // Clock-style times key as year, zero-based month, day and time, so January is 00 and December
    // 11. Dashes in the time, or an empty text, make the key fail.
    ASSERT_TRUE(MakeClockDateKey("Wed Jan 5 10:20:30 2011", key));
    EXPECT_EQ(key, "20110005102030");
    ASSERT_TRUE(MakeClockDateKey("Sat Dec 31 23:59:58 2011", key));
    EXPECT_EQ(key, "20111131235958");
    EXPECT_FALSE(MakeClockDateKey("Wed Jan 5 10-20-30 2011", key));
    EXPECT_FALSE(MakeClockDateKey("", key));

    // ISO times key as their digits. "--" keys above any real time, so a missing time sorts after
    // them. Empty or slash-separated text fails.
    ASSERT_TRUE(MakeIsoDateKey("2011-01-05 10:20:30", key));
    EXPECT_EQ(key, "20110105102030");
    ASSERT_TRUE(MakeIsoDateKey("--", key));
    EXPECT_EQ(key, "99991231000000");
    EXPECT_FALSE(MakeIsoDateKey("", key));
    EXPECT_FALSE(MakeIsoDateKey("2011/01/05", key));
}

// Two keys equal in every part, the text each was made of included.
void ExpectSameKey(const JobSortKey& key, const JobSortKey& text, const std::string& what)
{
    EXPECT_EQ(key.strFolded, text.strFolded) << what;
    EXPECT_EQ(key.bNumeric, text.bNumeric) << what;
    EXPECT_EQ(key.bFailed, text.bFailed) << what;
    EXPECT_EQ(key.bDot, text.bDot) << what;
    EXPECT_EQ(key.nWhole, text.nWhole) << what;
    EXPECT_EQ(key.nFraction, text.nFraction) << what;
}

TEST(JobSort, ANumberKeyIsTheKeyOfItsText)
{
    // The records' own order sorts by numbers whose keys are made without their text: they must
    // be the keys their texts make, or numbers would sort apart from equal texts.
    for (int id : {0, 7, 42, 1000000, -1, -250, INT_MAX, INT_MIN}) {
        CHttpJobData row;
        row.nId = id;
        const JobSortKey text = MakeSortKey(wxString::Format("%d", id));
        // With a default sort state the row is keyed by its record number nId. That key must match
        // what the formatted number makes, including negatives and both int limits.
        ExpectSameKey(RowSortKey(row, JobSortState{}), text, std::to_string(id));
        EXPECT_EQ(CompareSortKeys(RowSortKey(row, JobSortState{}), text), 0) << id;
    }
}

TEST(JobSort, ASizeKeyIsTheKeyOfItsNormalizedText)
{
    // Sizes and rates are keyed without the normalized text in between: the key must be the one
    // that text makes, or sizes would sort apart from the texts they stand for.
    const JobSortState bySize{2, 1};
    // Sorted on column 2 in order 1. The list mixes well-formed sizes and rates with empty,
    // dashed, malformed, signed, exponent and oversized texts, so the direct key must agree with
    // the normalized text's key in every case.
    const char* const sizes[] = {"1.50 GB",
                                 "700.00 MB",
                                 "12.3 KB/s",
                                 "0 B/s",
                                 "512 B",
                                 "3.20 TB",
                                 "",
                                 "--",
                                 "abc KB",
                                 "1.5MB",
                                 "5 x GB",
                                 "1e3 KB",
                                 "-1 KB",
                                 "1..2 MB",
                                 ".5 MB",
                                 " GB",
                                 "7 KB MB GB",
                                 "99999999999999999999 GB",
                                 "8388608.0 TB",
                                 "2.5 GB/s"};
    for (const char* size : sizes) {
        CHttpJobData row;
        row.strSize = wxString::FromUTF8(size);
        ExpectSameKey(RowSortKey(row, bySize), MakeSortKey(NormalizeSizeText(row.strSize)), size);
    }
}

JobRows HttpRows(std::initializer_list<std::pair<const char*, const char*>> rows)
{
    // Rows are numbered from 0 in the order given. nId is the record order the sort falls back to,
    // and the number that breaks ties.
    JobRows out;
    int id = 0;
    for (const auto& [name, finish] : rows) {
        auto row = std::make_unique<CHttpJobData>();
        row->nId = id++;
        row->strName = name;
        row->strFinishTime = finish;
        out.push_back(std::move(row));
    }
    return out;
}

std::string Names(const JobRows& rows)
{
    wxString names;
    // Column 0 of an HTTP row is its name, so the result is one letter per row in list order.
    for (const auto& row : rows)
        names += CellText(*row, 0);
    return names.utf8_string();
}

TEST(JobSort, RowOrdersPerColumnWithTies)
{
    JobRows rows = HttpRows({{"a", "--"},
                             {"b", "2011-01-05 10:20:30"},
                             {"c", "2010-01-01 00:00:00"},
                             {"d", "2011-01-05 10:20:30"}});
    std::vector<int> source;
    JobSortState state;
    // Each StepSortState on the same column moves its order: first to 1, then to 2, then to 0,
    // unsorted.
    StepSortState(state, 7);
    SortRows(rows, state, source);
    // Equal finish times: the later record first; "--" after every real time.
    EXPECT_EQ(Names(rows), "cdba");
    StepSortState(state, 7);
    EXPECT_EQ(state.nSortOrder, 2);
    SortRows(rows, state, source);
    // Descending reverses the times but still puts the later record first on ties: a's "--" leads,
    // then d before b, then c.
    EXPECT_EQ(Names(rows), "adbc");
    StepSortState(state, 7);
    EXPECT_EQ(state.nSortOrder, 0);
    SortRows(rows, state, source);
    EXPECT_EQ(Names(rows), "abcd") << "back to the records' numbers";

    // Without any key (search results, no sorted column) the records come last first.
    JobRows results;
    for (const char* name : {"x", "y", "z"}) {
        auto row = std::make_unique<CSearchResultJobData>();
        row->strName = name;
        results.push_back(std::move(row));
    }
    std::vector<int> resultSource;
    SortRows(results, JobSortState{}, resultSource);
    // Search rows hold their name in cell 1, not cell 0.
    EXPECT_EQ(CellText(*results[0], 1) + CellText(*results[1], 1) + CellText(*results[2], 1),
              "zyx");
}

// Rows in any order, with and without ties, sorted once and again: each time the order is by
// the key, and equal keys come later record first, whether or not the rows came sorted already.
TEST(JobSort, RowsComeOutInKeyOrderWithTiesLaterRecordFirst)
{
    // A fixed seed makes all 200 rounds repeat from run to run.
    std::mt19937 random(77);
    for (int round = 0; round < 200; ++round) {
        // Between 2 and 13 rows, named from A onward, with letter i holding record number i.
        const int count = 2 + static_cast<int>(random() % 12);
        const bool ties = round % 2 == 0;
        const bool presorted = round % 3 == 0;
        // Tie rounds draw hours 0 to 3, so rows often share a key. Other rounds take i*2 plus 0 or
        // 1, strictly rising, and are shuffled unless the round is a presorted one.
        std::vector<int> hours(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            hours[static_cast<size_t>(i)] =
                ties ? static_cast<int>(random() % 4) : i * 2 + static_cast<int>(random() % 2);
        if (!ties && !presorted)
            std::shuffle(hours.begin(), hours.end(), random);
        JobRows rows;
        for (int i = 0; i < count; ++i) {
            auto row = std::make_unique<CHttpJobData>();
            row->nId = i;
            row->strName = wxString(static_cast<char>('A' + i), 1);
            row->strFinishTime =
                wxString::Format("2011-01-05 %02d:00:00", hours[static_cast<size_t>(i)]);
            rows.push_back(std::move(row));
        }
        const bool descending = random() % 2 == 0;
        std::vector<int> expected(static_cast<size_t>(count));
        std::iota(expected.begin(), expected.end(), 0);
        // The expected order is built independently: by hour in the chosen direction, with equal
        // hours ordered higher record number first.
        std::sort(expected.begin(), expected.end(), [&](int a, int b) {
            const int ha = hours[static_cast<size_t>(a)], hb = hours[static_cast<size_t>(b)];
            if (ha != hb)
                return descending ? ha > hb : ha < hb;
            return a > b;
        });
        std::string want;
        for (int i : expected)
            want += static_cast<char>('A' + i);

        JobSortState state;
        // One step sorts ascending; a second step sorts descending.
        StepSortState(state, 7);
        if (descending)
            StepSortState(state, 7);
        std::vector<int> source;
        SortRows(rows, state, source);
        ASSERT_EQ(Names(rows), want) << "round " << round;
        SortRows(rows, state, source); // as the next refresh finds them
        ASSERT_EQ(Names(rows), want) << "round " << round << ", sorted again";
    }
}

TEST(JobSort, UnparsableTimesStayTogetherInsteadOfBreakingTheOrder)
{
    JobRows rows = HttpRows(
        {{"a", "2011-01-05 10:20:30"}, {"b", "garbage"}, {"c", "2010-01-01 00:00:00"}, {"d", ""}});
    std::vector<int> source;
    // Ascending on column 7. The empty and the unparsable time both fail to key; they come
    // together ahead of the real times, d before b as the later record, then c and a.
    JobSortState state{7, 1};
    SortRows(rows, state, source);
    EXPECT_EQ(Names(rows), "dbca");
}

} // namespace

namespace {

TEST(JobDetail, HttpPageAndBitTorrentDetailTexts)
{
    struct Case {
        int status;
        uint8_t paused;
        uint64_t done;
        const char* statusText;
        const char* downloaded;
        const char* pausedText;
    } cases[] = {
        {5, 1, 512, "Finished", "0.00 KB", "Yes"},
        {4, 1, 0, "Paused", "0.0 B", "Yes"},
        {4, 0, 1536 * 1024, "Downloading", "1.50 MB", "No"},
        {9, 0, 2048, "Failed", "2.00 KB", "No"},
        {42, 0, 1, "Unknown", "0.00 KB", "No"},
    };
    // Each case is an HTTP-type record read through CompactBTTask::FromRecord. A paused status 5
    // reads "Finished", a paused 4 "Paused", 9 "Failed" and 42 "Unknown". The paused flag alone
    // fills slot 7, and the record's name shows in slot 8.
    for (const Case& c : cases) {
        tagBTTaskInfo t = BTTask(9, "http://x/file.bin");
        t.type = TASK_TYPE_HTTP;
        t.Status = c.status;
        t.Is_Paused = c.paused;
        t.Total_Wanted_Done = c.done;
        t.Progress = 40;
        const CompactBTTask task = CompactBTTask::FromRecord(t);
        const std::array<wxString, 12> texts = HttpPageTexts(&task);
        EXPECT_EQ(texts[0], c.statusText) << c.status;
        // A done amount of 0 shows "0.0 B", 2048 shows "2.00 KB", and 1536 * 1024 shows "1.50 MB".
        EXPECT_EQ(texts[1], c.downloaded) << c.done;
        EXPECT_EQ(texts[3], "40 %");
        EXPECT_EQ(texts[7], c.pausedText);
        EXPECT_EQ(texts[8], "http://x/file.bin");
        EXPECT_EQ(texts[10], "");
    }
    // Without a task, slot 5 shows "--".
    EXPECT_EQ(HttpPageTexts(nullptr)[5], "--");

    CServer server;
    CTaskInfoArray& tasks = server.m_TaskInfoArray;
    // Three records share id 7: an earlier record with no detail set, one filled in, and an HTTP
    // one. The file list of task 8 comes first, so the detail must pick its list by task id.
    tasks.SetBTTaskCount(BT_LIST_ALL, 3);
    tasks.SetBTTask(0, BT_LIST_ALL, BTTask(7, "old copy"));
    tagBTTaskInfo bt = BTTask(7, "movie");
    bt.Size = 2048;
    bt.Seed = 3;
    SetRecordText(bt.Detail.Active_Time, "90061");
    SetRecordText(bt.Detail.dl_folder, "Download");
    SetRecordText(bt.Detail.Name, "movie");
    tasks.SetBTTask(1, BT_LIST_ALL, bt);
    tagBTTaskInfo web = BTTask(7, "web");
    web.type = TASK_TYPE_HTTP;
    tasks.SetBTTask(2, BT_LIST_ALL, web);
    tasks.SetBTFileListCount(2);
    tasks.GetBTFileList(0)->m_nTaskId = 8;
    tasks.GetBTFileList(0)->SetCount(1);
    tasks.GetBTFileList(1)->m_nTaskId = 7;
    tasks.GetBTFileList(1)->SetCount(2);
    SetRecordText(tasks.GetBTFileList(1)->GetAt(0)->Path, "movie/a.mkv");
    SetRecordText(tasks.GetBTFileList(1)->GetAt(1)->Path, "movie/b.srt");

    // The texts come from the filled-in record. Active_Time 90061 seconds is 86400 + 3600 + 60 +
    // 1, shown as "1 day(s) 01:01:01". Size 2048 shows "2.00 MB", the save path joins dl_folder
    // and the name with a slash, and an unset hash shows "--".
    const CBTJobDetail detail = BuildBTJobDetail(server, 7);
    EXPECT_EQ(detail.nTaskId, 7);
    EXPECT_EQ(detail.strElapsed, "1 day(s) 01:01:01");
    EXPECT_EQ(detail.strDownloaded, "0.0 B");
    EXPECT_EQ(detail.strSeeds, "3");
    EXPECT_EQ(detail.strSaveAs, "Download/movie");
    EXPECT_EQ(detail.strTorrentSize, "2.00 MB");
    EXPECT_EQ(detail.strHash, "--");
    EXPECT_EQ(detail.files, (std::vector<wxString>{"movie/a.mkv", "movie/b.srt"}));
    // FindHttpTask returns the HTTP-type record of the id, the third, not the first match.
    EXPECT_EQ(FindHttpTask(server, 7), tasks.GetBTTask(2, BT_LIST_ALL));
    // Id -1 still gives a detail whose comment reads "--". An id that no record has gives nTaskId
    // -1.
    EXPECT_EQ(BuildBTJobDetail(server, -1).strComment, "--");
    EXPECT_EQ(BuildBTJobDetail(server, 99).nTaskId, -1);
    // Slot 3 of the General page is the seed count.
    EXPECT_EQ(GeneralPageTexts(&detail)[3], "3");
}

// The Files tab of a selected task: its files once the copy has them; while it has none, what the
// frame knows of the task's detail query: loading, failed, or answered (the task has no file).
// The copy gives every task a file list, empty until the NAS was asked for the task's files.
TEST(JobDetail, TheFilesTabSaysItIsLoadingUntilTheTasksFilesCome)
{
    CServer server;
    CTaskInfoArray& tasks = server.m_TaskInfoArray;
    tasks.SetBTTaskCount(BT_LIST_ALL, 2);
    tasks.SetBTTask(0, BT_LIST_ALL, BTTask(7, "movie"));
    tasks.SetBTTask(1, BT_LIST_ALL, BTTask(8, "album"));
    // Both tasks have a file list, left empty, as before any files were asked for.
    tasks.SetBTFileListCount(2);
    tasks.GetBTFileList(0)->m_nTaskId = 7;
    tasks.GetBTFileList(1)->m_nTaskId = 8;
    using Rows = std::vector<std::pair<wxString, wxString>>;
    const Rows loading = {{"", "Loading the files..."}};
    const Rows failed = {{"", "The files of this task could not be read from the NAS."}};
    const struct {
        const char* what;
        int taskId;
        DetailFiles asked;
        DetailFiles files;
        Rows rows;
    } before[] = {
        {"selected, its files asked for", 7, DetailFiles::Loading, DetailFiles::Loading, loading},
        {"the NAS refused its files", 7, DetailFiles::Failed, DetailFiles::Failed, failed},
        {"answered: a task of no file", 7, DetailFiles::Listed, DetailFiles::Listed, {}},
        {"no task", -1, DetailFiles::Loading, DetailFiles::Listed, {}},
        {"a task the NAS no longer has", 99, DetailFiles::Failed, DetailFiles::Listed, {}},
    };
    // With an empty list and a known task, eFiles follows the query's state. The tab then shows
    // one message row for Loading or Failed and none for Listed. With no task or an unknown id,
    // the detail is Listed and empty whatever was asked.
    for (const auto& c : before) {
        const CBTJobDetail detail = BuildBTJobDetail(server, c.taskId, c.asked);
        EXPECT_EQ(detail.eFiles, c.files) << c.what;
        EXPECT_EQ(FilesTabRows(&detail), c.rows) << c.what;
    }
    EXPECT_TRUE(FilesTabRows(nullptr).empty());

    // The files came: they show whatever the frame knows of the query.
    tasks.GetBTFileList(0)->SetCount(2);
    SetRecordText(tasks.GetBTFileList(0)->GetAt(0)->Path, "movie/a.mkv");
    SetRecordText(tasks.GetBTFileList(0)->GetAt(1)->Path, "movie/b.srt");
    // Once the list holds files, eFiles is Listed whatever the query state, and rows are numbered
    // from 1 in list order.
    for (const DetailFiles asked :
         {DetailFiles::Loading, DetailFiles::Failed, DetailFiles::Listed}) {
        const CBTJobDetail detail = BuildBTJobDetail(server, 7, asked);
        EXPECT_EQ(detail.eFiles, DetailFiles::Listed);
        EXPECT_EQ(FilesTabRows(&detail), (Rows{{"1", "movie/a.mkv"}, {"2", "movie/b.srt"}}));
    }
}

} // namespace
