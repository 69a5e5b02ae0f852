/*
 * Derives at compile time, from the shared command table, the list of commands the queue sends. It
 * reads a request's fields back by key and kind, and turns a queued entry into a call on the IPC
 * client. IsSendCmdComplete is the gate: the command must be queued and known, and its fields must
 * match its row's keys and kinds in order. SendQueuedRequest checks that gate first and relies on
 * it when it reads the fields back without further checks. TaskNameOfSendCmd lets the row's
 * taskName decide where the entry's name comes from.
 */
#include "App/Core/Base/SendCmdInfo.h"

#include "Common/IpcCommands.h"
#include "Common/TaskRecords.h"
#include "Common/TrevloIpcClient.h"

#include <array>
#include <cstring>

namespace {

// Every command the queue sends: the queued rows of the command table, in id order.
constexpr size_t CountQueuedCommands()
{
    size_t count = 0;
    for (const IpcCommandInfo& row : ipc_table::kIpcCommands)
        count += row.send == IpcSend::Queued;
    return count;
}

// The lambda runs at compile time. CountQueuedCommands sizes the array exactly, and the entries
// keep the order of the command table's rows.
constexpr auto kQueuedCommands = [] {
    std::array<QueuedCommandInfo, CountQueuedCommands()> commands{};
    size_t i = 0;
    for (const IpcCommandInfo& row : ipc_table::kIpcCommands)
        if (row.send == IpcSend::Queued)
            commands[i++] = {static_cast<uint32_t>(row.id)};
    return commands;
}();

// Indexes by the variant's alternative, so kKinds must stay in step with SendCmdParams::Value
// (text, integer, block, id list). An alternative added to the variant needs an entry here and in
// Shape's letters, or the index runs past the array.
IpcArgKind KindOf(const SendCmdParams::Value& value)
{
    static constexpr IpcArgKind kKinds[] = {IpcArgKind::Text, IpcArgKind::UInt, IpcArgKind::Block,
                                            IpcArgKind::IdList};
    return kKinds[value.index()];
}

} // namespace

// ----- SendCmdParams

std::string SendCmdParams::Shape() const
{
    static constexpr char kLetters[] = {'t', 'u', 'B', 'A'};
    std::string shape;
    for (const Field& f : m_Fields)
        shape += kLetters[f.value.index()];
    return shape;
}

bool SendCmdParams::FitsRow(const IpcCommandInfo& row) const
{
    const std::span<const IpcArgField> fields = row.args.Fields();
    // Compares the counts first, so the loop below stays in range for both lists.
    if (fields.size() != m_Fields.size())
        return false;
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].key != m_Fields[i].key || fields[i].kind != KindOf(m_Fields[i].value))
            return false;
    return true;
}

// Returns the first field with the key; a later field under the same key is never read back.
const SendCmdParams::Value* SendCmdParams::Find(uint32_t key) const
{
    for (const Field& f : m_Fields)
        if (f.key == key)
            return &f.value;
    return nullptr;
}

wxString SendCmdParams::TextOf(uint32_t key) const
{
    const Value* v = Find(key);
    // A key that holds another kind reads back as empty text, the same as an absent key.
    const wxString* text = v ? std::get_if<wxString>(v) : nullptr;
    return text ? *text : wxString();
}

uint32_t SendCmdParams::UIntOf(uint32_t key) const
{
    const Value* v = Find(key);
    const uint32_t* value = v ? std::get_if<uint32_t>(v) : nullptr;
    // An absent field and a field holding 0 both give 0.
    return value ? *value : 0;
}

const std::vector<uint8_t>* SendCmdParams::BlockOf(uint32_t key) const
{
    const Value* v = Find(key);
    const QueuedBlock* block = v ? std::get_if<QueuedBlock>(v) : nullptr;
    return block ? &block->bytes : nullptr;
}

const std::vector<uint32_t>* SendCmdParams::IdsOf(uint32_t key) const
{
    const Value* v = Find(key);
    return v ? std::get_if<std::vector<uint32_t>>(v) : nullptr;
}

// ----- the queue's commands

std::span<const QueuedCommandInfo> QueuedCommands() { return kQueuedCommands; }

const QueuedCommandInfo* FindQueuedCommand(uint32_t command)
{
    for (const QueuedCommandInfo& row : kQueuedCommands)
        if (row.nCommand == command)
            return &row;
    return nullptr;
}

bool IsSendCmdComplete(const SendCmd_Info& info)
{
    const IpcCommandInfo* row = FindIpcCommand(info.nCommand);
    if (!FindQueuedCommand(info.nCommand) || !row || !info.params.FitsRow(*row))
        return false;
    // The settings block must be exactly sizeof(tagV3SettingInfo) bytes, and the block size
    // argument must say the same; a block one byte short is refused.
    if (info.nCommand == IPCCMD_SET_V3_SETTINGS) {
        const std::vector<uint8_t>* block = info.params.BlockOf(IPCKEY_SETTINGS);
        return block && block->size() == sizeof(tagV3SettingInfo) &&
               info.params.UIntOf(IPCKEY_BLOCK_SIZE) == sizeof(tagV3SettingInfo);
    }
    return true;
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
        // "C:\dl\a.torrent" gives "a.torrent", and "/x/y" gives "y". A path without a separator is
        // kept whole, and a trailing separator gives an empty name.
        const size_t cut = path.find_last_of("/\\");
        name = cut == wxString::npos ? path : path.Mid(cut + 1);
        return true;
    }
    }
    return false;
}

int SendQueuedRequest(CTrevloIpcClient& ipc, const SendCmd_Info& info)
{
    if (!IsSendCmdComplete(info))
        return 0;
    const wxString& host = info.strHost;
    const uint32_t port = static_cast<uint32_t>(info.nPort);
    // A list of ids travels as a count and the ids after it.
    if (info.nCommand == IPCCMD_EDIT_RSS_FEED)
        return ipc.EditRSSFeed(host, port, info.params.TextOf(IPCKEY_FEED_TITLE),
                               std::span<const uint32_t>(*info.params.IdsOf(IPCKEY_ID_COUNT)));
    std::vector<IpcRequestArg> values;
    values.reserve(info.params.Count());
    // The values go in the fields' stored order, which FitsRow has matched to the row's order;
    // block sizes are narrowed to 32 bits.
    for (const SendCmdParams::Field& field : info.params.Fields()) {
        if (const auto* text = std::get_if<wxString>(&field.value))
            values.push_back(IpcValue(*text));
        else if (const auto* number = std::get_if<uint32_t>(&field.value))
            values.push_back(IpcValue(*number));
        else if (const auto* block = std::get_if<QueuedBlock>(&field.value))
            values.push_back(
                IpcBlockValue(block->bytes.data(), static_cast<uint32_t>(block->bytes.size())));
    }
    return ipc.NasRequest(info.nCommand, host, port, values);
}
