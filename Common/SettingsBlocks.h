#pragma once
// The settings blocks of a NAS's download service, byte for byte as the server program fills
// them from the NAS's configuration and sends them to the clients. Their layouts are a wire
// format: little-endian, every gap an explicit reserved member, texts UTF-16 terminated inside
// their field.
//
// Field names are the NAS's element names letter for letter ("Max_Runing_Limit" with one n);
// generation 3.0 fields carry the protocol 3.0 key names.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>

static_assert(std::endian::native == std::endian::little,
              "configuration blocks are sent byte for byte as little-endian");
static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559,
              "the share ratio is a 32-bit IEEE float on the wire");

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wpadded"
#endif

// Generations 0.0 to 1.0: the "Configuration" element. Flags are 0 or 1.
struct tagV1SettingInfo {
    uint8_t Enable;
    uint8_t reserved1[3];
    int32_t Max_Running;
    int32_t Total_Job;
    int32_t Run_List_Job;
    int32_t Pause_List_Job;
    int32_t Finish_List_Job;
    uint8_t Overwrite_List;
    uint8_t reserved2[3];
    int32_t Max_Download_Rate;
    int32_t Max_Upload_Rate;
    int32_t SHARETIME;
    int32_t Port_Range_From; // from "Port_Range"
    int32_t Port_Range_To;
    uint8_t UPnP_Port_Forward;
    uint8_t Protocol_Encryption;
    uint8_t reserved3[2];
    int32_t Download_Type;
    uint8_t S1; // this and the rest up to Task_Max_Count from "Schedule"
    uint8_t S2;
    uint8_t reserved4[2];
    int32_t S1_Start_Hour;
    int32_t S1_Start_Min;
    int32_t S1_End_Hour;
    int32_t S1_End_Min;
    int32_t S2_Start_Hour;
    int32_t S2_Start_Min;
    int32_t S2_End_Hour;
    int32_t S2_End_Min;
    int32_t Task_Max_Count; // -1 when the NAS does not report it
};
static_assert(sizeof(tagV1SettingInfo) == 96);
static_assert(offsetof(tagV1SettingInfo, Enable) == 0);
static_assert(offsetof(tagV1SettingInfo, Max_Running) == 4);
static_assert(offsetof(tagV1SettingInfo, Total_Job) == 8);
static_assert(offsetof(tagV1SettingInfo, Run_List_Job) == 12);
static_assert(offsetof(tagV1SettingInfo, Pause_List_Job) == 16);
static_assert(offsetof(tagV1SettingInfo, Finish_List_Job) == 20);
static_assert(offsetof(tagV1SettingInfo, Overwrite_List) == 24);
static_assert(offsetof(tagV1SettingInfo, Max_Download_Rate) == 28);
static_assert(offsetof(tagV1SettingInfo, Max_Upload_Rate) == 32);
static_assert(offsetof(tagV1SettingInfo, SHARETIME) == 36);
static_assert(offsetof(tagV1SettingInfo, Port_Range_From) == 40);
static_assert(offsetof(tagV1SettingInfo, Port_Range_To) == 44);
static_assert(offsetof(tagV1SettingInfo, UPnP_Port_Forward) == 48);
static_assert(offsetof(tagV1SettingInfo, Protocol_Encryption) == 49);
static_assert(offsetof(tagV1SettingInfo, Download_Type) == 52);
static_assert(offsetof(tagV1SettingInfo, S1) == 56);
static_assert(offsetof(tagV1SettingInfo, S2) == 57);
static_assert(offsetof(tagV1SettingInfo, S1_Start_Hour) == 60);
static_assert(offsetof(tagV1SettingInfo, S1_Start_Min) == 64);
static_assert(offsetof(tagV1SettingInfo, S1_End_Hour) == 68);
static_assert(offsetof(tagV1SettingInfo, S1_End_Min) == 72);
static_assert(offsetof(tagV1SettingInfo, S2_Start_Hour) == 76);
static_assert(offsetof(tagV1SettingInfo, S2_Start_Min) == 80);
static_assert(offsetof(tagV1SettingInfo, S2_End_Hour) == 84);
static_assert(offsetof(tagV1SettingInfo, S2_End_Min) == 88);
static_assert(offsetof(tagV1SettingInfo, Task_Max_Count) == 92);

// Generation 3.0 global settings (filled by the protocol 3.0 settings reader).
struct tagV3GlobalSettingInfo {
    uint8_t scheduleEnable;
    uint8_t reserved1;
    // One mode digit per hour, Sunday first; a row of all 24 digits has no terminator.
    char16_t schedule[7][24];
    uint8_t notifyEmail;
    uint8_t notifyIM;
    uint8_t notifyDesktop;
    uint8_t reserved2;
    char16_t dlFolder[256];
};
static_assert(sizeof(tagV3GlobalSettingInfo) == 854);
static_assert(offsetof(tagV3GlobalSettingInfo, scheduleEnable) == 0);
static_assert(offsetof(tagV3GlobalSettingInfo, reserved1) == 1);
static_assert(offsetof(tagV3GlobalSettingInfo, schedule) == 2);
static_assert(offsetof(tagV3GlobalSettingInfo, schedule[6]) == 2 + 48 * 6);
static_assert(offsetof(tagV3GlobalSettingInfo, notifyEmail) == 338);
static_assert(offsetof(tagV3GlobalSettingInfo, notifyIM) == 339);
static_assert(offsetof(tagV3GlobalSettingInfo, notifyDesktop) == 340);
static_assert(offsetof(tagV3GlobalSettingInfo, reserved2) == 341);
static_assert(offsetof(tagV3GlobalSettingInfo, dlFolder) == 342);

// Generation 2.0: the "Global" section, its schedule in the child "Schedule".
struct tagV2GlobalSettingInfo {
    uint8_t Enabled;
    uint8_t reserved1[3];
    int32_t Type; // 2 = daily download windows, anything else = continuous
    uint8_t S1;
    uint8_t S2;
    uint8_t reserved2[2];
    int32_t S1_Start_Hour;
    int32_t S1_Start_Min;
    int32_t S1_End_Hour;
    int32_t S1_End_Min;
    int32_t S2_Start_Hour;
    int32_t S2_Start_Min;
    int32_t S2_End_Hour;
    int32_t S2_End_Min;
};
static_assert(sizeof(tagV2GlobalSettingInfo) == 44);
static_assert(offsetof(tagV2GlobalSettingInfo, Enabled) == 0);
static_assert(offsetof(tagV2GlobalSettingInfo, Type) == 4);
static_assert(offsetof(tagV2GlobalSettingInfo, S1) == 8);
static_assert(offsetof(tagV2GlobalSettingInfo, S2) == 9);
static_assert(offsetof(tagV2GlobalSettingInfo, S1_Start_Hour) == 12);
static_assert(offsetof(tagV2GlobalSettingInfo, S1_Start_Min) == 16);
static_assert(offsetof(tagV2GlobalSettingInfo, S1_End_Hour) == 20);
static_assert(offsetof(tagV2GlobalSettingInfo, S1_End_Min) == 24);
static_assert(offsetof(tagV2GlobalSettingInfo, S2_Start_Hour) == 28);
static_assert(offsetof(tagV2GlobalSettingInfo, S2_Start_Min) == 32);
static_assert(offsetof(tagV2GlobalSettingInfo, S2_End_Hour) == 36);
static_assert(offsetof(tagV2GlobalSettingInfo, S2_End_Min) == 40);

// Generation 2.0: the "BT" section, its ports in the child "Port_Range". Generation 3.0 fills
// the numeric fields and btRatioTime.
struct tagV2BTSettingInfo {
    uint8_t DHT;
    uint8_t reserved1[3];
    int32_t DHT_Port;
    int32_t Port_Range_From;
    int32_t Port_Range_To;
    uint8_t Protocol_Encryption;
    uint8_t reserved2[3];
    int32_t Task_Max_Count;
    int32_t Max_Download_Rate; // KB/s, 0 = unlimited
    int32_t Max_Upload_Rate;
    float Desired_Ratio; // 1.5 = 150 %
    int32_t Max_Connections;
    int32_t Torrent_Max_Connections;
    int32_t Torrent_Max_Uploads;
    int32_t UPnP_Port_Forward; // a number here, not a flag
    char16_t Download_Folder[256];
    uint8_t Move_Completed_Task;
    uint8_t reserved3;
    char16_t Move_Completed_Task_Folder[256];
    uint8_t Store_Torrent_Files;
    uint8_t reserved4;
    char16_t Store_Torrent_Files_Folder[256];
    uint8_t Auto_Load_Torrent;
    uint8_t reserved5;
    char16_t Auto_Load_Torrent_Folder[256];
    uint8_t reserved6[2];
    int32_t Torrent_Upload_Rate;
    int32_t Max_Runing_Limit;
    int32_t btRatioTime; // generation 3.0 only
};
static_assert(sizeof(tagV2BTSettingInfo) == 2120);
static_assert(offsetof(tagV2BTSettingInfo, DHT) == 0);
static_assert(offsetof(tagV2BTSettingInfo, DHT_Port) == 4);
static_assert(offsetof(tagV2BTSettingInfo, Port_Range_From) == 8);
static_assert(offsetof(tagV2BTSettingInfo, Port_Range_To) == 12);
static_assert(offsetof(tagV2BTSettingInfo, Protocol_Encryption) == 16);
static_assert(offsetof(tagV2BTSettingInfo, Task_Max_Count) == 20);
static_assert(offsetof(tagV2BTSettingInfo, Max_Download_Rate) == 24);
static_assert(offsetof(tagV2BTSettingInfo, Max_Upload_Rate) == 28);
static_assert(offsetof(tagV2BTSettingInfo, Desired_Ratio) == 32);
static_assert(offsetof(tagV2BTSettingInfo, Max_Connections) == 36);
static_assert(offsetof(tagV2BTSettingInfo, Torrent_Max_Connections) == 40);
static_assert(offsetof(tagV2BTSettingInfo, Torrent_Max_Uploads) == 44);
static_assert(offsetof(tagV2BTSettingInfo, UPnP_Port_Forward) == 48);
static_assert(offsetof(tagV2BTSettingInfo, Download_Folder) == 52);
static_assert(offsetof(tagV2BTSettingInfo, Move_Completed_Task) == 564);
static_assert(offsetof(tagV2BTSettingInfo, Move_Completed_Task_Folder) == 566);
static_assert(offsetof(tagV2BTSettingInfo, Store_Torrent_Files) == 1078);
static_assert(offsetof(tagV2BTSettingInfo, Store_Torrent_Files_Folder) == 1080);
static_assert(offsetof(tagV2BTSettingInfo, Auto_Load_Torrent) == 1592);
static_assert(offsetof(tagV2BTSettingInfo, Auto_Load_Torrent_Folder) == 1594);
static_assert(offsetof(tagV2BTSettingInfo, Torrent_Upload_Rate) == 2108);
static_assert(offsetof(tagV2BTSettingInfo, Max_Runing_Limit) == 2112);
static_assert(offsetof(tagV2BTSettingInfo, btRatioTime) == 2116);

// Generation 2.0: the "HTTP_FTP" section. Generation 3.0 uses the same layout for its HTTP and
// its FTP settings and fills the numeric fields, Enable and Retry.
struct tagV2HttpSettingInfo {
    int32_t Task_Max_Count;
    int32_t Max_Download_Rate;
    char16_t Download_Folder[256];
    uint8_t Move_Completed_Task;
    uint8_t reserved1;
    char16_t Move_Completed_Task_Folder[256];
    uint8_t reserved2[2];
    int32_t Max_Runing_Limit;
    uint8_t Enable; // generation 3.0 only
    uint8_t reserved3[3];
    int32_t Retry; // generation 3.0 only
};
static_assert(sizeof(tagV2HttpSettingInfo) == 1048);
static_assert(offsetof(tagV2HttpSettingInfo, Task_Max_Count) == 0);
static_assert(offsetof(tagV2HttpSettingInfo, Max_Download_Rate) == 4);
static_assert(offsetof(tagV2HttpSettingInfo, Download_Folder) == 8);
static_assert(offsetof(tagV2HttpSettingInfo, Move_Completed_Task) == 520);
static_assert(offsetof(tagV2HttpSettingInfo, Move_Completed_Task_Folder) == 522);
static_assert(offsetof(tagV2HttpSettingInfo, Max_Runing_Limit) == 1036);
static_assert(offsetof(tagV2HttpSettingInfo, Enable) == 1040);
static_assert(offsetof(tagV2HttpSettingInfo, Retry) == 1044);

// Generation 3.0: the "RSS" and "addon" value pairs.
struct tagV3RssSettingInfo {
    int32_t rssEnable;
    int32_t rssCheckUpdateTime;
};
static_assert(sizeof(tagV3RssSettingInfo) == 8);

struct tagV3AddonSettingInfo {
    int32_t addonEnable;
    int32_t btSearchEnable;
};
static_assert(sizeof(tagV3AddonSettingInfo) == 8);

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
