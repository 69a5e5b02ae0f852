#pragma once
// One queued request of the main frame's command queue: the NAS it names, its request type and
// its parameter record. A record is an ordered list of fields whose kinds must match the type's
// shape, so a producer's mistake is caught before anything goes on the wire.
#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class CTrevloIpcClient;
struct ReplySlot;

// Request types of the queue.
enum SendCmdType : int {
    SENDCMD_SET_V0_SETTINGS = 0,
    SENDCMD_SET_V2_SETTINGS = 1,
    SENDCMD_SET_V1_SETTINGS = 2,
    SENDCMD_SET_V3_SETTINGS = 3,
    SENDCMD_SET_GLOBAL_SETTINGS = 4,
    SENDCMD_SET_BT_SETTINGS = 5,
    SENDCMD_SET_HTTP_SETTINGS = 6,
    SENDCMD_ADD_ACCOUNT = 7,
    SENDCMD_DEL_ACCOUNT = 8,
    SENDCMD_UPDATE_ACCOUNT = 9,
    SENDCMD_RESET_BSD = 10,
    SENDCMD_GET_SHARE_FOLDER = 11,
    SENDCMD_QUERY_ACCOUNT = 12,
    SENDCMD_REFRESH_SERVER = 13,
    SENDCMD_PAUSE_TASK = 14,
    SENDCMD_START_V1_TASK = 15,
    SENDCMD_START_V2_TASK = 16,
    SENDCMD_DEL_TASK = 17,
    SENDCMD_UP_TASK = 18,
    SENDCMD_DOWN_TASK = 19,
    SENDCMD_CHANGE_PRIORITY_V3 = 20,
    SENDCMD_STOP_TASK = 21,
    SENDCMD_ADD_BT_TASK = 22,
    SENDCMD_ADD_V1_HTTP_TASK = 23,
    SENDCMD_ADD_V2_HTTP_TASK = 24,
    SENDCMD_SET_BT_FILE_STATE = 25,
    SENDCMD_SET_BT_FILE_STATE_V3 = 26,
    SENDCMD_QUERY_BT_FILES = 27,
    SENDCMD_DOWN_FEED = 28,
    SENDCMD_ADD_RSS_FILTER = 29,
    SENDCMD_DEL_RSS_FILTER = 30,
    SENDCMD_UPDATE_RSS_FILTER_NAME = 31,
    SENDCMD_UPDATE_RSS_FILTER_SETTINGS = 32,
    SENDCMD_QUERY_RSS_MANAGER = 33,
    SENDCMD_ADD_RSS_FEED = 34,
    SENDCMD_DEL_RSS_FEED = 35,
    SENDCMD_EDIT_RSS_FEED = 36,
    SENDCMD_UPDATE_RSS_FEED = 37,
    SENDCMD_RESUME_ALL_V3 = 38,
    SENDCMD_PAUSE_ALL_V3 = 39,
    SENDCMD_REMOVE_ALL_V3 = 40,
    SENDCMD_GET_SEARCH_ENGINES_V3 = 41,
    SENDCMD_SET_SEARCH_ENGINES_V3 = 42,
    SENDCMD_DO_BT_SEARCH_V3 = 43,
    SENDCMD_DOWNLOAD_SEARCHED_BT = 44,
    SENDCMD_COUNT = 45,
};

// A parameter record: fields in the order the type's table row names them.
class SendCmdParams {
public:
    using Field = std::variant<wxString, uint32_t, std::vector<uint8_t>, std::vector<uint32_t>>;

    SendCmdParams& Text(const wxString& text);
    SendCmdParams& UInt(uint32_t value);
    SendCmdParams& Block(const void* bytes, size_t size);
    SendCmdParams& IntArray(std::vector<uint32_t> values);

    size_t Count() const { return m_Fields.size(); }
    // One letter per field: t text, u integer, B block of bytes, A array of integers.
    std::string Shape() const;

    // The field at the index, or an empty value when it is missing or of another kind (callers
    // check the shape first).
    wxString TextAt(size_t index) const;
    uint32_t UIntAt(size_t index) const;
    const std::vector<uint8_t>* BlockAt(size_t index) const;
    const std::vector<uint32_t>* IntArrayAt(size_t index) const;

private:
    std::vector<Field> m_Fields;
};

struct SendCmd_Info {
    wxString strHost;
    int nPort = 0;
    int nType = -1;
    // Null for the types that take no record.
    std::unique_ptr<SendCmdParams> pParam;
    // Where the request's reply is recorded; set when the entry is appended.
    std::shared_ptr<ReplySlot> pSlot;

    SendCmd_Info() = default;
    SendCmd_Info(const wxString& host, int port, int type) : strHost(host), nPort(port), nType(type)
    {
    }
    // The record, created on first use.
    SendCmdParams& Param();
};

// One row of the type table.
struct SendCmdTypeInfo {
    int nType;
    const char* pszName;
    // The record's shape; "" for the types without a record.
    const char* pszShape;
    // The IPC command the type's encoder sends.
    uint32_t nCommand;
};

// The row of a type; null for a type outside the table.
const SendCmdTypeInfo* FindSendCmdType(int type);
// The IPC command a type sends; 0 for a type outside the table.
uint32_t CommandOfSendCmd(int type);
// True when the type exists and its record has the type's shape (the settings block of type 3
// also its exact size); types without a record take none or an empty one.
bool IsSendCmdComplete(const SendCmd_Info& info);
// The name that error texts of the reply use, when the type carries one: the first text of the
// task and file requests, and for a torrent the file name after the path's last separator.
bool TaskNameOfSendCmd(const SendCmd_Info& info, wxString& name);
// Sends the entry through its type's encoder: 1 when sent, 0 when the entry is incomplete or
// the request could not be built or sent.
int SendQueuedRequest(CTrevloIpcClient& ipc, const SendCmd_Info& info);
