// The request pattern of generations 0.0 to 2.0, seen from the test NAS.
#include "TrevloServer/Node/SvrNodeBase.h"
#include "tests/fakenas/FakeNas.h"

#include "tests/node/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using trevlo::fakenas::FakeNas;
using trevlo::fakenas::FakeReply;
using trevlo::fakenas::RecordedRequest;

using trevlo::test::AimLegacyNode;
using trevlo::test::LogPrefix;
using trevlo::test::LogSink;
using trevlo::test::WaitFor;

namespace {

// A generation 2.0 configuration reply: a success Result, a zero Errcode, and a BT block whose
// Download_Folder the V2 test below expects to become the node's share folder.
const char kV2Config[] = R"(<Gathermill><Version>2.0</Version><Result>success</Result>
<Errcode>0</Errcode><Errmsg/><Configuration>
<Global><Enabled>TRUE</Enabled><Schedule><Type>0</Type></Schedule></Global>
<BT><Port_Range><Port_Range_From>6881</Port_Range_From><Port_Range_To>6889</Port_Range_To></Port_Range>
<Download_Folder>Downloads</Download_Folder></BT>
<HTTP_FTP><Task_Max_Count>3</Task_Max_Count></HTTP_FTP>
</Configuration></Gathermill>)";

// A minimal generation 1.0 reply that carries only Task_Max_Count; the first test reads it back as
// 4 from the node's V1Setting.
const char kV1Config[] = R"(<Gathermill><Result>success</Result><Configuration>
<Task_Max_Count>4</Task_Max_Count></Configuration></Gathermill>)";

// Every test gets a new test NAS, node and log sink. SetUp starts the NAS and aims the node at it
// as generation 1.0 with the Basic token already set, so no login request is made before a test's
// own request.
struct NodeFixture : ::testing::Test {
    FakeNas nas;
    CSvrNodeBase node;
    LogSink log;

    void SetUp() override { AimLegacyNode(node, nas, log, "YWRtaW46c2VjcmV0"); }
    wxString Prefix() const { return LogPrefix(nas); }
};

} // namespace

TEST_F(NodeFixture, V1RequestIsExactlyTheGetWithBasicAuthorization)
{
    nas.Route("/cgi-bin/Pelnor/DL_Config_bt.cgi",
              [](const RecordedRequest&) { return FakeReply::Text(kV1Config, "text/xml"); });
    // The value -1 only shows whether the call wrote err; this test does not check err.
    int err = -1;
    EXPECT_EQ(node.Legacy().QueryConfiguration(&err), NODE_RESULT_OK);
    auto requests = nas.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].raw, "GET /cgi-bin/Pelnor/DL_Config_bt.cgi?todo=get HTTP/1.1\r\n"
                               "User-Agent: Trevlo2\r\n"
                               "Host: 127.0.0.1:" +
                                   std::to_string(nas.Port()) +
                                   "\r\n"
                                   "Connection: Keep-Alive\r\n"
                                   "Authorization: Basic YWRtaW46c2VjcmV0\r\n\r\n");
    EXPECT_EQ(node.State().Locked().Configuration().V1Setting.Task_Max_Count, 4);
    // A count of zero means the transport used for the exchange was removed from the node's list
    // again.
    EXPECT_EQ(node.Requests().m_Transports.Count(), 0u);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], Prefix() + "CSvrNodeBase::QueryV1Configuration: Leave...");
}

// Each case forces one reply and checks the result code and the exact failure line, when one is
// expected. It also checks that no log line contains the password from the connection info or the
// Basic token.
TEST_F(NodeFixture, FailureTable)
{
    // The table allows a non-XML body and an empty body to end in NODE_RESULT_OK with no failure
    // line.
    struct Case {
        const char* name;
        FakeReply reply;
        int result;
        const char* logTail; // null: no failure line
    } cases[] = {
        {"401", FakeReply::Status(401), NODE_RESULT_AUTH_FAILED,
         "CSvrNodeBase::QueryV1Configuration: Check http status - Auth failed"},
        {"500", FakeReply::Status(500), NODE_RESULT_REQUEST_FAILED,
         "CSvrNodeBase::QueryV1Configuration:  Check http status - not OK [500]"},
        {"not XML", FakeReply::Text("<html>hello"), NODE_RESULT_OK, nullptr},
        {"empty body", FakeReply::Text(""), NODE_RESULT_OK, nullptr},
        {"head reports failure",
         FakeReply::Text("<Gathermill><Result>fail</Result><Errcode>12</Errcode>"
                         "<Errmsg>busy</Errmsg></Gathermill>"),
         NODE_RESULT_OPERATION_FAILED,
         "CSvrNodeBase::QueryV1Configuration: Check xml result failed[busy]"},
        {"status line garbage",
         [] {
             // A raw reply with no valid status line makes the line reader fail, which is expected
             // as a request failure.
             FakeReply r;
             r.raw = "garbage\r\n\r\n";
             return r;
         }(),
         NODE_RESULT_REQUEST_FAILED, "CSvrNodeBase::QueryV1Configuration: ReadLine failed"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the sink for each case makes the search and the secret checks see only the
        // lines of this case.
        log.lines.clear();
        // The forced reply is used once, so each case is answered by its own reply.
        nas.ForceReply(c.reply, 1);
        int err = 0;
        EXPECT_EQ(node.Legacy().QueryConfiguration(&err), c.result);
        EXPECT_EQ(node.Requests().m_Transports.Count(), 0u);
        bool found = false;
        // The && makes found stay false for cases with a null logTail, so only cases with a tail
        // are searched.
        for (const auto& l : log.lines)
            found |= c.logTail && l == Prefix() + c.logTail;
        if (c.logTail) {
            // On a mismatch the message shows the first line that was logged, or "no line".
            EXPECT_TRUE(found) << (log.lines.empty() ? wxString("no line") : log.lines[0]);
        }
        for (const auto& l : log.lines) {
            EXPECT_EQ(l.Find("secret"), wxNOT_FOUND);
            EXPECT_EQ(l.Find("YWRtaW46c2VjcmV0"), wxNOT_FOUND);
        }
    }
}

// Once the NAS is stopped nothing accepts the connection, so the query must end as a request
// failure with the Connect failed line as the last log line.
TEST_F(NodeFixture, RefusedConnectIsARequestFailure)
{
    // The prefix is read before Stop, while the NAS still reports the port it listened on.
    wxString prefix = Prefix();
    nas.Stop();
    EXPECT_EQ(node.Legacy().QueryConfiguration(nullptr), NODE_RESULT_REQUEST_FAILED);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back(), prefix + "CSvrNodeBase::QueryV1Configuration: Connect failed");
}

// A hanging reply keeps the query waiting. A second thread stops the node and aborts its
// transports, and the query must return REQUEST_FAILED in under five seconds, with no transport
// left behind.
TEST_F(NodeFixture, StopEndsAWaitingRequestAtOnce)
{
    FakeReply hang;
    hang.hang = true;
    nas.ForceReply(hang);
    std::thread stopper([&] {
        // The thread waits until the NAS has recorded the request, for up to 5000 ms, so the abort
        // reaches a request that is already in flight.
        nas.WaitForRequests(1, 5000);
        node.State().Stop();
        node.Requests().AbortTransports();
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(node.Legacy().QueryConfiguration(nullptr), NODE_RESULT_REQUEST_FAILED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    stopper.join();
    EXPECT_EQ(node.Requests().m_Transports.Count(), 0u);
}

// Generation 2.0 goes by session id. The sid is in the query, the request has no Authorization
// header, and the sid never appears in the log. An Errcode of 903 then gives AUTH_FAILED with err
// set to 903, and the share folder stays at its earlier value.
TEST_F(NodeFixture, V2ConfigurationStoresBlocksAndShareFolder)
{
    node.SetVersion("2.0");
    node.State().SetSessionId("SID42");
    nas.Route("/cgi-bin/Pelnor/GM_Config_bt.cgi",
              [](const RecordedRequest&) { return FakeReply::Text(kV2Config, "text/xml"); });
    EXPECT_EQ(node.V20().QueryConfiguration(nullptr), NODE_RESULT_OK);
    EXPECT_EQ(node.State().GetShareFolder(), "Downloads");
    auto requests = nas.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].RequestLine(),
              "GET /cgi-bin/Pelnor/GM_Config_bt.cgi?todo=get&ver=2.0&sid=SID42 HTTP/1.1");
    EXPECT_EQ(requests[0].Header("Authorization"), nullptr);
    for (const auto& l : log.lines)
        EXPECT_EQ(l.Find("SID42"), wxNOT_FOUND);

    // NAS error 903 is refused credentials here; the old blocks stay.
    nas.ForceReply(FakeReply::Text("<Gathermill><Result>fail</Result><Errcode>903</Errcode>"
                                   "</Gathermill>"),
                   1);
    int err = 0;
    EXPECT_EQ(node.V20().QueryConfiguration(&err), NODE_RESULT_AUTH_FAILED);
    EXPECT_EQ(err, 903);
    EXPECT_EQ(node.State().GetShareFolder(), "Downloads");
}

// With the log callback cleared, a failing request still returns its result code, and the sink
// receives nothing.
TEST_F(NodeFixture, NoLogCallbackStillWorks)
{
    node.SetLogCallback(nullptr, nullptr);
    nas.ForceReply(FakeReply::Status(500), 1);
    EXPECT_EQ(node.Legacy().QueryConfiguration(nullptr), NODE_RESULT_REQUEST_FAILED);
    EXPECT_TRUE(log.lines.empty());
}
