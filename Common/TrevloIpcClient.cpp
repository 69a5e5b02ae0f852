#include "Common/TrevloIpcClient.h"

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

bool IsTaskOperation(uint32_t command)
{
    switch (command) {
    case IPCCMD_START_V1_TASK:
    case IPCCMD_PAUSE_TASK:
    case IPCCMD_STOP_TASK:
    case IPCCMD_UP_TASK:
    case IPCCMD_DOWN_TASK:
    case IPCCMD_START_V2_TASK: return true;
    default: return false;
    }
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
                                 std::initializer_list<IpcRequestArg> args)
{
    std::vector<IpcRequestArg> all{A::S(IPCKEY_HOST, host), A::U(IPCKEY_PORT, port)};
    all.insert(all.end(), args.begin(), args.end());
    return Request(command, all);
}

int CTrevloIpcClient::AddServer(const wxString& host, uint32_t port, uint32_t secure,
                                const wxString& user, const wxString& password)
{
    return NasRequest(IPCCMD_ADD_SERVER, host, port,
                      {A::U(49, secure), A::S(3, user), A::S(4, password)});
}

int CTrevloIpcClient::DelServer(const wxString& host, uint32_t port)
{
    return NasRequest(IPCCMD_DEL_SERVER, host, port, {});
}

int CTrevloIpcClient::ModifyServer(const wxString& host, uint32_t port, const wxString& newHost,
                                   uint32_t newPort, uint32_t secure)
{
    return NasRequest(IPCCMD_MODIFY_SERVER, host, port,
                      {A::S(7, newHost), A::U(8, newPort), A::U(49, secure)});
}

int CTrevloIpcClient::QueryServer() { return Request(IPCCMD_QUERY_SERVER, {}); }

int CTrevloIpcClient::AddBTTask(const wxString& host, uint32_t port, const wxString& moveFolder,
                                const wxString& torrentPath, const wxString& unused,
                                uint32_t showTorrent)
{
    // The server reads the torrent's path first.
    return NasRequest(IPCCMD_ADD_BT_TASK, host, port,
                      {A::S(81, torrentPath), A::S(82, unused), A::S(80, moveFolder),
                       A::U(112, showTorrent)});
}

int CTrevloIpcClient::AddV1HttpTask(const wxString& host, uint32_t port, const wxString& url,
                                    const wxString& saveTo, const wxString& user,
                                    const wxString& password)
{
    return NasRequest(IPCCMD_ADD_V1_HTTP_TASK, host, port,
                      {A::S(88, url), A::S(89, saveTo), A::S(90, user), A::S(91, password)});
}

int CTrevloIpcClient::ConfirmPass(const wxString& host, uint32_t port, const wxString& user,
                                  const wxString& password, uint32_t savePassword)
{
    return NasRequest(IPCCMD_CONFIRM_PASS, host, port,
                      {A::S(3, user), A::S(4, password), A::U(5, savePassword)});
}

int CTrevloIpcClient::EnableGMill(const wxString& host, uint32_t port, const wxString& user,
                                  const wxString& password, uint32_t savePassword)
{
    return NasRequest(IPCCMD_ENABLE_GMILL, host, port,
                      {A::S(3, user), A::S(4, password), A::U(5, savePassword)});
}

int CTrevloIpcClient::DelTask(const wxString& host, uint32_t port, const wxString& list,
                              uint32_t task, uint32_t deleteFiles)
{
    return NasRequest(IPCCMD_DEL_TASK, host, port,
                      {A::S(83, list), A::U(84, task), A::U(85, deleteFiles)});
}

int CTrevloIpcClient::TaskOperation(uint32_t command, const wxString& host, uint32_t port,
                                    const wxString& operation, const wxString& list,
                                    uint32_t task)
{
    if (!IsTaskOperation(command))
        return 0;
    return NasRequest(command, host, port, {A::S(6, operation), A::S(83, list), A::U(84, task)});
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
    return NasRequest(IPCCMD_SET_V0_SETTINGS, host, port,
                      {A::S(11, maxNum), A::S(12, maxDownRate), A::S(13, maxUpRate),
                       A::S(16, portFrom), A::S(17, portTo), A::U(15, upnpPortForward)});
}

int CTrevloIpcClient::SetV1Settings(
    const wxString& host, uint32_t port, const wxString& maxNum, const wxString& maxDownRate,
    const wxString& maxUpRate, const wxString& portFrom, const wxString& portTo,
    uint32_t upnpPortForward, uint32_t overwriteList, uint32_t encrypt, uint32_t schedule,
    uint32_t s1, uint32_t s1StartHour, uint32_t s1StartMinute, uint32_t s1EndHour,
    uint32_t s1EndMinute, uint32_t s2, uint32_t s2StartHour, uint32_t s2StartMinute,
    uint32_t s2EndHour, uint32_t s2EndMinute)
{
    return NasRequest(IPCCMD_SET_V1_SETTINGS, host, port,
                      {A::S(11, maxNum), A::S(12, maxDownRate), A::S(13, maxUpRate),
                       A::S(16, portFrom), A::S(17, portTo), A::U(15, upnpPortForward),
                       A::U(18, overwriteList), A::U(19, encrypt), A::U(20, schedule),
                       A::U(21, s1), A::U(22, s1StartHour), A::U(23, s1StartMinute),
                       A::U(24, s1EndHour), A::U(25, s1EndMinute), A::U(26, s2),
                       A::U(27, s2StartHour), A::U(28, s2StartMinute), A::U(29, s2EndHour),
                       A::U(30, s2EndMinute)});
}

int CTrevloIpcClient::SetV2Settings(const wxString& host, uint32_t port, const wxString& maxNum,
                                    const wxString& maxDownRate, const wxString& maxUpRate,
                                    const wxString& shareTime, uint32_t upnpPortForward)
{
    return NasRequest(IPCCMD_SET_V2_SETTINGS, host, port,
                      {A::S(11, maxNum), A::S(12, maxDownRate), A::S(13, maxUpRate),
                       A::S(14, shareTime), A::U(15, upnpPortForward)});
}

int CTrevloIpcClient::ResetBSD(const wxString& host, uint32_t port)
{
    return NasRequest(IPCCMD_RESET_BSD, host, port, {});
}

int CTrevloIpcClient::AccessShare(const wxString& host, uint32_t port, uint32_t read,
                                  const wxString& list, uint32_t task, const wxString& shareTime)
{
    return NasRequest(IPCCMD_ACCESS_SHARE, host, port,
                      {A::U(31, read), A::S(83, list), A::U(84, task), A::S(14, shareTime)});
}

int CTrevloIpcClient::AccessDHT(const wxString& host, uint32_t port, uint32_t read,
                                const wxString& list, uint32_t task, uint32_t dht)
{
    return NasRequest(IPCCMD_ACCESS_DHT, host, port,
                      {A::U(31, read), A::S(83, list), A::U(84, task), A::U(32, dht)});
}

int CTrevloIpcClient::QueryJobFolder(const wxString& host, uint32_t port, const wxString& list,
                                     uint32_t task)
{
    return NasRequest(IPCCMD_QUERY_JOB_FOLDER, host, port, {A::S(83, list), A::U(84, task)});
}

int CTrevloIpcClient::GetShareFolder(const wxString& host, uint32_t port)
{
    return NasRequest(IPCCMD_GET_SHARE_FOLDER, host, port, {});
}

int CTrevloIpcClient::TaskDiagnosis(const wxString& host, uint32_t port, const wxString& list,
                                    uint32_t task)
{
    return NasRequest(IPCCMD_TASK_DIAGNOSIS, host, port, {A::S(83, list), A::U(84, task)});
}

int CTrevloIpcClient::DownFeed(const wxString& host, uint32_t port, const wxString& itemUrl,
                               uint32_t feedId)
{
    return NasRequest(IPCCMD_DOWN_FEED, host, port, {A::S(94, itemUrl), A::U(98, feedId)});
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
                      {A::S(88, url), A::S(90, user), A::S(91, password), A::S(92, todo),
                       A::U(93, accountId)});
}

int CTrevloIpcClient::AddRSSFeed(const wxString& host, uint32_t port, const wxString& url,
                                 const wxString& title, const wxString& keyword)
{
    return NasRequest(IPCCMD_ADD_RSS_FEED, host, port,
                      {A::S(95, url), A::S(96, title), A::S(97, keyword)});
}

int CTrevloIpcClient::DelRSSFeed(const wxString& host, uint32_t port, const wxString& url,
                                 const wxString& title)
{
    return NasRequest(IPCCMD_DEL_RSS_FEED, host, port, {A::S(95, url), A::S(96, title)});
}

int CTrevloIpcClient::EditRSSFeed(const wxString& host, uint32_t port, const wxString& title,
                                  std::span<const uint32_t> ids)
{
    // Refused before the argument list is made: such a list could never be sent anyway.
    if (ids.size() > kIpcMaxRequestBytes / IpcIntArgSize())
        return 0;
    std::vector<IpcRequestArg> args{A::S(IPCKEY_HOST, host), A::U(IPCKEY_PORT, port),
                                    A::S(96, title),
                                    A::U(108, static_cast<uint32_t>(ids.size()))};
    args.reserve(args.size() + ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        args.push_back(A::U(IPCKEY_ID_ITEM + static_cast<uint32_t>(i), ids[i]));
    return Request(IPCCMD_EDIT_RSS_FEED, args);
}

int CTrevloIpcClient::UpdateRSSFeed(const wxString& host, uint32_t port, const wxString& url,
                                    const wxString& title)
{
    return NasRequest(IPCCMD_UPDATE_RSS_FEED, host, port, {A::S(95, url), A::S(96, title)});
}

int CTrevloIpcClient::QueryRSSManager(const wxString& host, uint32_t port)
{
    return NasRequest(IPCCMD_QUERY_RSS_MANAGER, host, port, {});
}

int CTrevloIpcClient::AddRSSFilter(const wxString& host, uint32_t port, const wxString& name,
                                   const wxString& filter, const wxString& exclusion,
                                   const wxString& urlApplied, uint32_t quality,
                                   uint32_t interval, uint32_t enableEpisode,
                                   const wxString& episode)
{
    return NasRequest(IPCCMD_ADD_RSS_FILTER, host, port,
                      {A::S(99, name), A::S(97, filter), A::S(100, exclusion),
                       A::S(95, urlApplied), A::U(101, quality), A::U(102, interval),
                       A::U(103, enableEpisode), A::S(104, episode)});
}

int CTrevloIpcClient::DelRSSFilter(const wxString& host, uint32_t port, uint32_t filterId)
{
    return NasRequest(IPCCMD_DEL_RSS_FILTER, host, port, {A::U(98, filterId)});
}

int CTrevloIpcClient::UpdateRSSFilterName(const wxString& host, uint32_t port, uint32_t filterId,
                                          const wxString& name)
{
    return NasRequest(IPCCMD_UPDATE_RSS_FILTER_NAME, host, port,
                      {A::U(98, filterId), A::S(99, name)});
}

int CTrevloIpcClient::UpdateRSSFilterSettings(const wxString& host, uint32_t port,
                                              uint32_t filterId, const wxString& name,
                                              const wxString& filter, const wxString& exclusion,
                                              const wxString& urlApplied, uint32_t quality,
                                              uint32_t interval, uint32_t enableEpisode,
                                              const wxString& episode)
{
    return NasRequest(IPCCMD_UPDATE_RSS_FILTER_SETTINGS, host, port,
                      {A::U(98, filterId), A::S(99, name), A::S(97, filter),
                       A::S(100, exclusion), A::S(95, urlApplied), A::U(101, quality),
                       A::U(102, interval), A::U(103, enableEpisode), A::S(104, episode)});
}

int CTrevloIpcClient::SetGlobalSettings(const wxString& host, uint32_t port, uint32_t schedule,
                                        uint32_t s1, uint32_t s1StartHour,
                                        uint32_t s1StartMinute, uint32_t s1EndHour,
                                        uint32_t s1EndMinute, uint32_t s2, uint32_t s2StartHour,
                                        uint32_t s2StartMinute, uint32_t s2EndHour,
                                        uint32_t s2EndMinute)
{
    return NasRequest(IPCCMD_SET_GLOBAL_SETTINGS, host, port,
                      {A::U(20, schedule), A::U(21, s1), A::U(22, s1StartHour),
                       A::U(23, s1StartMinute), A::U(24, s1EndHour), A::U(25, s1EndMinute),
                       A::U(26, s2), A::U(27, s2StartHour), A::U(28, s2StartMinute),
                       A::U(29, s2EndHour), A::U(30, s2EndMinute)});
}

int CTrevloIpcClient::SetBTSettings(
    const wxString& host, uint32_t port, const wxString& maxNum, const wxString& ratio,
    uint32_t moveFile, const wxString& downloadFolder, const wxString& moveFileFolder,
    uint32_t upnpPortForward, const wxString& portFrom, const wxString& portTo,
    const wxString& maxUpRate, const wxString& maxDownRate, const wxString& torrentUploadRate,
    const wxString& maxConn, const wxString& torrentMaxConn, const wxString& torrentMaxUp,
    uint32_t dht, uint32_t encrypt, const wxString& dhtPort)
{
    return NasRequest(IPCCMD_SET_BT_SETTINGS, host, port,
                      {A::S(11, maxNum), A::S(35, ratio), A::U(36, moveFile),
                       A::S(37, downloadFolder), A::S(38, moveFileFolder),
                       A::U(15, upnpPortForward), A::S(16, portFrom), A::S(17, portTo),
                       A::S(13, maxUpRate), A::S(12, maxDownRate), A::S(48, torrentUploadRate),
                       A::S(39, maxConn), A::S(40, torrentMaxConn), A::S(41, torrentMaxUp),
                       A::U(32, dht), A::U(19, encrypt), A::S(42, dhtPort)});
}

int CTrevloIpcClient::SetHttpSettings(const wxString& host, uint32_t port,
                                      const wxString& maxNum, uint32_t moveFile,
                                      const wxString& downloadFolder,
                                      const wxString& moveFileFolder,
                                      const wxString& maxDownRate)
{
    return NasRequest(IPCCMD_SET_HTTP_SETTINGS, host, port,
                      {A::S(11, maxNum), A::U(36, moveFile), A::S(37, downloadFolder),
                       A::S(38, moveFileFolder), A::S(12, maxDownRate)});
}

int CTrevloIpcClient::AddAccount(const wxString& host, uint32_t port, const wxString& siteHost,
                                 const wxString& user, const wxString& password,
                                 uint32_t enable)
{
    return NasRequest(IPCCMD_ADD_ACCOUNT, host, port,
                      {A::S(44, siteHost), A::S(45, user), A::S(46, password),
                       A::U(47, enable)});
}

int CTrevloIpcClient::DelAccount(const wxString& host, uint32_t port, uint32_t accountId)
{
    return NasRequest(IPCCMD_DEL_ACCOUNT, host, port, {A::U(43, accountId)});
}

int CTrevloIpcClient::UpdateAccount(const wxString& host, uint32_t port, uint32_t accountId,
                                    const wxString& siteHost, const wxString& user,
                                    const wxString& password, uint32_t enable)
{
    return NasRequest(IPCCMD_UPDATE_ACCOUNT, host, port,
                      {A::U(43, accountId), A::S(44, siteHost), A::S(45, user),
                       A::S(46, password), A::U(47, enable)});
}

int CTrevloIpcClient::SetBTFileState(const wxString& host, uint32_t port, uint32_t taskId,
                                     uint32_t fileIndex, uint32_t check)
{
    return NasRequest(IPCCMD_SET_BT_FILE_STATE, host, port,
                      {A::U(84, taskId), A::U(105, fileIndex), A::U(106, check)});
}

int CTrevloIpcClient::QueryBTFiles(const wxString& host, uint32_t port, uint32_t taskId,
                                   uint32_t refresh)
{
    return NasRequest(IPCCMD_QUERY_BT_FILES, host, port, {A::U(84, taskId), A::U(9, refresh)});
}

int CTrevloIpcClient::QueryBTDetail(const wxString& host, uint32_t port, uint32_t taskId,
                                    const wxString& list)
{
    return NasRequest(IPCCMD_QUERY_BT_DETAIL, host, port,
                      {A::U(84, taskId), A::S(83, list), A::U(107, trevlo::GetTickMs())});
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
                      {A::U(50, size), A::B(IPCKEY_SETTINGS, &settings, size)});
}

int CTrevloIpcClient::SetBTFilestateV3(const wxString& host, uint32_t port, uint32_t taskId,
                                       const wxString& fileName, const wxString& checkedIndexes,
                                       const wxString& uncheckedIndexes)
{
    return NasRequest(IPCCMD_SET_BT_FILE_STATE_V3, host, port,
                      {A::U(84, taskId), A::S(109, fileName), A::S(110, checkedIndexes),
                       A::S(111, uncheckedIndexes)});
}

int CTrevloIpcClient::ResumeAllV3(const wxString& host, uint32_t port)
{
    return NasRequest(IPCCMD_RESUME_ALL_V3, host, port, {});
}

int CTrevloIpcClient::PauseAllV3(const wxString& host, uint32_t port, uint32_t minutes)
{
    return NasRequest(IPCCMD_PAUSE_ALL_V3, host, port, {A::U(192, minutes)});
}

int CTrevloIpcClient::RemoveAllV3(const wxString& host, uint32_t port, uint32_t deleteData)
{
    return NasRequest(IPCCMD_REMOVE_ALL_V3, host, port, {A::U(192, deleteData)});
}

int CTrevloIpcClient::ChangePriorityV3(const wxString& host, uint32_t port, uint32_t taskId,
                                       const wxString& list, const wxString& priority,
                                       uint32_t move)
{
    // The server reads the priority before the list.
    return NasRequest(IPCCMD_CHANGE_PRIORITY_V3, host, port,
                      {A::U(84, taskId), A::S(32, priority), A::S(83, list), A::U(36, move)});
}

int CTrevloIpcClient::QueryTrevloUpdate() { return Request(IPCCMD_QUERY_TREVLO_UPDATE, {}); }

int CTrevloIpcClient::GetSearchEnginesV3(const wxString& host, uint32_t port)
{
    return NasRequest(IPCCMD_GET_SEARCH_ENGINES_V3, host, port, {});
}

int CTrevloIpcClient::SetSearchEnginesV3(const wxString& host, uint32_t port,
                                         const wxString& engines1, const wxString& engines2)
{
    return NasRequest(IPCCMD_SET_SEARCH_ENGINES_V3, host, port,
                      {A::S(110, engines1), A::S(111, engines2)});
}

int CTrevloIpcClient::DoBTSearchV3(const wxString& host, uint32_t port, const wxString& engine,
                                   const wxString& word)
{
    return NasRequest(IPCCMD_DO_BT_SEARCH_V3, host, port, {A::S(195, engine), A::S(194, word)});
}

int CTrevloIpcClient::DownloadSearchedBT(const wxString& host, uint32_t port,
                                         const wxString& url, const wxString& name)
{
    return NasRequest(IPCCMD_DOWNLOAD_SEARCHED_BT, host, port, {A::S(94, url), A::S(99, name)});
}
