// Torrent search through the 3.0 endpoint, seen from the test NAS: the requests, how replies map
// to node results, the engine and result lists, and the node array's wrappers.
#include "TrevloServer/Node/SvrNodeBase.h"
#include "TrevloServer/Node/SvrNodeBaseArray.h"
#include "TrevloServer/Protocol30/FunctionNodeBaseV30.h"
#include "tests/fakenas/FakeNas.h"
#include "tests/node/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

using namespace trevlo::fakenas;
using trevlo::test::LogSink;

namespace {

// All four search operations send their requests to this one CGI.
const char kSearchCgi[] = "/cgi-bin/Pelnor/gmSearch.cgi";

// "checked" appears once as the number 1 and once as the string "0", and the second engine has no
// version; the golden records expect 1 and 0, and an empty version.
const std::string kEngines = "{\"result\":\"success\",\"engineList\":["
                             "{\"name\":\"btdigg\",\"version\":\"1.2\",\"checked\":1},"
                             "{\"name\":\"iso hunt\",\"checked\":\"0\"}]}";

// Some numbers are given as JSON numbers (seeds) and others as strings (time, size, peers); the
// golden record expects each as a 32-bit value either way.
const std::string kResults =
    "{\"result\":\"success\",\"engine\":\"btdigg\",\"keyword\":\"ubuntu\",\"retArray\":[{"
    "\"name\":\"Ubuntu 24.04\",\"time\":\"1700000000\",\"category\":\"Software\","
    "\"src\":\"btdigg\",\"size\":\"123456789\",\"seeds\":12,\"peers\":\"3\","
    "\"enclosure_url\":\"http://t/x.torrent\",\"link\":\"http://t/x\"}]}";

// Records as the clients receive them, built byte by byte at the wire offsets.
struct Golden {
    // The buffer starts zeroed, so every field that U32 or Text does not set must be zero in the
    // node's record.
    std::vector<uint8_t> bytes;
    explicit Golden(size_t size) : bytes(size, 0) {}
    // Writes little-endian, so the value 1 at offset 0 becomes bytes 01 00 00 00.
    Golden& U32(size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
        return *this;
    }
    // Writes each UTF-16 unit low byte first, with no terminator; the zeroed buffer already
    // supplies one.
    Golden& Text(size_t at, std::u16string_view text)
    {
        for (size_t i = 0; i < text.size(); ++i) {
            bytes[at + 2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
            bytes[at + 2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
        }
        return *this;
    }
};

std::vector<Golden> ExpectedEngines()
{
    // Each engine record is 1548 bytes, with checked at offset 0, the name at 4 and the version at
    // 516; the second record sets only its name.
    return {Golden(1548).U32(0, 1).Text(4, u"btdigg").Text(516, u"1.2"),
            Golden(1548).Text(4, u"iso hunt")};
}

std::vector<Golden> ExpectedResults()
{
    // Each result record is 3620 bytes; the reply's top-level keyword "ubuntu" is expected at
    // offset 3100 alongside the item's own fields.
    return {Golden(3620)
                .Text(0, u"Ubuntu 24.04")
                .U32(512, 1700000000)
                .Text(516, u"Software")
                .Text(1028, u"btdigg")
                .U32(1540, 123456789)
                .U32(1544, 12)
                .U32(1548, 3)
                .Text(1552, u"http://t/x.torrent")
                .Text(2064, u"http://t/x")
                .Text(2580, u"btdigg")
                .Text(3100, u"ubuntu")};
}

// -1 when the list holds exactly the golden records, else the index of the first that differs
// (the count when the counts differ).
template <class At> int Diff(int count, At at, const std::vector<Golden>& golden)
{
    // Compares only as many bytes as the golden record holds; e.g. two records against one
    // matching golden record return 2, the count.
    for (int i = 0; i < count && i < static_cast<int>(golden.size()); ++i)
        if (std::memcmp(at(i), golden[i].bytes.data(), golden[i].bytes.size()) != 0)
            return i;
    return count == static_cast<int>(golden.size()) ? -1 : count;
}

int EngineDiff(CSvrNodeBase& node, const std::vector<Golden>& golden)
{
    // The engine list is read under the node's locked view for the whole comparison.
    const auto caches = node.State().Locked();
    return Diff(
        caches.SearchEngines().GetCount(), [&](int i) { return caches.SearchEngines().GetAt(i); },
        golden);
}

int ResultDiff(CSvrNodeBase& node, const std::vector<Golden>& golden)
{
    const auto caches = node.State().Locked();
    return Diff(
        caches.Tasks().GetSearchResultCount(),
        [&](int i) { return caches.Tasks().GetSearchResult(i); }, golden);
}

using Operation = std::function<int(CSvrNodeBase&)>;

const Operation kGetEngines = [](CSvrNodeBase& n) { return n.GetSearchEngines(); };
const Operation kSetEngines = [](CSvrNodeBase& n) {
    // The space in "iso hunt" and the slash in "a/b" test how the client's runs are encoded.
    return n.SetSearchEngines("checkedName=btdigg&checkedName=iso hunt&", "uncheckedName=a/b&");
};
const Operation kSearch = [](CSvrNodeBase& n) { return n.DoBTSearch("iso hunt", "ubuntu 24&x"); };
const Operation kDownload = [](CSvrNodeBase& n) {
    // The URL holds a space, '?' and '&', each of which has to be percent-encoded into the url
    // parameter.
    return n.DownloadSearchedBT("http://t.example/a b.torrent?x=1&y=2");
};

struct SearchFixture : ::testing::Test {
    FakeNas nas;
    CSvrNodeBase node;
    LogSink log;
    // The answer the route gives; it is changed only through Reply, under the NAS lock.
    FakeReply reply = FakeReply::Json("{\"result\":\"success\"}");
    // Stops the node while the NAS answers.
    bool stopOnRequest = false;

    void SetUp() override
    {
        // The route is registered before Start, and every answer reads stopOnRequest and reply on
        // the NAS's thread.
        nas.Route(kSearchCgi, [this](const RecordedRequest&) {
            if (stopOnRequest)
                node.State().Stop();
            return reply;
        });
        ASSERT_TRUE(nas.Start());
        node.SetConnectionInfo("127.0.0.1", "admin", "secret", nas.Port(), 0);
        node.State().SetWireHost("127.0.0.1");
        node.SetVersion("3.0");
        // The session is set on the 3.0 endpoint itself, and every expected request carries
        // sid=S30.
        ASSERT_TRUE(node.V30().Endpoint()->SetSessionId("S30"));
        node.SetLogCallback(&LogSink::Write, &log);
    }
    // The route reads the reply, the flag and the node: the NAS's threads end before those do.
    void TearDown() override { nas.Stop(); }
    // The reply is read by the test NAS's threads under its state lock.
    void Reply(FakeReply r)
    {
        auto lock = nas.LockState();
        reply = std::move(r);
    }
    wxString Prefix() const { return wxString::Format("[127.0.0.1:%d] ", nas.Port()); }
    // Restores the session too, because an HTTP 401 case clears it.
    void Reset()
    {
        nas.ClearRequests();
        log.lines.clear();
        node.V30().Endpoint()->SetSessionId("S30");
    }
    // Fills both lists from good replies.
    void FillLists()
    {
        Reply(FakeReply::Json(kEngines));
        ASSERT_EQ(node.GetSearchEngines(), NODE_RESULT_OK);
        Reply(FakeReply::Json(kResults));
        ASSERT_EQ(node.DoBTSearch("btdigg", "ubuntu"), NODE_RESULT_OK);
        ASSERT_EQ(EngineDiff(node, ExpectedEngines()), -1);
        ASSERT_EQ(ResultDiff(node, ExpectedResults()), -1);
    }
};

} // namespace

TEST_F(SearchFixture, EachOperationSendsItsRequest)
{
    const std::string get = std::string("GET ") + kSearchCgi + "?";
    // 3.0 requests send the Trevlo3 agent and no Connection header.
    const std::string tail =
        " HTTP/1.1\r\nUser-Agent: Trevlo3\r\nHost: 127.0.0.1:" + std::to_string(nas.Port()) +
        "\r\n\r\n";
    const struct {
        Operation run;
        std::string raw;
    } cases[] = {
        {kGetEngines, get + "subfun=search&operation=engineList&type=all&ver=3.0&sid=S30" + tail},
        // The client's runs are taken apart and their values encoded.
        {kSetEngines, get +
                          "subfun=search&operation=setEngine&type=bt&ver=3.0&sid=S30"
                          "&checkedName=btdigg&checkedName=iso%20hunt&uncheckedName=a%2Fb&" +
                          tail},
        // The keyword and (by choice) the engine name are encoded.
        {kSearch, get +
                      "subfun=search&operation=torrent&category=all&limit=50"
                      "&engine=iso%20hunt&word=ubuntu%2024%26x&type=bt&ver=3.0&sid=S30" +
                      tail},
        {kDownload, get +
                        "&subfun=search&operation=download&type=bt&ver=3.0"
                        "&url=http%3A%2F%2Ft.example%2Fa%20b.torrent%3Fx%3D1%26y%3D2&sid=S30" +
                        tail},
    };
    // The node's own generation does not matter: these always go to the 3.0 endpoint.
    for (const char* version : {"3.0", "2.0"}) {
        node.SetVersion(version);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(version) + " " + c.raw);
            Reset();
            EXPECT_EQ(c.run(node), NODE_RESULT_OK);
            const auto requests = nas.Requests();
            ASSERT_EQ(requests.size(), 1u);
            // The commands end their request with one spare CR LF, which may arrive apart.
            EXPECT_EQ(requests[0].raw.substr(0, c.raw.size()), c.raw);
            // A successful operation logs nothing.
            EXPECT_TRUE(log.lines.empty());
        }
    }
}

TEST_F(SearchFixture, ForeignParametersInTheEngineChoiceAreRefused)
{
    const struct {
        const char* enabled;
        const char* disabled;
    } cases[] = {
        {"checkedName=a&sid=evil", ""},
        {"checkedName=a", "checkedName=b"},
        {"", "uncheckedName"},
        {"checkedname=a", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.enabled) + " | " + c.disabled);
        // A foreign parameter, a checked name in the disabled run, a name with no '=' and a
        // wrongly cased name are all refused before any request is sent.
        EXPECT_EQ(node.SetSearchEngines(c.enabled, c.disabled), NODE_RESULT_REQUEST_FAILED);
    }
    // None of the refused calls may reach the NAS.
    EXPECT_EQ(nas.RequestCount(), 0u);
}

TEST_F(SearchFixture, RepliesMapToNodeResults)
{
    const struct {
        const char* name;
        FakeReply reply;
        int result;
        bool sessionCleared;
    } outcomes[] = {
        {"no result member", FakeReply::Json("{}"), NODE_RESULT_OK, false},
        {"failure", FakeReply::Json("{\"result\":\"failure\",\"errCode\":12}"),
         NODE_RESULT_OPERATION_FAILED, false},
        {"903", FakeReply::Json("{\"result\":\"failure\",\"errCode\":903}"),
         NODE_RESULT_OPERATION_FAILED, false},
        {"HTTP 401", FakeReply::Status(401), NODE_RESULT_OPERATION_FAILED, true},
        {"HTTP 500", FakeReply::Status(500), NODE_RESULT_OPERATION_FAILED, false},
        {"empty body", FakeReply::Text(""), NODE_RESULT_OPERATION_FAILED, false},
        {"HTML body", FakeReply::Text("<html>ok</html>", "text/html"), NODE_RESULT_OPERATION_FAILED,
         false},
    };
    const struct {
        Operation run;
        const char* failure;
    } operations[] = {
        {kGetEngines, "Get Search Engine FAIL"},
        {kSetEngines, "Set Search Engine Fail"},
        {kSearch, "Search Task FAIL"},
        {kDownload, "Download Searched URL Fail"},
    };
    for (const auto& op : operations) {
        for (const auto& o : outcomes) {
            SCOPED_TRACE(std::string(op.failure) + " / " + o.name);
            // Each pair starts fresh, so a 401 case cannot leave a cleared session behind for the
            // next one.
            Reset();
            Reply(o.reply);
            EXPECT_EQ(op.run(node), o.result);
            EXPECT_EQ(nas.RequestCount(), 1u);
            EXPECT_EQ(node.V30().Endpoint()->GetSessionId().empty(), o.sessionCleared);
            if (o.result == NODE_RESULT_OK) {
                EXPECT_TRUE(log.lines.empty());
            } else {
                // Each failing operation logs exactly one line, its own failure message.
                EXPECT_EQ(log.lines, std::vector<wxString>{Prefix() + op.failure});
            }
        }
    }
}

TEST_F(SearchFixture, ListsAreReplacedOnlyByAWholeReply)
{
    FillLists();
    // A reply without a list empties it.
    Reply(FakeReply::Json("{\"result\":\"success\"}"));
    EXPECT_EQ(node.GetSearchEngines(), NODE_RESULT_OK);
    EXPECT_EQ(node.DoBTSearch("btdigg", "none"), NODE_RESULT_OK);
    // An empty golden list matches only when the count is zero.
    EXPECT_EQ(EngineDiff(node, {}), -1);
    EXPECT_EQ(ResultDiff(node, {}), -1);

    FillLists();
    // Each of these fails both operations and must leave the filled lists unchanged: a failure
    // result, lists of the wrong JSON type, HTTP 401, a top-level array, an empty body, cut JSON
    // and too-deep nesting.
    const FakeReply failures[] = {
        FakeReply::Json("{\"result\":\"failure\"}"),
        FakeReply::Json("{\"result\":\"success\",\"engineList\":{},\"retArray\":7}"),
        FakeReply::Status(401),
        FakeReply::Text("[1,2]"),
        FakeReply::Text(""),
        // Cut off inside the lists, and nested past what a reply may nest.
        FakeReply::Json("{\"result\":\"success\",\"engineList\":[{\"name\":\"a\"},{\"na"),
        FakeReply::Json("{\"result\":\"success\",\"retArray\":[{\"name\":\"a\"},"),
        FakeReply::Json("{\"result\":\"success\",\"engineList\":[{\"name\":" +
                        std::string(100, '[') + std::string(100, ']') + "}]}"),
        FakeReply::Json("{\"result\":\"success\",\"retArray\":" + std::string(64, '[') +
                        std::string(64, ']') + "}"),
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(std::to_string(f.status) + " " + f.body);
        Reply(f);
        EXPECT_EQ(node.GetSearchEngines(), NODE_RESULT_OPERATION_FAILED);
        EXPECT_EQ(node.DoBTSearch("btdigg", "ubuntu"), NODE_RESULT_OPERATION_FAILED);
        EXPECT_EQ(EngineDiff(node, ExpectedEngines()), -1);
        EXPECT_EQ(ResultDiff(node, ExpectedResults()), -1);
    }

    // A text past what a reader keeps of one is cut to its field, and the list still read.
    Reply(FakeReply::Json("{\"result\":\"success\",\"engineList\":[{\"name\":\"" +
                          std::string(100000, 'n') + "\"}],\"retArray\":[{\"name\":\"" +
                          std::string(100000, 'r') + "\"}]}"));
    EXPECT_EQ(node.GetSearchEngines(), NODE_RESULT_OK);
    EXPECT_EQ(node.DoBTSearch("btdigg", "ubuntu"), NODE_RESULT_OK);
    EXPECT_EQ(EngineDiff(node, {Golden(1548).Text(4, std::u16string(255, u'n'))}), -1);
    // Refills both lists, since the long-name reply replaced them.
    FillLists();

    // A node stopped while the NAS answers takes nothing from the reply.
    Reply(FakeReply::Json("{\"result\":\"success\",\"engineList\":[],\"retArray\":[]}"));
    {
        // The flag is set under the NAS lock because the route reads it on the NAS's thread.
        auto lock = nas.LockState();
        stopOnRequest = true;
    }
    EXPECT_EQ(node.GetSearchEngines(), NODE_RESULT_OPERATION_FAILED);
    // The flag is still set, so the search also stops the node while the NAS answers and fails the
    // same way.
    node.State().ClearStop();
    EXPECT_EQ(node.DoBTSearch("btdigg", "ubuntu"), NODE_RESULT_OPERATION_FAILED);
    EXPECT_EQ(EngineDiff(node, ExpectedEngines()), -1);
    EXPECT_EQ(ResultDiff(node, ExpectedResults()), -1);
}

TEST_F(SearchFixture, ArrayWrappersMapNodeResults)
{
    CSvrNodeBaseArray array;
    int code = -1;
    // The last two arguments differ from the node setup elsewhere; the returned index must be
    // non-negative for a server that was added.
    const int index = array.AddServer("127.0.0.1", nas.Port(), "admin", "secret", 0, code,
                                      &LogSink::Write, &log, 0, 1);
    ASSERT_GE(index, 0);
    ASSERT_TRUE(array.GetAt(index)->V30().Endpoint()->SetSessionId("S30"));
    const struct {
        FakeReply reply;
        int wrapper;
    } cases[] = {
        {FakeReply::Json(kResults), SVR_RESULT_OK},
        {FakeReply::Json("{\"result\":\"failure\"}"), SVR_RESULT_OPERATION_FAILED},
        // A failed search is a failure, whatever list the node still holds.
        {FakeReply::Status(401), SVR_RESULT_OPERATION_FAILED},
        {FakeReply::Text(""), SVR_RESULT_OPERATION_FAILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.reply.status) + " " + c.reply.body);
        Reply(c.reply);
        // The array maps the node's OK to SVR_RESULT_OK and every failure here to
        // SVR_RESULT_OPERATION_FAILED.
        EXPECT_EQ(array.GetSearchEngines(array.GetAt(index)), c.wrapper);
        EXPECT_EQ(array.DoBTSearch(array.GetAt(index), "btdigg", "ubuntu"), c.wrapper);
    }
    // Both the slot past the one server added and a null node report SVR_RESULT_DISCONNECTED.
    EXPECT_EQ(array.GetSearchEngines(array.GetAt(index + 1)), SVR_RESULT_DISCONNECTED);
    EXPECT_EQ(array.DoBTSearch(nullptr, "btdigg", "ubuntu"), SVR_RESULT_DISCONNECTED);
}
