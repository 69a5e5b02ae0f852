// Share time, DHT, the service reset, the folder of one task and the NAS's share folders, each
// against canned replies of the test NAS.
#include "TrevloServer/Node/SvrNodeBase.h"
#include "TrevloServer/Protocol30/FunctionNodeBaseV30.h"
#include "TrevloServer/Xml/QueryShareFolderResultXml.h"
#include "platform/Utf16.h"
#include "tests/fakenas/FakeNas.h"

#include "tests/node/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using trevlo::fakenas::FakeNas;
using trevlo::fakenas::FakeReply;
using trevlo::fakenas::RecordedRequest;
using trevlo::test::AimLegacyNode;
using trevlo::test::LogPrefix;
using trevlo::test::LogSink;

namespace {

// Credential the node is aimed with. It must appear in the Authorization header of legacy requests
// and in no log line (checked at 213).
const char kToken[] = "YWRtaW46c2VjcmV0";
// Minimal accepted reply: Result success and Errcode 0. It answers the reset and the two writes.
const char kSuccess[] = "<Gathermill><Result>success</Result><Errcode>0</Errcode></Gathermill>";

// Wraps a body as a text/xml reply, the content type the XML readers are fed in these tests.
FakeReply Xml(const std::string& body) { return FakeReply::Text(body, "text/xml"); }

// Each test gets a fresh fake NAS, a node aimed at it and a sink that collects the node's log
// lines. So recorded requests and log lines start empty.
struct FoldersFixture : ::testing::Test {
    FakeNas nas;
    CSvrNodeBase node;
    LogSink log;

    // Aims the node at the fake NAS with the token and the session id "S+1". The plus later shows
    // up percent-encoded as sid=S%2B1 in the 2.0 share-folder request.
    void SetUp() override { AimLegacyNode(node, nas, log, kToken, "S+1"); }
    // Builds the exact raw bytes the node must send: the request line, then User-Agent, Host (with
    // the fake NAS's own port), Connection and, only when basic is set, the Authorization header,
    // closed by an empty line. Header order and CRLFs are compared byte for byte.
    std::string Request(const std::string& line, bool basic) const
    {
        return line + "\r\nUser-Agent: Trevlo2\r\nHost: 127.0.0.1:" + std::to_string(nas.Port()) +
               "\r\nConnection: Keep-Alive\r\n" +
               (basic ? std::string("Authorization: Basic ") + kToken + "\r\n" : "") + "\r\n";
    }
    // The NAS's log prefix followed by the given tail, for matching whole log lines.
    wxString Line(const char* tail) const { return LogPrefix(nas) + tail; }
    // Paths of all requests recorded since the last clear, in the order sent. Used to check which
    // endpoints a query visited.
    std::vector<std::string> Paths() const
    {
        std::vector<std::string> paths;
        for (const auto& r : nas.Requests())
            paths.push_back(r.path);
        return paths;
    }
};

} // namespace

// One request per operation, compared byte for byte, with the read values checked once after all
// cases.
TEST_F(FoldersFixture, EachOperationSendsItsExactRequest)
{
    // Holds a space, &, =, CR, LF and a colon. The write case shows each percent-encoded exactly
    // once: " " as %20, "&" as %26, "=" as %3D, CR LF as %0D%0A, ":" as %3A.
    wxString text = "1 & 2=3\r\nX: y";
    // 0xFFFFFFFE is 2^32 - 2. The DHT write sends it as value=-2, so the unsigned value goes out
    // read as a signed 32-bit number.
    uint32_t dht = 0xFFFFFFFEu;
    wxString folder;
    std::vector<wxString> shares;
    int err = 0;
    // In these cases the first argument of AccessShareTime and AccessDHT chooses the direction. 1
    // sends no value and reads the reply; 0 and 2 send the value.
    struct Case {
        const char* name;
        const char* version;
        std::function<int()> run;
        const char* line;
        bool basic;
        std::string reply;
    };
    const Case cases[] = {
        {"reset", "1.0", [&] { return node.ResetBTD(&err); },
         "GET /cgi-bin/Pelnor/DL_Config_bt.cgi?todo=reset HTTP/1.1", true, kSuccess},
        {"share time write (free text encoded once)", "1.0",
         [&] { return node.AccessShareTime(0, "pause", -1, text, &err); },
         "GET /cgi-bin/Pelnor/DL_Task_Option.cgi?status=pause&todo=sstime&task_index=-1"
         "&time=1%20%26%202%3D3%0D%0AX%3A%20y HTTP/1.1",
         true, kSuccess},
        {"share time read", "0.5", [&] { return node.AccessShareTime(1, "run", 3, text, &err); },
         "GET /cgi-bin/Pelnor/DL_Task_Option.cgi?status=run&todo=sstime&task_index=3 HTTP/1.1",
         true, "<ShareTime>12h</ShareTime>\n"},
        // Sent as received, whatever the generation.
        {"DHT write", "2.0", [&] { return node.AccessDHT(2, "run", 4, dht, &err); },
         "GET /cgi-bin/Pelnor/DL_Task_Option.cgi?status=run&todo=dht&task_index=4&value=-2 "
         "HTTP/1.1",
         true, kSuccess},
        {"DHT read", "0.0", [&] { return node.AccessDHT(1, "finish", 0, dht, &err); },
         "GET /cgi-bin/Pelnor/DL_Task_Option.cgi?status=finish&todo=dht&task_index=0 HTTP/1.1",
         true, "<DHT>1</DHT>"},
        {"job folder", "1.0", [&] { return node.QueryJobFolder("finish", 5, folder); },
         "GET /cgi-bin/Pelnor/DL_Task_Option.cgi?status=finish&todo=get_task_share&task_index=5 "
         "HTTP/1.1",
         true, "<SaveTo>Pelnor/Movies</SaveTo>"},
        {"share folders 1.0", "1.0", [&] { return node.GetShareFolder(shares, &err); },
         "GET /cgi-bin/Pelnor/cfg.cgi?type=getsharelist HTTP/1.1", true,
         "<Gathermill><Volume><Name>Public</Name></Volume></Gathermill>"},
        {"share folders 2.0", "2.0", [&] { return node.GetShareFolder(shares, &err); },
         "GET /cgi-bin/Pelnor/cfg.cgi?type=getsharelist&sid=S%2B1&ver=2.0 HTTP/1.1", false,
         "<Gathermill><Volume><Name>Media</Name></Volume></Gathermill>"},
    };
    // Requests are cleared and the version set before each case, so each case sees only its own
    // request under its own generation.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nas.ClearRequests();
        node.SetVersion(c.version);
        // The forced reply answers one request, matching the single request each operation must
        // send.
        nas.ForceReply(Xml(c.reply), 1);
        EXPECT_EQ(c.run(), NODE_RESULT_OK);
        const auto requests = nas.Requests();
        // Exactly one request: no retry, login or follow-up query for any of these operations.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].raw, Request(c.line, c.basic));
    }
    // The share-time write left text alone, so only the later read changed it to "12h". Likewise
    // dht is 1 from the DHT read, not the -2 written.
    EXPECT_EQ(text, "12h");
    EXPECT_EQ(dht, 1u);
    EXPECT_EQ(folder, "Pelnor/Movies");
    // Both share-folder cases appended to the same vector: "Public" from 1.0, then "Media" from
    // 2.0. GetShareFolder adds to what the caller passes in.
    EXPECT_EQ(shares, (std::vector<wxString>{"Public", "Media"}));
    // None of these operations leaves a queued transport behind on the node.
    EXPECT_EQ(node.Requests().m_Transports.Count(), 0u);
}

// Both reads look for a line carrying the opening and the closing tag, in that order, and take the
// text between them.
TEST_F(FoldersFixture, TaggedLinesOfTheReads)
{
    struct Case {
        const char* name;
        std::string body;
        int result;
        const char* shareTime; // expected share time (unchanged: "old")
        uint32_t dht;          // expected DHT (unchanged: 7)
    };
    const Case cases[] = {
        {"both on one line", "<x>\n<ShareTime>5 min</ShareTime><DHT>2</DHT>\r\n", NODE_RESULT_OK,
         "5 min", 1},
        {"zero", "<ShareTime></ShareTime> <DHT>0</DHT>", NODE_RESULT_OK, "", 0},
        {"opening tag alone is skipped",
         "<ShareTime>\n10</ShareTime>\n<DHT>\n1</DHT>\n<ShareTime>20</ShareTime><DHT>0</DHT>",
         NODE_RESULT_OK, "20", 0},
        {"leading number", "<ShareTime>zw\xC3\xB6lf</ShareTime><DHT> -3x</DHT>", NODE_RESULT_OK,
         "zw\u00f6lf", 1},
        {"no number", "<DHT>abc</DHT><ShareTime>a</ShareTime>", NODE_RESULT_OK, "a", 0},
        {"closing tag before the opening one", "</ShareTime>1<ShareTime>\n</DHT>1<DHT>",
         NODE_RESULT_REQUEST_FAILED, "old", 7},
        {"empty body", "", NODE_RESULT_REQUEST_FAILED, "old", 7},
        {"overlong line", std::string(9000, 'x') + "\n<ShareTime>1</ShareTime><DHT>1</DHT>",
         NODE_RESULT_REQUEST_FAILED, "old", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        // Two replies: one for the share-time read, one for the DHT read.
        nas.ForceReply(Xml(c.body), 2);
        wxString shareTime = "old";
        uint32_t dht = 7;
        int err = 0;
        // Both outputs start as "old" and 7, so a failed read is seen to leave them untouched.
        EXPECT_EQ(node.AccessShareTime(1, "run", 0, shareTime, &err), c.result);
        EXPECT_EQ(node.AccessDHT(1, "run", 0, dht, &err), c.result);
        // Expected texts are UTF-8 bytes, so "zw\xC3\xB6lf" compares equal to the decoded "zwölf".
        EXPECT_EQ(shareTime, wxString::FromUTF8(c.shareTime));
        EXPECT_EQ(dht, c.dht);
        if (c.result != NODE_RESULT_OK) {
            EXPECT_TRUE(log.Has("CSvrNodeBase::AccessShareTime: Can't find share time"));
            EXPECT_TRUE(log.Has("CSvrNodeBase::AccessDHT: Can't find DHT"));
        }
    }
    // The job folder's own verdict on a reply without its tags.
    nas.ForceReply(Xml("<SaveTo>\n</SaveTo>"), 1);
    wxString folder = "old";
    // The 1.0 job folder is called through Legacy() directly. A SaveTo with no value on its tag
    // line is OPERATION_FAILED here, not REQUEST_FAILED as with the two reads above.
    EXPECT_EQ(node.Legacy().QueryJobFolder("run", 0, folder), NODE_RESULT_OPERATION_FAILED);
    EXPECT_EQ(folder, "old");
    EXPECT_TRUE(log.Has("CSvrNodeBase::QueryV1JobFolderPath: Can't find job folder"));
}

// Same five replies for each write. An empty or HTML body and a refusal give OPERATION_FAILED, 401
// gives AUTH_FAILED, 500 gives REQUEST_FAILED. Only the refusal fills err, with the NAS's Errcode.
TEST_F(FoldersFixture, WritesCountOnlyWhatTheNasConfirmed)
{
    struct Case {
        const char* name;
        FakeReply reply;
        int result;
        int err;
        const char* logAfterName; // what follows "CSvrNodeBase::<op>:"; null: nothing checked
    };
    const Case cases[] = {
        {"empty body", Xml(""), NODE_RESULT_OPERATION_FAILED, 0, " No readable reply"},
        {"HTML", FakeReply::Text("<html><body>busy</body></html>", "text/html"),
         NODE_RESULT_OPERATION_FAILED, 0, " No readable reply"},
        {"refused with 903 (no login matter here)",
         Xml("<Gathermill><Result>failure</Result><Errcode>903</Errcode><Errmsg>denied</Errmsg>"
             "</Gathermill>"),
         NODE_RESULT_OPERATION_FAILED, 903, " Check xml result failed[denied]"},
        {"401", FakeReply::Status(401), NODE_RESULT_AUTH_FAILED, 0,
         " Check http status - Auth failed"},
        {"500", FakeReply::Status(500), NODE_RESULT_REQUEST_FAILED, 0, nullptr},
    };
    struct Op {
        const char* name;
        std::function<int(int*)> run;
        // Expected log tail for the 500 case. ResetBTD's carries two spaces after the colon,
        // matched exactly.
        const char* notOk;
    };
    wxString text = "3";
    uint32_t dht = 1;
    const Op ops[] = {
        {"ResetBTD", [&](int* e) { return node.ResetBTD(e); },
         "  Check http status - not OK [500]"},
        {"AccessShareTime", [&](int* e) { return node.AccessShareTime(0, "run", 1, text, e); },
         " Check http status - not OK [500]"},
        {"AccessDHT", [&](int* e) { return node.AccessDHT(0, "run", 1, dht, e); },
         " Check http status - not OK [500]"},
    };
    // Operations in the outer loop, replies in the inner one: every write meets every kind of
    // reply.
    for (const Op& op : ops) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(op.name) + ": " + c.name);
            log.lines.clear();
            nas.ForceReply(c.reply, 1);
            int err = 0;
            EXPECT_EQ(op.run(&err), c.result);
            EXPECT_EQ(err, c.err);
            const wxString prefix = wxString("CSvrNodeBase::") + op.name + ":";
            // A null logAfterName picks the operation's own text for HTTP 500.
            EXPECT_TRUE(log.Has(prefix + (c.logAfterName ? c.logAfterName : op.notOk)));
            // Whatever the outcome, the token never reaches a log line.
            for (const auto& l : log.lines)
                EXPECT_EQ(l.Find(kToken), wxNOT_FOUND);
        }
    }
    // No write copied anything back into text or dht.
    EXPECT_EQ(text, "3");
    EXPECT_EQ(dht, 1u);
}

// Each case is turned down with REQUEST_FAILED before any request goes out.
TEST_F(FoldersFixture, RefusedBeforeAnythingIsSent)
{
    wxString text = "keep";
    uint32_t dht = 9;
    wxString folder = "keep";
    std::vector<wxString> shares{"keep"};
    int err = 0;
    struct Case {
        const char* name;
        const char* version;
        std::function<int()> run;
    };
    const Case cases[] = {
        {"share time of an unknown list", "1.0",
         [&] { return node.AccessShareTime(1, "running", 0, text, &err); }},
        {"DHT list name in capitals", "1.0",
         [&] { return node.AccessDHT(0, "RUN", 0, dht, &err); }},
        {"list name carrying a parameter", "1.0",
         [&] { return node.AccessDHT(0, "run&todo=reset", 0, dht, &err); }},
        {"1.0 job folder of a task type", "1.0",
         [&] { return node.QueryJobFolder("bt", 1, folder); }},
        {"reset on 2.0", "2.0", [&] { return node.ResetBTD(&err); }},
        {"reset on 3.0", "3.0", [&] { return node.ResetBTD(&err); }},
        {"HTTP in capitals on 2.0", "2.0", [&] { return node.QueryJobFolder("HTTP", 1, folder); }},
        {"job folder of an unknown generation", "4.0",
         [&] { return node.QueryJobFolder("bt", 1, folder); }},
        {"3.0 job folder without a task id", "3.0",
         [&] { return node.QueryJobFolder("bt", -1, folder); }},
        {"share folders of an unknown generation", "",
         [&] { return node.GetShareFolder(shares, &err); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        node.SetVersion(c.version);
        EXPECT_EQ(c.run(), NODE_RESULT_REQUEST_FAILED);
    }
    // Checked once for all cases: none of them sent a request, and no output was touched.
    EXPECT_EQ(nas.RequestCount(), 0u);
    EXPECT_EQ(text, "keep");
    EXPECT_EQ(dht, 9u);
    EXPECT_EQ(folder, "keep");
    EXPECT_EQ(shares, std::vector<wxString>{"keep"});
    EXPECT_TRUE(log.Has("CSvrNodeBase::ResetBTD: Version failed"));
}

// Legacy share lists, read through QueryShareFolderResultXml. Names are appended after what the
// caller passed, so "kept" stays first.
TEST_F(FoldersFixture, LegacyShareFolders)
{
    // 300 volumes, to show all of them are appended in order, V0 through V299.
    std::string many = "<Gathermill><Version>1.0</Version><Result>success</Result>";
    for (int i = 0; i < 300; ++i)
        many += "<Volume><Name>V" + std::to_string(i) + "</Name></Volume>";
    many += "</Gathermill>";
    struct Case {
        const char* name;
        const char* version;
        FakeReply reply;
        int result;
        int err;
        size_t added;
        const char* first; // first added name
    };
    const Case cases[] = {
        {"success", "1.0",
         Xml("<Gathermill><Result>success</Result><Volume><Name>Public</Name></Volume>"
             "<Other/><Volume><Name>M\xC3\xA9"
             "dia</Name></Volume></Gathermill>"),
         NODE_RESULT_OK, 0, 2, "Public"},
        {"no Result at all", "1.0",
         Xml("<Gathermill><Volume><Name>Public</Name></Volume></Gathermill>"), NODE_RESULT_OK, 0, 1,
         "Public"},
        {"300 volumes", "0.0", Xml(many), NODE_RESULT_OK, 0, 300, "V0"},
        {"refused with 903", "1.0",
         Xml("<Gathermill><Result>failure</Result><Errcode>903</Errcode><Errmsg>denied</Errmsg>"
             "<Volume><Name>X</Name></Volume></Gathermill>"),
         NODE_RESULT_AUTH_FAILED, 903, 0, nullptr},
        {"refused otherwise", "2.0",
         Xml("<Gathermill><Result>failure</Result><Errcode>12</Errcode></Gathermill>"),
         NODE_RESULT_OPERATION_FAILED, 12, 0, nullptr},
        {"401", "2.0", FakeReply::Status(401), NODE_RESULT_AUTH_FAILED, 0, 0, nullptr},
        {"not a reply", "1.0", Xml("<html/>"), NODE_RESULT_OPERATION_FAILED, 0, 0, nullptr},
        {"empty body", "2.0", Xml(""), NODE_RESULT_OPERATION_FAILED, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        node.SetVersion(c.version);
        nas.ForceReply(c.reply, 1);
        std::vector<wxString> shares{"kept"};
        int err = 0;
        EXPECT_EQ(node.GetShareFolder(shares, &err), c.result);
        EXPECT_EQ(err, c.err);
        // added counts names appended after "kept"; failures add none.
        ASSERT_EQ(shares.size(), 1 + c.added);
        EXPECT_EQ(shares[0], "kept");
        if (c.first) {
            EXPECT_EQ(shares[1], c.first);
        }
        if (c.added == 300) {
            EXPECT_EQ(shares.back(), "V299");
        }
        if (c.added == 2) {
            EXPECT_EQ(shares[2], wxString::FromUTF8("M\xC3\xA9"
                                                    "dia"));
        }
    }
    // 1.0 logs through GetV1ShareFolder and 2.0 through GetV2ShareFolder. A refusal without Errmsg
    // logs empty brackets.
    EXPECT_TRUE(log.Has("CSvrNodeBase::GetV1ShareFolder: Check xml result failed[denied]"));
    EXPECT_TRUE(log.Has("CSvrNodeBase::GetV2ShareFolder: Check xml result failed[]"));
}

// Parse returns 1 when it reads the Gathermill head and -1 otherwise. The tests show what it keeps
// of each field.
TEST(QueryShareFolderResultXmlTest, ReadsHeadAndCutsNames)
{
    QueryShareFolderResultXml reply;
    const std::string longName(300, 'n');
    // A 40-character Result, a 200-character Errmsg, a 300-character volume name and an empty
    // <Volume/>, to show the cut-offs.
    const std::string body = "<Gathermill><Version>1.5</Version><Result>" + std::string(40, 'f') +
                             "</Result><Errcode>4</Errcode><Errmsg>" + std::string(200, 'e') +
                             "</Errmsg><Volume><Name>" + longName +
                             "</Name></Volume><Volume/></Gathermill>";
    ASSERT_EQ(reply.Parse(body.c_str()), 1);
    EXPECT_FLOAT_EQ(reply.Version, 1.5f);
    // The 40-'f' Result reads as 1, the same as the value success gives.
    EXPECT_EQ(reply.Result, 1);
    EXPECT_EQ(reply.Errcode, 4);
    // Errmsg is cut to 127 characters.
    EXPECT_EQ(reply.ErrmsgText(), wxString(127, 'e'));
    // The empty <Volume/> still counts, so the count is 2.
    ASSERT_EQ(reply.GetCount(), 2);
    // Names are cut to 255 characters. The empty volume and an index past the count both give "".
    EXPECT_EQ(reply.VolumeName(0), wxString(255, 'n'));
    EXPECT_EQ(reply.VolumeName(1), "");
    EXPECT_EQ(reply.VolumeName(2), "");
    // A failed head lists nothing; an unreadable body forgets the earlier reply.
    ASSERT_EQ(reply.Parse("<Gathermill><Result>failure</Result><Volume><Name>a</Name></Volume>"
                          "</Gathermill>"),
              1);
    // "failure" reads as -1, and no volumes are listed despite the one in the body.
    EXPECT_EQ(reply.Result, -1);
    EXPECT_EQ(reply.GetCount(), 0);
    // A body without Gathermill returns -1 and resets Result to 0, dropping the earlier reply.
    EXPECT_EQ(reply.Parse("<Other/>"), -1);
    EXPECT_EQ(reply.Result, 0);
    EXPECT_EQ(reply.Parse(""), -1);
}

// ---------------------------------------------------------------------------------------------
// Generation 2.0: the folder from the cached lists, the details and the configuration

namespace {

// 2.0 configuration reply. The BT download folder is "BtDl", the HTTP/FTP one "HttpDl".
const char kV2Config[] = R"(<Gathermill><Version>2.0</Version><Result>success</Result>
<Errcode>0</Errcode><Configuration>
<Global><Enabled>TRUE</Enabled><Schedule><Type>0</Type></Schedule></Global>
<BT><Port_Range><Port_Range_From>1</Port_Range_From><Port_Range_To>2</Port_Range_To></Port_Range>
<Download_Folder>BtDl</Download_Folder></BT>
<HTTP_FTP><Download_Folder>HttpDl</Download_Folder></HTTP_FTP>
</Configuration></Gathermill>)";

// Two tasks: ID 1 with status 3 first, then the task under test. The lookup has to pass over a
// task that does not match.
std::string TaskList(int id, int status, const char* moveFolder)
{
    return "<Gathermill><Version>2.0</Version><Result>success</Result><Task_List><Task><ID>1</ID>"
           "<Status>3</Status></Task><Task><ID>" +
           std::to_string(id) + "</ID><Status>" + std::to_string(status) +
           "</Status><Move_Folder>" + moveFolder + "</Move_Folder></Task></Task_List></Gathermill>";
}

} // namespace

// On 2.0 the folder comes from the task list, then, by type and status, from the configuration,
// the task's details, or both.
TEST_F(FoldersFixture, V2JobFolders)
{
    node.SetVersion("2.0");
    struct Case {
        const char* name;
        const char* type;
        int listStatus;
        const char* firstPath; // null: the task's file list is not cached
        int result;
        const char* folder;
        std::vector<std::string> paths;
    };
    const std::string list = "/cgi-bin/Pelnor/GM_Get_List.cgi";
    const std::string config = "/cgi-bin/Pelnor/GM_Config_bt.cgi";
    const std::string option = "/cgi-bin/Pelnor/GM_Task_Option.cgi";
    const Case cases[] = {
        {"moved HTTP task: its move folder, no configuration",
         "http_ftp",
         3,
         nullptr,
         NODE_RESULT_OK,
         "Done/Here",
         {list}},
        {"HTTP task still running",
         "http_ftp",
         1,
         nullptr,
         NODE_RESULT_OK,
         "HttpDl",
         {list, config}},
        {"running torrent: download folder and the torrent's top folder",
         "bt",
         1,
         "Movie/a.mkv",
         NODE_RESULT_OK,
         "BtDl\\Movie",
         {list, option, config}},
        {"moved torrent: the move folder of its details",
         "bt",
         5,
         "Movie/Sub/a.mkv",
         NODE_RESULT_OK,
         "Moved\\Movie",
         {list, option}},
        {"torrent of one file", "bt", 1, "a.mkv", NODE_RESULT_OK, "BtDl", {list, option, config}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nas.ClearRequests();
        const int status = c.listStatus;
        // The status is captured by value so the route returns this case's list.
        nas.Route(list, [status](const RecordedRequest&) {
            return Xml(TaskList(7, status, "Done/Here"));
        });
        nas.Route(config, [](const RecordedRequest&) { return Xml(kV2Config); });
        nas.Route(option, [](const RecordedRequest&) {
            return Xml("<Gathermill><Result>success</Result><Info_Data>"
                       "<movefilefolder>Moved</movefilefolder></Info_Data></Gathermill>");
        });
        {
            // The braces end the locked view of the node's caches before QueryJobFolder is called.
            const auto caches = node.State().Locked();
            // Clearing to 0 drops the previous case's entry before one fresh slot is made.
            caches.Tasks().SetBTFileInfoCount(0);
            ASSERT_EQ(caches.Tasks().SetBTFileInfoCount(1), 1);
            server::CBTFileInfoArray* files = caches.Tasks().GetBTFileInfo(0);
            // Task id 7 ties the cached file list to the task being queried.
            files->m_nTaskId = 7;
            ASSERT_EQ(files->SetSize(1), 1);
            // Copied into a 256-wide UTF-16 field. HTTP cases leave it empty.
            trevlo::CopyToUtf16Field(files->GetAt(0)->Path, 256, c.firstPath ? c.firstPath : "");
        }
        wxString folder = "old";
        EXPECT_EQ(node.QueryJobFolder(c.type, 7, folder), c.result);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(Paths(), c.paths);
    }

    // A task the NAS does not list, and a list query that failed.
    wxString folder = "old";
    // Task 8 is not in the list, so both types fail with OPERATION_FAILED.
    EXPECT_EQ(node.QueryJobFolder("http_ftp", 8, folder), NODE_RESULT_OPERATION_FAILED);
    EXPECT_EQ(node.QueryJobFolder("bt", 8, folder), NODE_RESULT_OPERATION_FAILED);
    // A 401 on the list query gives AUTH_FAILED. folder has kept "old" through all three failures.
    nas.ForceReply(FakeReply::Status(401), 1);
    EXPECT_EQ(node.QueryJobFolder("bt", 7, folder), NODE_RESULT_AUTH_FAILED);
    EXPECT_EQ(folder, "old");
}

// ---------------------------------------------------------------------------------------------
// Generation 3.0: the task info and the share-name list

namespace {

// Runs the node as 3.0 with session "SID-9". Every gmReq.cgi request is answered with the current
// reply, and the cached 3.0 download folder is "/cached".
struct V30FoldersFixture : FoldersFixture {
    FakeReply reply = FakeReply::Json("{}");

    void SetUp() override
    {
        FoldersFixture::SetUp();
        node.SetVersion("3.0");
        ASSERT_TRUE(node.V30().Endpoint()->SetSessionId("SID-9"));
        // The route is called on the NAS's threads and returns a copy of the fixture's reply.
        nas.Route("/cgi-bin/Pelnor/gmReq.cgi", [this](const RecordedRequest&) { return reply; });
        trevlo::CopyToUtf16Field(node.State().Locked().Configuration().V3Global.dlFolder, 256,
                                 "/cached");
    }
    // The route reads the reply, which goes before the base's NAS: its threads end first.
    void TearDown() override { nas.Stop(); }
    // Read after each call to see whether a failure ended the session.
    std::string SessionId() { return node.V30().Endpoint()->GetSessionId(); }
    // The route reads the reply under the state lock.
    void Reply(FakeReply next)
    {
        // Swapped while holding the lock the route reads under.
        auto lock = nas.LockState();
        reply = std::move(next);
    }
};

} // namespace

// One getTaskInfo request per case, carrying the task id and the session id.
TEST_F(V30FoldersFixture, JobFolderFromTheTaskInfo)
{
    struct Case {
        const char* name;
        const char* taskInfo; // the reply's "taskInfo" member; null: none
        int result;
        const char* folder; // "old": not written
    };
    const Case cases[] = {
        {"torrent: download folder and first path's folder",
         R"({"btData":{"status":1,"dlFolder":"/share/Dl","movefilefolder":"/x"},
             "fileList":[{"path":"Show/S1/ep1.mkv"}]})",
         NODE_RESULT_OK, "/share/Dl\\Show"},
        {"moved torrent (status as text), empty file list: its name",
         R"({"btData":{"status":"5 ","movefilefolder":"/share/Done","name":"Alb\u00fcm"},
             "fileList":[]})",
         NODE_RESULT_OK, "/share/Done\\Alb\u00fcm"},
        {"first file without a folder", R"({"btData":{"dlFolder":"/d","name":"n"},
             "fileList":[{"path":"a.mkv"}]})",
         NODE_RESULT_OK, "/d"},
        {"first file of another kind", R"({"btData":{"dlFolder":"/d","name":"n"},
             "fileList":[7]})",
         NODE_RESULT_OK, "/d"},
        {"file list not an array, name not a text",
         R"({"btData":{"dlFolder":"/d","name":5},"fileList":"x"})", NODE_RESULT_OK, "/d"},
        {"torrent without its folder", R"({"btData":{"status":1,"movefilefolder":"/m"}})",
         NODE_RESULT_REQUEST_FAILED, "old"},
        {"folder of another kind", R"({"btData":{"dlFolder":3}})", NODE_RESULT_REQUEST_FAILED,
         "old"},
        {"btData null", R"({"btData":null,"httpData":{"status":5,"moveFolder":"/h"}})",
         NODE_RESULT_REQUEST_FAILED, "old"},
        {"HTTP task: the cached download folder", R"({"httpData":{"status":1}})", NODE_RESULT_OK,
         "/cached"},
        {"moved HTTP task", R"({"btData":[],"httpData":{"status":5,"moveFolder":"/moved"}})",
         NODE_RESULT_OK, "/moved"},
        {"moved HTTP task without its folder", R"({"httpData":{"status":5}})", NODE_RESULT_OK, ""},
        {"no task data", R"({})", NODE_RESULT_REQUEST_FAILED, "old"},
        {"httpData of another kind", R"({"httpData":"x"})", NODE_RESULT_REQUEST_FAILED, "old"},
        {"taskInfo of another kind", R"([1])", NODE_RESULT_REQUEST_FAILED, "old"},
        {"no taskInfo", nullptr, NODE_RESULT_REQUEST_FAILED, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nas.ClearRequests();
        // taskInfo is left out of the reply entirely when the case has none.
        Reply(FakeReply::Json(std::string(R"({"result":"success")") +
                              (c.taskInfo ? std::string(R"(,"taskInfo":)") + c.taskInfo : "") +
                              "}"));
        wxString folder = "old";
        EXPECT_EQ(node.QueryJobFolder("bt", 42, folder), c.result);
        EXPECT_EQ(folder, wxString::FromUTF8(c.folder));
        const auto requests = nas.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].Param("operation"), "getTaskInfo");
        EXPECT_EQ(requests[0].Param("id"), "42");
        EXPECT_EQ(requests[0].Param("sid"), "SID-9");
    }
}

// On 3.0 only the exact "HTTP" sends type=http. Lowercase "http" and "bt" both send type=bt.
TEST_F(V30FoldersFixture, JobFolderSubFunctionAndFailures)
{
    Reply(FakeReply::Json(R"({"result":"success","taskInfo":{"httpData":{"status":1}}})"));
    const std::pair<const char*, const char*> types[] = {
        {"HTTP", "http"}, {"http", "bt"}, {"bt", "bt"}};
    for (const auto& [type, sent] : types) {
        nas.ClearRequests();
        wxString folder;
        EXPECT_EQ(node.QueryJobFolder(type, 3, folder), NODE_RESULT_OK);
        ASSERT_EQ(nas.RequestCount(), 1u);
        EXPECT_EQ(nas.Requests()[0].Param("type"), sent) << type;
    }
    // Failures are the client's alone: the session stays, nothing is logged.
    log.lines.clear();
    // A refusal, HTTP 401 and a non-JSON body all give REQUEST_FAILED here.
    const FakeReply failures[] = {FakeReply::Json(R"({"result":"failure","errCode":903})"),
                                  FakeReply::Status(401), FakeReply::Text("no json")};
    for (const FakeReply& failure : failures) {
        Reply(failure);
        wxString folder = "old";
        EXPECT_EQ(node.QueryJobFolder("HTTP", 3, folder), NODE_RESULT_REQUEST_FAILED);
        EXPECT_EQ(folder, "old");
        EXPECT_EQ(SessionId(), "SID-9");
    }
    EXPECT_TRUE(log.lines.empty());
}

// On 3.0 a successful list replaces the caller's vector instead of appending. "kept" is gone after
// success, even when no names come back.
TEST_F(V30FoldersFixture, ShareFolders)
{
    struct Case {
        const char* name;
        FakeReply reply;
        int result;
        std::vector<wxString> folders;
        const char* session;
    };
    const Case cases[] = {
        {"names",
         FakeReply::Json(R"({"result":"success","shareName":["Public","M\u00e9dia"]})"),
         NODE_RESULT_OK,
         {"Public", wxString::FromUTF8("M\xC3\xA9"
                                       "dia")},
         "SID-9"},
        {"no names", FakeReply::Json(R"({"result":"success"})"), NODE_RESULT_OK, {}, "SID-9"},
        {"names of another kind",
         FakeReply::Json(R"({"result":"success","shareName":"x"})"),
         NODE_RESULT_OPERATION_FAILED,
         {"kept"},
         "SID-9"},
        {"refused",
         FakeReply::Json(R"({"result":"failure","shareName":["X"]})"),
         NODE_RESULT_OPERATION_FAILED,
         {"kept"},
         "SID-9"},
        {"401 ends the session",
         FakeReply::Status(401),
         NODE_RESULT_OPERATION_FAILED,
         {"kept"},
         ""},
        {"cut off in the list",
         FakeReply::Json(R"({"result":"success","shareName":["Public","Me)"),
         NODE_RESULT_OPERATION_FAILED,
         {"kept"},
         "SID-9"},
        {"nested too deep",
         FakeReply::Json(R"({"result":"success","shareName":["Public",)" + std::string(64, '[') +
                         std::string(64, ']') + "]}"),
         NODE_RESULT_OPERATION_FAILED,
         {"kept"},
         "SID-9"},
        {"a name past what a reader keeps of a text",
         FakeReply::Json(R"({"result":"success","shareName":[")" + std::string(20000, 'n') +
                         R"("]})"),
         NODE_RESULT_OK,
         {wxString(std::string(16384, 'n'))},
         "SID-9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The session is set again before each case because the 401 case clears it.
        ASSERT_TRUE(node.V30().Endpoint()->SetSessionId("SID-9"));
        nas.ClearRequests();
        Reply(c.reply);
        std::vector<wxString> folders{"kept"};
        int err = 0;
        EXPECT_EQ(node.GetShareFolder(folders, &err), c.result);
        // err stays 0 in every case, refusals included.
        EXPECT_EQ(err, 0);
        EXPECT_EQ(folders, c.folders);
        EXPECT_EQ(SessionId(), c.session);
        ASSERT_EQ(nas.RequestCount(), 1u);
        EXPECT_EQ(nas.Requests()[0].Param("operation"), "getFolderList");
    }
    EXPECT_TRUE(log.lines.empty());
}
