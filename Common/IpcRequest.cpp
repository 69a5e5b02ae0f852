/*
 * Turns a request's stored arguments into a written message. IpcRequestParams holds each argument
 * as a variant under its key, and FitsRow compares those arguments with the command's row.
 * IsIpcRequestComplete adds the settings-block size check on top of that. The request overload of
 * BuildIpcRequest puts host and port first for per-NAS commands and expands id lists. It then
 * hands the flat argument list to the span overload, which sizes the buffer, writes it and frees
 * it on any failure.
 */
#include "Common/IpcRequest.h"

#include "Common/IpcCommands.h"
#include "Common/SocketComm.h"
#include "Common/TaskRecords.h"

namespace {

IpcArgKind KindOf(const IpcRequestParams::Value& value)
{
    // The order follows the alternatives of IpcRequestParams::Value, so index() picks the kind: a
    // uint32_t value has index 1 and gives UInt.
    static constexpr IpcArgKind kKinds[] = {IpcArgKind::Text, IpcArgKind::UInt, IpcArgKind::Block,
                                            IpcArgKind::IdList};
    return kKinds[value.index()];
}

} // namespace

// ----- IpcRequestParams

bool IpcRequestParams::FitsRow(const IpcCommandInfo& row) const
{
    const std::span<const IpcArgField> fields = row.args.Fields();
    // A missing or extra argument fails here, before any key is compared; after that, key and kind
    // must match position by position.
    if (fields.size() != m_Fields.size())
        return false;
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].key != m_Fields[i].key || fields[i].kind != KindOf(m_Fields[i].value))
            return false;
    return true;
}

const IpcRequestParams::Value* IpcRequestParams::Find(uint32_t key) const
{
    // The first field under the key is the one returned, so a later field under the same key is
    // never read.
    for (const Field& f : m_Fields)
        if (f.key == key)
            return &f.value;
    return nullptr;
}

wxString IpcRequestParams::TextOf(uint32_t key) const
{
    const Value* v = Find(key);
    // A field of another kind under the key counts as absent: TextOf gives an empty string, UIntOf
    // gives 0 and BlockOf gives null.
    const wxString* text = v ? std::get_if<wxString>(v) : nullptr;
    return text ? *text : wxString();
}

uint32_t IpcRequestParams::UIntOf(uint32_t key) const
{
    const Value* v = Find(key);
    const uint32_t* value = v ? std::get_if<uint32_t>(v) : nullptr;
    return value ? *value : 0;
}

const std::vector<uint8_t>* IpcRequestParams::BlockOf(uint32_t key) const
{
    const Value* v = Find(key);
    const IpcBlock* block = v ? std::get_if<IpcBlock>(v) : nullptr;
    return block ? &block->bytes : nullptr;
}

// ----- writing

bool IsIpcRequestComplete(const IpcRequest& request)
{
    const IpcCommandInfo* row = FindIpcCommand(request.nCommand);
    if (!row || !request.params.FitsRow(*row))
        return false;
    // For 3.0 settings, both the block's length and the number under IPCKEY_BLOCK_SIZE must equal
    // sizeof(tagV3SettingInfo).
    if (request.nCommand == IPCCMD_SET_V3_SETTINGS) {
        const std::vector<uint8_t>* block = request.params.BlockOf(IPCKEY_SETTINGS);
        return block && block->size() == sizeof(tagV3SettingInfo) &&
               request.params.UIntOf(IPCKEY_BLOCK_SIZE) == sizeof(tagV3SettingInfo);
    }
    return true;
}

bool BuildIpcRequest(CIPCCmd& out, uint32_t vendorKey, uint32_t command,
                     std::span<const IpcArg> args)
{
    // The size is 64-bit so the limit check happens before it is narrowed to the 32-bit allocation
    // size.
    const uint64_t size = IpcMessageSize(args);
    // The server ends a connection that brings it a longer request, so it is never sent.
    if (size > kIpcMaxRequestBytes || !out.Allocate(static_cast<uint32_t>(size)))
        return false;
    bool ok = WriteIpcMessage(out, vendorKey, command, args);
    // The buffer was sized from the same arguments: anything short of filling it is a fault.
    if (!ok || out.GetUsed() != size || !out.IsComplete()) {
        out.Free();
        return false;
    }
    return true;
}

bool BuildIpcRequest(CIPCCmd& out, uint32_t vendorKey, const IpcRequest& request)
{
    if (!IsIpcRequestComplete(request))
        return false;
    std::vector<IpcArg> args;
    // The row is known to exist because IsIpcRequestComplete found it; host and port travel ahead
    // of the row's own fields.
    if (FindIpcCommand(request.nCommand)->target == IpcTarget::Nas) {
        args.push_back(IpcArg::S(IPCKEY_HOST, request.strHost));
        args.push_back(IpcArg::U(IPCKEY_PORT, static_cast<uint32_t>(request.nPort)));
    }
    for (const IpcRequestParams::Field& field : request.params.Fields()) {
        if (const auto* text = std::get_if<wxString>(&field.value)) {
            args.push_back(IpcArg::S(field.key, *text));
        } else if (const auto* number = std::get_if<uint32_t>(&field.value)) {
            args.push_back(IpcArg::U(field.key, *number));
        } else if (const auto* block = std::get_if<IpcBlock>(&field.value)) {
            args.push_back(IpcArg::B(field.key, block->bytes.data(),
                                     static_cast<uint32_t>(block->bytes.size())));
        } else if (const auto* ids = std::get_if<std::vector<uint32_t>>(&field.value)) {
            // Refused before the argument list is made: such a list could never be sent anyway.
            if (ids->size() > kIpcMaxRequestBytes / IpcIntArgSize())
                return false;
            // The count under the list's key, the ids under IPCKEY_ID_ITEM + i.
            args.push_back(IpcArg::U(field.key, static_cast<uint32_t>(ids->size())));
            args.reserve(args.size() + ids->size());
            // Example: ids {7, 9} under key k become U(k, 2), U(IPCKEY_ID_ITEM, 7) and
            // U(IPCKEY_ID_ITEM + 1, 9).
            for (size_t i = 0; i < ids->size(); ++i)
                args.push_back(IpcArg::U(IPCKEY_ID_ITEM + static_cast<uint32_t>(i), (*ids)[i]));
        }
    }
    return BuildIpcRequest(out, vendorKey, request.nCommand, args);
}
