/*
 * Names commands and result codes for the log, maps node and wrapper results to IPC result codes,
 * and builds replies in the shape of a command's row. Handlers pass ReplyValues to AnswerInShape,
 * which hands BuildReply to AnswerWhole. BuildReply checks each value against its field with Fits,
 * gives it the field's key, expands lists into a count plus items and writes the result with
 * WriteIpcReply. BuildFailureReply fills the same shape with zeros and empties, except for the
 * result and the NAS host and port taken from the request.
 */
#include "TrevloServer/Service/IpcReply.h"

#include "Common/IpcCommandTable.h"
#include "TrevloServer/Records/NodeResult.h"

#include <algorithm>
#include <new>

namespace {

// Indexed by result code, so the order must follow the codes' values; any code past the end is
// logged as "UnknownResult".
const char* const kResultNames[] = {
    "Success",    "WrongFormat",      "WrongCmd",     "ServerExist",      "MemoryError",
    "UnknownCmd", "Unknown",          "MakeCmdError", "ServerNotExist",   "OperationFailed",
    "AuthFailed", "ServerDisconnect", "GMillDisable", "OperationDropped",
};

} // namespace

wxString IpcCommandNameOf(uint32_t command)
{
    const IpcCommandInfo* info = FindIpcCommand(command);
    // A command missing from the table and one whose row is not marked for logging both come out
    // as "UnknownCmd".
    return info && info->bLogged ? wxString(info->pszName) : wxString("UnknownCmd");
}

wxString IpcCommandName(const CIPCCmd& message)
{
    // A message without a header carries no command id to look up.
    if (!message.HasHeader())
        return "NoCmdHeader";
    return IpcCommandNameOf(message.GetCommand());
}

wxString IpcResultName(uint32_t code)
{
    // The code is unsigned, so only the upper bound needs checking: with these 14 names, code 14
    // and above fall through.
    if (code < std::size(kResultNames))
        return kResultNames[code];
    return "UnknownResult";
}

uint32_t IpcResultFromNode(int nodeResult)
{
    switch (nodeResult) {
    case NODE_RESULT_OK: return IPCRESULT_SUCCESS;
    case NODE_RESULT_AUTH_FAILED: return IPCRESULT_AUTH_FAILED;
    case NODE_RESULT_OPERATION_FAILED: return IPCRESULT_OPERATION_FAILED;
    // Every other node result, including ones this switch does not know, is reported as a lost
    // server.
    default: return IPCRESULT_SERVER_DISCONNECT;
    }
}

uint32_t IpcResultFromWrapper(int svrResult)
{
    switch (svrResult) {
    case SVR_RESULT_OK: return IPCRESULT_SUCCESS;
    case SVR_RESULT_AUTH_FAILED: return IPCRESULT_AUTH_FAILED;
    case SVR_RESULT_OPERATION_FAILED: return IPCRESULT_OPERATION_FAILED;
    default: return IPCRESULT_SERVER_DISCONNECT;
    }
}

uint32_t IpcResultFromModify(int svrResult)
{
    // Checked before the wrapper mapping, which would otherwise turn a disabled result into a lost
    // server.
    if (svrResult == SVR_RESULT_DISABLED)
        return IPCRESULT_GMILL_DISABLE;
    return IpcResultFromWrapper(svrResult);
}

ReplyValue ReplyValue::Block(const void* bytes, uint32_t size)
{
    ReplyValue value;
    // Key 0 is a placeholder; BuildReply replaces it with the field's key.
    value.arg = IpcArg::B(0, bytes, size);
    return value;
}

ReplyValue ReplyValue::Texts(const std::vector<wxString>& texts)
{
    ReplyValue value;
    value.bList = true;
    value.items.reserve(texts.size());
    for (const wxString& text : texts)
        value.items.push_back(IpcArg::S(0, text));
    return value;
}

ReplyValue ReplyValue::Records(std::vector<IpcArg> records)
{
    ReplyValue value;
    value.bList = true;
    value.items = std::move(records);
    return value;
}

namespace {

bool Fits(const ReplyValue& value, const IpcReplyField& field)
{
    // std::all_of is true on an empty range, so an empty list fits both the TextList and the
    // RecordList kind.
    auto itemsAre = [&](IpcArg::Kind kind) {
        return std::all_of(value.items.begin(), value.items.end(),
                           [&](const IpcArg& item) { return item.kind == kind; });
    };
    switch (field.kind) {
    case IpcReplyKind::UInt:
    case IpcReplyKind::NasPort: return !value.bList && value.arg.kind == IpcArg::Kind::UInt;
    case IpcReplyKind::Text:
    case IpcReplyKind::NasHost: return !value.bList && value.arg.kind == IpcArg::Kind::Text;
    case IpcReplyKind::Block: return !value.bList && value.arg.kind == IpcArg::Kind::Block;
    case IpcReplyKind::TextList: return value.bList && itemsAre(IpcArg::Kind::Text);
    case IpcReplyKind::RecordList: return value.bList && itemsAre(IpcArg::Kind::Block);
    }
    return false;
}

} // namespace

bool BuildReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command,
                std::initializer_list<ReplyValue> values, const std::vector<IpcArg>& trailing)
{
    const std::span<const IpcReplyField> fields = IpcReplyOf(command).Fields();
    // A value count other than the shape's field count is refused before anything is written.
    if (values.size() != fields.size())
        return false;
    std::vector<IpcArg> args;
    size_t at = 0;
    for (const ReplyValue& value : values) {
        const IpcReplyField& field = fields[at++];
        if (!Fits(value, field))
            return false;
        if (!field.IsList()) {
            args.push_back(value.arg);
            args.back().key = field.key;
            continue;
        }
        // The server reads no list longer than its shape carries (the limits beside the shapes),
        // so nothing is cut here; a longer list would still be answered, within its keys.
        const size_t count = std::min<size_t>(value.items.size(), field.maxItems);
        // The count comes first under the field's key, then the items under consecutive keys. For
        // example, 5 items with maxItems 3 give a count of 3 and keys itemBase to itemBase+2.
        args.push_back(IpcArg::U(field.key, static_cast<uint32_t>(count)));
        for (size_t i = 0; i < count; ++i) {
            args.push_back(value.items[i]);
            args.back().key = field.itemBase + static_cast<uint32_t>(i);
        }
    }
    // Trailing arguments keep their own keys and come after every field of the shape.
    args.insert(args.end(), trailing.begin(), trailing.end());
    return WriteIpcReply(reply, vendorKey, command, args);
}

bool BuildFailureReply(CIPCCmd& reply, uint32_t vendorKey, const CIPCCmd& request, uint32_t result)
{
    // The reply is emptied first, so a failed build leaves nothing to send.
    reply.Free();
    try {
        const uint32_t command = request.GetCommand();
        wxString host;
        uint32_t port = 0;
        // The results of both reads are ignored: a missing host stays empty and a missing port
        // stays 0.
        request.GetParamString(IPCKEY_HOST, host);
        request.GetParamUInt(IPCKEY_PORT, port);
        std::vector<IpcArg> args;
        for (const IpcReplyField& field : IpcReplyOf(command).Fields()) {
            switch (field.kind) {
            case IpcReplyKind::UInt:
                // Only the result field carries the failure code; every other integer field is
                // zero.
                args.push_back(IpcArg::U(field.key, field.key == IPCKEY_RESULT ? result : 0));
                break;
            case IpcReplyKind::NasPort: args.push_back(IpcArg::U(field.key, port)); break;
            case IpcReplyKind::Text: args.push_back(IpcArg::S(field.key, wxString())); break;
            case IpcReplyKind::NasHost: args.push_back(IpcArg::S(field.key, host)); break;
            case IpcReplyKind::Block: args.push_back(IpcArg::B(field.key, nullptr, 0)); break;
            case IpcReplyKind::TextList:
            // A list field is sent as a count of 0 with no items.
            case IpcReplyKind::RecordList: args.push_back(IpcArg::U(field.key, 0)); break;
            }
        }
        return WriteIpcReply(reply, vendorKey, command, args);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

IpcAnswer AnswerInShape(uint32_t vendorKey, uint32_t command, uint32_t result,
                        std::initializer_list<ReplyValue> values,
                        const std::vector<IpcArg>& trailing)
{
    // AnswerWhole replaces the result with MemoryError when BuildReply returns false.
    return AnswerWhole(result, [&](CIPCCmd& reply) {
        return BuildReply(reply, vendorKey, command, values, trailing);
    });
}
