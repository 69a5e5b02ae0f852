/*
 * Implements the row classes' field comparisons, the cells a "2.0" or "3.0" task row formats only
 * when asked, and the formatting helpers the rows and their builders share. Each IsEqual compares
 * the fields that decide whether the list redraws a row. CBTJobData compares raw numbers and
 * interned texts rather than finished cell texts. Status cells read one cached status-text table,
 * which RowTextsDigest reloads at a refresh. BTStatusText and TaskStatusTexts instead build a
 * fresh table on every call.
 */
#include "App/Core/TaskList/JobRowData.h"
#include "App/Core/TaskList/JobStatusTexts.h"

#include "Common/ContentDigest.h"

#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/GuiStrings.h"
#include "Common/TextHelpers.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <iterator>

namespace {

// Locale-independent "%.2f" into buf; "0.00" for what cannot be written.
size_t Fixed2Chars(double value, char (&buf)[64])
{
    // A huge value fails here because its fixed notation would not fit in 64 characters: 1e70
    // needs 71 digits, for example, and so yields "0.00".
    const auto res = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::fixed, 2);
    if (res.ec != std::errc()) {
        std::memcpy(buf, "0.00", 4);
        return 4;
    }
    return static_cast<size_t>(res.ptr - buf);
}

// The status texts of the current language, for the cells asked for between two refreshes: the
// string table is searched once a refresh, not once a cell.
StatusTexts& CurrentStatusTexts()
{
    // This table is shared by every row's Status cell and is built on first use. RowTextsDigest
    // replaces its contents, so cells read the texts loaded by the last reset.
    static StatusTexts texts;
    return texts;
}

} // namespace

wxString IntegerText(long long value)
{
    // 24 bytes hold any long long, which needs at most 20 characters with its sign, so the
    // conversion always fits and needs no error check.
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof(buf), value);
    return AsciiText(buf, static_cast<size_t>(res.ptr - buf));
}

int V3TypeCode(int32_t type)
{
    // The codes index TaskTypeText's four-entry array, so they must stay within 0 to 3.
    switch (type) {
    case TASK_TYPE_BT: return 1;
    case TASK_TYPE_HTTP: return 2;
    case TASK_TYPE_FTP: return 3;
    default: return 0;
    }
}

// What a "3.0" row's priority cell shows, as a number: equal numbers, equal texts.
int64_t V3PriorityShown(int32_t position, int32_t type)
{
    // Position 7 gives 29 for BT, and 30 for both HTTP and FTP, because both show "HTTP/FTP". An
    // unknown type gives 28. Positions outside 1 to 499 give -1, which shows as "--".
    if (position < 1 || position > 499)
        return -1;
    const int kind = type == TASK_TYPE_BT                                ? 1
                     : (type == TASK_TYPE_HTTP || type == TASK_TYPE_FTP) ? 2
                                                                         : 0;
    return int64_t{position} * 4 + kind;
}

wxString ByteSize(uint64_t value, int unit, int decimals)
{
    wxString text;
    FormatByteSize(value, unit, decimals, text);
    return text;
}

wxString RateText(int32_t rate) { return ByteSize(static_cast<uint32_t>(rate), 0, 1) + wxS("/s"); }

wxString DashWhenEmpty(const wxString& text) { return text.empty() ? wxString(wxS("--")) : text; }

bool CJobDownloadData::IsEqual(const CJobDownloadData& o) const
{
    return nId == o.nId && strName == o.strName && strSize == o.strSize &&
           strProgress == o.strProgress && strStatus == o.strStatus &&
           strSeedPeer == o.strSeedPeer && strDownloadRate == o.strDownloadRate &&
           strUploadRate == o.strUploadRate && strTimeLeft == o.strTimeLeft &&
           strShareRate == o.strShareRate && strDht == o.strDht;
}

bool CJobPauseData::IsEqual(const CJobPauseData& o) const
{
    return nId == o.nId && strName == o.strName && strSize == o.strSize &&
           strProgress == o.strProgress && strDownloadTotal == o.strDownloadTotal &&
           strUploadTotal == o.strUploadTotal && strShareTime == o.strShareTime &&
           strStartTime == o.strStartTime && strDht == o.strDht;
}

bool CJobFinishData::IsEqual(const CJobFinishData& o) const
{
    return nId == o.nId && strName == o.strName && strSize == o.strSize &&
           strFinishTime == o.strFinishTime && strDownloadTotal == o.strDownloadTotal &&
           strUploadTotal == o.strUploadTotal && strShareTime == o.strShareTime &&
           strStartTime == o.strStartTime;
}

// The type enters only through the 3.0 priority cell. A change from HTTP to BT moves the kind from
// 2 to 1 and makes the rows unequal, while a change from HTTP to FTP does not. The ratio is
// compared bit for bit, so 0.0f and -0.0f count as different.
bool CBTJobData::IsEqual(const CBTJobData& o) const
{
    const Values& w = o.v;
    return nPosition == o.nPosition && nTaskId == o.nTaskId && activity == o.activity &&
           bV3 == o.bV3 && v.nStatus == w.nStatus && v.bPaused == w.bPaused &&
           v.nProgress == w.nProgress && v.nDownloadRate == w.nDownloadRate &&
           v.nUploadRate == w.nUploadRate && v.nSeeds == w.nSeeds && v.nPeers == w.nPeers &&
           v.nRatingBits == w.nRatingBits && v.nSize == w.nSize && v.name == w.name &&
           v.startTime == w.startTime && v.finishTime == w.finishTime && v.timeLeft == w.timeLeft &&
           (!bV3 || V3PriorityShown(v.nQueuePosition, v.nType) ==
                        V3PriorityShown(w.nQueuePosition, w.nType));
}

wxString CBTJobData::Status() const { return CurrentStatusTexts().BT(v.nStatus, v.bPaused, bV3); }

wxString CBTJobData::Size() const { return ByteSize(v.nSize, 1, 2); }

wxString CBTJobData::DownloadRate() const { return RateText(v.nDownloadRate); }

wxString CBTJobData::UploadRate() const { return RateText(v.nUploadRate); }

wxString CBTJobData::Seeds() const { return IntegerText(v.nSeeds); }

wxString CBTJobData::Peers() const { return IntegerText(v.nPeers); }

wxString CBTJobData::Progress() const { return IntegerText(v.nProgress); }

wxString CBTJobData::ShareRatio() const
{
    // The stored bits are turned back into the float and scaled by 100, so a ratio of 1.5f shows
    // as "150.00".
    return FormatFixed2(static_cast<double>(std::bit_cast<float>(v.nRatingBits)) * 100.0);
}

wxString CBTJobData::FinishTime() const
{
    wxString text = v.finishTime.Text();
    // When no finish time is set, a 3.0 row shows "--" and a 2.0 row shows an empty cell.
    return bV3 ? DashWhenEmpty(text) : text;
}

const wxString& TaskTypeText(int32_t type)
{
    static const wxString types[] = {wxString(), wxS("BT"), wxS("HTTP"), wxS("FTP")};
    // V3TypeCode only returns 0 to 3, so this index always stays inside the array.
    return types[V3TypeCode(type)];
}

const wxString& CBTJobData::Type() const
{
    static const wxString none;
    // A static empty string is returned so the reference stays valid after the call.
    return bV3 ? TaskTypeText(v.nType) : none;
}

int CBTJobData::TypeCode() const { return bV3 ? V3TypeCode(v.nType) : 0; }

wxString CBTJobData::Priority() const
{
    if (!bV3)
        return wxString();
    const int64_t shown = V3PriorityShown(v.nQueuePosition, v.nType);
    if (shown < 0)
        return wxS("--");
    static const char* const kinds[] = {"", "BT", "HTTP/FTP"};
    char buf[32];
    // The index shown % 4 recovers the kind from V3PriorityShown: 29 % 4 is 1, which gives "7
    // (BT)". Position is at most 499 here, so the longest text is "499 (HTTP/FTP)" and it fits in
    // 32 bytes.
    const int length =
        std::snprintf(buf, sizeof buf, "%d (%s)", v.nQueuePosition, kinds[shown % 4]);
    return AsciiText(buf, static_cast<size_t>(length));
}

bool CHttpJobData::IsEqual(const CHttpJobData& o) const
{
    return nId == o.nId && strName == o.strName && strStatus == o.strStatus &&
           strSize == o.strSize && strRate == o.strRate && strDownloaded == o.strDownloaded &&
           strProgress == o.strProgress && strStartTime == o.strStartTime &&
           strFinishTime == o.strFinishTime && activity == o.activity;
}

bool CRSSJobData::IsEqual(const CRSSJobData& o) const
{
    return nId == o.nId && strTitle == o.strTitle && strLabel == o.strLabel && nState == o.nState &&
           strFeedUrl == o.strFeedUrl && strEnclosureUrl == o.strEnclosureUrl;
}

const std::vector<wxString>& CSearchResultJobData::KindTexts()
{
    static const std::vector<wxString> kinds = {wxS("BT"), wxS("HTTP"), wxS("FTP"),
                                                wxS("DOWNLOADED")};
    return kinds;
}

const wxString& CSearchResultJobData::KindText() const
{
    static const wxString unknown;
    const std::vector<wxString>& kinds = KindTexts();
    // A kind of 4 or more returns the static empty string, so the reference stays valid.
    return nKind < kinds.size() ? kinds[nKind] : unknown;
}

bool CSearchResultJobData::IsEqual(const CSearchResultJobData& o) const
{
    return nKind == o.nKind && strName == o.strName && strSize == o.strSize &&
           strTime == o.strTime && strCategories == o.strCategories && strSeeds == o.strSeeds &&
           strPeers == o.strPeers && strSite == o.strSite && strLink == o.strLink &&
           strEnclosureUrl == o.strEnclosureUrl;
}

uint64_t RowTextsDigest()
{
    // The cells asked for until the next refresh read the texts of the language now in use.
    StatusTexts& current = CurrentStatusTexts();
    // Assigning a freshly constructed table reloads the texts in the language now in use. The
    // function then returns that table's Seed(0).
    current = StatusTexts();
    return current.Seed(0);
}

std::vector<wxString> TaskStatusTexts()
{
    // This builds its own table and leaves the cached one untouched.
    const StatusTexts texts;
    std::vector<wxString> out;
    for (const wxString* text : texts.All())
        out.push_back(*text);
    return out;
}

wxString BTStatusText(int status, bool paused, bool v3)
{
    // Unlike CBTJobData::Status, this builds a temporary table for each call rather than reading
    // the cache.
    return StatusTexts().BT(status, paused, v3);
}

wxString RssStateText(int state)
{
    switch (state) {
    // Any state other than 1 or 2, including the row default of -1, shows the "new" text.
    case 1: return GuiString(IDS_JOB_RSS_DOWNLOADED);
    case 2: return GuiString(IDS_JOB_RSS_FAILED);
    default: return GuiString(IDS_JOB_RSS_NEW);
    }
}

wxString FormatFixed2(double value)
{
    char buf[64];
    return AsciiText(buf, Fixed2Chars(value, buf));
}

wxString FormatSearchTime(uint32_t seconds)
{
    // Both 0 and a time that localtime_r cannot convert show "--". Any other time is written in
    // the machine's local time zone.
    if (seconds == 0)
        return wxS("--");
    const time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    if (!localtime_r(&t, &local))
        return wxS("--");
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return wxString::FromAscii(buf);
}
