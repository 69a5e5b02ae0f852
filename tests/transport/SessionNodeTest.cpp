// The protocol 3.0 session node's exchanges against the test NAS, over HTTP and HTTPS and with
// both of the test NAS's servers.
#include "TrevloServer/Protocol30/FunctionNodeBaseV30.h"
#include "TrevloServer/Records/NodeResult.h"
#include "tests/fakenas/FakeNas.h"
#include "tests/fakenas/TestPorts.h"
#include "tests/support/TempDir.h"
#include "tests/transport/TransportTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace {

using trevlo::fakenas::Engine;
using trevlo::fakenas::FakeNas;
using trevlo::fakenas::FakeReply;
using trevlo::fakenas::Framing;
using trevlo::test::Background;
using trevlo::test::NasOptions;
using trevlo::test::SendJoined;
using trevlo::test::TempDir;
using trevlo::test::TestOwner;
using trevlo::test::UploadJoined;

// Generous: the waits end within one slice (250 ms); this only tells "ended" from "hung".
constexpr int kEndsWithinMs = 5000;
// Every upload in this file uses this request line, and it ends in CRLF. The unfit-file cases show
// that a line without the CRLF, or one carrying an extra header, is refused before any connection
// is made.
constexpr const char* kUploadLine = "POST /cgi-bin/Pelnor/gmUpload.cgi?sid=s1 HTTP/1.1\r\n";

void WriteFile(const std::string& path, const std::string& content)
{
    // Binary mode writes NUL, CR and LF bytes exactly as given. Opening the stream truncates any
    // earlier content.
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// Returns n bytes that cycle through the 23 letters 'A' to 'W', so for example byte 25 is 'C'. The
// 1000-byte chunks leave a remainder of 11 when divided by 23, so a chunk that is repeated,
// dropped or moved changes the bytes and the comparison catches it.
std::string Body(size_t n)
{
    std::string body;
    for (size_t i = 0; i < n; ++i)
        body += static_cast<char>('A' + i % 23);
    return body;
}

// One parameter of the suite: plain or TLS, and which of the test NAS's servers answers.
struct Mode {
    bool tls;
    Engine engine;
};

std::string ModeName(const ::testing::TestParamInfo<Mode>& info)
{
    // Any engine other than Raw is named Httplib. For example, {true, Engine::Httplib} gives
    // "HttpsHttplib".
    return std::string(info.param.tls ? "Https" : "Http") +
           (info.param.engine == Engine::Raw ? "Raw" : "Httplib");
}

// Each test gets a fresh NAS, an owner that points at the NAS's port, a node bound to that owner,
// and a small torrent file to upload.
class SessionNodeTest : public ::testing::TestWithParam<Mode> {
protected:
    void SetUp() override
    {
        // The NAS must start before the owner is made, because the owner takes its port. A failed
        // start aborts the test before anything connects.
        ASSERT_TRUE(nas.Start(NasOptions(GetParam().tls, GetParam().engine)));
        owner = std::make_unique<TestOwner>(nas.Port(), GetParam().tls);
        node = std::make_unique<CFunctionNodeBaseV30>(*owner);
        torrent = dir.File("a.torrent");
        // A non-empty file is needed here, because the upload cases show that an empty file is
        // refused without connecting.
        WriteFile(torrent, "d8:announce3:url4:infod4:name1:xee");
    }
    // Raising stop ends any exchange still running in a Background thread, so teardown does not
    // wait out a budget.
    void TearDown() override { owner->stop = true; }

    // The version query by default; a body of more than a few KiB needs a request whose answer
    // may be that large (a task list).
    std::string Request(std::string_view operation = "getgmver") const
    {
        // The Host header carries the NAS's port, and the operation goes into the query string.
        return "GET /cgi-bin/Pelnor/gmReq.cgi?operation=" + std::string(operation) +
               "&ver=3.0 HTTP/1.1\r\n"
               "User-Agent: Trevlo3\r\nHost: 127.0.0.1:" +
               std::to_string(nas.Port()) + "\r\n\r\n\r\n";
    }
    // Returns the node's result code and leaves the reply body in body.
    int Send(std::string& body, std::string_view operation = "getgmver")
    {
        return SendJoined(*node, Request(operation), body);
    }
    int Upload(std::string& body)
    {
        return UploadJoined(*node, kUploadLine, wxString(torrent), body);
    }
    // Only the raw engine keeps the request body byte for byte; the other one parses the multipart
    // form.
    bool IsRaw() const { return GetParam().engine == Engine::Raw; }

    // Members are destroyed in reverse order. The node therefore goes before the owner it refers
    // to, and the owner before the NAS and the temporary directory.
    TempDir dir;
    FakeNas nas;
    std::unique_ptr<TestOwner> owner;
    std::unique_ptr<CFunctionNodeBaseV30> node;
    std::string torrent;
};

// Each case runs one request and one upload against the same forced status. The upload maps 404
// and 500 to REQUEST_FAILED, where the request reports HTTP_FAILED.
TEST_P(SessionNodeTest, ResultFollowsTheHttpStatus)
{
    struct Case {
        int status;
        int request;
        int upload;
    };
    const Case cases[] = {
        {200, NODE_RESULT_OK, NODE_RESULT_OK},
        {401, NODE_RESULT_AUTH_FAILED, NODE_RESULT_AUTH_FAILED},
        {404, NODE_RESULT_HTTP_FAILED, NODE_RESULT_REQUEST_FAILED},
        {500, NODE_RESULT_HTTP_FAILED, NODE_RESULT_REQUEST_FAILED},
    };
    for (const Case& c : cases) {
        nas.ForceReply(FakeReply::Status(c.status, "{\"result\":\"success\"}"));
        std::string body;
        // The status is streamed into the failure message so a failing case names itself.
        EXPECT_EQ(Send(body), c.request) << c.status;
        // The body is compared only for 200, since the test fixes no body for the error statuses.
        if (c.status == 200) {
            EXPECT_EQ(body, "{\"result\":\"success\"}");
        }
        EXPECT_EQ(Upload(body), c.upload) << c.status;
    }
    // After the exchanges end, the owner holds no transport.
    EXPECT_EQ(owner->transports.Count(), 0u);
    const auto requests = nas.Requests();
    // Four cases times one request and one upload each gives 8 requests.
    ASSERT_EQ(requests.size(), 8u);
    EXPECT_EQ(requests[0].RequestLine(),
              "GET /cgi-bin/Pelnor/gmReq.cgi?operation=getgmver&ver=3.0 HTTP/1.1");
    // The NAS saw the request over TLS exactly when the mode asks for TLS.
    EXPECT_EQ(requests[0].secure, GetParam().tls);
    EXPECT_EQ(requests[0].Param("operation"), "getgmver");
}

TEST_P(SessionNodeTest, EveryFramingGivesTheSameBody)
{
    // The sizes cover an empty body, the three sizes around 2048, and a large body. With three
    // framings each, that makes 15 exchanges.
    for (size_t size : {size_t{0}, size_t{2047}, size_t{2048}, size_t{2049}, size_t{300000}}) {
        for (Framing framing : {Framing::ContentLength, Framing::Chunked, Framing::UntilClose}) {
            FakeReply reply = FakeReply::Json(Body(size));
            reply.framing = framing;
            reply.chunkSize = 1000;
            nas.ForceReply(reply, 1);
            // The body starts out non-empty, so the test shows that Send replaces it rather than
            // appending. For size 0 the expected body is empty.
            std::string body = "stale";
            ASSERT_EQ(Send(body, "getTaskListEx"), NODE_RESULT_OK)
                << size << " " << static_cast<int>(framing);
            EXPECT_EQ(body, reply.body) << size << " " << static_cast<int>(framing);
        }
    }
}

TEST_P(SessionNodeTest, NasThatKeepsTheConnectionOpenCostsNoWait)
{
    // Reading until close is left out here, because over a connection that stays open it has no
    // end.
    for (Framing framing : {Framing::ContentLength, Framing::Chunked}) {
        FakeReply reply = FakeReply::Json(Body(2048));
        reply.framing = framing;
        reply.keepOpen = true;
        nas.ForceReply(reply);
        // The exchange runs on another thread so the test can bound how long it takes. The bool it
        // returns becomes the int result.
        Background<int> exchange([&] {
            std::string body;
            return Send(body) == NODE_RESULT_OK && body == reply.body;
        });
        // It would take the body read's whole budget (60 s) if the framing were not honoured.
        ASSERT_TRUE(exchange.EndsWithin(kEndsWithinMs * 2));
        EXPECT_TRUE(exchange.Get());
    }
}

// After a 300 ms delay, 200 bytes arrive every 20 ms. The 3000-byte header alone spans 15 drips,
// about 300 ms, so the head is read in many partial pieces.
TEST_P(SessionNodeTest, SlowDrippingReplyStillArrivesWhole)
{
    FakeReply reply = FakeReply::Json(Body(600));
    reply.headers.emplace_back("X-Long", std::string(3000, 'h'));
    reply.delayMs = 300;
    reply.dripMs = 20;
    reply.dripBytes = 200;
    nas.ForceReply(reply);
    std::string body;
    EXPECT_EQ(Send(body), NODE_RESULT_OK);
    EXPECT_EQ(body, reply.body);
}

TEST_P(SessionNodeTest, ReplyCutInTheBodyFails)
{
    // The NAS stops after 1500 of 5000 body bytes. A short body fails here, unlike a stop by the
    // owner, which keeps what came.
    for (Framing framing : {Framing::ContentLength, Framing::Chunked}) {
        FakeReply reply = FakeReply::Json(Body(5000));
        reply.framing = framing;
        reply.cutBodyAfter = 1500;
        nas.ForceReply(reply);
        std::string body;
        EXPECT_EQ(Send(body), NODE_RESULT_HTTP_FAILED);
        EXPECT_EQ(Upload(body), NODE_RESULT_REQUEST_FAILED);
    }
}

// The limit of 4096 bytes is below the 5000-byte body. With UntilClose the size shows only while
// reading, yet the exchange fails the same way.
TEST_P(SessionNodeTest, BodyAboveTheLimitFails)
{
    node->SetMaxReplyBytes(4096);
    for (Framing framing : {Framing::ContentLength, Framing::Chunked, Framing::UntilClose}) {
        FakeReply reply = FakeReply::Json(Body(5000));
        reply.framing = framing;
        nas.ForceReply(reply);
        std::string body;
        EXPECT_EQ(Send(body), NODE_RESULT_OPERATION_FAILED);
        EXPECT_EQ(Upload(body), NODE_RESULT_OPERATION_FAILED);
    }
}

// The exchange hands back the body without judging it; only CheckResult rejects the cut-off JSON.
TEST_P(SessionNodeTest, MalformedBodyIsDeliveredAndRefusedByTheCheck)
{
    nas.ForceReply(FakeReply::Json("{\"result\": \"succ"));
    std::string body;
    ASSERT_EQ(Send(body), NODE_RESULT_OK);
    EXPECT_FALSE(node->CheckResult(body));
}

// Only the raw engine sends arbitrary bytes, so these run on it alone.
class RawSessionNodeTest : public SessionNodeTest {};

TEST_P(RawSessionNodeTest, ReplyThatIsNotHttpFails)
{
    // The cases are a reply with no status line, a status that is not a number, and a connection
    // that closes without a byte.
    for (const char* raw : {"<html>no status line</html>", "HTTP/1.1 abc\r\n\r\n", ""}) {
        FakeReply reply;
        reply.raw = raw;
        nas.ForceReply(reply);
        std::string body;
        EXPECT_EQ(Send(body), NODE_RESULT_HTTP_FAILED) << raw;
        EXPECT_EQ(Upload(body), NODE_RESULT_REQUEST_FAILED) << raw;
    }
}

// A refused connect gives CONNECT_FAILED for a request. The upload folds it into REQUEST_FAILED.
TEST_P(SessionNodeTest, RefusedConnectionFails)
{
    TestOwner refused(trevlo::fakenas::RefusedPort(), GetParam().tls);
    CFunctionNodeBaseV30 other(refused);
    std::string body;
    EXPECT_EQ(SendJoined(other, Request(), body), NODE_RESULT_CONNECT_FAILED);
    EXPECT_EQ(UploadJoined(other, kUploadLine, wxString(torrent), body),
              NODE_RESULT_REQUEST_FAILED);
}

TEST_P(SessionNodeTest, EmptyRequestFailsToSend)
{
    std::string body;
    // An empty request fails at sending, in line with the transport refusing a zero-length Send.
    EXPECT_EQ(SendJoined(*node, "", body), NODE_RESULT_SEND_FAILED);
}

TEST_P(SessionNodeTest, StopDuringConnectEndsTheExchange)
{
    trevlo::fakenas::UnansweredPort port;
    // With no pending connect available, the test cannot tell a stop from a refusal, so it is
    // skipped.
    if (!port.IsReady())
        GTEST_SKIP() << "the kernel answered every connection; no connect can be held";
    TestOwner silent(port.Port(), GetParam().tls);
    CFunctionNodeBaseV30 other(silent);
    Background<int> exchange([&] {
        std::string body;
        return SendJoined(other, Request(), body);
    });
    // The exchange is still running after 300 ms, so its later end can only come from the stop.
    EXPECT_FALSE(exchange.EndsWithin(300));
    silent.stop = true;
    ASSERT_TRUE(exchange.EndsWithin(kEndsWithinMs));
    EXPECT_EQ(exchange.Get(), NODE_RESULT_CONNECT_FAILED);
}

TEST_P(SessionNodeTest, StopWhileWaitingForTheStatusLineEndsTheExchange)
{
    FakeReply reply;
    reply.hang = true;
    nas.ForceReply(reply);
    // One round raises the stop flag and the other aborts the owner's transports. Both must end
    // the wait with HTTP_FAILED.
    for (bool useAbort : {false, true}) {
        // These reset the stop flag and the recorded requests left by the first round.
        owner->stop = false;
        nas.ClearRequests();
        Background<int> exchange([&] {
            std::string body;
            return Send(body);
        });
        // Once the request has arrived, the node is past connect and send and is waiting for the
        // status line.
        ASSERT_TRUE(nas.WaitForRequests(1, kEndsWithinMs));
        EXPECT_FALSE(exchange.EndsWithin(300));
        if (useAbort)
            owner->transports.AbortAll(); // what the node does for its secure transports
        else
            owner->stop = true;
        ASSERT_TRUE(exchange.EndsWithin(kEndsWithinMs)) << useAbort;
        EXPECT_EQ(exchange.Get(), NODE_RESULT_HTTP_FAILED);
    }
}

TEST_P(SessionNodeTest, StopWhileTheBodyArrivesKeepsWhatCame)
{
    FakeReply reply = FakeReply::Json(Body(5000));
    // The NAS sends 100 body bytes and then holds the connection without closing it.
    reply.cutBodyAfter = 100;
    reply.hang = true;
    nas.ForceReply(reply);
    Background<std::pair<int, std::string>> exchange([&] {
        std::string body;
        const int result = Send(body);
        return std::make_pair(result, body);
    });
    ASSERT_TRUE(nas.WaitForRequests(1, kEndsWithinMs));
    EXPECT_FALSE(exchange.EndsWithin(500));
    owner->stop = true;
    ASSERT_TRUE(exchange.EndsWithin(kEndsWithinMs));
    const auto [result, body] = exchange.Get();
    // A stop during the body still yields OK with the 100 bytes that came, unlike a cut made by
    // the NAS.
    EXPECT_EQ(result, NODE_RESULT_OK);
    EXPECT_EQ(body, reply.body.substr(0, 100));
}

TEST_P(SessionNodeTest, UploadCarriesTheFileAsMultipartForm)
{
    // The 15 bytes hold NUL, CRLF, a boundary-like "--x" and 0xff. The literal is split so that
    // 'e' is not read as another hex digit of the \xff escape.
    const std::string content("d4:name\0\r\n--x\xff"
                              "e",
                              15);
    // The quotes and the line break must be dropped from the name sent in the form.
    const std::string path = dir.File("my \"odd\"\nname.torrent");
    WriteFile(path, content);
    nas.ForceReply(FakeReply::Json("{\"result\":\"success\"}"));
    std::string body;
    ASSERT_EQ(UploadJoined(*node, kUploadLine, wxString::FromUTF8(path), body), NODE_RESULT_OK);
    EXPECT_EQ(body, "{\"result\":\"success\"}");
    const auto requests = nas.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The raw engine only checks that the file's bytes occur unchanged in the body.
    if (IsRaw()) {
        EXPECT_NE(requests[0].body.find(content), std::string::npos);
    } else {
        // cpp-httplib's own multipart parser must find the same form.
        ASSERT_EQ(requests[0].formParts.size(), 1u);
        EXPECT_EQ(requests[0].formParts[0].name, "F_NAME");
        EXPECT_EQ(requests[0].formParts[0].filename, "my oddname.torrent");
        EXPECT_EQ(requests[0].formParts[0].content, content);
    }
}

// The main suite runs under all four combinations of TLS and engine.
INSTANTIATE_TEST_SUITE_P(Transports, SessionNodeTest,
                         ::testing::Values(Mode{false, Engine::Raw}, Mode{true, Engine::Raw},
                                           Mode{false, Engine::Httplib},
                                           Mode{true, Engine::Httplib}),
                         ModeName);
// This suite runs only on the raw engine, over plain HTTP and over TLS.
INSTANTIATE_TEST_SUITE_P(Transports, RawSessionNodeTest,
                         ::testing::Values(Mode{false, Engine::Raw}, Mode{true, Engine::Raw}),
                         ModeName);

// The request on the wire, byte for byte, written out here from the multipart format rather than
// from the code under test.
TEST(SessionNodeUpload, RequestIsByteForByteTheMultipartForm)
{
    FakeNas nas;
    // Plain HTTP lets the NAS record the request bytes exactly as they were sent; rawIsExact
    // confirms this.
    ASSERT_TRUE(nas.Start(NasOptions(false)));
    TestOwner owner(nas.Port(), false);
    CFunctionNodeBaseV30 node(owner);
    TempDir dir;
    const std::string content("BT\0\r\n\xfe", 6);
    const std::string path = dir.File("x \"1\"\r\n.torrent");
    WriteFile(path, content);
    nas.ForceReply(FakeReply::Json("{}"));
    std::string body;
    ASSERT_EQ(UploadJoined(node, kUploadLine, wxString::FromUTF8(path), body), NODE_RESULT_OK);

    // The delimiter line is "--" followed by the declared boundary, and the closing line adds "--"
    // after it. Content-Length counts only these form bytes.
    const std::string form =
        "----TREVLO--MULTI-PARTS-FORM-DATA-BOUNDARY---\r\n"
        "Content-Disposition: form-data; name=\"F_NAME\"; filename=\"x 1.torrent\"\r\n"
        "Content-Type: application/octet-stream\r\n"
        "\r\n" +
        content +
        "\r\n"
        "----TREVLO--MULTI-PARTS-FORM-DATA-BOUNDARY-----\r\n";
    // The headers must appear in this order: Content-Type, Content-Length, User-Agent, Host, then
    // Connection, ahead of the blank line.
    const std::string expected = std::string(kUploadLine) +
                                 "Content-Type: multipart/form-data; "
                                 "boundary=--TREVLO--MULTI-PARTS-FORM-DATA-BOUNDARY---\r\n"
                                 "Content-Length: " +
                                 std::to_string(form.size()) +
                                 "\r\n"
                                 "User-Agent: Trevlo3\r\n"
                                 "Host: 127.0.0.1:" +
                                 std::to_string(nas.Port()) +
                                 "\r\n"
                                 "Connection: Keep-Alive\r\n"
                                 "\r\n" +
                                 form;
    const auto requests = nas.Requests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_TRUE(requests[0].rawIsExact);
    EXPECT_EQ(requests[0].raw, expected);
}

TEST(SessionNodeUpload, FileNameIsTheBaseNameWithoutQuotesAndLineBreaks)
{
    struct Case {
        const char* path;
        const char* name;
    };
    // The cases cover both kinds of path separator, a bare name, quotes and CR/LF removed from the
    // name, and UTF-8 bytes kept as they are.
    const Case cases[] = {
        {"/home/u/Downloads/a.torrent", "a.torrent"},
        {"C:\\Users\\u\\a.torrent", "a.torrent"},
        {"a.torrent", "a.torrent"},
        {"/x/\"q\"\r\n.torrent", "q.torrent"},
        {"/x/caf\xC3\xA9.torrent", "caf\xC3\xA9.torrent"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UploadFileName(wxString::FromUTF8(c.path)), c.name) << c.path;
}

TEST(SessionNodeUpload, UnfitFilesFailWithoutConnecting)
{
    FakeNas nas;
    ASSERT_TRUE(nas.Start(NasOptions(false)));
    TestOwner owner(nas.Port(), false);
    CFunctionNodeBaseV30 node(owner);
    TempDir dir;
    WriteFile(dir.File("empty.torrent"), "");
    WriteFile(dir.File("ok.torrent"), "d1:xe");
    {
        // Sparse: above the upload limit without using the disk.
        const int fd = ::open(dir.File("huge.torrent").c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // Truncating the file to one byte past kMaxUploadBytes makes it too large without writing
        // any data.
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(CFunctionNodeBase::kMaxUploadBytes + 1)), 0);
        ::close(fd);
    }
    // The FIFO tests a path that exists but is not a regular file.
    ASSERT_EQ(::mkfifo(dir.File("fifo.torrent").c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string line;
    };
    // The cases are an empty file, a missing file, a directory, an oversized file, a FIFO, an
    // empty path, a line without CRLF, and a line that adds a header.
    const Case cases[] = {
        {dir.File("empty.torrent"), kUploadLine},
        {dir.File("missing.torrent"), kUploadLine},
        {dir.Path(), kUploadLine},
        {dir.File("huge.torrent"), kUploadLine},
        {dir.File("fifo.torrent"), kUploadLine},
        {"", kUploadLine},
        {dir.File("ok.torrent"), "POST /x HTTP/1.1"},
        {dir.File("ok.torrent"), "POST /x HTTP/1.1\r\nX-Evil: 1\r\n"},
    };
    for (const Case& c : cases) {
        std::string body;
        EXPECT_EQ(UploadJoined(node, c.line, wxString::FromUTF8(c.path), body),
                  NODE_RESULT_REQUEST_FAILED)
            << c.path;
    }
    // No case reached the NAS; each one failed before connecting.
    EXPECT_EQ(nas.ConnectionCount(), 0u);
}

TEST(SessionNode, ChecksTheCommonReplyHead)
{
    struct Case {
        std::string body;
        bool accepted;
    };
    // Only an object whose "result" is the string "success", with that exact case, is accepted.
    // Bytes after a NUL that follows a complete object do not matter.
    const Case cases[] = {
        {"{\"result\":\"success\",\"x\":1}", true},
        {std::string("{\"result\":\"success\"}\0garbage", 28), true},
        {"{\"result\":\"fail\",\"errCode\":903}", false},
        {"{\"result\":\"Success\"}", false},
        {"{\"result\":1}", false},
        {"{\"result\":{\"a\":1}}", false},
        {"[\"result\",\"success\"]", false},
        {"\"success\"", false},
        {"{\"result\":\"success\"", false},
        {"", false},
        // Nesting past the parser's limit is refused like any reply that is not JSON.
        {"{\"result\":\"success\",\"x\":" + std::string(200, '[') + std::string(200, ']') + "}",
         false},
    };
    for (const Case& c : cases) {
        // The names listed here are the top-level members kept for lookup once the reply is
        // accepted.
        json30::RootMembers members{"result"};
        EXPECT_EQ(CheckV30Result(c.body, &members), c.accepted) << c.body;
        if (c.accepted) {
            EXPECT_EQ(json30::ReplyText(members.Get("result")), "success");
        }
    }
}

TEST(SessionNode, LoginReplySetsTheSessionId)
{
    // Port 1 is never contacted, since nothing in this test connects.
    TestOwner owner(1, false);
    CFunctionNodeBaseV30 node(owner);
    EXPECT_EQ(node.GetVersion(), 30);
    EXPECT_EQ(node.GetVersionString(), wxS("3.0"));
    EXPECT_TRUE(node.GetSessionId().empty());
    EXPECT_TRUE(node.ReadLoginReply("{\"result\":\"success\",\"authSid\":\"abc123\"}"));
    EXPECT_EQ(node.GetSessionId(), "abc123");
    // An errorValue of 2 refuses the login and keeps the previous id. The string "0" is accepted.
    EXPECT_FALSE(
        node.ReadLoginReply("{\"result\":\"success\",\"errorValue\":2,\"authSid\":\"x\"}"));
    EXPECT_EQ(node.GetSessionId(), "abc123");
    EXPECT_TRUE(
        node.ReadLoginReply("{\"result\":\"success\",\"errorValue\":\"0\",\"authSid\":\"d\"}"));
    EXPECT_EQ(node.GetSessionId(), "d");
    EXPECT_FALSE(node.ReadLoginReply("{\"result\":\"failure\"}"));

    // Ids that could break a request line are refused, leaving no id.
    EXPECT_FALSE(node.SetSessionId("a\r\nX: y"));
    EXPECT_TRUE(node.GetSessionId().empty());
    // The longest id accepted is 127 bytes, so 128 bytes is refused.
    EXPECT_FALSE(node.SetSessionId(std::string(128, 'a')));
    EXPECT_TRUE(node.SetSessionId(std::string(127, 'a')));
    node.ClearSessionId();
    EXPECT_TRUE(node.GetSessionId().empty());
}

TEST(SessionNode, SessionIdIsSharedSafelyBetweenThreads)
{
    TestOwner owner(1, false);
    CFunctionNodeBaseV30 node(owner);
    std::atomic<bool> torn{false};
    // The writer alternates between two 16-byte ids and clears the id on every 7th iteration. Any
    // value the reader sees other than empty or one of these two is a mix of writes.
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            node.SetSessionId(i % 2 ? "aaaaaaaaaaaaaaaa" : "bbbbbbbbbbbbbbbb");
            if (i % 7 == 0)
                node.ClearSessionId();
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const std::string id = node.GetSessionId();
        if (!id.empty() && id != "aaaaaaaaaaaaaaaa" && id != "bbbbbbbbbbbbbbbb")
            torn = true;
    }
    writer.join();
    // The flag stays false when no mixed id was ever seen, which shows only that these 2000 reads
    // found none.
    EXPECT_FALSE(torn.load());
}

} // namespace
