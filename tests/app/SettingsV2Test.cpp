// The protocol 2.0 settings dialog without its widgets: the page values read from the schedule,
// BT and HTTP records, the pages' edit rules, the check before sending and the request the frame
// sends.
#include "App/Core/Settings/SettingsV2.h"
#include "App/Core/Base/FrameRequests.h"
#include "Common/SettingsBlocks.h"
#include "Common/TaskRecords.h"
#include "tests/app/QueuedFieldsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// A failed comparison names each field of the schedule.
static void PrintTo(const ScheduleSetting& s, std::ostream* os)
{
    *os << "{schedule " << s.schedule << ", s1 " << s.s1 << " " << s.s1StartHour << ":"
        << s.s1StartMin << "-" << s.s1EndHour << ":" << s.s1EndMin << ", s2 " << s.s2 << " "
        << s.s2StartHour << ":" << s.s2StartMin << "-" << s.s2EndHour << ":" << s.s2EndMin << "}";
}

namespace {

// Records with a distinct value in every field and every padding byte.
struct Records {
    std::vector<uint8_t> global = std::vector<uint8_t>(44), bt = std::vector<uint8_t>(2120),
                         http = std::vector<uint8_t>(1048);
    Records()
    {
        // Each byte gets 0x5A XOR the low byte of its offset, so padding and any byte no struct
        // below covers keeps a value unlike the fields set next.
        for (auto* r : {&global, &bt, &http})
            for (size_t i = 0; i < r->size(); ++i)
                (*r)[i] = static_cast<uint8_t>(0x5A ^ i);
        tagV2GlobalSettingInfo g;
        // Fields are set in a copy of the struct and copied back, so bytes the struct does not
        // name keep their fill.
        std::memcpy(&g, global.data(), sizeof g);
        // Schedule type 2 with window 1 on at 1:30-7:45 and window 2 off at 22:00-23:55.
        g.Type = 2, g.S1 = 1, g.S2 = 0;
        g.S1_Start_Hour = 1, g.S1_Start_Min = 30, g.S1_End_Hour = 7, g.S1_End_Min = 45;
        g.S2_Start_Hour = 22, g.S2_Start_Min = 0, g.S2_End_Hour = 23, g.S2_End_Min = 55;
        std::memcpy(global.data(), &g, sizeof g);
        tagV2BTSettingInfo b;
        std::memcpy(&b, bt.data(), sizeof b);
        b.DHT = 1, b.DHT_Port = 6882, b.Port_Range_From = 6881, b.Port_Range_To = 6889;
        // Task_Max_Count 4 is the concurrent count the page shows; Max_Runing_Limit 8, set below,
        // is the limit its edit rule uses.
        b.Protocol_Encryption = 1, b.Task_Max_Count = 4, b.Max_Download_Rate = 300;
        // A ratio of 1.5 shows as the percentage 150 and goes back as "1.50".
        b.Max_Upload_Rate = 50, b.Desired_Ratio = 1.5f, b.Max_Connections = 400;
        b.Torrent_Max_Connections = 40, b.Torrent_Max_Uploads = 3, b.UPnP_Port_Forward = 1;
        // The download folder "Download" is share 0 and the move folder "Music" share 1 in
        // Shares().
        SetRecordText(b.Download_Folder, "Download");
        b.Move_Completed_Task = 0;
        SetRecordText(b.Move_Completed_Task_Folder, "Music");
        b.Torrent_Upload_Rate = 20, b.Max_Runing_Limit = 8;
        std::memcpy(bt.data(), &b, sizeof b);
        tagV2HttpSettingInfo h;
        std::memcpy(&h, http.data(), sizeof h);
        // The HTTP record has the folders the other way round, so its folder index is 1 and its
        // move folder index 0.
        h.Task_Max_Count = 2, h.Max_Download_Rate = 100;
        SetRecordText(h.Download_Folder, "Music");
        h.Move_Completed_Task = 1;
        SetRecordText(h.Move_Completed_Task_Folder, "Download");
        h.Max_Runing_Limit = 3;
        std::memcpy(http.data(), &h, sizeof h);
    }
    // The pointers refer to this object's vectors, which must outlive every use of the returned
    // sources.
    V2SettingSources Sources() const { return {global.data(), bt.data(), http.data()}; }
};

// The order fixes the folder indexes the tests expect: 0 for "Download", 1 for "Music".
wxArrayString Shares()
{
    wxArrayString shares;
    shares.Add("Download");
    shares.Add("Music");
    return shares;
}

// What the request sends for the pages' values, every group: the schedule's numbers, then the
// BT and the HTTP values as texts (numbers in decimal).
struct Sent {
    std::vector<std::string> global, bt, http;
    // Defaulted so EXPECT_EQ can compare two Sent values group by group.
    bool operator==(const Sent&) const = default;
};

std::vector<std::string> Texts(const IpcRequestParams& p) { return apptest::FieldTexts(p); }

Sent SentFor(const V2PageValues& values)
{
    V2SettingsRequest r;
    // The flags mark the schedule, BT and HTTP groups as changed and the accounts as unchanged, as
    // RequestCarriesTheChangedGroups confirms.
    FillV2Request(values, {true, true, true, false}, r);
    Sent sent;
    const ScheduleSetting& s = r.schedule;
    // Schedule numbers in the order: type, window 1's check and four times, window 2's check and
    // four times.
    for (uint32_t v : {s.schedule, s.s1, s.s1StartHour, s.s1StartMin, s.s1EndHour, s.s1EndMin, s.s2,
                       s.s2StartHour, s.s2StartMin, s.s2EndHour, s.s2EndMin})
        sent.global.push_back(std::to_string(v));
    sent.bt = Texts(r.bt.Params());
    sent.http = Texts(r.http.Params());
    return sent;
}

// Lets gtest print a Sent on failure, each group's texts followed by "| ".
std::ostream& operator<<(std::ostream& os, const Sent& s)
{
    for (const auto* group : {&s.global, &s.bt, &s.http}) {
        for (const std::string& v : *group)
            os << v << ' ';
        os << "| ";
    }
    return os;
}

TEST(SettingsV2, UnchangedPagesSendWhatTheyRead)
{
    Records read;
    // Values the controls cannot show exactly (a ratio with more digits, a minute no list
    // offers, a type other than 1 or 2) go back as they came.
    tagV2BTSettingInfo b;
    std::memcpy(&b, read.bt.data(), sizeof b);
    // 0.337 has more digits than the percentage edit shows; it must go back as "0.337", not
    // rounded to two places.
    b.Desired_Ratio = 0.337f;
    std::memcpy(read.bt.data(), &b, sizeof b);
    tagV2GlobalSettingInfo g;
    std::memcpy(&g, read.global.data(), sizeof g);
    // Type 0 is neither 1 nor 2 and minute 7 is no list item, yet both are sent as read.
    g.Type = 0, g.S2_Start_Min = 7;
    std::memcpy(read.global.data(), &g, sizeof g);

    const Sent sent = SentFor(V2PageValuesOf(read.Sources(), Shares()));
    EXPECT_EQ(sent.global, (std::vector<std::string>{"0", "1", "1", "30", "7", "45", "0", "22", "7",
                                                     "23", "55"}));
    // BT order: count, ratio, move flag, folder, move folder, upnp, port range, up rate, down
    // rate, per-torrent up rate, connections, peers, uploads per torrent, DHT, encryption, DHT
    // port.
    EXPECT_EQ(sent.bt,
              (std::vector<std::string>{"4", "0.337", "0", "Download", "Music", "1", "6881", "6889",
                                        "50", "300", "20", "400", "40", "3", "1", "1", "6882"}));
    // HTTP order: count, move flag, folder, move folder, rate.
    EXPECT_EQ(sent.http, (std::vector<std::string>{"2", "1", "Music", "Download", "100"}));
}

TEST(SettingsV2, EachPageValueGoesInItsValueAndNothingElseChanges)
{
    struct Case {
        const char* name;
        std::function<void(V2PageValues&)> change;
        int group; // 0 schedule, 1 BT, 2 HTTP
        size_t index;
        const char* expected;
    };
    // The ratio "250" goes out as "2.50", the percentage divided by 100 with two decimals. A
    // folder index goes out as that share's name, index 1 being "Music". times[3] is schedule
    // field 5 and times[6] field 9, past window 2's check at 6.
    const Case cases[] = {
        {"continuous", [](V2PageValues& v) { v.scheduleType = 1; }, 0, 0, "1"},
        {"window 2", [](V2PageValues& v) { v.window2 = true; }, 0, 6, "1"},
        {"S1 end min", [](V2PageValues& v) { v.times[3] = 5; }, 0, 5, "5"},
        {"S2 end hour", [](V2PageValues& v) { v.times[6] = 3; }, 0, 9, "3"},
        {"dht off", [](V2PageValues& v) { v.dht = false; }, 1, 14, "0"},
        {"dht port", [](V2PageValues& v) { v.dhtPort = "7000"; }, 1, 16, "7000"},
        {"port from", [](V2PageValues& v) { v.portFrom = "6000"; }, 1, 6, "6000"},
        {"port to", [](V2PageValues& v) { v.portTo = "7001"; }, 1, 7, "7001"},
        {"encrypt", [](V2PageValues& v) { v.encrypt = 0; }, 1, 15, "0"},
        {"concurrent", [](V2PageValues& v) { v.btMaxNum = "6"; }, 1, 0, "6"},
        {"down rate", [](V2PageValues& v) { v.downRate = "12"; }, 1, 9, "12"},
        {"up rate", [](V2PageValues& v) { v.upRate = "0"; }, 1, 8, "0"},
        {"ratio", [](V2PageValues& v) { v.btRatio = "250"; }, 1, 1, "2.50"},
        {"connections", [](V2PageValues& v) { v.maxConn = "9"; }, 1, 11, "9"},
        {"peers", [](V2PageValues& v) { v.torrentConn = "8"; }, 1, 12, "8"},
        {"upnp", [](V2PageValues& v) { v.upnp = false; }, 1, 5, "0"},
        {"bt folder", [](V2PageValues& v) { v.btFolder = 1; }, 1, 3, "Music"},
        {"bt move", [](V2PageValues& v) { v.btMove = true; }, 1, 2, "1"},
        {"bt move folder", [](V2PageValues& v) { v.btMoveFolder = 0; }, 1, 4, "Download"},
        {"torrent up", [](V2PageValues& v) { v.torrentUpRate = "33"; }, 1, 10, "33"},
        {"http concurrent", [](V2PageValues& v) { v.httpMaxNum = "1"; }, 2, 0, "1"},
        {"http rate", [](V2PageValues& v) { v.httpRate = "99999999"; }, 2, 4, "99999999"},
        {"http folder", [](V2PageValues& v) { v.httpFolder = 0; }, 2, 2, "Download"},
        {"http move", [](V2PageValues& v) { v.httpMove = false; }, 2, 1, "0"},
    };
    // Each case rebuilds the records and page values, so earlier cases leave nothing behind.
    for (const Case& c : cases) {
        const Records read;
        V2PageValues values = V2PageValuesOf(read.Sources(), Shares());
        // The baseline is sent before the change and only the named field is replaced, so any
        // other field that moves fails the comparison.
        Sent expected = SentFor(values);
        std::vector<std::string>* groups[] = {&expected.global, &expected.bt, &expected.http};
        std::vector<std::string>& group = *groups[c.group];
        ASSERT_LT(c.index, group.size()) << c.name;
        group[c.index] = c.expected;
        c.change(values);
        EXPECT_EQ(SentFor(values), expected) << c.name;
    }
}

TEST(SettingsV2, PagesShowTheRecordsOrTheirDefaults)
{
    const Records read;
    const V2PageValues v = V2PageValuesOf(read.Sources(), Shares());
    // The ratio 1.5 shows as 150 percent; btLimit comes from the BT record's Max_Runing_Limit 8,
    // not from the count 4.
    EXPECT_EQ("150", v.btRatio);
    EXPECT_EQ("4", v.btMaxNum);
    EXPECT_EQ(8u, v.btLimit);
    EXPECT_EQ("3", v.torrentUploads);
    EXPECT_EQ(0, v.btFolder);
    EXPECT_EQ(1, v.btMoveFolder);
    EXPECT_EQ(1, v.httpFolder);
    EXPECT_EQ(3u, v.httpLimit);
    EXPECT_EQ(2, v.scheduleType);
    EXPECT_FALSE(v.btMissing);

    // Without records or shares every page shows its defaults: BT marked missing, schedule type 1,
    // and HTTP folder -1 because no share matches.
    const V2PageValues none = V2PageValuesOf({}, wxArrayString());
    EXPECT_TRUE(none.btMissing);
    EXPECT_EQ(1, none.scheduleType);
    EXPECT_EQ("10", none.btMaxNum);
    EXPECT_EQ("6881", none.portFrom);
    EXPECT_EQ("6889", none.portTo);
    EXPECT_EQ("500", none.maxConn);
    EXPECT_EQ("50", none.torrentConn);
    EXPECT_EQ("4", none.torrentUploads);
    EXPECT_EQ(-1, none.httpFolder);

    // A folder in another letter case is not the share.
    wxArrayString shares;
    // Folder names match case-sensitively, so "download" misses the record's "Download" and the
    // index is -1.
    shares.Add("download");
    EXPECT_EQ(-1, V2PageValuesOf(read.Sources(), shares).btFolder);
}

TEST(SettingsV2, EditRules)
{
    // A failing text stays as typed; an empty one shows the reset text, and counts as 0 for the
    // check.
    struct Case {
        NumberEditRule rule;
        const char* text;
        bool failed;
        const char* message;
        const char* shown;
    };
    // For the concurrent rule an empty text shows the limit, 10, as its reset text. The DHT port
    // takes up to 65536, one more than the BT port fields; the ratio takes 0 to 999; an empty HTTP
    // bandwidth shows "0" without failing; "12a" fails while "12.5" passes.
    const Case cases[] = {
        {V2ConcurrentRule(10), "0", true,
         "The valid value of the concurrent download for this model is 1 - 10.", "0"},
        {V2ConcurrentRule(10), "", true,
         "The valid value of the concurrent download for this model is 1 - 10.", "10"},
        {V2ConcurrentRule(3), "4", true,
         "The valid value of the concurrent download for this model is 1 - 3.", "4"},
        {V2ConcurrentRule(3), "3", false, "", "3"},
        {kV2DhtPortRule, "65536", false, "", "65536"},
        {kV2DhtPortRule, "65537", true, "The valid value is 0 to 65536.", "65537"},
        {kBtPortFromRule, "65536", true, "The valid range is between 0 and 65535.", "65536"},
        {kBtPortToRule, "65535", false, "", "65535"},
        {kBtRatioRule, "1000", true, "The valid value is 0 to 999.", "1000"},
        {kHttpBandwidthRule, "99999999", false, "", "99999999"},
        {kHttpBandwidthRule, "", false, "", "0"},
        {kHttpBandwidthRule, "100000000", true, "The valid value is 0 to 99,999,999.", "100000000"},
        {kBtMaxConnRule, "12a", true, "The valid value is 0 to 99,999,999.", "12a"},
        {kBtTorrentConnRule, "12.5", false, "", "12.5"},
    };
    for (const Case& c : cases) {
        // Checked as typed, the default source: a failing text stays as typed in check.text.
        const NumberEditCheck check = CheckNumberEdit(c.text, c.rule);
        EXPECT_EQ(c.failed, check.failed) << c.text;
        EXPECT_EQ(wxString(c.message), check.message) << c.text;
        EXPECT_EQ(wxString(c.shown), check.text) << c.text;
    }
}

// A record of the NAS's, changed in place.
template <class Record, class Change> void EditRecord(std::vector<uint8_t>& bytes, Change change)
{
    // Copies the bytes into the struct, applies change and copies back, so bytes outside the
    // struct's fields keep their fill.
    Record record;
    std::memcpy(&record, bytes.data(), sizeof record);
    change(record);
    std::memcpy(bytes.data(), &record, sizeof record);
}

// A NAS whose reply names no concurrent-download limit (0) limits nothing: the page opens at its
// count, takes any other and sends its count back untouched.
TEST(SettingsV2, ANasWithoutAConcurrentLimitKeepsItsCountAndTakesAnyOther)
{
    for (const bool bt : {true, false}) {
        SCOPED_TRACE(bt ? "bt" : "http");
        Records read;
        // Only the record under test loses its limit; the other keeps its own.
        if (bt)
            EditRecord<tagV2BTSettingInfo>(read.bt, [](auto& r) { r.Max_Runing_Limit = 0; });
        else
            EditRecord<tagV2HttpSettingInfo>(read.http, [](auto& r) { r.Max_Runing_Limit = 0; });
        const V2PageValues v = V2PageValuesOf(read.Sources(), Shares());
        const NumberEditRule rule = V2ConcurrentRule(bt ? v.btLimit : v.httpLimit);
        const wxString count = bt ? v.btMaxNum : v.httpMaxNum;
        EXPECT_EQ(count, bt ? "4" : "2");
        // The count read passes the rule with no limit set.
        EXPECT_FALSE(CheckNumberEdit(count, rule).failed) << "the page opens as read";
        // 40 exceeds the limit of either record in the fixture, yet passes when the limit is 0.
        EXPECT_FALSE(CheckNumberEdit("40", rule).failed);
        // A 0 the page filled in still fails and gives way to the reset text 10, not to the limit
        // 0.
        const NumberEditCheck zero = CheckNumberEdit("0", rule, NumberEditSource::Filled);
        EXPECT_TRUE(zero.failed);
        EXPECT_EQ(zero.text, "10") << "never the limit 0";
        const Sent sent = SentFor(v);
        // The count, the group's first field, goes back as read.
        EXPECT_EQ((bt ? sent.bt : sent.http).at(0), bt ? "4" : "2");
    }
}

// The share-ratio edit takes 0 to 999 percent: a ratio of 10 or more shows as 999 and goes back
// as read while the user leaves the edit alone.
TEST(SettingsV2, AShareRatioThePageCannotShowGoesBackAsReadUnlessEdited)
{
    struct Case {
        float ratio;
        const char* shown;
        const char* typed; // null: left as shown
        const char* sent;
    } cases[] = {
        {1.5f, "150", nullptr, "1.50"},   {9.99f, "998", nullptr, "9.99"},
        {10.0f, "999", nullptr, "10.00"}, {15.0f, "999", nullptr, "15.00"},
        {0.337f, "33", nullptr, "0.337"}, {1e6f, "999", nullptr, "1000000.00"},
        {15.0f, "999", "250", "2.50"},    {15.0f, "999", "0", "0.00"},
        {15.0f, "999", "998", "9.98"},
    };
    // The shown text is the ratio times 100, truncated and capped at 999: the float 9.99 times 100
    // lies just below 999 and shows 998, while 10 and more show 999. Untouched, the read ratio
    // goes back: "1.50" or "10.00" in two decimals, yet 0.337 keeps its third digit. A typed value
    // is divided by 100, so 998 sends "9.98".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        Records read;
        EditRecord<tagV2BTSettingInfo>(read.bt, [&](auto& r) { r.Desired_Ratio = c.ratio; });
        V2PageValues v = V2PageValuesOf(read.Sources(), Shares());
        EXPECT_EQ(v.btRatio, c.shown);
        // The opening text, 999 included for a ratio of 10 or more, passes the ratio rule, so OK
        // does not fail on a value the user never touched.
        EXPECT_FALSE(CheckNumberEdit(v.btRatio, kBtRatioRule).failed) << "the page opens as read";
        if (c.typed)
            v.btRatio = c.typed;
        EXPECT_EQ(SentFor(v).bt.at(1), c.sent);
    }
}

TEST(SettingsV2, PagesAreSentOnlyWithTheirFoldersChosenAndPortsInOrder)
{
    const Records read;
    struct Case {
        const char* name;
        std::function<void(V2PageValues&)> change;
        const char* message;
    };
    // An index of -1 means no share is chosen; it fails even for the move folder while moving is
    // off. Ports out of order fail and equal ports pass, and with btMissing set the BT folder and
    // ports are not checked.
    const Case cases[] = {
        {"as read", [](V2PageValues&) {}, ""},
        {"bt folder", [](V2PageValues& v) { v.btFolder = -1; },
         "Directory not found, please select another one."},
        {"bt move folder, moving off",
         [](V2PageValues& v) { v.btMove = false, v.btMoveFolder = -1; },
         "Directory not found, please select another one."},
        {"http move folder", [](V2PageValues& v) { v.httpMoveFolder = -1; },
         "Directory not found, please select another one."},
        {"ports", [](V2PageValues& v) { v.portFrom = "6890", v.portTo = "6881"; },
         "The beginning port must be smaller then the end port."},
        {"equal ports", [](V2PageValues& v) { v.portFrom = "6881", v.portTo = "6881"; }, ""},
        {"bt unread",
         [](V2PageValues& v) {
             v.btMissing = true, v.btFolder = -1, v.portFrom = "9";
             v.portTo = "1";
         },
         ""},
    };
    for (const Case& c : cases) {
        V2PageValues v = V2PageValuesOf(read.Sources(), Shares());
        c.change(v);
        // ValidateV2Pages returns the failing message, or an empty one when every check passes.
        EXPECT_EQ(wxString(c.message), ValidateV2Pages(v)) << c.name;
    }
}

TEST(SettingsV2, RequestCarriesTheChangedGroups)
{
    const Records read;
    V2PageValues v = V2PageValuesOf(read.Sources(), Shares());
    // Typed as the page shows it; the request still sends "1.50".
    v.btRatio = "150";
    V2SettingsRequest r;
    FillV2Request(v, {true, true, true, false}, r);
    EXPECT_TRUE(r.bGlobalChanged && r.bBTChanged && r.bHttpChanged);
    EXPECT_FALSE(r.bAccountsChanged);
    EXPECT_EQ(r.schedule, (ScheduleSetting{.schedule = 2,
                                           .s1 = 1,
                                           .s1StartHour = 1,
                                           .s1StartMin = 30,
                                           .s1EndHour = 7,
                                           .s1EndMin = 45,
                                           .s2 = 0,
                                           .s2StartHour = 22,
                                           .s2StartMin = 0,
                                           .s2EndHour = 23,
                                           .s2EndMin = 55}));
    // One letter per field: the move flag (2), upnp (5), DHT (14) and encryption (15) go as
    // numbers, every other BT field as text.
    EXPECT_EQ("ttuttuttttttttuut", apptest::ShapeOf(r.bt.Params()));
    EXPECT_EQ("4", apptest::TextAt(r.bt.Params(), 0));
    EXPECT_EQ("1.50", apptest::TextAt(r.bt.Params(), 1));
    EXPECT_EQ("Download", apptest::TextAt(r.bt.Params(), 3));
    EXPECT_EQ("Music", apptest::TextAt(r.bt.Params(), 4));
    EXPECT_EQ("50", apptest::TextAt(r.bt.Params(), 8));  // upload rate
    EXPECT_EQ("300", apptest::TextAt(r.bt.Params(), 9)); // download rate
    EXPECT_EQ("20", apptest::TextAt(r.bt.Params(), 10)); // per torrent
    EXPECT_EQ("3", apptest::TextAt(r.bt.Params(), 13));  // uploads per torrent, no control
    EXPECT_EQ(1u, apptest::UIntAt(r.bt.Params(), 15));   // encryption
    EXPECT_EQ("6882", apptest::TextAt(r.bt.Params(), 16));
    // The HTTP move flag is the group's only number.
    EXPECT_EQ("tuttt", apptest::ShapeOf(r.http.Params()));
    EXPECT_EQ("Music", apptest::TextAt(r.http.Params(), 2));
    EXPECT_EQ("100", apptest::TextAt(r.http.Params(), 4));

    // The schedule goes as it came where the user left it: a minute no list offers (0:07, shown
    // as 0:00) too, and a type other than 1 or 2.
    Records odd;
    tagV2GlobalSettingInfo g;
    std::memcpy(&g, odd.global.data(), sizeof g);
    // Type 0 and two minutes no list offers: 7 for window 2's start and 43 for window 1's end.
    g.Type = 0, g.S2_Start_Min = 7, g.S1_End_Min = 43;
    std::memcpy(odd.global.data(), &g, sizeof g);
    V2PageValues schedule = V2PageValuesOf(odd.Sources(), Shares());
    // Minute 7 shows as 0.
    EXPECT_EQ(0, schedule.times[5]);
    schedule.window1 = false; // the one change
    schedule.times[3] = 50;   // and a minute the user chose
    V2SettingsRequest rs;
    // Only the schedule group is marked as changed.
    FillV2Request(schedule, {true, false, false, false}, rs);
    // Window 1 off as changed and its end minute 50 as chosen over the read 43; type 0 and window
    // 2's start minute 7 as read.
    EXPECT_EQ(rs.schedule, (ScheduleSetting{.schedule = 0,
                                            .s1 = 0,
                                            .s1StartHour = 1,
                                            .s1StartMin = 30,
                                            .s1EndHour = 7,
                                            .s1EndMin = 50,
                                            .s2 = 0,
                                            .s2StartHour = 22,
                                            .s2StartMin = 7,
                                            .s2EndHour = 23,
                                            .s2EndMin = 55}));

    // Without a BT record the BT group is never sent, whatever the pages show.
    V2PageValues unread = V2PageValuesOf({read.global.data(), nullptr, read.http.data()}, Shares());
    V2SettingsRequest r2;
    // BT is asked for but, with no BT record, stays unsent; the accounts flag goes through, while
    // the schedule and HTTP flags stay false as passed.
    FillV2Request(unread, {false, true, false, true}, r2);
    EXPECT_FALSE(r2.bBTChanged || r2.bGlobalChanged || r2.bHttpChanged);
    EXPECT_TRUE(r2.bAccountsChanged);
}

} // namespace
