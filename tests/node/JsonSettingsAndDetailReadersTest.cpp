// The protocol 3.0 readers of the settings and of a task's details: one representative reply
// each, the groups of other shapes, and the fields a hostile reply could overrun.
#include "TrevloServer/Protocol30/TaskInfoReader.h"
#include "tests/node/JsonReadersTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace trevlo::test::json_readers;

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
    // The block gets sentinel values before the parse; the checks at the end of this test show
    // that the reader leaves alone a 2.0-only field and the reserved bytes.
    ConfigurationXml config;
    SetRecordText(config.V2BT.Download_Folder, "generation 2.0 only");
    config.V3Global.reserved1 = 0xAA;
    config.V3Global.reserved2 = 0xBB;
    ASSERT_TRUE(ParseSettingsJson(std::string(kSettingsReply), lock, config));

    const tagV3GlobalSettingInfo& g = config.V3Global;
    EXPECT_EQ(g.scheduleEnable, 1);
    // A schedule row is compared as 24 UTF-16 units. Row 1 is given only "12", so its third unit
    // must be the terminator.
    EXPECT_EQ(std::u16string(g.schedule[0], 24), u"000000001111111122222222");
    EXPECT_EQ(std::u16string(g.schedule[1], 3), std::u16string(u"12\0", 3));
    EXPECT_EQ(g.notifyEmail, 0) << "an integer member given as text gives 0";
    EXPECT_EQ(g.notifyIM, 0);
    // The reply's 2 reads back as 1, so this member does not keep the integer as given.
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
    // The ratio comes as the text "1.5" and still reads as 1.5f, unlike the integer members, which
    // give 0 for text.
    EXPECT_FLOAT_EQ(bt.Desired_Ratio, 1.5f);
    EXPECT_EQ(bt.Max_Connections, 200);
    EXPECT_EQ(bt.Torrent_Max_Connections, 60);
    EXPECT_EQ(bt.Torrent_Max_Uploads, 8);
    EXPECT_EQ(bt.UPnP_Port_Forward, 1);
    EXPECT_EQ(bt.Max_Runing_Limit, 10);
    EXPECT_EQ(bt.btRatioTime, 24);
    // No 3.0 key fills this folder, so it keeps the text set before the parse.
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
    // A copy of the whole block is taken so that a reply with a malformed "bt" can be checked byte
    // for byte against it.
    const tagV2BTSettingInfo before = config.V2BT;

    // A group of another type leaves its block as it was.
    EXPECT_TRUE(ParseSettingsJson(std::string(R"({"bt":"off","RSS":[1]})"), lock, config));
    // memcmp compares every byte of the block, so any field written even with its old value's
    // neighbours changed would show.
    EXPECT_EQ(std::memcmp(&config.V2BT, &before, sizeof(before)), 0);
    EXPECT_EQ(config.V3Rss.rssCheckUpdateTime, 30);
    EXPECT_EQ(config.V2Http.Task_Max_Count, 0) << "a missing group sets its defaults";

    // A missing group zeroes every field it fills; integer-typed keys take JSON integers only.
    EXPECT_TRUE(ParseSettingsJson(std::string(R"({"global":{}})"), lock, config));
    // The reply gives only "global", so the absent "bt" group puts its fields back to zero.
    EXPECT_EQ(config.V2BT.DHT_Port, 0);
    EXPECT_EQ(config.V2BT.Desired_Ratio, 0.0f);
    // Case by case: "6881" is text, 6882.0 is a float and true is a boolean, so each integer field
    // gives 0. The ratio is a JSON number here, not text, so it gives 0 as well.
    EXPECT_TRUE(ParseSettingsJson(
        std::string(R"({"bt":{"dhtPort":"6881","portFrom":6882.0,"dht":true,"btRatio":1.5}})"),
        lock, config));
    EXPECT_EQ(config.V2BT.DHT_Port, 0);
    EXPECT_EQ(config.V2BT.Port_Range_From, 0);
    EXPECT_EQ(config.V2BT.DHT, 0);
    EXPECT_EQ(config.V2BT.Desired_Ratio, 0.0f);

    // A top-level array is no settings object, so the parse reports failure.
    EXPECT_FALSE(ParseSettingsJson(std::string("[]"), lock, config));
}

TEST_F(JsonReadersTest, SettingsTextsStayInsideTheirFields)
{
    ConfigurationXml config;
    // The bytes after the global block get a sentinel, so any write past dlFolder's end would
    // change them.
    std::memset(config.V3GlobalUnused, 0x5A, sizeof(config.V3GlobalUnused));
    // A 256-character folder, and rows longer than their 24-unit fields.
    const std::string folder(256, 'f');
    // Row 0 gets 30 units for its 24. Row 1 gets 23 units and then a four-byte UTF-8 character,
    // which needs a surrogate pair of two UTF-16 units.
    ASSERT_TRUE(
        ParseSettingsJson(std::string(R"({"global":{"dlFolder":")" + folder + R"(","schedule0":")" +
                                      std::string(30, '1') + R"(","schedule1":")" +
                                      std::string(23, '2') + "\xF0\x9F\x8C\x9E" + R"("}})"),
                          lock, config));
    const tagV3GlobalSettingInfo& g = config.V3Global;
    // The 256-character folder is cut to 255 characters, and the terminator takes index 255.
    EXPECT_EQ(Str(g.dlFolder), std::string(255, 'f'));
    EXPECT_EQ(g.dlFolder[255], 0);
    EXPECT_EQ(config.V3GlobalUnused[0], 0x5A);
    EXPECT_EQ(config.V3GlobalUnused[1], 0x5A);
    // Row 0 is cut to exactly 24 units and holds no terminator.
    EXPECT_EQ(std::u16string(g.schedule[0], 24), std::u16string(24, u'1'));
    EXPECT_EQ(g.schedule[1][0], u'2') << "row 0 did not run into row 1";
    // After 23 units only one is left, and the surrogate pair needs two. The pair is dropped
    // whole, and the last unit is zero rather than half a pair.
    EXPECT_EQ(std::u16string(g.schedule[1], 24), std::u16string(23, u'2') + u'\0');
}

// ---------------------------------------------------------------------------------------------
// Task details.

struct JsonDetailReadersTest : JsonReadersTest {
    // List 0 holds tasks with these ids; the file lists hold these task ids.
    void Setup(std::vector<uint32_t> taskIds, std::vector<int32_t> fileListIds)
    {
        // Both lists are emptied before being sized, because the loops below call Setup once per
        // case.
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
    // Task 5 is the one asked for. Case 1: list 2 already holds 5. Case 2: there is no list for 5,
    // so the first -1 (index 1) is chosen. Case 3: 99 matches no task, so list 1 is reused. Case
    // 4: list 0 has two tasks, so only lists 0 and 1 are searched; list 1's 7 is gone. Case 5:
    // both lists hold the live task 6.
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
            // Only the chosen list receives the reply's single file. Every other list stays empty.
            EXPECT_EQ(files.GetSize(), i == c.chosen ? 1 : 0) << "case chosen " << c.chosen;
            if (i == c.chosen) {
                EXPECT_EQ(files.m_nTaskId, 5);
            }
        }
    }
}

TEST_F(JsonDetailReadersTest, BTDetailsFillDetailsFilesAndCounters)
{
    // Neither list is taken, so list 0 is the first free one and receives task 5's details.
    Setup({3, 5}, {-1, -1});
    // The reply mixes text and numbers for the same kinds of member, and it puts a non-object
    // entry at the end of fileList.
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
    // The 100-character folder comes back as 64 characters.
    EXPECT_EQ(Str(d.dl_folder), std::string(64, 'd'));
    ASSERT_EQ(files.GetSize(), 3);
    // In the file list, "index":"0" and "checked":"1" are text, and they are read as their
    // numbers.
    EXPECT_EQ(files.GetAt(0)->Index, 0u);
    EXPECT_EQ(files.GetAt(0)->Checked, 1);
    EXPECT_EQ(Str(files.GetAt(0)->Path), "album/01.flac");
    EXPECT_EQ(files.GetAt(1)->Index, 1u);
    EXPECT_EQ(files.GetAt(1)->Checked, 0);
    // The "junk" entry still takes a slot, and every byte of that slot is zero.
    EXPECT_TRUE(IsZero(*files.GetAt(2)));

    // Task 5 is at index 1 of list 0, after task 3.
    const auto held = Task(tasks, 1, BT_LIST_ALL);
    const tagBTTaskInfo& t = *held;
    // "512" is text and reads as 512; "ulRate" is a number. Both forms fill the counters.
    EXPECT_EQ(t.DL_Rate, 512);
    EXPECT_EQ(t.UL_Rate, 64);
    // "5000000000" is text and exceeds 32 bits, yet it is read whole into Size.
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
    // The infoData given as 1 is not an object, so the name stays while btData's seed still lands
    // on task 5.
    EXPECT_EQ(Str(files.Detail().Name), "album");
    EXPECT_EQ(Task(tasks, 1, BT_LIST_ALL)->Seed, 9);
}

TEST_F(JsonDetailReadersTest, HttpDetailsFillOnlyAnHttpTask)
{
    // No file lists are set up; the HTTP reader fills the task record only.
    Setup({7, 8}, {});
    tasks.EditBTTask(0, BT_LIST_ALL, [](tagBTTaskInfo& t) { t.type = TASK_TYPE_BT; });
    tasks.EditBTTask(1, BT_LIST_ALL, [](tagBTTaskInfo& t) { t.type = TASK_TYPE_HTTP; });
    const Json::Value reply = Doc(R"({"taskInfo":{"httpData":{"download":6000000000,
      "progress":"55","isPaused":"1","dlRate":300,"name":"file.zip","moveFolder":"Done/zip",
      "startTime":"s","finishTime":"f","timeLeft":"t"}}})");
    // Task 7 is a torrent, so the HTTP reader refuses it and leaves its progress and name
    // untouched.
    EXPECT_FALSE(ParseHttpTaskInfoJson(BodyOf(reply), tasks, 7, stop, lock));
    EXPECT_EQ(Task(tasks, 0, BT_LIST_ALL)->Progress, 0);
    EXPECT_EQ(Str(Task(tasks, 0, BT_LIST_ALL)->Name), "");
    ASSERT_TRUE(ParseHttpTaskInfoJson(BodyOf(reply), tasks, 8, stop, lock));
    const auto held = Task(tasks, 1, BT_LIST_ALL);
    const tagBTTaskInfo& t = *held;
    // "download" is a number beyond 32 bits, and it fills Total_Wanted_Done rather than Size.
    EXPECT_EQ(t.Total_Wanted_Done, 6000000000u);
    // "55" and "1" are text, and they are read as their numbers.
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
        // Each case starts from one task, 23, and one free file list, and the task then gets the
        // list's values.
        Setup({23}, {-1});
        tasks.EditBTTask(0, BT_LIST_ALL, [&](tagBTTaskInfo& t) {
            fromTheList(t);
            // A torrent-reader case marks the task FTP, matching the first case, where the NAS
            // answers with httpData.
            t.type = c.http ? TASK_TYPE_HTTP : TASK_TYPE_FTP;
        });
        // Every reply is accepted. The checks below then show that absent keys, nulls and data of
        // the other kind leave the list's values in place. In the third case, a download of 50000
        // does not touch Size.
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
} // namespace
