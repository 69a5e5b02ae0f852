/*
 * Builds, at compile time, the list of commands the queue sends from the IPC command table. It
 * decides from that list whether an entry may be sent, and reads an entry's task name from its
 * command's row.
 */
#include "App/Core/Session/SendCmdInfo.h"

#include "Common/IpcCommands.h"
#include "Common/TrevloIpcClient.h"

#include <array>

namespace {

// Every command the queue sends: the queued rows of the command table, in id order.
constexpr size_t CountQueuedCommands()
{
    size_t count = 0;
    for (const IpcCommandInfo& row : ipc_table::kIpcCommands)
        count += row.send == IpcSend::Queued;
    return count;
}

// The size comes from a first counting pass over the same table and test, so the second pass fills
// the array exactly, in table order.
constexpr auto kQueuedCommands = [] {
    std::array<QueuedCommandInfo, CountQueuedCommands()> commands{};
    size_t i = 0;
    for (const IpcCommandInfo& row : ipc_table::kIpcCommands)
        if (row.send == IpcSend::Queued)
            commands[i++] = {static_cast<uint32_t>(row.id)};
    return commands;
}();

} // namespace

// ----- the queue's commands

const QueuedCommandInfo* FindQueuedCommand(uint32_t command)
{
    // A linear search; null when the queue does not send the command.
    for (const QueuedCommandInfo& row : kQueuedCommands)
        if (row.nCommand == command)
            return &row;
    return nullptr;
}

bool IsSendCmdComplete(const SendCmd_Info& info)
{
    return FindQueuedCommand(info.nCommand) && IsIpcRequestComplete(info);
}

bool TaskNameOfSendCmd(const SendCmd_Info& info, wxString& name)
{
    const IpcCommandInfo* row = FindIpcCommand(info.nCommand);
    if (!row)
        return false;
    const IpcTaskName& source = row->taskName;
    switch (source.from) {
    case IpcTaskNameFrom::None: return false;
    case IpcTaskNameFrom::Given: name = info.strTaskName; return true;
    case IpcTaskNameFrom::Text: name = info.params.TextOf(source.key); return true;
    case IpcTaskNameFrom::FileOfPath: {
        // Paths from this platform use "/", paths handed over from elsewhere may use "\".
        const wxString path = info.params.TextOf(source.key);
        // "/vol/a\\b.iso" gives "b.iso"; a path with no separator stays whole.
        const size_t cut = path.find_last_of("/\\");
        name = cut == wxString::npos ? path : path.Mid(cut + 1);
        return true;
    }
    }
    return false;
}

int SendQueuedRequest(CTrevloIpcClient& ipc, const SendCmd_Info& info)
{
    // An incomplete entry never reaches the client and counts as not sent.
    return IsSendCmdComplete(info) ? ipc.Send(info) : 0;
}
