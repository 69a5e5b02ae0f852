// Reading and writing the download service's settings against the test NAS: the request each
// write sends for its generation, how typed numbers and texts reach the query, which answers
// count as a confirmed write, and the settings record handed out for a client.
#include <gtest/gtest.h>

#include "TrevloServer/Node/SvrNodeBase.h"
#include "TrevloServer/Protocol30/FunctionNodeBaseV30.h"
#include "tests/fakenas/FakeNas.h"
#include "tests/node/NodeTestSupport.h"

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

using trevlo::fakenas::FakeNas;
using trevlo::fakenas::FakeReply;
using trevlo::fakenas::RecordedRequest;
using trevlo::test::LogSink;

// The basic-auth token the node is given; TearDown fails if any log line contains it.
constexpr char kToken[] = "YWRtaW46c2VjcmV0";
// The session id holds '+', '/' and '=', which must reach the query percent-encoded;
// kEncodedSession is that encoded form, and TearDown also rejects log lines containing its first
// six characters.
constexpr char kSession[] = "S3cr3t+Sid/=";
constexpr char kEncodedSession[] = "S3cr3t%2BSid%2F%3D";
// The 0.0-1.0 writes and reads use the first path, 2.0 the second, and the 3.0 command the third.
constexpr char kV1Path[] = "/cgi-bin/Pelnor/DL_Config_bt.cgi";
constexpr char kV2Path[] = "/cgi-bin/Pelnor/GM_Config_bt.cgi";
constexpr char kV3Path[] = "/cgi-bin/Pelnor/gmReq.cgi";

// Opens a reply up to Errmsg without closing the root, so a body can follow before </Gathermill>;
// Result and Errcode decide whether the node counts a write as confirmed.
std::string Head(const char* result = "success", const char* code = "0", const char* msg = "")
{
    return std::string("<?xml version=\"1.0\"?><Gathermill><Version>2.0</Version><Result>") +
           result + "</Result><Errcode>" + code + "</Errcode><Errmsg>" + msg + "</Errmsg>";
}

std::string Confirm(const char* result = "success", const char* code = "0", const char* msg = "")
{
    return Head(result, code, msg) + "</Gathermill>";
}

// A 0.0-1.0 configuration reply; QuerySettings must turn its Enable, Max_Running and port start
// into the 96-byte record.
std::string V1Configuration(int maxRunning)
{
    return Head() + "<Configuration><Enable>TRUE</Enable><Max_Running>" +
           std::to_string(maxRunning) +
           "</Max_Running><Port_Range><Port_Range_From>6881</Port_Range_From></Port_Range>"
           "</Configuration></Gathermill>";
}

ScheduleSetting KeyNumberedSchedule()
{
    // Each value is the argument key it arrives under.
    return {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
}

class SettingsTest : public testing::Test {
protected:
    // All three paths answer with the one shared reply, which Answer swaps per case. The NAS
    // starts before SetConnectionInfo because the node needs its port, and the default reply is a
    // plain confirmation.
    void SetUp() override
    {
        for (const char* path : {kV1Path, kV2Path, kV3Path})
            nas.Route(path, [this](const RecordedRequest&) {
                std::lock_guard lock(replyMutex);
                return reply;
            });
        ASSERT_TRUE(nas.Start());
        node.SetConnectionInfo("127.0.0.1", "admin", "secret", nas.Port(), 0);
        node.State().SetAuthToken(kToken);
        node.State().SetSessionId(kSession);
        node.SetLogCallback(&LogSink::Write, &log);
        Answer(FakeReply::Text(Confirm(), "text/xml"));
    }

    void TearDown() override
    {
        // The routes read the reply under its lock, both of which go before the NAS.
        nas.Stop();
        std::lock_guard lock(log.m);
        // Neither the token nor the session id may appear in any log line of any test.
        for (const wxString& line : log.lines) {
            EXPECT_EQ(line.Find(kToken), wxNOT_FOUND) << line;
            EXPECT_EQ(line.Find("S3cr3t"), wxNOT_FOUND) << line;
        }
    }

    void Answer(FakeReply next)
    {
        std::lock_guard lock(replyMutex);
        reply = std::move(next);
    }

    std::string Line(const std::string& text) const
    {
        return "[127.0.0.1:" + std::to_string(nas.Port()) + "] " + text;
    }

    // Hands back the lines logged since the last call, so each case checks only its own.
    std::vector<std::string> TakeLog() { return log.Take(); }

    // The whole request of the generations 0.0-2.0 pattern for a request line.
    std::string Request(const std::string& line, bool basicAuth) const
    {
        // Basic auth is sent for 0.0-1.0 only; callers pass c.version[0] != '2' to choose it, and
        // 2.0 requests carry the sid in their query instead.
        return line + "\r\nUser-Agent: Trevlo2\r\nHost: 127.0.0.1:" + std::to_string(nas.Port()) +
               "\r\nConnection: Keep-Alive\r\n" +
               (basicAuth ? std::string("Authorization: Basic ") + kToken + "\r\n" : "") + "\r\n";
    }

    FakeNas nas;
    CSvrNodeBase node;
    LogSink log;
    // Guards reply, which the routes read and Answer replaces.
    std::mutex replyMutex;
    FakeReply reply;
};

// One write per generation: run calls the node and reports the error code through its pointer, and
// requestLine is the exact first line expected on the wire.
struct WriteCase {
    const char* rule;
    const char* version;
    std::function<int(CSvrNodeBase&, int*)> run;
    std::string requestLine;
};

const std::string kV1Line = "GET /cgi-bin/Pelnor/DL_Config_bt.cgi?todo=set&";
const std::string kV2Line = "GET /cgi-bin/Pelnor/GM_Config_bt.cgi?todo=set&type=";
const std::string kV2Tail = std::string("&sid=") + kEncodedSession + "&ver=2.0 HTTP/1.1";

// Each field holds a distinct number, so kBTQuery shows which key every field is sent under; ratio
// 1.5 also shows the two-decimal form.
CNodeProtocolV20::BTSetting KeyNumberedBT()
{
    CNodeProtocolV20::BTSetting s;
    s.maxNum = "11";
    s.ratio = "1.5";
    s.moveFile = 36;
    s.dlFolder = "37";
    s.moveFolder = "38";
    s.upnpPortForward = 15;
    s.portFrom = "16";
    s.portTo = "17";
    s.maxUpRate = "13";
    s.maxDownRate = "12";
    s.torrentUploadRate = "48";
    s.maxConn = "39";
    s.torrentMaxConn = "40";
    s.torrentMaxUp = "41";
    s.dht = 32;
    s.encrypt = 19;
    s.dhtPort = "42";
    return s;
}

// The store and load torrent keys go out empty in these cases.
const std::string kBTQuery = "maxnum=11&ratio=1.50&movefile=36&dl_folder=37&movefilefolder=38"
                             "&storetorrent=&storetorrentfolder=&loadtorrent=&loadtorrentfolder="
                             "&upnpportforward=15&portfrom=16&portto=17&maxuprate=13"
                             "&maxdownrate=12&torrentuploadrate=48&maxconn=39&torrentmaxconn=40"
                             "&torrentmaxup=41&dht=32&encrypt=19&dht_port=42";

} // namespace

TEST_F(SettingsTest, EachWriteSendsItsGenerationsRequest)
{
    // 4294967295 is the largest u32; the writes send it as -1, its signed 32-bit value.
    const uint32_t kMax = 4294967295u;
    const ScheduleSetting maxSchedule{kMax, kMax, kMax, kMax, kMax, kMax,
                                      kMax, kMax, kMax, kMax, kMax};
    const WriteCase cases[] = {
        {"0.0: typed numbers by their leading integer, u32 as signed", "0.0",
         [](CSvrNodeBase& n, int* e) {
             // Typed numbers go by their leading integer: "25 abc" is 25, "" and "abc" are 0, "
             // +6881" is 6881; the last argument, u32 max, goes out as upnpportforward=-1.
             return n.SetV0Settings("25 abc", "", "-1", " +6881", "abc", 4294967295u, e);
         },
         kV1Line + "maxnum=25&maxdownrate=0&maxuprate=-1&portfrom=6881&portto=0"
                   "&upnpportforward=-1 HTTP/1.1"},
        {"0.5: the share time in place of the ports", "0.5",
         [](CSvrNodeBase& n, int* e) {
             // A share time of 99999999999 does not fit an int and is sent as 2147483647.
             return n.SetV05Settings("3", "100", "50", "99999999999", 1, e);
         },
         kV1Line + "maxnum=3&maxdownrate=100&maxuprate=50&sharetime=2147483647"
                   "&upnpportforward=1 HTTP/1.1"},
        {"1.0: keys 20-30 in the query's order (s2 right after s1)", "1.0",
         [](CSvrNodeBase& n, int* e) {
             // Arguments 11, 12, 13, 16, 17, 15, 18 and 19 land as maxnum, maxdownrate, maxuprate,
             // portfrom, portto, upnpportforward, overwritelist and encrypt, while the query puts
             // overwritelist second.
             return n.SetV1Settings("11", "12", "13", "16", "17", 15, 18, 19, KeyNumberedSchedule(),
                                    e);
         },
         kV1Line + "maxnum=11&overwritelist=18&maxdownrate=12&maxuprate=13&portfrom=16"
                   "&portto=17&upnpportforward=15&encrypt=19&schedule=20&s1=21&s2=26"
                   "&s1_start_hr=22&s1_start_min=23&s1_end_hr=24&s1_end_min=25"
                   "&s2_start_hr=27&s2_start_min=28&s2_end_hr=29&s2_end_min=30 HTTP/1.1"},
        {"1.0: every u32 at its maximum is -1", "1.0",
         [maxSchedule](CSvrNodeBase& n, int* e) {
             return n.SetV1Settings("1", "2", "3", "4", "5", kMax, kMax, kMax, maxSchedule, e);
         },
         kV1Line + "maxnum=1&overwritelist=-1&maxdownrate=2&maxuprate=3&portfrom=4&portto=5"
                   "&upnpportforward=-1&encrypt=-1&schedule=-1&s1=-1&s2=-1&s1_start_hr=-1"
                   "&s1_start_min=-1&s1_end_hr=-1&s1_end_min=-1&s2_start_hr=-1"
                   "&s2_start_min=-1&s2_end_hr=-1&s2_end_min=-1 HTTP/1.1"},
        {"2.0 global: keys 20-30 in their own order", "2.0",
         [](CSvrNodeBase& n, int* e) { return n.SetGlobalSetting(KeyNumberedSchedule(), e); },
         kV2Line +
             "global&schedule=20&s1=21&s1_start_hr=22&s1_start_min=23&s1_end_hr=24"
             "&s1_end_min=25&s2=26&s2_start_hr=27&s2_start_min=28&s2_end_hr=29"
             "&s2_end_min=30" +
             kV2Tail},
        {"2.0 bt: every field from its key, in the NAS's order", "2.0",
         [](CSvrNodeBase& n, int* e) { return n.SetBTSetting(KeyNumberedBT(), e); },
         kV2Line + "bt&" + kBTQuery + kV2Tail},
        {"2.0 bt: texts encoded once, u32 max is -1", "2.0",
         [](CSvrNodeBase& n, int* e) {
             // In 2.0 the texts are sent as typed, not cut to a leading number, and
             // percent-encoded once: space %20, & %26, = %3D, / %2F, % %25, CR LF %0D%0A; the
             // move-file flag at u32 max still becomes -1.
             CNodeProtocolV20::BTSetting s = KeyNumberedBT();
             s.maxNum = "5 &x=1";
             s.dlFolder = "/share/my dl&more%";
             s.moveFolder = "x/y?z";
             s.moveFile = 4294967295u;
             s.dhtPort = "1\r\nX: y";
             return n.SetBTSetting(s, e);
         },
         kV2Line +
             "bt&maxnum=5%20%26x%3D1&ratio=1.50&movefile=-1"
             "&dl_folder=%2Fshare%2Fmy%20dl%26more%25&movefilefolder=x%2Fy%3Fz"
             "&storetorrent=&storetorrentfolder=&loadtorrent=&loadtorrentfolder="
             "&upnpportforward=15&portfrom=16&portto=17&maxuprate=13&maxdownrate=12"
             "&torrentuploadrate=48&maxconn=39&torrentmaxconn=40&torrentmaxup=41"
             "&dht=32&encrypt=19&dht_port=1%0D%0AX%3A%20y" +
             kV2Tail},
        {"2.0 http_ftp: folders encoded", "2.0",
         [](CSvrNodeBase& n, int* e) {
             // The arguments are maxnum, the move-file flag (u32 max, sent as -1), the download
             // and move folders, and the download rate.
             return n.SetHttpSetting("5", 4294967295u, "a b", "c&d", "100", e);
         },
         kV2Line +
             "http_ftp&maxnum=5&movefile=-1&dl_folder=a%20b&movefilefolder=c%26d"
             "&maxdownrate=100" +
             kV2Tail},
    };
    // Each case starts with no recorded requests and expects OK, the error code left at -1, and
    // exactly one request whose raw bytes, headers included, match.
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.rule);
        nas.ClearRequests();
        node.SetVersion(c.version);
        int err = -1;
        EXPECT_EQ(c.run(node, &err), NODE_RESULT_OK);
        EXPECT_EQ(err, -1);
        const auto requests = nas.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].raw, Request(c.requestLine, c.version[0] != '2'));
    }
    // A successful write logs nothing.
    EXPECT_EQ(TakeLog(), std::vector<std::string>{});
}

TEST_F(SettingsTest, TheShareRatioHasTwoDecimals)
{
    node.SetVersion("2.0");
    // Ratios are read as a leading decimal number and sent with two decimals: "1e2" takes the
    // exponent and gives 100.00, "1,5" stops at the comma, and empty or non-numeric text gives
    // 0.00.
    const std::pair<const char*, const char*> cases[] = {
        {"1.5", "1.50"},   {"", "0.00"},      {"abc", "0.00"}, {" 2.125x", "2.12"},
        {"-0.5", "-0.50"}, {"1e2", "100.00"}, {"1,5", "1.00"}, {"3", "3.00"}};
    for (const auto& [typed, sent] : cases) {
        nas.ClearRequests();
        CNodeProtocolV20::BTSetting s = KeyNumberedBT();
        s.ratio = typed;
        // A null error pointer is accepted.
        EXPECT_EQ(node.SetBTSetting(s, nullptr), NODE_RESULT_OK) << typed;
        const auto requests = nas.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].Param("ratio"), sent) << typed;
    }
}

TEST_F(SettingsTest, AWriteForAnotherGenerationSendsNothing)
{
    struct Case {
        const char* version;
        std::function<int(CSvrNodeBase&, int*)> run;
        const char* line;
    };
    // Each write checks the generation first: in any other one it returns REQUEST_FAILED, keeps
    // the error code, logs a single Version failed line and sends no request. The 0.5 write logs
    // its name as SetV0.5Settings.
    const Case cases[] = {
        {"1.0",
         [](CSvrNodeBase& n, int* e) { return n.SetV0Settings("1", "1", "1", "1", "1", 0, e); },
         "CSvrNodeBase::SetV0Settings: Version failed"},
        {"0.0", [](CSvrNodeBase& n, int* e) { return n.SetV05Settings("1", "1", "1", "1", 0, e); },
         "CSvrNodeBase::SetV0.5Settings: Version failed"},
        {"0.5",
         [](CSvrNodeBase& n, int* e) {
             return n.SetV1Settings("1", "1", "1", "1", "1", 0, 0, 0, {}, e);
         },
         "CSvrNodeBase::SetV1Settings: Version failed"},
        {"3.0", [](CSvrNodeBase& n, int* e) { return n.SetGlobalSetting({}, e); },
         "CSvrNodeBase::SetGlobalSetting: Version failed"},
        {"1.0", [](CSvrNodeBase& n, int* e) { return n.SetBTSetting({}, e); },
         "CSvrNodeBase::SetBTSetting: Version failed"},
        {"", [](CSvrNodeBase& n, int* e) { return n.SetHttpSetting("", 0, "", "", "", e); },
         "CSvrNodeBase::SetHttpSetting: Version failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        node.SetVersion(c.version);
        int err = -1;
        EXPECT_EQ(c.run(node, &err), NODE_RESULT_REQUEST_FAILED);
        EXPECT_EQ(err, -1);
        EXPECT_EQ(TakeLog(), std::vector<std::string>{Line(c.line)});
    }
    EXPECT_EQ(nas.RequestCount(), 0u);
}

TEST_F(SettingsTest, OnlyAConfirmedWriteSucceeds)
{
    struct Case {
        const char* rule;
        FakeReply answer;
        int result;
        int err;
        const char* logTail; // after "CSvrNodeBase::<op>:"; empty for none
    };
    // A write counts only when the reply says success: a failure Result gives OPERATION_FAILED
    // with its Errcode, 903 included, a 401 gives AUTH_FAILED, and an empty or HTML body gives
    // OPERATION_FAILED with the code untouched.
    const Case cases[] = {
        {"confirmed", FakeReply::Text(Confirm()), NODE_RESULT_OK, -1, ""},
        {"refused", FakeReply::Text(Confirm("failure", "12", "Busy")), NODE_RESULT_OPERATION_FAILED,
         12, " Check xml result failed[Busy]"},
        {"903 is a refusal like any other", FakeReply::Text(Confirm("failure", "903", "sid")),
         NODE_RESULT_OPERATION_FAILED, 903, " Check xml result failed[sid]"},
        {"HTTP 401", FakeReply::Status(401), NODE_RESULT_AUTH_FAILED, -1,
         " Check http status - Auth failed"},
        {"empty body", FakeReply::Text(""), NODE_RESULT_OPERATION_FAILED, -1, " No readable reply"},
        {"an HTML page", FakeReply::Text("<html><body>Login</body></html>", "text/html"),
         NODE_RESULT_OPERATION_FAILED, -1, " No readable reply"},
    };
    struct Op {
        const char* version;
        const char* name;
        std::function<int(CSvrNodeBase&, int*)> run;
    };
    // One 0.0-1.0 write and one 2.0 write run through the same table, so both generations must map
    // replies alike.
    const Op ops[] = {
        {"1.0", "CSvrNodeBase::SetV1Settings:",
         [](CSvrNodeBase& n, int* e) {
             return n.SetV1Settings("1", "1", "1", "1", "1", 0, 0, 0, {}, e);
         }},
        {"2.0", "CSvrNodeBase::SetHttpSetting:",
         [](CSvrNodeBase& n, int* e) { return n.SetHttpSetting("1", 0, "a", "b", "1", e); }},
    };
    for (const Op& op : ops) {
        node.SetVersion(op.version);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(op.name) + " " + c.rule);
            Answer(c.answer);
            int err = -1;
            EXPECT_EQ(op.run(node, &err), c.result);
            EXPECT_EQ(err, c.err);
            // Each failing case logs one line, the op's name followed by the tail; a confirmed
            // write logs none.
            const std::vector<std::string> expect =
                *c.logTail ? std::vector<std::string>{Line(std::string(op.name) + c.logTail)}
                           : std::vector<std::string>{};
            EXPECT_EQ(TakeLog(), expect);
        }
    }
    // Other statuses: two blanks before the text for the older generations, one for 2.0.
    Answer(FakeReply::Status(500));
    node.SetVersion("0.5");
    // Status 500 returns REQUEST_FAILED rather than a refusal, with no error code to report.
    EXPECT_EQ(node.SetV05Settings("1", "1", "1", "1", 0, nullptr), NODE_RESULT_REQUEST_FAILED);
    node.SetVersion("2.0");
    EXPECT_EQ(node.SetGlobalSetting({}, nullptr), NODE_RESULT_REQUEST_FAILED);
    EXPECT_EQ(TakeLog(),
              (std::vector<std::string>{
                  Line("CSvrNodeBase::SetV0.5Settings:  Check http status - not OK [500]"),
                  Line("CSvrNodeBase::SetGlobalSetting: Check http status - not OK [500]")}));
}

TEST_F(SettingsTest, QuerySettingsByGeneration)
{
    // The block starts non-empty, so each call shows whether it clears or fills it.
    std::vector<uint8_t> block{1, 2, 3};
    int err = -1;

    // 3.0 and unknown generations: nothing asked, no record.
    for (const char* version : {"3.0", "", "1.5"}) {
        node.SetVersion(version);
        EXPECT_EQ(node.QuerySettings(block, &err), NODE_RESULT_REQUEST_FAILED) << version;
        EXPECT_TRUE(block.empty());
    }
    EXPECT_EQ(nas.RequestCount(), 0u);

    // 0.0-1.0: the 96-byte record of what the NAS reported.
    node.SetVersion("0.5");
    Answer(FakeReply::Text(V1Configuration(4)));
    ASSERT_EQ(node.QuerySettings(block, &err), NODE_RESULT_OK);
    // The 0.5 reply becomes a tagV1SettingInfo of 96 bytes; Task_Max_Count, absent from the reply,
    // reads -1.
    ASSERT_EQ(block.size(), 96u);
    tagV1SettingInfo record;
    std::memcpy(&record, block.data(), sizeof record);
    EXPECT_EQ(record.Enable, 1);
    EXPECT_EQ(record.Max_Running, 4);
    EXPECT_EQ(record.Port_Range_From, 6881);
    EXPECT_EQ(record.Task_Max_Count, -1);
    EXPECT_EQ(nas.Requests().back().RequestLine(),
              "GET /cgi-bin/Pelnor/DL_Config_bt.cgi?todo=get HTTP/1.1");
    const std::vector<uint8_t> read = block;

    // A failed query still hands out the record the node holds, with the failure.
    struct Failure {
        const char* rule;
        FakeReply answer;
        int result;
        int err;
    };
    // A 500 gives REQUEST_FAILED, a refusal gives OPERATION_FAILED with its code, and an HTML page
    // gives OPERATION_FAILED with -1.
    const Failure failures[] = {
        {"HTTP 500", FakeReply::Status(500), NODE_RESULT_REQUEST_FAILED, -1},
        {"refused", FakeReply::Text(Confirm("failure", "7", "no")), NODE_RESULT_OPERATION_FAILED,
         7},
        {"unreadable answer", FakeReply::Text("<html/>"), NODE_RESULT_OPERATION_FAILED, -1},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.rule);
        Answer(f.answer);
        block.clear();
        err = -1;
        EXPECT_EQ(node.QuerySettings(block, &err), f.result);
        EXPECT_EQ(err, f.err);
        EXPECT_EQ(block, read);
    }

    // 2.0: the configuration is read into the node; no record.
    node.SetVersion("2.0");
    // A 2.0 reply with global schedule type 2; the node stores it in its state and clears the
    // block.
    Answer(FakeReply::Text(Head() + "<Configuration><Global><Enabled>1</Enabled><Schedule>"
                                    "<Type>2</Type></Schedule></Global></Configuration>"
                                    "</Gathermill>"));
    block = {1};
    EXPECT_EQ(node.QuerySettings(block, &err), NODE_RESULT_OK);
    EXPECT_TRUE(block.empty());
    // The 2.0 query puts ver before sid, the reverse of the 2.0 writes.
    EXPECT_EQ(nas.Requests().back().RequestLine(),
              std::string("GET /cgi-bin/Pelnor/GM_Config_bt.cgi?todo=get&ver=2.0&sid=") +
                  kEncodedSession + " HTTP/1.1");
    {
        // Locked() gives access to the node's caches; the braces end that access before the test
        // returns.
        const auto caches = node.State().Locked();
        EXPECT_EQ(caches.Configuration().V2Global.Type, 2);
    }
}

TEST_F(SettingsTest, SetPreference3SendsTheBlockAsOneCommand)
{
    // The 3.0 endpoint keeps its own session id, S30, apart from the session set in SetUp.
    ASSERT_TRUE(node.V30().Endpoint()->SetSessionId("S30"));
    tagV3SettingInfo settings{};
    settings.scheduleEnable = 1;
    settings.portFrom = 6881;
    settings.portTo = 6889;
    settings.btMaxRunningLimit = 77;
    SetRecordText(settings.btRatio, "1.5");
    SetRecordText(settings.dlFolder, "/share/a b&c%");
    // A JSON result of success counts as a confirmed write.
    Answer(FakeReply::Json("{\"result\":\"success\"}"));

    // The generation is not looked at: a 2.0 node sends the 3.0 command too.
    for (const char* version : {"3.0", "2.0"}) {
        SCOPED_TRACE(version);
        nas.ClearRequests();
        node.SetVersion(version);
        EXPECT_EQ(node.SetPreference(settings), NODE_RESULT_OK);
        const auto requests = nas.Requests();
        ASSERT_EQ(requests.size(), 1u);
        const RecordedRequest& r = requests[0];
        EXPECT_EQ(r.path, kV3Path);
        EXPECT_EQ(r.Param("operation"), "setConf");
        EXPECT_EQ(r.Param("sid"), "S30");
        // The folder is encoded exactly once.
        EXPECT_NE(r.target.find("&dlFolder=%2Fshare%2Fa%20b%26c%25&notifyEmail=0&"),
                  std::string::npos)
            << r.target;
        // The ratio text goes out as typed, and portTo comes before portFrom in the query.
        EXPECT_NE(r.target.find("&btRatio=1.5&"), std::string::npos);
        EXPECT_NE(r.target.find("&portTo=6889&portFrom=6881&"), std::string::npos);
        // btMaxRunningLimit is set to 77 above yet never sent.
        EXPECT_FALSE(r.HasParam("btMaxRunningLimit"));
    }

    // A folder that fills its field goes out whole, however long its encoded form.
    std::u16string full(256, u' ');
    full[0] = u'/';
    full[255] = u'z';
    ASSERT_TRUE(SetRecordTextFull(settings.dlFolder, trevlo::FromUtf16(full.data(), full.size())));
    nas.ClearRequests();
    EXPECT_EQ(node.SetPreference(settings), NODE_RESULT_OK);
    ASSERT_EQ(nas.RequestCount(), 1u);
    EXPECT_EQ(nas.Requests()[0].Param("dlFolder"), "/" + std::string(254, ' ') + "z");
    EXPECT_EQ(TakeLog(), std::vector<std::string>{});

    // Failures: one line without a class name; a 401 ends the session.
    Answer(FakeReply::Json("{\"result\":\"fail\",\"errCode\":12}"));
    EXPECT_EQ(node.SetPreference(settings), NODE_RESULT_OPERATION_FAILED);
    EXPECT_EQ(node.V30().Endpoint()->GetSessionId(), "S30");
    Answer(FakeReply::Status(401));
    EXPECT_EQ(node.SetPreference(settings), NODE_RESULT_OPERATION_FAILED);
    EXPECT_EQ(node.V30().Endpoint()->GetSessionId(), "");
    EXPECT_EQ(TakeLog(),
              (std::vector<std::string>{Line("Set Configuration fail in SetPreference3"),
                                        Line("Set Configuration fail in SetPreference3")}));
}
