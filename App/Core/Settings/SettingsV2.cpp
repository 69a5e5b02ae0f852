/*
 * Turns the NAS's protocol 2.0 schedule, BT and HTTP records into the values the pages show, and
 * turns those values back into a settings request. V2SourcesOf picks the records the server holds
 * and treats an all-zero one as absent. V2PageValuesOf copies each present record byte for byte
 * and renders its fields as text and flags. ValidateV2Pages checks the folders and the port range.
 * FillV2Request then builds the request from the same values, passing the as-read times, folders
 * and share ratio beside the shown ones.
 */
#include "App/Core/Settings/SettingsV2.h"

#include "App/Core/Base/FrameRequests.h"
#include "App/Core/Base/GuiStrings.h"
#include "Common/Server.h"
#include "Common/SettingsBlocks.h"
#include "Common/TaskRecords.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Copying the bytes instead of casting the pointer means the record needs no particular alignment
// in the server's buffer. The buffer must hold at least sizeof(Record) bytes.
template <class Record> Record RecordOf(const uint8_t* bytes)
{
    Record record;
    std::memcpy(&record, bytes, sizeof record);
    return record;
}

// A buffer with any nonzero byte counts as received. An all-zero buffer, or a size of 0, yields
// null.
const uint8_t* Present(const uint8_t* bytes, size_t size)
{
    return std::any_of(bytes, bytes + size, [](uint8_t b) { return b != 0; }) ? bytes : nullptr;
}

wxString NumberText(int32_t value) { return wxString::Format("%d", value); }

// The share ratio as the page shows it: percent, truncated.
wxString RatioPercent(float ratio)
{
    const double percent = static_cast<double>(ratio) * 100.0;
    if (!std::isfinite(percent) || percent <= 0)
        return "0";
    // The value is clamped before the cast, because converting a double outside int's range to int
    // is undefined behaviour.
    if (percent >= 2147483647.0)
        return "2147483647";
    return wxString::Format("%d", static_cast<int>(percent));
}

// The share ratio to send: what the edit shows, unless it still shows what it showed for the
// NAS's ratio, which it may not carry exactly (0.337 shows as 33, 15 as 999): that goes back as
// it came.
wxString RatioToSend(const V2PageValues& v)
{
    const wxString percentAsRead = RatioPercent(v.btRatioAsRead);
    const wxString percent = RatioPercentToSend(v.btRatio, percentAsRead);
    const wxString fraction = RatioFractionText(percent);
    double value = 0;
    // Worked cases. A ratio of 0.337 shows "33" and gives the fraction "0.33"; that parses to a
    // float unequal to 0.337f, so the untouched ratio goes back through to_chars as "0.337". A
    // ratio of 15 shows "999", which maps back to "1500"; its fraction "15.00" equals 15.0f
    // exactly and is returned as is. Any edit, a zero or non-finite ratio, or an unparsable
    // fraction also returns the fraction.
    if (percent != percentAsRead || !std::isfinite(v.btRatioAsRead) || v.btRatioAsRead <= 0 ||
        !fraction.ToCDouble(&value) || static_cast<float>(value) == v.btRatioAsRead)
        return fraction;
    char out[64];
    // to_chars writes the shortest text that reads back as the same float, with '.' whatever the
    // locale. If it fails, the fraction is sent instead.
    const auto written = std::to_chars(out, out + sizeof out, v.btRatioAsRead);
    return written.ec == std::errc() ? wxString::FromAscii(out, written.ptr - out) : fraction;
}

} // namespace

V2SettingSources V2SourcesOf(const CServer& server)
{
    return {Present(server.m_V2Global, sizeof server.m_V2Global),
            Present(server.m_BTSetting, sizeof server.m_BTSetting),
            Present(server.m_HttpSetting, sizeof server.m_HttpSetting)};
}

V2PageValues V2PageValuesOf(const V2SettingSources& s, const wxArrayString& shares)
{
    V2PageValues v;
    v.shares = shares;
    if (s.global) {
        const auto g = RecordOf<tagV2GlobalSettingInfo>(s.global);
        v.scheduleType = g.Type;
        v.window1 = g.S1 != 0;
        v.window2 = g.S2 != 0;
        ReadTimes(g, v.timesAsRead);
        ShownTimes(v.timesAsRead, v.times);
    }
    v.btMissing = s.bt == nullptr;
    if (s.bt) {
        const auto b = RecordOf<tagV2BTSettingInfo>(s.bt);
        v.btLimit = static_cast<uint32_t>(b.Max_Runing_Limit);
        v.btMaxNum = NumberText(b.Task_Max_Count);
        // The edit shows the truncated percent, capped by RatioShownText. The raw float is kept so
        // that RatioToSend can return it unchanged.
        v.btRatio = RatioShownText(RatioPercent(b.Desired_Ratio));
        v.btRatioAsRead = b.Desired_Ratio;
        v.btMove = b.Move_Completed_Task != 0;
        v.btFolderAsRead = GetRecordText(b.Download_Folder);
        v.btMoveFolderAsRead = GetRecordText(b.Move_Completed_Task_Folder);
        v.upnp = b.UPnP_Port_Forward != 0;
        v.portFrom = NumberText(b.Port_Range_From);
        v.portTo = NumberText(b.Port_Range_To);
        v.dht = b.DHT != 0;
        v.dhtPort = NumberText(b.DHT_Port);
        v.upRate = NumberText(b.Max_Upload_Rate);
        v.downRate = NumberText(b.Max_Download_Rate);
        v.torrentUpRate = NumberText(b.Torrent_Upload_Rate);
        v.maxConn = NumberText(b.Max_Connections);
        v.torrentConn = NumberText(b.Torrent_Max_Connections);
        v.torrentUploads = NumberText(b.Torrent_Max_Uploads);
        // Any nonzero encryption value becomes 1, so a read value of 2 is later sent as 1.
        v.encrypt = b.Protocol_Encryption != 0 ? 1 : 0;
    }
    // This match sits outside the record's block, so that without a record the default folder
    // "Download" is still looked up among the shares. The result is -1 when no share has that
    // exact name.
    v.btFolder = FolderChoiceIndex(shares, v.btFolderAsRead);
    v.btMoveFolder = FolderChoiceIndex(shares, v.btMoveFolderAsRead);
    if (s.http) {
        const auto h = RecordOf<tagV2HttpSettingInfo>(s.http);
        v.httpLimit = static_cast<uint32_t>(h.Max_Runing_Limit);
        v.httpMaxNum = NumberText(h.Task_Max_Count);
        v.httpRate = NumberText(h.Max_Download_Rate);
        v.httpMove = h.Move_Completed_Task != 0;
        v.httpFolderAsRead = GetRecordText(h.Download_Folder);
        v.httpMoveFolderAsRead = GetRecordText(h.Move_Completed_Task_Folder);
    }
    v.httpFolder = FolderChoiceIndex(shares, v.httpFolderAsRead);
    v.httpMoveFolder = FolderChoiceIndex(shares, v.httpMoveFolderAsRead);
    return v;
}

NumberEditRule V2ConcurrentRule(uint32_t limit)
{
    // Without a known limit a refused text gives way to the count the page starts with when the
    // NAS sends no record.
    const uint32_t reset = ConcurrentMaximum(limit) == limit ? limit : kV2DefaultConcurrent;
    return ConcurrentRule(limit, reset, IDS_VALID_CONCURRENT);
}

const NumberEditRule kV2DhtPortRule{0, 65536, "6881", IDS_VALID_DHT_PORT, false};

wxString ValidateV2Pages(const V2PageValues& v)
{
    // A folder the NAS named that is none of its shares must be replaced before anything is
    // sent, the move-to folder too while moving is off. The BT folders count only while the BT
    // pages can be sent at all.
    const bool btFolders = v.btMissing || (v.btFolder >= 0 && v.btMoveFolder >= 0);
    if (!btFolders || v.httpFolder < 0 || v.httpMoveFolder < 0)
        return GuiString(IDS_DIRECTORY_NOT_FOUND);
    // The ports are compared as unsigned after WtolNumber, so a range of "6889" to "6881" is
    // refused while equal ends pass. The check is skipped without a BT record, since the ports are
    // then not sent.
    if (!v.btMissing &&
        static_cast<uint32_t>(WtolNumber(v.portTo)) < static_cast<uint32_t>(WtolNumber(v.portFrom)))
        return GuiString(IDS_PORT_ORDER);
    return wxString();
}

void FillV2Request(const V2PageValues& v, const V2Changes& changes, V2SettingsRequest& r)
{
    r.bGlobalChanged = changes.global;
    r.schedule = ScheduleToSave(v.scheduleType, v.window1, v.window2, v.timesAsRead, v.times);

    // The BT arguments below are built even when this flag is false, so the request's bt field is
    // always filled. Only the flag keeps an unread record from being sent.
    r.bBTChanged = changes.bt && !v.btMissing;
    r.bt = IpcRequestArgs<IPCCMD_SET_BT_SETTINGS>(
        v.btMaxNum, RatioToSend(v), v.btMove ? 1u : 0u,
        FolderToSave(v.shares, v.btFolder, v.btFolderAsRead),
        FolderToSave(v.shares, v.btMoveFolder, v.btMoveFolderAsRead), v.upnp ? 1u : 0u, v.portFrom,
        v.portTo, v.upRate, v.downRate, v.torrentUpRate, v.maxConn, v.torrentConn, v.torrentUploads,
        v.dht ? 1u : 0u, v.encrypt == 1 ? 1u : 0u, v.dhtPort);

    r.bHttpChanged = changes.http;
    r.http = IpcRequestArgs<IPCCMD_SET_HTTP_SETTINGS>(
        v.httpMaxNum, v.httpMove ? 1u : 0u,
        FolderToSave(v.shares, v.httpFolder, v.httpFolderAsRead),
        FolderToSave(v.shares, v.httpMoveFolder, v.httpMoveFolderAsRead), v.httpRate);
    r.bAccountsChanged = changes.accounts;
}
