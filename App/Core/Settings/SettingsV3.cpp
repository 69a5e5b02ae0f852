/*
 * Reads the NAS's protocol 3.0 records, which are little-endian byte buffers read at fixed
 * offsets, into one tagV3SettingInfo block. It then moves values between that block and the
 * dialog's page values. BuildV3SettingBlock runs first; PageValuesOf reads the finished block, and
 * CollectPageValues writes the pages back into that same block, where unshown fields and
 * unselected lists keep what it held. The share ratio takes three forms on the way: a float in the
 * BT record, whole-percent text in the block and on the page, and two-decimal fraction text once
 * collected.
 */
#include "App/Core/Settings/SettingsV3.h"

#include "App/Core/Base/FrameRequests.h"
#include "App/Core/Base/GuiStrings.h"
#include "Common/BTSearchEngineArray.h"
#include "Common/Server.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// The value is assembled least significant byte first, so the result is the same on any host;
// bytes 01 02 00 00 give 513. The caller must own offset+4 bytes.
uint32_t U32At(const uint8_t* block, size_t offset)
{
    return static_cast<uint32_t>(block[offset]) | static_cast<uint32_t>(block[offset + 1]) << 8 |
           static_cast<uint32_t>(block[offset + 2]) << 16 |
           static_cast<uint32_t>(block[offset + 3]) << 24;
}

int32_t I32At(const uint8_t* block, size_t offset)
{
    return static_cast<int32_t>(U32At(block, offset));
}

// A text of at most `units` UTF-16 units at `offset`, little-endian, ending at its first zero.
wxString Utf16At(const uint8_t* block, size_t offset, size_t units)
{
    // With no zero in the field, all the units are taken. The block must then hold offset +
    // 2*units bytes.
    std::u16string text;
    for (size_t i = 0; i < units; ++i) {
        const char16_t c =
            static_cast<char16_t>(block[offset + 2 * i] | block[offset + 2 * i + 1] << 8);
        if (c == 0)
            break;
        text.push_back(c);
    }
    return trevlo::FromUtf16(text);
}

// The transfer limits of the HTTP and FTP blocks (same layout).
void ReadTransferBlock(const uint8_t* source, int32_t& enable, int32_t& maxNum, int32_t& downRate,
                       int32_t& runningLimit, int32_t& retry)
{
    // The offsets inside the 1048-byte block are: the count at 0, the rate at 4, the running limit
    // at 1036, a one-byte enable at 1040, and the retry count at 1044, which is the last four
    // bytes.
    maxNum = I32At(source, 0);
    downRate = I32At(source, 4);
    runningLimit = I32At(source, 1036);
    enable = source[1040];
    retry = I32At(source, 1044);
}

// The largest percentage the bandwidth page accepts.
constexpr int kRatioPercentMax = 999;
// The largest percentage the block keeps (its text converts back to the same fraction).
constexpr int kRatioPercentFieldMax = 9999999;

} // namespace

V3SettingSources V3SourcesOf(const CServer& server)
{
    return {server.m_V3Global, server.m_BTSetting, server.m_HttpSetting,
            server.m_V3Ftp,    server.m_V3Rss,     server.m_V3Addon};
}

void BuildV3SettingBlock(const V3SettingSources& s, tagV3SettingInfo& block)
{
    std::memset(&block, 0, sizeof block);

    // The schedule switch is the global record's first byte. The seven day rows follow from byte
    // 2, 48 bytes each, so day 2 starts at byte 98 and the rows end at byte 338, where the
    // notification flags begin.
    block.scheduleEnable = s.global[0];
    for (int day = 0; day < 7; ++day) {
        // Up to 24 units of the day's row; the cleared block pads a shorter one with zeros.
        char16_t* row = block.ScheduleRow(day);
        const size_t offset = 2 + 48 * static_cast<size_t>(day);
        for (size_t hour = 0; hour < tagV3SettingInfo::kScheduleRowUnits; ++hour) {
            const char16_t c = static_cast<char16_t>(s.global[offset + 2 * hour] |
                                                     s.global[offset + 2 * hour + 1] << 8);
            if (c == 0)
                break;
            row[hour] = c;
        }
    }
    block.notifyEmail = s.global[338];
    block.notifyIM = s.global[339];
    block.notifyDesktop = s.global[340];
    // The folder's 256 units from byte 342 reach byte 854, the end of the global record.
    SetRecordText(block.dlFolder, Utf16At(s.global, 342, 256));

    block.dht = s.bt[0];
    block.dhtPort = I32At(s.bt, 4);
    block.portFrom = I32At(s.bt, 8);
    block.portTo = I32At(s.bt, 12);
    block.encrypt = s.bt[16];
    block.btMaxNum = I32At(s.bt, 20);
    block.btMaxDownRate = I32At(s.bt, 24);
    block.btMaxUpRate = I32At(s.bt, 28);
    // The ratio's four bytes are assembled little-endian and then copied bit for bit into a float,
    // which avoids an unaligned or type-punned read. The bits of 1.5 become the text "150".
    float ratio = 0;
    const uint32_t ratioBits = U32At(s.bt, 32);
    std::memcpy(&ratio, &ratioBits, sizeof ratio);
    SetRecordText(block.btRatio, RatioPercentText(ratio));
    // The share time and the running limit sit at 2116 and 2112, the last eight bytes of the
    // 2120-byte BT record.
    block.btRatioTime = I32At(s.bt, 2116);
    block.btMaxConn = I32At(s.bt, 36);
    block.btTorrentMaxConn = I32At(s.bt, 40);
    block.btTorrentMaxUp = I32At(s.bt, 44);
    block.btUpnpPortForward = I32At(s.bt, 48);
    block.btMaxRunningLimit = I32At(s.bt, 2112);

    ReadTransferBlock(s.http, block.httpEnable, block.httpMaxNum, block.httpMaxDownRate,
                      block.httpMaxRunningLimit, block.httpRetry);
    ReadTransferBlock(s.ftp, block.ftpEnable, block.ftpMaxNum, block.ftpMaxDownRate,
                      block.ftpMaxRunningLimit, block.ftpRetry);

    block.rssEnable = I32At(s.rss, 0);
    block.rssCheckUpdateTime = I32At(s.rss, 4);
    block.addonEnable = I32At(s.addon, 0);
    block.btSearchEnable = I32At(s.addon, 4);
}

wxString RatioPercentText(float ratio)
{
    if (!std::isfinite(ratio) || ratio <= 0)
        return "0";
    // The ratio is rounded to the nearest whole percent, so 0.337 gives 33.7 and then "34". A
    // ratio of 1e6 gives 1e8, which is above the cap, so the result is "9999999"; the cap also
    // keeps the int cast in range.
    const double percent = std::round(static_cast<double>(ratio) * 100.0);
    if (percent > kRatioPercentFieldMax)
        return wxString::Format("%d", kRatioPercentFieldMax);
    return wxString::Format("%d", static_cast<int>(percent));
}

wxString RatioShownText(const wxString& percentText)
{
    // Only the text's leading number is compared, so "1500" shows as "999" and "45" stays "45".
    return LeadingNumber(percentText) > static_cast<uint32_t>(kRatioPercentMax)
               ? wxString::Format("%d", kRatioPercentMax)
               : percentText;
}

wxString RatioPercentToSend(const wxString& shownText, const wxString& percentAsRead)
{
    // Any shown text equal to what the read percent would show maps back to the read one. For
    // example, a read "1500" shows as "999", and a page still holding "999" sends "1500".
    return shownText == RatioShownText(percentAsRead) ? percentAsRead : shownText;
}

wxString RatioFractionText(const wxString& percentText)
{
    const std::string text = percentText.ToStdString();
    float value = 0;
    const char* begin = text.c_str();
    // from_chars skips no whitespace, so leading spaces are stepped over here. Parsing stops at
    // the first character that cannot continue the number, so "150abc" reads as 150.
    while (*begin == ' ')
        ++begin;
    const auto parsed = std::from_chars(begin, text.c_str() + text.size(), value);
    // Unparsable, out-of-range, non-finite and negative inputs all become 0, which gives "0.00".
    if (parsed.ec != std::errc() || !std::isfinite(value) || value < 0)
        value = 0;
    char out[64];
    const auto written =
        std::to_chars(out, out + sizeof out, value / 100.0f, std::chars_format::fixed, 2);
    if (written.ec != std::errc())
        return "0.00";
    return wxString(out, static_cast<size_t>(written.ptr - out));
}

// ----- number edits

NumberEditRule BtMaxNumRule(uint32_t nasLimit)
{
    // This passes a fixed 5 where V2ConcurrentRule passes a value derived from the limit.
    return ConcurrentRule(nasLimit, 5, IDS_VALID_RANGE);
}

const NumberEditRule kBtUpRateRule{0, 99999999, "0", IDS_VALID_UP_RATE, false};
const NumberEditRule kBtDownRateRule{0, 99999999, "0", IDS_VALID_DOWN_RATE, false};
const NumberEditRule kBtTorrentUpRule{0, 99999999, "0", IDS_VALID_UP_RATE, false};
const NumberEditRule kBtMaxConnRule{0, 99999999, "500", IDS_VALID_MAX_CONN, false};
const NumberEditRule kBtTorrentConnRule{0, 99999999, "50", IDS_VALID_TORRENT_CONN, false};
// The maximum equals kRatioPercentMax, the largest percentage RatioShownText puts on the page.
const NumberEditRule kBtRatioRule{0, 999, "0", IDS_VALID_RATIO, false};
const NumberEditRule kBtPortFromRule{0, 65535, "6881", IDS_VALID_RANGE, true};
const NumberEditRule kBtPortToRule{0, 65535, "6889", IDS_VALID_RANGE, true};
const NumberEditRule kBtDhtPortRule{0, 65535, "6881", IDS_VALID_RANGE, true};
const NumberEditRule kConnectionMaxNumRule{1, 10, "1", IDS_VALID_RANGE, true};
const NumberEditRule kHttpBandwidthRule{0, 99999999, "0", IDS_VALID_DOWN_RATE, false};

// ----- choice lists

std::vector<ChoiceItem> ShareTimeChoices()
{
    // The data are minutes: 60 per hour, 1440 per day, 10080 for one week and 20160 for two, with
    // 0 for manual stop. The items are built in ascending data order, which ChoicesShowing relies
    // on when inserting.
    const wxString minutes = GuiString(IDS_MINUTES_TITLE), hour = GuiString(IDS_HOUR),
                   hours = GuiString(IDS_HOURS), day = GuiString(IDS_DAY),
                   days = GuiString(IDS_DAYS), week = GuiString(IDS_WEEK),
                   weeks = GuiString(IDS_WEEKS);
    std::vector<ChoiceItem> items = {{GuiString(IDS_MANUAL_STOP), 0},
                                     {wxString::Format("30 %s", minutes), 30},
                                     {wxString::Format("1 %s", hour), 60}};
    for (int h : {3, 6, 12})
        items.push_back({wxString::Format("%d %s", h, hours), h * 60});
    items.push_back({wxString::Format("1 %s", day), 1440});
    for (int d = 2; d <= 6; ++d)
        items.push_back({wxString::Format("%d %s", d, days), d * 1440});
    items.push_back({wxString::Format("1 %s", week), 10080});
    items.push_back({wxString::Format("2 %s", weeks), 20160});
    return items;
}

std::vector<ChoiceItem> RssPeriodChoices()
{
    const wxString hours = GuiString(IDS_HOURS), day = GuiString(IDS_DAY),
                   days = GuiString(IDS_DAYS), week = GuiString(IDS_WEEK),
                   weeks = GuiString(IDS_WEEKS), month = GuiString(IDS_MONTH);
    // The data are hours, ascending: 24 per day, 168 per week, and 720 (30 days) for the month.
    return {{wxString::Format("12 %s", hours), 12}, {wxString::Format("1 %s", day), 24},
            {wxString::Format("2 %s", days), 48},   {wxString::Format("3 %s", days), 72},
            {wxString::Format("4 %s", days), 96},   {wxString::Format("1 %s", week), 168},
            {wxString::Format("2 %s", weeks), 336}, {wxString::Format("3 %s", weeks), 504},
            {wxString::Format("1 %s", month), 720}};
}

int FindChoice(const std::vector<ChoiceItem>& items, int32_t value)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].data == value)
            return static_cast<int>(i);
    return -1;
}

std::vector<ChoiceItem> ChoicesShowing(std::vector<ChoiceItem> items, int32_t value,
                                       const wxString& unit)
{
    // A value already listed returns the list unchanged. Otherwise the new item goes before the
    // first larger value, or at the end: 45 minutes lands between 30 and 60, and 30000 goes after
    // the two-week item.
    if (FindChoice(items, value) >= 0)
        return items;
    const auto after = std::find_if(items.begin(), items.end(),
                                    [value](const ChoiceItem& item) { return item.data > value; });
    items.insert(after, {wxString::Format("%d %s", value, unit), value});
    return items;
}

std::vector<ChoiceItem> RssPeriodChoicesShowing(int32_t hours)
{
    // A zero or negative period gets no item, so FindChoice later returns -1 for it. A period of 6
    // hours, by contrast, is inserted ahead of 12.
    if (hours <= 0)
        return RssPeriodChoices();
    return ChoicesShowing(RssPeriodChoices(), hours, GuiString(IDS_HOURS));
}

// ----- the folder page

int FolderChoiceIndex(const wxArrayString& shares, const wxString& folder)
{
    for (size_t i = 0; i < shares.size(); ++i)
        if (shares[i] == folder)
            return static_cast<int>(i);
    return -1;
}

wxString FolderToSave(const wxArrayString& shares, int selection, const wxString& folderAsRead)
{
    // A selection of -1, or one past the end of the shares, falls back to the folder as read.
    if (selection >= 0 && static_cast<size_t>(selection) < shares.size())
        return shares[static_cast<size_t>(selection)];
    return folderAsRead;
}

// ----- BT search agreement

bool CBtSearchAgreement::OnEnableClicked(bool checked)
{
    // Every click on the enable box clears the agreement, so switching the search off and on again
    // needs a fresh agreement.
    m_enabled = checked;
    m_agreed = false;
    // Switched on: locked until agreed; switched off: nothing to agree to.
    return !checked;
}

bool CBtSearchAgreement::OnAgreeClicked(bool checked)
{
    m_agreed = checked;
    return checked;
}

// ----- search engines

std::vector<EngineRow> EngineRowsOf(const CBTSearchEngineArray& engines)
{
    std::vector<EngineRow> rows;
    // Null records are skipped, so a row's position need not match its record's index;
    // CollectEngineChoices therefore matches rows by name. Only a value of exactly 1 shows as
    // checked.
    for (int i = 0; i < engines.GetCount(); ++i) {
        const _TrevloV3_Search_Engine* engine = engines.GetAt(i);
        if (!engine)
            continue;
        rows.push_back(
            {GetRecordText(engine->name), engine->checked == 1, GetRecordText(engine->version)});
    }
    return rows;
}

std::vector<SearchEngineChoice> CollectEngineChoices(const std::vector<EngineRow>& rows,
                                                     CBTSearchEngineArray& engines)
{
    bool changed = false;
    // For each row's name, only the first min(record count, row count) records are searched.
    const int count = std::min(engines.GetCount(), static_cast<int>(rows.size()));
    for (const EngineRow& row : rows) {
        for (int i = 0; i < count; ++i) {
            _TrevloV3_Search_Engine* engine = engines.GetAt(i);
            if (!engine || GetRecordText(engine->name) != row.name)
                continue;
            const uint32_t wanted = row.checked ? 1 : 0;
            if (engine->checked != wanted) {
                engine->checked = wanted;
                changed = true;
            }
            // The search stops at the first record of that name, so a later duplicate is never
            // updated.
            break;
        }
    }
    std::vector<SearchEngineChoice> choices;
    if (!changed)
        return choices;
    // Once anything has changed, the array is flagged and every non-null record is returned with
    // its state, not only the records that changed.
    engines.m_nChanged = 1;
    for (int i = 0; i < engines.GetCount(); ++i)
        if (const _TrevloV3_Search_Engine* engine = engines.GetAt(i))
            choices.push_back({GetRecordText(engine->name), engine->checked == 1});
    return choices;
}

// ----- the pages' values

namespace {
wxString Text(int32_t value) { return wxString::Format("%d", value); }

int32_t Value(const wxString& text) { return static_cast<int32_t>(LeadingNumber(text)); }

int32_t ChosenData(int selection, const std::vector<ChoiceItem>& items, int32_t unchanged)
{
    // A selection of -1, or one outside the list, returns the given value. This is how an
    // unselected list leaves the block's field unchanged.
    if (selection < 0 || static_cast<size_t>(selection) >= items.size())
        return unchanged;
    return items[static_cast<size_t>(selection)].data;
}
} // namespace

V3PageValues PageValuesOf(const tagV3SettingInfo& b, const wxArrayString& shares)
{
    V3PageValues v;
    v.scheduleSwitch = b.scheduleEnable ? 1 : 0;
    v.shares = shares;
    v.folderAsRead = GetRecordText(b.dlFolder);
    v.folder = FolderChoiceIndex(shares, v.folderAsRead);
    v.notifyEmail = b.notifyEmail != 0;
    v.notifyIM = b.notifyIM != 0;
    v.httpMaxNum = Text(b.httpMaxNum);
    v.httpRunningLimit = Text(b.httpMaxRunningLimit);
    v.httpRate = Text(b.httpMaxDownRate);
    v.ftpMaxNum = Text(b.ftpMaxNum);
    v.ftpRunningLimit = Text(b.ftpMaxRunningLimit);
    v.ftpRate = Text(b.ftpMaxDownRate);
    v.portFrom = Text(b.portFrom);
    v.portTo = Text(b.portTo);
    v.dhtPort = Text(b.dhtPort);
    v.upnp = b.btUpnpPortForward != 0;
    v.dht = b.dht != 0;
    // An encryption value other than 0 or 1 becomes -1, meaning no selection, so CollectPageValues
    // leaves the block's value untouched.
    v.encrypt = b.encrypt == 0 || b.encrypt == 1 ? b.encrypt : -1;
    v.btMaxNum = Text(b.btMaxNum);
    v.btUpRate = Text(b.btMaxUpRate);
    v.btDownRate = Text(b.btMaxDownRate);
    v.btTorrentUp = Text(b.btTorrentMaxUp);
    v.btMaxConn = Text(b.btMaxConn);
    v.btTorrentConn = Text(b.btTorrentMaxConn);
    v.btRatioAsRead = GetRecordText(b.btRatio);
    // btRatioAsRead keeps the block's percent text, so that RatioPercentToSend can return it when
    // the capped shown text is left alone.
    v.btRatio = RatioShownText(v.btRatioAsRead);
    // ChoicesShowing inserts any share time the list lacks, so FindChoice on the same value always
    // finds an index here.
    v.shareTimes = ChoicesShowing(ShareTimeChoices(), b.btRatioTime, GuiString(IDS_MINUTES_TITLE));
    v.shareTime = FindChoice(v.shareTimes, b.btRatioTime);
    v.rssEnable = b.rssEnable != 0;
    v.rssPeriods = RssPeriodChoicesShowing(b.rssCheckUpdateTime);
    v.rssPeriod = FindChoice(v.rssPeriods, b.rssCheckUpdateTime);
    // A search already enabled in the block counts as agreed, as in CBtSearchAgreement's
    // constructor.
    v.searchEnable = v.searchAgreed = b.btSearchEnable != 0;
    return v;
}

void CollectPageValues(const V3PageValues& v, tagV3SettingInfo& b)
{
    // This expects the block built by BuildV3SettingBlock, since fields not written here, and
    // lists left unselected, keep its current values.
    b.scheduleEnable = v.scheduleSwitch;
    SetRecordText(b.dlFolder, FolderToSave(v.shares, v.folder, v.folderAsRead));
    b.notifyEmail = v.notifyEmail ? 1 : 0;
    b.notifyIM = v.notifyIM ? 1 : 0;
    b.httpMaxNum = Value(v.httpMaxNum);
    b.httpMaxRunningLimit = Value(v.httpRunningLimit);
    b.httpMaxDownRate = Value(v.httpRate);
    b.ftpMaxNum = Value(v.ftpMaxNum);
    b.ftpMaxRunningLimit = Value(v.ftpRunningLimit);
    b.ftpMaxDownRate = Value(v.ftpRate);
    b.portFrom = Value(v.portFrom);
    b.portTo = Value(v.portTo);
    b.dhtPort = Value(v.dhtPort);
    b.btUpnpPortForward = v.upnp ? 1 : 0;
    b.dht = v.dht ? 1 : 0;
    if (v.encrypt >= 0)
        b.encrypt = v.encrypt;
    b.btMaxNum = Value(v.btMaxNum);
    b.btMaxUpRate = Value(v.btUpRate);
    b.btMaxDownRate = Value(v.btDownRate);
    b.btTorrentMaxUp = Value(v.btTorrentUp);
    b.btMaxConn = Value(v.btMaxConn);
    b.btTorrentMaxConn = Value(v.btTorrentConn);
    // Here the block's ratio changes form from percent text to fraction text. A page left at "999"
    // for a read "1500" writes "15.00".
    SetRecordText(b.btRatio, RatioFractionText(RatioPercentToSend(v.btRatio, v.btRatioAsRead)));
    b.btRatioTime = ChosenData(v.shareTime, v.shareTimes, b.btRatioTime);
    b.rssEnable = v.rssEnable ? 1 : 0;
    b.rssCheckUpdateTime = ChosenData(v.rssPeriod, v.rssPeriods, b.rssCheckUpdateTime);
    b.btSearchEnable = v.searchEnable && v.searchAgreed ? 1 : 0;
}
