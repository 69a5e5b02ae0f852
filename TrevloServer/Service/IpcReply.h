#pragma once
// Names for the log, the mappings from node results to IPC result codes, and the reply builders.
// Every reply is built in a buffer of exactly its size: the builder computes the size from the
// values, reserves the buffer, writes the header with the server's key and adds the arguments.
#include "Common/IPCCmd.h"
#include "Common/IpcArg.h"
#include "Common/IpcCommands.h"

#include <wx/string.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

wxString IpcCommandName(const CIPCCmd& message);
wxString IpcCommandNameOf(uint32_t command);
wxString IpcResultName(uint32_t code);

// node result -> IPC result, for most handlers: 9 -> 0, 5 -> 10, 7 -> 9, else 11.
uint32_t IpcResultFromNode(int nodeResult);
// node-array wrapper result -> IPC result: 7 -> 0, 4 -> 10, 5 -> 9, else 11.
uint32_t IpcResultFromWrapper(int svrResult);
// result of changing a NAS's address: 7 -> 0, 6 -> 12, 4 -> 10, 5 -> 9, else 11.
uint32_t IpcResultFromModify(int svrResult);

// One value of a reply, in the place of its field in the shape of the command's row (its key
// comes from there): an integer, a text, a block of bytes, or the items of a list.
struct ReplyValue {
    IpcArg arg;
    std::vector<IpcArg> items;
    bool bList = false;

    ReplyValue(uint32_t value) : arg(IpcArg::U(0, value)) {}
    ReplyValue(int value) : ReplyValue(static_cast<uint32_t>(value)) {}
    ReplyValue(const wxString& text) : arg(IpcArg::S(0, text)) {}
    static ReplyValue Block(const void* bytes, uint32_t size);
    static ReplyValue Texts(const std::vector<wxString>& texts);
    // Records byte for byte: blocks that refer to the caller's bytes until the reply is built.
    static ReplyValue Records(std::vector<IpcArg> records);

private:
    ReplyValue() = default;
};

// Builds the whole reply to `command` in the shape of its row (Common/IpcReplyShape.h): exact
// size, header with the key, the command id, then each value under its field's key. A list's
// count is the number of its items, cut to what its keys hold. False when the buffer cannot be
// had, or when the values do not fit the shape (another count or kind): a reply of another
// shape is never sent. `trailing` arguments (keys of their own) follow the shape's: what a
// client that does not know them skips.
bool BuildReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command,
                std::initializer_list<ReplyValue> values, const std::vector<IpcArg>& trailing = {});

// What a handler returns once its reply was (or could not be) built: its result, or MemoryError
// when the reply could not be had (nothing is sent then).
inline uint32_t ReplyOutcome(bool built, uint32_t result)
{
    return built ? result : static_cast<uint32_t>(IPCRESULT_MEMORY_ERROR);
}
