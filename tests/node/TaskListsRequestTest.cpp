// The task list queries of generations 0.0 to 2.0 against the test NAS: the request each one
// sends, byte for byte, and what reaches the node's cache and log.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "TrevloServer/Node/SvrNodeBase.h"
#include "TrevloServer/Transport/HttpReplyReader.h"
#include "tests/fakenas/FakeNas.h"
#include "tests/fakenas/LegacyTaskLists.h"
#include "tests/node/NodeTestSupport.h"

#include <mutex>
#include <string>
#include <vector>

namespace {

using trevlo::test::LogSink;
using trevlo::test::Text;

using trevlo::fakenas::FakeNas;
using trevlo::fakenas::FakeReply;
using trevlo::fakenas::LegacyTaskLists;

// Set in SetUp as the node's auth token, and on the fake NAS as the expected Basic token in the
// tests that need the Authorization header to match; ExpectNoSecretIn searches each log line for
// it whole.
constexpr char kToken[] = "YWRtaW46c2VjcmV0"; // never to be logged
// Generation 2.0 requests carry it as sid=S3cr3t%2BSid%2F%3D, with '+', '/' and '='
// percent-encoded; ExpectNoSecretIn looks for its leading "S3cr3t", which both the raw and the
// encoded form contain.
constexpr char kSession[] = "S3cr3t+Sid/=";   // needs encoding, never to be logged

// Each test gets a fresh fake NAS, node and log sink, so no cache, request record or log line
// carries over between tests.
class TaskListRequests : public testing::Test {
protected:
    // The NAS is started before its port is handed to the node, and the legacy task lists are
    // installed before any request is sent; a failed start stops the test here.
    void SetUp() override
    {
        ASSERT_TRUE(nas.Start());
        trevlo::fakenas::InstallLegacyTaskLists(nas);
        node.SetConnectionInfo("127.0.0.1", "admin", "secret", nas.Port(), 0);
        node.State().SetAuthToken(kToken);
        node.State().SetSessionId(kSession);
        // LogSink::Write receives &log as its context and collects every line the node writes;
        // tests drain them with Take.
        node.SetLogCallback(&LogSink::Write, &log);
    }

    // fn runs while the lock returned by LockState is held, and the lock is released when
    // WithState returns.
    template <class Fn> void WithState(Fn fn)
    {
        auto lock = nas.LockState();
        fn(nas.State<LegacyTaskLists>());
    }

    // Gives the raw bytes of the most recent request, or an empty string if none has arrived, so a
    // comparison fails with a readable difference instead of calling back() on an empty vector.
    std::string LastRequest() const
    {
        const auto requests = nas.Requests();
        return requests.empty() ? std::string() : requests.back().raw;
    }

    std::string Prefix() const { return "[127.0.0.1:" + std::to_string(nas.Port()) + "] "; }

    // Every line is checked, and the failing line is printed with the assertion so the leak can be
    // seen.
    void ExpectNoSecretIn(const std::vector<std::string>& lines)
    {
        for (const std::string& line : lines) {
            EXPECT_EQ(line.find(kToken), std::string::npos) << line;
            EXPECT_EQ(line.find("S3cr3t"), std::string::npos) << line;
        }
    }

    FakeNas nas;
    CSvrNodeBase node;
    LogSink log;
};

// ---------------------------------------------------------------------------------------------
// Generations 0.0 to 1.0

const LegacyTaskLists::Row kRunRow{"movie.mkv", "Downloading", "1.5 MB",  "50",   "512 KB/s",
                                   "12 KB/s",   "3/7",         "1:02:03", "0.75", "on"};

// Drives all three quoted-list queries through one loop and checks the exact request, the log line
// and the stored fields.
TEST_F(TaskListRequests, QuotedListQueriesSendTheirRequestAndStoreTheTasks)
{
    node.SetVersion("1.0");
    WithState([](LegacyTaskLists& s) {
        s.basicToken = kToken;
        s.run = {kRunRow, kRunRow};
        // The pause row has 8 fields and the finish row 7, against 10 for a run row, so each list
        // is parsed with its own layout.
        s.pause = {{"p", "1 GB", "5", "10 MB", "---", "1 h", "t0", "off"}};
        s.finish = {{"f", "2 GB", "t1", "2 GB", "1 GB", "2 h", "t0"}};
        // With CRLF line ends and the last one dropped, the parser must also take a final line
        // that has no terminator.
        s.lineEnd = "\r\n";
        s.dropLastLineEnd = true;
    });
    struct Query {
        // A pointer to a member function, so one loop can call each query on node.Legacy().
        int (CNodeProtocolLegacy::*op)();
        const char* name;
        const char* status;
        int count;
    };
    const Query queries[] = {
        {&CNodeProtocolLegacy::QueryRunDLList, "QueryRunDLList", "run", 2},
        {&CNodeProtocolLegacy::QueryPauseDLList, "QueryPauseDLList", "pause", 1},
        {&CNodeProtocolLegacy::QueryFinishDLList, "QueryFinishDLList", "finish", 1}};
    for (const Query& q : queries) {
        EXPECT_EQ((node.Legacy().*q.op)(), NODE_RESULT_OK) << q.name;
        // The request is compared byte for byte: header order User-Agent, Host, Connection,
        // Authorization, then the blank line.
        EXPECT_EQ(LastRequest(),
                  std::string("GET /cgi-bin/Pelnor/Get_DL_List.cgi?status=") + q.status +
                      " HTTP/1.1\r\nUser-Agent: Trevlo2\r\nHost: 127.0.0.1:" +
                      std::to_string(nas.Port()) +
                      "\r\nConnection: Keep-Alive\r\nAuthorization: Basic " + kToken + "\r\n\r\n");
        // Take drains the sink, so each iteration sees only the line its own query wrote.
        EXPECT_EQ(log.Take(), std::vector<std::string>{Prefix() + "CSvrNodeBase::" + q.name +
                                                       ": Leave & update, ListCount=" +
                                                       std::to_string(q.count) + "..."});
    }
    // The view stays locked for as long as caches lives.
    const auto caches = node.State().Locked();
    const server::CTaskInfoArray& tasks = caches.Tasks();
    ASSERT_EQ(tasks.GetRunCount(), 2);
    // nId is the row's position: the second run row gets 1.
    EXPECT_EQ(tasks.GetRunTask(1)->nId, 1u);
    // The size text "1.5 MB" is stored with two decimals.
    EXPECT_EQ(Text(tasks.GetRunTask(1)->szSize), "1.50 MB");
    EXPECT_EQ(Text(tasks.GetRunTask(1)->szDht), "on");
    ASSERT_EQ(tasks.GetPauseCount(), 1);
    // The placeholder "---" is stored with " MB" after it.
    EXPECT_EQ(Text(tasks.GetPauseTask(0)->szUploadTotal), "--- MB");
    ASSERT_EQ(tasks.GetFinishCount(), 1);
    EXPECT_EQ(Text(tasks.GetFinishTask(0)->szStartTime), "t0");
}

// Reads the same run list four times: full, unchanged, cut to one row, then empty, and checks
// which readings log an update.
TEST_F(TaskListRequests, QuotedListUpdatesOnlyWhatChanged)
{
    node.SetVersion("0.0");
    WithState([](LegacyTaskLists& s) { s.run = {kRunRow, kRunRow, kRunRow}; });
    ASSERT_EQ(node.Legacy().QueryRunDLList(), NODE_RESULT_OK);
    {
        const auto caches = node.State().Locked();
        ASSERT_EQ(caches.Tasks().GetRunCount(), 3);
        // Generation 0.0 sends no share rate or DHT and gets its time left worked out.
        EXPECT_EQ(Text(caches.Tasks().GetRunTask(0)->szTimeLeft), " 0:00:01");
        EXPECT_EQ(Text(caches.Tasks().GetRunTask(0)->szShareRate), "");
    }
    ASSERT_EQ(node.Legacy().QueryRunDLList(), NODE_RESULT_OK);
    // resize(1) keeps only the first row.
    WithState([](LegacyTaskLists& s) { s.run.resize(1); });
    ASSERT_EQ(node.Legacy().QueryRunDLList(), NODE_RESULT_OK);
    WithState([](LegacyTaskLists& s) { s.run.clear(); });
    ASSERT_EQ(node.Legacy().QueryRunDLList(), NODE_RESULT_OK);
    // Only the first reading logs "Leave & update"; the three later readings, including the shrink
    // and the empty list, log "Leave...".
    EXPECT_EQ(log.Take(),
              (std::vector<std::string>{
                  Prefix() + "CSvrNodeBase::QueryRunDLList: Leave & update, ListCount=3...",
                  Prefix() + "CSvrNodeBase::QueryRunDLList: Leave...",
                  Prefix() + "CSvrNodeBase::QueryRunDLList: Leave...",
                  Prefix() + "CSvrNodeBase::QueryRunDLList: Leave..."}));
    const auto caches = node.State().Locked();
    // The empty reply leaves the run cache with no tasks rather than keeping the old ones.
    EXPECT_EQ(caches.Tasks().GetRunCount(), 0);
}

// A line the NAS cut short keeps its task, with the fields it carried, and the log says which.
TEST_F(TaskListRequests, QuotedListKeepsATaskWhoseLineLacksFieldsAndLogsIt)
{
    node.SetVersion("1.0");
    WithState([](LegacyTaskLists& s) {
        s.basicToken = kToken;
        // The middle row carries 2 of the 10 run fields.
        s.run = {kRunRow, {"cut.iso", "Downloading"}, kRunRow};
    });
    ASSERT_EQ(node.Legacy().QueryRunDLList(), NODE_RESULT_OK);
    const std::string op = Prefix() + "CSvrNodeBase::QueryRunDLList: ";
    // The short line is reported once, with its position and a count of such lines, before the
    // Leave line.
    EXPECT_EQ(log.Take(),
              (std::vector<std::string>{op + "the line of the task at position 1 lacks fields; it "
                                             "is kept with the fields it carried (1 such lines)",
                                        op + "Leave & update, ListCount=3..."}));
    const auto caches = node.State().Locked();
    ASSERT_EQ(caches.Tasks().GetRunCount(), 3);
    EXPECT_EQ(caches.Tasks().GetRunTask(1)->nId, 1u);
    EXPECT_EQ(Text(caches.Tasks().GetRunTask(1)->szName), "cut.iso");
    EXPECT_EQ(Text(caches.Tasks().GetRunTask(1)->szStatus), "Downloading");
    // A field the line did not carry stays empty, rather than being formatted like "1.50 MB".
    EXPECT_EQ(Text(caches.Tasks().GetRunTask(1)->szSize), "");
}

TEST_F(TaskListRequests, QuotedListKeepsTheCacheWhenTheRequestFails)
{
    node.SetVersion("1.0");
    WithState([](LegacyTaskLists& s) {
        s.finish = {{"f", "2 GB", "t1", "2 GB", "1 GB", "2 h", "t0"}};
    });
    ASSERT_EQ(node.Legacy().QueryFinishDLList(), NODE_RESULT_OK);
    // Discards the first reading's log so only the failures are compared below.
    log.Take();

    WithState([](LegacyTaskLists& s) {
        s.finish.clear();
        // The NAS now expects a different Basic token than the node sends. The list is also
        // cleared, which would empty the cache if a failing reading were stored.
        s.basicToken = "other";
    });
    EXPECT_EQ(node.Legacy().QueryFinishDLList(), NODE_RESULT_AUTH_FAILED);
    nas.ForceReply(FakeReply::Status(500), 1);
    EXPECT_EQ(node.Legacy().QueryFinishDLList(), NODE_RESULT_REQUEST_FAILED);
    const std::vector<std::string> lines = log.Take();
    const std::string op = Prefix() + "CSvrNodeBase::QueryFinishDLList:";
    // The second message has two spaces after the colon, and the comparison is exact.
    EXPECT_EQ(lines, (std::vector<std::string>{op + " Check http status - Auth failed",
                                               op + "  Check http status - not OK [500]"}));
    ExpectNoSecretIn(lines);
    const auto caches = node.State().Locked();
    // Neither failure changed the finish list stored by the first reading.
    EXPECT_EQ(caches.Tasks().GetFinishCount(), 1);
}

// ---------------------------------------------------------------------------------------------
// Generation 2.0

LegacyTaskLists::Task BTTask(const std::string& id, bool downloading, bool completed, bool active)
{
    // The flags decide which status filters list the task. The name contains "<&>" to test XML
    // escaping round trip, and the size 5000000000 exceeds 2^32 - 1.
    LegacyTaskLists::Task task;
    task.downloading = downloading;
    task.completed = completed;
    task.active = active;
    task.elements = {{"ID", id},         {"Name", "t" + id + " <&>"},
                     {"Status", "1"},    {"Size", "5000000000"},
                     {"Progress", "50"}, {"Rating", "0.5"}};
    return task;
}

LegacyTaskLists::Task HttpTask(const std::string& id, bool downloading)
{
    LegacyTaskLists::Task task;
    // Not BitTorrent, so the task shows up only in the http_ftp lists. Is_Paused is sent as the
    // text "true".
    task.bitTorrent = false;
    task.downloading = downloading;
    task.elements = {{"ID", id}, {"Name", "h" + id}, {"Size", "100"}, {"Is_Paused", "true"}};
    return task;
}

TEST_F(TaskListRequests, XmlListQueriesSendTheirRequestAndStoreTheirList)
{
    node.SetVersion("2.0");
    WithState([](LegacyTaskLists& s) {
        s.sessionId = kSession;
        // IDs 1 (downloading, active), 2 (completed), 3 (downloading, inactive), 7 (HTTP,
        // downloading) and 8 (HTTP, not downloading).
        s.tasks = {BTTask("1", true, false, true), BTTask("2", false, true, false),
                   BTTask("3", true, false, false), HttpTask("7", true), HttpTask("8", false)};
    });
    struct Query {
        int (CNodeProtocolV20::*op)(int*);
        const char* name;
        const char* filter;
        int listType; // -1: the HTTP list, -2: the downloading HTTP count
        std::vector<uint32_t> ids;
    };
    const Query queries[] = {
        {&CNodeProtocolV20::QueryHttpDownloadList,
         "QueryHttpDownloadList",
         "status=all&type=http_ftp",
         -1,
         {7, 8}},
        {&CNodeProtocolV20::QueryDownloadingHttpCount,
         "QueryDownloadingHttpCount",
         "status=downloading&type=http_ftp",
         -2,
         {7}},
        {&CNodeProtocolV20::QueryAllBTList,
         "QueryAllBTList",
         "status=all&type=bt",
         BT_LIST_ALL,
         {1, 2, 3}},
        {&CNodeProtocolV20::QueryDownloadingBTList,
         "QueryDownloadingBTList",
         "status=downloading&type=bt",
         BT_LIST_DOWNLOADING,
         {1, 3}},
        {&CNodeProtocolV20::QueryCompletedBTList,
         "QueryCompletedBTList",
         "status=completed&type=bt",
         BT_LIST_COMPLETED,
         {2}},
        {&CNodeProtocolV20::QueryActiveBTList,
         "QueryActiveBTList",
         "status=active&type=bt",
         BT_LIST_ACTIVE,
         {1}},
        {&CNodeProtocolV20::QueryInactiveBTList,
         "QueryInactiveBTList",
         "status=inactive&type=bt",
         BT_LIST_INACTIVE,
         {2, 3}},
    };
    for (const Query& q : queries) {
        // Starts at -5 so the check below proves a successful query leaves the code untouched.
        int code = -5;
        EXPECT_EQ((node.V20().*q.op)(&code), NODE_RESULT_OK) << q.name;
        EXPECT_EQ(code, -5) << q.name;
        // Generation 2.0 sends no Authorization header; the session goes in sid, after the filter
        // and ver=2.0.
        EXPECT_EQ(LastRequest(), std::string("GET /cgi-bin/Pelnor/GM_Get_List.cgi?") + q.filter +
                                     "&ver=2.0&sid=S3cr3t%2BSid%2F%3D HTTP/1.1\r\n"
                                     "User-Agent: Trevlo2\r\nHost: 127.0.0.1:" +
                                     std::to_string(nas.Port()) +
                                     "\r\nConnection: Keep-Alive\r\n\r\n");
        // The count query stores a number, not a list, so it logs no ListCount.
        const std::string leave =
            q.listType == -2
                ? ": Leave..."
                : ": Leave & update, ListCount=" + std::to_string(q.ids.size()) + "...";
        EXPECT_EQ(log.Take(),
                  std::vector<std::string>{Prefix() + "CSvrNodeBase::" + q.name + leave});

        const auto caches = node.State().Locked();
        const server::CTaskInfoArray& tasks = caches.Tasks();
        std::vector<uint32_t> ids;
        if (q.listType == -2) {
            EXPECT_EQ(tasks.DownloadingHttpCount, static_cast<int>(q.ids.size()));
            continue;
        }
        if (q.listType == -1)
            for (int i = 0; i < tasks.GetHttpCount(); ++i)
                ids.push_back(tasks.GetHttpTask(i)->ID);
        else
            for (int i = 0; i < tasks.GetBTCount(q.listType); ++i) {
                // GetBTTask copies the task into the caller's struct and returns whether it did.
                auto task = std::make_unique<tagBTTaskInfo>();
                ASSERT_TRUE(tasks.GetBTTask(i, q.listType, *task));
                // nIndex is the position within the filtered list; for example, ID 2 sits at index
                // 0 of the completed list.
                EXPECT_EQ(task->nIndex, static_cast<uint32_t>(i));
                ids.push_back(task->ID);
            }
        EXPECT_EQ(ids, q.ids) << q.name;
    }
    const auto caches = node.State().Locked();
    auto held = std::make_unique<tagBTTaskInfo>();
    ASSERT_TRUE(caches.Tasks().GetBTTask(0, BT_LIST_ALL, *held));
    const tagBTTaskInfo& first = *held;
    // The escaped name, the 64-bit size, the float rating and "true" stored as 1 all come back as
    // the NAS sent them.
    EXPECT_EQ(Text(first.Name), "t1 <&>");
    EXPECT_EQ(first.Size, 5000000000u);
    EXPECT_EQ(first.Rating, 0.5f);
    EXPECT_EQ(caches.Tasks().GetHttpTask(0)->Is_Paused, 1);
}

// A list read again after a few of its tasks changed on the NAS (only those are parsed again)
// stores what a first reading of it would: every change, tasks moved up or down by one that
// came or went, and the NAS's values again for a task changed here meanwhile.
TEST_F(TaskListRequests, XmlListReadAgainStoresWhatTheNasHoldsNow)
{
    node.SetVersion("2.0");
    WithState([](LegacyTaskLists& s) {
        for (int id = 1; id <= 6; ++id)
            s.tasks.push_back(BTTask(std::to_string(id), true, false, true));
    });
    // Renders each stored task as "index:ID:Progress", so a step's whole expected cache is one
    // vector of strings.
    const auto stored = [&] {
        const auto caches = node.State().Locked();
        const server::CTaskInfoArray& tasks = caches.Tasks();
        std::vector<std::string> rows;
        for (int i = 0; i < tasks.GetBTCount(BT_LIST_ALL); ++i) {
            auto task = std::make_unique<tagBTTaskInfo>();
            EXPECT_TRUE(tasks.GetBTTask(i, BT_LIST_ALL, *task));
            rows.push_back(std::to_string(task->nIndex) + ":" + std::to_string(task->ID) + ":" +
                           std::to_string(task->Progress));
        }
        return rows;
    };
    struct Step {
        const char* what;
        std::function<void(std::vector<LegacyTaskLists::Task>&)> onNas;
        bool editHere;
        std::vector<std::string> rows;
    };
    // Returns a NAS edit that sets Progress on the task at that position of the NAS list as it
    // stands when the step runs.
    const auto progress = [](size_t at, const char* value) {
        return [at, value](std::vector<LegacyTaskLists::Task>& tasks) {
            tasks[at].Set("Progress", value);
        };
    };
    // Steps run in order, and each changes the NAS list the previous steps left. For example,
    // after "the first goes", IDs 2 to 6 sit at indices 0 to 4, and inserting ID 9 at index 2
    // moves IDs 4 to 6 up by one.
    const Step steps[] = {
        {"first reading",
         nullptr,
         false,
         {"0:1:50", "1:2:50", "2:3:50", "3:4:50", "4:5:50", "5:6:50"}},
        {"one task moves",
         progress(2, "61"),
         false,
         {"0:1:50", "1:2:50", "2:3:61", "3:4:50", "4:5:50", "5:6:50"}},
        {"two others move",
         [&](auto& t) {
             progress(0, "70")(t);
             progress(5, "99")(t);
         },
         false,
         {"0:1:70", "1:2:50", "2:3:61", "3:4:50", "4:5:50", "5:6:99"}},
        {"the first goes",
         [](auto& t) { t.erase(t.begin()); },
         false,
         {"0:2:50", "1:3:61", "2:4:50", "3:5:50", "4:6:99"}},
        {"one comes in the middle",
         [](auto& t) { t.insert(t.begin() + 2, BTTask("9", true, false, true)); },
         false,
         {"0:2:50", "1:3:61", "2:9:50", "3:4:50", "4:5:50", "5:6:99"}},
        {"the last goes and one moves",
         [&](auto& t) {
             // After the pop, position 1 holds ID 3, so its progress goes from 61 to 62.
             t.pop_back();
             progress(1, "62")(t);
         },
         false,
         {"0:2:50", "1:3:62", "2:9:50", "3:4:50", "4:5:50"}},
        {"changed here, one moves on the NAS",
         progress(4, "80"),
         true,
         {"0:2:50", "1:3:62", "2:9:50", "3:4:50", "4:5:80"}},
    };
    for (const Step& step : steps) {
        if (step.onNas)
            WithState([&](LegacyTaskLists& s) { step.onNas(s.tasks); });
        // Sets Progress to 1 on the first three cached tasks; the expected rows show the NAS's 50,
        // 62 and 50 again, although the NAS changed only ID 5.
        if (step.editHere) {
            const auto caches = node.State().Locked();
            for (int i = 0; i < 3; ++i)
                caches.Tasks().EditBTTask(i, BT_LIST_ALL, [](tagBTTaskInfo& t) { t.Progress = 1; });
        }
        int code = 0;
        ASSERT_EQ(node.V20().QueryAllBTList(&code), NODE_RESULT_OK) << step.what;
        EXPECT_EQ(stored(), step.rows) << step.what;
    }
}

// A list of tens of MiB comes in blocks and is read as it comes: the replies' budget never holds
// more of its body than one block (joined before it was read, it held all of it), and the same
// list sent again is told apart by its digest, taken on the way.
TEST_F(TaskListRequests, XmlListIsReadAsItComesWithOneBlockOfItHeld)
{
    node.SetVersion("2.0");
    constexpr size_t kTasks = 2000;
    constexpr size_t kNameBytes = 17000;
    // 2000 × 17000 = 34,000,000 bytes of names, above the 33,554,432 of 32 MiB; the assertion
    // keeps that true if either constant changes.
    static_assert(kTasks * kNameBytes > size_t{32} << 20);
    const std::string name(kNameBytes, 'n');
    WithState([&](LegacyTaskLists& s) {
        for (size_t id = 1; id <= kTasks; ++id) {
            s.tasks.push_back(BTTask(std::to_string(id), true, false, true));
            // Each name is about 17 KB and ends in its ID, so every task differs.
            s.tasks.back().Set("Name", name + std::to_string(id));
        }
    });
    for (const char* reading : {"first", "again, unchanged"}) {
        // Takes and discards the peak left by earlier requests, so the check below measures this
        // reading alone.
        SharedReplyBudget().TakePeak();
        int code = 0;
        ASSERT_EQ(node.V20().QueryAllBTList(&code), NODE_RESULT_OK) << reading;
        // The peak is compared with a single stream piece, not with the body size.
        EXPECT_LE(SharedReplyBudget().TakePeak(), HttpReplyReader::kStreamPieceBytes) << reading;
        const auto caches = node.State().Locked();
        ASSERT_EQ(caches.Tasks().GetBTCount(BT_LIST_ALL), static_cast<int>(kTasks)) << reading;
        tagBTTaskInfo last{};
        ASSERT_TRUE(caches.Tasks().GetBTTask(static_cast<int>(kTasks) - 1, BT_LIST_ALL, last));
        EXPECT_EQ(last.ID, static_cast<uint32_t>(kTasks)) << reading;
    }
    const std::vector<std::string> lines = log.Take();
    ASSERT_GE(lines.size(), 2u);
    const std::string bt = Prefix() + "CSvrNodeBase::QueryAllBTList:";
    // Earlier lines may precede these, so only the last two are checked: the first reading
    // updates, the unchanged second does not.
    EXPECT_EQ(lines[lines.size() - 2],
              bt + " Leave & update, ListCount=" + std::to_string(kTasks) + "...");
    EXPECT_EQ(lines.back(), bt + " Leave...");
}

TEST_F(TaskListRequests, XmlListFailedHeadKeepsTheCache)
{
    node.SetVersion("2.0");
    WithState([](LegacyTaskLists& s) { s.tasks = {BTTask("1", true, false, true)}; });
    int code = 0;
    // Fills both the BT and the HTTP cache so the failures below have something to keep.
    ASSERT_EQ(node.V20().QueryAllBTList(&code), NODE_RESULT_OK);
    ASSERT_EQ(node.V20().QueryHttpDownloadList(&code), NODE_RESULT_OK);
    log.Take();

    WithState([](LegacyTaskLists& s) {
        s.tasks.clear();
        // The NAS now accepts a different sid than the node sends, so it reports the session
        // expired, seen here as code 903.
        s.sessionId = "renewed";
    });
    EXPECT_EQ(node.V20().QueryAllBTList(&code), NODE_RESULT_AUTH_FAILED);
    EXPECT_EQ(code, 903);
    // Reset so the next check proves the HTTP query sets 903 itself.
    code = 0;
    EXPECT_EQ(node.V20().QueryHttpDownloadList(&code), NODE_RESULT_AUTH_FAILED);
    EXPECT_EQ(code, 903);
    WithState([](LegacyTaskLists& s) { s.sessionId.clear(); });
    // Not XML, or nothing: the reply cannot be read, the request fails and nothing changes.
    nas.ForceReply(FakeReply::Text("\"a\",\"b\"\n"), 1);
    EXPECT_EQ(node.V20().QueryAllBTList(&code), NODE_RESULT_OPERATION_FAILED);
    nas.ForceReply(FakeReply::Text(""), 1);
    EXPECT_EQ(node.V20().QueryAllBTList(&code), NODE_RESULT_OPERATION_FAILED);

    const std::vector<std::string> lines = log.Take();
    const std::string bt = Prefix() + "CSvrNodeBase::QueryAllBTList:";
    const std::string http = Prefix() + "CSvrNodeBase::QueryHttpDownloadList:";
    // Order is compared exactly: each query that hits the expired session logs "Leave..." before
    // its error line.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         bt + " Leave...", bt + " Check xml result failed[Session expired]",
                         http + " Leave...", http + " Session expired", bt + " No readable reply",
                         bt + " No readable reply"}));
    ExpectNoSecretIn(lines);
    const auto caches = node.State().Locked();
    // The BT cache still holds the one task from the first reading.
    EXPECT_EQ(caches.Tasks().GetBTCount(BT_LIST_ALL), 1);
}

} // namespace
