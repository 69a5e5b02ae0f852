#include "TrevloServer/Service/IpcReply.h"

#include "Common/IpcCommandTable.h"
#include "TrevloServer/Records/NodeResult.h"

#include <algorithm>

namespace {

const char* const kResultNames[] = {
    "Success",    "WrongFormat",      "WrongCmd",     "ServerExist",      "MemoryError",
    "UnknownCmd", "Unknown",          "MakeCmdError", "ServerNotExist",   "OperationFailed",
    "AuthFailed", "ServerDisconnect", "GMillDisable", "OperationDropped",
};

} // namespace

wxString IpcCommandNameOf(uint32_t command)
{
    const IpcCommandInfo* info = FindIpcCommand(command);
    return info && info->bLogged ? wxString(info->pszName) : wxString("UnknownCmd");
}

wxString IpcCommandName(const CIPCCmd& message)
{
    if (!message.HasHeader())
        return "NoCmdHeader";
    return IpcCommandNameOf(message.GetCommand());
}

wxString IpcResultName(uint32_t code)
{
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
    if (svrResult == SVR_RESULT_DISABLED)
        return IPCRESULT_GMILL_DISABLE;
    return IpcResultFromWrapper(svrResult);
}

bool BuildReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command,
                const std::vector<ReplyArg>& args)
{
    const uint64_t size = IpcMessageSize(args);
    if (size > UINT32_MAX || !ReserveReply(reply, static_cast<uint32_t>(size)))
        return false;
    return WriteIpcMessage(reply, vendorKey, command, args);
}

bool BuildResultReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command, uint32_t result)
{
    return BuildReply(reply, vendorKey, command, {ReplyArg::U(IPCKEY_RESULT, result)});
}

bool BuildResultDetailReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command, uint32_t result,
                            uint32_t detail)
{
    return BuildReply(reply, vendorKey, command,
                      {ReplyArg::U(IPCKEY_RESULT, result), ReplyArg::U(IPCKEY_DETAIL, detail)});
}

bool BuildServerKeyReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command, uint32_t result,
                         const wxString& host, uint32_t port)
{
    return BuildReply(reply, vendorKey, command,
                      {ReplyArg::S(IPCKEY_HOST, host), ReplyArg::U(IPCKEY_PORT, port),
                       ReplyArg::U(IPCKEY_RESULT, result)});
}

bool BuildErrorTextReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command, uint32_t result,
                         uint32_t detail, const wxString& errorText)
{
    return BuildReply(reply, vendorKey, command,
                      {ReplyArg::U(IPCKEY_RESULT, result), ReplyArg::U(IPCKEY_DETAIL, detail),
                       ReplyArg::S(IPCKEY_ERROR_TEXT, errorText)});
}

bool BuildDiagnosisReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command, uint32_t result,
                         const wxString& text)
{
    return BuildReply(reply, vendorKey, command,
                      {ReplyArg::U(IPCKEY_RESULT, result), ReplyArg::S(IPCKEY_ERROR_TEXT, text)});
}

bool BuildDelTaskReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command, uint32_t result,
                       uint32_t detail, uint32_t task)
{
    return BuildReply(reply, vendorKey, command,
                      {ReplyArg::U(IPCKEY_RESULT, result), ReplyArg::U(IPCKEY_DETAIL, detail),
                       ReplyArg::U(IPCKEY_TASK, task)});
}

bool BuildTaskOperationReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command, uint32_t result,
                             uint32_t detail, const wxString& echo, const wxString& verb,
                             uint32_t task)
{
    return BuildReply(reply, vendorKey, command,
                      {ReplyArg::U(IPCKEY_RESULT, result), ReplyArg::U(IPCKEY_DETAIL, detail),
                       ReplyArg::S(IPCKEY_ECHO, echo), ReplyArg::S(IPCKEY_VERB, verb),
                       ReplyArg::U(IPCKEY_TASK, task)});
}

namespace {

// The count under IPCKEY_TEXT_COUNT and the texts under IPCKEY_TEXT_ITEM + i. The text items end
// where the next item keys begin: a longer list is cut to what the reply can carry, and still
// answered.
void AppendTextItems(std::vector<ReplyArg>& args, const std::vector<wxString>& texts)
{
    const size_t count = std::min<size_t>(texts.size(), kMaxReplyTextItems);
    args.push_back(ReplyArg::U(IPCKEY_TEXT_COUNT, static_cast<uint32_t>(count)));
    for (size_t i = 0; i < count; ++i)
        args.push_back(ReplyArg::S(IPCKEY_TEXT_ITEM + static_cast<uint32_t>(i), texts[i]));
}

} // namespace

bool BuildAddBTTaskReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command, uint32_t result,
                         uint32_t detail, const wxString& name, const std::vector<wxString>& paths)
{
    std::vector<ReplyArg> args{ReplyArg::U(IPCKEY_RESULT, result),
                               ReplyArg::U(IPCKEY_DETAIL, detail), ReplyArg::S(IPCKEY_HOST, name)};
    AppendTextItems(args, paths);
    return BuildReply(reply, vendorKey, command, args);
}

bool BuildSettingsReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command, uint32_t result,
                        uint32_t detail, const wxString& host, uint32_t port, const void* block,
                        uint32_t blockSize)
{
    return BuildReply(reply, vendorKey, command,
                      {ReplyArg::U(IPCKEY_RESULT, result), ReplyArg::U(IPCKEY_DETAIL, detail),
                       ReplyArg::S(IPCKEY_HOST, host), ReplyArg::U(IPCKEY_PORT, port),
                       ReplyArg::B(IPCKEY_SETTINGS, block, blockSize)});
}

bool BuildShareTimeReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command, uint32_t result,
                         uint32_t detail, const wxString& host, uint32_t port, uint32_t access,
                         const wxString& shareTime)
{
    return BuildReply(reply, vendorKey, command,
                      {ReplyArg::U(IPCKEY_RESULT, result), ReplyArg::U(IPCKEY_DETAIL, detail),
                       ReplyArg::S(IPCKEY_HOST, host), ReplyArg::U(IPCKEY_PORT, port),
                       ReplyArg::U(IPCKEY_ACCESS, access),
                       ReplyArg::S(IPCKEY_SHARE_TIME, shareTime)});
}

bool BuildDhtReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command, uint32_t result,
                   uint32_t detail, const wxString& host, uint32_t port, uint32_t access,
                   uint32_t dht)
{
    return BuildReply(reply, vendorKey, command,
                      {ReplyArg::U(IPCKEY_RESULT, result), ReplyArg::U(IPCKEY_DETAIL, detail),
                       ReplyArg::S(IPCKEY_HOST, host), ReplyArg::U(IPCKEY_PORT, port),
                       ReplyArg::U(IPCKEY_ACCESS, access), ReplyArg::U(IPCKEY_DHT, dht)});
}

bool BuildJobFolderReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command, uint32_t result,
                         const wxString& host, uint32_t port, const wxString& folder)
{
    return BuildReply(reply, vendorKey, command,
                      {ReplyArg::U(IPCKEY_RESULT, result), ReplyArg::S(IPCKEY_HOST, host),
                       ReplyArg::U(IPCKEY_PORT, port), ReplyArg::S(IPCKEY_FOLDER, folder)});
}

bool BuildShareFolderReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command, uint32_t result,
                           const wxString& host, uint32_t port,
                           const std::vector<wxString>& folders)
{
    std::vector<ReplyArg> args{ReplyArg::U(IPCKEY_RESULT, result), ReplyArg::S(IPCKEY_HOST, host),
                               ReplyArg::U(IPCKEY_PORT, port)};
    AppendTextItems(args, folders);
    return BuildReply(reply, vendorKey, command, args);
}

bool BuildUpdateReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command, uint32_t result,
                      const wxString& version, const wxString& link)
{
    return BuildReply(reply, vendorKey, command,
                      {ReplyArg::U(IPCKEY_RESULT, result),
                       ReplyArg::S(IPCKEY_UPDATE_VERSION, version),
                       ReplyArg::S(IPCKEY_UPDATE_LINK, link)});
}
