#pragma once
// One queued request of a client's command queue: the NAS it names, its command (an id of
// Common/IpcCommands.h) and its arguments. The arguments are the command's own, as its row of
// Common/IpcCommandTable.h names them (key and kind, in the order they travel): a queued request
// is made with QueuedRequest<Command>(...), which does not compile when a value is missing, extra
// or of another kind than the row's field; the queue reads them back by key and sends them with
// the row's keys, so no producer and no reader counts positions.
#include "Common/IpcCommandTable.h"
#include "Common/IpcCommands.h"

#include <wx/string.h>

#include <concepts>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

class CTrevloIpcClient;
struct ReplySlot;

// A block of bytes as a queued argument (the 3.0 settings block).
struct QueuedBlock {
    std::vector<uint8_t> bytes;
    QueuedBlock() = default;
    QueuedBlock(const void* data, size_t size)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        if (p)
            bytes.assign(p, p + size);
    }
};

// The arguments of a queued request, each under the key of its row's field.
class SendCmdParams {
public:
    using Value = std::variant<wxString, uint32_t, QueuedBlock, std::vector<uint32_t>>;
    struct Field {
        uint32_t key;
        Value value;
    };

    void Add(uint32_t key, Value value) { m_Fields.push_back({key, std::move(value)}); }
    size_t Count() const { return m_Fields.size(); }
    const std::vector<Field>& Fields() const { return m_Fields; }
    // One letter per field, for looking at a record: t text, u integer, B block, A list of ids.
    std::string Shape() const;
    // True when the fields are the row's: the same keys in the same order, each of its kind.
    bool FitsRow(const IpcCommandInfo& row) const;

    // The field under a key, or an empty value when there is none of that kind.
    wxString TextOf(uint32_t key) const;
    uint32_t UIntOf(uint32_t key) const;
    const std::vector<uint8_t>* BlockOf(uint32_t key) const;
    const std::vector<uint32_t>* IdsOf(uint32_t key) const;

private:
    const Value* Find(uint32_t key) const;
    std::vector<Field> m_Fields;
};

namespace queued_detail {

template <class T>
concept TextValue = std::convertible_to<T, wxString> && !std::is_arithmetic_v<T>;
template <class T>
concept UIntValue = std::integral<T> && !std::same_as<T, bool>;

// True when a value of type T fits a field of `kind`.
template <class T> constexpr bool Fits(IpcArgKind kind)
{
    using V = std::remove_cvref_t<T>;
    switch (kind) {
    case IpcArgKind::UInt: return UIntValue<V>;
    case IpcArgKind::Text: return TextValue<V>;
    case IpcArgKind::Block: return std::same_as<V, QueuedBlock>;
    case IpcArgKind::IdList: return std::same_as<V, std::vector<uint32_t>>;
    }
    return false;
}

template <uint32_t Command, class... Values> constexpr bool FitRow()
{
    const IpcArgList& args = IpcCommandRow(Command).args;
    if (sizeof...(Values) != args.nCount)
        return false;
    size_t i = 0;
    return (Fits<Values>(args.aFields[i++].kind) && ...);
}

template <class T> SendCmdParams::Value ToValue(T&& value)
{
    using V = std::remove_cvref_t<T>;
    if constexpr (UIntValue<V>)
        return static_cast<uint32_t>(value);
    else if constexpr (TextValue<V>)
        return wxString(std::forward<T>(value));
    else
        return V(std::forward<T>(value));
}

} // namespace queued_detail

// The arguments of a request of `Command`, made by QueuedArgs<Command> only: a holder that
// keeps them until the request is made cannot hand them to another command.
template <uint32_t Command> class QueuedArgsOf {
public:
    QueuedArgsOf() = default;
    const SendCmdParams& Params() const { return m_Params; }

private:
    template <uint32_t C, class... Values> friend QueuedArgsOf<C> QueuedArgs(Values&&... values);
    explicit QueuedArgsOf(SendCmdParams params) : m_Params(std::move(params)) {}
    SendCmdParams m_Params;
};

// The arguments of a request of `Command`, in the order and of the kinds of its row.
template <uint32_t Command, class... Values> QueuedArgsOf<Command> QueuedArgs(Values&&... values)
{
    static_assert(queued_detail::FitRow<Command, Values...>(),
                  "the values are not the fields of the command's row (count or kind)");
    static_assert(IsQueuedIpcCommand(Command),
                  "the command's row does not send it through the queue");
    const IpcArgList& args = IpcCommandRow(Command).args;
    SendCmdParams params;
    size_t i = 0;
    (params.Add(args.aFields[i++].key, queued_detail::ToValue(std::forward<Values>(values))), ...);
    return QueuedArgsOf<Command>(std::move(params));
}

struct SendCmd_Info {
    wxString strHost;
    int nPort = 0;
    uint32_t nCommand = 0;
    // The command's arguments (none for the commands without).
    SendCmdParams params;
    // The name the reply's error texts use (the task's or the file's), for the commands whose
    // errors name one; it does not travel.
    wxString strTaskName;
    // Where the request's reply is recorded; set when the entry is appended.
    std::shared_ptr<ReplySlot> pSlot;

    SendCmd_Info() = default;
    // An entry without arguments; a request with them is made by QueuedRequest.
    SendCmd_Info(const wxString& host, int port, uint32_t command)
        : strHost(host), nPort(port), nCommand(command)
    {
    }
};

// A queued request of `Command` for a NAS, with arguments made for it by QueuedArgs<Command>.
template <uint32_t Command>
SendCmd_Info QueuedRequest(const wxString& host, int port, const QueuedArgsOf<Command>& args)
{
    SendCmd_Info info(host, port, Command);
    info.params = args.Params();
    return info;
}

// A queued request of `Command` for a NAS, its values checked against the command's row.
template <uint32_t Command, class... Values>
SendCmd_Info QueuedRequest(const wxString& host, int port, Values&&... values)
{
    return QueuedRequest(host, port, QueuedArgs<Command>(std::forward<Values>(values)...));
}

// A queued request of whichever of `Commands` `command` is (chosen at run time), its values
// checked against the row of every one of them; an entry the queue refuses as incomplete when
// `command` is none of them.
template <uint32_t... Commands, class... Values>
SendCmd_Info QueuedRequestOneOf(uint32_t command, const wxString& host, int port,
                                const Values&... values)
{
    SendCmd_Info info(host, port, 0);
    ((command == Commands ? void(info = QueuedRequest<Commands>(host, port, values...)) : void()),
     ...);
    return info;
}

// One command the queue sends.
struct QueuedCommandInfo {
    uint32_t nCommand;
};

// Every command the queue sends (the rows of the command table marked queued), in id order.
std::span<const QueuedCommandInfo> QueuedCommands();
// The entry of a command; null for a command the queue does not send.
const QueuedCommandInfo* FindQueuedCommand(uint32_t command);
// True when the queue sends the command and the arguments are its row's (the 3.0 settings block
// also of its exact size).
bool IsSendCmdComplete(const SendCmd_Info& info);
// The name that the wait and error texts of the reply use, when the command's row says where
// its request carries one (the row's taskName: the name the caller gave, a text argument, or the
// file name after a path argument's last separator).
bool TaskNameOfSendCmd(const SendCmd_Info& info, wxString& name);
// Sends the entry with its row's keys: 1 when sent, 0 when the entry is incomplete or the
// request could not be built or sent.
int SendQueuedRequest(CTrevloIpcClient& ipc, const SendCmd_Info& info);
