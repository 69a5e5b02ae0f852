// A node against a NAS of generation 3.0: the login and name read of the first connection, the
// task-wide operations and how their failures show.
#include "TrevloServer/Node/SvrNodeBase.h"
#include "TrevloServer/Protocol30/FunctionNodeBaseV30.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/Protocol30Service.h"
#include "tests/node/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace trevlo::fakenas;

namespace {

// Each test gets its own fake NAS, started at generation 3.0, and a node whose log lines collect
// in log. Tests can then check both the requests the NAS recorded and what the node wrote to its
// log.
struct V30NodeFixture : ::testing::Test {
    FakeNas nas;
    CSvrNodeBase node;
    trevlo::test::LogSink log;

    void SetUp() override
    {
        // A fatal failure while starting the NAS ends SetUp, so gtest skips the test body rather
        // than running it against a NAS that is not there.
        ASSERT_NO_FATAL_FAILURE(trevlo::test::StartV30Nas(nas));
        node.SetLogCallback(&trevlo::test::LogSink::Write, &log);
    }
    // Tests that change this state take nas.LockState() first, as the later tests do.
    Protocol30Service& Service() { return nas.State<Protocol30Service>(); }
    // The default "secret" is the password the started NAS accepts; the "wrong password" case
    // shows another one is refused.
    int Connect(const char* password = "secret")
    {
        return node.ConnectServer("127.0.0.1", "admin", nas.Port(), password, 0);
    }
    // An empty id means the node holds no session, which the failure tests rely on.
    std::string SessionId() { return node.V30().Endpoint()->GetSessionId(); }
    // The operations of the requests after the first n.
    std::vector<std::string> Operations(size_t skip = 0)
    {
        std::vector<std::string> out;
        auto requests = nas.Requests();
        for (size_t i = skip; i < requests.size(); ++i)
            out.push_back(requests[i].Param("operation"));
        return out;
    }
};

} // namespace

// A connection costs exactly three requests: the version probe, the login, and the name read,
// which carries the session that the login returned.
TEST_F(V30NodeFixture, ConnectServerLogsInAndReadsTheName)
{
    ASSERT_EQ(Connect(), NODE_RESULT_OK);
    EXPECT_EQ(node.GetVersion(), "3.0");
    EXPECT_EQ(node.GetServerName(), "TestNAS3");
    EXPECT_EQ(SessionId(), "S30-1");
    auto requests = nas.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Param("type"), "getgmver");
    // The password goes out in its encoded form: "secret" becomes c2VjcmV0, as the
    // EncodeLoginPassword test below also checks.
    EXPECT_EQ(requests[1].RequestLine(),
              "GET /cgi-bin/Pelnor/gmReq.cgi?operation=login&ver=3.0&user=admin&pwd=c2VjcmV0 "
              "HTTP/1.1");
    EXPECT_EQ(requests[2].Param("operation"), "getServerName");
    EXPECT_EQ(requests[2].Param("sid"), "S30-1");
    // A second connection logs in afresh and keeps the endpoint.
    CFunctionNodeBaseV30* endpoint = node.V30().Endpoint();
    ASSERT_EQ(Connect(), NODE_RESULT_OK);
    EXPECT_EQ(node.V30().Endpoint(), endpoint);
    // The fake NAS numbers its logins, so a second login yields S30-2.
    EXPECT_EQ(SessionId(), "S30-2");
    // No log line may contain a session id.
    for (const auto& l : log.lines)
        EXPECT_EQ(l.Find("S30-"), wxNOT_FOUND);
}

TEST_F(V30NodeFixture, ConnectServerOutcomes)
{
    struct Case {
        const char* name;
        std::function<void(Protocol30Service&)> setup;
        const char* password;
        int result;
        int state;
        // Whether the endpoint still holds a session id once ConnectServer returns.
        bool sessionKept;
    };
    // The results are not all alike. A non-administrator or an HTTP 401 gives AUTH_FAILED with
    // state NONE. A 907 gives SERVICE_DISABLED but keeps the session. Error 12 on the name read
    // still connects.
    const Case cases[] = {
        {"wrong password", [](auto&) {}, "wrong", NODE_RESULT_AUTH_FAILED, SVR_STATE_AUTH_FAILED,
         false},
        {"refused login", [](auto& s) { s.refuseLogin = true; }, "secret", NODE_RESULT_AUTH_FAILED,
         SVR_STATE_AUTH_FAILED, false},
        {"not an administrator", [](auto& s) { s.isAdmin = false; }, "secret",
         NODE_RESULT_AUTH_FAILED, SVR_STATE_NONE, false},
        {"HTTP 401 on the login", [](auto& s) { s.unauthorizedReplies = 1; }, "secret",
         NODE_RESULT_AUTH_FAILED, SVR_STATE_NONE, false},
        {"name refused with 903", [](auto& s) { s.forcedErrCode = 903; }, "secret",
         NODE_RESULT_AUTH_FAILED, SVR_STATE_AUTH_FAILED, false},
        {"service disabled (907)", [](auto& s) { s.forcedErrCode = 907; }, "secret",
         NODE_RESULT_SERVICE_DISABLED, SVR_STATE_NOT_ENABLED, true},
        {"name unusable", [](auto& s) { s.forcedErrCode = 12; }, "secret", NODE_RESULT_OK,
         SVR_STATE_NONE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh node for each case means no session or state from an earlier case carries over.
        CSvrNodeBase fresh;
        {
            auto lock = nas.LockState();
            // The service is reset to its defaults under the lock before the case's setup, so each
            // case changes only what it names.
            Service() = Protocol30Service();
            c.setup(Service());
        }
        EXPECT_EQ(fresh.ConnectServer("127.0.0.1", "admin", nas.Port(), c.password, 0), c.result);
        EXPECT_EQ(fresh.GetState(), c.state);
        EXPECT_EQ(!fresh.V30().Endpoint()->GetSessionId().empty(), c.sessionKept);
        // A NAS that answered without a usable name is named after its host.
        if (c.result == NODE_RESULT_OK) {
            EXPECT_EQ(fresh.GetServerName(), "127.0.0.1");
        }
    }
}

// No arguments are given: the connection uses what SetConnectionInfo stored. The NAS still sees a
// full login and name read.
TEST_F(V30NodeFixture, ConnectOfflineServerLogsInWithTheStoredCredentials)
{
    node.SetConnectionInfo("127.0.0.1", "admin", "secret", nas.Port(), 0);
    EXPECT_EQ(node.ConnectOfflineServer(), NODE_RESULT_OK);
    EXPECT_EQ(node.GetServerName(), "TestNAS3");
    EXPECT_EQ(SessionId(), "S30-1");
}

TEST_F(V30NodeFixture, TaskWideOperationsReachTheNas)
{
    ASSERT_EQ(Connect(), NODE_RESULT_OK);
    // All the cases run in order on one node and one NAS state. Resume all, for instance, finds
    // the tasks that pause all left paused.
    struct Case {
        const char* name;
        std::function<int(CSvrNodeBase&)> run;
        std::function<void(const Protocol30Service&, const RecordedRequest&)> check;
    };
    // In the priority cases the sent type is "bt" for task 13 even though the argument says
    // "http", and "http" for task 14 given "HTTP". A task moved up ends first in the NAS's list.
    // RemoveAll(0) sends deleteFiles 0, and RemoveAll(7) sends deleteFiles 1.
    const Case cases[] = {
        {"pause all", [](auto& n) { return n.PauseAll(15); },
         [](auto& s, auto& r) {
             EXPECT_EQ(r.Param("time"), "15");
             EXPECT_EQ(s.pauseAllTime, 15);
             EXPECT_EQ(s.tasks[0].status, "paused");
         }},
        {"pause until resumed", [](auto& n) { return n.PauseAll(0); },
         [](auto&, auto& r) { EXPECT_EQ(r.Param("time"), "0"); }},
        {"resume all", [](auto& n) { return n.ResumeAll(); },
         [](auto& s, auto& r) {
             EXPECT_FALSE(r.HasParam("time"));
             EXPECT_EQ(s.tasks[0].status, "downloading");
             EXPECT_EQ(s.tasks[1].status, "downloading");
         }},
        {"priority of a BitTorrent task",
         [](auto& n) { return n.ChangePriority(13, "http", "up", 1); },
         [](auto& s, auto& r) {
             EXPECT_EQ(r.Param("type"), "bt");
             EXPECT_EQ(s.tasks[0].id, 13);
         }},
        {"priority of an HTTP task", [](auto& n) { return n.ChangePriority(14, "HTTP", "up", 2); },
         [](auto& s, auto& r) {
             EXPECT_EQ(r.Param("type"), "http");
             EXPECT_EQ(s.tasks[0].id, 14);
         }},
        {"remove completed, keep data", [](auto& n) { return n.RemoveAll(0); },
         [](auto& s, auto& r) {
             EXPECT_EQ(r.Param("status"), "completed");
             EXPECT_EQ(s.lastDeleteFiles, 0);
             EXPECT_EQ(s.tasks.size(), 2u);
         }},
        {"remove completed with data", [](auto& n) { return n.RemoveAll(7); },
         [](auto& s, auto&) { EXPECT_EQ(s.lastDeleteFiles, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(node), NODE_RESULT_OK);
        auto requests = nas.Requests();
        // The requests are taken before the lock, and the lock is held while check reads the
        // service state.
        auto lock = nas.LockState();
        c.check(Service(), requests.back());
        // Every operation reuses the session from the single Connect.
        EXPECT_EQ(requests.back().Param("sid"), "S30-1");
    }
}

TEST_F(V30NodeFixture, FailuresGiveOperationFailedAndA401EndsTheSession)
{
    ASSERT_EQ(Connect(), NODE_RESULT_OK);
    {
        auto lock = nas.LockState();
        // Error 12 is applied to every reply from here on. The operation fails and is logged, but
        // the session survives.
        Service().forcedErrCode = 12;
    }
    EXPECT_EQ(node.RemoveAll(0), NODE_RESULT_OPERATION_FAILED);
    EXPECT_TRUE(log.Has("Delete Task FAIL"));
    EXPECT_EQ(SessionId(), "S30-1");
    {
        auto lock = nas.LockState();
        Service().forcedErrCode = 0;
        // Only the next reply is a 401. It fails the operation and clears the session id.
        Service().unauthorizedReplies = 1;
    }
    EXPECT_EQ(node.ChangePriority(12, "bt", "down", 1), NODE_RESULT_OPERATION_FAILED);
    EXPECT_TRUE(log.Has("Change Priority FAIL"));
    EXPECT_EQ(SessionId(), "");
    EXPECT_EQ(node.ResumeAll(), NODE_RESULT_OPERATION_FAILED); // no session: NAS error 903
    EXPECT_TRUE(log.Has("Resume All Task FAIL"));
}

// RestartNasWithPassword makes the NAS forget its sessions and clears its recorded requests, so
// Operations() lists only what came after the restart.
TEST_F(V30NodeFixture, ASessionTheNasForgotIsRenewedOnceWithTheSavedCredentials)
{
    ASSERT_EQ(Connect(), NODE_RESULT_OK);
    const auto restart = [this](const char* password) {
        trevlo::test::RestartNasWithPassword<Protocol30Service>(nas, password);
    };
    // An operation, then the poll cycle, each finding the session refused.
    restart("secret");
    // The refused ResumeAll is followed by one login with the stored credentials, then by the same
    // operation again.
    EXPECT_EQ(node.ResumeAll(), NODE_RESULT_OK);
    EXPECT_EQ(Operations(), (std::vector<std::string>{"resumeAll", "login", "resumeAll"}));
    EXPECT_EQ(SessionId(), "S30-2");
    restart("secret");
    EXPECT_EQ(node.PollCycle(), NODE_RESULT_OK);
    auto operations = Operations();
    // The poll goes on past getConf, so only its first four operations are compared.
    operations.resize(std::min<size_t>(operations.size(), 4));
    EXPECT_EQ(operations,
              (std::vector<std::string>{"getServerName", "login", "getServerName", "getConf"}))
        << "one login, then the poll goes on";
    EXPECT_NE(node.GetState(), SVR_STATE_AUTH_FAILED);
    // Only a login that is refused is refused credentials; it is tried once.
    restart("changed");
    // With a changed password the renewal login is refused. Nothing is retried, and the node's
    // state becomes AUTH_FAILED.
    EXPECT_EQ(node.PollCycle(), NODE_RESULT_AUTH_FAILED);
    EXPECT_EQ(Operations(), (std::vector<std::string>{"getServerName", "login"}));
    EXPECT_EQ(node.GetState(), SVR_STATE_AUTH_FAILED);
}

TEST_F(V30NodeFixture, TaskWideOperationGoesToA3EndpointWhateverTheGeneration)
{
    // The connection info is stored but no connection is made, so there is no session, and the NAS
    // fails the request without a login being tried.
    node.SetConnectionInfo("127.0.0.1", "admin", "secret", nas.Port(), 0);
    node.SetVersion("2.0");
    EXPECT_EQ(node.PauseAll(5), NODE_RESULT_OPERATION_FAILED);
    EXPECT_TRUE(log.Has("Pause All Task FAIL"));
    auto requests = nas.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // Despite version 2.0, the one request goes to the 3.0 gmReq.cgi path as stopAll.
    EXPECT_EQ(requests[0].path, "/cgi-bin/Pelnor/gmReq.cgi");
    EXPECT_EQ(requests[0].Param("operation"), "stopAll");
}

TEST(V30Node, EncodeLoginPassword)
{
    // The encoding is Base64, then percent-encoding of '=', '+' and '/'. "ab" gives YWI= and then
    // YWI%3D; "?>>" gives Pz4+ and then Pz4%2B; an empty password stays empty.
    const std::pair<wxString, wxString> cases[] = {
        {"", ""}, {"secret", "c2VjcmV0"}, {"ab", "YWI%3D"}, {"?>>", "Pz4%2B"}, {"?>?", "Pz4%2F"},
    };
    for (const auto& [password, encoded] : cases)
        EXPECT_EQ(CNodeState::EncodeLoginPassword(password), encoded) << password;
    // Longer than one Base64 line (57 bytes): still one line, its padding encoded.
    const wxString token = CNodeState::EncodeLoginPassword(wxString(58, 'a'));
    wxString expected;
    for (int group = 0; group < 19; ++group)
        expected += "YWFh";
    EXPECT_EQ(token, expected + "YQ%3D%3D");
}
