// RSS download filters: the 2.0 list reader against a byte golden of the record, the list read
// of both generations into the node's cache (kept whenever a read fails), the exact request of
// every change, how answers become node results, and the node array's mapping.
#include <gtest/gtest.h>

#include "TrevloServer/Node/SvrNodeBaseArray.h"
#include "TrevloServer/Protocol30/FunctionNodeBaseV30.h"
#include "TrevloServer/Xml/RSSJobListXml.h"
#include "tests/fakenas/FakeNas.h"
#include "tests/node/NodeTestSupport.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using trevlo::fakenas::FakeNas;
using trevlo::fakenas::FakeReply;
using trevlo::fakenas::RecordedRequest;
using Bytes = std::vector<uint8_t>;

constexpr char kJobCgi[] = "/cgi-bin/Pelnor/GM_RSS_Job.cgi";
constexpr char kV30Cgi[] = "/cgi-bin/Pelnor/gmReq.cgi";
// Holds '+', '/' and '=', so 2.0 requests carry it as kSession2Encoded. TakeLog rejects any log
// line containing "S2".
constexpr char kSession2[] = "S2+/=";
constexpr char kSession2Encoded[] = "S2%2B%2F%3D";
constexpr char kSession3[] = "S30abc";

// ---------------------------------------------------------------------------------------------
// The golden: one filter record written byte by byte at the offsets the clients read.

void PutU32(Bytes& b, size_t at, uint32_t v)
{
    // Writes little-endian. PutU32(b, 0, 5) gives 05 00 00 00, and 0xFFFFFFFF gives four FF bytes.
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutText(Bytes& b, size_t at, const std::u16string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        b[at + 2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
        b[at + 2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
}

Bytes GoldenJob()
{
    // Starts from 6744 zero bytes, which RecordBytes must match as sizeof the record. Any field
    // left unwritten stays zero, which is what a parsed record must hold for an absent element.
    Bytes b(6744, 0);
    PutU32(b, 0, 5);
    // The texts at 4, 516 and 1028 lie 512 bytes apart, which is 256 UTF-16 units each. That
    // matches the 255-unit cut plus terminator tested further down.
    PutText(b, 4, u"News & more");
    PutText(b, 516, u"x264");
    PutText(b, 1028, u"cam");
    PutText(b, 1540, u"http://f/r?x=1&y=2");
    // Quality 2 and Interval 12 are stored as 32-bit values at consecutive offsets, matching
    // <Quality> and <Interval> in GoldenJobXml.
    PutU32(b, 5708, 2);
    PutU32(b, 5712, 12);
    PutText(b, 5716, u"2024-01-02 03:04");
    // Enable_Episode is one byte, 1 for "true". Byte 6229 stays zero and the episode text starts
    // at 6230.
    b[6228] = 1;
    // The é is one UTF-16 unit, 0x00E9, stored as E9 00. The XML supplies it as the two UTF-8
    // bytes C3 A9.
    PutText(b, 6230, u"S01E02\u00e9");
    return b;
}

// Copies the record's raw bytes, padding included, so one comparison checks layout and values
// together.
Bytes RecordBytes(const tagRSSJobInfo& record)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    return Bytes(p, p + sizeof(record));
}

// The defaults give a success head with code 0. Callers close the root element themselves: JobList
// after a list, CgiResult right away.
std::string Head(const char* result = "success", int code = 0, const char* message = "")
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Gathermill><Version>2.0"
                       "</Version><Result>") +
           result + "</Result><Errcode>" + std::to_string(code) + "</Errcode><Errmsg>" + message +
           "</Errmsg>";
}

std::string GoldenJobXml()
{
    // The ampersands arrive as &amp;, and the reader must turn them back into '&' to match the
    // golden.
    return "<RSS_Job><ID>5</ID><Name>News &amp; more</Name><Filter>x264</Filter>"
           "<Exclusion_Filter>cam</Exclusion_Filter><URL_Applied>http://f/r?x=1&amp;y=2"
           "</URL_Applied><Quality>2</Quality><Interval>12</Interval><Last_Check>2024-01-02 "
           "03:04</Last_Check><Enable_Episode>true</Enable_Episode><Episode>S01E02\xC3\xA9"
           "</Episode></RSS_Job>";
}

std::string JobList(const std::string& jobs)
{
    return Head() + "<RSS_Job_List>" + jobs + "</RSS_Job_List></Gathermill>";
}

// This is the same filter as the 3.0 JSON gives it: every number and the episode switch as
// strings, and é as a JSON escape. Read on 3.0, it must produce the same bytes as the 2.0 XML.
const char kGoldenJobJson[] =
    R"({"id":"5","name":"News & more","filter":"x264","exclusionFilter":"cam",)"
    R"("urlApplied":"http://f/r?x=1&y=2","quality":"2","interval":"12",)"
    R"("lastCheck":"2024-01-02 03:04","enableEpisode":"1","episode":"S01E02\u00e9"})";

TEST(RSSJobListXmlTest, ReadsFiltersIntoRecordsByteForByte)
{
    RSSJobListXml reply;
    // The second job has only ID -1, so its record is FF FF FF FF followed by zeros.
    ASSERT_EQ(reply.Parse(JobList(GoldenJobXml() + "<RSS_Job><ID>-1</ID></RSS_Job>").c_str()), 1);
    ASSERT_EQ(reply.GetCount(), 2);
    EXPECT_EQ(RecordBytes(*reply.GetAt(0)), GoldenJob());
    Bytes second(6744, 0);
    PutU32(second, 0, 0xFFFFFFFF);
    EXPECT_EQ(RecordBytes(*reply.GetAt(1)), second);

    struct Case {
        const char* rule;
        std::string body;
        int ret;
        int count;
    };
    // Parse returns 1 for any readable reply, refused or not, and -1 when no reply can be read.
    const Case cases[] = {
        {"a refused head reads no filter",
         Head("failure", 903, "x") + "<RSS_Job_List>" + GoldenJobXml() +
             "</RSS_Job_List></Gathermill>",
         1, 0},
        {"success without a list is an empty list", Head() + "</Gathermill>", 1, 0},
        {"another root is no reply", "<html><body/></html>", -1, 0},
        {"a cut reply is no reply", JobList(GoldenJobXml()).substr(0, 200), -1, 0},
    };
    // The same reader is reused after holding two records. Each count of 0 therefore shows that
    // every Parse drops the records of the one before.
    for (const Case& c : cases) {
        EXPECT_EQ(reply.Parse(c.body.c_str()), c.ret) << c.rule;
        EXPECT_EQ(reply.GetCount(), c.count) << c.rule;
    }
}

TEST(RSSJobListXmlTest, EpisodeSwitchAndLongTexts)
{
    // Only "TRUE", "true" and "1" set the byte. "yes", "0", an empty element and an absent one all
    // leave 0.
    const std::pair<std::string, uint8_t> switches[] = {
        {"<Enable_Episode>TRUE</Enable_Episode>", 1},
        {"<Enable_Episode>true</Enable_Episode>", 1},
        {"<Enable_Episode>1</Enable_Episode>", 1},
        {"<Enable_Episode>yes</Enable_Episode>", 0},
        {"<Enable_Episode>0</Enable_Episode>", 0},
        {"<Enable_Episode></Enable_Episode>", 0},
        {"", 0}};
    for (const auto& [element, expected] : switches) {
        RSSJobListXml reply;
        ASSERT_EQ(reply.Parse(JobList("<RSS_Job>" + element + "</RSS_Job>").c_str()), 1);
        ASSERT_EQ(reply.GetCount(), 1);
        EXPECT_EQ(reply.GetAt(0)->Enable_Episode, expected) << element;
    }
    // A name longer than its field is cut and terminated; the next field is untouched.
    RSSJobListXml reply;
    ASSERT_EQ(reply.Parse(JobList("<RSS_Job><Name>" + std::string(300, 'n') +
                                  "</Name><Filter>f</Filter></RSS_Job>")
                              .c_str()),
              1);
    // 300 characters become 255 plus a terminator, and Filter, read after it, still holds "f".
    EXPECT_EQ(std::u16string(reply.GetAt(0)->Name), std::u16string(255, u'n'));
    EXPECT_EQ(std::u16string(reply.GetAt(0)->Filter), u"f");

    // A keyword whose last character that would fit needs two units is cut before it, never
    // between them.
    RSSJobListXml emoji;
    // 254 'k' plus a four-byte UTF-8 character that needs two UTF-16 units would take 256 units,
    // one over the 255 that fit. The whole character is dropped and the 254 'k' remain.
    ASSERT_EQ(emoji.Parse(JobList("<RSS_Job><Filter>" + std::string(254, 'k') +
                                  "\xF0\x9F\x93\xBA</Filter></RSS_Job>")
                              .c_str()),
              1);
    EXPECT_EQ(std::u16string(emoji.GetAt(0)->Filter), std::u16string(254, u'k'));
}

// ---------------------------------------------------------------------------------------------
// Against a test NAS

std::string CgiResult(const char* result, int code, const char* message)
{
    return Head(result, code, message) + "</Gathermill>";
}

const wxString kName = "A&B=C d";
const wxString kFilter = "x264 & 720p";
const wxString kExclusion = "cam=1";
const wxString kFeed = "http://f/r?x=1&y=2";
const wxString kEpisode = "S01E02&x";
// Quality 2, interval 12 and the episode switch 1, as they appear in kFormEncoded.
const RssJobValues kJob{kName, kFilter, kExclusion, kFeed, 2, 12, 1, kEpisode};
constexpr char kNameEncoded[] = "A%26B%3DC%20d";
// The 2.0 form shared by add and update. Update inserts id=5 before it.
const std::string kFormEncoded = "name=A%26B%3DC%20d&filter=x264%20%26%20720p&exclusion=cam%3D1"
                                 "&url_applied=http%3A%2F%2Ff%2Fr%3Fx%3D1%26y%3D2&quality=2"
                                 "&interval=12&enable_episode=1&episode=S01E02%26x";

class RssFiltersNode : public testing::Test {
protected:
    void SetUp() override
    {
        nas.Route(kJobCgi, [](const RecordedRequest& r) {
            if (r.Param("todo") == "get_job_list")
                return FakeReply::Text(JobList(GoldenJobXml()), "text/xml");
            return FakeReply::Text(CgiResult("success", 0, ""), "text/xml");
        });
        nas.Route(kV30Cgi, [](const RecordedRequest& r) {
            // The 3.0 route chooses its answer by the operation parameter in the same way.
            if (r.Param("operation") == "getRssJobList")
                return FakeReply::Json(std::string(R"({"result":"success","rssJobList":[)") +
                                       kGoldenJobJson + "]}");
            return FakeReply::Json(R"({"result":"success"})");
        });
        ASSERT_TRUE(nas.Start());
        node = std::make_shared<CSvrNodeBase>();
        Prepare(*node);
    }

    // SetUp and the array test both use this, since the array creates its own node, which needs
    // the same port, session ids and log sink.
    void Prepare(CSvrNodeBase& n)
    {
        n.SetConnectionInfo("127.0.0.1", "admin", "secret", nas.Port(), 0);
        n.State().SetSessionId(kSession2);
        n.V30().Endpoint()->SetSessionId(kSession3);
        n.SetLogCallback(&trevlo::test::LogSink::Write, &log);
    }

    std::string HostLine() const
    {
        return "Host: 127.0.0.1:" + std::to_string(nas.Port()) + "\r\n";
    }
    std::string LegacyGet(const std::string& query) const
    {
        return std::string("GET ") + kJobCgi + "?" + query + "&sid=" + kSession2Encoded +
               "&ver=2.0 HTTP/1.1\r\nUser-Agent: Trevlo2\r\n" + HostLine() +
               "Connection: Keep-Alive\r\n\r\n";
    }
    std::string V30Get(const std::string& params) const
    {
        return std::string("GET ") + kV30Cgi + "?subfun=rss&ver=3.0&sid=" + kSession3 +
               "&operation=" + params + " HTTP/1.1\r\nUser-Agent: Trevlo3\r\n" + HostLine() +
               "Connection: Keep-Alive\r\n\r\n";
    }
    std::string Prefix() const { return "[127.0.0.1:" + std::to_string(nas.Port()) + "] "; }

    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> out = log.Take();
        for (const std::string& line : out) {
            EXPECT_EQ(line.find("S2"), std::string::npos) << line;
            EXPECT_EQ(line.find(kSession3), std::string::npos) << line;
        }
        return out;
    }

    std::vector<Bytes> Cache()
    {
        // Each call takes the lock for as long as it reads and converts the records.
        const auto caches = node->State().Locked();
        std::vector<Bytes> out;
        for (int i = 0; i < caches.Filters().GetCount(); ++i)
            out.push_back(RecordBytes(*caches.Filters().GetAt(i)));
        return out;
    }

    FakeNas nas;
    trevlo::test::LogSink log;
    std::shared_ptr<CSvrNodeBase> node;
};

TEST_F(RssFiltersNode, ListReadFillsTheCacheOnBothGenerations)
{
    const struct {
        const char* version;
        std::string request;
    } cases[] = {
        {"2.0", LegacyGet("todo=get_job_list")},
        {"3.0", V30Get("getRssJobList&type=bt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        {
            // A longer stale list, to see it shrink to the NAS's.
            const auto caches = node->State().Locked();
            // Three stale entries: after a read, exactly one golden record must remain, so the
            // read replaces the list rather than overlaying it.
            caches.Filters().SetCount(3);
        }
        node->SetVersion(c.version);
        nas.ClearRequests();
        int err = -1;
        EXPECT_EQ(node->QueryRSSManager(&err), NODE_RESULT_OK);
        EXPECT_EQ(err, -1);
        ASSERT_EQ(nas.RequestCount(), 1u);
        EXPECT_EQ(nas.Requests()[0].raw, c.request);
        EXPECT_EQ(Cache(), std::vector<Bytes>{GoldenJob()});
        EXPECT_EQ(TakeLog(), std::vector<std::string>{});
    }
}

TEST_F(RssFiltersNode, AFailedListReadKeepsTheCacheAndReportsFailure)
{
    struct Case {
        const char* rule;
        const char* version;
        FakeReply reply;
        int result;
        int err;
        std::string log;
    };
    // The log label differs from the method called, QueryRSSManager; the expected lines use it as
    // it stands.
    const std::string op = "CSvrNodeBase::QueryRSSDownloaderList:";
    // On a list read, 2.0 code 903 gives AUTH_FAILED, unlike on changes. The 2.0 HTTP 500 line has
    // two spaces before "Check". Every 3.0 failure gives OPERATION_FAILED, leaves err untouched
    // and logs only "Operation FAIL".
    const Case cases[] = {
        {"2.0 expired session", "2.0", FakeReply::Text(CgiResult("failure", 903, "Expired")),
         NODE_RESULT_AUTH_FAILED, 903, op + " Check xml result failed[Expired]"},
        {"2.0 refused", "2.0", FakeReply::Text(CgiResult("failure", 12, "No")),
         NODE_RESULT_OPERATION_FAILED, 12, op + " Check xml result failed[No]"},
        {"2.0 HTTP 401", "2.0", FakeReply::Status(401), NODE_RESULT_AUTH_FAILED, -1,
         op + " Check http status - Auth failed"},
        {"2.0 HTTP 500", "2.0", FakeReply::Status(500), NODE_RESULT_REQUEST_FAILED, -1,
         op + "  Check http status - not OK [500]"},
        {"2.0 empty body", "2.0", FakeReply::Text(""), NODE_RESULT_OPERATION_FAILED, -1,
         op + " No readable reply"},
        {"2.0 HTML body", "2.0", FakeReply::Text("<html><p>x</p></html>", "text/html"),
         NODE_RESULT_OPERATION_FAILED, -1, op + " No readable reply"},
        {"3.0 refused", "3.0", FakeReply::Json(R"({"result":"fail","errCode":12})"),
         NODE_RESULT_OPERATION_FAILED, -1, "Operation FAIL"},
        {"3.0 HTTP 401", "3.0", FakeReply::Status(401), NODE_RESULT_OPERATION_FAILED, -1,
         "Operation FAIL"},
        {"3.0 empty body", "3.0", FakeReply::Json(""), NODE_RESULT_OPERATION_FAILED, -1,
         "Operation FAIL"},
        {"3.0 list of the wrong shape", "3.0",
         FakeReply::Json(R"({"result":"success","rssJobList":"none"})"),
         NODE_RESULT_OPERATION_FAILED, -1, "Operation FAIL"},
    };
    node->SetVersion("2.0");
    // A successful read first fills the cache with the golden record, so each failure below can be
    // shown to leave it intact.
    ASSERT_EQ(node->QueryRSSManager(nullptr), NODE_RESULT_OK);
    const std::vector<Bytes> cached = Cache();
    ASSERT_EQ(cached.size(), 1u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        node->SetVersion(c.version);
        // Restored each round because a 3.0 401 empties it.
        node->V30().Endpoint()->SetSessionId(kSession3);
        nas.ForceReply(c.reply, 1);
        int err = -1;
        EXPECT_EQ(node->QueryRSSManager(&err), c.result);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(TakeLog(), std::vector<std::string>{Prefix() + c.log});
        EXPECT_EQ(Cache(), cached);
    }
    // Another generation has no filters: refused without a request.
    nas.ClearRequests();
    // A generation with no filters is refused without a request and leaves the cache untouched.
    node->SetVersion("1.0");
    EXPECT_EQ(node->QueryRSSManager(nullptr), NODE_RESULT_REQUEST_FAILED);
    EXPECT_EQ(nas.RequestCount(), 0u);
    EXPECT_EQ(Cache(), cached);
}

TEST_F(RssFiltersNode, EachChangeSendsItsRequestWithEveryTextEncodedOnce)
{
    struct Case {
        const char* name;
        const char* version;
        std::function<int(CSvrNodeBase&, int*)> run;
        std::string request;
    };
    // 3.0 sends name and url_applied first and the other values after them. The interval gains an
    // "h" (12 becomes 12h), and episode precedes enable_episode.
    const std::string v3Values = "name=A%26B%3DC%20d&url_applied=http%3A%2F%2Ff%2Fr%3Fx%3D1%26"
                                 "y%3D2";
    const std::string v3Rest = "&filter=x264%20%26%20720p&exclusion=cam%3D1&quality=2"
                               "&interval=12h&episode=S01E02%26x&enable_episode=1";
    // Among these cases, the 3.0 update puts id=5 between the two groups, the 2.0 delete sends -3
    // unchanged, and renaming exists only as a 2.0 call.
    const Case cases[] = {
        {"add 2.0", "2.0", [](CSvrNodeBase& n, int* e) { return n.AddRSSFilter(kJob, e); },
         LegacyGet("todo=add&" + kFormEncoded)},
        {"add 3.0", "3.0", [](CSvrNodeBase& n, int* e) { return n.AddRSSFilter(kJob, e); },
         V30Get("addRssJob&type=bt&" + v3Values + v3Rest)},
        {"update 2.0", "2.0",
         [](CSvrNodeBase& n, int* e) { return n.UpdateRSSFilterSettings(5, kJob, e); },
         LegacyGet("todo=update&id=5&" + kFormEncoded)},
        {"update 3.0: the id after the feed", "3.0",
         [](CSvrNodeBase& n, int* e) { return n.UpdateRSSFilterSettings(5, kJob, e); },
         V30Get("updateRssJob&type=bt&" + v3Values + "&id=5" + v3Rest)},
        {"delete 2.0", "2.0",
         [](CSvrNodeBase& n, int* e) { return n.V20().DeleteRSSFilter(-3, e); },
         LegacyGet("todo=delete&id=-3")},
        {"delete 3.0", "3.0",
         [](CSvrNodeBase& n, int*) { return n.V30().DeleteRSSFilter(5, nullptr); },
         V30Get("delRssJob&type=bt&id=5")},
        {"rename 2.0", "2.0",
         [](CSvrNodeBase& n, int* e) { return n.V20().UpdateRSSFilterName(5, kName, e); },
         LegacyGet(std::string("todo=update&id=5&name=") + kNameEncoded)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        node->SetVersion(c.version);
        nas.ClearRequests();
        int err = -1;
        EXPECT_EQ(c.run(*node, &err), NODE_RESULT_OK);
        EXPECT_EQ(err, -1);
        const auto requests = nas.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].raw, c.request);
        // What the NAS decoded is the text the user typed.
        if (requests[0].HasParam("name")) {
            EXPECT_EQ(requests[0].Param("name"), kName.utf8_string());
        }
    }
    // None of the successful changes wrote a log line.
    EXPECT_EQ(TakeLog(), std::vector<std::string>{});
    nas.ClearRequests();
    // Adding and updating on 1.0 or an empty version are refused with no request.
    for (const char* version : {"1.0", ""}) {
        node->SetVersion(version);
        EXPECT_EQ(node->AddRSSFilter(kJob, nullptr), NODE_RESULT_REQUEST_FAILED);
        EXPECT_EQ(node->UpdateRSSFilterSettings(5, kJob, nullptr), NODE_RESULT_REQUEST_FAILED);
    }
    EXPECT_EQ(nas.RequestCount(), 0u);
}

TEST_F(RssFiltersNode, ChangeAnswersBecomeNodeResults)
{
    struct Op {
        const char* name;
        std::function<int(CSvrNodeBase&, int*)> run;
    };
    const Op ops[] = {
        {"AddRSSJobItem", [](CSvrNodeBase& n, int* e) { return n.AddRSSFilter(kJob, e); }},
        {"UpdateRSSJobItemSetting",
         [](CSvrNodeBase& n, int* e) { return n.UpdateRSSFilterSettings(5, kJob, e); }},
        {"DeleteRSSJobItem",
         [](CSvrNodeBase& n, int* e) {
             // Delete is called through the generation objects, so the case picks one by the
             // node's version.
             return n.GetVersion() == "2.0" ? n.V20().DeleteRSSFilter(5, e)
                                            : n.V30().DeleteRSSFilter(5, nullptr);
         }},
    };
    struct Answer {
        const char* rule;
        FakeReply reply;
        int result;
        int err;
        const char* log;
    };
    // For changes, a 2.0 code 903 gives OPERATION_FAILED with err 903. HTTP 500 logs two spaces
    // before "Check".
    const Answer legacy[] = {
        {"refused", FakeReply::Text(CgiResult("failure", 12, "Bad")), NODE_RESULT_OPERATION_FAILED,
         12, " Check xml result failed[Bad]"},
        {"903 is no credentials failure here", FakeReply::Text(CgiResult("failure", 903, "E")),
         NODE_RESULT_OPERATION_FAILED, 903, " Check xml result failed[E]"},
        {"HTTP 401", FakeReply::Status(401), NODE_RESULT_AUTH_FAILED, -1,
         " Check http status - Auth failed"},
        {"HTTP 500", FakeReply::Status(500), NODE_RESULT_REQUEST_FAILED, -1,
         "  Check http status - not OK [500]"},
        {"empty body", FakeReply::Text(""), NODE_RESULT_OPERATION_FAILED, -1, " No readable reply"},
        {"HTML body", FakeReply::Text("<html></html>", "text/html"), NODE_RESULT_OPERATION_FAILED,
         -1, " No readable reply"},
    };
    // Every 3.0 change failure gives OPERATION_FAILED, and every operation logs the same
    // "Operation FAIL" line.
    const Answer v30[] = {
        {"refused", FakeReply::Json(R"({"result":"fail","errCode":12})"),
         NODE_RESULT_OPERATION_FAILED, -1, ""},
        {"HTTP 401 ends the session", FakeReply::Status(401), NODE_RESULT_OPERATION_FAILED, -1, ""},
        {"empty body", FakeReply::Json(""), NODE_RESULT_OPERATION_FAILED, -1, ""},
    };
    for (const Op& op : ops) {
        node->SetVersion("2.0");
        for (const Answer& a : legacy) {
            SCOPED_TRACE(std::string(op.name) + " 2.0: " + a.rule);
            nas.ForceReply(a.reply, 1);
            int err = -1;
            EXPECT_EQ(op.run(*node, &err), a.result);
            EXPECT_EQ(err, a.err);
            EXPECT_EQ(TakeLog(), std::vector<std::string>{Prefix() + "CSvrNodeBase::" + op.name +
                                                          ":" + a.log});
        }
        node->SetVersion("3.0");
        for (const Answer& a : v30) {
            SCOPED_TRACE(std::string(op.name) + " 3.0: " + a.rule);
            node->V30().Endpoint()->SetSessionId(kSession3);
            nas.ForceReply(a.reply, 1);
            EXPECT_EQ(op.run(*node, nullptr), a.result);
            // The session id is emptied exactly when the forced reply was a 401.
            EXPECT_EQ(node->V30().Endpoint()->GetSessionId().empty(), a.reply.status == 401);
            EXPECT_EQ(TakeLog(), std::vector<std::string>{Prefix() + "Operation FAIL"});
        }
    }
}

TEST_F(RssFiltersNode, ArrayWrappersMapNodeResults)
{
    CSvrNodeBaseArray array;
    int code = -1;
    // AddServer must return 0 here; the code out-parameter is not checked.
    ASSERT_EQ(array.AddServer("127.0.0.1", nas.Port(), "admin", "secret", 0, code,
                              &trevlo::test::LogSink::Write, &log, 0, 1),
              0);
    CSvrNodeBase& n = *array.GetAt(0);
    // Prepare gives the array's node the same port, session ids and log sink as the fixture's own
    // node.
    Prepare(n);

    struct Case {
        const char* rule;
        const char* version;
        std::function<void()> arrange;
        std::function<int(int*)> run;
        int result;
        int err;
        size_t requests;
    };
    // Each factory captures the array by reference and the index by value, so the node is looked
    // up when the case runs. Indexes 4 and -1 name no node.
    const auto query = [&array](int index) {
        return [&array, index](int* e) { return array.QueryRSSManager(array.GetAt(index), e); };
    };
    const auto rename = [&array](int index) {
        return [&array, index](int* e) {
            return array.UpdateRSSFilterName(array.GetAt(index), 5, kName, e);
        };
    };
    // The reply is captured by value, so each arrange closure owns its copy after the temporary is
    // gone.
    const auto force = [this](FakeReply reply) {
        return [this, reply] { nas.ForceReply(reply, 1); };
    };
    const auto nothing = [] {};
    // The mapping checked: node OK gives SVR_RESULT_OK; 2.0 list 903 and rename 401 give
    // AUTH_FAILED; refusals give OPERATION_FAILED with err copied; HTTP 500 gives DISCONNECTED. An
    // unsupported generation, or an index with no node, gives DISCONNECTED with no request.
    const Case cases[] = {
        {"list read", "2.0", nothing, query(0), SVR_RESULT_OK, -1, 1},
        {"list 903", "2.0", force(FakeReply::Text(CgiResult("failure", 903, "E"))), query(0),
         SVR_RESULT_AUTH_FAILED, 903, 1},
        {"list refused", "2.0", force(FakeReply::Text(CgiResult("failure", 12, "E"))), query(0),
         SVR_RESULT_OPERATION_FAILED, 12, 1},
        {"list HTTP 500", "2.0", force(FakeReply::Status(500)), query(0), SVR_RESULT_DISCONNECTED,
         -1, 1},
        {"list 3.0", "3.0", nothing, query(0), SVR_RESULT_OK, -1, 1},
        {"list on 1.0", "1.0", nothing, query(0), SVR_RESULT_DISCONNECTED, -1, 0},
        {"list of no node", "2.0", nothing, query(4), SVR_RESULT_DISCONNECTED, -1, 0},
        {"rename", "2.0", nothing, rename(0), SVR_RESULT_OK, -1, 1},
        {"rename HTTP 401", "2.0", force(FakeReply::Status(401)), rename(0), SVR_RESULT_AUTH_FAILED,
         -1, 1},
        {"rename refused", "2.0", force(FakeReply::Text(CgiResult("failure", 903, "E"))), rename(0),
         SVR_RESULT_OPERATION_FAILED, 903, 1},
        {"rename on 3.0", "3.0", nothing, rename(0), SVR_RESULT_DISCONNECTED, -1, 0},
        {"rename of no node", "2.0", nothing, rename(-1), SVR_RESULT_DISCONNECTED, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        n.SetVersion(c.version);
        nas.ClearRequests();
        c.arrange();
        int err = -1;
        EXPECT_EQ(c.run(&err), c.result);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(nas.RequestCount(), c.requests);
        // Stops a forced reply that a case did not use from answering the next case's request.
        nas.ClearForcedReply();
    }
}

} // namespace
