// Adding, deleting, retitling and updating RSS feeds against a test NAS: the exact request of each
// operation on generations 2.0 and 3.0 (every free text encoded once), and how the NAS's answers
// become node results.
#include <gtest/gtest.h>

#include "TrevloServer/Node/SvrNodeBase.h"
#include "TrevloServer/Protocol30/FunctionNodeBaseV30.h"
#include "tests/fakenas/FakeNas.h"
#include "tests/node/NodeTestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using trevlo::fakenas::FakeNas;
using trevlo::fakenas::FakeReply;
using trevlo::fakenas::RecordedRequest;

// Path of the 2.0 feed CGI. LegacyGet builds every expected 2.0 request on it, and SetUp routes it
// to a success answer, so an operation fails only when a test forces another reply.
constexpr char kLegacyCgi[] = "/cgi-bin/Pelnor/GM_RSS_Option.cgi";
constexpr char kV30Cgi[] = "/cgi-bin/Pelnor/gmReq.cgi";
// The '+', '/' and '=' in this id must go out percent-encoded, as kSession2Encoded shows. TakeLog
// searches every log line for "S2", which catches the id both raw and encoded.
constexpr char kSession2[] = "S2+/="; // needs encoding; never to be logged
constexpr char kSession2Encoded[] = "S2%2B%2F%3D";
// This id needs no encoding, so expected 3.0 requests carry it verbatim. A 3.0 HTTP 401 empties
// it, which is why the failure tests set it again before each case.
constexpr char kSession3[] = "S30abc";

// Texts with the characters that would add parameters if they went out raw.
const wxString kUrl = "http://f.example/rss?a=1&b=2";
// The '&' and '=' would each start a new parameter if sent raw, and the spaces must become %20.
const wxString kTitle = "My & Title=1";
const wxString kKeyword = "k w";
// Each reserved character appears exactly once as %XX. Encoding twice would turn every '%' into
// %25, and the raw request comparisons would fail.
constexpr char kUrlEncoded[] = "http%3A%2F%2Ff.example%2Frss%3Fa%3D1%26b%3D2";
constexpr char kTitleEncoded[] = "My%20%26%20Title%3D1";

// Builds a 2.0 XML answer with the result word, error code and message inside the root element.
// For example, ("failure", 12, "Bad feed") gives
// <Result>failure</Result><Errcode>12</Errcode><Errmsg>Bad feed</Errmsg>.
std::string CgiResult(const char* result, int code, const char* message)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Gathermill><Version>2.0"
                       "</Version><Result>") +
           result + "</Result><Errcode>" + std::to_string(code) + "</Errcode><Errmsg>" + message +
           "</Errmsg></Gathermill>";
}

class RssFeedsNode : public testing::Test {
protected:
    // Both CGIs answer success by default, so each case only has to force a failure. Both session
    // ids are set before any request because the expected request texts embed them.
    void SetUp() override
    {
        nas.Route(kLegacyCgi, [](const RecordedRequest&) {
            return FakeReply::Text(CgiResult("success", 0, ""), "text/xml");
        });
        nas.Route(kV30Cgi, [](const RecordedRequest&) {
            return FakeReply::Json(R"({"result":"success"})");
        });
        ASSERT_TRUE(nas.Start());
        // Points the node at the test NAS's port on loopback. HostLine and Prefix repeat the same
        // host and port.
        node.SetConnectionInfo("127.0.0.1", "admin", "secret", nas.Port(), 0);
        node.State().SetSessionId(kSession2);
        node.V30().Endpoint()->SetSessionId(kSession3);
        node.SetLogCallback(&trevlo::test::LogSink::Write, &log);
    }

    std::string HostLine() const
    {
        return "Host: 127.0.0.1:" + std::to_string(nas.Port()) + "\r\n";
    }
    std::string LegacyGet(const std::string& query) const
    {
        // A 2.0 query puts the operation's own parameters first and appends the encoded sid and
        // then ver=2.0. The header order and the Keep-Alive line are part of the compared text, so
        // any reordering by the client fails these tests.
        return std::string("GET ") + kLegacyCgi + "?" + query + "&sid=" + kSession2Encoded +
               "&ver=2.0 HTTP/1.1\r\nUser-Agent: Trevlo2\r\n" + HostLine() +
               "Connection: Keep-Alive\r\n\r\n";
    }
    std::string V30Get(const std::string& params) const
    {
        // A 3.0 query leads with subfun, ver and the raw sid, and ends with the operation name
        // followed directly by that operation's parameters.
        return std::string("GET ") + kV30Cgi + "?subfun=rss&ver=3.0&sid=" + kSession3 +
               "&operation=" + params + " HTTP/1.1\r\nUser-Agent: Trevlo3\r\n" + HostLine() +
               "Connection: Keep-Alive\r\n\r\n";
    }
    // Every failure log line starts with the node's host and port in brackets, followed by a
    // space.
    std::string Prefix() const { return "[127.0.0.1:" + std::to_string(nas.Port()) + "] "; }

    // The log so far, emptied; no line may carry a session id.
    std::vector<std::string> TakeLog()
    {
        // Taking the lines empties the sink, so each check sees only what the last operation
        // logged.
        std::vector<std::string> out = log.Take();
        for (const std::string& line : out) {
            EXPECT_EQ(line.find("S2"), std::string::npos) << line;
            EXPECT_EQ(line.find(kSession3), std::string::npos) << line;
        }
        return out;
    }

    FakeNas nas;
    CSvrNodeBase node;
    trevlo::test::LogSink log;
};

TEST_F(RssFeedsNode, EachOperationSendsItsRequestWithEveryTextEncodedOnce)
{
    struct Case {
        const char* name;
        const char* version;
        // Gets the node and the error out-parameter and returns the node result. Cases that call
        // V30() directly ignore the out-parameter and pass nullptr.
        std::function<int(CSvrNodeBase&, int*)> run;
        std::string request;
    };
    const std::string url = kUrlEncoded;
    const std::string title = kTitleEncoded;
    // Retitling ids 3 and 7 repeats rss_id once per id, and the encoded title follows.
    const std::string body2 = "rss_id=3&rss_id=7&title=" + title;
    // The 3.0 retitle carries everything in the form body; the operation, type, sid and ver come
    // after the title.
    const std::string body3 = "rss_id=3&rss_id=7&title=" + title +
                              "&subfun=rss&operation=updateRssFeedTitle&type=bt&sid=" + kSession3 +
                              "&ver=3.0";
    // Among these cases, 3.0 add sends keyword= empty even though kKeyword is given, and 3.0
    // delete sends only the url, not the title.
    const Case cases[] = {
        {"add 2.0", "2.0",
         [](CSvrNodeBase& n, int* e) { return n.AddRSSFeed(kUrl, kTitle, kKeyword, e); },
         LegacyGet("todo=add&url=" + url + "&title=" + title + "&keyword=k%20w")},
        {"add 3.0: no keyword", "3.0",
         [](CSvrNodeBase& n, int* e) { return n.AddRSSFeed(kUrl, kTitle, kKeyword, e); },
         V30Get("addRssFeed&type=bt&url=" + url + "&title=" + title + "&keyword=")},
        {"delete 2.0", "2.0", [](CSvrNodeBase& n, int* e) { return n.DeleteFeed(kUrl, kTitle, e); },
         LegacyGet("todo=delete&url=" + url + "&title=" + title)},
        {"delete 3.0: the address alone", "3.0",
         [](CSvrNodeBase& n, int*) { return n.V30().DeleteFeed(kUrl, kTitle, nullptr); },
         V30Get("delRssFeed&type=bt&url=" + url)},
        {"update 2.0", "2.0", [](CSvrNodeBase& n, int* e) { return n.UpdateFeed(kUrl, kTitle, e); },
         LegacyGet("todo=update_feed&url=" + url + "&title=" + title)},
        {"update 3.0", "3.0",
         [](CSvrNodeBase& n, int*) { return n.V30().UpdateFeed(kUrl, kTitle, nullptr); },
         V30Get("updateRssFeed&type=bt&url=" + url + "&title=" + title)},
        {"retitle 2.0", "2.0",
         [](CSvrNodeBase& n, int* e) {
             // The expected POST keeps the command, sid and ver in the query. The ids and title go
             // in the form body, and Content-Length is that body's size.
             return n.EditRSSFeed({3, 7}, kTitle, e);
         },
         std::string("POST ") + kLegacyCgi + "?todo=update_title&sid=" + kSession2Encoded +
             "&ver=2.0 HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded; "
             "charset=UTF-8\r\nContent-Length: " +
             std::to_string(body2.size()) + "\r\nUser-Agent: Trevlo2\r\n" + HostLine() +
             "Connection: Keep-Alive\r\n\r\n" + body2},
        {"retitle 2.0 without ids: the title alone", "2.0",
         [](CSvrNodeBase& n, int* e) { return n.EditRSSFeed({}, "T", e); },
         std::string("POST ") + kLegacyCgi + "?todo=update_title&sid=" + kSession2Encoded +
             "&ver=2.0 HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded; "
             "charset=UTF-8\r\nContent-Length: 7\r\nUser-Agent: Trevlo2\r\n" +
             HostLine() + "Connection: Keep-Alive\r\n\r\ntitle=T"},
        {"retitle 3.0: ids without a leading separator", "3.0",
         [](CSvrNodeBase& n, int* e) {
             // This is the same call as the 2.0 case; only SetVersion selects the 3.0 form. Here
             // the body starts with rss_id= rather than &rss_id=, the Content-Type has no charset,
             // and there is no Connection line.
             return n.EditRSSFeed({3, 7}, kTitle, e);
         },
         std::string("POST ") + kV30Cgi +
             " HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
             std::to_string(body3.size()) + "\r\nUser-Agent: Trevlo3\r\n" + HostLine() + "\r\n" +
             body3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one node, so the generation is switched per case rather than per
        // fixture.
        node.SetVersion(c.version);
        // Clearing the requests makes the count below cover this case only.
        nas.ClearRequests();
        // -1 is a sentinel: success must leave err untouched.
        int err = -1;
        EXPECT_EQ(c.run(node, &err), NODE_RESULT_OK);
        EXPECT_EQ(err, -1);
        const auto requests = nas.Requests();
        // Exactly one request per operation, so there is no retry and no extra login.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].raw, c.request);
        // A successful operation logs nothing.
        EXPECT_EQ(TakeLog(), std::vector<std::string>{});
    }
    // What the NAS decoded is the text the user typed.
    node.SetVersion("2.0");
    // Decoding on the NAS side gives back the typed url and title only if the client encoded them
    // exactly once.
    ASSERT_EQ(node.AddRSSFeed(kUrl, kTitle, kKeyword, nullptr), NODE_RESULT_OK);
    const RecordedRequest last = nas.Requests().back();
    EXPECT_EQ(last.Param("url"), kUrl.utf8_string());
    EXPECT_EQ(last.Param("title"), kTitle.utf8_string());
}

TEST_F(RssFeedsNode, LegacyAnswersBecomeNodeResults)
{
    struct Op {
        const char* name;
        std::function<int(CSvrNodeBase&, int*)> run;
    };
    // Each name is also the label expected after "CSvrNodeBase::" in that operation's failure log
    // line.
    const Op ops[] = {
        {"AddFeed", [](CSvrNodeBase& n, int* e) { return n.AddRSSFeed(kUrl, kTitle, "", e); }},
        {"DeleteFeed", [](CSvrNodeBase& n, int* e) { return n.DeleteFeed(kUrl, kTitle, e); }},
        {"UpdateFeed", [](CSvrNodeBase& n, int* e) { return n.UpdateFeed(kUrl, kTitle, e); }},
        {"EditFeed", [](CSvrNodeBase& n, int* e) { return n.EditRSSFeed({1}, kTitle, e); }},
    };
    struct Answer {
        const char* rule;
        FakeReply reply;
        int result;
        int err;
        const char* log; // after "CSvrNodeBase::<op>:"; empty: no line
    };
    // On 2.0, a failure result gives OPERATION_FAILED and copies its code into err, and 903 gets
    // no special meaning. HTTP 401 gives AUTH_FAILED and HTTP 500 gives REQUEST_FAILED, both with
    // err left at -1. An empty or non-XML body gives OPERATION_FAILED.
    const Answer answers[] = {
        {"refused", FakeReply::Text(CgiResult("failure", 12, "Bad feed")),
         NODE_RESULT_OPERATION_FAILED, 12, " Check xml result failed[Bad feed]"},
        {"a changed session is no credentials failure here",
         FakeReply::Text(CgiResult("failure", 903, "Session expired")),
         NODE_RESULT_OPERATION_FAILED, 903, " Check xml result failed[Session expired]"},
        {"HTTP 401", FakeReply::Status(401), NODE_RESULT_AUTH_FAILED, -1,
         " Check http status - Auth failed"},
        {"HTTP 500, one blank", FakeReply::Status(500), NODE_RESULT_REQUEST_FAILED, -1,
         " Check http status - not OK [500]"},
        {"empty body", FakeReply::Text(""), NODE_RESULT_OPERATION_FAILED, -1, " No readable reply"},
        {"HTML body", FakeReply::Text("<html><body>Login</body></html>", "text/html"),
         NODE_RESULT_OPERATION_FAILED, -1, " No readable reply"},
    };
    node.SetVersion("2.0");
    for (const Op& op : ops) {
        for (const Answer& a : answers) {
            SCOPED_TRACE(std::string(op.name) + ": " + a.rule);
            // Replaces the route's success answer for a single reply.
            nas.ForceReply(a.reply, 1);
            int err = -1;
            EXPECT_EQ(op.run(node, &err), a.result);
            EXPECT_EQ(err, a.err);
            // Each failure writes exactly one line: the prefix, the class and operation label,
            // then the reason.
            EXPECT_EQ(TakeLog(), std::vector<std::string>{Prefix() + "CSvrNodeBase::" + op.name +
                                                          ":" + a.log});
        }
    }
}

TEST_F(RssFeedsNode, V30FailuresGiveOperationFailedAndA401EndsTheSession)
{
    struct Op {
        // 3.0 logs a fixed text per operation after the prefix, with no class label. Delete and
        // update share "Operation FAIL".
        const char* failureText;
        std::function<int(CSvrNodeBase&)> run;
    };
    const Op ops[] = {
        {"ADD FEED FAIL", [](CSvrNodeBase& n) { return n.AddRSSFeed(kUrl, kTitle, "", nullptr); }},
        {"Operation FAIL",
         [](CSvrNodeBase& n) { return n.V30().DeleteFeed(kUrl, kTitle, nullptr); }},
        {"Operation FAIL",
         [](CSvrNodeBase& n) { return n.V30().UpdateFeed(kUrl, kTitle, nullptr); }},
        {"Edit RSS Feed FAIL",
         [](CSvrNodeBase& n) {
             return n.EditRSSFeed({1, 2}, kTitle, nullptr);
         }},
    };
    struct Answer {
        const char* rule;
        FakeReply reply;
        bool sessionKept;
    };
    // Every 3.0 failure gives OPERATION_FAILED. Only an HTTP 401 also empties the endpoint's
    // session id.
    const Answer answers[] = {
        {"refused", FakeReply::Json(R"({"result":"fail","errCode":12})"), true},
        {"HTTP 401", FakeReply::Status(401), false},
        {"empty body", FakeReply::Json(""), true},
        {"HTML body", FakeReply::Text("<html></html>", "text/html"), true},
    };
    node.SetVersion("3.0");
    for (const Op& op : ops) {
        for (const Answer& a : answers) {
            SCOPED_TRACE(std::string(op.failureText) + ": " + a.rule);
            // The id is restored each round because an earlier 401 case emptied it.
            node.V30().Endpoint()->SetSessionId(kSession3);
            nas.ForceReply(a.reply, 1);
            EXPECT_EQ(op.run(node), NODE_RESULT_OPERATION_FAILED);
            EXPECT_EQ(node.V30().Endpoint()->GetSessionId().empty(), !a.sessionKept);
            EXPECT_EQ(TakeLog(), std::vector<std::string>{Prefix() + op.failureText});
        }
    }
}

TEST_F(RssFeedsNode, OtherGenerationsAreRefusedWithoutARequest)
{
    // Generations other than 2.0 and 3.0, the empty string included, are refused before anything
    // is sent.
    for (const char* version : {"1.0", "0.5", "0.0", ""}) {
        SCOPED_TRACE(version);
        node.SetVersion(version);
        int err = -1;
        EXPECT_EQ(node.AddRSSFeed(kUrl, kTitle, kKeyword, &err), NODE_RESULT_REQUEST_FAILED);
        EXPECT_EQ(node.EditRSSFeed({1}, kTitle, &err), NODE_RESULT_REQUEST_FAILED);
        // One err serves both calls and stays -1, so a refusal writes no error code.
        EXPECT_EQ(err, -1);
    }
    // Checked once after the loop: no version sent a request or wrote a log line.
    EXPECT_EQ(nas.RequestCount(), 0u);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{});
}

} // namespace
