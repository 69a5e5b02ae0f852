// Finding the generation, logging in and reading the name, against the test NAS.
#include "TrevloServer/Node/Base64.h"
#include "TrevloServer/Node/SvrNodeBase.h"
#include "tests/fakenas/LegacyService.h"

#include "tests/node/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

using namespace trevlo::fakenas;

TEST(Base64, OneLineWithPadding)
{
    std::string in58(58, 'a');
    const std::string out58 = Base64EncodeLine(in58.data(), in58.size());
    ASSERT_EQ(out58.size(), 80u);
    EXPECT_EQ(out58.find('\n'), std::string::npos);
    EXPECT_EQ(out58.substr(76), "YQ==");
    EXPECT_EQ(Base64EncodeLine("secret1", 7), "c2VjcmV0MQ==");
    EXPECT_EQ(Base64EncodeLine("", 0), "");
}

using trevlo::test::LogSink;
using trevlo::test::WaitFor;

namespace {

struct ConnectFixture : ::testing::Test {
    FakeNas nas;
    CSvrNodeBase node;
    LogSink log;

    void SetUp() override
    {
        InstallLegacyService(nas);
        ASSERT_TRUE(nas.Start());
        node.SetLogCallback(&LogSink::Write, &log);
    }
    LegacyService& Service() { return nas.State<LegacyService>(); }
    int Connect(const char* password = "secret")
    {
        return node.ConnectServer("127.0.0.1", "admin", nas.Port(), password, 0);
    }
    std::vector<std::string> Paths()
    {
        std::vector<std::string> out;
        for (const auto& r : nas.Requests())
            out.push_back(r.path + (r.Param("type").empty() ? "" : "?" + r.Param("type")));
        return out;
    }
};

} // namespace

TEST_F(ConnectFixture, Generation1ReadsVersionAndNameWithBasicAuthorization)
{
    EXPECT_EQ(Connect(), NODE_RESULT_OK);
    EXPECT_EQ(node.GetVersion(), "1.0");
    EXPECT_EQ(node.GetServerName(), "TestNAS");
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/cgi-bin/Pelnor/cfg.cgi?getgmver",
                                                 "/cgi-bin/Pelnor/cfg.cgi?get"}));
    EXPECT_EQ(nas.Requests()[0].RequestLine(),
              "GET /cgi-bin/Pelnor/cfg.cgi?type=getgmver&ver=2.0 HTTP/1.1");
    EXPECT_EQ(nas.Requests()[1].RequestLine(),
              "GET /cgi-bin/Pelnor/cfg.cgi?type=get&section=System&field=Server%20Name&ver=2.0 "
              "HTTP/1.1");
    EXPECT_TRUE(log.Has("CSvrNodeBase::QueryGathermillVersion: Leave, version=1.0...\n"));
    EXPECT_TRUE(log.Has("CSvrNodeBase::QueryV1ServerName: Leave, Server name=TestNAS..."));
}

TEST_F(ConnectFixture, WrongPasswordIsRefusedCredentials)
{
    EXPECT_EQ(Connect("wrong"), NODE_RESULT_AUTH_FAILED);
    EXPECT_TRUE(log.Has("CSvrNodeBase::QueryGathermillVersion: Check http status - Auth failed\n"));
    for (const auto& l : log.lines)
        EXPECT_EQ(l.Find("wrong"), wxNOT_FOUND);
}

TEST_F(ConnectFixture, Generation2LogsInOnceWithTheEncodedPassword)
{
    Service().version = "2.0";
    Service().password = "secret1";
    EXPECT_EQ(Connect("secret1"), NODE_RESULT_OK);
    EXPECT_EQ(node.GetServerName(), "TestNAS");
    auto requests = nas.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].RequestLine(), "POST /cgi-bin/authLogin.cgi HTTP/1.1");
    EXPECT_EQ(requests[1].body, "user=admin&pwd=c2VjcmV0MQ%3D%3D&admin=1");
    EXPECT_EQ(requests[1].Header("Authorization"), nullptr);
    EXPECT_EQ(requests[2].Param("sid"), "SID0001");
    EXPECT_EQ(requests[2].Header("Authorization"), nullptr);
    for (const auto& l : log.lines)
        EXPECT_EQ(l.Find("SID0001"), wxNOT_FOUND);
}

TEST_F(ConnectFixture, Generation2SessionTheNasForgotIsRenewedOnceWithTheSavedCredentials)
{
    Service().version = "2.0";
    ASSERT_EQ(Connect(), NODE_RESULT_OK);
    const auto restart = [this](const char* password) {
        trevlo::test::RestartNasWithPassword<LegacyService>(nas, password);
    };
    const std::vector<std::string> nameQuery{"/cgi-bin/Pelnor/cfg.cgi?get"};
    const std::string login = "/cgi-bin/authLogin.cgi";
    int err = 0;
    restart("secret");
    EXPECT_EQ(node.V20().QueryServerName(&err), NODE_RESULT_OK);
    EXPECT_EQ(Paths(), (std::vector<std::string>{nameQuery[0], login, nameQuery[0]}));
    EXPECT_EQ(nas.Requests().back().Param("sid"), "SID-R1");
    // Only a login that is refused is refused credentials; it is tried once.
    restart("changed");
    EXPECT_EQ(node.V20().QueryServerName(&err), NODE_RESULT_AUTH_FAILED);
    EXPECT_EQ(Paths(), (std::vector<std::string>{nameQuery[0], login}));
}

// A login the NAS cannot answer (a body that is no reply, or none) refuses nothing: the request
// whose session the NAS forgot fails as one the NAS did not answer, the credentials are not held
// back, and once the NAS answers again the next request logs in and goes through.
TEST_F(ConnectFixture, Generation2LoginTheNasCannotAnswerIsNoRefusal)
{
    for (const char* body : {"\x01<<not a reply{", ""}) {
        SCOPED_TRACE(body);
        Service().version = "2.0";
        InstallLegacyService(nas); // the login as it was
        ASSERT_EQ(Connect(), NODE_RESULT_OK);
        const std::string login = "/cgi-bin/authLogin.cgi";
        const Handler serve = nas.RouteOf(login);
        auto answering = std::make_shared<std::atomic<bool>>(false);
        nas.Route(login, [serve, answering, reply = std::string(body)](const RecordedRequest& r) {
            return *answering ? serve(r) : FakeReply::Text(reply, "text/html");
        });
        trevlo::test::RestartNasWithPassword<LegacyService>(nas, "secret");
        int err = 0;
        EXPECT_EQ(node.V20().QueryServerName(&err), NODE_RESULT_OPERATION_FAILED);
        EXPECT_FALSE(node.Requests().LoginRefused());
        *answering = true;
        EXPECT_EQ(node.V20().QueryServerName(&err), NODE_RESULT_OK);
    }
}

// Once the NAS refused the saved credentials, the other requests of the same poll cycle (the
// GUI's task commands among them) are refused without another login; the next cycle tries again.
TEST_F(ConnectFixture, Generation2CredentialsTheNasRefusedRestUntilTheCycleEnds)
{
    Service().version = "2.0";
    ASSERT_EQ(Connect(), NODE_RESULT_OK);
    trevlo::test::RestartNasWithPassword<LegacyService>(nas, "changed");
    const auto logins = [this] {
        size_t n = 0;
        for (const auto& r : nas.Requests())
            n += r.path == "/cgi-bin/authLogin.cgi";
        return n;
    };
    int err = 0;
    EXPECT_EQ(node.V20().QueryServerName(&err), NODE_RESULT_AUTH_FAILED);
    EXPECT_EQ(node.V20().QueryServerName(&err), NODE_RESULT_AUTH_FAILED);
    EXPECT_EQ(logins(), 1u);
    node.Requests().ForgetRefusedLogin(); // as the worker does when its cycle ends
    EXPECT_EQ(node.V20().QueryServerName(&err), NODE_RESULT_AUTH_FAILED);
    EXPECT_EQ(logins(), 2u);
}

TEST_F(ConnectFixture, EmptyPasswordLogsInWithAnEmptyToken)
{
    // The generation query goes out with the Basic token of "admin:" first; the login that
    // follows must not carry that token on as its password.
    Service().version = "2.0";
    Service().password = "";
    EXPECT_EQ(Connect(""), NODE_RESULT_OK);
    auto requests = nas.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].body, "user=admin&pwd=&admin=1");
    EXPECT_EQ(node.GetServerName(), "TestNAS");

    // The worker's own connection builds its tokens from the stored fields the same way.
    nas.ClearRequests();
    node.State().SetSessionId({});
    node.SetConnectionInfo("127.0.0.1", "admin", "", nas.Port(), 0);
    EXPECT_EQ(node.ConnectOfflineServer(), NODE_RESULT_OK);
    bool loggedIn = false;
    for (const auto& r : nas.Requests())
        if (r.path == "/cgi-bin/authLogin.cgi") {
            EXPECT_EQ(r.body, "user=admin&pwd=&admin=1");
            loggedIn = true;
        }
    EXPECT_TRUE(loggedIn);
}

TEST_F(ConnectFixture, Generation2LoginRetriesWhileTheNasAsksFor)
{
    Service().version = "2.0";
    Service().loginRetries = 1;
    EXPECT_EQ(Connect("wrong"), NODE_RESULT_AUTH_FAILED);
    // One refusal asks for a retry, the second does not: two login attempts in all.
    size_t logins = 0;
    for (const auto& r : nas.Requests())
        logins += r.path == "/cgi-bin/authLogin.cgi";
    EXPECT_EQ(logins, 2u);
    EXPECT_TRUE(log.Has("CSvrNodeBase::CheckAuthorization: Check xml result - Auth failed"));
}

TEST_F(ConnectFixture, Generation2AccountThatIsNoAdministratorIsRefused)
{
    Service().version = "2.0";
    Service().isAdmin = false;
    EXPECT_EQ(Connect(), NODE_RESULT_AUTH_FAILED);
    EXPECT_TRUE(log.Has("CSvrNodeBase::CheckAuthorization: Check admin - Auth failed"));
    EXPECT_FALSE(node.State().HasSession());
}

TEST_F(ConnectFixture, UnknownGenerationIsAcceptedWithoutAName)
{
    Service().version = "4.2";
    EXPECT_EQ(Connect(), NODE_RESULT_OK);
    EXPECT_EQ(node.GetVersion(), "4.2");
    EXPECT_EQ(nas.RequestCount(), 1u);
}

TEST_F(ConnectFixture, NodeAddedOfflineWithoutHostIsDisconnected)
{
    node.SetConnectionInfo("", "admin", "secret", nas.Port(), 0);
    EXPECT_EQ(node.ConnectOfflineServer(), NODE_RESULT_REQUEST_FAILED);
    EXPECT_EQ(node.GetState(), SVR_STATE_DISCONNECTED);
    EXPECT_EQ(nas.RequestCount(), 0u);
}

TEST_F(ConnectFixture, NodeAddedOfflineIdentifiesTheNasLater)
{
    node.SetConnectionInfo("127.0.0.1", "admin", "secret", nas.Port(), 0);
    EXPECT_TRUE(node.State().AuthTokenForRequest().empty())
        << "nothing is built before the worker connects";
    EXPECT_EQ(node.ConnectOfflineServer(), NODE_RESULT_OK);
    EXPECT_EQ(node.GetServerName(), "TestNAS");
}
