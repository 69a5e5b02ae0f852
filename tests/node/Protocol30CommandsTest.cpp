// The protocol 3.0 command objects on a session node that records what it would send: the exact
// requests, the reply checks, the encoding of hostile texts and the refusal of values outside
// their sets. Against the test NAS: every command in turn.
#include "Protocol30CommandTable.h"

#include "TrevloServer/Node/SvrNodeBase.h"
#include "TrevloServer/Protocol30/JsonReaders.h"
#include "TrevloServer/Records/NodeResult.h"
#include "TrevloServer/Transport/CertPinStore.h"
#include "tests/fakenas/FakeNas.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/Protocol30Service.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

using namespace trevlo::fakenas;
using namespace v30test;

namespace {

// The NAS node side the session node needs, without a network.
struct TestOwner : INasTransportOwner {
    // Every command reads the host when it is built, so tests change it to check the Host header
    // and to check that a host containing CRLF is refused.
    std::string host = "nas.example";
    std::atomic<bool> stop{false};
    CMemoryCertPinStore pins;
    std::string GetNasHost() const override { return host; }
    uint16_t GetNasPort() const override { return 8080; }
    bool IsNasSecure() const override { return false; }
    const std::atomic<bool>& GetStopFlag() const override { return stop; }
    ICertPinStore& GetCertPinStore() override { return pins; }
    // Registration and logging do nothing, because RecordingNode replaces every send and no
    // transport is ever made.
    void RegisterTransport(VkHttpTran&) override {}
    void UnregisterTransport(VkHttpTran&) override {}
    void LogTransport(const wxString&) override {}
};

// Records every request (an upload's request line and file) and answers with a fixed reply.
class RecordingNode : public CFunctionNodeBaseV30 {
public:
    using CFunctionNodeBaseV30::CFunctionNodeBaseV30;
    // Reports version, so a test can set 20 to see a command refuse a node of another generation.
    int GetVersion() const override { return version; }
    // Replaces the network exchange: it appends the request bytes, hands back the canned reply,
    // and returns result as the exchange's code.
    int SendRequest(std::string_view request, ReplyBody& body) override
    {
        sent.emplace_back(request);
        body = reply;
        return result;
    }
    // An upload records only its request line, plus the path separately, so the expected uploads
    // hold only the line.
    int UploadFile(std::string_view line, const wxString& path, ReplyBody& body) override
    {
        sent.emplace_back(line);
        uploads.push_back(path);
        body = reply;
        return result;
    }
    // Tests change version, result and reply directly between Execute calls.
    int version = 30;
    int result = NODE_RESULT_OK;
    // Good for every command, the login included (it keeps the session id).
    std::string reply = R"({"result":"success","isAdmin":1,"authSid":"SID-1"})";
    std::vector<std::string> sent;
    std::vector<wxString> uploads;
};

// owner is declared before node, so it is constructed first and node can keep a reference to it.
struct V30Recorder : ::testing::Test {
    TestOwner owner;
    RecordingNode node{owner};
    // "SID-1" is the sid that every expected request carries.
    void SetUp() override { node.SetSessionId("SID-1"); }
};

// The end of the request line and the first two headers, with the host and port from TestOwner.
const char* kHead = " HTTP/1.1\r\nUser-Agent: Trevlo3\r\nHost: nas.example:8080\r\n";

// The request forms, written out once.
std::string ShortGet(const std::string& target) { return "GET " + target + kHead + "\r\n\r\n"; }
// ShortGet's form ends with an extra CRLF after the header block, while KeepAliveGet adds a
// Connection header and ends the usual way.
std::string KeepAliveGet(const std::string& target)
{
    return "GET " + target + kHead + "Connection: Keep-Alive\r\n\r\n";
}
// The task subfun prefix; rest is added after a '&'.
std::string Task(const std::string& rest)
{
    return KeepAliveGet("/cgi-bin/Pelnor/gmReq.cgi?subfun=task&ver=3.0&sid=SID-1&" + rest);
}
// Always adds type=bt after the operation, so rest must begin with '&' when given.
std::string Rss(const std::string& operation, const std::string& rest = "")
{
    return KeepAliveGet("/cgi-bin/Pelnor/gmReq.cgi?subfun=rss&ver=3.0&sid=SID-1&operation=" +
                        operation + "&type=bt" + rest);
}
// A form POST to gmReq.cgi with no query. Content-Length is computed from body, so each expected
// value is consistent by construction.
std::string Post(const std::string& body)
{
    return "POST /cgi-bin/Pelnor/gmReq.cgi HTTP/1.1\r\nContent-Type: "
           "application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) +
           "\r\nUser-Agent: Trevlo3\r\nHost: nas.example:8080\r\n\r\n" + body;
}

// One expected request per CommandTable row, keyed by row name. Escaping shows in the values:
// "Download/tv" becomes Download%2Ftv, and the space in "ubuntu iso" becomes %20.
const std::map<std::string, std::string>& GoldenRequests()
{
    static const std::map<std::string, std::string> golden = {
        {"GetConfiguration",
         ShortGet(
             "/cgi-bin/Pelnor/gmReq.cgi?subfun=conf&operation=getConf&sid=SID-1&ver=3.0&type=all")},
        {"SetConfiguration",
         KeepAliveGet("/cgi-bin/Pelnor/gmReq.cgi?subfun=conf&ver=3.0&operation=setConf&type=all&"
                      "sid=SID-1&scheduleEnable=1&schedule0=000000000000000000000000&"
                      "schedule1=111111111111111111111111&schedule2=222222222222222222222222&"
                      "schedule3=000000000000000000000000&schedule4=111111111111111111111111&"
                      "schedule5=222222222222222222222222&schedule6=000000000000000000000000&"
                      "dlFolder=Download%2Ftv&notifyEmail=1&notifyIM=0&notifyDesktop=1&"
                      "btRatio=1.5&dht=1&dhtPort=6881&portTo=6889&portFrom=6881&encrypt=1&"
                      "btMaxNum=3&btMaxDownRate=100&btMaxUpRate=50&btMaxConn=200&"
                      "btTorrentMaxConn=60&btTorrentMaxUp=4&btRatioTime=24&btUpnpPortForward=1&"
                      "httpEnable=1&httpMaxNum=2&httpMaxDownRate=300&httpRetry=5&ftpEnable=0&"
                      "ftpMaxNum=2&ftpMaxDownRate=400&ftpRetry=3&rssEnable=1&"
                      "rssCheckUpdateTime=30&addonEnable=1&btSearchEnable=-1")},
        {"GetAccountAll",
         ShortGet("/cgi-bin/Pelnor/"
                  "gmReq.cgi?subfun=conf&operation=getAccAll&sid=SID-1&ver=3.0&type=all")},
        {"AddAccount",
         ShortGet("/cgi-bin/Pelnor/gmReq.cgi?subfun=conf&operation=addAcc&host=files.example&"
                  "user=bob&pass=pw&enable=1&sid=SID-1&ver=3.0&type=all")},
        {"UpdateAccount",
         ShortGet("/cgi-bin/Pelnor/gmReq.cgi?subfun=conf&operation=updateAcc&id=3&"
                  "host=files.example&user=bob&pass=pw2&enable=0&sid=SID-1&ver=3.0&type=all")},
        {"DelAccount",
         ShortGet("/cgi-bin/Pelnor/"
                  "gmReq.cgi?subfun=conf&operation=delAcc&id=3&sid=SID-1&ver=3.0&type=all")},
        {"GetGMVer", ShortGet("/cgi-bin/Pelnor/gmReq.cgi?operation=getgmver&ver=3.0")},
        {"GetServerName",
         ShortGet("/cgi-bin/Pelnor/gmReq.cgi?operation=getServerName&sid=SID-1&ver=3.0&type=all")},
        {"GetFolderList",
         ShortGet("/cgi-bin/Pelnor/gmReq.cgi?operation=getFolderList&sid=SID-1&ver=3.0&type=all")},
        {"Login",
         ShortGet("/cgi-bin/Pelnor/gmReq.cgi?operation=login&ver=3.0&user=admin&pwd=c2VjcmV0")},
        {"SearchBTSeed",
         ShortGet("/cgi-bin/Pelnor/gmSearch.cgi?subfun=search&operation=torrent&category=all&"
                  "limit=50&engine=mininova&word=ubuntu%20iso&type=bt&ver=3.0&sid=SID-1")},
        {"GetEngineList",
         ShortGet("/cgi-bin/Pelnor/"
                  "gmSearch.cgi?subfun=search&operation=engineList&type=all&ver=3.0&sid=SID-1")},
        {"SetEngineList",
         ShortGet("/cgi-bin/Pelnor/gmSearch.cgi?subfun=search&operation=setEngine&type=bt&ver=3.0&"
                  "sid=SID-1&checkedName=piratebay&uncheckedName=mininova&")},
        {"DownloadSearched",
         ShortGet("/cgi-bin/Pelnor/gmSearch.cgi?&subfun=search&operation=download&type=bt&ver=3.0&"
                  "url=http%3A%2F%2Ftorrents.example%2F1.torrent&sid=SID-1")},
        {"GeneralTask getTaskInfo", Task("operation=getTaskInfo&type=bt&id=12")},
        {"GeneralTask getTaskInfo -1", Task("operation=getTaskInfo&type=bt")},
        {"GeneralTask stopAll", Task("operation=stopAll&type=all&time=30")},
        {"GeneralTask resumeAll", Task("operation=resumeAll&type=all")},
        {"GetTaskList paused", Task("operation=getTaskListEx&type=all&status=paused")},
        {"GetTaskList range", Task("operation=getTaskListEx&type=all&status=all&from=0&to=99")},
        {"addTaskFile",
         "POST /cgi-bin/Pelnor/gmReq.cgi?subfun=task&ver=3.0&operation=addTaskFile&type=bt&"
         "sid=SID-1&mvFolder=TV&showTorrent=1 HTTP/1.1\r\n"},
        {"addTaskFile upForm",
         "POST /cgi-bin/Pelnor/gmReq.cgi?subfun=task&ver=3.0&operation=addTaskFile&type=bt&"
         "sid=SID-1&mvFolder=&showTorrent=0&upForm=1 HTTP/1.1\r\n"},
        {"setTaskFileList id",
         Task("operation=setTaskFileList&type=bt&taskID=12&checkedIndex=0&checkedIndex=1&"
              "checkedIndex=2")},
        {"setTaskFileList name",
         Task("operation=setTaskFileList&type=bt&fileName=Ubuntu%20ISO&checkedIndex=1&"
              "checkedIndex=2&uncheckedIndex=0")},
        {"addTaskURL",
         Task("operation=addTaskUrl&type=all&url=http%3A%2F%2Fa.example%2Ff.zip&accID=3&user=bob&"
              "pwd=pw&mvFolder=Downloads")},
        {"addTaskURL no account",
         Task(
             "operation=addTaskUrl&type=all&url=magnet%3A%3Fxt%3Durn&accID=&user=&pwd=&mvFolder=")},
        {"GeneralTaskID stopTask", Task("operation=stopTask&type=http&taskID=12")},
        {"GeneralTaskID delTask", Task("operation=delTask&type=bt&taskID=13&delFile=1")},
        {"DelAll keep data", Task("operation=delAll&type=all&status=completed")},
        {"DelAll with data", Task("operation=delAll&type=all&status=completed&delFile=1")},
        {"ChangePriority", Task("operation=changePriority&type=bt&taskID=12&priority=up&move=1")},
        {"GetRssFeed all", Rss("getRssFeed")},
        {"GetRssFeed title", Rss("getRssFeed", "&ud_title=News")},
        {"GetUserDefTitleList", Rss("getUserDefTitleList")},
        {"AddRssFeed",
         Rss("addRssFeed", "&url=http%3A%2F%2Ffeeds.example%2Fdaily.rss&title=Daily&keyword=")},
        {"UpdateRssFeed",
         Rss("updateRssFeed", "&url=http%3A%2F%2Ffeeds.example%2Fnews.rss&title=World")},
        {"UpdateRssFeedTitle",
         Post("rss_id=7&rss_id=8&title=Daily%20News&subfun=rss&operation=updateRssFeedTitle&"
              "type=bt&sid=SID-1&ver=3.0")},
        {"DownloadRssFeed",
         Post("e_url=http%3A%2F%2Ffeeds.example%2Fe1.torrent&rss_id=7&subfun=rss&"
              "operation=downloadRssFeed&type=bt&sid=SID-1&ver=3.0")},
        {"DelRssFeed", Rss("delRssFeed", "&url=http%3A%2F%2Ffeeds.example%2Fdaily.rss")},
        {"GetRssJobList", Rss("getRssJobList")},
        {"AddRssJob",
         Rss("addRssJob", "&name=Shows&url_applied=http%3A%2F%2Ffeeds.example%2Fnews.rss&"
                          "filter=show&exclusion=cam&quality=1&interval=6h&episode=S01E01&"
                          "enable_episode=1")},
        {"UpdateRssJob",
         Rss("updateRssJob", "&name=Shows&url_applied=http%3A%2F%2Ffeeds.example%2Fnews.rss&"
                             "id=5&filter=show&exclusion=cam&quality=1&interval=6h&"
                             "episode=S01E01&enable_episode=1")},
        {"DelRssJob", Rss("delRssJob", "&id=5")},
    };
    return golden;
}

} // namespace

// Every row must return true from Execute and send exactly one request equal to its expected
// bytes.
TEST_F(V30Recorder, EveryCommandSendsItsRequestExactly)
{
    const auto& golden = GoldenRequests();
    // Equal sizes, plus every row name being found, mean no expected entry is left without a row,
    // as long as row names are unique.
    ASSERT_EQ(golden.size(), CommandTable().size());
    for (const CommandRow& row : CommandTable()) {
        SCOPED_TRACE(row.name);
        node.sent.clear();
        auto command = row.make(&node, "/tmp/a.torrent");
        EXPECT_TRUE(command->Execute());
        ASSERT_EQ(node.sent.size(), 1u);
        auto it = golden.find(row.name);
        ASSERT_NE(it, golden.end());
        EXPECT_EQ(node.sent[0], it->second);
    }
    // Only the two addTaskFile rows upload, each with the path given to make.
    EXPECT_EQ(node.uploads, (std::vector<wxString>{"/tmp/a.torrent", "/tmp/a.torrent"}));
}

// Both values are changed before the command is built. The sid "S+1/=" goes out escaped as
// S%2B1%2F%3D, and the Host header uses the new owner host.
TEST_F(V30Recorder, SessionIdAndHostComeFromTheNodeAtBuildTime)
{
    node.SetSessionId("S+1/=");
    owner.host = "10.0.0.7";
    GetEngineListCommand command(&node);
    ASSERT_TRUE(command.Execute());
    EXPECT_EQ(node.sent[0], "GET /cgi-bin/Pelnor/gmSearch.cgi?subfun=search&operation=engineList&"
                            "type=all&ver=3.0&sid=S%2B1%2F%3D HTTP/1.1\r\nUser-Agent: Trevlo3\r\n"
                            "Host: 10.0.0.7:8080\r\n\r\n\r\n");
}

// ---------------------------------------------------------------------------------------------
// Reply checks

namespace {

// exchange is the code the recorder returns for the send, body is the reply text, ok is what
// Execute returns, result is GetResult afterwards, and sessionAfter is the node's session id
// afterwards.
struct ReplyCase {
    const char* name;
    std::function<std::unique_ptr<TrevloFunction>(CFunctionNodeBaseV30*)> make;
    int exchange;
    const char* body;
    bool ok;
    int result;
    const char* sessionAfter;
};

// Like Row, but the factory takes only the node.
template <class C, class... A>
std::function<std::unique_ptr<TrevloFunction>(CFunctionNodeBaseV30*)> Make(A... args)
{
    return [=](CFunctionNodeBaseV30* n) { return std::make_unique<C>(n, args...); };
}

} // namespace

// Traced cases: a login with isAdmin 1 stores authSid "NEW". A missing or zero isAdmin fails with
// 5 and clears the sid. errorValue -1 fails but keeps "OLD". conf errCode 907 gives 8, and 903, as
// a number or as text, gives 5, while 907.0 gives 9. A non-JSON body, a root array, or nesting too
// deep gives 7. Exchange code 2 passes through. A missing result passes for the engine list but
// fails for the task list.
TEST_F(V30Recorder, ReplyChecksTellTheFailuresApart)
{
    auto login = Make<LoginCommand>(wxString("admin"), wxString("c2VjcmV0"));
    auto conf = Make<GetConfigurationCommand>();
    auto name = Make<GetServerNameCommand>();
    auto search = Make<GetEngineListCommand>();
    auto list =
        Make<GetTaskList>(wxString("getTaskListEx"), wxString("all"), wxString("all"), -1, -1);
    auto account = Make<DelAccountCommand>(int64_t{3});
    // 100 nested arrays under "a", which the checks reject just as they reject a body that is not
    // JSON.
    const std::string deep =
        "{\"result\":\"success\",\"a\":" + std::string(100, '[') + std::string(100, ']') + "}";
    const ReplyCase cases[] = {
        {"login admin", login, 9,
         R"({"result":"success","errorValue":0,"isAdmin":1,"authSid":"NEW"})", true, 9, "NEW"},
        {"login without errorValue", login, 9,
         R"({"result":"success","isAdmin":1,"authSid":"NEW"})", true, 9, "NEW"},
        {"login not admin", login, 9,
         R"({"result":"success","errorValue":0,"isAdmin":0,"authSid":"X"})", false, 5, ""},
        {"login without isAdmin", login, 9, R"({"result":"success","errorValue":0,"authSid":"X"})",
         false, 5, ""},
        {"login refused", login, 9, R"({"result":"success","errorValue":-1,"isAdmin":1})", false, 9,
         "OLD"},
        {"login failed result", login, 9, R"({"result":"fail","isAdmin":1,"authSid":"X"})", false,
         9, "OLD"},
        {"login unusable sid", login, 9, R"({"result":"success","isAdmin":1,"authSid":"a b"})",
         false, 9, ""},
        {"login HTTP 401", login, 5, "", false, 5, "OLD"},
        {"conf 907", conf, 9, R"({"result":"fail","errCode":907})", false, 8, "OLD"},
        {"conf 903", conf, 9, R"({"result":"fail","errCode":903})", false, 5, "OLD"},
        {"conf 903 as text", conf, 9, R"({"result":"fail","errCode":"903"})", false, 5, "OLD"},
        {"conf other code", conf, 9, R"({"result":"fail","errCode":12})", false, 9, "OLD"},
        {"conf 907 as a real", conf, 9, R"({"result":"fail","errCode":907.0})", false, 9, "OLD"},
        {"conf success", conf, 9, R"({"result":"success","global":{}})", true, 9, "OLD"},
        {"name 903", name, 9, R"({"result":"fail","errCode":903})", false, 5, "OLD"},
        {"search without result", search, 9, R"({"engineList":[]})", true, 9, "OLD"},
        {"search failure", search, 9, R"({"result":"failure"})", false, 9, "OLD"},
        {"search not JSON", search, 9, "<html>", false, 7, "OLD"},
        {"list success", list, 9, R"({"result":"success","taskList":[]})", true, 9, "OLD"},
        {"list without result", list, 9, R"({"taskList":[]})", false, 9, "OLD"},
        {"list root array", list, 9, R"([{"result":"success"}])", false, 7, "OLD"},
        {"list deep nesting", list, 9, deep.c_str(), false, 7, "OLD"},
        {"list connect failed", list, 2, "", false, 2, "OLD"},
        {"account success", account, 9, R"({"result":"success"})", true, 9, "OLD"},
        {"account fail", account, 9, R"({"result":"fail","errCode":903})", false, 9, "OLD"},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The sid is reset to "OLD" for each case, so sessionAfter shows whether the command
        // replaced, cleared or kept it.
        node.SetSessionId("OLD");
        node.result = c.exchange;
        node.reply = c.body;
        auto command = c.make(&node);
        EXPECT_EQ(command->Execute(), c.ok);
        EXPECT_EQ(command->GetResult(), c.result);
        EXPECT_EQ(node.GetSessionId(), c.sessionAfter);
    }
}

// The server name is read as UTF-8, and a refused reply keeps its errCode and errMsg. The
// share-name reader replaces the old list with one text per array element: strings stay as they
// are, 7 and true become text, and objects, null and arrays become empty. A shareName that is not
// an array makes the reader unreadable.
TEST_F(V30Recorder, RepliesKeepWhatTheCallerReads)
{
    node.reply = R"({"result":"success","serverName":"Büro NAS"})";
    GetServerNameCommand name(&node);
    ASSERT_TRUE(name.Execute());
    EXPECT_EQ(name.GetServerName(), wxString::FromUTF8("Büro NAS"));

    // A refused reply stays readable (the NAS's error code and text).
    node.reply = R"({"result":"fail","errCode":4,"errMsg":"bad link"})";
    addTaskURL add(&node, "all", "http://a.example/", "", "", "", -1);
    EXPECT_FALSE(add.Execute());
    EXPECT_EQ(add.Verdict().errCode, 4);
    EXPECT_EQ(add.ErrorText(), "bad link");

    node.reply = R"({"result":"success","shareName":["Download",7,{"x":1},null,[1],true]})";
    GetFolderListCommand folders(&node);
    std::vector<wxString> names{"old"};
    std::atomic<bool> stop{false};
    ShareNamesReader reader(names, stop);
    // The reader is attached before Execute, and every Execute on this command feeds its reply
    // into it.
    folders.ReadReplyInto(&reader);
    ASSERT_TRUE(folders.Execute());
    EXPECT_TRUE(reader.Readable());
    EXPECT_EQ(names, (std::vector<wxString>{"Download", "7", "", "", "", "true"}));
    node.reply = R"({"result":"success","shareName":{"a":"b"}})";
    ASSERT_TRUE(folders.Execute());
    EXPECT_FALSE(reader.Readable());
}

// The configuration a poll reads goes through the result check's one pass into its reader.
TEST_F(V30Recorder, AReaderGivenToACommandTakesEachReplyAfresh)
{
    // The reading is attached once and taken afresh on each Execute. A field missing from the
    // second reply, rssEnable here, is stored as 0 rather than kept from the first reply.
    GetConfigurationCommand conf(&node);
    SettingsReading reading;
    conf.ReadReplyInto(&reading);
    std::recursive_mutex lock;
    ConfigurationXml config;

    node.reply = R"({"result":"success","bt":{"dhtPort":6881},"RSS":{"rssEnable":1}})";
    ASSERT_TRUE(conf.Execute());
    // StoreSettings copies the reading into config while holding lock.
    ASSERT_TRUE(StoreSettings(reading, lock, config));
    EXPECT_EQ(config.V2BT.DHT_Port, 6881);
    EXPECT_EQ(config.V3Rss.rssEnable, 1);

    // What the first reply gave does not stay in the reading of the second.
    node.reply = R"({"result":"success","bt":{"dhtPort":1}})";
    ASSERT_TRUE(conf.Execute());
    ASSERT_TRUE(StoreSettings(reading, lock, config));
    EXPECT_EQ(config.V2BT.DHT_Port, 1);
    EXPECT_EQ(config.V3Rss.rssEnable, 0);

    // The codes of a refusal still count.
    node.reply = R"({"result":"fail","errCode":907,"bt":{"dhtPort":2}})";
    EXPECT_FALSE(conf.Execute());
    EXPECT_EQ(conf.GetResult(), NODE_RESULT_SERVICE_DISABLED);
}

// Traced rules: the text id "12" gives 12, while the number 7 gives 0. An enable of "1", "" or
// "yes" gives 1, and "0" gives 0. A bare 5 in the list still counts as an entry, with enable 0.
TEST_F(V30Recorder, AccountListReaderFollowsItsTypeRules)
{
    node.reply = R"({"result":"success","accountList":[
        {"id":"12","host":"h.example","user":"u","pass":"p","enable":"1"},
        {"id":7,"enable":""}, 5, {"enable":"0"}, {"enable":"yes"}]})";
    GetAccountAllCommand command(&node);
    CAccountInfoArray accounts;
    std::atomic<bool> stop{false};
    AccountListReader reader(accounts, stop);
    command.ReadReplyInto(&reader);
    ASSERT_TRUE(command.Execute());
    ASSERT_TRUE(reader.Readable());
    ASSERT_EQ(accounts.GetCount(), 5);
    EXPECT_EQ(accounts.GetAt(0)->ID, 12u);
    EXPECT_EQ(GetRecordText(accounts.GetAt(0)->Host), "h.example");
    EXPECT_EQ(accounts.GetAt(0)->Enable, 1);
    EXPECT_EQ(accounts.GetAt(1)->ID, 0u); // a number is not a text id
    EXPECT_EQ(accounts.GetAt(1)->Enable, 1);
    EXPECT_EQ(accounts.GetAt(2)->Enable, 0);
    EXPECT_EQ(accounts.GetAt(3)->Enable, 0);
    EXPECT_EQ(accounts.GetAt(4)->Enable, 1);

    // An accountList that is not an array makes the reader unreadable and leaves the five earlier
    // entries in place.
    node.reply = R"({"result":"success","accountList":"none"})";
    ASSERT_TRUE(command.Execute());
    EXPECT_FALSE(reader.Readable());
    EXPECT_EQ(accounts.GetCount(), 5);
}

// ---------------------------------------------------------------------------------------------
// Hostile texts and refused values

namespace {

// The query (or form body) of a recorded request, decoded; empty when the request is not one
// well-formed request line (with a matching body length for a POST).
HeaderList DecodedParams(const std::string& request)
{
    const size_t lineEnd = request.find("\r\n");
    if (lineEnd == std::string::npos)
        return {};
    const std::string line = request.substr(0, lineEnd);
    // Only a form POST without a query is decoded from its body. The upload's POST line carries a
    // query, so it goes to the query branch below.
    if (line.rfind("POST /cgi-bin/Pelnor/gmReq.cgi HTTP/1.1", 0) == 0) {
        const size_t bodyAt = request.find("\r\n\r\n");
        const std::string body = request.substr(bodyAt + 4);
        // The declared length must equal the real body size. A text that broke the framing then
        // gives an empty list, and the test fails.
        if (request.find("Content-Length: " + std::to_string(body.size()) + "\r\n") ==
            std::string::npos)
            return {};
        return ParseUrlEncoded(body);
    }
    const size_t q = line.find('?');
    // rfind finds the last " HTTP/1.1". A line where it comes before the '?' is rejected.
    const size_t space = line.rfind(" HTTP/1.1");
    if (q == std::string::npos || space == std::string::npos || space < q)
        return {};
    return ParseUrlEncoded(line.substr(q + 1, space - q - 1));
}

std::vector<std::string> Names(const HeaderList& params)
{
    std::vector<std::string> names;
    for (const auto& p : params)
        names.push_back(p.first);
    return names;
}

} // namespace

TEST_F(V30Recorder, HostileTextsReachTheNasAsOneValueEach)
{
    // The text holds &, =, CRLF, %, space, +, ?, / and #, each of which can split a value or end
    // the query if it is left unescaped.
    const std::string hostile = "a&b=c\r\nd%e +?/#";
    for (const HostileRow& row : HostileTable()) {
        SCOPED_TRACE(std::string(row.name) + " " + row.param);
        node.sent.clear();
        // The run with "plain" gives the parameter names that the hostile run must reproduce.
        ASSERT_TRUE(row.make(&node, "plain")->Execute());
        ASSERT_TRUE(row.make(&node, wxString::FromUTF8(hostile))->Execute());
        ASSERT_EQ(node.sent.size(), 2u);
        const HeaderList benign = DecodedParams(node.sent[0]);
        const HeaderList evil = DecodedParams(node.sent[1]);
        // An empty list means the hostile request could not be decoded.
        ASSERT_FALSE(evil.empty());
        // The same names in the same order mean the text neither added nor removed a parameter.
        EXPECT_EQ(Names(evil), Names(benign));
        std::string value;
        for (const auto& p : evil)
            if (p.first == row.param)
                value = p.second;
        EXPECT_EQ(value, hostile);
        // The request's framing is the benign request's, line for line.
        EXPECT_EQ(std::count(node.sent[1].begin(), node.sent[1].end(), '\n'),
                  std::count(node.sent[0].begin(), node.sent[0].end(), '\n'));
    }
}

// Each case passes an operation, type, status, engine run or login token outside its accepted
// form. Examples are "BT" in upper case, an uncheckedName run given as the checked run, and the
// token "c2%3" with a cut-off escape. Each must fail with REQUEST_FAILED and send nothing.
TEST_F(V30Recorder, ValuesOutsideTheirSetsAreRefusedBeforeSending)
{
    using W = wxString;
    const std::pair<const char*,
                    std::function<std::unique_ptr<TrevloFunction>(CFunctionNodeBaseV30*)>>
        cases[] = {
            {"task operation", Make<GeneralTaskCommand>(W("deleteAll"), W("all"), 1)},
            {"task type", Make<GeneralTaskCommand>(W("resumeAll"), W("http_ftp"), -1)},
            {"list status", Make<GetTaskList>(W("getTaskListEx"), W("all"), W("run"), -1, -1)},
            {"list operation", Make<GetTaskList>(W("getTaskList&x=1"), W("all"), W("all"), -1, -1)},
            {"empty id operation", Make<GeneralTaskIDCommand>(W(""), W("bt"), int64_t{1}, 0)},
            {"type case", Make<GeneralTaskIDCommand>(W("stopTask"), W("BT"), int64_t{1}, 0)},
            {"delAll status", Make<DelAllCommand>(W("all"), W("completed&delFile=1"), 0)},
            {"file list type", Make<setTaskFileList>(W("magnet"), 1, W(""), W("0"), W(""))},
            {"url type",
             Make<addTaskURL>(W("all\r\nX: y"), W("u"), W(""), W(""), W(""), int64_t{-1})},
            {"priority type", Make<ChangePriorityCommand>(W("HTTP"), int64_t{1}, W("up"), 1)},
            {"engine name injected",
             Make<SetEngineListCommand>(W("checkedName=a&sid=evil"), W(""))},
            {"engine name of the other run",
             Make<SetEngineListCommand>(W("uncheckedName=a&"), W(""))},
            {"engine pair without value", Make<SetEngineListCommand>(W(""), W("uncheckedName&"))},
            {"login token with delimiter", Make<LoginCommand>(W("admin"), W("abc&x=1"))},
            {"login token cut escape", Make<LoginCommand>(W("admin"), W("c2%3"))},
            {"login token raw padding", Make<LoginCommand>(W("admin"), W("YWI="))},
        };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        node.sent.clear();
        auto command = make(&node);
        EXPECT_FALSE(command->Execute());
        EXPECT_EQ(command->GetResult(), NODE_RESULT_REQUEST_FAILED);
        EXPECT_TRUE(node.sent.empty());
    }
}

TEST_F(V30Recorder, NothingIsSentWithoutAUsableNodeOrHost)
{
    // With version 20 a configuration command fails before sending. GetGMVer does not check the
    // generation, so it still sends.
    node.version = 20;
    GetConfigurationCommand otherGeneration(&node);
    EXPECT_FALSE(otherGeneration.Execute());
    EXPECT_EQ(otherGeneration.GetResult(), NODE_RESULT_REQUEST_FAILED);
    // The generation query and the name query ask no generation.
    EXPECT_TRUE(GetGMVerCommand(&node).Execute());

    node.version = 30;
    owner.host = "nas.example\r\nX-Evil: 1";
    EXPECT_FALSE(GetFolderListCommand(&node).Execute());
    // The single entry is GetGMVer's request; the host containing CRLF stopped the folder-list
    // request before it was recorded.
    EXPECT_EQ(node.sent.size(), 1u);

    // A command built with no node fails with OPERATION_FAILED.
    GetTaskList noNode(nullptr, "getTaskListEx", "all", "all", -1, -1);
    EXPECT_FALSE(noNode.Execute());
    EXPECT_EQ(noNode.GetResult(), NODE_RESULT_OPERATION_FAILED);
}

// ---------------------------------------------------------------------------------------------
// Against the test NAS

TEST(V30Commands, TheTestNasTakesEveryCommand)
{
    // Runs the table in order, as a real node against the test NAS with the legacy and protocol
    // 3.0 services at version 3.0. It then checks what the NAS state holds.
    FakeNas nas;
    InstallLegacyService(nas);
    InstallProtocol30Service(nas);
    ASSERT_TRUE(nas.Start());
    {
        // The state is changed under the NAS's lock because the NAS is already started.
        auto lock = nas.LockState();
        nas.State<LegacyService>().version = "3.0";
    }
    trevlo::test::TempDir dir;
    const std::string torrent = dir.File("a.torrent");
    const std::string bytes = "d4:infod6:lengthi1e4:name1:a12:piece lengthi1e6:pieces0:ee";
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // any upload reads it.
    std::ofstream(torrent) << bytes;
    CSvrNodeBase node;
    // ConnectServer logs in first and sets up the session that every row's command uses.
    ASSERT_EQ(node.ConnectServer("127.0.0.1", "admin", nas.Port(), "secret", 0), NODE_RESULT_OK);
    for (const CommandRow& row : CommandTable()) {
        SCOPED_TRACE(row.name);
        auto command = row.make(node.V30().Endpoint(), wxString::FromUTF8(torrent));
        // Execute must match nasTakesIt, and GetResult must be OK for every row, the row the NAS
        // does not accept included.
        EXPECT_EQ(command->Execute(), row.nasTakesIt);
        EXPECT_EQ(command->GetResult(), NODE_RESULT_OK);
    }
    auto lock = nas.LockState();
    const Protocol30Service& s = nas.State<Protocol30Service>();
    // The uploaded name is the file's base name and the uploaded content equals the written bytes.
    // The search word and dlFolder arrive unescaped, and the accounts and jobs are what the
    // table's add, update and delete rows left.
    EXPECT_EQ(s.uploadedNames, (std::vector<std::string>{"a.torrent", "a.torrent"}));
    EXPECT_EQ(s.uploadedContents.at(0), bytes);
    EXPECT_EQ(s.lastSearchWord, "ubuntu iso");
    EXPECT_EQ(s.settings.at("dlFolder"), "Download/tv");
    EXPECT_TRUE(s.accounts.size() == 1 && s.accounts[0].user == "bob");
    EXPECT_TRUE(s.jobs.size() == 1 && s.jobs[0].name == "Shows");
}
