#pragma once
// One request of the local protocol before it is written: the NAS it names, its command (an id
// of Common/IpcCommands.h) and its arguments, each under the key of its command's row of
// Common/IpcCommandTable.h (key and kind, in the order they travel). A request is made with
// MakeIpcRequest<Command>(...), which does not compile when a value is missing, extra or of
// another kind than the row's field, and is written by BuildIpcRequest, the one writer every
// request of the clients goes through: the encoders of CTrevloIpcClient and the command queue.
// So no caller counts positions and no request is built twice.
#include "Common/IPCCmd.h"
#include "Common/IpcArg.h"
#include "Common/IpcCommandTable.h"

#include <wx/string.h>

#include <concepts>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// A block of bytes as an argument (the 3.0 settings block), held by the request.
struct IpcBlock {
    std::vector<uint8_t> bytes;
    IpcBlock() = default;
    IpcBlock(const void* data, size_t size)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        if (p)
            bytes.assign(p, p + size);
    }
};

// The arguments of a request, each under the key of its row's field.
class IpcRequestParams {
public:
    using Value = std::variant<wxString, uint32_t, IpcBlock, std::vector<uint32_t>>;
    struct Field {
        uint32_t key;
        Value value;
    };

    void Add(uint32_t key, Value value) { m_Fields.push_back({key, std::move(value)}); }
    size_t Count() const { return m_Fields.size(); }
    const std::vector<Field>& Fields() const { return m_Fields; }
    // True when the fields are the row's: the same keys in the same order, each of its kind.
    bool FitsRow(const IpcCommandInfo& row) const;

    // The field under a key, or an empty value when there is none of that kind.
    wxString TextOf(uint32_t key) const;
    uint32_t UIntOf(uint32_t key) const;
    const std::vector<uint8_t>* BlockOf(uint32_t key) const;

private:
    const Value* Find(uint32_t key) const;
    std::vector<Field> m_Fields;
};

namespace ipc_request_detail {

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
    case IpcArgKind::Block: return std::same_as<V, IpcBlock>;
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

template <class T> IpcRequestParams::Value ToValue(T&& value)
{
    using V = std::remove_cvref_t<T>;
    if constexpr (UIntValue<V>)
        return static_cast<uint32_t>(value);
    else if constexpr (TextValue<V>)
        return wxString(std::forward<T>(value));
    else
        return V(std::forward<T>(value));
}

} // namespace ipc_request_detail

// The arguments of a request of `Command`, made by IpcRequestArgs<Command> only: a holder that
// keeps them until the request is made cannot hand them to another command.
template <uint32_t Command> class IpcRequestArgsOf {
public:
    IpcRequestArgsOf() = default;
    const IpcRequestParams& Params() const& { return m_Params; }
    IpcRequestParams Params() && { return std::move(m_Params); }

private:
    template <uint32_t C, class... Values>
    friend IpcRequestArgsOf<C> IpcRequestArgs(Values&&... values);
    explicit IpcRequestArgsOf(IpcRequestParams params) : m_Params(std::move(params)) {}
    IpcRequestParams m_Params;
};

// The arguments of a request of `Command`, in the order and of the kinds of its row.
template <uint32_t Command, class... Values>
IpcRequestArgsOf<Command> IpcRequestArgs(Values&&... values)
{
    static_assert(ipc_request_detail::FitRow<Command, Values...>(),
                  "the values are not the fields of the command's row (count or kind)");
    const IpcArgList& args = IpcCommandRow(Command).args;
    IpcRequestParams params;
    size_t i = 0;
    (params.Add(args.aFields[i++].key, ipc_request_detail::ToValue(std::forward<Values>(values))),
     ...);
    return IpcRequestArgsOf<Command>(std::move(params));
}

struct IpcRequest {
    // The NAS, for a command whose row names one; empty for the server as a whole.
    wxString strHost;
    int nPort = 0;
    uint32_t nCommand = 0;
    // The command's own arguments (none for the commands without).
    IpcRequestParams params;

    IpcRequest() = default;
    // A request without arguments; one with them is made by MakeIpcRequest.
    IpcRequest(const wxString& host, int port, uint32_t command)
        : strHost(host), nPort(port), nCommand(command)
    {
    }
};

// A request of `Command` for a NAS, with arguments made for it by IpcRequestArgs<Command>.
template <uint32_t Command>
IpcRequest MakeIpcRequest(const wxString& host, int port, IpcRequestArgsOf<Command> args)
{
    static_assert(IpcCommandRow(Command).target == IpcTarget::Nas,
                  "the command's row names no NAS (MakeServerRequest)");
    IpcRequest request(host, port, Command);
    request.params = std::move(args).Params();
    return request;
}

// A request of `Command` for a NAS, its values checked against the command's row.
template <uint32_t Command, class... Values>
IpcRequest MakeIpcRequest(const wxString& host, int port, Values&&... values)
{
    return MakeIpcRequest(host, port, IpcRequestArgs<Command>(std::forward<Values>(values)...));
}

// A request of `Command` to the server as a whole (no NAS, no arguments).
template <uint32_t Command> IpcRequest MakeServerRequest()
{
    static_assert(IpcCommandRow(Command).target == IpcTarget::Server &&
                      IpcCommandRow(Command).args.nCount == 0,
                  "the command's row names a NAS or arguments (MakeIpcRequest)");
    return IpcRequest(wxString(), 0, Command);
}

// A request of whichever of `Commands` `command` is (chosen at run time), its values checked
// against the row of every one of them; a request without a command, which is never written,
// when `command` is none of them.
template <uint32_t... Commands, class... Values>
IpcRequest MakeIpcRequestOneOf(uint32_t command, const wxString& host, int port,
                               const Values&... values)
{
    IpcRequest request(host, port, 0);
    ((command == Commands ? void(request = MakeIpcRequest<Commands>(host, port, values...))
                          : void()),
     ...);
    return request;
}

// True when the command is of the protocol and the arguments are its row's (the 3.0 settings
// block also of its exact size).
bool IsIpcRequestComplete(const IpcRequest& request);

// Writes a request from arguments that carry their keys already into `out`, which must hold no
// buffer yet: exact size, header with the key and the command, then the arguments in order. A
// request larger than the server takes, or any failed step, gives false and leaves `out` without
// a buffer.
bool BuildIpcRequest(CIPCCmd& out, uint32_t vendorKey, uint32_t command,
                     std::span<const IpcArg> args);

// Writes a request into `out`, which must hold no buffer yet: exact size, header with the key
// and the command, host and port for a per-NAS command, then the arguments with their row's
// keys (a list of ids as its count and the ids after it). An incomplete request, one larger
// than the server takes, or any failed step gives false and leaves `out` without a buffer.
bool BuildIpcRequest(CIPCCmd& out, uint32_t vendorKey, const IpcRequest& request);
