// Deleting and controlling one task on every generation, seen from the test NAS.
#include "TrevloServer/Node/SvrNodeBase.h"
#include "TrevloServer/Protocol30/FunctionNodeBaseV30.h"
#include "tests/fakenas/FakeNas.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/Protocol30Service.h"

#include "tests/node/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace trevlo::fakenas;
using trevlo::test::ConnectV30Node;
using trevlo::test::LogSink;

namespace {

// The fixture sets this as the node's auth token. The legacy requests must carry it verbatim after
// "Basic", and no log line may contain it.
const char kToken[] = "YWRtaW46c2VjcmV0";

// Builds the XML result body the fake NAS sends back. With the defaults it is a success with
// Errcode 0 and an empty Errmsg. ResultXml(false, 903, "expired") gives Result "failure", Errcode
// 903 and Errmsg "expired".
std::string ResultXml(bool success, int code = 0, const std::string& message = "")
{
    return std::string("<Gathermill><Version>2.0</Version><Result>") +
           (success ? "success" : "failure") + "</Result><Errcode>" + std::to_string(code) +
           "</Errcode><Errmsg>" + message + "</Errmsg></Gathermill>";
}

using Operation = std::function<int(CSvrNodeBase&, int*)>;

// Wraps a DelTask call so a table row can hold it and run it later against the fixture's node. The
// lambda captures the pointer by value, so listOrType must outlive the row; string literals do.
Operation Del(const char* listOrType, int32_t number, uint32_t deleteFile)
{
    return
        [=](CSvrNodeBase& n, int* err) { return n.DelTask(listOrType, number, deleteFile, err); };
}

// Same as Del, but for OperationTask, with the verb captured alongside the list name and number.
Operation Op(IpcTaskVerb verb, const char* listOrType, int32_t number)
{
    return
        [=](CSvrNodeBase& n, int* err) { return n.OperationTask(verb, listOrType, number, err); };
}

// Fake NAS, node and log sink shared by the legacy and 2.0 tests. Unless a test forces a reply,
// every request is answered with a success result.
struct TaskControlFixture : ::testing::Test {
    FakeNas nas;
    CSvrNodeBase node;
    LogSink log;

    void SetUp() override
    {
        // This fallback is why a call returns NODE_RESULT_OK when a test forces nothing.
        nas.SetFallback(
            [](const RecordedRequest&) { return FakeReply::Text(ResultXml(true), "text/xml"); });
        ASSERT_TRUE(nas.Start());
        node.SetConnectionInfo("127.0.0.1", "admin", "secret", nas.Port(), 0);
        // Host, token and session id are set directly. The expected requests show the session as
        // sid=SID%3D42 and the token in the Basic header.
        node.State().SetWireHost("127.0.0.1");
        node.State().SetAuthToken(kToken);
        node.State().SetSessionId("SID=42");
        node.SetLogCallback(&LogSink::Write, &log);
    }
    std::string Head() const
    {
        return "User-Agent: Trevlo\r\nHost: 127.0.0.1:" + std::to_string(nas.Port()) +
               "\r\nConnection: Keep-Alive\r\n";
    }
    wxString Prefix() const { return wxString::Format("[127.0.0.1:%d] ", nas.Port()); }
    // Fails for any log line that holds the text "SID" or the token.
    void NoSecretLogged()
    {
        for (const auto& l : log.lines) {
            EXPECT_EQ(l.Find("SID"), wxNOT_FOUND) << l;
            EXPECT_EQ(l.Find(kToken), wxNOT_FOUND) << l;
        }
    }
};

} // namespace

// Versions 0.0, 0.5 and 1.0 go to DL_Task_Option.cgi with status, task_index and a Basic header.
// Version 2.0 goes to GM_Task_Option.cgi with task_id, type, ver and the URL-encoded sid, and
// sends no Authorization header.
TEST_F(TaskControlFixture, EachGenerationSendsItsRequest)
{
    // The extra CRLF ends the header block, so the raw request must stop exactly there.
    const std::string basic = std::string("Authorization: Basic ") + kToken + "\r\n\r\n";
    const struct {
        const char* version;
        Operation run;
        std::string raw;
    } cases[] = {
        {"1.0", Del("finish", 3, 1),
         "GET /cgi-bin/Pelnor/DL_Task_Option.cgi?status=finish&todo=delete&task_index=3"
         "&delete_file=1 HTTP/1.1\r\n" +
             Head() + basic},
        {"0.5", Del("run", -2, 0),
         "GET /cgi-bin/Pelnor/DL_Task_Option.cgi?status=run&todo=delete&task_index=-2"
         "&delete_file=0 HTTP/1.1\r\n" +
             Head() + basic},
        {"2.0", Del("bt", 17, 0),
         "GET /cgi-bin/Pelnor/GM_Task_Option.cgi?todo=delete&task_id=17&delete_file=0&type=bt"
         "&ver=2.0&sid=SID%3D42 HTTP/1.1\r\n" +
             Head() + "\r\n"},
        {"0.0", Op(IpcTaskVerb::Pause, "run", 2),
         "GET /cgi-bin/Pelnor/DL_Task_Option.cgi?status=run&todo=pause&task_index=2 HTTP/1.1\r\n" +
             Head() + basic},
        {"1.0", Op(IpcTaskVerb::Down, "pause", 0),
         "GET /cgi-bin/Pelnor/DL_Task_Option.cgi?status=pause&todo=down&task_index=0 HTTP/1.1\r\n" +
             Head() + basic},
        {"2.0", Op(IpcTaskVerb::Resume, "http_ftp", 9),
         "GET /cgi-bin/Pelnor/GM_Task_Option.cgi?todo=resume&task_id=9&type=http_ftp&ver=2.0"
         "&sid=SID%3D42 HTTP/1.1\r\n" +
             Head() + "\r\n"},
    };
    // Recorded requests are cleared per case, so a size of 1 counts only this call.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        nas.ClearRequests();
        node.SetVersion(c.version);
        // Starting at -1 checks that a successful call leaves err untouched.
        int err = -1;
        EXPECT_EQ(c.run(node, &err), NODE_RESULT_OK);
        EXPECT_EQ(err, -1);
        auto requests = nas.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].raw, c.raw);
    }
    // Successful operations must write nothing to the log.
    EXPECT_TRUE(log.lines.empty());
}

// Each of the four operations is crossed with each of the six forced replies, giving 24 runs.
TEST_F(TaskControlFixture, FailuresOfTheExchangeAndOfTheNas)
{
    const struct {
        const char* version;
        const char* opName;
        Operation run;
    } operations[] = {
        {"1.0", "CSvrNodeBase::DeleteV1Task", Del("run", 1, 0)},
        {"0.0", "CSvrNodeBase::OperationV1Task", Op(IpcTaskVerb::Restart, "finish", 1)},
        {"2.0", "CSvrNodeBase::DeleteV2Task", Del("http_ftp", 5, 1)},
        {"2.0", "CSvrNodeBase::OperationV2Task", Op(IpcTaskVerb::Stop, "bt", 5)},
    };
    const struct {
        const char* name;
        FakeReply reply;
        // The same reply can map differently by generation. NAS Errcode 903 is an auth failure on
        // 2.0 but an operation failure on 0.0 and 1.0. err takes the Errcode only when an XML
        // result came back, and stays -1 otherwise.
        int resultV1, resultV2, err;
        // The log line must equal the prefix, then the operation name, then this tail, exactly.
        const char* logTail;
    } outcomes[] = {
        {"NAS error 903", FakeReply::Text(ResultXml(false, 903, "expired"), "text/xml"),
         NODE_RESULT_OPERATION_FAILED, NODE_RESULT_AUTH_FAILED, 903,
         ": Check xml result failed[expired]"},
        {"other NAS error", FakeReply::Text(ResultXml(false, 12, "busy"), "text/xml"),
         NODE_RESULT_OPERATION_FAILED, NODE_RESULT_OPERATION_FAILED, 12,
         ": Check xml result failed[busy]"},
        {"HTTP 401", FakeReply::Status(401), NODE_RESULT_AUTH_FAILED, NODE_RESULT_AUTH_FAILED, -1,
         ": Check http status - Auth failed"},
        {"HTTP 500", FakeReply::Status(500), NODE_RESULT_REQUEST_FAILED, NODE_RESULT_REQUEST_FAILED,
         -1, ":  Check http status - not OK [500]"},
        {"HTML body", FakeReply::Text("<html><body>done</body></html>", "text/html"),
         NODE_RESULT_OPERATION_FAILED, NODE_RESULT_OPERATION_FAILED, -1, ": No readable reply"},
        {"empty body", FakeReply::Text(""), NODE_RESULT_OPERATION_FAILED,
         NODE_RESULT_OPERATION_FAILED, -1, ": No readable reply"},
    };
    for (const auto& op : operations) {
        for (const auto& o : outcomes) {
            SCOPED_TRACE(std::string(op.opName) + " / " + o.name);
            // The log is cleared per run, so exactly one line must come from this failure.
            log.lines.clear();
            nas.ClearRequests();
            node.SetVersion(op.version);
            nas.ForceReply(o.reply, 1);
            int err = -1;
            // Only the exact string "2.0" selects the 2.0 expectations.
            const bool v2 = std::string(op.version) == "2.0";
            EXPECT_EQ(op.run(node, &err), v2 ? o.resultV2 : o.resultV1);
            EXPECT_EQ(err, o.err);
            EXPECT_EQ(nas.RequestCount(), 1u);
            ASSERT_EQ(log.lines.size(), 1u);
            EXPECT_EQ(log.lines[0], Prefix() + op.opName + o.logTail);
            // After a failed exchange the node must keep no transport in its request pool.
            EXPECT_EQ(node.Requests().m_Transports.Count(), 0u);
        }
    }
    NoSecretLogged();
}

// List names are matched case-sensitively and only within their generation's own set. Names
// carrying "&", verb None and unknown versions are refused before any request is built.
TEST_F(TaskControlFixture, ValuesOutsideTheirSetsAndUnknownGenerationsSendNothing)
{
    const struct {
        const char* version;
        Operation run;
    } cases[] = {
        {"1.0", Del("Run", 1, 0)},
        {"1.0", Del("", 1, 0)},
        {"0.0", Del("finish&todo=start", 1, 0)},
        {"2.0", Del("BT", 17, 0)},
        {"2.0", Del("http", 17, 0)},
        {"1.0", Op(IpcTaskVerb::None, "run", 1)},
        {"2.0", Op(IpcTaskVerb::None, "bt", 1)},
        {"0.5", Op(IpcTaskVerb::Pause, "paused", 1)},
        {"2.0", Op(IpcTaskVerb::Pause, "bt&sid=x", 1)},
        {"3.0", Op(IpcTaskVerb::None, "bt", 12)},
        {"3.0", Op(IpcTaskVerb::Stop, "bt", 12)},
        {"3.0", Op(IpcTaskVerb::Up, "bt", 12)},
        {"3.0", Op(IpcTaskVerb::Down, "HTTP", 12)},
        {"", Del("run", 1, 0)},
        {"3.1", Del("bt", 1, 0)},
        {"2", Op(IpcTaskVerb::Pause, "bt", 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        node.SetVersion(c.version);
        int err = -1;
        // Each case fails with NODE_RESULT_REQUEST_FAILED and leaves err at -1.
        EXPECT_EQ(c.run(node, &err), NODE_RESULT_REQUEST_FAILED);
        EXPECT_EQ(err, -1);
    }
    EXPECT_EQ(nas.RequestCount(), 0u);
    // Across the 16 cases, this message is logged exactly four times.
    EXPECT_EQ(log.Count("Operation not handled for this generation"), 4u);
}

// The cached BT file info holds task ids 5, 17 and 9. Only a "bt" deletion confirmed by a success
// result removes the entry for 17, and the others keep their order. Every other case keeps all
// three.
TEST_F(TaskControlFixture, DeletingATorrentTaskDropsItsCachedFileList)
{
    const struct {
        const char* name;
        Operation run;
        FakeReply reply;
        std::vector<int32_t> kept;
    } cases[] = {
        {"bt deleted", Del("bt", 17, 0), FakeReply::Text(ResultXml(true)), {5, 9}},
        {"http_ftp deleted", Del("http_ftp", 17, 0), FakeReply::Text(ResultXml(true)), {5, 17, 9}},
        {"BT refused", Del("BT", 17, 0), FakeReply::Text(ResultXml(true)), {5, 17, 9}},
        {"bt deletion refused by the NAS",
         Del("bt", 17, 0),
         FakeReply::Text(ResultXml(false, 4, "no task")),
         {5, 17, 9}},
        {"bt deletion unconfirmed", Del("bt", 17, 0), FakeReply::Text(""), {5, 17, 9}},
        {"bt paused",
         Op(IpcTaskVerb::Pause, "bt", 17),
         FakeReply::Text(ResultXml(true)),
         {5, 17, 9}},
    };
    node.SetVersion("2.0");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const auto caches = node.State().Locked();
            // Shrinking to zero first rebuilds the list fresh for each case. The assert expects 1
            // from growing it to three.
            caches.Tasks().SetBTFileInfoCount(0);
            ASSERT_EQ(caches.Tasks().SetBTFileInfoCount(3), 1);
            const int32_t ids[] = {5, 17, 9};
            for (int i = 0; i < 3; ++i)
                caches.Tasks().GetBTFileInfo(i)->m_nTaskId = ids[i];
        }
        nas.ForceReply(c.reply, 1);
        // A null err pointer is accepted here, and the return value is not checked; only the cache
        // matters.
        c.run(node, nullptr);
        // The "BT" case sends no request, so the forced reply is cleared here rather than left
        // waiting for the next case.
        nas.ClearForcedReply();
        std::vector<int32_t> kept;
        const auto caches = node.State().Locked();
        for (int i = 0; i < caches.Tasks().GetBTFileInfoCount(); ++i)
            kept.push_back(caches.Tasks().GetBTFileInfo(i)->m_nTaskId);
        EXPECT_EQ(kept, c.kept);
    }
}

namespace {

// Node already connected over 3.0 to the fake NAS. The setup log is dropped, so each test sees
// only its own lines.
struct TaskControlV30Fixture : ::testing::Test {
    FakeNas nas;
    CSvrNodeBase node;
    LogSink log;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ConnectV30Node(node, nas, log));
        log.lines.clear();
    }
    // The NAS's 3.0 service state. The tests hold nas.LockState() while reading or changing it.
    Protocol30Service& Service() { return nas.State<Protocol30Service>(); }
    std::string SessionId() { return node.V30().Endpoint()->GetSessionId(); }
};

} // namespace

// Pause is sent as stopTask. "Http" is sent as type=bt, while "HTTP" is sent as type=http. A
// deleteFile of 7 is sent as delFile=1, and a deleteFile of 0 sends no delFile member.
TEST_F(TaskControlV30Fixture, CommandsByVerbAndType)
{
    const std::string base = "GET /cgi-bin/Pelnor/gmReq.cgi?subfun=task&ver=3.0&sid=S30-1";
    const struct {
        Operation run;
        std::string line;
        std::function<void(Protocol30Service&)> check;
    } cases[] = {
        {Op(IpcTaskVerb::Pause, "Http", 13),
         base + "&operation=stopTask&type=bt&taskID=13 HTTP/1.1",
         [](auto& s) { EXPECT_EQ(s.FindTask(13)->status, "paused"); }},
        {Op(IpcTaskVerb::Resume, "HTTP", 13),
         base + "&operation=resumeTask&type=http&taskID=13 HTTP/1.1",
         [](auto& s) { EXPECT_EQ(s.FindTask(13)->status, "downloading"); }},
        {Op(IpcTaskVerb::Restart, "bt", 12),
         base + "&operation=restartTask&type=bt&taskID=12 HTTP/1.1",
         [](auto& s) { EXPECT_EQ(s.FindTask(12)->progress, 0); }},
        {Del("bt", 12, 7), base + "&operation=delTask&type=bt&taskID=12&delFile=1 HTTP/1.1",
         [](auto& s) {
             // Deletion removes the task from the service, and the nonzero deleteFile is recorded
             // as 1.
             EXPECT_EQ(s.FindTask(12), nullptr);
             EXPECT_EQ(s.lastDeleteFiles, 1);
         }},
        {Del("HTTP", 14, 0), base + "&operation=delTask&type=http&taskID=14 HTTP/1.1",
         [](auto& s) {
             EXPECT_EQ(s.FindTask(14), nullptr);
             EXPECT_EQ(s.lastDeleteFiles, 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        nas.ClearRequests();
        int err = -1;
        EXPECT_EQ(c.run(node, &err), NODE_RESULT_OK);
        EXPECT_EQ(err, -1);
        auto requests = nas.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].RequestLine(), c.line);
        // The lock is held while the check reads the service's tasks.
        auto lock = nas.LockState();
        c.check(Service());
    }
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(TaskControlV30Fixture, FailedCommandsAndTheSession)
{
    {
        auto lock = nas.LockState();
        // Every command now gets NAS error 12; both calls fail and log, yet the session survives.
        Service().forcedErrCode = 12;
    }
    EXPECT_EQ(node.DelTask("bt", 12, 0, nullptr), NODE_RESULT_OPERATION_FAILED);
    EXPECT_TRUE(log.Has("Delete Task FAIL"));
    EXPECT_EQ(node.OperationTask(IpcTaskVerb::Pause, "bt", 12, nullptr),
              NODE_RESULT_OPERATION_FAILED);
    EXPECT_TRUE(log.Has("Operation FAIL"));
    EXPECT_EQ(SessionId(), "S30-1");
    {
        auto lock = nas.LockState();
        Service().forcedErrCode = 0;
        // A single unauthorized reply makes the next command fail and clears the node's session
        // id.
        Service().unauthorizedReplies = 1;
    }
    EXPECT_EQ(node.OperationTask(IpcTaskVerb::Resume, "bt", 12, nullptr),
              NODE_RESULT_OPERATION_FAILED);
    EXPECT_EQ(SessionId(), "");
    // The session id, which begins "S30-", must never reach the log.
    for (const auto& l : log.lines)
        EXPECT_EQ(l.Find("S30-"), wxNOT_FOUND) << l;
}
