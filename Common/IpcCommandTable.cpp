#include "Common/IpcCommandTable.h"

std::span<const IpcCommandInfo> IpcCommandTable() { return ipc_table::kIpcCommands; }

const IpcCommandInfo* FindIpcCommand(uint32_t id)
{
    return id >= IPCCMD_FIRST && id <= IPCCMD_LAST ? &ipc_table::kIpcCommands[id - 1] : nullptr;
}

namespace {

bool SameKind(IpcArg::Kind value, IpcArgKind expected)
{
    switch (expected) {
    case IpcArgKind::UInt: return value == IpcArg::Kind::UInt;
    case IpcArgKind::Text: return value == IpcArg::Kind::Text;
    case IpcArgKind::Block: return value == IpcArg::Kind::Block;
    case IpcArgKind::IdList: return false;
    }
    return false;
}

} // namespace

bool AppendIpcRequestArgs(uint32_t command, std::span<const IpcArg> values,
                          std::vector<IpcArg>& out)
{
    const IpcCommandInfo* row = FindIpcCommand(command);
    if (!row)
        return false;
    const std::span<const IpcArgField> fields = row->args.Fields();
    if (values.size() != fields.size())
        return false;
    for (size_t i = 0; i < fields.size(); ++i)
        if (!SameKind(values[i].kind, fields[i].kind))
            return false;
    out.reserve(out.size() + values.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        out.push_back(values[i]);
        out.back().key = fields[i].key;
    }
    return true;
}

const IpcReplyFields& IpcReplyOf(uint32_t command)
{
    const IpcCommandInfo* row = FindIpcCommand(command);
    return IpcReplyFieldsOf(row ? row->reply : IpcReplyShape::Result);
}
