// The protocol 3.0 reply readers: the value rules (as the readers apply them to a record), the
// list scheme shared by every list reader, one representative reply per reader, and the fields
// a hostile reply could overrun.
#include "TrevloServer/Protocol30/JsonReaders.h"
#include "TrevloServer/Protocol30/JsonValueRules.h"
#include "TrevloServer/Protocol30/TaskInfoReader.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <memory>

#include <climits>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// A copy of a task record of the list (the lists hand out copies only); null outside.
std::unique_ptr<tagBTTaskInfo> Task(const server::CTaskInfoArray& tasks, int index, int type)
{
    auto task = std::make_unique<tagBTTaskInfo>();
    return tasks.GetBTTask(index, type, *task) ? std::move(task) : nullptr;
}

// A reply's document, by jsoncpp, for the cases that change a reply before it is written.
Json::Value Doc(const std::string& text)
{
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value document;
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &document, &errors)) << text;
    return document;
}

// A document written as the body a NAS would send, for the readers that take the body.
std::string BodyOf(const Json::Value& document)
{
    return Json::writeString(Json::StreamWriterBuilder(), document);
}

template <size_t N> std::string Str(const char16_t (&field)[N])
{
    return std::string(GetRecordText(field).utf8_str());
}

template <class T> bool IsZero(const T& record)
{
    static const T zero{};
    if constexpr (kIsPlainRecord<T>)
        return std::memcmp(&record, &zero, sizeof(T)) == 0;
    else
        return record == zero;
}

struct JsonReadersTest : ::testing::Test {
    std::recursive_mutex lock;
    std::atomic<bool> stop{false};
    server::CTaskInfoArray tasks;
};

// ---------------------------------------------------------------------------------------------
// Value rules, through the task list reader. Each case reads one task into a record that was
// filled beforehand (status 9, type FTP), so "leaves the field unchanged" shows.

struct FieldCase {
    const char* members; // the task object's members
    std::function<double(const tagBTTaskInfo&)> field;
    double expected;
};

double StatusOf(const tagBTTaskInfo& t) { return t.Status; }
double QueueOf(const tagBTTaskInfo& t) { return t.queuePosition; }
double RatingOf(const tagBTTaskInfo& t) { return t.Rating; }
double TypeOf(const tagBTTaskInfo& t) { return t.type; }
double SizeOf(const tagBTTaskInfo& t) { return static_cast<double>(t.Size); }
double DlRateOf(const tagBTTaskInfo& t) { return t.DL_Rate; }
double PausedOf(const tagBTTaskInfo& t) { return t.Is_Paused; }
double IdOf(const tagBTTaskInfo& t) { return t.ID; }

const FieldCase kFieldCases[] = {
    // A JSON real is never a status, even 2.0; a string gives its leading integer.
    {R"("status": 2.0)", StatusOf, 9},
    {R"("status": 2)", StatusOf, 2},
    {R"("status": "2")", StatusOf, 2},
    {R"("status": " -3x")", StatusOf, -3},
    {R"("status": true)", StatusOf, 9},
    {"", StatusOf, 9},
    // The position: a string under the right name, else the misspelt member as integer.
    {R"("queuePosition": "3")", QueueOf, 3},
    {R"("queuePosition": 3, "queuePosision": 7)", QueueOf, 7},
    {R"("queuePosition": 3)", QueueOf, 0},
    {R"("queuePosision": 7.9)", QueueOf, 7},
    {R"("queuePosision": "7")", QueueOf, 0},
    {R"("queuePosition": "3", "queuePosision": 7)", QueueOf, 3},
    // Rating: -1 means unrated; text by its leading number whatever the locale says.
    {R"("rating": -1)", RatingOf, 0},
    {R"("rating": "-1")", RatingOf, 0},
    {R"("rating": "4.5")", RatingOf, 4.5},
    {R"("rating": "1,5")", RatingOf, 1},
    {R"("rating": 4.5)", RatingOf, 4.5},
    {R"("rating": "x")", RatingOf, 0},
    {R"("rating": [4])", RatingOf, 0},
    {R"("rating": "1e300")", RatingOf, 3.4028234663852886e38},
    // Type: only the three known words change it.
    {R"("type": "magnet")", TypeOf, TASK_TYPE_FTP},
    {R"("type": 1)", TypeOf, TASK_TYPE_FTP},
    {R"("type": "http")", TypeOf, TASK_TYPE_HTTP},
    {R"("type": "bt")", TypeOf, TASK_TYPE_BT},
    // Size is text-only, 64-bit.
    {R"("size": "123456789012")", SizeOf, 123456789012.0},
    {R"("size": 5)", SizeOf, 0},
    // number-or-text, with a number out of range clamped.
    {R"("dlRate": "  42kB")", DlRateOf, 42},
    {R"("dlRate": 12)", DlRateOf, 12},
    {R"("dlRate": 12.7)", DlRateOf, 12},
    {R"("dlRate": [1])", DlRateOf, 0},
    {R"("dlRate": {})", DlRateOf, 0},
    {R"("dlRate": null)", DlRateOf, 0},
    {R"("dlRate": 1e12)", DlRateOf, INT_MAX},
    {R"("dlRate": "-99999999999")", DlRateOf, INT_MIN},
    {"", DlRateOf, 0},
    {R"("isPaused": "1")", PausedOf, 1},
    {R"("isPaused": 7)", PausedOf, 1},
    {R"("isPaused": "no")", PausedOf, 0},
    {R"("id": "17")", IdOf, 17},
    {R"("id": 18)", IdOf, 18},
};

TEST_F(JsonReadersTest, TaskFieldsFollowTheirValueRules)
{
    for (const FieldCase& c : kFieldCases) {
        tasks.SetBTCount(BT_LIST_ALL, 1);
        tasks.EditBTTask(0, BT_LIST_ALL, [](tagBTTaskInfo& task) {
            std::memset(&task, 0, sizeof(task));
            task.Status = 9;
            task.type = TASK_TYPE_FTP;
        });
        ASSERT_TRUE(ParseTaskListJson(lock, std::string(R"({"taskList":[{)") + c.members + "}]}",
                                      tasks, BT_LIST_ALL, stop));
        EXPECT_EQ(c.field(*Task(tasks, 0, BT_LIST_ALL)), c.expected) << c.members;
    }
}

TEST_F(JsonReadersTest, TaskListFillsTheChosenList)
{
    tasks.SetBTCount(BT_LIST_DOWNLOADING, 5);
    tasks.EditBTTask(0, BT_LIST_DOWNLOADING,
                     [](tagBTTaskInfo& t) { SetRecordText(t.Current_Tracker, "udp://old"); });
    const std::string reply = (R"({"result":"success","total":"2","pauseAllTime":"120",
      "taskList":[
        {"id":"41","status":"4","ulRate":"1024","dlRate":20480,"rating":"3.5",
         "size":"7340032000","progress":"37","isPaused":"0","queuePosition":"2",
         "name":"ubuntu.iso","finishTime":"","user":"admin","type":"bt"},
        {"id":42,"status":5,"dlRate":"0","progress":100,"isPaused":1,"queuePosision":1,
         "name":"\u00e9t\u00e9 \ud83c\udf1e.mkv","finishTime":"2011-03-04 05:06:07",
         "user":"guest","type":"http"}]})");
    ASSERT_TRUE(ParseTaskListJson(lock, reply, tasks, BT_LIST_DOWNLOADING, stop));

    EXPECT_EQ(tasks.pauseAllTime, 120);
    ASSERT_EQ(tasks.GetBTCount(BT_LIST_DOWNLOADING), 2);
    EXPECT_EQ(tasks.GetBTFileInfoCount(), 0) << "only list 0 has file lists";
    const auto held_a = Task(tasks, 0, BT_LIST_DOWNLOADING);
    const tagBTTaskInfo& a = *held_a;
    EXPECT_EQ(a.ID, 41u);
    EXPECT_EQ(a.Status, 4);
    EXPECT_EQ(a.UL_Rate, 1024);
    EXPECT_EQ(a.DL_Rate, 20480);
    EXPECT_FLOAT_EQ(a.Rating, 3.5f);
    EXPECT_EQ(a.Size, 7340032000u);
    EXPECT_EQ(a.Progress, 37);
    EXPECT_EQ(a.Is_Paused, 0);
    EXPECT_EQ(a.queuePosition, 2);
    EXPECT_EQ(Str(a.Name), "ubuntu.iso");
    EXPECT_EQ(Str(a.user), "admin");
    EXPECT_EQ(a.type, TASK_TYPE_BT);
    EXPECT_EQ(Str(a.Current_Tracker), "");
    const auto held_b = Task(tasks, 1, BT_LIST_DOWNLOADING);
    const tagBTTaskInfo& b = *held_b;
    EXPECT_EQ(b.ID, 42u);
    EXPECT_EQ(b.Status, 5);
    EXPECT_EQ(b.Is_Paused, 1);
    EXPECT_EQ(b.queuePosition, 1);
    EXPECT_EQ(Str(b.Name), "\xC3\xA9t\xC3\xA9 \xF0\x9F\x8C\x9E.mkv");
    EXPECT_EQ(Str(b.Finish_Time), "2011-03-04 05:06:07");
    EXPECT_EQ(b.type, TASK_TYPE_HTTP);

    ASSERT_TRUE(ParseTaskListJson(lock, reply, tasks, BT_LIST_ALL, stop));
    EXPECT_EQ(tasks.GetBTFileInfoCount(), 2);
    EXPECT_FALSE(ParseTaskListJson(lock, reply, tasks, 6, stop));
}

TEST_F(JsonReadersTest, LongTextsAreCutInsideTheirFields)
{
    // 255 units fit a 256-unit field; a pair that would straddle the end is left out whole.
    const std::string name = std::string(254, 'a') + "\xF0\x9F\x8C\x9E";
    ASSERT_TRUE(ParseTaskListJson(lock,
                                  R"({"taskList":[{"name":")" + name + R"(","finishTime":")" +
                                      std::string(40, '9') + R"(","user":"u"}]})",
                                  tasks, BT_LIST_ALL, stop));
    const auto held = Task(tasks, 0, BT_LIST_ALL);
    const tagBTTaskInfo& t = *held;
    EXPECT_EQ(Str(t.Name), std::string(254, 'a'));
    EXPECT_EQ(t.Name[255], 0);
    EXPECT_EQ(Str(t.Finish_Time), std::string(19, '9'));
    EXPECT_EQ(Str(t.user), "u");
}

// ---------------------------------------------------------------------------------------------
// The list scheme, the same for every list reader.

struct ListReader {
    const char* name;
    const char* member;
    std::function<bool(JsonReadersTest&, const Json::Value&)> read;
    std::function<int(JsonReadersTest&)> count;
    std::function<void(JsonReadersTest&, int)> make; // a list of n records with non-zero bytes
    std::function<bool(JsonReadersTest&, int)> isZero;
};

struct JsonListReadersTest : JsonReadersTest {
    server::CRSSInfoArray titles;
    CRSSDownloaderInfoArray jobs;
    CBTSearchEngineArray engines;
};

void FillNonZero(tagRSSUser_Title& feed)
{
    std::memset(feed.User_Title, 0x11, sizeof(feed.User_Title));
    std::memset(feed.URL, 0x11, sizeof(feed.URL));
    std::memset(feed.Keyword, 0x11, sizeof(feed.Keyword));
    feed.nItemCount = 0x11111111;
    for (size_t slot : {0u, 3u})
        std::memset(&feed.Items[slot], 0x11, sizeof(tagRSSFeedItem));
}

template <class T> void FillNonZero(T& record) { std::memset(&record, 0x11, sizeof(T)); }

template <class Get> void FillRecords(int n, Get get)
{
    for (int i = 0; i < n; ++i)
        FillNonZero(*get(i));
}

const std::vector<ListReader>& ListReaders()
{
    static const std::vector<ListReader> readers = {
        {"tasks", "taskList",
         [](JsonReadersTest& f, const Json::Value& d) {
             return ParseTaskListJson(f.lock, BodyOf(d), f.tasks, BT_LIST_ACTIVE, f.stop);
         },
         [](JsonReadersTest& f) { return f.tasks.GetBTCount(BT_LIST_ACTIVE); },
         [](JsonReadersTest& f, int n) {
             f.tasks.SetBTCount(BT_LIST_ACTIVE, n);
             for (int i = 0; i < n; ++i)
                 f.tasks.EditBTTask(i, BT_LIST_ACTIVE,
                                    [](tagBTTaskInfo& t) { std::memset(&t, 0x11, sizeof t); });
         },
         [](JsonReadersTest& f, int i) { return IsZero(*Task(f.tasks, i, BT_LIST_ACTIVE)); }},
        {"titles", "rssFeedTileList",
         [](JsonReadersTest& f, const Json::Value& d) {
             return ParseRssFeedTitlesJson(BodyOf(d), static_cast<JsonListReadersTest&>(f).titles,
                                           f.stop);
         },
         [](JsonReadersTest& f) { return static_cast<JsonListReadersTest&>(f).titles.GetCount(); },
         [](JsonReadersTest& f, int n) {
             auto& titles = static_cast<JsonListReadersTest&>(f).titles;
             titles.SetCount(n);
             FillRecords(n, [&](int i) { return titles.GetAt(i); });
         },
         [](JsonReadersTest& f, int i) {
             return IsZero(*static_cast<JsonListReadersTest&>(f).titles.GetAt(i));
         }},
        {"jobs", "rssJobList",
         [](JsonReadersTest& f, const Json::Value& d) {
             return ParseRssJobListJson(BodyOf(d), static_cast<JsonListReadersTest&>(f).jobs,
                                        f.stop);
         },
         [](JsonReadersTest& f) { return static_cast<JsonListReadersTest&>(f).jobs.GetCount(); },
         [](JsonReadersTest& f, int n) {
             auto& jobs = static_cast<JsonListReadersTest&>(f).jobs;
             jobs.SetCount(n);
             FillRecords(n, [&](int i) { return jobs.GetAt(i); });
         },
         [](JsonReadersTest& f, int i) {
             return IsZero(*static_cast<JsonListReadersTest&>(f).jobs.GetAt(i));
         }},
        {"engines", "engineList",
         [](JsonReadersTest& f, const Json::Value& d) {
             return ParseEngineListJson(BodyOf(d), static_cast<JsonListReadersTest&>(f).engines,
                                        f.stop);
         },
         [](JsonReadersTest& f) { return static_cast<JsonListReadersTest&>(f).engines.GetCount(); },
         [](JsonReadersTest& f, int n) {
             auto& engines = static_cast<JsonListReadersTest&>(f).engines;
             engines.SetCount(n);
             FillRecords(n, [&](int i) { return engines.GetAt(i); });
         },
         [](JsonReadersTest& f, int i) {
             return IsZero(*static_cast<JsonListReadersTest&>(f).engines.GetAt(i));
         }},
        {"results", "retArray",
         [](JsonReadersTest& f, const Json::Value& d) {
             return ParseSearchResultJson(BodyOf(d), f.tasks, f.stop);
         },
         [](JsonReadersTest& f) { return f.tasks.GetSearchResultCount(); },
         [](JsonReadersTest& f, int n) {
             f.tasks.SetSearchResultCount(n);
             FillRecords(n, [&](int i) { return f.tasks.GetSearchResult(i); });
         },
         [](JsonReadersTest& f, int i) { return IsZero(*f.tasks.GetSearchResult(i)); }},
    };
    return readers;
}

TEST_F(JsonListReadersTest, ListsFollowTheSharedScheme)
{
    for (const ListReader& r : ListReaders()) {
        SCOPED_TRACE(r.name);
        const std::string m = std::string("\"") + r.member + "\"";

        // Another type than an array leaves the list as it was.
        r.make(*this, 3);
        EXPECT_FALSE(r.read(*this, Doc("{" + m + ":{\"0\":{}}}")));
        EXPECT_EQ(r.count(*this), 3);
        EXPECT_FALSE(r.isZero(*this, 0));
        // So does a document that is not an object.
        EXPECT_FALSE(r.read(*this, Doc("[1,2]")));
        EXPECT_EQ(r.count(*this), 3);

        // A non-object element clears its record; the others are read.
        EXPECT_TRUE(r.read(*this, Doc("{" + m + ":[7, {}, \"x\", null]}")));
        EXPECT_EQ(r.count(*this), 4);
        EXPECT_TRUE(r.isZero(*this, 0));
        EXPECT_TRUE(r.isZero(*this, 2));

        // With the stop flag up the list is resized but not read.
        r.make(*this, 2);
        stop = true;
        EXPECT_TRUE(r.read(*this, Doc("{" + m + ":[7, 7, 7]}")));
        stop = false;
        EXPECT_EQ(r.count(*this), 3);
        EXPECT_FALSE(r.isZero(*this, 0));
        EXPECT_TRUE(r.isZero(*this, 2)) << "a new record is zero-filled";

        // A missing list empties it.
        EXPECT_TRUE(r.read(*this, Doc("{}")));
        EXPECT_EQ(r.count(*this), 0);
    }
}

TEST_F(JsonListReadersTest, ListsAreCappedAtTheirLimit)
{
    std::string list = "[";
    for (int i = 0; i <= kMaxJsonEngineCount; ++i)
        list += i ? ",{}" : "{}";
    list += "]";
    EXPECT_TRUE(ParseEngineListJson("{\"engineList\":" + list + "}", engines, stop));
    EXPECT_EQ(engines.GetCount(), kMaxJsonEngineCount);
}

// ---------------------------------------------------------------------------------------------
// Settings.

const char kSettingsReply[] = R"({"result":"success",
  "global":{"scheduleEnable":1,"schedule0":"000000001111111122222222","schedule1":"12",
            "notifyEmail":"1","notifyIM":0,"notifyDesktop":2,"dlFolder":"Download/\u00e9t\u00e9"},
  "bt":{"dht":1,"dhtPort":6881,"portFrom":6882,"portTo":6999,"encrypt":1,"btMaxNum":5,
        "btMaxDownRate":100,"btMaxUpRate":50,"btRatio":"1.5","btMaxConn":200,
        "btTorrentMaxConn":60,"btTorrentMaxUp":8,"btUpnpPortForward":1,
        "btMaxRunningLimit":10,"btRatioTime":24},
  "http":{"httpMaxNum":3,"httpMaxDownRate":300,"httpMaxRunningLimit":4,"httpEnable":1,
          "httpRetry":2},
  "ftp":{"ftpMaxNum":6,"ftpMaxDownRate":600,"ftpMaxRunningLimit":7,"ftpEnable":0,"ftpRetry":9},
  "RSS":{"rssEnable":1,"rssCheckUpdateTime":30},
  "addon":{"addonEnable":1,"btSearchEnable":1}})";

TEST_F(JsonReadersTest, SettingsFillTheBlocks)
{
    ConfigurationXml config;
    SetRecordText(config.V2BT.Download_Folder, "generation 2.0 only");
    config.V3Global.reserved1 = 0xAA;
    config.V3Global.reserved2 = 0xBB;
    ASSERT_TRUE(ParseSettingsJson(std::string(kSettingsReply), lock, config));

    const tagV3GlobalSettingInfo& g = config.V3Global;
    EXPECT_EQ(g.scheduleEnable, 1);
    EXPECT_EQ(std::u16string(g.schedule[0], 24), u"000000001111111122222222");
    EXPECT_EQ(std::u16string(g.schedule[1], 3), std::u16string(u"12\0", 3));
    EXPECT_EQ(g.notifyEmail, 0) << "an integer member given as text gives 0";
    EXPECT_EQ(g.notifyIM, 0);
    EXPECT_EQ(g.notifyDesktop, 1);
    EXPECT_EQ(Str(g.dlFolder), "Download/\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(g.reserved1, 0xAA);
    EXPECT_EQ(g.reserved2, 0xBB);

    const tagV2BTSettingInfo& bt = config.V2BT;
    EXPECT_EQ(bt.DHT, 1);
    EXPECT_EQ(bt.DHT_Port, 6881);
    EXPECT_EQ(bt.Port_Range_From, 6882);
    EXPECT_EQ(bt.Port_Range_To, 6999);
    EXPECT_EQ(bt.Protocol_Encryption, 1);
    EXPECT_EQ(bt.Task_Max_Count, 5);
    EXPECT_EQ(bt.Max_Download_Rate, 100);
    EXPECT_EQ(bt.Max_Upload_Rate, 50);
    EXPECT_FLOAT_EQ(bt.Desired_Ratio, 1.5f);
    EXPECT_EQ(bt.Max_Connections, 200);
    EXPECT_EQ(bt.Torrent_Max_Connections, 60);
    EXPECT_EQ(bt.Torrent_Max_Uploads, 8);
    EXPECT_EQ(bt.UPnP_Port_Forward, 1);
    EXPECT_EQ(bt.Max_Runing_Limit, 10);
    EXPECT_EQ(bt.btRatioTime, 24);
    EXPECT_EQ(Str(bt.Download_Folder), "generation 2.0 only");

    EXPECT_EQ(config.V2Http.Task_Max_Count, 3);
    EXPECT_EQ(config.V2Http.Max_Download_Rate, 300);
    EXPECT_EQ(config.V2Http.Max_Runing_Limit, 4);
    EXPECT_EQ(config.V2Http.Enable, 1);
    EXPECT_EQ(config.V2Http.Retry, 2);
    EXPECT_EQ(config.V3Ftp.Task_Max_Count, 6);
    EXPECT_EQ(config.V3Ftp.Max_Download_Rate, 600);
    EXPECT_EQ(config.V3Ftp.Max_Runing_Limit, 7);
    EXPECT_EQ(config.V3Ftp.Enable, 0);
    EXPECT_EQ(config.V3Ftp.Retry, 9);
    EXPECT_EQ(config.V3Rss.rssEnable, 1);
    EXPECT_EQ(config.V3Rss.rssCheckUpdateTime, 30);
    EXPECT_EQ(config.V3Addon.addonEnable, 1);
    EXPECT_EQ(config.V3Addon.btSearchEnable, 1);
}

TEST_F(JsonReadersTest, SettingsGroupsOfOtherShapes)
{
    ConfigurationXml config;
    ASSERT_TRUE(ParseSettingsJson(std::string(kSettingsReply), lock, config));
    const tagV2BTSettingInfo before = config.V2BT;

    // A group of another type leaves its block as it was.
    EXPECT_TRUE(ParseSettingsJson(std::string(R"({"bt":"off","RSS":[1]})"), lock, config));
    EXPECT_EQ(std::memcmp(&config.V2BT, &before, sizeof(before)), 0);
    EXPECT_EQ(config.V3Rss.rssCheckUpdateTime, 30);
    EXPECT_EQ(config.V2Http.Task_Max_Count, 0) << "a missing group sets its defaults";

    // A missing group zeroes every field it fills; integer-typed keys take JSON integers only.
    EXPECT_TRUE(ParseSettingsJson(std::string(R"({"global":{}})"), lock, config));
    EXPECT_EQ(config.V2BT.DHT_Port, 0);
    EXPECT_EQ(config.V2BT.Desired_Ratio, 0.0f);
    EXPECT_TRUE(ParseSettingsJson(
        std::string(R"({"bt":{"dhtPort":"6881","portFrom":6882.0,"dht":true,"btRatio":1.5}})"),
        lock, config));
    EXPECT_EQ(config.V2BT.DHT_Port, 0);
    EXPECT_EQ(config.V2BT.Port_Range_From, 0);
    EXPECT_EQ(config.V2BT.DHT, 0);
    EXPECT_EQ(config.V2BT.Desired_Ratio, 0.0f);

    EXPECT_FALSE(ParseSettingsJson(std::string("[]"), lock, config));
}

TEST_F(JsonReadersTest, SettingsTextsStayInsideTheirFields)
{
    ConfigurationXml config;
    std::memset(config.V3GlobalUnused, 0x5A, sizeof(config.V3GlobalUnused));
    // A 256-character folder, and rows longer than their 24-unit fields.
    const std::string folder(256, 'f');
    ASSERT_TRUE(
        ParseSettingsJson(std::string(R"({"global":{"dlFolder":")" + folder + R"(","schedule0":")" +
                                      std::string(30, '1') + R"(","schedule1":")" +
                                      std::string(23, '2') + "\xF0\x9F\x8C\x9E" + R"("}})"),
                          lock, config));
    const tagV3GlobalSettingInfo& g = config.V3Global;
    EXPECT_EQ(Str(g.dlFolder), std::string(255, 'f'));
    EXPECT_EQ(g.dlFolder[255], 0);
    EXPECT_EQ(config.V3GlobalUnused[0], 0x5A);
    EXPECT_EQ(config.V3GlobalUnused[1], 0x5A);
    EXPECT_EQ(std::u16string(g.schedule[0], 24), std::u16string(24, u'1'));
    EXPECT_EQ(g.schedule[1][0], u'2') << "row 0 did not run into row 1";
    EXPECT_EQ(std::u16string(g.schedule[1], 24), std::u16string(23, u'2') + u'\0');
}

// ---------------------------------------------------------------------------------------------
// Task details.

struct JsonDetailReadersTest : JsonReadersTest {
    // List 0 holds tasks with these ids; the file lists hold these task ids.
    void Setup(std::vector<uint32_t> taskIds, std::vector<int32_t> fileListIds)
    {
        tasks.SetBTCount(BT_LIST_ALL, 0);
        tasks.SetBTFileInfoCount(0);
        tasks.SetBTCount(BT_LIST_ALL, static_cast<int>(taskIds.size()));
        for (size_t i = 0; i < taskIds.size(); ++i)
            tasks.EditBTTask(static_cast<int>(i), BT_LIST_ALL,
                             [&](tagBTTaskInfo& t) { t.ID = taskIds[i]; });
        tasks.SetBTFileInfoCount(static_cast<int>(fileListIds.size()));
        for (size_t i = 0; i < fileListIds.size(); ++i)
            tasks.GetBTFileInfo(static_cast<int>(i))->m_nTaskId = fileListIds[i];
    }
};

TEST_F(JsonDetailReadersTest, BTDetailsChooseTheTasksFileList)
{
    struct Case {
        std::vector<uint32_t> taskIds;
        std::vector<int32_t> fileListIds;
        int chosen; // -1: none
    };
    const Case cases[] = {
        {{5, 6, 7}, {6, -1, 5}, 2},  // its own list first
        {{5, 6, 7}, {6, -1, -1}, 1}, // else the first free one
        {{5, 6, 7}, {6, 99, 7}, 1},  // else one whose task has gone
        {{5, 6}, {6, 7, -1}, 1},     // only as many lists as list 0 has tasks are searched
        {{5, 6}, {6, 6}, -1},        // none left
    };
    const Json::Value reply =
        Doc(R"({"taskInfo":{"infoData":{"name":"x"},"fileList":[{"path":"a"}]}})");
    for (const Case& c : cases) {
        Setup(c.taskIds, c.fileListIds);
        ParseBTTaskInfoJson(BodyOf(reply), tasks, 5, stop, lock);
        for (int i = 0; i < tasks.GetBTFileInfoCount(); ++i) {
            const server::CBTFileInfoArray& files = *tasks.GetBTFileInfo(i);
            EXPECT_EQ(files.GetSize(), i == c.chosen ? 1 : 0) << "case chosen " << c.chosen;
            if (i == c.chosen) {
                EXPECT_EQ(files.m_nTaskId, 5);
            }
        }
    }
}

TEST_F(JsonDetailReadersTest, BTDetailsFillDetailsFilesAndCounters)
{
    Setup({3, 5}, {-1, -1});
    const Json::Value reply = Doc(R"({"result":"success","taskInfo":{
      "infoData":{"creationDate":"2010-01-02","name":"album","comment":"c","creator":"mktorrent",
                  "pieceLength":262144,"numPieces":"77","infohash":"abcdef","error":"",
                  "nextAnnounce":"00:10:00","seedingTime":"1h"},
      "btData":{"activeTime":"2h","movefilefolder":"Done","dlFolder":")" +
                                  std::string(100, 'd') + R"(","dlRate":"512","ulRate":64,
                "size":"5000000000","totalWantedDone":5000000001,"allTimeUpload":"17",
                "seed":"3","peer":4,"startTime":"2010-01-03 04:05:06","finishTime":"",
                "timeLeft":"01:02:03"},
      "fileList":[{"index":"0","checked":"1","path":"album/01.flac"},
                  {"index":1,"checked":0,"path":"album/02.flac"},
                  "junk"]}})");
    ASSERT_TRUE(ParseBTTaskInfoJson(BodyOf(reply), tasks, 5, stop, lock));

    const server::CBTFileInfoArray& files = *tasks.GetBTFileInfo(0);
    EXPECT_EQ(files.m_nTaskId, 5);
    const tagBTTaskDetail& d = files.Detail();
    EXPECT_EQ(Str(d.Creation_Date), "2010-01-02");
    EXPECT_EQ(Str(d.Name), "album");
    EXPECT_EQ(Str(d.Creator), "mktorrent");
    EXPECT_EQ(Str(d.Piece_Length), "262144") << "a number in a text field keeps its digits";
    EXPECT_EQ(Str(d.Num_Pieces), "77");
    EXPECT_EQ(Str(d.Infohash), "abcdef");
    EXPECT_EQ(Str(d.Next_Announce), "00:10:00");
    EXPECT_EQ(Str(d.Seeding_Time), "1h");
    EXPECT_EQ(Str(d.Active_Time), "2h");
    EXPECT_EQ(Str(d.movefilefolder), "Done");
    EXPECT_EQ(Str(d.dl_folder), std::string(64, 'd'));
    ASSERT_EQ(files.GetSize(), 3);
    EXPECT_EQ(files.GetAt(0)->Index, 0u);
    EXPECT_EQ(files.GetAt(0)->Checked, 1);
    EXPECT_EQ(Str(files.GetAt(0)->Path), "album/01.flac");
    EXPECT_EQ(files.GetAt(1)->Index, 1u);
    EXPECT_EQ(files.GetAt(1)->Checked, 0);
    EXPECT_TRUE(IsZero(*files.GetAt(2)));

    const auto held = Task(tasks, 1, BT_LIST_ALL);
    const tagBTTaskInfo& t = *held;
    EXPECT_EQ(t.DL_Rate, 512);
    EXPECT_EQ(t.UL_Rate, 64);
    EXPECT_EQ(t.Size, 5000000000u);
    EXPECT_EQ(t.Total_Wanted_Done, 5000000001u);
    EXPECT_EQ(t.All_Time_Upload, 17u);
    EXPECT_EQ(t.Seed, 3);
    EXPECT_EQ(t.Peer, 4);
    EXPECT_EQ(Str(t.Start_Time), "2010-01-03 04:05:06");
    EXPECT_EQ(Str(t.Time_Left), "01:02:03");
    EXPECT_EQ(Task(tasks, 0, BT_LIST_ALL)->Seed, 0) << "another task's record is left alone";

    // A "fileList" or "taskInfo" of another type changes nothing.
    EXPECT_FALSE(ParseBTTaskInfoJson(R"({"taskInfo":{"fileList":{}}})", tasks, 5, stop, lock));
    EXPECT_FALSE(ParseBTTaskInfoJson(R"({"taskInfo":"gone"})", tasks, 5, stop, lock));
    EXPECT_EQ(files.GetSize(), 3);
    // An "infoData" of another type keeps the details but still updates the counters.
    EXPECT_TRUE(ParseBTTaskInfoJson(R"({"taskInfo":{"infoData":1,"btData":{"seed":9}}})", tasks, 5,
                                    stop, lock));
    EXPECT_EQ(Str(files.Detail().Name), "album");
    EXPECT_EQ(Task(tasks, 1, BT_LIST_ALL)->Seed, 9);
}

TEST_F(JsonDetailReadersTest, HttpDetailsFillOnlyAnHttpTask)
{
    Setup({7, 8}, {});
    tasks.EditBTTask(0, BT_LIST_ALL, [](tagBTTaskInfo& t) { t.type = TASK_TYPE_BT; });
    tasks.EditBTTask(1, BT_LIST_ALL, [](tagBTTaskInfo& t) { t.type = TASK_TYPE_HTTP; });
    const Json::Value reply = Doc(R"({"taskInfo":{"httpData":{"download":6000000000,
      "progress":"55","isPaused":"1","dlRate":300,"name":"file.zip","moveFolder":"Done/zip",
      "startTime":"s","finishTime":"f","timeLeft":"t"}}})");
    EXPECT_FALSE(ParseHttpTaskInfoJson(BodyOf(reply), tasks, 7, stop, lock));
    EXPECT_EQ(Task(tasks, 0, BT_LIST_ALL)->Progress, 0);
    EXPECT_EQ(Str(Task(tasks, 0, BT_LIST_ALL)->Name), "");
    ASSERT_TRUE(ParseHttpTaskInfoJson(BodyOf(reply), tasks, 8, stop, lock));
    const auto held = Task(tasks, 1, BT_LIST_ALL);
    const tagBTTaskInfo& t = *held;
    EXPECT_EQ(t.Total_Wanted_Done, 6000000000u);
    EXPECT_EQ(t.Progress, 55);
    EXPECT_EQ(t.Is_Paused, 1);
    EXPECT_EQ(t.DL_Rate, 300);
    EXPECT_EQ(Str(t.Name), "file.zip");
    EXPECT_EQ(Str(t.moveFolder), "Done/zip");
    EXPECT_EQ(Str(t.Start_Time), "s");
    EXPECT_EQ(Str(t.Finish_Time), "f");
    EXPECT_EQ(Str(t.Time_Left), "t");
}

TEST_F(JsonDetailReadersTest, ADetailReplyKeepsTheListsValuesItDoesNotGive)
{
    // What the list gave the task; each reply below says less.
    const auto fromTheList = [](tagBTTaskInfo& t) {
        t.Size = 100000;
        t.DL_Rate = 120;
        t.Progress = 5;
        t.Is_Paused = 1;
        SetRecordText(t.Name, wxString("dataset.csv"));
        SetRecordText(t.Finish_Time, wxString("2024-01-02 03:04:05"));
    };
    const struct {
        const char* reply;
        bool http; // the reader of an HTTP task's detail, else a torrent's
    } cases[] = {
        // An FTP task's detail asked as a torrent's: the NAS answers with the HTTP data.
        {R"({"taskInfo":{"httpData":{"download":"50000","isPaused":1}}})", false},
        {R"({"taskInfo":{"btData":{"size":null,"dlRate":null,"finishTime":null}}})", false},
        {R"({"taskInfo":{"httpData":{"download":50000}}})", true},
        {R"({"taskInfo":{"httpData":{"name":null,"progress":null,"dlRate":null}}})", true},
    };
    for (const auto& c : cases) {
        Setup({23}, {-1});
        tasks.EditBTTask(0, BT_LIST_ALL, [&](tagBTTaskInfo& t) {
            fromTheList(t);
            t.type = c.http ? TASK_TYPE_HTTP : TASK_TYPE_FTP;
        });
        ASSERT_TRUE(c.http ? ParseHttpTaskInfoJson(c.reply, tasks, 23, stop, lock)
                           : ParseBTTaskInfoJson(c.reply, tasks, 23, stop, lock))
            << c.reply;
        const auto t = Task(tasks, 0, BT_LIST_ALL);
        EXPECT_EQ(t->Size, 100000u) << c.reply;
        EXPECT_EQ(t->DL_Rate, 120) << c.reply;
        EXPECT_EQ(t->Progress, 5) << c.reply;
        EXPECT_EQ(t->Is_Paused, 1) << c.reply;
        EXPECT_EQ(Str(t->Name), "dataset.csv") << c.reply;
        EXPECT_EQ(Str(t->Finish_Time), "2024-01-02 03:04:05") << c.reply;
    }
}

// ---------------------------------------------------------------------------------------------
// RSS.

TEST_F(JsonListReadersTest, FeedItemsGoToTheirTitles)
{
    const std::string longTitle(300, 'L');
    ASSERT_TRUE(ParseRssFeedTitlesJson(
        std::string(
            R"({"rssFeedTileList":[{"userTitle":"News"},{"userTitle":"news"},{"userTitle":")" +
            longTitle + R"("}]})"),
        titles, stop));
    ASSERT_EQ(titles.GetCount(), 3);
    EXPECT_EQ(Str(titles.GetAt(0)->User_Title), "News");

    ASSERT_TRUE(ParseRssFeedListJson(titles, std::string(R"({"rssFeedList":[
        {"userTitle":"News","URL":"http://a/feed","keyword":"k","id":"12","downloaded":"1",
         "title":"first","enclosureURL":"http://a/1.torrent"},
        {"userTitle":"Unknown","title":"dropped"},
        5,
        {"userTitle":"News","URL":"http://a/feed","id":3,"title":"second"},
        {"userTitle":")" + longTitle + R"(","title":"long"}]})"),
                                     stop));
    const tagRSSUser_Title& news = *titles.GetAt(0);
    EXPECT_EQ(Str(news.URL), "http://a/feed");
    EXPECT_EQ(Str(news.Keyword), "") << "each item rewrites the feed's address and keyword";
    ASSERT_EQ(news.nItemCount, 2u);
    EXPECT_EQ(news.Items[0].ID, 12u);
    EXPECT_EQ(news.Items[0].Downloaded, 1u);
    EXPECT_EQ(Str(news.Items[0].Title), "first");
    EXPECT_EQ(Str(news.Items[0].Enclosure_URL), "http://a/1.torrent");
    EXPECT_EQ(news.Items[1].ID, 0u) << "a number where text is expected gives 0";
    EXPECT_EQ(Str(news.Items[1].Title), "second");
    EXPECT_EQ(titles.GetAt(1)->nItemCount, 0u) << "titles match case-sensitively";
    EXPECT_EQ(titles.GetAt(2)->nItemCount, 1u) << "a title longer than its field still matches";

    // A title read again starts with no items.
    ASSERT_TRUE(ParseRssFeedTitlesJson(std::string(R"({"rssFeedTileList":[{"userTitle":"News"}]})"),
                                       titles, stop));
    EXPECT_EQ(titles.GetAt(0)->nItemCount, 0u);
    ASSERT_TRUE(ParseRssFeedListJson(
        titles, std::string(R"({"rssFeedList":[{"userTitle":"News"}]})"), stop));
    EXPECT_EQ(titles.GetAt(0)->Items[0].ID, 0xFFFFFFFFu) << "a missing id is -1";
}

TEST_F(JsonListReadersTest, AFeedOfMoreThan256ItemsKeepsTheFirst256)
{
    ASSERT_TRUE(ParseRssFeedTitlesJson(
        std::string(R"({"rssFeedTileList":[{"userTitle":"Big"},{"userTitle":"Next"}]})"), titles,
        stop));
    std::string items;
    for (int i = 0; i < 300; ++i)
        items += R"({"userTitle":"Big","id":")" + std::to_string(i) + R"(","title":"item )" +
                 std::to_string(i) + R"("},)";
    items += R"({"userTitle":"Next","title":"after"})";
    ASSERT_TRUE(
        ParseRssFeedListJson(titles, std::string(R"({"rssFeedList":[)" + items + "]}"), stop));

    const tagRSSUser_Title& big = *titles.GetAt(0);
    EXPECT_EQ(big.nItemCount, kRSSMaxItems);
    EXPECT_EQ(big.Items[kRSSMaxItems - 1].ID, kRSSMaxItems - 1);
    EXPECT_EQ(Str(big.Items[kRSSMaxItems - 1].Title), "item 255");
    const tagRSSUser_Title& next = *titles.GetAt(1);
    EXPECT_EQ(Str(next.User_Title), "Next");
    ASSERT_EQ(next.nItemCount, 1u);
    EXPECT_EQ(Str(next.Items[0].Title), "after");
}

TEST_F(JsonListReadersTest, JobsEnginesAndSearchResults)
{
    ASSERT_TRUE(ParseRssJobListJson(std::string(R"({"rssJobList":[{"id":"4","name":"Show",
        "filter":"720p","exclusionFilter":"cam","urlApplied":"http://a/feed","quality":"2",
        "interval":"6h","lastCheck":"yesterday","enableEpisode":"1","episode":"S01E02"}]})"),
                                    jobs, stop));
    const tagRSSJobInfo& job = *jobs.GetAt(0);
    EXPECT_EQ(job.ID, 4u);
    EXPECT_EQ(Str(job.Name), "Show");
    EXPECT_EQ(Str(job.Filter), "720p");
    EXPECT_EQ(Str(job.Exclusion_Filter), "cam");
    EXPECT_EQ(Str(job.URL_Applied), "http://a/feed");
    EXPECT_EQ(job.Quality, 2u);
    EXPECT_EQ(job.Interval, 6u);
    EXPECT_EQ(Str(job.Last_Check), "yesterday");
    EXPECT_EQ(job.Enable_Episode, 1);
    EXPECT_EQ(Str(job.Episode), "S01E02");

    // A text longer than its field is cut before a character that would not fit whole.
    Json::Value longJob = Doc(R"({"rssJobList":[{"id":"5"}]})");
    longJob["rssJobList"][0]["filter"] = std::string(254, 'k') + "\xF0\x9F\x93\xBA";
    ASSERT_TRUE(ParseRssJobListJson(BodyOf(longJob), jobs, stop));
    EXPECT_EQ(std::u16string(jobs.GetAt(0)->Filter), std::u16string(254, u'k'));

    engines.m_nChanged = 1;
    ASSERT_TRUE(ParseEngineListJson(std::string(R"({"total":3,"engineList":[
        {"name":"mininova","version":"1.2","checked":1},
        {"name":"isohunt","checked":"1"},
        {"name":"other","checked":1.0}]})"),
                                    engines, stop));
    ASSERT_EQ(engines.GetCount(), 3);
    EXPECT_EQ(Str(engines.GetAt(0)->name), "mininova");
    EXPECT_EQ(Str(engines.GetAt(0)->version), "1.2");
    EXPECT_EQ(engines.GetAt(0)->checked, 1u);
    EXPECT_EQ(engines.GetAt(1)->checked, 1u);
    EXPECT_EQ(engines.GetAt(2)->checked, 0u);

    // The root may name the search after its results.
    ASSERT_TRUE(
        ParseSearchResultJson(std::string(R"({"result":"success","count":2,"engine":"mininova",
        "retArray":[
        {"name":"debian.iso","category":"Software","src":"mininova","enclosure_url":"http://e",
         "link":"http://l","time":"1300000000","size":"4294967297","seeds":"12","peers":3},
        {"name":"two","seeds":1.5}],"keyword":"linux"})"),
                              tasks, stop));
    ASSERT_EQ(tasks.GetSearchResultCount(), 2);
    const _TrevloV3_Search_Result_Info& r = *tasks.GetSearchResult(0);
    EXPECT_EQ(Str(r.name), "debian.iso");
    EXPECT_EQ(Str(r.category), "Software");
    EXPECT_EQ(Str(r.src), "mininova");
    EXPECT_EQ(Str(r.enclosure_url), "http://e");
    EXPECT_EQ(Str(r.link), "http://l");
    EXPECT_EQ(r.time, 1300000000u);
    EXPECT_EQ(r.size, 1u) << "the low 32 bits";
    EXPECT_EQ(r.seeds, 12u);
    EXPECT_EQ(r.peers, 3u);
    EXPECT_EQ(r.nKind, 0u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Str(tasks.GetSearchResult(i)->engine), "mininova");
        EXPECT_EQ(Str(tasks.GetSearchResult(i)->keyword), "linux");
    }
    EXPECT_EQ(tasks.GetSearchResult(1)->seeds, 0u);
}

// ---------------------------------------------------------------------------------------------
// Texts into fields: plain ASCII takes a shorter way, which must give the same units.

json30::Scalar TextScalar(std::string_view text)
{
    json30::Scalar v;
    v.kind = json30::Scalar::Kind::String;
    v.text = text;
    return v;
}

TEST(JsonTextFields, PlainTextGivesTheUnitsOfTheGeneralWay)
{
    using Kind = json30::Scalar::Kind;
    json30::Scalar twelve, yes, null, array;
    twelve.kind = Kind::Int;
    twelve.integer = 12;
    yes.kind = Kind::Bool;
    yes.boolean = true;
    null.kind = Kind::Null;
    array.kind = Kind::Array;
    const std::string texts[] = {"",
                                 "ubuntu.iso",
                                 std::string(7, 'x'),
                                 std::string(8, 'y'),
                                 std::string(20, 'z'),
                                 std::string("a\0b", 3),
                                 "abc\x7F",
                                 "\xC3\xA9t\xC3\xA9",
                                 "1234567\xF0\x9F\x8C\x9E",
                                 "\xFF\xFE bad"};
    std::vector<json30::Scalar> cases = {twelve, yes, null, array};
    for (const std::string& text : texts)
        cases.push_back(TextScalar(text));
    for (const json30::Scalar& v : cases) {
        char16_t fast[8], general[8];
        std::memset(fast, 0xAB, sizeof fast);
        std::memset(general, 0xCD, sizeof general);
        json30::SetText(fast, v);
        SetRecordText(general, json30::Text(v));
        EXPECT_EQ(std::memcmp(fast, general, sizeof fast), 0) << std::string(v.text);
    }
    char16_t field[4];
    std::memset(field, 0xAB, sizeof field);
    json30::SetText(field, json30::Scalar());
    EXPECT_TRUE(IsZero(field));
}

// ---------------------------------------------------------------------------------------------
// Storing a list beside the reading it was last stored from: only the elements that changed are
// written, and the list must hold exactly what writing every element gives.

Json::Value RandomTask(std::mt19937& random)
{
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    if (pick(12) == 0)
        return pick(2) ? Json::Value(5) : Json::Value(Json::nullValue);
    Json::Value task(Json::objectValue);
    if (pick(4))
        task["id"] = pick(2) ? Json::Value(100 + pick(5)) : Json::Value(std::to_string(pick(5)));
    switch (pick(4)) {
    case 0: task["status"] = pick(6); break;
    case 1: task["status"] = std::to_string(pick(6)); break;
    case 2: task["status"] = 2.0; break;
    default: break; // no status: the record keeps its own
    }
    if (pick(3))
        task["dlRate"] = pick(3) * 1000;
    if (pick(3))
        task["progress"] = std::to_string(pick(3) * 50);
    if (pick(4))
        task["rating"] = pick(2) ? Json::Value(-1) : Json::Value("4.5");
    static const char* const kNames[] = {"a.iso", "b.iso", "\xC3\xA9t\xC3\xA9.mkv", ""};
    if (pick(5))
        task["name"] = pick(10) == 0 ? std::string(300, 'n') : std::string(kNames[pick(4)]);
    if (pick(3))
        task["user"] = pick(2) ? "admin" : "guest";
    if (pick(3))
        task["finishTime"] = pick(2) ? "" : "2011-03-04 05:06:07";
    static const char* const kTypes[] = {"bt", "http", "ftp", "magnet"};
    if (pick(4))
        task["type"] = kTypes[pick(4)];
    if (pick(3))
        task["isPaused"] = pick(2);
    if (pick(3))
        task["queuePosition"] = std::to_string(pick(3));
    return task;
}

TEST_F(JsonReadersTest, StoringBesideThePreviousReadingWritesWhatEveryElementWrites)
{
    server::CTaskInfoArray whole;
    std::mt19937 random(20261214);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::vector<Json::Value> nas(6);
    for (Json::Value& task : nas)
        task = RandomTask(random);
    // Two readings in turn, as the worker keeps them: the one read into keeps its buffers.
    TaskListReading readings[2];
    const TaskListReading* previous = nullptr;
    uint64_t storedAt = 0;
    for (int round = 0; round < 400; ++round) {
        const int type = round % 50 < 25 ? BT_LIST_ALL : BT_LIST_PAUSED;
        for (int i = 0; i < 1 + pick(3); ++i)
            if (!nas.empty())
                nas[static_cast<size_t>(pick(static_cast<int>(nas.size())))] = RandomTask(random);
        // A task that moves changes one value or two, as a busy NAS's tasks do.
        for (Json::Value& task : nas) {
            if (!task.isObject() || pick(3))
                continue;
            static const char* const kMoving[] = {"progress", "dlRate", "status", "name", "rating"};
            const char* member = kMoving[pick(5)];
            if (pick(4) == 0)
                task.removeMember(member);
            else
                task[member] = std::string(member) == "name" ? Json::Value("moved") : pick(90) + 1;
        }
        if (pick(6) == 0)
            nas.resize(static_cast<size_t>(pick(9)));
        for (Json::Value& task : nas)
            if (task.isNull() && pick(2))
                task = RandomTask(random);
        Json::Value document(Json::objectValue);
        document["pauseAllTime"] = pick(3);
        Json::Value& list = document["taskList"] = Json::Value(Json::arrayValue);
        for (const Json::Value& task : nas)
            list.append(task);

        TaskListReading& reading = readings[round % 2];
        ASSERT_TRUE(ReadTaskListJson(BodyOf(document), type, stop, reading));
        // As the worker gives it: only while the list holds what that reading stored.
        const bool stands =
            previous && previous->listType == type && tasks.GetBTChangeCount(type) == storedAt;
        ASSERT_TRUE(StoreTaskList(reading, tasks, stands ? previous : nullptr));
        ASSERT_TRUE(StoreTaskList(reading, whole));
        storedAt = tasks.GetBTChangeCount(type);
        previous = &reading;

        ASSERT_EQ(tasks.GetBTCount(type), whole.GetBTCount(type)) << "round " << round;
        ASSERT_EQ(tasks.GetBTFileInfoCount(), whole.GetBTFileInfoCount()) << "round " << round;
        ASSERT_EQ(tasks.pauseAllTime, whole.pauseAllTime) << "round " << round;
        for (int i = 0; i < tasks.GetBTCount(type); ++i)
            ASSERT_EQ(std::memcmp(Task(tasks, i, type).get(), Task(whole, i, type).get(),
                                  sizeof(tagBTTaskInfo)),
                      0)
                << "round " << round << ", task " << i;

        // The same reply read again writes nothing, so the state record stands.
        if (pick(8) == 0) {
            TaskListReading& again = readings[(round + 1) % 2];
            ASSERT_TRUE(ReadTaskListJson(BodyOf(document), type, stop, again));
            const uint64_t stored = tasks.GetChangeCount();
            ASSERT_TRUE(StoreTaskList(again, tasks, previous));
            EXPECT_EQ(tasks.GetChangeCount(), stored) << "round " << round;
            previous = &again;
            ++round;
        }
        // Another request edits the list meanwhile (both copies alike): the reading kept no
        // longer describes it.
        if (pick(7) == 0) {
            const int status = pick(9), index = pick(2);
            for (server::CTaskInfoArray* t : {&tasks, &whole})
                t->EditBTTask(index, type, [&](tagBTTaskInfo& r) { r.Status = status; });
        }
    }
}

} // namespace
