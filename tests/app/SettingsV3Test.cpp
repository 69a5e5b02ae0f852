// The protocol 3.0 settings dialog's logic: the block built from the NAS's records, the share
// ratio's two forms, the number edits' checks, the schedule grid, the account list and the
// engine choices.
#include "App/Core/Settings/SettingsV3.h"
#include "App/Core/Base/FrameRequests.h"
#include "App/Core/Dialogs/AccountList.h"
#include "App/Core/Dialogs/ScheduleGrid.h"
#include "Common/AccountInfoArray.h"
#include "Common/BTSearchEngineArray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

// Writes the value's four bytes least significant first, the byte order the record fields are read
// in.
void PutU32(std::vector<uint8_t>& block, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        block[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Writes each UTF-16 unit low byte first; no terminator is written, so bytes after the text keep
// what they held (zero in a fresh vector).
void PutText(std::vector<uint8_t>& block, size_t offset, const std::u16string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        block[offset + 2 * i] = static_cast<uint8_t>(text[i]);
        block[offset + 2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
}

// Copies a whole row of kScheduleRowUnits units, zero units included, so comparisons see the row's
// full width.
std::u16string Row(const tagV3SettingInfo& block, int day)
{
    return std::u16string(block.ScheduleRow(day), tagV3SettingInfo::kScheduleRowUnits);
}

// NAS records with a distinct value in every field.
struct Records {
    // The vectors start zeroed, so any field not set below reads 0.
    std::vector<uint8_t> global = std::vector<uint8_t>(854), bt = std::vector<uint8_t>(2120),
                         http = std::vector<uint8_t>(1048), ftp = std::vector<uint8_t>(1048),
                         rss = std::vector<uint8_t>(8), addon = std::vector<uint8_t>(8);

    Records()
    {
        // Global record: byte 0 is the schedule switch, and seven rows of 24 UTF-16 units (48
        // bytes) follow from offset 2, one per day.
        global[0] = 1;
        // Day d's row is all '0' + d % 3: days 0, 3 and 6 get '0', days 1 and 4 '1', days 2 and 5
        // '2'.
        for (int day = 0; day < 7; ++day)
            PutText(global, 2 + 48 * day,
                    std::u16string(24, static_cast<char16_t>(u'0' + day % 3)));
        // Day 3's row starts at 2 + 48 * 3 = 146 and is rewritten as "12".
        PutText(global, 2 + 48 * 3, u"12"); // a short row: the rest stays zero
        global[2 + 48 * 3 + 4] = 0;
        // Clears the rest of day 3's row, from byte 150 to its end at 194.
        std::memset(&global[2 + 48 * 3 + 4], 0, 44);
        // Bytes 338, 339 and 340 are the e-mail, IM and desktop notification flags, and the
        // download folder follows at 342.
        global[338] = 1, global[339] = 0, global[340] = 1;
        PutText(global, 342, u"Download/tv");
        bt[0] = 1;
        // BT record: DHT flag at 0, DHT port at 4, port range at 8 and 12, encryption at 16; count
        // 7, down rate 500 and up rate 60 follow at 20, 24 and 28.
        PutU32(bt, 4, 6882), PutU32(bt, 8, 6881), PutU32(bt, 12, 6889);
        bt[16] = 1;
        PutU32(bt, 20, 7), PutU32(bt, 24, 500), PutU32(bt, 28, 60);
        // The ratio is stored as the raw bits of a float.
        const float ratio = 1.5f;
        uint32_t bits;
        std::memcpy(&bits, &ratio, 4);
        PutU32(bt, 32, bits);
        // Connections 300, peers 40, uploads per torrent 20 and upnp 1; the running limit 20 and
        // share time 1440 minutes sit at 2112 and 2116.
        PutU32(bt, 36, 300), PutU32(bt, 40, 40), PutU32(bt, 44, 20), PutU32(bt, 48, 1);
        PutU32(bt, 2112, 20), PutU32(bt, 2116, 1440);
        // HTTP record: count 3, rate 100, running limit 10 at 1036, enable at 1040 and retry 5 at
        // 1044; the FTP record below uses the same offsets.
        PutU32(http, 0, 3), PutU32(http, 4, 100), PutU32(http, 1036, 10);
        http[1040] = 1;
        PutU32(http, 1044, 5);
        PutU32(ftp, 0, 2), PutU32(ftp, 4, 50), PutU32(ftp, 1036, 8);
        ftp[1040] = 0;
        PutU32(ftp, 1044, 4);
        // RSS enabled with a 48-hour period; the addon record sets both the addon and the BT
        // search switches to 1.
        PutU32(rss, 0, 1), PutU32(rss, 4, 48);
        PutU32(addon, 0, 1), PutU32(addon, 4, 1);
    }
    V3SettingSources Sources() const
    {
        return {global.data(), bt.data(), http.data(), ftp.data(), rss.data(), addon.data()};
    }
};

TEST(SettingsV3Block, EveryFieldComesFromItsRecordAndNothingElseSurvives)
{
    Records records;
    tagV3SettingInfo block;
    // The 0xAB fill shows up in any byte BuildV3SettingBlock fails to write.
    std::memset(&block, 0xAB, sizeof block); // an earlier use must leave nothing behind
    BuildV3SettingBlock(records.Sources(), block);

    EXPECT_EQ(block.scheduleEnable, 1);
    EXPECT_EQ(Row(block, 0), std::u16string(24, u'0'));
    EXPECT_EQ(Row(block, 2), std::u16string(24, u'2'));
    // Day 3's short row keeps its zero units rather than being padded with digits.
    EXPECT_EQ(Row(block, 3), std::u16string(u"12") + std::u16string(22, u'\0'));
    EXPECT_EQ(block.notifyEmail, 1);
    EXPECT_EQ(block.notifyIM, 0);
    EXPECT_EQ(block.notifyDesktop, 1);
    EXPECT_EQ(GetRecordText(block.dlFolder), "Download/tv");
    // "Download/tv" is 11 units long, so unit 11 is the terminator; unit 255, the field's last, is
    // zero as well.
    EXPECT_EQ(block.dlFolder[11], 0);
    EXPECT_EQ(block.dlFolder[255], 0);
    EXPECT_EQ(block.dht, 1);
    EXPECT_EQ(block.dhtPort, 6882);
    EXPECT_EQ(block.portFrom, 6881);
    EXPECT_EQ(block.portTo, 6889);
    EXPECT_EQ(block.encrypt, 1);
    EXPECT_EQ(block.btMaxNum, 7);
    EXPECT_EQ(block.btMaxDownRate, 500);
    EXPECT_EQ(block.btMaxUpRate, 60);
    // The ratio reaches the block as the percentage text "150", not as a fraction.
    EXPECT_EQ(GetRecordText(block.btRatio), "150");
    EXPECT_EQ(block.btRatio[15], 0);
    // btRatioTime comes from the BT record's offset 2116 and btMaxRunningLimit from 2112.
    EXPECT_EQ(block.btRatioTime, 1440);
    EXPECT_EQ(block.btMaxConn, 300);
    EXPECT_EQ(block.btTorrentMaxConn, 40);
    EXPECT_EQ(block.btTorrentMaxUp, 20);
    EXPECT_EQ(block.btUpnpPortForward, 1);
    EXPECT_EQ(block.btMaxRunningLimit, 20);
    EXPECT_EQ(block.httpEnable, 1);
    EXPECT_EQ(block.httpMaxNum, 3);
    EXPECT_EQ(block.httpMaxDownRate, 100);
    EXPECT_EQ(block.httpMaxRunningLimit, 10);
    EXPECT_EQ(block.httpRetry, 5);
    EXPECT_EQ(block.ftpEnable, 0);
    EXPECT_EQ(block.ftpMaxNum, 2);
    EXPECT_EQ(block.ftpMaxDownRate, 50);
    EXPECT_EQ(block.ftpMaxRunningLimit, 8);
    EXPECT_EQ(block.ftpRetry, 4);
    EXPECT_EQ(block.rssEnable, 1);
    EXPECT_EQ(block.rssCheckUpdateTime, 48);
    EXPECT_EQ(block.addonEnable, 1);
    EXPECT_EQ(block.btSearchEnable, 1);
}

TEST(SettingsV3Block, AFolderFillingItsWholeFieldStaysTerminated)
{
    Records records;
    // 256 units fill the whole field with no room for a terminator; the block keeps 255 and ends
    // in zero.
    PutText(records.global, 342, std::u16string(256, u'x'));
    tagV3SettingInfo block;
    BuildV3SettingBlock(records.Sources(), block);
    EXPECT_EQ(block.dlFolder[255], 0);
    EXPECT_EQ(GetRecordText(block.dlFolder), wxString(255, 'x'));
}

TEST(SettingsV3Block, ShareRatioTravelsAsPercentageThenAsFraction)
{
    struct Case {
        float ratio;
        const char* shown;
    } toPage[] = {{1.5f, "150"},
                  {0.0f, "0"},
                  {2.0f, "200"},
                  {-1.0f, "0"},
                  {12.5f, "1250"},
                  {99999.99f, "9999999"},
                  {1e30f, "9999999"}, // cannot fit the field: the largest the field keeps
                  {std::numeric_limits<float>::quiet_NaN(), "0"}};
    // The ratio times 100 as an integer text: negatives and NaN give "0", and 99999.99 gives
    // 9999999 just as 1e30 does.
    for (const Case& c : toPage)
        EXPECT_EQ(RatioPercentText(c.ratio), c.shown) << c.ratio;

    struct Back {
        const char* typed;
        const char* sent;
    } toNas[] = {{"150", "1.50"}, {"0", "0.00"},   {"", "0.00"},
                 {"1.5", "0.01"}, {"999", "9.99"}, {"x", "0.00"}};
    // Toward the NAS the percentage is divided by 100 with two decimals: "150" gives "1.50", "999"
    // gives "9.99". Only the leading digits count, so "1.5" is 1 and sends "0.01", and an empty
    // text or "x" sends "0.00".
    for (const Back& c : toNas)
        EXPECT_EQ(RatioFractionText(c.typed), c.sent) << c.typed;
}

TEST(SettingsV3Block, AShareRatioThePageCannotShowGoesBackAsReadUntilEdited)
{
    struct Case {
        float ratio;
        const char* shown;
        const char* typed; // null: the page's text left alone
        const char* sent;
    } cases[] = {
        {12.5f, "999", nullptr, "12.50"}, {1e30f, "999", nullptr, "99999.99"},
        {12.5f, "999", "300", "3.00"},    {1.5f, "150", nullptr, "1.50"},
        {1.5f, "150", "999", "9.99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        tagV3SettingInfo block{};
        // The block holds the percentage text as BuildV3SettingBlock writes it; 12.5 gives "1250"
        // and 1e30 gives "9999999", both above the edit's 999.
        SetRecordText(block.btRatio, RatioPercentText(c.ratio));
        V3PageValues values = PageValuesOf(block, wxArrayString());
        // Above 999 the page shows 999; 1.5 shows the stored 150.
        EXPECT_EQ(values.btRatio, c.shown);
        // The shown text passes the ratio rule, so an untouched page never fails the check.
        EXPECT_FALSE(CheckNumberEdit(values.btRatio, kBtRatioRule).failed);
        if (c.typed)
            values.btRatio = c.typed;
        // Apply twice: the second sends what the first did.
        for (int apply = 0; apply < 2; ++apply) {
            // The second pass runs on the block the first wrote, whose ratio is already a fraction
            // such as "12.50", and must write the same text; an untouched 1250 goes back as
            // "12.50" and 9999999 as "99999.99".
            CollectPageValues(values, block);
            EXPECT_EQ(GetRecordText(block.btRatio), c.sent);
        }
    }
}

// A text the user typed is checked as a whole and never turned into another number: one that
// fails stays as typed. Only an empty one shows the field's reset text, with the field's message
// where the field refuses 0; a value the page is filled with that fails gives way to it.
TEST(SettingsV3Checks, NumberEditsPassFailAndKeepWhatWasTypedAsTheTableSays)
{
    struct Case {
        const char* text;
        NumberEditRule rule;
        bool failed;
        const char* message;
        const char* shown;       // after a check of the typed text
        const char* shownFilled; // after the page filled it in
    } cases[] = {
        {"", BtMaxNumRule(10), true, "The valid range is between 1 and 10.", "5", "5"},
        {"10", BtMaxNumRule(10), false, "", "10", "10"},
        {"11", BtMaxNumRule(10), true, "The valid range is between 1 and 10.", "11", "5"},
        {"0", BtMaxNumRule(10), true, "The valid range is between 1 and 10.", "0", "5"},
        {"", kBtUpRateRule, false, "", "0", "0"},
        {"99999999", kBtDownRateRule, false, "", "99999999", "99999999"},
        {"100000000", kBtDownRateRule, true, "The valid value is 0 to 99,999,999.", "100000000",
         "0"},
        {"65536", kBtPortFromRule, true, "The valid range is between 0 and 65535.", "65536",
         "6881"},
        {"65536", kBtPortToRule, true, "The valid range is between 0 and 65535.", "65536", "6889"},
        {"65536", kBtDhtPortRule, true, "The valid range is between 0 and 65535.", "65536", "6881"},
        {"1.5", kBtRatioRule, false, "", "1.5", "1.5"}, // counts as 1
        {"200", kBtRatioRule, false, "", "200", "200"},
        {"2000", kBtRatioRule, true, "The valid value is 0 to 999.", "2000", "0"},
        {"12a", kBtMaxConnRule, true, "The valid value is 0 to 99,999,999.", "12a", "500"},
        {"-1", kBtTorrentConnRule, true, "The valid value is 0 to 99,999,999.", "-1", "50"},
        {"", kConnectionMaxNumRule, true, "The valid range is between 1 and 10.", "1", "1"},
        {"99999999999", kHttpBandwidthRule, true, "The valid value is 0 to 99,999,999.",
         "99999999999", "0"},
    };
    // Reset texts in the table: 5 for the BT count with limit 10; 0 for rates, bandwidth and the
    // ratio; 6881 for the first port and the DHT port; 6889 for the last port; 500 connections, 50
    // peers and 1 for the connection count. Here a DHT port of 65536 fails, while the V2 DHT rule
    // takes it.
    for (const Case& c : cases) {
        const NumberEditCheck check = CheckNumberEdit(c.text, c.rule);
        EXPECT_EQ(check.failed, c.failed) << c.text;
        EXPECT_EQ(check.message, c.message) << c.text;
        EXPECT_EQ(check.text, c.shown) << c.text;
        // The same text checked as filled by the page: pass or fail stays the same, only the shown
        // text changes.
        const NumberEditCheck filled = CheckNumberEdit(c.text, c.rule, NumberEditSource::Filled);
        EXPECT_EQ(filled.failed, c.failed) << c.text;
        EXPECT_EQ(filled.text, c.shownFilled) << c.text;
    }
}

// A refused number's message names its field by the label before it, without the hint that
// follows the label's colon and with its blanks run together.
TEST(SettingsV3Checks, ARefusedNumbersMessageNamesItsFieldByItsLabel)
{
    const char* const message = "The valid range is between 1 and 10.";
    const struct {
        const char* label;
        const char* expected;
    } cases[] = {
        {"Global maximum concurrent downloads:",
         "Global maximum concurrent downloads: The valid range is between 1 and 10."},
        {"Global maximum upload rate (KB/s):          [0 means unlimited]",
         "Global maximum upload rate (KB/s): The valid range is between 1 and 10."},
        {"Maximum download rate (KB/s): (default value is 0, which means unlimited)",
         "Maximum download rate (KB/s): The valid range is between 1 and 10."},
        {"Bit Torrent port range : ",
         "Bit Torrent port range: The valid range is between 1 and 10."},
        {"Maximum number of\tconnected   peers", "Maximum number of connected peers: The valid "
                                                 "range is between 1 and 10."},
        {"", message},
        {"  : [hint only]", message},
    };
    // The label is cut at its colon or, without one, taken whole; runs of blanks and tabs become
    // one space, a blank before the colon goes, and ": " joins it to the message. An empty label,
    // or one holding only a hint after its colon, leaves the message alone.
    for (const auto& c : cases)
        EXPECT_EQ(NamedNumberMessage(c.label, message), c.expected) << c.label;
}

TEST(SettingsV3Checks, ARefusedConcurrentCountGoesBackWithinTheNasLimit)
{
    // The reset text is "5" where the limit allows it, else the limit; either passes the check
    // it came from, so Apply never sends a count above the limit.
    const struct {
        uint32_t limit;
        const char* reset;
    } cases[] = {{1, "1"}, {3, "3"}, {4, "4"}, {5, "5"}, {10, "5"}, {0, "5"}};
    for (const auto& c : cases) {
        const NumberEditRule rule = BtMaxNumRule(c.limit);
        const NumberEditCheck check = CheckNumberEdit("0", rule, NumberEditSource::Filled);
        EXPECT_TRUE(check.failed) << c.limit;
        EXPECT_EQ(check.text, c.reset) << c.limit;
        // The reset text passes the same rule, so a filled page that failed ends with a value OK
        // accepts.
        EXPECT_FALSE(CheckNumberEdit(check.text, rule).failed) << c.limit;
    }
}

TEST(SettingsV3Checks, ANasWithoutABtLimitKeepsItsConcurrentDownloads)
{
    // A limit of 0 is no known limit: the NAS's own count stays, whatever it is, and 0 is still
    // refused.
    const struct {
        const char* text;
        bool failed;
    } cases[] = {{"1", false},         {"5", false}, {"20", false}, {"2147483647", false},
                 {"2147483648", true}, {"0", true},  {"", true}};
    for (const auto& c : cases)
        EXPECT_EQ(CheckNumberEdit(c.text, BtMaxNumRule(0)).failed, c.failed) << c.text;

    // What the page starts with goes back unchanged on Apply.
    tagV3SettingInfo block{};
    block.btMaxNum = 20;
    // Limit 0 with a count of 20, above the default reset text 5.
    block.btMaxRunningLimit = 0;
    const V3PageValues values = PageValuesOf(block, wxArrayString());
    EXPECT_FALSE(CheckNumberEdit(values.btMaxNum,
                                 BtMaxNumRule(static_cast<uint32_t>(block.btMaxRunningLimit)))
                     .failed);
    // CollectPageValues writes into a copy of the block, which must keep 20.
    tagV3SettingInfo back = block;
    CollectPageValues(values, back);
    EXPECT_EQ(back.btMaxNum, 20);
}

TEST(SettingsV3Choices, ListsCarryTheirMinutesAndHours)
{
    const auto share = ShareTimeChoices();
    // Fourteen share times, their data in minutes, from "Manual Stop" to two weeks (20160 minutes,
    // 14 × 24 × 60).
    ASSERT_EQ(share.size(), 14u);
    EXPECT_EQ(share[0].text, "Manual Stop");
    EXPECT_EQ(share[1].text, "30 Minutes");
    EXPECT_EQ(share[2].text, "1 hour");
    EXPECT_EQ(share[5].text, "12 hours");
    EXPECT_EQ(share[6].text, "1 day");
    EXPECT_EQ(share[11].text, "6 days");
    EXPECT_EQ(share[13].text, "2 weeks");
    EXPECT_EQ(share[13].data, 20160);
    // FindChoice looks an item up by its data: 1440 minutes is one day at index 6, and 45 minutes
    // is no item, so -1.
    EXPECT_EQ(FindChoice(share, 1440), 6);
    EXPECT_EQ(FindChoice(share, 45), -1);

    const auto rss = RssPeriodChoices();
    ASSERT_EQ(rss.size(), 9u);
    EXPECT_EQ(rss[0].text, "12 hours");
    EXPECT_EQ(rss[8].text, "1 month");
    std::vector<int32_t> hours;
    for (const auto& item : rss)
        hours.push_back(item.data);
    // RSS periods carry hours, from 12 up to 720, which shows as "1 month".
    EXPECT_EQ(hours, (std::vector<int32_t>{12, 24, 48, 72, 96, 168, 336, 504, 720}));
}

TEST(SettingsV3Folder, AFolderNotAmongTheSharesIsNeverReplacedByOne)
{
    wxArrayString shares;
    shares.Add("Download");
    shares.Add("Music");
    EXPECT_EQ(FolderChoiceIndex(shares, "Music"), 1);
    // Folder names match case-sensitively.
    EXPECT_EQ(FolderChoiceIndex(shares, "music"), -1);
    // Index -1, no share chosen, keeps the folder already set, even one that is no share.
    EXPECT_EQ(FolderToSave(shares, -1, "Gone"), "Gone");
    EXPECT_EQ(FolderToSave(shares, 1, "Gone"), "Music");
    // With no share list, index 0 has no share behind it, so the current folder stays.
    EXPECT_EQ(FolderToSave(wxArrayString(), 0, "Download"), "Download"); // the list never came
}

TEST(SettingsV3BtSearch, SwitchingOnLocksTheDialogUntilAgreed)
{
    CBtSearchAgreement off(false);
    // Search starts off: the agree box is disabled and the block value is 0.
    EXPECT_FALSE(off.AgreeBoxEnabled());
    // Switching search on returns false: the dialog stays locked until the user agrees.
    EXPECT_FALSE(off.OnEnableClicked(true)); // locked
    EXPECT_EQ(off.BlockValue(), 0);
    // Agreeing unlocks the dialog and turns the block value to 1.
    EXPECT_TRUE(off.OnAgreeClicked(true));
    EXPECT_EQ(off.BlockValue(), 1);
    EXPECT_FALSE(off.OnAgreeClicked(false)); // agreement taken back: locked again
    // With search off there is nothing to agree to, so the dialog unlocks with the value 0.
    EXPECT_TRUE(off.OnEnableClicked(false)); // switched off: nothing to agree to
    EXPECT_EQ(off.BlockValue(), 0);

    CBtSearchAgreement on(true); // an enabled search counts as agreed
    EXPECT_TRUE(on.Agreed());
    EXPECT_EQ(on.BlockValue(), 1);
}

TEST(SettingsV3Engines, OnlyAChangedChoiceIsSentAndItCarriesEveryEngine)
{
    CBTSearchEngineArray engines;
    engines.SetCount(3);
    const char16_t* names[] = {u"alpha", u"beta", u"gamma"};
    const uint32_t checked[] = {1, 0, 7}; // 7: neither on nor off, shows unchecked
    for (int i = 0; i < 3; ++i) {
        SetRecordText(engines.GetAt(i)->name, trevlo::FromUtf16(names[i]));
        engines.GetAt(i)->checked = checked[i];
    }
    // Rows show 1 as checked and any other value, 7 included, as unchecked.
    auto rows = EngineRowsOf(engines);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0].checked);
    EXPECT_FALSE(rows[2].checked);

    // The odd value differs from the unchecked row: it is written as 0 and counts as a change.
    auto choices = CollectEngineChoices(rows, engines);
    EXPECT_EQ(choices.size(), 3u);
    // The odd 7 is rewritten as 0 in the engine array itself.
    EXPECT_EQ(engines.GetAt(2)->checked, 0u);
    // Now nothing differs: nothing to send.
    engines.m_nChanged = 0;
    // Rows and array now agree, so nothing is returned and the count stays 0.
    EXPECT_TRUE(CollectEngineChoices(rows, engines).empty());
    EXPECT_EQ(engines.m_nChanged, 0);

    rows[1].checked = true;
    // One row differs, yet all three engines come back, and m_nChanged counts the one change.
    choices = CollectEngineChoices(rows, engines);
    ASSERT_EQ(choices.size(), 3u);
    EXPECT_EQ(engines.m_nChanged, 1);
    EXPECT_TRUE(choices[1].bEnabled);
    EXPECT_EQ(choices[1].strName, "beta");
}

// ----- the schedule grid

TEST(ScheduleGridCells, PaintsWithTheChosenModeAndKeepsWhatItDidNotTouch)
{
    tagV3SettingInfo block{};
    // Every day's row is filled with '1', which reads as full speed below.
    for (int day = 0; day < 7; ++day)
        CopyToUtf16FieldUnterminated(block.ScheduleRow(day), 24, wxString(24, '1'));
    // An odd row: a digit without a mode, and a row that ends early.
    block.ScheduleRow(5)[3] = u'7';
    // Clears units 20 to 23 of row 6 (8 bytes), so that row ends after hour 19.
    std::memset(block.ScheduleRow(6) + 20, 0, 8);
    // A snapshot for comparing an untouched save byte for byte.
    const tagV3SettingInfo before = block;

    CScheduleGrid grid;
    // After Load the mode is full speed, a '1' cell reads as full speed, and a digit with no mode
    // ('7') or a cleared unit reads -1.
    grid.Load(block);
    EXPECT_EQ(grid.Mode(), SCHEDULE_FULL_SPEED);
    EXPECT_EQ(grid.CellMode(0, 5), SCHEDULE_FULL_SPEED);
    EXPECT_EQ(grid.CellMode(5, 3), -1);
    EXPECT_EQ(grid.CellMode(6, 21), -1);

    tagV3SettingInfo saved = block;
    // A save without clicks writes the rows back as they were, odd digit and zero units included.
    grid.Save(saved);
    EXPECT_EQ(std::memcmp(&saved, &before, sizeof saved), 0)
        << "an untouched grid changed the rows";

    // SetMode returns false when the mode stays the same and true when it changes.
    EXPECT_FALSE(grid.SetMode(SCHEDULE_FULL_SPEED));
    EXPECT_TRUE(grid.SetMode(SCHEDULE_OFF));
    // Clicks paint with the current mode: off writes '0', so row 0 becomes '0', 22 '1's, '0';
    // limited then writes '2'.
    grid.Click(0, 0);
    grid.Click(0, 23);
    grid.SetMode(SCHEDULE_LIMITED);
    grid.Click(2, 12);
    grid.Save(saved);
    EXPECT_EQ(Row(saved, 0), u"0" + std::u16string(22, u'1') + u"0");
    EXPECT_EQ(Row(saved, 2)[12], u'2');
    // The unknown '7' in a cell no click touched stays.
    EXPECT_EQ(Row(saved, 5)[3], u'7');
    // The focus follows the last click.
    EXPECT_EQ(grid.FocusDay(), 2);
    EXPECT_EQ(grid.FocusHour(), 12);
    // MoveFocus clamps: day 2 + 10 stops at 6 and hour 12 - 20 at 0.
    grid.MoveFocus(10, -20);
    EXPECT_EQ(grid.FocusDay(), 6);
    EXPECT_EQ(grid.FocusHour(), 0);
}

TEST(ScheduleGridCells, HoursPaintedAfterTheEndOfAShortRowAreSaved)
{
    // Saturday's row ends after hour 19; Monday's holds three hours.
    tagV3SettingInfo block{};
    for (int day = 0; day < 7; ++day)
        CopyToUtf16FieldUnterminated(block.ScheduleRow(day), 24, wxString(24, '1'));
    std::memset(block.ScheduleRow(6) + 20, 0, 8);
    std::memset(block.ScheduleRow(1), 0, 48);
    CopyToUtf16FieldUnterminated(block.ScheduleRow(1), 24, "121");

    CScheduleGrid grid;
    grid.Load(block);
    grid.SetMode(SCHEDULE_LIMITED);
    // Hour 23 lies past row 6's last unit, 19; the save writes '2' there and '0' into the gap,
    // units 20 to 22.
    grid.Click(6, 23);
    // Row 1 holds "121"; painting hour 6 fills units 3 to 5 with '0' and leaves the units after 6
    // zero.
    grid.Click(1, 6);
    tagV3SettingInfo saved = block;
    grid.Save(saved);
    EXPECT_EQ(Row(saved, 6), std::u16string(20, u'1') + u"0002");
    EXPECT_EQ(Row(saved, 1), u"121" + std::u16string(3, u'0') + u"2" + std::u16string(17, u'\0'));
    EXPECT_EQ(Row(saved, 0), std::u16string(24, u'1')) << "rows not painted stay";
}

// ----- the account list

CAccountInfoArray& TwoAccounts()
{
    // Static, so the returned reference outlives the call; each call resets both records with
    // SetCount and memset, so every test gets the same data.
    static CAccountInfoArray accounts;
    accounts.SetCount(2);
    const struct {
        uint32_t id;
        const char* host;
        const char* user;
        uint8_t enable;
    } rows[] = {{10, "b.example", "zed", 1}, {9, "a.example", "amy", 0}};
    for (int i = 0; i < 2; ++i) {
        tagAccountInfo* r = accounts.GetAt(i);
        std::memset(r, 0, sizeof *r);
        // Ids 10 and 9 with hosts in the opposite order give the sort test different orders by
        // host and by id text.
        r->ID = rows[i].id;
        SetRecordText(r->Host, rows[i].host);
        SetRecordText(r->User, rows[i].user);
        SetRecordText(r->Pass, "pw");
        r->Enable = rows[i].enable;
    }
    return accounts;
}

TEST(AccountList, PendingOperationsFollowWhatTheUserDid)
{
    CAccountListModel list;
    list.Load(&TwoAccounts());
    ASSERT_EQ(list.RowCount(), 2u);
    EXPECT_EQ(list.Current(), 0);
    EXPECT_TRUE(list.EditButtonsEnabled());
    // Column 2 shows "Enable" or "Disable" from the record's flag.
    EXPECT_EQ(list.CellText(0, 2), "Enable");
    EXPECT_EQ(list.CellText(1, 2), "Disable");

    // Edit without a change: nothing.
    EXPECT_FALSE(list.Edit("b.example", "zed", "pw", true));
    EXPECT_FALSE(list.Modified());
    // A saved account edited twice: one update with the last values.
    EXPECT_TRUE(list.Edit("b.example", "zed2", "pw", true));
    EXPECT_TRUE(list.Edit("b.example", "zed3", "pw", false));
    // Two edits of a saved account merge into one update holding the second edit's values.
    EXPECT_EQ(list.Entries()[0].nOperation, ACCOUNT_OP_UPDATE);
    EXPECT_EQ(list.Entries()[0].strUser, "zed3");

    // Added, edited (stays an add), then deleted before applying: no trace.
    list.Add("rapidshare.com", "me", "secret", true);
    // Add makes the new row current, at index 2.
    EXPECT_EQ(list.Current(), 2);
    EXPECT_TRUE(list.Edit("rapidshare.com", "me2", "secret", true));
    // Editing an unsaved account keeps it an add with the unsaved id.
    EXPECT_EQ(list.Entries()[2].nOperation, ACCOUNT_OP_ADD);
    EXPECT_EQ(list.Entries()[2].nId, kUnsavedAccountId);
    // Deleting it drops the entry altogether, and the current row moves back to index 1.
    list.Delete();
    EXPECT_EQ(list.Entries().size(), 2u);
    EXPECT_EQ(list.Current(), 1);

    // A saved account deleted: kept, marked, without a row.
    list.Click(0);
    // Deleting a saved account keeps its entry, marked for deletion, but removes its row; one row
    // remains, showing the other account.
    list.Delete();
    EXPECT_EQ(list.RowCount(), 1u);
    EXPECT_EQ(list.Entries()[0].nOperation, ACCOUNT_OP_DELETE);
    EXPECT_EQ(list.Current(), 0);
    EXPECT_EQ(list.CellText(0, 0), "a.example");
    EXPECT_TRUE(list.Modified());
}

// Edit and Delete are usable exactly while a row is current: an account just added is one the
// user can edit or delete at once, without a click on a row that already shows selected.
TEST(AccountList, TheEditButtonsFollowTheCurrentRowHoweverItBecameCurrent)
{
    CAccountListModel list;
    // A null source loads an empty list with no current row.
    list.Load(nullptr);
    EXPECT_FALSE(list.EditButtonsEnabled());
    list.Add("h", "u", "p", true);
    EXPECT_EQ(list.Current(), 0);
    EXPECT_TRUE(list.EditButtonsEnabled());
    // Click(-1) clears the current row and with it the buttons.
    list.Click(-1);
    EXPECT_FALSE(list.EditButtonsEnabled());
    // Add makes the new row current, enabling the buttons without a click.
    list.Add("h", "v", "p", true);
    EXPECT_TRUE(list.EditButtonsEnabled());
    // Deleting the current row of two leaves the other current.
    list.Delete();
    EXPECT_EQ(list.Current(), 0);
    EXPECT_TRUE(list.EditButtonsEnabled());
    // Deleting the last row leaves no row current.
    list.Delete();
    EXPECT_EQ(list.Current(), -1);
    EXPECT_FALSE(list.EditButtonsEnabled());
}

TEST(AccountList, HeaderClicksSortUpDownThenByIdText)
{
    CAccountListModel list;
    list.Load(&TwoAccounts());
    // The first click sorts ascending and marks the header, a second sorts descending with the
    // other mark, a third drops the mark and orders by id compared as text, so id 10 comes before
    // 9.
    list.ClickColumn(CAccountListModel::COLUMN_HOST);
    EXPECT_EQ(list.HeaderText(0), wxString::FromUTF8("Host \u25B3"));
    EXPECT_EQ(list.CellText(0, 0), "a.example");
    list.ClickColumn(CAccountListModel::COLUMN_HOST);
    EXPECT_EQ(list.HeaderText(0), wxString::FromUTF8("Host \u25BD"));
    EXPECT_EQ(list.CellText(0, 0), "b.example");
    list.ClickColumn(CAccountListModel::COLUMN_HOST);
    EXPECT_EQ(list.HeaderText(0), "Host");
    // By id as text: "10" before "9".
    EXPECT_EQ(list.Row(0).nId, 10u);
    // Headers of unsorted columns keep their plain text.
    EXPECT_EQ(list.HeaderText(1), "User Name");
}

TEST(AccountDialog, OkNeedsHostNameAndPasswordOfAtMost128)
{
    CAccountDialogCore add = CAccountDialogCore::ForAdd();
    // An add dialog opens on the preset host, not manual, and enabled.
    EXPECT_EQ(add.Host(), CAccountDialogCore::PresetHost());
    EXPECT_FALSE(add.Manual());
    EXPECT_TRUE(add.Enabled());
    // OK needs a non-empty name and password; a name of 129 characters is refused.
    EXPECT_FALSE(add.OkEnabled("", ""));
    EXPECT_TRUE(add.OkEnabled("me", "pw"));
    EXPECT_FALSE(add.OkEnabled(wxString(129, 'n'), "pw"));
    // Manual entry with an empty host fails OK even with a name and password.
    add.SetManual(true, "", "rapidshare.com");
    EXPECT_FALSE(add.OkEnabled("me", "pw"));

    Account_Info other;
    other.strHost = "files.example";
    other.nEnable = 0;
    // An account whose host is not the preset one opens in manual mode, and its enable flag 0
    // shows as disabled.
    CAccountDialogCore edit = CAccountDialogCore::ForEdit(other);
    EXPECT_TRUE(edit.Manual());
    EXPECT_FALSE(edit.Enabled());
    EXPECT_EQ(edit.Host(), "files.example");
}

} // namespace

namespace {

TEST(SettingsV3Pages, UnchangedPagesGiveBackTheBlockAndEachChangeLandsAtItsOffset)
{
    Records records;
    tagV3SettingInfo read;
    BuildV3SettingBlock(records.Sources(), read);
    wxArrayString shares;
    shares.Add("Download/tv");
    shares.Add("Public");

    // Nothing changed: every byte as read, but the share ratio now in the form the NAS is sent.
    tagV3SettingInfo block = read;
    // The page values read from the block are written into a copy of it.
    CollectPageValues(PageValuesOf(read, shares), block);
    tagV3SettingInfo expected = read;
    // Only the ratio changes form, from the percentage "150" to the fraction "1.50"; every other
    // byte must be as read.
    SetRecordText(expected.btRatio, "1.50");
    EXPECT_EQ(std::memcmp(&block, &expected, sizeof block), 0);

    struct Case {
        const char* what;
        std::function<void(V3PageValues&)> change;
        size_t offset;
        std::function<bool(const tagV3SettingInfo&)> holds;
    } cases[] = {
        {"schedule switch", [](V3PageValues& v) { v.scheduleSwitch = 0; }, 0,
         [](const tagV3SettingInfo& b) { return b.scheduleEnable == 0; }},
        {"e-mail", [](V3PageValues& v) { v.notifyEmail = false; }, 340,
         [](const tagV3SettingInfo& b) { return b.notifyEmail == 0; }},
        {"instant messaging", [](V3PageValues& v) { v.notifyIM = true; }, 344,
         [](const tagV3SettingInfo& b) { return b.notifyIM == 1; }},
        {"folder", [](V3PageValues& v) { v.folder = 1; }, 352,
         [](const tagV3SettingInfo& b) { return GetRecordText(b.dlFolder) == "Public"; }},
        {"dht", [](V3PageValues& v) { v.dht = false; }, 864,
         [](const tagV3SettingInfo& b) { return b.dht == 0; }},
        {"dht port", [](V3PageValues& v) { v.dhtPort = "7001"; }, 868,
         [](const tagV3SettingInfo& b) { return b.dhtPort == 7001; }},
        {"first port", [](V3PageValues& v) { v.portFrom = "7000"; }, 872,
         [](const tagV3SettingInfo& b) { return b.portFrom == 7000; }},
        {"last port", [](V3PageValues& v) { v.portTo = "7010"; }, 876,
         [](const tagV3SettingInfo& b) { return b.portTo == 7010; }},
        {"encryption", [](V3PageValues& v) { v.encrypt = 0; }, 880,
         [](const tagV3SettingInfo& b) { return b.encrypt == 0; }},
        {"bt downloads", [](V3PageValues& v) { v.btMaxNum = "9"; }, 884,
         [](const tagV3SettingInfo& b) { return b.btMaxNum == 9; }},
        {"bt down rate", [](V3PageValues& v) { v.btDownRate = "123"; }, 888,
         [](const tagV3SettingInfo& b) { return b.btMaxDownRate == 123; }},
        {"bt up rate", [](V3PageValues& v) { v.btUpRate = "80"; }, 892,
         [](const tagV3SettingInfo& b) { return b.btMaxUpRate == 80; }},
        {"share ratio", [](V3PageValues& v) { v.btRatio = "200"; }, 896,
         [](const tagV3SettingInfo& b) { return GetRecordText(b.btRatio) == "2.00"; }},
        {"share time", [](V3PageValues& v) { v.shareTime = 0; }, 928,
         [](const tagV3SettingInfo& b) { return b.btRatioTime == 0; }},
        {"connections", [](V3PageValues& v) { v.btMaxConn = "10"; }, 932,
         [](const tagV3SettingInfo& b) { return b.btMaxConn == 10; }},
        {"peers", [](V3PageValues& v) { v.btTorrentConn = "11"; }, 936,
         [](const tagV3SettingInfo& b) { return b.btTorrentMaxConn == 11; }},
        {"torrent up", [](V3PageValues& v) { v.btTorrentUp = "12"; }, 940,
         [](const tagV3SettingInfo& b) { return b.btTorrentMaxUp == 12; }},
        {"upnp", [](V3PageValues& v) { v.upnp = false; }, 944,
         [](const tagV3SettingInfo& b) { return b.btUpnpPortForward == 0; }},
        {"http downloads", [](V3PageValues& v) { v.httpMaxNum = "4"; }, 956,
         [](const tagV3SettingInfo& b) { return b.httpMaxNum == 4; }},
        {"http rate", [](V3PageValues& v) { v.httpRate = "77"; }, 960,
         [](const tagV3SettingInfo& b) { return b.httpMaxDownRate == 77; }},
        {"ftp downloads", [](V3PageValues& v) { v.ftpMaxNum = "5"; }, 976,
         [](const tagV3SettingInfo& b) { return b.ftpMaxNum == 5; }},
        {"ftp rate", [](V3PageValues& v) { v.ftpRate = "66"; }, 980,
         [](const tagV3SettingInfo& b) { return b.ftpMaxDownRate == 66; }},
        {"rss", [](V3PageValues& v) { v.rssEnable = false; }, 992,
         [](const tagV3SettingInfo& b) { return b.rssEnable == 0; }},
        {"rss period", [](V3PageValues& v) { v.rssPeriod = 5; }, 996,
         [](const tagV3SettingInfo& b) { return b.rssCheckUpdateTime == 168; }},
        {"bt search off", [](V3PageValues& v) { v.searchAgreed = false; }, 1004,
         [](const tagV3SettingInfo& b) { return b.btSearchEnable == 0; }},
    };
    // Offsets are byte positions in tagV3SettingInfo: 0 the schedule switch, 340 e-mail, 344 IM,
    // 352 the folder, then BT fields from 864 in four-byte steps with the ratio text at 896, HTTP
    // from 956, FTP from 976, RSS from 992 and BT search at 1004. RSS period index 5 writes 168
    // hours.
    for (const Case& c : cases) {
        V3PageValues values = PageValuesOf(read, shares);
        c.change(values);
        tagV3SettingInfo changed = read;
        CollectPageValues(values, changed);
        EXPECT_TRUE(c.holds(changed)) << c.what;
        // Only the bytes of that field (and the ratio's form) differ.
        const auto* a = reinterpret_cast<const uint8_t*>(&changed);
        const auto* b = reinterpret_cast<const uint8_t*>(&expected);
        // Field widths in bytes: the folder 512 (256 UTF-16 units), the ratio text 32 (16 units),
        // every other field 4.
        const size_t size = c.offset == 352 ? 512 : c.offset == 896 ? 32 : 4;
        for (size_t i = 0; i < sizeof changed; ++i) {
            // Bytes outside the field are compared with expected, which already holds the ratio's
            // fraction form, so only the changed field may differ.
            if (i < c.offset || i >= c.offset + size) {
                ASSERT_EQ(a[i], b[i]) << c.what << ": byte " << i << " changed";
            }
        }
    }
}

TEST(SettingsV3Pages, ChoicesShowTheNasValuesTheyLackAndSendThemBackUnlessPicked)
{
    Records records;
    PutU32(records.bt, 2116, 45); // no share time item has 45 minutes
    PutU32(records.rss, 4, 30);   // nor has any period 30 hours
    // A folder that is none of the shares, followed by its terminator.
    PutText(records.global, 342, std::u16string(u"Elsewhere") + u'\0');
    tagV3SettingInfo read;
    BuildV3SettingBlock(records.Sources(), read);
    wxArrayString shares;
    shares.Add("Download");
    V3PageValues values = PageValuesOf(read, shares);
    // Each list shows the NAS's value in its place among the list's own items.
    ASSERT_EQ(values.shareTimes.size(), ShareTimeChoices().size() + 1);
    EXPECT_EQ(values.shareTime, 2);
    EXPECT_EQ(values.shareTimes[2].text, "45 Minutes");
    EXPECT_EQ(values.shareTimes[3].text, "1 hour");
    ASSERT_EQ(values.rssPeriods.size(), RssPeriodChoices().size() + 1);
    EXPECT_EQ(values.rssPeriod, 2);
    EXPECT_EQ(values.rssPeriods[2].text, "30 hours");
    EXPECT_EQ(values.rssPeriods[3].text, "2 days");
    // "Elsewhere" is no share, so no folder is chosen.
    EXPECT_EQ(values.folder, -1);
    tagV3SettingInfo block = read;
    CollectPageValues(values, block);
    // Untouched, the NAS's share time, period and folder go back as read.
    EXPECT_EQ(block.btRatioTime, 45);
    EXPECT_EQ(block.rssCheckUpdateTime, 30);
    EXPECT_EQ(GetRecordText(block.dlFolder), "Elsewhere");

    // What the user picks instead goes back.
    values.rssPeriod = 1;
    // Index 1 of the extended list is still 24 hours, since the added item comes after it.
    CollectPageValues(values, block);
    EXPECT_EQ(block.rssCheckUpdateTime, 24);
    // A value the list has adds nothing.
    EXPECT_EQ(ChoicesShowing(RssPeriodChoices(), 48, "hours").size(), RssPeriodChoices().size());
}

// A NAS that gives no RSS period: no "0 hours" is made up for it, none is shown chosen, and
// nothing but what the user picks replaces the NAS's own.
TEST(SettingsV3Pages, APeriodTheNasDidNotGiveIsNotMadeUp)
{
    Records records;
    // The NAS gives period 0.
    PutU32(records.rss, 4, 0);
    tagV3SettingInfo read;
    BuildV3SettingBlock(records.Sources(), read);
    V3PageValues values = PageValuesOf(read, wxArrayString());
    // Nothing is added for 0 and no item is chosen.
    EXPECT_EQ(values.rssPeriods.size(), RssPeriodChoices().size());
    EXPECT_EQ(values.rssPeriod, -1);
    tagV3SettingInfo block = read;
    CollectPageValues(values, block);
    // With nothing picked, the NAS's 0 goes back.
    EXPECT_EQ(block.rssCheckUpdateTime, 0);
    // A negative period adds no item either.
    EXPECT_EQ(RssPeriodChoicesShowing(-5).size(), RssPeriodChoices().size());
    values.rssPeriod = 0;
    CollectPageValues(values, block);
    // Picking index 0 writes its 12 hours.
    EXPECT_EQ(block.rssCheckUpdateTime, 12);
}

} // namespace
