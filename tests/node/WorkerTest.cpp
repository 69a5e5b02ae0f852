// The worker and the node array against the test NAS: waits, gates, poll cycles, refreshes.
#include "TrevloServer/Node/SvrNodeBaseArray.h"
#include "tests/fakenas/LegacyRssAndFolders.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/LegacyTaskLists.h"
#include "tests/fakenas/Protocol30Service.h"

#include "tests/node/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace trevlo::fakenas;
using namespace std::chrono_literals;

using trevlo::test::LogSink;
using trevlo::test::WaitFor;

namespace {

// A NAS of a given generation with one running task.
struct TestNas {
    FakeNas nas;
    explicit TestNas(const std::string& version)
    {
        InstallLegacyService(nas);
        InstallLegacyTaskLists(nas);
        InstallLegacyRssAndFolders(nas);
        auto lock = nas.LockState();
        auto& service = nas.State<LegacyService>();
        service.version = version;
        auto& lists = nas.State<LegacyTaskLists>();
        lists.basicToken = LegacyBasicToken(service);
        lists.sessionId = service.sessionId;
        lists.run.push_back({"movie.mkv", "Downloading", "1.5 MB", "50", "512 KB/s", "12 KB/s",
                             "3/7", "1:02:03", "0.75", "on"});
    }
    size_t VersionQueries()
    {
        size_t n = 0;
        for (const auto& r : nas.Requests())
            n += r.Param("type") == "getgmver";
        return n;
    }
};

struct WorkerFixture : ::testing::Test {
    LogSink log;
    CSvrNodeBaseArray nodes;

    // Starts the test NAS, adds it and starts its worker.
    std::shared_ptr<CSvrNodeBase> Add(FakeNas& nas, const char* password = "secret")
    {
        EXPECT_TRUE(nas.Start());
        int code = -1;
        int index = nodes.AddServer("127.0.0.1", nas.Port(), "admin", password, 0, code,
                                    &LogSink::Write, &log, 0, 0);
        EXPECT_EQ(code, SVR_RESULT_OK);
        auto node = nodes.GetAt(index);
        EXPECT_TRUE(node && node->StartThread());
        return node;
    }
    std::shared_ptr<CSvrNodeBase> Add(TestNas& nas, const char* password = "secret")
    {
        return Add(nas.nas, password);
    }
};

} // namespace

TEST_F(WorkerFixture, OneCycleAtStartThenOnlyWhileAClientIsConnected)
{
    TestNas nas("1.0");
    auto node = Add(nas);
    ASSERT_TRUE(WaitFor([&] { return node->GetState() == SVR_STATE_DOWNLOADING; }));
    size_t first = nas.VersionQueries();
    EXPECT_EQ(first, 2u) << "the add's own query and the first cycle";
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(nas.VersionQueries(), first) << "no client: no second cycle";

    nodes.SetClientConnected();
    EXPECT_TRUE(WaitFor([&] { return nas.VersionQueries() >= first + 2; }, 8s));
    nodes.ResetClientConnected();
}

TEST_F(WorkerFixture, CycleOfGeneration1AsTheNasSeesIt)
{
    TestNas nas("1.0");
    auto node = Add(nas);
    ASSERT_TRUE(WaitFor([&] { return node->GetState() == SVR_STATE_DOWNLOADING; }));
    std::vector<std::string> seen;
    for (const auto& r : nas.nas.Requests())
        seen.push_back(r.path.substr(r.path.rfind('/') + 1) + "?" + r.query.substr(0, 14));
    // The add's two requests, then one cycle.
    ASSERT_GE(seen.size(), 9u);
    std::vector<std::string> cycle(seen.begin() + 2, seen.begin() + 9);
    EXPECT_EQ(cycle,
              (std::vector<std::string>{
                  "cfg.cgi?type=getgmver&", "cfg.cgi?type=get&secti", "DL_Config_bt.cgi?todo=get",
                  "cfg.cgi?type=getdefsha", "Get_DL_List.cgi?status=run",
                  "Get_DL_List.cgi?status=pause", "Get_DL_List.cgi?status=finish"}));
    const auto caches = node->State().Locked();
    EXPECT_EQ(caches.Tasks().GetRunCount(), 1);
}

TEST_F(WorkerFixture, RefusedPasswordHoldsTheWorkerAtTheGate)
{
    TestNas nas("1.0");
    auto node = Add(nas, "wrong");
    ASSERT_TRUE(WaitFor([&] { return node->GetState() == SVR_STATE_AUTH_FAILED; }));
    size_t requests = nas.nas.RequestCount();
    nodes.SetClientConnected();
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(nas.nas.RequestCount(), requests) << "held at the gate: nothing is sent";

    // A confirmed password opens the gate.
    ASSERT_EQ(nodes.ReLogin(nodes.GetAt(0), "127.0.0.1", nas.nas.Port(), "admin", "secret", 1),
              SVR_RESULT_OK);
    nodes.RefreshAndWait(0);
    EXPECT_TRUE(WaitFor([&] { return node->GetState() == SVR_STATE_DOWNLOADING; }));
    nodes.ResetClientConnected();
}

TEST_F(WorkerFixture, DisabledServiceEmptiesTheListsAndHolds)
{
    TestNas nas("1.0");
    auto node = Add(nas);
    ASSERT_TRUE(WaitFor([&] { return node->GetState() == SVR_STATE_DOWNLOADING; }));
    {
        auto lock = nas.nas.LockState();
        nas.nas.State<LegacyService>().serviceEnabled = false;
    }
    nodes.RefreshAndWait(0);
    EXPECT_EQ(node->GetState(), SVR_STATE_NOT_ENABLED);
    const auto caches = node->State().Locked();
    EXPECT_EQ(caches.Tasks().GetRunCount(), 0);
}

TEST_F(WorkerFixture, UnreachableNasIsDisconnectedAndLoggedEachCycle)
{
    TestNas nas("1.0");
    auto node = Add(nas);
    ASSERT_TRUE(WaitFor([&] { return node->GetState() == SVR_STATE_DOWNLOADING; }));
    nas.nas.Stop();
    nodes.SetClientConnected();
    EXPECT_TRUE(WaitFor([&] { return log.Count("Call QueryGathermillVersion failed") >= 2; }));
    EXPECT_EQ(node->GetState(), SVR_STATE_DISCONNECTED);
    nodes.ResetClientConnected();
}

// A NAS whose generation the server does not know is asked nothing after the generation query;
// such a cycle is a good one, so it ends the count of failed ones (and with it the longer period).
TEST_F(WorkerFixture, GoodCycleOfAnUnknownGenerationClearsTheErrorCount)
{
    // A NAS that answers only the generation query, with a generation of no known protocol, or
    // when told to with a failure.
    std::atomic<bool> fail{false};
    FakeNas nas;
    nas.Route("/cgi-bin/Pelnor/cfg.cgi", [&](const RecordedRequest&) {
        const std::string result = fail ? "<Result>fail</Result><Errcode>1</Errcode>"
                                        : "<Result>success</Result><Errcode>0</Errcode>";
        return FakeReply::Text("<Gathermill><Version>4.2</Version>" + result +
                                   "<Errmsg></Errmsg></Gathermill>",
                               "text/xml");
    });
    auto node = Add(nas);
    nodes.RefreshAndWait(0);
    ASSERT_EQ(node->GetVersion(), "4.2");
    fail = true;
    nodes.RefreshAndWait(0);
    ASSERT_GE(node->Worker().m_dwErrCount.load(), 1u);
    fail = false;
    nodes.RefreshAndWait(0);
    EXPECT_EQ(node->GetVersion(), "4.2");
    EXPECT_EQ(node->Worker().m_dwErrCount.load(), 0u);
}

TEST_F(WorkerFixture, RefreshWaitSkipsANodeHeldAtAGate)
{
    TestNas good1("1.0"), held("1.0"), good2("1.0");
    auto a = Add(good1);
    auto b = Add(held, "wrong");
    auto c = Add(good2);
    ASSERT_TRUE(WaitFor([&] { return b->GetState() == SVR_STATE_AUTH_FAILED; }));
    ASSERT_TRUE(WaitFor([&] { return c->GetState() == SVR_STATE_DOWNLOADING; }));
    size_t before = good1.VersionQueries() + good2.VersionQueries();
    auto start = std::chrono::steady_clock::now();
    nodes.RefreshAndWait(-1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_GE(good1.VersionQueries() + good2.VersionQueries(), before + 2)
        << "each usable node ran a fresh cycle";
}

TEST_F(WorkerFixture, StopAllEndsWorkersWhileTheNasHangs)
{
    TestNas nas("1.0");
    auto node = Add(nas);
    ASSERT_TRUE(WaitFor([&] { return node->GetState() == SVR_STATE_DOWNLOADING; }));
    FakeReply hang;
    hang.hang = true;
    nas.nas.ForceReply(hang);
    nodes.SetClientConnected();
    size_t n = nas.nas.RequestCount();
    ASSERT_TRUE(nas.nas.WaitForRequests(n + 1, 10000));
    auto start = std::chrono::steady_clock::now();
    nodes.StopAll();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_FALSE(node->IsThreadRunning());
}

TEST_F(WorkerFixture, Generation2CycleReadsListsWithTheSession)
{
    TestNas nas("2.0");
    auto node = Add(nas);
    ASSERT_TRUE(WaitFor([&] {
        int s = node->GetState();
        return s == SVR_STATE_STANDBY || s == SVR_STATE_DOWNLOADING;
    })) << "state "
        << node->GetState();
    // The feed list is the cycle's last step, after the state is known.
    ASSERT_TRUE(nas.nas.WaitForRequests(14, 10000));
    std::vector<std::string> seen;
    for (const auto& r : nas.nas.Requests()) {
        if (r.path.find("GM_") != std::string::npos) {
            EXPECT_EQ(r.Param("sid"), "SID0001") << r.RequestLine();
        }
        std::string what = r.path.substr(r.path.rfind('/') + 1);
        for (const char* p : {"type", "todo", "status"})
            if (r.HasParam(p))
                what += std::string(" ") + p + "=" + r.Param(p);
        seen.push_back(what);
    }
    // The add: generation, login, name. Then one cycle.
    ASSERT_GE(seen.size(), 14u);
    EXPECT_EQ(
        std::vector<std::string>(seen.begin() + 3, seen.begin() + 14),
        (std::vector<std::string>{
            "cfg.cgi type=getgmver", "cfg.cgi type=get", "GM_Config_bt.cgi todo=get",
            "GM_Get_List.cgi type=http_ftp status=all",
            "GM_Get_List.cgi type=http_ftp status=downloading",
            "GM_Get_List.cgi type=bt status=all", "GM_Get_List.cgi type=bt status=active",
            "GM_Get_List.cgi type=bt status=downloading", "GM_Get_List.cgi type=bt status=inactive",
            "GM_Get_List.cgi type=bt status=completed", "GM_RSS_Option.cgi todo=get_feed"}));
    EXPECT_EQ(node->Worker().m_dwErrCount.load(), 0u);
}

namespace {
// A NAS of generation 3.0: the old generation query answers 404.
struct TestNas30 {
    FakeNas nas;
    TestNas30()
    {
        InstallLegacyService(nas);
        InstallProtocol30Service(nas);
        auto lock = nas.LockState();
        nas.State<LegacyService>().version = "3.0";
    }
    Protocol30Service& Service() { return nas.State<Protocol30Service>(); }
};
} // namespace

TEST_F(WorkerFixture, Generation3CycleLogsInAndReadsListsAndFeeds)
{
    TestNas30 nas;
    ASSERT_TRUE(nas.nas.Start());
    int code = -1;
    int index = nodes.AddServer("127.0.0.1", nas.nas.Port(), "admin", "secret", 0, code,
                                &LogSink::Write, &log, 0, 0);
    ASSERT_EQ(code, SVR_RESULT_OK);
    auto node = nodes.GetAt(index);
    EXPECT_EQ(node->GetVersion(), "3.0");
    ASSERT_TRUE(node->StartThread());
    ASSERT_TRUE(WaitFor([&] { return node->GetState() == SVR_STATE_DOWNLOADING; }))
        << "state " << node->GetState();
    EXPECT_EQ(node->Worker().m_dwErrCount.load(), 0u);
    const auto caches = node->State().Locked();
    EXPECT_GT(caches.Tasks().GetBTCount(BT_LIST_ALL), 0);
}

TEST_F(WorkerFixture, Generation3DisabledServiceEmptiesListsAndHolds)
{
    TestNas30 nas;
    ASSERT_TRUE(nas.nas.Start());
    int code = -1;
    int index = nodes.AddServer("127.0.0.1", nas.nas.Port(), "admin", "secret", 0, code,
                                &LogSink::Write, &log, 0, 0);
    auto node = nodes.GetAt(index);
    ASSERT_TRUE(node && node->StartThread());
    ASSERT_TRUE(WaitFor([&] { return node->GetState() == SVR_STATE_DOWNLOADING; }));
    {
        auto lock = nas.nas.LockState();
        nas.Service().serviceEnabled = false;
    }
    nodes.RefreshAndWait(index);
    EXPECT_TRUE(WaitFor([&] { return node->GetState() == SVR_STATE_NOT_ENABLED; }))
        << "state " << node->GetState();
    const auto caches = node->State().Locked();
    EXPECT_EQ(caches.Tasks().GetBTCount(BT_LIST_ALL), 0);
}

TEST_F(WorkerFixture, UnreadableConfigurationIsAFailedStepNotADisabledService)
{
    TestNas nas("1.0");
    auto node = Add(nas);
    ASSERT_TRUE(WaitFor([&] { return node->GetState() == SVR_STATE_DOWNLOADING; }));
    nas.nas.Route("/cgi-bin/Pelnor/DL_Config_bt.cgi",
                  [](const RecordedRequest&) { return FakeReply::Text("not xml at all"); });
    nodes.RefreshAndWait(0);
    EXPECT_EQ(node->GetState(), SVR_STATE_DISCONNECTED);
    EXPECT_EQ(node->Worker().m_dwLastFailedStep.load(),
              static_cast<uint32_t>(POLL_STEP_CONFIGURATION));
}

TEST_F(WorkerFixture, EveryRefreshWaiterGetsACycleThatBeganAfterItsRequest)
{
    TestNas nas("1.0");
    auto node = Add(nas);
    ASSERT_TRUE(WaitFor([&] { return node->GetState() == SVR_STATE_DOWNLOADING; }));
    size_t before = nas.VersionQueries();
    std::vector<std::thread> waiters;
    std::atomic<int> timeouts{0};
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&] {
            if (node->WaitRefreshDone(node->RequestRefresh()) != 0)
                ++timeouts;
        });
        std::this_thread::sleep_for(30ms);
    }
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(timeouts.load(), 0);
    EXPECT_GT(nas.VersionQueries(), before);
    EXPECT_FALSE(node->Worker().m_hRefreshEvent.IsSet()) << "the request ends with its last waiter";
}

// The worker's first cycle may end before the thread that started it goes on: the state that
// cycle found stands and is not turned back to "connecting" (with no client connected, no second
// cycle would ever correct it).
TEST_F(WorkerFixture, StateOfAFirstCycleThatEndsAtOnceStands)
{
    TestNas nas("1.0");
    ASSERT_TRUE(nas.nas.Start());
    int code = -1;
    auto node = nodes.GetAt(nodes.AddServer("127.0.0.1", nas.nas.Port(), "admin", "secret", 0, code,
                                            &LogSink::Write, &log, 0, 0));
    ASSERT_TRUE(node);
    CSvrNodeBase* raw = node.get();
    // The starting thread goes on only once the worker's first cycle is over.
    node->Worker().SetThreadLauncher([raw](std::function<void()> body) {
        std::thread worker(std::move(body));
        WaitFor([raw] { return raw->GetState() == SVR_STATE_DOWNLOADING; });
        return worker;
    });
    ASSERT_TRUE(node->StartThread());
    EXPECT_EQ(node->GetState(), SVR_STATE_DOWNLOADING);
}

// Two threads stop the same node at once (an edit and a removal of one NAS), many times: one of
// them joins the worker, neither fails, and the stopped node never starts again.
TEST_F(WorkerFixture, StressTwoStopsOfOneNodeAtOnce)
{
    TestNas nas("1.0");
    ASSERT_TRUE(nas.nas.Start());
    for (int round = 0; round < 50 && !HasFailure(); ++round) {
        auto node = std::make_shared<CSvrNodeBase>();
        node->SetConnectionInfo("127.0.0.1", "admin", "secret", nas.nas.Port(), 0);
        node->State().SetAddedOffline(1);
        ASSERT_TRUE(node->StartThread());
        std::atomic<int> errors{0};
        auto stop = [&] {
            try {
                node->StopThread(true);
            } catch (const std::exception&) {
                ++errors;
            }
        };
        std::thread first(stop), second(stop);
        first.join();
        second.join();
        EXPECT_EQ(errors.load(), 0) << "round " << round;
        EXPECT_FALSE(node->IsThreadRunning()) << "round " << round;
        EXPECT_FALSE(node->StartThread()) << "round " << round << ": a stopped node stays stopped";
    }
}

namespace {
// Runs one whole cycle of the node's worker, begun after this call.
bool RunOneCycle(CSvrNodeBase& node) { return node.WaitRefreshDone(node.RequestRefresh()) == 0; }

int32_t StoredRate(CSvrNodeBase& node, int index)
{
    const auto caches = node.State().Locked();
    tagBTTaskInfo task{};
    caches.Tasks().GetBTTask(index, BT_LIST_ALL, task);
    return task.DL_Rate;
}

// Tasks 500 and 501, downloading at 1000 and 1001.
void GiveTwoDownloadingTasks(TestNas30& nas)
{
    auto lock = nas.nas.LockState();
    auto& tasks = nas.Service().tasks;
    tasks.resize(2);
    for (int i = 0; i < 2; ++i) {
        tasks[i].id = 500 + i;
        tasks[i].name = "task " + std::to_string(i);
        tasks[i].status = "downloading";
        tasks[i].dlRate = 1000 + i;
    }
}
} // namespace

// A task list the NAS sends again byte for byte is not read again; yet a list changed in between
// by anyone else takes the NAS's values back, and a change on the NAS is read.
TEST_F(WorkerFixture, Generation3UnchangedListsAreKeptAndChangedOnesRead)
{
    TestNas30 nas;
    GiveTwoDownloadingTasks(nas);
    auto node = Add(nas.nas);
    ASSERT_TRUE(node);
    ASSERT_TRUE(WaitFor([&] { return StoredRate(*node, 1) == 1001; }));
    ASSERT_TRUE(RunOneCycle(*node));

    auto changes = [&] {
        const auto caches = node->State().Locked();
        return caches.Tasks().GetChangeCount();
    };
    const uint64_t before = changes();
    const size_t asked = nas.nas.RequestCount();
    ASSERT_TRUE(RunOneCycle(*node));
    EXPECT_GT(nas.nas.RequestCount(), asked) << "the NAS is asked every cycle";
    EXPECT_EQ(changes(), before);
    EXPECT_EQ(StoredRate(*node, 1), 1001);

    {
        const auto caches = node->State().Locked();
        caches.Tasks().EditBTTask(1, BT_LIST_ALL, [](tagBTTaskInfo& t) { t.DL_Rate = 7; });
    }
    ASSERT_TRUE(RunOneCycle(*node));
    EXPECT_EQ(StoredRate(*node, 1), 1001) << "the list edited here is read from the NAS again";

    {
        auto lock = nas.nas.LockState();
        nas.Service().tasks[1].dlRate = 2002;
    }
    ASSERT_TRUE(RunOneCycle(*node));
    EXPECT_EQ(StoredRate(*node, 1), 2002);
    EXPECT_EQ(StoredRate(*node, 0), 1000);
}

// A list edited here while the NAS sends the same bytes again takes the NAS's values back: the
// bytes were not read, so the next cycle reads the list whole. Whether the edit shows in
// between depends on which cycle the edit met, so only the end is checked.
TEST_F(WorkerFixture, Generation3ListEditedWhileItsUnchangedReplyComesTakesTheNasValues)
{
    TestNas30 nas;
    GiveTwoDownloadingTasks(nas);
    std::shared_ptr<CSvrNodeBase> node;
    std::atomic<bool> editing{false}, edited{false};
    const std::string program = "/cgi-bin/Pelnor/gmReq.cgi";
    Handler inner = nas.nas.RouteOf(program);
    ASSERT_TRUE(inner);
    nas.nas.Route(program, [&](const RecordedRequest& r) {
        if (editing && r.Param("operation") == "getTaskListEx" && r.Param("status") == "all") {
            const auto caches = node->State().Locked();
            caches.Tasks().EditBTTask(1, BT_LIST_ALL, [](tagBTTaskInfo& t) { t.DL_Rate = 7; });
            editing = false;
            edited = true;
        }
        return inner(r);
    });
    node = Add(nas.nas);
    ASSERT_TRUE(node);
    ASSERT_TRUE(WaitFor([&] { return StoredRate(*node, 1) == 1001; }));
    ASSERT_TRUE(RunOneCycle(*node));

    editing = true;
    ASSERT_TRUE(RunOneCycle(*node));
    ASSERT_TRUE(edited.load());
    ASSERT_TRUE(RunOneCycle(*node));
    EXPECT_EQ(StoredRate(*node, 1), 1001);
    EXPECT_EQ(StoredRate(*node, 0), 1000);
}

// Generation 2.0 alike: a BT list the NAS sends again byte for byte is taken as it stands; a
// list changed here in between, or while the same reply comes, takes the NAS's values back, and
// a change on the NAS is read.
TEST_F(WorkerFixture, Generation2UnchangedListsAreKeptAndChangedOnesRead)
{
    TestNas nas("2.0");
    std::shared_ptr<CSvrNodeBase> node;
    std::atomic<bool> editing{false}, edited{false};
    auto editHere = [&] {
        const auto caches = node->State().Locked();
        caches.Tasks().EditBTTask(1, BT_LIST_ALL, [](tagBTTaskInfo& t) { t.DL_Rate = 7; });
    };
    {
        auto lock = nas.nas.LockState();
        auto& lists = nas.nas.State<LegacyTaskLists>();
        for (int i = 0; i < 2; ++i) {
            LegacyTaskLists::Task task;
            task.downloading = task.active = true;
            task.elements = {{"ID", std::to_string(500 + i)},
                             {"Name", "task " + std::to_string(i)},
                             {"DL_Rate", std::to_string(1000 + i)}};
            lists.tasks.push_back(task);
        }
    }
    const std::string program = "/cgi-bin/Pelnor/GM_Get_List.cgi";
    Handler inner = nas.nas.RouteOf(program);
    ASSERT_TRUE(inner);
    nas.nas.Route(program, [&](const RecordedRequest& r) {
        if (editing && r.Param("type") == "bt" && r.Param("status") == "all") {
            editHere();
            editing = false;
            edited = true;
        }
        return inner(r);
    });
    node = Add(nas);
    ASSERT_TRUE(node);
    ASSERT_TRUE(WaitFor([&] { return StoredRate(*node, 1) == 1001; }));
    ASSERT_TRUE(RunOneCycle(*node));

    auto changes = [&] {
        const auto caches = node->State().Locked();
        return caches.Tasks().GetBTChangeCount(BT_LIST_ALL);
    };
    const uint64_t before = changes();
    ASSERT_TRUE(RunOneCycle(*node));
    EXPECT_EQ(changes(), before);
    EXPECT_EQ(StoredRate(*node, 1), 1001);

    editHere();
    ASSERT_TRUE(RunOneCycle(*node));
    EXPECT_EQ(StoredRate(*node, 1), 1001) << "the list edited here is read from the NAS again";

    editing = true;
    ASSERT_TRUE(RunOneCycle(*node));
    ASSERT_TRUE(edited.load());
    EXPECT_EQ(StoredRate(*node, 1), 1001) << "edited while the same reply came";

    {
        auto lock = nas.nas.LockState();
        nas.nas.State<LegacyTaskLists>().tasks[1].Set("DL_Rate", "2002");
    }
    ASSERT_TRUE(RunOneCycle(*node));
    EXPECT_EQ(StoredRate(*node, 1), 2002);
    EXPECT_EQ(StoredRate(*node, 0), 1000);
}

// While the worker waits for the NAS's feed list, the node's lock is free: a reply to a client
// never waits for a NAS.
TEST_F(WorkerFixture, Generation3NodeLockIsFreeWhileTheWorkerWaitsForTheNas)
{
    TestNas30 nas;
    std::atomic<bool> feedsAsked{false};
    const std::string program = "/cgi-bin/Pelnor/gmReq.cgi";
    Handler inner = nas.nas.RouteOf(program);
    ASSERT_TRUE(inner);
    nas.nas.Route(program, [&](const RecordedRequest& r) {
        if (r.Param("operation") != "getRssFeed")
            return inner(r);
        feedsAsked = true;
        FakeReply never;
        never.hang = true;
        return never;
    });
    auto node = Add(nas.nas);
    ASSERT_TRUE(node);
    ASSERT_TRUE(WaitFor([&] { return feedsAsked.load(); }));
    std::atomic<bool> locked{false};
    std::thread reply([&] {
        const auto hold = node->State().Locked();
        locked = true;
    });
    EXPECT_TRUE(WaitFor([&] { return locked.load(); }));
    nas.nas.Stop();
    reply.join();
}
