#include "Common/TrevloIpcClient.h"

#include "Common/IpcCommandTable.h"
#include "Common/IpcCommands.h"
#include "Common/TaskRecords.h"
#include "platform/Tick.h"

#include <vector>

bool BuildIpcRequest(CIPCCmd& out, uint32_t vendorKey, uint32_t command,
                     std::span<const IpcRequestArg> args)
{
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

namespace {

using A = IpcRequestArg;

// A value of the command's own arguments, put under its key by the command's row.
IpcRequestArg V(uint32_t value) { return IpcValue(value); }
IpcRequestArg V(const wxString& text) { return IpcValue(text); }

bool IsTaskOperation(uint32_t command)
{
    const IpcCommandInfo* row = FindIpcCommand(command);
    return row && row->reply == IpcReplyShape::TaskOperation;
}

} // namespace

int CTrevloIpcClient::Request(uint32_t command, std::span<const IpcRequestArg> args)
{
    CIPCCmd message;
    if (!BuildIpcRequest(message, GetVendorKey(), command, args))
        return 0;
    return Transmit(message) ? 1 : 0;
}

int CTrevloIpcClient::Request(uint32_t command, std::initializer_list<IpcRequestArg> args)
{
    return Request(command, std::span<const IpcRequestArg>(args.begin(), args.size()));
}

int CTrevloIpcClient::NasRequest(uint32_t command, const wxString& host, uint32_t port,
                                 std::initializer_list<IpcRequestArg> values)
{
    return NasRequest(command, host, port,
                      std::span<const IpcRequestArg>(values.begin(), values.size()));
}

int CTrevloIpcClient::NasRequest(uint32_t command, const wxString& host, uint32_t port,
                                 std::span<const IpcRequestArg> values)
{
    std::vector<IpcRequestArg> all{A::S(IPCKEY_HOST, host), A::U(IPCKEY_PORT, port)};
    if (!AppendIpcRequestArgs(command, values, all))
        return 0;
    return Request(command, all);
}

int CTrevloIpcClient::AddServer(const wxString& host, uint32_t port, uint32_t secure,
                                const wxString& user, const wxString& password)
{
    return NasRequest(IPCCMD_ADD_SERVER, host, port, {V(secure), V(user), V(password)});
}

int CTrevloIpcClient::DelServer(const wxString& host, uint32_t port)
{
    return NasRequest(IPCCMD_DEL_SERVER, host, port, {});
}

int CTrevloIpcClient::ModifyServer(const wxString& host, uint32_t port, const wxString& newHost,
                                   uint32_t newPort, uint32_t secure)
{
    return NasRequest(IPCCMD_MODIFY_SERVER, host, port, {V(newHost), V(newPort), V(secure)});
}

int CTrevloIpcClient::QueryServer() { return Request(IPCCMD_QUERY_SERVER, {}); }

int CTrevloIpcClient::AddBTTask(const wxString& host, uint32_t port, const wxString& moveFolder,
                                const wxString& torrentPath, const wxString& unused,
                                uint32_t showTorrent)
{
    return NasRequest(IPCCMD_ADD_BT_TASK, host, port,
                      {V(moveFolder), V(torrentPath), V(unused), V(showTorrent)});
}

int CTrevloIpcClient::AddV1HttpTask(const wxString& host, uint32_t port, const wxString& url,
                                    const wxString& saveTo, const wxString& user,
                                    const wxString& password)
{
    return NasRequest(IPCCMD_ADD_V1_HTTP_TASK, host, port,
                      {V(url), V(saveTo), V(user), V(password)});
}

int CTrevloIpcClient::ConfirmPass(const wxString& host, uint32_t port, const wxString& user,
                                  const wxString& password, uint32_t savePassword)
{
    return NasRequest(IPCCMD_CONFIRM_PASS, host, port, {V(user), V(password), V(savePassword)});
}

int CTrevloIpcClient::EnableGMill(const wxString& host, uint32_t port, const wxString& user,
                                  const wxString& password, uint32_t savePassword)
{
    return NasRequest(IPCCMD_ENABLE_GMILL, host, port, {V(user), V(password), V(savePassword)});
}

int CTrevloIpcClient::DelTask(const wxString& host, uint32_t port, const wxString& list,
                              uint32_t task, uint32_t deleteFiles)
{
    return NasRequest(IPCCMD_DEL_TASK, host, port, {V(list), V(task), V(deleteFiles)});
}

int CTrevloIpcClient::TaskOperation(uint32_t command, const wxString& host, uint32_t port,
                                    const wxString& operation, const wxString& list, uint32_t task)
{
    if (!IsTaskOperation(command))
        return 0;
    return NasRequest(command, host, port, {V(operation), V(list), V(task)});
}

int CTrevloIpcClient::QuerySettings(const wxString& host, uint32_t port)
{
    return NasRequest(IPCCMD_QUERY_SETTINGS, host, port, {});
}

int CTrevloIpcClient::SetV0Settings(const wxString& host, uint32_t port, const wxString& maxNum,
                                    const wxString& maxDownRate, const wxString& maxUpRate,
                                    const wxString& portFrom, const wxString& portTo,
                                    uint32_t upnpPortForward)
{
    return NasRequest(
        IPCCMD_SET_V0_SETTINGS, host, port,
        {V(maxNum), V(maxDownRate), V(maxUpRate), V(portFrom), V(portTo), V(upnpPortForward)});
}

int CTrevloIpcClient::SetV1Settings(const wxString& host, uint32_t port, const wxString& maxNum,
                                    const wxString& maxDownRate, const wxString& maxUpRate,
                                    const wxString& portFrom, const wxString& portTo,
                                    uint32_t upnpPortForward, uint32_t overwriteList,
                                    uint32_t encrypt, uint32_t schedule, uint32_t s1,
                                    uint32_t s1StartHour, uint32_t s1StartMinute,
                                    uint32_t s1EndHour, uint32_t s1EndMinute, uint32_t s2,
                                    uint32_t s2StartHour, uint32_t s2StartMinute,
                                    uint32_t s2EndHour, uint32_t s2EndMinute)
{
    return NasRequest(IPCCMD_SET_V1_SETTINGS, host, port,
                      {V(maxNum), V(maxDownRate), V(maxUpRate), V(portFrom), V(portTo),
                       V(upnpPortForward), V(overwriteList), V(encrypt), V(schedule), V(s1),
                       V(s1StartHour), V(s1StartMinute), V(s1EndHour), V(s1EndMinute), V(s2),
                       V(s2StartHour), V(s2StartMinute), V(s2EndHour), V(s2EndMinute)});
}

int CTrevloIpcClient::SetV2Settings(const wxString& host, uint32_t port, const wxString& maxNum,
                                    const wxString& maxDownRate, const wxString& maxUpRate,
                                    const wxString& shareTime, uint32_t upnpPortForward)
{
    return NasRequest(IPCCMD_SET_V2_SETTINGS, host, port,
                      {V(maxNum), V(maxDownRate), V(maxUpRate), V(shareTime), V(upnpPortForward)});
}

int CTrevloIpcClient::ResetBSD(const wxString& host, uint32_t port)
{
    return NasRequest(IPCCMD_RESET_BSD, host, port, {});
}

int CTrevloIpcClient::AccessShare(const wxString& host, uint32_t port, uint32_t read,
                                  const wxString& list, uint32_t task, const wxString& shareTime)
{
    return NasRequest(IPCCMD_ACCESS_SHARE, host, port, {V(read), V(list), V(task), V(shareTime)});
}

int CTrevloIpcClient::AccessDHT(const wxString& host, uint32_t port, uint32_t read,
                                const wxString& list, uint32_t task, uint32_t dht)
{
    return NasRequest(IPCCMD_ACCESS_DHT, host, port, {V(read), V(list), V(task), V(dht)});
}

int CTrevloIpcClient::QueryJobFolder(const wxString& host, uint32_t port, const wxString& list,
                                     uint32_t task)
{
    return NasRequest(IPCCMD_QUERY_JOB_FOLDER, host, port, {V(list), V(task)});
}

int CTrevloIpcClient::GetShareFolder(const wxString& host, uint32_t port)
{
    return NasRequest(IPCCMD_GET_SHARE_FOLDER, host, port, {});
}

int CTrevloIpcClient::TaskDiagnosis(const wxString& host, uint32_t port, const wxString& list,
                                    uint32_t task)
{
    return NasRequest(IPCCMD_TASK_DIAGNOSIS, host, port, {V(list), V(task)});
}

int CTrevloIpcClient::DownFeed(const wxString& host, uint32_t port, const wxString& itemUrl,
                               uint32_t feedId)
{
    return NasRequest(IPCCMD_DOWN_FEED, host, port, {V(itemUrl), V(feedId)});
}

int CTrevloIpcClient::QueryAccount(const wxString& host, uint32_t port)
{
    return NasRequest(IPCCMD_QUERY_ACCOUNT, host, port, {});
}

int CTrevloIpcClient::AddV2HttpTask(const wxString& host, uint32_t port, const wxString& url,
                                    const wxString& user, const wxString& password,
                                    const wxString& todo, uint32_t accountId)
{
    return NasRequest(IPCCMD_ADD_V2_HTTP_TASK, host, port,
                      {V(url), V(user), V(password), V(todo), V(accountId)});
}

int CTrevloIpcClient::AddRSSFeed(const wxString& host, uint32_t port, const wxString& url,
                                 const wxString& title, const wxString& keyword)
{
    return NasRequest(IPCCMD_ADD_RSS_FEED, host, port, {V(url), V(title), V(keyword)});
}

int CTrevloIpcClient::DelRSSFeed(const wxString& host, uint32_t port, const wxString& url,
                                 const wxString& title)
{
    return NasRequest(IPCCMD_DEL_RSS_FEED, host, port, {V(url), V(title)});
}

int CTrevloIpcClient::EditRSSFeed(const wxString& host, uint32_t port, const wxString& title,
                                  std::span<const uint32_t> ids)
{
    // Refused before the argument list is made: such a list could never be sent anyway.
    if (ids.size() > kIpcMaxRequestBytes / IpcIntArgSize())
        return 0;
    // The title, then the count under the list's key and the ids under IPCKEY_ID_ITEM + i.
    const std::span<const IpcArgField> fields = FindIpcCommand(IPCCMD_EDIT_RSS_FEED)->args.Fields();
    std::vector<IpcRequestArg> args{A::S(IPCKEY_HOST, host), A::U(IPCKEY_PORT, port),
                                    A::S(fields[0].key, title),
                                    A::U(fields[1].key, static_cast<uint32_t>(ids.size()))};
    args.reserve(args.size() + ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        args.push_back(A::U(IPCKEY_ID_ITEM + static_cast<uint32_t>(i), ids[i]));
    return Request(IPCCMD_EDIT_RSS_FEED, args);
}

int CTrevloIpcClient::UpdateRSSFeed(const wxString& host, uint32_t port, const wxString& url,
                                    const wxString& title)
{
    return NasRequest(IPCCMD_UPDATE_RSS_FEED, host, port, {V(url), V(title)});
}

int CTrevloIpcClient::QueryRSSManager(const wxString& host, uint32_t port)
{
    return NasRequest(IPCCMD_QUERY_RSS_MANAGER, host, port, {});
}

int CTrevloIpcClient::AddRSSFilter(const wxString& host, uint32_t port, const wxString& name,
                                   const wxString& filter, const wxString& exclusion,
                                   const wxString& urlApplied, uint32_t quality, uint32_t interval,
                                   uint32_t enableEpisode, const wxString& episode)
{
    return NasRequest(IPCCMD_ADD_RSS_FILTER, host, port,
                      {V(name), V(filter), V(exclusion), V(urlApplied), V(quality), V(interval),
                       V(enableEpisode), V(episode)});
}

int CTrevloIpcClient::DelRSSFilter(const wxString& host, uint32_t port, uint32_t filterId)
{
    return NasRequest(IPCCMD_DEL_RSS_FILTER, host, port, {V(filterId)});
}

int CTrevloIpcClient::UpdateRSSFilterName(const wxString& host, uint32_t port, uint32_t filterId,
                                          const wxString& name)
{
    return NasRequest(IPCCMD_UPDATE_RSS_FILTER_NAME, host, port, {V(filterId), V(name)});
}

int CTrevloIpcClient::UpdateRSSFilterSettings(const wxString& host, uint32_t port,
                                              uint32_t filterId, const wxString& name,
                                              const wxString& filter, const wxString& exclusion,
                                              const wxString& urlApplied, uint32_t quality,
                                              uint32_t interval, uint32_t enableEpisode,
                                              const wxString& episode)
{
    return NasRequest(IPCCMD_UPDATE_RSS_FILTER_SETTINGS, host, port,
                      {V(filterId), V(name), V(filter), V(exclusion), V(urlApplied), V(quality),
                       V(interval), V(enableEpisode), V(episode)});
}

int CTrevloIpcClient::SetGlobalSettings(const wxString& host, uint32_t port, uint32_t schedule,
                                        uint32_t s1, uint32_t s1StartHour, uint32_t s1StartMinute,
                                        uint32_t s1EndHour, uint32_t s1EndMinute, uint32_t s2,
                                        uint32_t s2StartHour, uint32_t s2StartMinute,
                                        uint32_t s2EndHour, uint32_t s2EndMinute)
{
    return NasRequest(IPCCMD_SET_GLOBAL_SETTINGS, host, port,
                      {V(schedule), V(s1), V(s1StartHour), V(s1StartMinute), V(s1EndHour),
                       V(s1EndMinute), V(s2), V(s2StartHour), V(s2StartMinute), V(s2EndHour),
                       V(s2EndMinute)});
}

int CTrevloIpcClient::SetBTSettings(const wxString& host, uint32_t port, const wxString& maxNum,
                                    const wxString& ratio, uint32_t moveFile,
                                    const wxString& downloadFolder, const wxString& moveFileFolder,
                                    uint32_t upnpPortForward, const wxString& portFrom,
                                    const wxString& portTo, const wxString& maxUpRate,
                                    const wxString& maxDownRate, const wxString& torrentUploadRate,
                                    const wxString& maxConn, const wxString& torrentMaxConn,
                                    const wxString& torrentMaxUp, uint32_t dht, uint32_t encrypt,
                                    const wxString& dhtPort)
{
    return NasRequest(IPCCMD_SET_BT_SETTINGS, host, port,
                      {V(maxNum), V(ratio), V(moveFile), V(downloadFolder), V(moveFileFolder),
                       V(upnpPortForward), V(portFrom), V(portTo), V(maxUpRate), V(maxDownRate),
                       V(torrentUploadRate), V(maxConn), V(torrentMaxConn), V(torrentMaxUp), V(dht),
                       V(encrypt), V(dhtPort)});
}

int CTrevloIpcClient::SetHttpSettings(const wxString& host, uint32_t port, const wxString& maxNum,
                                      uint32_t moveFile, const wxString& downloadFolder,
                                      const wxString& moveFileFolder, const wxString& maxDownRate)
{
    return NasRequest(
        IPCCMD_SET_HTTP_SETTINGS, host, port,
        {V(maxNum), V(moveFile), V(downloadFolder), V(moveFileFolder), V(maxDownRate)});
}

int CTrevloIpcClient::AddAccount(const wxString& host, uint32_t port, const wxString& siteHost,
                                 const wxString& user, const wxString& password, uint32_t enable)
{
    return NasRequest(IPCCMD_ADD_ACCOUNT, host, port,
                      {V(siteHost), V(user), V(password), V(enable)});
}

int CTrevloIpcClient::DelAccount(const wxString& host, uint32_t port, uint32_t accountId)
{
    return NasRequest(IPCCMD_DEL_ACCOUNT, host, port, {V(accountId)});
}

int CTrevloIpcClient::UpdateAccount(const wxString& host, uint32_t port, uint32_t accountId,
                                    const wxString& siteHost, const wxString& user,
                                    const wxString& password, uint32_t enable)
{
    return NasRequest(IPCCMD_UPDATE_ACCOUNT, host, port,
                      {V(accountId), V(siteHost), V(user), V(password), V(enable)});
}

int CTrevloIpcClient::SetBTFileState(const wxString& host, uint32_t port, uint32_t taskId,
                                     uint32_t fileIndex, uint32_t check)
{
    return NasRequest(IPCCMD_SET_BT_FILE_STATE, host, port, {V(taskId), V(fileIndex), V(check)});
}

int CTrevloIpcClient::QueryBTFiles(const wxString& host, uint32_t port, uint32_t taskId,
                                   uint32_t refresh)
{
    return NasRequest(IPCCMD_QUERY_BT_FILES, host, port, {V(taskId), V(refresh)});
}

int CTrevloIpcClient::QueryBTDetail(const wxString& host, uint32_t port, uint32_t taskId,
                                    const wxString& list)
{
    return NasRequest(IPCCMD_QUERY_BT_DETAIL, host, port,
                      {V(taskId), V(list), V(trevlo::GetTickMs())});
}

int CTrevloIpcClient::RefreshServer(const wxString& host, uint32_t port)
{
    return NasRequest(IPCCMD_REFRESH_SERVER, host, port, {});
}

int CTrevloIpcClient::RefreshAllServers() { return Request(IPCCMD_REFRESH_ALL_SERVERS, {}); }

int CTrevloIpcClient::QueryServer2() { return Request(IPCCMD_QUERY_SERVER2, {}); }

int CTrevloIpcClient::TrevloAppConnected() { return Request(IPCCMD_TREVLO_APP_CONNECTED, {}); }

int CTrevloIpcClient::SetV3Settings(const wxString& host, uint32_t port,
                                    const tagV3SettingInfo& settings)
{
    constexpr uint32_t size = sizeof settings;
    return NasRequest(IPCCMD_SET_V3_SETTINGS, host, port,
                      {V(size), IpcBlockValue(&settings, size)});
}

int CTrevloIpcClient::SetBTFilestateV3(const wxString& host, uint32_t port, uint32_t taskId,
                                       const wxString& fileName, const wxString& checkedIndexes,
                                       const wxString& uncheckedIndexes)
{
    return NasRequest(IPCCMD_SET_BT_FILE_STATE_V3, host, port,
                      {V(taskId), V(fileName), V(checkedIndexes), V(uncheckedIndexes)});
}

int CTrevloIpcClient::ResumeAllV3(const wxString& host, uint32_t port)
{
    return NasRequest(IPCCMD_RESUME_ALL_V3, host, port, {});
}

int CTrevloIpcClient::PauseAllV3(const wxString& host, uint32_t port, uint32_t minutes)
{
    return NasRequest(IPCCMD_PAUSE_ALL_V3, host, port, {V(minutes)});
}

int CTrevloIpcClient::RemoveAllV3(const wxString& host, uint32_t port, uint32_t deleteData)
{
    return NasRequest(IPCCMD_REMOVE_ALL_V3, host, port, {V(deleteData)});
}

int CTrevloIpcClient::ChangePriorityV3(const wxString& host, uint32_t port, uint32_t taskId,
                                       const wxString& list, const wxString& priority,
                                       uint32_t move)
{
    return NasRequest(IPCCMD_CHANGE_PRIORITY_V3, host, port,
                      {V(taskId), V(list), V(priority), V(move)});
}

int CTrevloIpcClient::QueryTrevloUpdate() { return Request(IPCCMD_QUERY_TREVLO_UPDATE, {}); }

int CTrevloIpcClient::GetSearchEnginesV3(const wxString& host, uint32_t port)
{
    return NasRequest(IPCCMD_GET_SEARCH_ENGINES_V3, host, port, {});
}

int CTrevloIpcClient::SetSearchEnginesV3(const wxString& host, uint32_t port,
                                         const wxString& engines1, const wxString& engines2)
{
    return NasRequest(IPCCMD_SET_SEARCH_ENGINES_V3, host, port, {V(engines1), V(engines2)});
}

int CTrevloIpcClient::DoBTSearchV3(const wxString& host, uint32_t port, const wxString& engine,
                                   const wxString& word)
{
    return NasRequest(IPCCMD_DO_BT_SEARCH_V3, host, port, {V(engine), V(word)});
}

int CTrevloIpcClient::DownloadSearchedBT(const wxString& host, uint32_t port, const wxString& url,
                                         const wxString& name)
{
    return NasRequest(IPCCMD_DOWNLOAD_SEARCHED_BT, host, port, {V(url), V(name)});
}
