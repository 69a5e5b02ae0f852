#pragma once
// One entry of a client's command queue: a request (Common/IpcRequest.h) of a command whose row
// of Common/IpcCommandTable.h sends it through the queue, with what only the queue keeps of it
// (the name its wait and error texts use, where its reply is recorded). An entry is made with
// QueuedRequest<Command>(...), which does not compile for a command the queue does not send nor
// for values that are not the row's; the queue sends it through the one request writer.
#include "App/Core/Session/ReplyCompletion.h"
#include "Common/IpcCommandTable.h"
#include "Common/IpcCommands.h"
#include "Common/IpcRequest.h"

#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <utility>

class CTrevloIpcClient;
struct ReplySlot;

struct SendCmd_Info : IpcRequest {
    // The name the reply's error texts use (the task's or the file's), for the commands whose
    // errors name one; it does not travel.
    wxString strTaskName;
    // Where the request's reply is recorded; set when the entry is appended.
    std::shared_ptr<ReplySlot> pSlot;
    // What the request does with its reply, given by whoever queues it; empty parts are the
    // command's reply rule.
    ReplyCompletion completion;

    SendCmd_Info() = default;
    // An entry without arguments; a request with them is made by QueuedRequest.
    SendCmd_Info(const wxString& host, int port, uint32_t command) : IpcRequest(host, port, command)
    {
    }
    explicit SendCmd_Info(IpcRequest request) : IpcRequest(std::move(request)) {}
};

// A queued request of `Command` for a NAS, with arguments made for it by IpcRequestArgs.
template <uint32_t Command>
SendCmd_Info QueuedRequest(const wxString& host, int port, IpcRequestArgsOf<Command> args)
{
    static_assert(IsQueuedIpcCommand(Command),
                  "the command's row does not send it through the queue");
    return SendCmd_Info(MakeIpcRequest(host, port, std::move(args)));
}

// A queued request of `Command` for a NAS, its values checked against the command's row.
template <uint32_t Command, class... Values>
SendCmd_Info QueuedRequest(const wxString& host, int port, Values&&... values)
{
    return QueuedRequest(host, port, IpcRequestArgs<Command>(std::forward<Values>(values)...));
}

// A queued request of whichever of `Commands` `command` is (chosen at run time), its values
// checked against the row of every one of them; an entry the queue refuses as incomplete when
// `command` is none of them.
template <uint32_t... Commands, class... Values>
SendCmd_Info QueuedRequestOneOf(uint32_t command, const wxString& host, int port,
                                const Values&... values)
{
    static_assert((IsQueuedIpcCommand(Commands) && ...),
                  "a command's row does not send it through the queue");
    return SendCmd_Info(MakeIpcRequestOneOf<Commands...>(command, host, port, values...));
}

// One command the queue sends.
struct QueuedCommandInfo {
    uint32_t nCommand;
};

// The entry of a command; null for a command the queue does not send.
const QueuedCommandInfo* FindQueuedCommand(uint32_t command);
// True when the queue sends the command and the request is complete (IsIpcRequestComplete).
bool IsSendCmdComplete(const SendCmd_Info& info);
// The name that the wait and error texts of the reply use, when the command's row says where
// its request carries one (the row's taskName: the name the caller gave, a text argument, or the
// file name after a path argument's last separator).
bool TaskNameOfSendCmd(const SendCmd_Info& info, wxString& name);
// Sends the entry: 1 when sent, 0 when the entry is incomplete or the request could not be
// written or sent.
int SendQueuedRequest(CTrevloIpcClient& ipc, const SendCmd_Info& info);
