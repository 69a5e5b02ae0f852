#pragma once
// Names for the log, the mappings from node results to IPC result codes, and the reply builders.
// Every reply is built in a buffer of exactly its size: the builder computes the size from the
// values, reserves the buffer, writes the header with the server's key and adds the arguments.
#include "Common/IPCCmd.h"
#include "Common/IpcArg.h"
#include "Common/IpcCommands.h"
#include "TrevloServer/Node/NodeStateRecord.h"

#include <wx/string.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>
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

// What a handler answers a request with: its result (for the log) and the reply that the
// request's run sends. The reply is whole in one buffer, or the server list in pieces (the nodes'
// ready records as they lie, sent in one gather write). A whole reply that could not be built is
// empty, and nothing is sent for it.
struct IpcAnswer {
    uint32_t result = IPCRESULT_MEMORY_ERROR;
    std::variant<CIPCCmd, ServerListReply> reply;
};

// The answer whose reply `build` writes whole into the empty reply object it is given (true when
// it could): the result, or MemoryError when the reply could not be had.
template <typename Build> IpcAnswer AnswerWhole(uint32_t result, Build&& build)
{
    IpcAnswer answer;
    answer.result = build(std::get<CIPCCmd>(answer.reply))
                        ? result
                        : static_cast<uint32_t>(IPCRESULT_MEMORY_ERROR);
    return answer;
}

// The reply to `request` in the shape of its command's row that says only `result`: every other
// value zero or empty, but the NAS the request names where the shape names one. False when not
// even that can be built.
bool BuildFailureReply(CIPCCmd& reply, uint32_t vendorKey, const CIPCCmd& request, uint32_t result);

// The answer whose reply BuildReply builds in the shape of the command's row.
IpcAnswer AnswerInShape(uint32_t vendorKey, uint32_t command, uint32_t result,
                        std::initializer_list<ReplyValue> values,
                        const std::vector<IpcArg>& trailing = {});
