#pragma once
// The logic of the protocol 2.0 "Settings" dialog without its widgets: the page values read from
// the NAS's schedule, BT and HTTP records (44, 2120 and 1048 bytes), the records built back from
// them, the pages' number edit rules, the check Apply and OK run, and the request the frame sends.
#include "App/Core/Settings/SettingsLegacy.h"
#include "App/Core/Settings/SettingsV3.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>

class CServer;
struct V2SettingsRequest;

constexpr size_t kV2GlobalRecordSize = 44;
constexpr size_t kV2BtRecordSize = 2120;
constexpr size_t kV2HttpRecordSize = 1048;
// The concurrent-download limit (and count) the pages assume when the NAS sends no record.
constexpr uint32_t kV2DefaultConcurrent = 10;

// The NAS's records; null where the NAS sent none.
struct V2SettingSources {
    const uint8_t* global = nullptr;
    const uint8_t* bt = nullptr;
    const uint8_t* http = nullptr;
};
// A record the server left all zero came without its section: no NAS record of these kinds is
// all zero (a port range, a limit or a folder is always set).
V2SettingSources V2SourcesOf(const CServer& server);

// What the pages show, as the widgets hold it.
struct V2PageValues {
    // Schedule page.
    int scheduleType = 1; // 2 daily, anything else continuous (kept as read)
    bool window1 = false, window2 = false;
    int times[8] = {}; // first window start hour, start minute, end hour, end minute; second
    int32_t timesAsRead[8] = {};
    // BT general page.
    wxString btMaxNum = "10", btRatio = "0";
    float btRatioAsRead = 0; // the NAS's ratio, which the percent edit may show only roughly
    uint32_t btLimit = kV2DefaultConcurrent;
    // BT and HTTP folder pages: the chosen share (-1 none) and the folders as read.
    wxArrayString shares;
    bool btMove = false;
    int btFolder = -1, btMoveFolder = -1;
    wxString btFolderAsRead = "Download", btMoveFolderAsRead = "Download";
    // BT connection page.
    bool upnp = true, dht = true;
    wxString portFrom = "6881", portTo = "6889", dhtPort = "6881";
    // BT bandwidth page; uploads per torrent has no control and goes back as it came.
    wxString upRate = "0", downRate = "0", torrentUpRate = "0", maxConn = "500", torrentConn = "50",
             torrentUploads = "4";
    // BT protocol page.
    int encrypt = 0;
    // HTTP pages.
    wxString httpMaxNum = "10";
    uint32_t httpLimit = kV2DefaultConcurrent;
    bool httpMove = false;
    int httpFolder = -1, httpMoveFolder = -1;
    wxString httpFolderAsRead = "Download", httpMoveFolderAsRead = "Download";
    wxString httpRate = "0";
    // The BT record could not be read: the BT pages show nothing of the NAS and send nothing.
    bool btMissing = false;
};

V2PageValues V2PageValuesOf(const V2SettingSources& sources, const wxArrayString& shares);

// The rules of the 2.0 pages' number edits (the concurrent downloads depend on the NAS's limit;
// 0, a NAS that reports none, limits nothing).
NumberEditRule V2ConcurrentRule(uint32_t limit);
extern const NumberEditRule kV2DhtPortRule;

// Apply's and OK's check: the message of the first failure, empty when the pages may be sent.
wxString ValidateV2Pages(const V2PageValues& values);

// The groups the user changed since the dialog opened.
struct V2Changes {
    bool global = false, bt = false, http = false, accounts = false;
};
// Fills the request's schedule, BT and HTTP fields and the flags of the groups to send. The BT
// group is never sent when its record could not be read. A value shown as it was read goes back
// as it came, also where the control cannot show it exactly (a ratio of 0.337, a minute no list
// offers, a schedule type other than 1 or 2).
void FillV2Request(const V2PageValues& values, const V2Changes& changes,
                   V2SettingsRequest& request);
