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

using ReplyArg = IpcArg;

// Builds a whole reply: exact size, header with the key, the command id, the arguments in order.
// False when the buffer cannot be had or a step fails; the reply is then not to be sent.
bool BuildReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command,
                const std::vector<ReplyArg>& args);

// What a handler returns once its reply was (or could not be) built: its result, or MemoryError
// when the reply could not be had (nothing is sent then).
inline uint32_t ReplyOutcome(bool built, uint32_t result)
{
    return built ? result : static_cast<uint32_t>(IPCRESULT_MEMORY_ERROR);
}

// The reply shapes shared by many commands. R is the result, R2 the detail code.
bool BuildResultReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command, uint32_t result);
bool BuildResultDetailReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command, uint32_t result,
                            uint32_t detail);
bool BuildServerKeyReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command, uint32_t result,
                         const wxString& host, uint32_t port);
bool BuildErrorTextReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command, uint32_t result,
                         uint32_t detail, const wxString& errorText);
bool BuildDiagnosisReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command, uint32_t result,
                         const wxString& text);
bool BuildDelTaskReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command, uint32_t result,
                       uint32_t detail, uint32_t task);
bool BuildTaskOperationReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command, uint32_t result,
                             uint32_t detail, const wxString& echo, const wxString& verb,
                             uint32_t task);
// The most texts a list reply carries: their keys end where the next item keys begin.
constexpr size_t kMaxReplyTextItems = IPCKEY_ID_ITEM - IPCKEY_TEXT_ITEM;

// The name of an uploaded torrent and the paths of its files (count under 33, the texts under
// IPCKEY_TEXT_ITEM + i; only the first kMaxReplyTextItems paths, as for the share folders).
bool BuildAddBTTaskReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command, uint32_t result,
                         uint32_t detail, const wxString& name, const std::vector<wxString>& paths);
bool BuildSettingsReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command, uint32_t result,
                        uint32_t detail, const wxString& host, uint32_t port, const void* block,
                        uint32_t blockSize);
bool BuildShareTimeReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command, uint32_t result,
                         uint32_t detail, const wxString& host, uint32_t port, uint32_t access,
                         const wxString& shareTime);
bool BuildDhtReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command, uint32_t result,
                   uint32_t detail, const wxString& host, uint32_t port, uint32_t access,
                   uint32_t dht);
bool BuildJobFolderReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command, uint32_t result,
                         const wxString& host, uint32_t port, const wxString& folder);
// The share folders: the first kMaxReplyTextItems of them.
bool BuildShareFolderReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command, uint32_t result,
                           const wxString& host, uint32_t port,
                           const std::vector<wxString>& folders);
bool BuildUpdateReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command, uint32_t result,
                      const wxString& version, const wxString& link);
