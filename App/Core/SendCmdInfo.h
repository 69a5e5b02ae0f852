#pragma once
// One queued request of the main frame's command queue: the NAS it names, its command (an id of
// Common/IpcCommands.h) and its parameter record. A record is an ordered list of fields whose
// kinds must match the command's record shape, so a producer's mistake is caught before anything
// goes on the wire.
#include "Common/IpcCommands.h"

#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

class CTrevloIpcClient;
struct ReplySlot;

// A parameter record: fields in the order the command's queue row names them.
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
    uint32_t nCommand = 0;
    // Null for the commands that take no record.
    std::unique_ptr<SendCmdParams> pParam;
    // Where the request's reply is recorded; set when the entry is appended.
    std::shared_ptr<ReplySlot> pSlot;

    SendCmd_Info() = default;
    SendCmd_Info(const wxString& host, int port, uint32_t command)
        : strHost(host), nPort(port), nCommand(command)
    {
    }
    // The record, created on first use.
    SendCmdParams& Param();
};

// One row of the queue's table: a command the queue sends, and its record.
struct QueuedCommandInfo {
    uint32_t nCommand;
    // The record's shape, one letter per field (see SendCmdParams::Shape); "" for the commands
    // without a record.
    const char* pszShape;
};

// Every command the queue sends.
std::span<const QueuedCommandInfo> QueuedCommands();
// The row of a command; null for a command the queue does not send.
const QueuedCommandInfo* FindQueuedCommand(uint32_t command);
// True when the queue sends the command and the record has its shape (the 3.0 settings block
// also its exact size); commands without a record take none or an empty one.
bool IsSendCmdComplete(const SendCmd_Info& info);
// The name that error texts of the reply use, when the command carries one: the first text of
// the task and file requests, and for a torrent the file name after the path's last separator.
bool TaskNameOfSendCmd(const SendCmd_Info& info, wxString& name);
// Sends the entry through its command's encoder: 1 when sent, 0 when the entry is incomplete or
// the request could not be built or sent.
int SendQueuedRequest(CTrevloIpcClient& ipc, const SendCmd_Info& info);
