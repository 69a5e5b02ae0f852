#pragma once
// The fixed-layout records of task lists, feeds, accounts, RSS download filters, search engines,
// search results and the protocol 3.0 settings block. The server program and the clients share
// these definitions: some of the records travel byte for byte inside IPC arguments, the others
// are filled field by field from the state record but are compared and copied whole.
//
// Rules that keep the layouts identical on every build:
// - only fixed-width members (int32_t, uint32_t, uint64_t, float, uint8_t, char16_t[N]);
// - every gap is an explicit reserved member, so a record has no byte that the compiler owns
//   (a whole-record comparison never sees indeterminate padding); the diagnostic block below
//   turns any implicit padding into a compile error;
// - text[N] is UTF-16LE with its terminating zero inside the field (at most N - 1 units),
//   unless a field says otherwise; fill texts with SetRecordText, read them with
//   GetRecordText, so a text is never cut between the halves of a surrogate pair.
//
// Field names follow the names the NAS uses for the value (the generation 2.0 XML element, else
// the generation 3.0 JSON key); fields that the NAS does not name carry descriptive names.
#include "platform/Utf16.h"

#include <wx/string.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

static_assert(std::endian::native == std::endian::little,
              "records are sent and received byte for byte as little-endian");
static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559,
              "the rating field is a 32-bit IEEE float on the wire");

// ---------------------------------------------------------------------------------------------
// Numbers shared by both sides.

// The six lists of BitTorrent (and, for generation 3.0, HTTP/FTP) tasks, as the server numbers
// them.
enum BTListType : int {
    BT_LIST_ALL = 0,
    BT_LIST_COMPLETED = 1,
    BT_LIST_DOWNLOADING = 2,
    BT_LIST_ACTIVE = 3,
    BT_LIST_INACTIVE = 4,
    BT_LIST_PAUSED = 5,
};
constexpr int kBTListTypeCount = 6;

// tagBTTaskInfo::type (generation 3.0).
enum TaskType : int32_t {
    TASK_TYPE_BT = 0,
    TASK_TYPE_HTTP = 1,
    TASK_TYPE_FTP = 2,
};

// _TrevloV3_Search_Result_Info::nKind.
enum SearchResultKind : uint32_t {
    SEARCH_KIND_BT = 0,
    SEARCH_KIND_HTTP = 1,
    SEARCH_KIND_FTP = 2,
    SEARCH_KIND_DOWNLOADED = 3, // set by the GUI once the result was handed to the NAS
};

// A feed record has room for this many items; further items of a feed are not kept.
constexpr uint32_t kRSSMaxItems = 256;

// ---------------------------------------------------------------------------------------------
// Text fields.

// Copies a text into a terminated field, cut on a character boundary when it is too long; the
// rest of the field is zeroed. False when the text had to be cut.
template <size_t N> bool SetRecordText(char16_t (&field)[N], const wxString& text)
{
    return trevlo::CopyToUtf16Field(field, N, text);
}

// The text of a field up to its first zero unit (or the whole field when it has none).
template <size_t N> wxString GetRecordText(const char16_t (&field)[N])
{
    return trevlo::FromUtf16(field, N);
}

// For the few fields that may be full without a terminator (the schedule rows of
// tagV3SettingInfo): up to fieldUnits units, a zero only when the text is shorter, the rest
// zeroed; never cut between the halves of a surrogate pair. False when the text had to be cut.
bool CopyToUtf16FieldUnterminated(char16_t* field, size_t fieldUnits, const wxString& text);

template <size_t N> bool SetRecordTextFull(char16_t (&field)[N], const wxString& text)
{
    return CopyToUtf16FieldUnterminated(field, N, text);
}

// ---------------------------------------------------------------------------------------------
// The records. Any implicit padding in them is an error.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wpadded"
#endif

// Task lists of generations 0.0 to 1.0: every value is display text formatted by the NAS.
// nId is the task's position in the NAS's list, which the task operations send back.

struct tagTaskInfo_Run {
    uint32_t nId;
    char16_t szName[256];
    char16_t szStatus[256];
    char16_t szSize[256];
    char16_t szProgress[256];
    char16_t szDownloadRate[256];
    char16_t szUploadRate[256];
    char16_t szSeedPeer[256];
    char16_t szTimeLeft[10];
    char16_t szShareRate[256];
    char16_t szDht[4];
};
static_assert(sizeof(tagTaskInfo_Run) == 4128);

struct tagTaskInfo_Pause {
    uint32_t nId;
    char16_t szName[256];
    char16_t szSize[256];
    char16_t szProgress[256];
    char16_t szDownloadTotal[256];
    char16_t szUploadTotal[256];
    char16_t szShareTime[256];
    char16_t szStartTime[256];
    char16_t szDht[4];
};
static_assert(sizeof(tagTaskInfo_Pause) == 3596);

struct tagTaskInfo_Finish {
    uint32_t nId;
    char16_t szName[256];
    char16_t szSize[256];
    char16_t szFinishTime[256];
    char16_t szDownloadTotal[256];
    char16_t szUploadTotal[256];
    char16_t szShareTime[256];
    char16_t szStartTime[256];
};
static_assert(sizeof(tagTaskInfo_Finish) == 3588);

// The descriptive texts of one torrent, as the last detail query of its task returned them. The
// server keeps it in the task's file list and copies it whole into the task record, so both
// hold this one type.
struct tagBTTaskDetail {
    char16_t Creation_Date[256];
    char16_t Name[256];
    char16_t Comment[256];
    char16_t Creator[256];
    char16_t Piece_Length[256];
    char16_t Num_Pieces[256];
    char16_t Infohash[256];
    char16_t Trackers[256]; // generation 2.0 only; empty for 3.0
    char16_t Error[256];
    char16_t Next_Announce[256];
    char16_t Active_Time[256];
    char16_t Seeding_Time[256];
    char16_t movefilefolder[65];
    char16_t dl_folder[65];
};
static_assert(sizeof(tagBTTaskDetail) == 6404);
static_assert(offsetof(tagBTTaskDetail, movefilefolder) == 12 * 512);

// One task of a generation 2.0 or 3.0 NAS (in 3.0 also HTTP and FTP tasks, told apart by
// `type`). 64-bit counters sit on 8-byte boundaries, as they would in the program that reads
// the record next to ours; the reserved words make that explicit.
struct tagBTTaskInfo {
    uint32_t nIndex; // position in the list it was read from
    uint32_t ID;     // the NAS's task id, sent back by the task operations
    char16_t Name[256];
    char16_t Current_Tracker[256]; // generation 2.0 only
    int32_t Status;
    uint32_t reserved1;
    uint64_t Size;
    uint64_t Total_Wanted_Done;
    uint64_t Total_Wanted; // generation 2.0 only
    int32_t Progress;      // percent
    uint32_t reserved2;
    uint64_t All_Time_Download; // generation 2.0 only
    uint64_t All_Time_Upload;
    int32_t DL_Rate; // bytes per second
    int32_t UL_Rate;
    int32_t Seed;
    int32_t Peer;
    int32_t Announce_Interval; // seconds, generation 2.0 only
    char16_t Start_Time[20];
    char16_t Finish_Time[20];
    float Rating;
    char16_t Time_Left[10];
    uint8_t Is_Paused; // non-zero when paused
    uint8_t reserved3[3];
    int32_t Label; // generation 2.0 only
    tagBTTaskDetail Detail;
    int32_t nFileCount;       // tagFileInfo items that follow the task in the state record
    int32_t type;             // TaskType, generation 3.0
    int32_t queuePosition;    // generation 3.0
    char16_t user[256];       // owner, generation 3.0
    char16_t moveFolder[256]; // generation 3.0
    uint32_t reserved4;
};
static_assert(sizeof(tagBTTaskInfo) == 8664);
static_assert(offsetof(tagBTTaskInfo, Size) % 8 == 0);
static_assert(offsetof(tagBTTaskInfo, All_Time_Download) % 8 == 0);

// An HTTP or FTP task of a generation 2.0 NAS.
struct tagHttpTaskInfo {
    uint32_t ID;
    char16_t Name[2084];
    int32_t Status;
    uint64_t Size;
    int32_t Progress;
    uint32_t reserved1;
    uint64_t Downloaded;
    int32_t DL_Rate;
    char16_t Start_Time[20];
    char16_t Finish_Time[20];
    char16_t Time_Left[10];
    uint8_t Is_Paused;
    uint8_t reserved2[3];
    int32_t Type;
    char16_t Move_Folder[328];
};
static_assert(sizeof(tagHttpTaskInfo) == 4968);
static_assert(offsetof(tagHttpTaskInfo, Size) % 8 == 0);
static_assert(offsetof(tagHttpTaskInfo, Downloaded) % 8 == 0);

// One file of a torrent task.
struct tagFileInfo {
    uint8_t Checked; // non-zero when the file is downloaded
    uint8_t reserved[3];
    uint32_t Index; // the file's number in the torrent
    char16_t Path[256];
};
static_assert(sizeof(tagFileInfo) == 520);

// One item of an RSS feed.
struct tagRSSFeedItem {
    uint32_t ID;
    char16_t Title[256];
    char16_t Enclosure_URL[2084];
    uint32_t Downloaded;
};
static_assert(sizeof(tagRSSFeedItem) == 4688);

// The kRSSMaxItems item slots of a feed. A feed has room for 256 items of 4.7 KB each, yet most
// feeds hold a few: only the slots up to the highest one written take memory. A slot never
// written reads as a zero item and compares equal to a written zero item, so copies and
// comparisons mean what they meant for a fixed array of zero-filled slots.
class tagRSSFeedItemSlots {
public:
    // The slot for writing; the slots up to it are made (zero-filled) when they do not exist yet.
    // Callers keep the index below kRSSMaxItems.
    tagRSSFeedItem& operator[](size_t index)
    {
        if (index >= m_slots.size())
            m_slots.resize(index + 1);
        return m_slots[index];
    }
    // The slot for reading: a zero item when it was never written.
    const tagRSSFeedItem& operator[](size_t index) const
    {
        static const tagRSSFeedItem kNeverWritten{};
        return index < m_slots.size() ? m_slots[index] : kNeverWritten;
    }
    // Makes room for the first `count` slots at once, so filling them one by one allocates once.
    void Reserve(size_t count) { m_slots.reserve(count < kRSSMaxItems ? count : kRSSMaxItems); }
    // How many slots hold memory.
    size_t Allocated() const { return m_slots.size(); }

    friend bool operator==(const tagRSSFeedItemSlots& a, const tagRSSFeedItemSlots& b);

private:
    std::vector<tagRSSFeedItem> m_slots;
};

// One RSS feed with its items. Only the first nItemCount slots are filled; nItemCount can claim
// more than the record holds, so walk the items with FilledItemCount(). The feed's own fields
// are plain; the items are not, so the record is copied by assignment and compared with ==.
struct tagRSSUser_Title {
    char16_t User_Title[256];
    char16_t URL[2084];
    char16_t Keyword[256];
    uint32_t nItemCount;
    uint32_t reserved; // always zero; keeps the items aligned without a compiler-owned gap
    tagRSSFeedItemSlots Items;

    uint32_t FilledItemCount() const
    {
        return nItemCount < kRSSMaxItems ? nItemCount : kRSSMaxItems;
    }
    bool operator==(const tagRSSUser_Title&) const = default;
};

// ---- Records that travel byte for byte: offsets are a wire format. ----

// A download-site account (QueryAccount reply).
struct tagAccountInfo {
    uint32_t ID;
    char16_t Host[256];
    uint8_t Enable; // non-zero = enabled
    uint8_t reserved1;
    char16_t User[256];
    char16_t Pass[256];
    uint8_t reserved2[2];
};
static_assert(sizeof(tagAccountInfo) == 1544);
static_assert(offsetof(tagAccountInfo, ID) == 0);
static_assert(offsetof(tagAccountInfo, Host) == 4);
static_assert(offsetof(tagAccountInfo, Enable) == 516);
static_assert(offsetof(tagAccountInfo, reserved1) == 517);
static_assert(offsetof(tagAccountInfo, User) == 518);
static_assert(offsetof(tagAccountInfo, Pass) == 1030);
static_assert(offsetof(tagAccountInfo, reserved2) == 1542);

// An RSS download filter (QueryRSSManager reply).
struct tagRSSJobInfo {
    uint32_t ID;
    char16_t Name[256];
    char16_t Filter[256];
    char16_t Exclusion_Filter[256];
    char16_t URL_Applied[2084]; // the feed addresses the filter applies to
    uint32_t Quality;
    uint32_t Interval; // hours between checks
    char16_t Last_Check[256];
    uint8_t Enable_Episode;
    uint8_t reserved;
    char16_t Episode[257];
};
static_assert(sizeof(tagRSSJobInfo) == 6744);
static_assert(offsetof(tagRSSJobInfo, ID) == 0);
static_assert(offsetof(tagRSSJobInfo, Name) == 4);
static_assert(offsetof(tagRSSJobInfo, Filter) == 516);
static_assert(offsetof(tagRSSJobInfo, Exclusion_Filter) == 1028);
static_assert(offsetof(tagRSSJobInfo, URL_Applied) == 1540);
static_assert(offsetof(tagRSSJobInfo, Quality) == 5708);
static_assert(offsetof(tagRSSJobInfo, Interval) == 5712);
static_assert(offsetof(tagRSSJobInfo, Last_Check) == 5716);
static_assert(offsetof(tagRSSJobInfo, Enable_Episode) == 6228);
static_assert(offsetof(tagRSSJobInfo, reserved) == 6229);
static_assert(offsetof(tagRSSJobInfo, Episode) == 6230);

// A torrent search engine of a generation 3.0 NAS (GetSearchEnginesV3 reply).
struct _TrevloV3_Search_Engine {
    uint32_t checked; // non-zero = used for searches
    char16_t name[256];
    char16_t version[516];
};
static_assert(sizeof(_TrevloV3_Search_Engine) == 1548);
static_assert(offsetof(_TrevloV3_Search_Engine, checked) == 0);
static_assert(offsetof(_TrevloV3_Search_Engine, name) == 4);
static_assert(offsetof(_TrevloV3_Search_Engine, version) == 516);

// One torrent search result (DoBTSearchV3 reply).
struct _TrevloV3_Search_Result_Info {
    char16_t name[256];
    uint32_t time; // seconds since 1970-01-01 UTC, 0 = none
    char16_t category[256];
    char16_t src[256];
    uint32_t size; // bytes
    uint32_t seeds;
    uint32_t peers;
    char16_t enclosure_url[256];
    char16_t link[256];
    uint32_t nKind; // SearchResultKind; the server writes 0
    char16_t engine[260];
    char16_t keyword[260];
};
static_assert(sizeof(_TrevloV3_Search_Result_Info) == 3620);
static_assert(offsetof(_TrevloV3_Search_Result_Info, name) == 0);
static_assert(offsetof(_TrevloV3_Search_Result_Info, time) == 512);
static_assert(offsetof(_TrevloV3_Search_Result_Info, category) == 516);
static_assert(offsetof(_TrevloV3_Search_Result_Info, src) == 1028);
static_assert(offsetof(_TrevloV3_Search_Result_Info, size) == 1540);
static_assert(offsetof(_TrevloV3_Search_Result_Info, seeds) == 1544);
static_assert(offsetof(_TrevloV3_Search_Result_Info, peers) == 1548);
static_assert(offsetof(_TrevloV3_Search_Result_Info, enclosure_url) == 1552);
static_assert(offsetof(_TrevloV3_Search_Result_Info, link) == 2064);
static_assert(offsetof(_TrevloV3_Search_Result_Info, nKind) == 2576);
static_assert(offsetof(_TrevloV3_Search_Result_Info, engine) == 2580);
static_assert(offsetof(_TrevloV3_Search_Result_Info, keyword) == 3100);

// The settings of a protocol 3.0 NAS as the settings pages build them and SetV3Settings sends
// them (argument IPCKEY_SETTINGS). Each field carries the value of the protocol 3.0 key of its
// name; integers are signed, a flag is 0 for off and anything else for on.
struct tagV3SettingInfo {
    int32_t scheduleEnable;
    // One mode digit per hour, Sunday first. A row of all 24 digits has no terminator; fill the
    // rows with SetRecordTextFull and read them with GetRecordText.
    char16_t schedule0[24];
    char16_t schedule1[24];
    char16_t schedule2[24];
    char16_t schedule3[24];
    char16_t schedule4[24];
    char16_t schedule5[24];
    char16_t schedule6[24];
    int32_t notifyEmail;
    int32_t notifyIM;
    int32_t notifyDesktop;
    char16_t dlFolder[256];
    int32_t dht;
    int32_t dhtPort;
    int32_t portFrom;
    int32_t portTo;
    int32_t encrypt;
    int32_t btMaxNum;
    int32_t btMaxDownRate;
    int32_t btMaxUpRate;
    char16_t btRatio[16]; // the share ratio as text
    int32_t btRatioTime;
    int32_t btMaxConn;
    int32_t btTorrentMaxConn;
    int32_t btTorrentMaxUp;
    int32_t btUpnpPortForward;
    int32_t btMaxRunningLimit;
    int32_t httpEnable;
    int32_t httpMaxNum;
    int32_t httpMaxDownRate;
    int32_t httpMaxRunningLimit;
    int32_t httpRetry;
    int32_t ftpEnable;
    int32_t ftpMaxNum;
    int32_t ftpMaxDownRate;
    int32_t ftpMaxRunningLimit;
    int32_t ftpRetry;
    int32_t rssEnable;
    int32_t rssCheckUpdateTime;
    int32_t addonEnable;
    int32_t btSearchEnable;

    // The row of a day, 0 (Sunday) to 6, kScheduleRowUnits units long; null for any other day.
    static constexpr size_t kScheduleRowUnits = 24;
    char16_t* ScheduleRow(int day);
    const char16_t* ScheduleRow(int day) const;
};
static_assert(sizeof(tagV3SettingInfo) == 1008);
static_assert(offsetof(tagV3SettingInfo, scheduleEnable) == 0);
static_assert(offsetof(tagV3SettingInfo, schedule0) == 4);
static_assert(offsetof(tagV3SettingInfo, schedule1) == 52);
static_assert(offsetof(tagV3SettingInfo, schedule2) == 100);
static_assert(offsetof(tagV3SettingInfo, schedule3) == 148);
static_assert(offsetof(tagV3SettingInfo, schedule4) == 196);
static_assert(offsetof(tagV3SettingInfo, schedule5) == 244);
static_assert(offsetof(tagV3SettingInfo, schedule6) == 292);
static_assert(offsetof(tagV3SettingInfo, notifyEmail) == 340);
static_assert(offsetof(tagV3SettingInfo, notifyIM) == 344);
static_assert(offsetof(tagV3SettingInfo, notifyDesktop) == 348);
static_assert(offsetof(tagV3SettingInfo, dlFolder) == 352);
static_assert(offsetof(tagV3SettingInfo, dht) == 864);
static_assert(offsetof(tagV3SettingInfo, dhtPort) == 868);
static_assert(offsetof(tagV3SettingInfo, portFrom) == 872);
static_assert(offsetof(tagV3SettingInfo, portTo) == 876);
static_assert(offsetof(tagV3SettingInfo, encrypt) == 880);
static_assert(offsetof(tagV3SettingInfo, btMaxNum) == 884);
static_assert(offsetof(tagV3SettingInfo, btMaxDownRate) == 888);
static_assert(offsetof(tagV3SettingInfo, btMaxUpRate) == 892);
static_assert(offsetof(tagV3SettingInfo, btRatio) == 896);
static_assert(offsetof(tagV3SettingInfo, btRatioTime) == 928);
static_assert(offsetof(tagV3SettingInfo, btMaxConn) == 932);
static_assert(offsetof(tagV3SettingInfo, btTorrentMaxConn) == 936);
static_assert(offsetof(tagV3SettingInfo, btTorrentMaxUp) == 940);
static_assert(offsetof(tagV3SettingInfo, btUpnpPortForward) == 944);
static_assert(offsetof(tagV3SettingInfo, btMaxRunningLimit) == 948);
static_assert(offsetof(tagV3SettingInfo, httpEnable) == 952);
static_assert(offsetof(tagV3SettingInfo, httpMaxNum) == 956);
static_assert(offsetof(tagV3SettingInfo, httpMaxDownRate) == 960);
static_assert(offsetof(tagV3SettingInfo, httpMaxRunningLimit) == 964);
static_assert(offsetof(tagV3SettingInfo, httpRetry) == 968);
static_assert(offsetof(tagV3SettingInfo, ftpEnable) == 972);
static_assert(offsetof(tagV3SettingInfo, ftpMaxNum) == 976);
static_assert(offsetof(tagV3SettingInfo, ftpMaxDownRate) == 980);
static_assert(offsetof(tagV3SettingInfo, ftpMaxRunningLimit) == 984);
static_assert(offsetof(tagV3SettingInfo, ftpRetry) == 988);
static_assert(offsetof(tagV3SettingInfo, rssEnable) == 992);
static_assert(offsetof(tagV3SettingInfo, rssCheckUpdateTime) == 996);
static_assert(offsetof(tagV3SettingInfo, addonEnable) == 1000);
static_assert(offsetof(tagV3SettingInfo, btSearchEnable) == 1004);

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// Records are created zero-filled, copied with memcpy/assignment and compared with memcmp; the
// feed record (tagRSSUser_Title) is the exception and uses its assignment and ==.
template <class T>
inline constexpr bool kIsPlainRecord =
    std::is_trivially_copyable_v<T>&& std::is_standard_layout_v<T>;
static_assert(kIsPlainRecord<tagTaskInfo_Run> && kIsPlainRecord<tagTaskInfo_Pause> &&
              kIsPlainRecord<tagTaskInfo_Finish> && kIsPlainRecord<tagBTTaskDetail> &&
              kIsPlainRecord<tagBTTaskInfo> && kIsPlainRecord<tagHttpTaskInfo> &&
              kIsPlainRecord<tagFileInfo> && kIsPlainRecord<tagRSSFeedItem> &&
              kIsPlainRecord<tagAccountInfo> && kIsPlainRecord<tagRSSJobInfo> &&
              kIsPlainRecord<_TrevloV3_Search_Engine> &&
              kIsPlainRecord<_TrevloV3_Search_Result_Info> && kIsPlainRecord<tagV3SettingInfo>);
