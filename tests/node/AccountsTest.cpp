// The download-site accounts of a NAS, seen from the test NAS: the requests of each generation,
// how replies map to node results, the account cache, and the node array's wrapper.
#include "TrevloServer/Node/SvrNodeBase.h"
#include "TrevloServer/Node/SvrNodeBaseArray.h"
#include "TrevloServer/Protocol30/FunctionNodeBaseV30.h"
#include "TrevloServer/Xml/AccountListXml.h"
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

const char kV20Cgi[] = "/cgi-bin/Pelnor/GM_Account_Option.cgi";
const char kV30Cgi[] = "/cgi-bin/Pelnor/gmReq.cgi";

// Opens a 2.0 reply up to the error message and leaves the root element open, so callers add an
// Account_List or just the closing tag.
std::string Head(bool success, int code = 0, const std::string& message = "")
{
    return std::string("<Gathermill><Version>2.0</Version><Result>") +
           (success ? "success" : "failure") + "</Result><Errcode>" + std::to_string(code) +
           "</Errcode><Errmsg>" + message + "</Errmsg>";
}

FakeReply Xml(const std::string& body) { return FakeReply::Text(body, "text/xml"); }

// Three hundred units is longer than the host field of a cached record, so the third account tests
// that the host is cut to fit.
const std::string kLongHost(300, 'h');

// Two accounts and one whose host is longer than its field, as each generation sends them.
std::string ListV20(const std::string& secondPass = "x")
{
    // The first account escapes "&" as "&amp;" and must be stored as "p&1". The second has no ID
    // and a two-byte UTF-8 user. The third has no user or password, so both fields stay zero.
    return Head(true) +
           "<Account_List>"
           "<Account><ID>7</ID><Host>rapid.example</Host><Enable>true</Enable><User>bob</User>"
           "<Pass>p&amp;1</Pass></Account>"
           "<Account><Host>h2</Host><Enable>yes</Enable><User>\xC3\xA9</User><Pass>" +
           secondPass + "</Pass></Account>" + "<Account><ID>-2</ID><Host>" + kLongHost +
           "</Host><Enable>1</Enable></Account>" + "</Account_List></Gathermill>";
}

// These are the same three accounts as ListV20 in the JSON of 3.0. The ID "4294967294" is the
// 32-bit value that "-2" wraps to, 0xFFFFFFFE, so both generations must give identical golden
// records.
const std::string kListV30 =
    "{\"result\":\"success\",\"accountList\":["
    "{\"id\":\"7\",\"host\":\"rapid.example\",\"enable\":\"1\",\"user\":\"bob\",\"pass\":\"p&1\"},"
    "{\"host\":\"h2\",\"enable\":\"0\",\"user\":\"\xC3\xA9\",\"pass\":\"x\"},"
    "{\"id\":\"4294967294\",\"host\":\"" +
    kLongHost + "\",\"enable\":\"yes\"}]}";

// A record as the clients receive it, built byte by byte at the wire offsets.
struct Golden {
    // Layout as the constructor writes it: the ID at 0 to 3, the host at 4 (256 UTF-16 units, 512
    // bytes), the enable byte at 516, the user at 518 and the password at 1030 (256 units each).
    // The rest up to 1544 stays zero.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(1544, 0);
    Golden(uint32_t id, std::u16string_view host, uint8_t enable, std::u16string_view user,
           std::u16string_view pass)
    {
        // The ID is written little-endian, lowest byte first, so 7 is the bytes 07 00 00 00.
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<uint8_t>(id >> (8 * i));
        Text(4, host);
        // For both generations to match, 2.0 reads "true" and "1" as 1 and "yes" as 0, and 3.0
        // reads "1" and "yes" as 1 and "0" as 0.
        bytes[516] = enable;
        Text(518, user);
        Text(1030, pass);
    }
    // Writes UTF-16LE with no terminator. Units past the text keep the zeros the vector started
    // with, which ends shorter text.
    void Text(size_t at, std::u16string_view text)
    {
        for (size_t i = 0; i < text.size(); ++i) {
            bytes[at + 2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
            bytes[at + 2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
        }
    }
};

// 255 units fill all but the last of the host field's 256, so the 300-unit host must be cut to 255
// with a zero unit after it.
const std::u16string kCutHost(255, u'h');

std::vector<Golden> ExpectedList(std::u16string_view secondPass = u"x")
{
    // The second record has ID 0 because its reply sends no ID. Its password is a parameter so a
    // changed 2.0 list can be checked.
    return {Golden(7, u"rapid.example", 1, u"bob", u"p&1"),
            Golden(0, u"h2", 0, u"\u00E9", secondPass), Golden(0xFFFFFFFE, kCutHost, 1, u"", u"")};
}

// -1 when the cache holds exactly the golden records, else the index of the first that differs
// (the count when the counts differ).
int CacheDiff(CSvrNodeBase& node, const std::vector<Golden>& golden)
{
    // The cache is read under the node's state lock, which Locked() keeps for the life of
    // `caches`.
    const auto caches = node.State().Locked();
    const int count = caches.Accounts().GetCount();
    for (int i = 0; i < count && i < static_cast<int>(golden.size()); ++i)
        if (std::memcmp(caches.Accounts().GetAt(i), golden[i].bytes.data(), 1544) != 0)
            return i;
    // Example: golden has 3 records and the cache holds 2 that match, so the loop finds nothing
    // and this returns 2.
    return count == static_cast<int>(golden.size()) ? -1 : count;
}

using Operation = std::function<int(CSvrNodeBase&, int*)>;

const Operation kList = [](CSvrNodeBase& n, int* err) { return n.QueryAccount(err); };
const Operation kAdd = [](CSvrNodeBase& n, int* err) {
    return n.AddHttpAccount({"ftp.example", "bob smith", "p&ss=1", 2}, err);
};
// The negative ID and the "/" in the host check that numbers go as they are and that text is
// percent-encoded.
const Operation kUpdate = [](CSvrNodeBase& n, int* err) {
    return n.UpdateHttpAccount(-5, {"a/b", "u", "", 0}, err);
};
const Operation kDelete = [](CSvrNodeBase& n, int* err) { return n.DeleteHttpAccount(7, err); };

struct AccountsFixture : ::testing::Test {
    FakeNas nas;
    CSvrNodeBase node;
    LogSink log;
    // The replies start as the full lists, so a plain QueryAccount fills the cache with
    // ExpectedList().
    FakeReply v20 = Xml(ListV20());
    FakeReply v30 = FakeReply::Json(kListV30);
    // Stops the node while the NAS answers.
    bool stopOnRequest = false;

    // Each route may stop the node before it answers, so a test can make the stop arrive during
    // the exchange.
    void SetUp() override
    {
        nas.Route(kV20Cgi, [this](const RecordedRequest&) {
            if (stopOnRequest)
                node.State().Stop();
            return v20;
        });
        nas.Route(kV30Cgi, [this](const RecordedRequest&) {
            if (stopOnRequest)
                node.State().Stop();
            return v30;
        });
        ASSERT_TRUE(nas.Start());
        node.SetConnectionInfo("127.0.0.1", "admin", "secret", nas.Port(), 0);
        node.State().SetWireHost("127.0.0.1");
        node.State().SetSessionId("SID=42");
        // This is the 3.0 session ID, kept by the endpoint and apart from the 2.0 "SID=42". The
        // tests check that neither value appears in the log.
        ASSERT_TRUE(node.V30().Endpoint()->SetSessionId("S30"));
        node.SetLogCallback(&LogSink::Write, &log);
    }
    // The routes read the replies, the flag and the node: the NAS's threads end before those do.
    void TearDown() override { nas.Stop(); }
    std::string Port() const { return std::to_string(nas.Port()); }
    wxString Prefix() const { return wxString::Format("[127.0.0.1:%d] ", nas.Port()); }
    // The replies are read by the test NAS's threads under its state lock.
    void Reply20(FakeReply reply)
    {
        // Holding the NAS lock while a reply is replaced keeps a route thread from copying it
        // halfway through.
        auto lock = nas.LockState();
        v20 = std::move(reply);
    }
    void Reply30(FakeReply reply)
    {
        auto lock = nas.LockState();
        v30 = std::move(reply);
    }
    // Both session IDs are secrets, and no log line may carry either, on failure as well as on
    // success.
    void NoSecretLogged()
    {
        for (const auto& l : log.lines) {
            EXPECT_EQ(l.Find("SID"), wxNOT_FOUND) << l;
            EXPECT_EQ(l.Find("S30"), wxNOT_FOUND) << l;
        }
    }
    // The 3.0 session ID is set again because an HTTP 401 reply clears it, and the next case needs
    // it present.
    void Reset()
    {
        nas.ClearRequests();
        log.lines.clear();
        node.V30().Endpoint()->SetSessionId("S30");
    }
};

} // namespace

// For every operation under each generation, one call sends exactly one request, worded and
// encoded as `cases` gives it.
TEST_F(AccountsFixture, EachOperationSendsItsRequest)
{
    const std::string v20Head = " HTTP/1.1\r\nUser-Agent: Trevlo2\r\nHost: 127.0.0.1:" + Port() +
                                "\r\nConnection: Keep-Alive\r\n\r\n";
    const std::string line20 = std::string("GET ") + kV20Cgi + "?todo=";
    const std::string line30 = std::string("GET ") + kV30Cgi + "?subfun=conf&operation=";
    // Under 3.0, the session, version and type parameters follow every operation's own parameters.
    const std::string v30Tail = "&sid=S30&ver=3.0&type=all HTTP/1.1";
    const struct {
        const char* version;
        Operation run;
        std::string expected; // 2.0: the whole request; 3.0: its request line
    } cases[] = {
        {"2.0", kList, line20 + "get_all&sid=SID%3D42&ver=2.0" + v20Head},
        // Every text is encoded once; the enable value goes as it came.
        {"2.0", kAdd,
         line20 +
             "add&host=ftp.example&user=bob%20smith&pass=p%26ss%3D1&enable=2&sid=SID%3D42"
             "&ver=2.0" +
             v20Head},
        {"2.0", kUpdate,
         line20 + "update&id=-5&host=a%2Fb&user=u&pass=&enable=0&sid=SID%3D42&ver=2.0" + v20Head},
        {"2.0", kDelete, line20 + "delete&id=7&sid=SID%3D42&ver=2.0" + v20Head},
        {"3.0", kList, line30 + "getAccAll" + v30Tail},
        {"3.0", kAdd,
         line30 + "addAcc&host=ftp.example&user=bob%20smith&pass=p%26ss%3D1&enable=1" + v30Tail},
        {"3.0", kUpdate, line30 + "updateAcc&id=-5&host=a%2Fb&user=u&pass=&enable=0" + v30Tail},
        {"3.0", kDelete, line30 + "delAcc&id=7" + v30Tail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        Reset();
        node.SetVersion(c.version);
        // Writes need only a bare success. Without this, the 3.0 route would answer with the full
        // list.
        Reply30(FakeReply::Json("{\"result\":\"success\"}"));
        int err = -1;
        EXPECT_EQ(c.run(node, &err), NODE_RESULT_OK);
        EXPECT_EQ(err, -1);
        const auto requests = nas.Requests();
        ASSERT_EQ(requests.size(), 1u);
        // For 2.0 the whole raw request is compared, headers included; for 3.0 only the request
        // line.
        EXPECT_EQ(std::string(c.version) == "2.0" ? requests[0].raw : requests[0].RequestLine(),
                  c.expected);
    }
}

// Each failure kind is tried on each operation in both generations. 2.0 passes the NAS error code
// out through `err` and tells the failures apart, while 3.0 gives OPERATION_FAILED for any failure
// and leaves `err` at -1.
TEST_F(AccountsFixture, RepliesMapToNodeResults)
{
    struct Outcome {
        const char* name;
        FakeReply v20, v30;
        // list20 applies to QueryAccount and write20 to the three writes; v3 applies to all four
        // under 3.0.
        int list20, write20, err20, v3;
        // The 2.0 failure line after "CSvrNodeBase::NAME:".
        std::string listTail20, writeTail20;
        bool sessionCleared;
    };
    const FakeReply html = FakeReply::Text("<html><body>ok</body></html>", "text/html");
    const FakeReply empty = FakeReply::Text("");
    const Outcome outcomes[] = {
        {"success", Xml(Head(true) + "</Gathermill>"), FakeReply::Json("{\"result\":\"success\"}"),
         NODE_RESULT_OK, NODE_RESULT_OK, -1, NODE_RESULT_OK, "", "", false},
        {"NAS error", Xml(Head(false, 12, "busy") + "</Gathermill>"),
         FakeReply::Json("{\"result\":\"fail\",\"errCode\":12}"), NODE_RESULT_OPERATION_FAILED,
         NODE_RESULT_OPERATION_FAILED, 12, NODE_RESULT_OPERATION_FAILED,
         " Check xml result failed[busy]", " Check xml result failed[busy]", false},
        // 903 counts as refused credentials for the list only.
        {"NAS error 903", Xml(Head(false, 903, "expired") + "</Gathermill>"),
         FakeReply::Json("{\"result\":\"fail\",\"errCode\":903}"), NODE_RESULT_AUTH_FAILED,
         NODE_RESULT_OPERATION_FAILED, 903, NODE_RESULT_OPERATION_FAILED,
         " Check xml result failed[expired]", " Check xml result failed[expired]", false},
        {"HTTP 401", FakeReply::Status(401), FakeReply::Status(401), NODE_RESULT_AUTH_FAILED,
         NODE_RESULT_AUTH_FAILED, -1, NODE_RESULT_OPERATION_FAILED,
         " Check http status - Auth failed", " Check http status - Auth failed", true},
        {"HTTP 500", FakeReply::Status(500), FakeReply::Status(500), NODE_RESULT_REQUEST_FAILED,
         NODE_RESULT_REQUEST_FAILED, -1, NODE_RESULT_OPERATION_FAILED,
         "  Check http status - not OK [500]", " Check http status - not OK [500]", false},
        {"HTML body", html, html, NODE_RESULT_OPERATION_FAILED, NODE_RESULT_OPERATION_FAILED, -1,
         NODE_RESULT_OPERATION_FAILED, " No readable reply", " No readable reply", false},
        {"empty body", empty, empty, NODE_RESULT_OPERATION_FAILED, NODE_RESULT_OPERATION_FAILED, -1,
         NODE_RESULT_OPERATION_FAILED, " No readable reply", " No readable reply", false},
    };
    const struct {
        const char* name;
        Operation run;
        bool list;
        const char* failure30;
    } operations[] = {
        {"QueryAllAccounts", kList, true, "Get Account List failed"},
        {"AddHttpAccount", kAdd, false, "Add Account Failed"},
        {"UpdateHttpAccount", kUpdate, false, "Update Account Failed!"},
        {"DeleteHttpAccount", kDelete, false, "Delete Account Failed"},
    };
    // Each pair first runs under 2.0 and then under 3.0, with the same replies loaded for both.
    for (const auto& op : operations) {
        for (const auto& o : outcomes) {
            SCOPED_TRACE(std::string(op.name) + " / " + o.name);
            Reply20(o.v20);
            Reply30(o.v30);

            Reset();
            node.SetVersion("2.0");
            int err = -1;
            EXPECT_EQ(op.run(node, &err), op.list ? o.list20 : o.write20);
            EXPECT_EQ(err, o.err20);
            EXPECT_EQ(nas.RequestCount(), 1u);
            NoSecretLogged();
            const std::string tail = op.list ? o.listTail20 : o.writeTail20;
            if (!tail.empty()) {
                EXPECT_TRUE(log.Has(wxString("CSvrNodeBase::") + op.name + ":" + tail));
            }

            Reset();
            node.SetVersion("3.0");
            err = -1;
            EXPECT_EQ(op.run(node, &err), o.v3);
            EXPECT_EQ(err, -1);
            EXPECT_EQ(nas.RequestCount(), 1u);
            // Only an HTTP 401 under 3.0 clears the endpoint's session ID; every other outcome
            // keeps it.
            EXPECT_EQ(node.V30().Endpoint()->GetSessionId().empty(), o.sessionCleared);
            if (o.v3 != NODE_RESULT_OK) {
                // A 3.0 failure logs just one line: the node's address prefix and the operation's
                // own failure text.
                EXPECT_EQ(log.lines, std::vector<wxString>{Prefix() + op.failure30});
            }
            NoSecretLogged();
        }
    }
}

// Only "2.0" and "3.0" have accounts. Any other version string, "2" included, fails before
// anything is sent.
TEST_F(AccountsFixture, GenerationsWithoutAccountsSendNothing)
{
    for (const char* version : {"1.0", "0.5", "0.0", "", "2"}) {
        SCOPED_TRACE(version);
        Reset();
        node.SetVersion(version);
        int err = -1;
        // The list read fails without logging anything, while each write logs "Version failed".
        // None of them touch `err`, and the NAS gets no request.
        EXPECT_EQ(kList(node, &err), NODE_RESULT_REQUEST_FAILED);
        EXPECT_TRUE(log.lines.empty());
        const struct {
            Operation run;
            const char* name;
        } writes[] = {{kAdd, "AddHttpAccount"},
                      {kUpdate, "UpdateHttpAccount"},
                      {kDelete, "DeleteHttpAccount"}};
        for (const auto& w : writes) {
            EXPECT_EQ(w.run(node, &err), NODE_RESULT_REQUEST_FAILED);
            EXPECT_TRUE(log.Has(Prefix() + "CSvrNodeBase::" + w.name + ": Version failed"));
        }
        EXPECT_EQ(err, -1);
        EXPECT_EQ(nas.RequestCount(), 0u);
    }
}

// The cache is emptied first in each round, so the 3.0 read has to fill it on its own rather than
// leave the 2.0 records in place.
TEST_F(AccountsFixture, ListReadsFillTheCacheByteExact)
{
    for (const char* version : {"2.0", "3.0"}) {
        SCOPED_TRACE(version);
        {
            const auto caches = node.State().Locked();
            caches.Accounts().SetCount(0);
        }
        node.SetVersion(version);
        Reset();
        ASSERT_EQ(node.QueryAccount(nullptr), NODE_RESULT_OK);
        EXPECT_EQ(CacheDiff(node, ExpectedList()), -1);
    }

    // 2.0 tells whether the list changed.
    node.SetVersion("2.0");
    Reset();
    // The 3.0 read just before left the same three records, so this 2.0 read finds nothing changed
    // and logs only "Leave...".
    ASSERT_EQ(node.QueryAccount(nullptr), NODE_RESULT_OK);
    EXPECT_EQ(log.lines,
              std::vector<wxString>{Prefix() + "CSvrNodeBase::QueryAllAccounts: Leave..."});
    // A different second password changes the list, so the log reports the update with the new
    // count.
    Reply20(Xml(ListV20("new")));
    Reset();
    ASSERT_EQ(node.QueryAccount(nullptr), NODE_RESULT_OK);
    EXPECT_EQ(log.lines,
              std::vector<wxString>{Prefix() + "CSvrNodeBase::QueryAllAccounts: Leave & update, "
                                               "ListCount=3..."});
    EXPECT_EQ(CacheDiff(node, ExpectedList(u"new")), -1);

    // A successful reply without a list empties the cache.
    Reply20(Xml(Head(true) + "</Gathermill>"));
    // The route answers with success and no Account_List, and the node clears the cache instead of
    // keeping the old records.
    ASSERT_EQ(node.QueryAccount(nullptr), NODE_RESULT_OK);
    EXPECT_EQ(CacheDiff(node, {}), -1);
    node.SetVersion("3.0");
    Reply30(FakeReply::Json(kListV30));
    ASSERT_EQ(node.QueryAccount(nullptr), NODE_RESULT_OK);
    // In 3.0 a null accountList counts as an empty list. An object or a string instead fails, as
    // the next test shows.
    Reply30(FakeReply::Json("{\"result\":\"success\",\"accountList\":null}"));
    ASSERT_EQ(node.QueryAccount(nullptr), NODE_RESULT_OK);
    EXPECT_EQ(CacheDiff(node, {}), -1);
}

// Every failed read under either generation leaves the cache holding the list from the first read.
// A node stopped mid-exchange also stores nothing.
TEST_F(AccountsFixture, AFailedListReadKeepsTheCache)
{
    const struct {
        const char* version;
        FakeReply reply;
        int result;
    } cases[] = {
        {"2.0", Xml(Head(false, 903, "x") + "</Gathermill>"), NODE_RESULT_AUTH_FAILED},
        {"2.0", Xml(Head(false, 5) + "</Gathermill>"), NODE_RESULT_OPERATION_FAILED},
        {"2.0", FakeReply::Status(401), NODE_RESULT_AUTH_FAILED},
        {"2.0", FakeReply::Text("<html/>", "text/html"), NODE_RESULT_OPERATION_FAILED},
        {"2.0", FakeReply::Text(""), NODE_RESULT_OPERATION_FAILED},
        {"3.0", FakeReply::Json("{\"result\":\"fail\"}"), NODE_RESULT_OPERATION_FAILED},
        {"3.0", FakeReply::Json("{\"result\":\"success\",\"accountList\":{}}"),
         NODE_RESULT_OPERATION_FAILED},
        {"3.0", FakeReply::Json("{\"result\":\"success\",\"accountList\":\"none\"}"),
         NODE_RESULT_OPERATION_FAILED},
        {"3.0", FakeReply::Status(401), NODE_RESULT_OPERATION_FAILED},
        {"3.0", FakeReply::Text("not json"), NODE_RESULT_OPERATION_FAILED},
        // Cut off inside the list, and nested past what a reply may nest.
        {"3.0", FakeReply::Json("{\"result\":\"success\",\"accountList\":[{\"id\":\"1\"},{\"ho"),
         NODE_RESULT_OPERATION_FAILED},
        {"3.0",
         FakeReply::Json("{\"result\":\"success\",\"accountList\":[{\"host\":" +
                         std::string(64, '[') + std::string(64, ']') + "}]}"),
         NODE_RESULT_OPERATION_FAILED},
    };
    // This read fills the cache with ExpectedList(), the state each case below must leave
    // unchanged.
    node.SetVersion("2.0");
    ASSERT_EQ(node.QueryAccount(nullptr), NODE_RESULT_OK);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.reply.body);
        node.SetVersion(c.version);
        if (std::string(c.version) == "2.0")
            Reply20(c.reply);
        else
            Reply30(c.reply);
        Reset();
        EXPECT_EQ(node.QueryAccount(nullptr), c.result);
        EXPECT_EQ(nas.RequestCount(), 1u);
        EXPECT_EQ(CacheDiff(node, ExpectedList()), -1);
    }

    // A node stopped while the NAS answers stores nothing.
    Reply20(Xml(ListV20("new")));
    Reply30(FakeReply::Json("{\"result\":\"success\",\"accountList\":[]}"));
    {
        // The routes read the flag on the NAS's threads, so it is set under the same lock as the
        // replies.
        auto lock = nas.LockState();
        stopOnRequest = true;
    }
    for (const char* version : {"2.0", "3.0"}) {
        // The route stopped the node during the round before, so the stop is cleared before each
        // read.
        node.State().ClearStop();
        node.SetVersion(version);
        // Where the stop catches the exchange decides between 6 and 7.
        EXPECT_NE(node.QueryAccount(nullptr), NODE_RESULT_OK) << version;
        EXPECT_EQ(CacheDiff(node, ExpectedList()), -1);
    }
}

// Parse gives 1 for a readable Gathermill reply and -1 otherwise. Result is 1 for success, -1 for
// failure and 0 when nothing could be read.
TEST(AccountListXmlTest, ReadsOnlyASuccessfulList)
{
    const struct {
        std::string body;
        int parse, result, count;
    } cases[] = {
        {Head(false, 3) + "<Account_List><Account><ID>1</ID></Account></Account_List></Gathermill>",
         1, -1, 0},
        {Head(true) + "<Account_List><Account/><Other/><Account><ID>x</ID></Account>"
                      "</Account_List></Gathermill>",
         1, 1, 2},
        {"<VkDocRoot><Result>success</Result></VkDocRoot>", -1, 0, 0},
        {"", -1, 0, 0},
    };
    // One object is reused for all cases, so each Parse must clear the count and result left by
    // the one before.
    AccountListXml reply;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // A failed reply yields no accounts even when it carries a list. In a successful list only
        // Account elements count, and a missing or unreadable ID reads as 0.
        EXPECT_EQ(reply.Parse(c.body.c_str()), c.parse);
        EXPECT_EQ(reply.Result, c.result);
        ASSERT_EQ(reply.GetCount(), c.count);
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(reply.GetAt(i)->ID, 0u);
    }
    // The error text is cut to its 128-unit field.
    ASSERT_EQ(reply.Parse((Head(false, 1, std::string(200, 'e')) + "</Gathermill>").c_str()), 1);
    // 200 units go in; 127 come out, one fewer than the 128-unit field.
    EXPECT_EQ(reply.ErrmsgText(), wxString(std::string(127, 'e')));
}

// Checks how the array's QueryAccount turns node results into SVR results. Auth failures stay auth
// failures, operation failures stay operation failures, and a failed request or an unsupported
// version counts as disconnected.
TEST_F(AccountsFixture, ArrayWrapperMapsNodeResults)
{
    CSvrNodeBaseArray array;
    int code = -1;
    const int index = array.AddServer("127.0.0.1", nas.Port(), "admin", "secret", 0, code,
                                      &LogSink::Write, &log, 0, 1);
    ASSERT_GE(index, 0);
    CSvrNodeBaseArray::NodePtr added = array.GetAt(index);
    // A node the array created skips the fixture's SetUp, so it needs its own 2.0 session ID.
    added->State().SetSessionId("SID=42");
    const struct {
        const char* version;
        FakeReply reply;
        int wrapper;
    } cases[] = {
        {"2.0", Xml(ListV20()), SVR_RESULT_OK},
        {"2.0", Xml(Head(false, 903) + "</Gathermill>"), SVR_RESULT_AUTH_FAILED},
        {"2.0", FakeReply::Status(401), SVR_RESULT_AUTH_FAILED},
        {"2.0", Xml(Head(false, 4) + "</Gathermill>"), SVR_RESULT_OPERATION_FAILED},
        {"2.0", FakeReply::Text(""), SVR_RESULT_OPERATION_FAILED},
        {"2.0", FakeReply::Status(500), SVR_RESULT_DISCONNECTED},
        {"1.0", Xml(ListV20()), SVR_RESULT_DISCONNECTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + std::to_string(c.reply.status) + c.reply.body);
        added->SetVersion(c.version);
        Reply20(c.reply);
        int err = -1;
        EXPECT_EQ(array.QueryAccount(array.GetAt(index), &err), c.wrapper);
    }
    // A node the array doesn't hold, and a null node, both give SVR_RESULT_DISCONNECTED.
    EXPECT_EQ(array.QueryAccount(array.GetAt(index + 1), nullptr), SVR_RESULT_DISCONNECTED);
    EXPECT_EQ(array.QueryAccount(nullptr, nullptr), SVR_RESULT_DISCONNECTED);
}
