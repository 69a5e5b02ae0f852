// How many tasks a NAS may take (per generation, and for the new generations per selected list),
// and what the frame does with a selected task row: the detail query and whether the torrent
// file choice is offered.
#include "tests/app/AddTaskTestSupport.h"

#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Dialogs/TaskLimits.h"
#include "App/Core/Frame/FrameBusy.h"
#include "App/Core/Tree/SvrTreeModel.h"
#include "Common/TaskRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

using namespace apptest;

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;

// One NAS of `version`, selected with `category`, holding these task counts.
struct LimitFixture : AddFixture {
    LimitFixture(const char* version, int category) : AddFixture(std::vector<Nas>{{"nas", version}})
    {
        CServer& s = At(0);
        core->GetTreeModel().SetSelection(TREE_LEVEL_CATEGORY, &s, category, "list");
    }
    // The 96-byte settings block of the old generations: no-limit flag, maximum, current count.
    void SetV1Limit(uint8_t noLimit, uint32_t max, uint32_t current)
    {
        CServer& s = At(0);
        s.m_V1Setting[24] = noLimit;
        std::memcpy(s.m_V1Setting + 92, &max, sizeof max);
        std::memcpy(s.m_V1Setting + 8, &current, sizeof current);
    }
    // A 3.0 NAS reports its HTTP/FTP count; a 2.0 NAS lists the tasks.
    void SetCounts(uint32_t bt, uint32_t http)
    {
        CServer& s = At(0);
        s.m_dwBTAllCount = bt;
        if (s.m_strVersion == "3.0")
            s.m_dwHttpCount = http;
        else
            s.m_TaskInfoArray.SetHttpCount(static_cast<int>(http));
    }
    size_t LimitMessages() const
    {
        size_t n = 0;
        for (const ShownMessage& m : dialogs.shown)
            n += m.text == GuiString(IDS_TASK_LIMIT_REACHED);
        return n;
    }
};

TEST(TaskLimits, AddingTasksByGenerationAndList)
{
    struct Case {
        const char* what;
        const char* version;
        int category;
        uint8_t noLimit;
        uint32_t max, current; // old generations
        uint32_t bt, http;     // new generations
        int n;
        bool allowed;
    } cases[] = {
        {"1.0 without a limit", "1.0", TRVCAT_RUN, 1, 5, 5, 0, 0, 1, true},
        {"1.0 with maximum -1", "1.0", TRVCAT_RUN, 0, kNone, 1000, 0, 0, 10, true},
        {"1.0 reaching its maximum", "1.0", TRVCAT_RUN, 0, 5, 4, 0, 0, 1, true},
        {"1.0 beyond its maximum", "1.0", TRVCAT_RUN, 0, 5, 4, 0, 0, 2, false},
        {"0.5 with maximum 0", "0.5", TRVCAT_RUN, 0, 0, 0, 0, 0, 1, false},
        {"0.0 at its maximum adding none", "0.0", TRVCAT_RUN, 0, 5, 5, 0, 0, 0, true},
        {"1.0 counts past 32 bits", "1.0", TRVCAT_RUN, 0, 0xFFFFFFFE, 0xFFFFFFFF, 0, 0, 1, false},
        {"3.0 BT list, 498 + 2", "3.0", TRVCAT_ALL, 0, 0, 0, 498, 0, 2, true},
        {"3.0 BT list, 499 + 2", "3.0", TRVCAT_ALL, 0, 0, 0, 499, 0, 2, false},
        {"3.0 completed list, 500 + 1", "3.0", TRVCAT_COMPLETED, 0, 0, 0, 500, 0, 1, false},
        {"3.0 BT list ignores HTTP tasks", "3.0", TRVCAT_DOWNLOADING, 0, 0, 0, 0, 500, 1, true},
        {"3.0 HTTP list, 499 + 1", "3.0", TRVCAT_HTTP, 0, 0, 0, 0, 499, 1, true},
        {"3.0 HTTP list, 500 + 1", "3.0", TRVCAT_HTTP, 0, 0, 0, 0, 500, 1, false},
        {"3.0 HTTP list ignores BT tasks", "3.0", TRVCAT_HTTP, 0, 0, 0, 900, 0, 1, true},
        {"2.0 BT list, 499 + 2", "2.0", TRVCAT_INACTIVE, 0, 0, 0, 499, 0, 2, false},
        {"2.0 HTTP list, 498 + 2", "2.0", TRVCAT_HTTP, 0, 0, 0, 0, 498, 2, true},
        {"2.0 HTTP list, 499 + 2", "2.0", TRVCAT_HTTP, 0, 0, 0, 0, 499, 2, false},
        {"2.0 feeds list", "2.0", TRVCAT_RSS, 0, 0, 0, 900, 900, 5, true},
        {"3.0 paused list", "3.0", TRVCAT_PAUSED, 0, 0, 0, 900, 900, 5, true},
        {"3.0 search list", "3.0", TRVCAT_BT_SEARCH, 0, 0, 0, 900, 900, 5, true},
        {"an unknown generation", "4.0", TRVCAT_ALL, 1, 0, 0, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        LimitFixture f(c.version, c.category);
        f.SetV1Limit(c.noLimit, c.max, c.current);
        f.SetCounts(c.bt, c.http);
        EXPECT_EQ(f.core->CanAddTasks(&f.At(0), c.n), c.allowed) << c.what;
        EXPECT_EQ(f.LimitMessages(), c.allowed ? 0u : 1u) << c.what;
        EXPECT_EQ(f.dialogs.shown.size(), f.LimitMessages()) << c.what;
    }

    LimitFixture f("3.0", TRVCAT_ALL);
    EXPECT_FALSE(f.core->CanAddTasks(nullptr, 1));
    EXPECT_FALSE(f.core->CanStartTaskV1(nullptr));
    EXPECT_FALSE(f.core->CanStartTaskV2(nullptr));
    EXPECT_TRUE(f.dialogs.shown.empty()) << "no NAS: refused without a message";
}

TEST(TaskLimits, StartingOneMoreTask)
{
    struct Case {
        const char* what;
        uint8_t noLimit;
        uint32_t max, current;
        bool allowed;
    } v1[] = {
        {"no-limit flag", 1, 3, 3, true},     {"maximum -1", 0, kNone, 7, true},
        {"below the maximum", 0, 3, 2, true}, {"at the maximum", 0, 3, 3, false},
        {"maximum 0", 0, 0, 0, false},
    };
    for (const Case& c : v1) {
        LimitFixture f("1.0", TRVCAT_RUN);
        f.SetV1Limit(c.noLimit, c.max, c.current);
        EXPECT_EQ(f.core->CanStartTaskV1(&f.At(0)), c.allowed) << c.what;
        EXPECT_EQ(f.LimitMessages(), c.allowed ? 0u : 1u) << c.what;
    }

    // The HTTP/FTP count: reported by a 3.0 NAS, the listed tasks of a 2.0 NAS; BT tasks do
    // not count.
    for (const char* version : {"2.0", "3.0"}) {
        for (const auto& [http, allowed] : {std::pair{499u, true}, std::pair{500u, false}}) {
            LimitFixture f(version, TRVCAT_HTTP);
            f.SetCounts(900, http);
            EXPECT_EQ(f.core->CanStartTaskV2(&f.At(0)), allowed) << version << " " << http;
            EXPECT_EQ(f.LimitMessages(), allowed ? 0u : 1u) << version << " " << http;
        }
    }
}

TEST(TaskLimits, TheLinkDialogCountsEveryTaskTheFrameOnlyTheSelectedList)
{
    struct Case {
        const char* what;
        const char* version;
        uint32_t bt, http;
        int n;
        bool frameAllows; // HTTP/FTP list selected
        bool dialogAllows;
    } cases[] = {
        {"3.0, 300 BT + 200 HTTP/FTP + 1", "3.0", 300, 200, 1, true, false},
        {"2.0, 300 BT + 199 HTTP/FTP + 1", "2.0", 300, 199, 1, true, true},
        {"2.0, 0 BT + 500 HTTP/FTP + 1", "2.0", 0, 500, 1, false, false},
    };
    for (const Case& c : cases) {
        LimitFixture f(c.version, TRVCAT_HTTP);
        f.SetCounts(c.bt, c.http);
        EXPECT_EQ(!FrameAddRefuses(f.At(0), TRVCAT_HTTP, c.n), c.frameAllows) << c.what;
        EXPECT_EQ(!LinkDialogAddRefuses(f.At(0), c.n), c.dialogAllows) << c.what;
    }

    // The old generations answer both from their settings block; an unknown generation takes
    // nothing from the frame but is judged by its block in the dialog.
    LimitFixture old("1.0", TRVCAT_RUN);
    old.SetV1Limit(0, 5, 4);
    EXPECT_FALSE(FrameAddRefuses(old.At(0), TRVCAT_RUN, 1));
    EXPECT_FALSE(LinkDialogAddRefuses(old.At(0), 1));
    EXPECT_TRUE(LinkDialogAddRefuses(old.At(0), 2));
    LimitFixture unknown("4.0", TRVCAT_ALL);
    unknown.SetV1Limit(1, 0, 0);
    EXPECT_TRUE(FrameAddRefuses(unknown.At(0), TRVCAT_ALL, 1));
    EXPECT_FALSE(LinkDialogAddRefuses(unknown.At(0), 1));
}

// The chooser of an old NAS counts every task against one limit: at it the user is told before a
// kind is chosen, as no kind could be added. Below it, a kind's dialog cancelled shows the chooser
// again, and the chooser's own Cancel ends the addition.
TEST(TaskLimits, TheChooserOfAnOldNasSaysTheLimitFirst)
{
    const struct {
        const char* version;
        uint32_t current; // of 10 tasks at most
        int choice;
        int choosers;
        size_t limitMessages;
        int urlDialogs, fileDialogs;
    } cases[] = {
        {"1.0", 10, NEWJOB_LINK, 0, 1, 0, 0}, {"0.0", 12, NEWJOB_BT, 0, 1, 0, 0},
        {"1.0", 9, NEWJOB_LINK, 2, 0, 1, 0},  {"1.0", 9, NEWJOB_BT, 2, 0, 0, 1},
        {"0.0", 0, NEWJOB_LINK, 2, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " holding " + std::to_string(c.current));
        LimitFixture f(c.version, TRVCAT_ALL);
        f.SetV1Limit(0, 10, c.current);
        // The kind's dialog, whichever it is, is cancelled; then the chooser.
        f.ui.choices = {c.choice};
        f.commands.OnAddDownloadTask();
        EXPECT_EQ(f.ui.choosers, c.choosers);
        EXPECT_EQ(f.LimitMessages(), c.limitMessages);
        EXPECT_EQ(f.ui.urlDialogs, c.urlDialogs);
        EXPECT_EQ(f.ui.fileDialogs, c.fileDialogs);
        EXPECT_TRUE(f.Sent({IPCCMD_ADD_V1_HTTP_TASK, IPCCMD_ADD_BT_TASK}).empty());
    }
}

// ----- a selected task row

std::vector<SentRequest> DetailQueries(const LimitFixture& f)
{
    return f.Sent({IPCCMD_QUERY_BT_DETAIL});
}

TEST(SelectedTask, ARowAsksForItsDetailOnlyInTheTaskLists)
{
    struct Case {
        const char* what;
        const char* version;
        int category;
        int focused;
        int32_t type;       // the row's task type
        int queriedId;      // -1: no query
        const char* list;   // the list the query names
        std::string detail; // what the detail pane shows; empty: nothing
    } cases[] = {
        {"a 2.0 BT row", "2.0", TRVCAT_ALL, 5, TASK_TYPE_HTTP, 5, "BT", "BT 5 files loading"},
        {"a 3.0 HTTP row", "3.0", TRVCAT_ACTIVE, 7, TASK_TYPE_HTTP, 7, "HTTP", "HTTP 7"},
        {"a 3.0 FTP row", "3.0", TRVCAT_ALL, 6, TASK_TYPE_FTP, 6, "FTP", "HTTP 6"},
        {"a 3.0 row of a type unknown here", "3.0", TRVCAT_ALL, 9, 7, 9, "", "HTTP 9"},
        {"a 3.0 paused row", "3.0", TRVCAT_PAUSED, 8, TASK_TYPE_BT, 8, "BT", "BT 8 files loading"},
        {"no focused row", "2.0", TRVCAT_COMPLETED, -1, TASK_TYPE_BT, -1, "", "BT -1"},
        {"the HTTP/FTP list", "2.0", TRVCAT_HTTP, 5, TASK_TYPE_BT, -1, "", ""},
        {"the feeds", "3.0", TRVCAT_RSS, 5, TASK_TYPE_BT, -1, "", ""},
        {"an old generation's list", "1.0", TRVCAT_RUN, 5, TASK_TYPE_BT, -1, "", ""},
    };
    for (const Case& c : cases) {
        LimitFixture f(c.version, c.category);
        f.view.focusedTaskId = c.focused;
        f.view.focusedTaskType = c.type;
        f.core->OnJobSelected(0);
        const auto sent = DetailQueries(f);
        if (c.queriedId == -1) {
            EXPECT_TRUE(sent.empty()) << c.what;
        } else {
            ASSERT_EQ(sent.size(), 1u) << c.what;
            EXPECT_EQ(sent[0].UInt(84), static_cast<uint32_t>(c.queriedId)) << c.what;
            EXPECT_EQ(sent[0].Text(83), c.list) << c.what;
            EXPECT_EQ(sent[0].Text(IPCKEY_HOST), "nas.lan") << c.what;
        }
        EXPECT_EQ(f.view.details, c.detail.empty() ? std::vector<std::string>{}
                                                   : std::vector<std::string>{c.detail})
            << c.what;
    }

    // While a queued command runs the frame is busy: nothing is asked or shown.
    LimitFixture f("2.0", TRVCAT_ALL);
    f.view.focusedTaskId = 5;
    {
        CFrameBusy busy(*f.core);
        f.core->OnJobSelected(0);
    }
    EXPECT_TRUE(DetailQueries(f).empty());
    EXPECT_TRUE(f.view.details.empty());
}

// The Files tab of a selected task says it is loading until the task's files come: the detail
// query's answer, then the NAS list read after it, which brings them. A refused query makes it say
// the files could not be had, until a later query is answered. A query the server found too old
// to send is no answer, the list announcing the same task again does not start over, and an
// answer for a task no longer selected changes nothing shown.
TEST(SelectedTask, TheFilesTabSaysItIsLoadingUntilTheDetailQueryIsAnswered)
{
    LimitFixture f("3.0", TRVCAT_ALL);
    f.link.onRequest = nullptr; // the test answers
    f.view.focusedTaskId = 8;
    using Shown = std::vector<std::string>;
    const auto shown = [&] { return std::exchange(f.view.details, {}); };
    const auto nasListReads = [&] { return f.Sent({IPCCMD_QUERY_SERVER}).size(); };
    const auto answer = [&](uint32_t command, uint32_t result) {
        f.link.ReplyResult(command, result);
        f.Pump();
    };
    const auto selectAndAnswer = [&](uint32_t result) {
        f.core->OnJobSelected(0);
        answer(IPCCMD_QUERY_BT_DETAIL, result);
        return shown();
    };
    // The connection's first list is answered: no other is on its way.
    answer(IPCCMD_QUERY_SERVER, 0);
    const size_t reads = nasListReads();
    EXPECT_EQ(selectAndAnswer(IPCRESULT_OPERATION_DROPPED), Shown({"BT 8 files loading"}));
    EXPECT_EQ(selectAndAnswer(9), Shown({"BT 8 files loading", "BT 8 files failed"}));
    // Announced again: still refused.
    EXPECT_EQ(selectAndAnswer(9), Shown({"BT 8 files failed"}));
    EXPECT_EQ(selectAndAnswer(IPCRESULT_OPERATION_DROPPED), Shown({"BT 8 files failed"}));
    EXPECT_EQ(nasListReads(), reads);
    // Answered: the files show with the NAS list the answer asks for at once, not before.
    EXPECT_EQ(selectAndAnswer(0), Shown({"BT 8 files failed"}));
    EXPECT_EQ(nasListReads(), reads + 1);
    answer(IPCCMD_QUERY_SERVER, 0); // no list: the copy is as it was
    EXPECT_EQ(shown(), Shown{});
    f.ServerListReply({{"nas", "nas.lan", 8080, 1, "3.0"}});
    EXPECT_EQ(shown(), Shown({"BT 8"}));
    f.ServerListReply({{"nas", "nas.lan", 8080, 1, "3.0"}});
    EXPECT_EQ(shown(), Shown{});
    EXPECT_EQ(selectAndAnswer(0), Shown({"BT 8"}));

    // The user moved on before the answers came: another task loads on its own.
    f.core->OnJobSelected(0);
    f.view.focusedTaskId = 9;
    f.core->OnJobSelected(0);
    EXPECT_EQ(shown(), Shown({"BT 8", "BT 9 files loading"}));
    answer(IPCCMD_QUERY_BT_DETAIL, 9);
    EXPECT_EQ(shown(), Shown{});
    answer(IPCCMD_QUERY_BT_DETAIL, 9);
    EXPECT_EQ(shown(), Shown({"BT 9 files failed"}));
}

TEST(SelectedTask, TheFileChoiceIsOfferedForOneBTRowWithFiles)
{
    struct Case {
        const char* what;
        const char* version;
        int category;
        int selected;  // rows selected
        int taskId;    // the first selected row's task
        int32_t files; // files of task 7 in the NAS's BT list
        int result;
    } cases[] = {
        {"one 2.0 row with files", "2.0", TRVCAT_ALL, 1, 7, 3, 0},
        {"one 3.0 row of the completed list", "3.0", TRVCAT_COMPLETED, 1, 7, 1, 0},
        {"two rows", "2.0", TRVCAT_ALL, 2, 7, 3, -1},
        {"no row", "2.0", TRVCAT_ALL, 0, 7, 3, -1},
        {"a task without files", "2.0", TRVCAT_ALL, 1, 7, 0, -1},
        {"a task the list does not hold", "2.0", TRVCAT_ALL, 1, 9, 3, -1},
        {"a row without a task", "3.0", TRVCAT_ALL, 1, -1, 3, -1},
        {"the HTTP/FTP list", "2.0", TRVCAT_HTTP, 1, 7, 3, -1},
        {"3.0 paused list", "3.0", TRVCAT_PAUSED, 1, 7, 3, 0},
        {"2.0 paused list", "2.0", TRVCAT_PAUSED, 1, 7, 3, -1},
        {"an old generation", "1.0", TRVCAT_ALL, 1, 7, 3, -1},
    };
    for (const Case& c : cases) {
        LimitFixture f(c.version, c.category);
        CTaskInfoArray& tasks = f.At(0).m_TaskInfoArray;
        tasks.SetBTTaskCount(BT_LIST_ALL, 2);
        tasks.EditBTTask(0, BT_LIST_ALL)->ID = 3;
        tasks.EditBTTask(0, BT_LIST_ALL)->nFileCount = 5;
        tasks.EditBTTask(1, BT_LIST_ALL)->ID = 7;
        tasks.EditBTTask(1, BT_LIST_ALL)->nFileCount = c.files;
        f.view.selectedCount = c.selected;
        f.view.firstSelectedTaskId = c.taskId;
        EXPECT_EQ(f.core->OnQuerySelectedJob(), c.result) << c.what;
    }

    LimitFixture f("2.0", TRVCAT_ALL);
    f.core->GetTreeModel().ClearSelection();
    f.view.selectedCount = 1;
    f.view.firstSelectedTaskId = 3;
    EXPECT_EQ(f.core->OnQuerySelectedJob(), -1) << "no NAS selected";
}

} // namespace
