/*
 * Client side of the IPC channel: each public method packs its arguments into a typed request and
 * passes it to Send, which builds a CIPCCmd message keyed with GetVendorKey() and transmits it.
 * The command id is fixed per method as a template argument of MakeIpcRequest, or of
 * MakeServerRequest for requests that carry no host and port. TaskOperation alone picks its id at
 * run time from a fixed set of six. Every method returns 1 only when the message was built and
 * Transmit reported success, else 0; no reply is read here.
 */
#include "Common/TrevloIpcClient.h"

#include "Common/IpcCommands.h"
#include "Common/TaskRecords.h"
#include "platform/Tick.h"

#include <vector>

// Building comes first and Transmit runs only when it succeeds, so a request BuildIpcRequest
// refuses is never sent. Both failures give the same 0, so a caller cannot tell them apart.
int CTrevloIpcClient::Send(const IpcRequest& request)
{
    // A fresh message is built for each call; nothing carries over between requests.
    CIPCCmd message;
    if (!BuildIpcRequest(message, GetVendorKey(), request))
        return 0;
    return Transmit(message) ? 1 : 0;
}

int CTrevloIpcClient::AddServer(const wxString& host, uint32_t port, uint32_t secure,
                                const wxString& user, const wxString& password)
{
    // Host, port, secure flag, user and password go into the request in this order. Nothing is
    // checked here, so an empty host or password is passed on as it is.
    return Send(MakeIpcRequest<IPCCMD_ADD_SERVER>(host, port, secure, user, password));
}

int CTrevloIpcClient::DelServer(const wxString& host, uint32_t port)
{
    // This carries only the host and port pair, the same two leading fields AddServer sends.
    return Send(MakeIpcRequest<IPCCMD_DEL_SERVER>(host, port));
}

int CTrevloIpcClient::ModifyServer(const wxString& host, uint32_t port, const wxString& newHost,
                                   uint32_t newPort, uint32_t secure)
{
    // The current host and port come first, then the new pair, then the secure flag.
    return Send(MakeIpcRequest<IPCCMD_MODIFY_SERVER>(host, port, newHost, newPort, secure));
}

// MakeServerRequest takes no arguments, so this request names no host or port.
int CTrevloIpcClient::QueryServer() { return Send(MakeServerRequest<IPCCMD_QUERY_SERVER>()); }

int CTrevloIpcClient::AddBTTask(const wxString& host, uint32_t port, const wxString& moveFolder,
                                const wxString& torrentPath, const wxString& unused,
                                uint32_t showTorrent)
{
    // All six arguments are passed in the order given. showTorrent is a uint32_t passed unchanged,
    // not reduced to 0 or 1.
    return Send(MakeIpcRequest<IPCCMD_ADD_BT_TASK>(host, port, moveFolder, torrentPath, unused,
                                                   showTorrent));
}

int CTrevloIpcClient::AddV1HttpTask(const wxString& host, uint32_t port, const wxString& url,
                                    const wxString& saveTo, const wxString& user,
                                    const wxString& password)
{
    // The url is passed as given; the checks of TakeDownloadLink are the caller's to make before
    // this point.
    return Send(MakeIpcRequest<IPCCMD_ADD_V1_HTTP_TASK>(host, port, url, saveTo, user, password));
}

int CTrevloIpcClient::ConfirmPass(const wxString& host, uint32_t port, const wxString& user,
                                  const wxString& password, uint32_t savePassword)
{
    // savePassword is passed as a plain uint32_t after the credentials.
    return Send(MakeIpcRequest<IPCCMD_CONFIRM_PASS>(host, port, user, password, savePassword));
}

int CTrevloIpcClient::EnableGMill(const wxString& host, uint32_t port, const wxString& user,
                                  const wxString& password, uint32_t savePassword)
{
    // The argument list is the same as ConfirmPass; only the command id differs.
    return Send(MakeIpcRequest<IPCCMD_ENABLE_GMILL>(host, port, user, password, savePassword));
}

int CTrevloIpcClient::DelTask(const wxString& host, uint32_t port, const wxString& list,
                              uint32_t task, uint32_t deleteFiles)
{
    // list and task identify the entry, and deleteFiles is passed unchanged as the last field.
    return Send(MakeIpcRequest<IPCCMD_DEL_TASK>(host, port, list, task, deleteFiles));
}

int CTrevloIpcClient::TaskOperation(uint32_t command, const wxString& host, uint32_t port,
                                    const wxString& operation, const wxString& list, uint32_t task)
{
    // The run-time command selects one of the six ids given as template arguments. All six share
    // the layout host, port, operation, list, task.
    return Send(MakeIpcRequestOneOf<IPCCMD_START_V1_TASK, IPCCMD_PAUSE_TASK, IPCCMD_STOP_TASK,
                                    IPCCMD_UP_TASK, IPCCMD_DOWN_TASK, IPCCMD_START_V2_TASK>(
        command, host, port, operation, list, task));
}

int CTrevloIpcClient::QuerySettings(const wxString& host, uint32_t port)
{
    // This carries only host and port.
    return Send(MakeIpcRequest<IPCCMD_QUERY_SETTINGS>(host, port));
}

int CTrevloIpcClient::SetV0Settings(const wxString& host, uint32_t port, const wxString& maxNum,
                                    const wxString& maxDownRate, const wxString& maxUpRate,
                                    const wxString& portFrom, const wxString& portTo,
                                    uint32_t upnpPortForward)
{
    // The rates, counts and port range travel as text, unparsed; only the UPnP flag is numeric.
    return Send(MakeIpcRequest<IPCCMD_SET_V0_SETTINGS>(host, port, maxNum, maxDownRate, maxUpRate,
                                                       portFrom, portTo, upnpPortForward));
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
    // There are 21 fields: the V0 fields, three flags, then two schedule slots, each a flag
    // followed by start hour, start minute, end hour and end minute. No hour or minute is
    // range-checked here.
    return Send(MakeIpcRequest<IPCCMD_SET_V1_SETTINGS>(
        host, port, maxNum, maxDownRate, maxUpRate, portFrom, portTo, upnpPortForward,
        overwriteList, encrypt, schedule, s1, s1StartHour, s1StartMinute, s1EndHour, s1EndMinute,
        s2, s2StartHour, s2StartMinute, s2EndHour, s2EndMinute));
}

int CTrevloIpcClient::SetV2Settings(const wxString& host, uint32_t port, const wxString& maxNum,
                                    const wxString& maxDownRate, const wxString& maxUpRate,
                                    const wxString& shareTime, uint32_t upnpPortForward)
{
    // shareTime is text like the other limits, placed before the UPnP flag.
    return Send(MakeIpcRequest<IPCCMD_SET_V2_SETTINGS>(host, port, maxNum, maxDownRate, maxUpRate,
                                                       shareTime, upnpPortForward));
}

int CTrevloIpcClient::ResetBSD(const wxString& host, uint32_t port)
{
    // This carries only host and port.
    return Send(MakeIpcRequest<IPCCMD_RESET_BSD>(host, port));
}

int CTrevloIpcClient::AccessShare(const wxString& host, uint32_t port, uint32_t read,
                                  const wxString& list, uint32_t task, const wxString& shareTime)
{
    // read is passed before list and task, and shareTime last.
    return Send(MakeIpcRequest<IPCCMD_ACCESS_SHARE>(host, port, read, list, task, shareTime));
}

int CTrevloIpcClient::AccessDHT(const wxString& host, uint32_t port, uint32_t read,
                                const wxString& list, uint32_t task, uint32_t dht)
{
    // This has the same layout as AccessShare, with a numeric dht field in place of the share
    // time.
    return Send(MakeIpcRequest<IPCCMD_ACCESS_DHT>(host, port, read, list, task, dht));
}

int CTrevloIpcClient::QueryJobFolder(const wxString& host, uint32_t port, const wxString& list,
                                     uint32_t task)
{
    // This names one task by list and task number.
    return Send(MakeIpcRequest<IPCCMD_QUERY_JOB_FOLDER>(host, port, list, task));
}

int CTrevloIpcClient::GetShareFolder(const wxString& host, uint32_t port)
{
    // This carries only host and port.
    return Send(MakeIpcRequest<IPCCMD_GET_SHARE_FOLDER>(host, port));
}

int CTrevloIpcClient::TaskDiagnosis(const wxString& host, uint32_t port, const wxString& list,
                                    uint32_t task)
{
    // This has the same host, port, list and task layout as QueryJobFolder.
    return Send(MakeIpcRequest<IPCCMD_TASK_DIAGNOSIS>(host, port, list, task));
}

int CTrevloIpcClient::DownFeed(const wxString& host, uint32_t port, const wxString& itemUrl,
                               uint32_t feedId)
{
    // The item url comes before the numeric feed id.
    return Send(MakeIpcRequest<IPCCMD_DOWN_FEED>(host, port, itemUrl, feedId));
}

int CTrevloIpcClient::QueryAccount(const wxString& host, uint32_t port)
{
    // This carries only host and port.
    return Send(MakeIpcRequest<IPCCMD_QUERY_ACCOUNT>(host, port));
}

int CTrevloIpcClient::AddV2HttpTask(const wxString& host, uint32_t port, const wxString& url,
                                    const wxString& user, const wxString& password,
                                    const wxString& todo, uint32_t accountId)
{
    return Send(
        MakeIpcRequest<IPCCMD_ADD_V2_HTTP_TASK>(host, port, url, user, password, todo, accountId));
}

int CTrevloIpcClient::AddRSSFeed(const wxString& host, uint32_t port, const wxString& url,
                                 const wxString& title, const wxString& keyword)
{
    // The title and keyword follow the url.
    return Send(MakeIpcRequest<IPCCMD_ADD_RSS_FEED>(host, port, url, title, keyword));
}

int CTrevloIpcClient::DelRSSFeed(const wxString& host, uint32_t port, const wxString& url,
                                 const wxString& title)
{
    // The feed is named by url and title together.
    return Send(MakeIpcRequest<IPCCMD_DEL_RSS_FEED>(host, port, url, title));
}

int CTrevloIpcClient::EditRSSFeed(const wxString& host, uint32_t port, const wxString& title,
                                  std::span<const uint32_t> ids)
{
    // The span is copied into a std::vector, the type MakeIpcRequest receives for this command. An
    // empty span gives an empty vector.
    return Send(MakeIpcRequest<IPCCMD_EDIT_RSS_FEED>(
        host, port, title, std::vector<uint32_t>(ids.begin(), ids.end())));
}

int CTrevloIpcClient::UpdateRSSFeed(const wxString& host, uint32_t port, const wxString& url,
                                    const wxString& title)
{
    // The arguments are the same as DelRSSFeed; only the command id differs.
    return Send(MakeIpcRequest<IPCCMD_UPDATE_RSS_FEED>(host, port, url, title));
}

int CTrevloIpcClient::QueryRSSManager(const wxString& host, uint32_t port)
{
    // This carries only host and port.
    return Send(MakeIpcRequest<IPCCMD_QUERY_RSS_MANAGER>(host, port));
}

int CTrevloIpcClient::AddRSSFilter(const wxString& host, uint32_t port, const wxString& name,
                                   const wxString& filter, const wxString& exclusion,
                                   const wxString& urlApplied, uint32_t quality, uint32_t interval,
                                   uint32_t enableEpisode, const wxString& episode)
{
    // The ten fields are passed in order. quality, interval and enableEpisode are numbers; the
    // rest are text.
    return Send(MakeIpcRequest<IPCCMD_ADD_RSS_FILTER>(host, port, name, filter, exclusion,
                                                      urlApplied, quality, interval, enableEpisode,
                                                      episode));
}

int CTrevloIpcClient::DelRSSFilter(const wxString& host, uint32_t port, uint32_t filterId)
{
    // The filter is named by its numeric id alone.
    return Send(MakeIpcRequest<IPCCMD_DEL_RSS_FILTER>(host, port, filterId));
}

int CTrevloIpcClient::UpdateRSSFilterName(const wxString& host, uint32_t port, uint32_t filterId,
                                          const wxString& name)
{
    // The id comes before the new name.
    return Send(MakeIpcRequest<IPCCMD_UPDATE_RSS_FILTER_NAME>(host, port, filterId, name));
}

int CTrevloIpcClient::UpdateRSSFilterSettings(const wxString& host, uint32_t port,
                                              uint32_t filterId, const wxString& name,
                                              const wxString& filter, const wxString& exclusion,
                                              const wxString& urlApplied, uint32_t quality,
                                              uint32_t interval, uint32_t enableEpisode,
                                              const wxString& episode)
{
    // The fields are those of AddRSSFilter, with filterId inserted right after the port.
    return Send(MakeIpcRequest<IPCCMD_UPDATE_RSS_FILTER_SETTINGS>(
        host, port, filterId, name, filter, exclusion, urlApplied, quality, interval, enableEpisode,
        episode));
}

int CTrevloIpcClient::SetGlobalSettings(const wxString& host, uint32_t port, uint32_t schedule,
                                        uint32_t s1, uint32_t s1StartHour, uint32_t s1StartMinute,
                                        uint32_t s1EndHour, uint32_t s1EndMinute, uint32_t s2,
                                        uint32_t s2StartHour, uint32_t s2StartMinute,
                                        uint32_t s2EndHour, uint32_t s2EndMinute)
{
    // This is the two-slot schedule block of SetV1Settings on its own, preceded by the schedule
    // flag.
    return Send(MakeIpcRequest<IPCCMD_SET_GLOBAL_SETTINGS>(
        host, port, schedule, s1, s1StartHour, s1StartMinute, s1EndHour, s1EndMinute, s2,
        s2StartHour, s2StartMinute, s2EndHour, s2EndMinute));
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
    // There are 19 fields, passed in parameter order. Folders, rates and connection limits are
    // text; moveFile, UPnP, dht and encrypt are numbers.
    return Send(MakeIpcRequest<IPCCMD_SET_BT_SETTINGS>(
        host, port, maxNum, ratio, moveFile, downloadFolder, moveFileFolder, upnpPortForward,
        portFrom, portTo, maxUpRate, maxDownRate, torrentUploadRate, maxConn, torrentMaxConn,
        torrentMaxUp, dht, encrypt, dhtPort));
}

int CTrevloIpcClient::SetHttpSettings(const wxString& host, uint32_t port, const wxString& maxNum,
                                      uint32_t moveFile, const wxString& downloadFolder,
                                      const wxString& moveFileFolder, const wxString& maxDownRate)
{
    // Text and numeric fields interleave in parameter order, with maxDownRate last.
    return Send(MakeIpcRequest<IPCCMD_SET_HTTP_SETTINGS>(
        host, port, maxNum, moveFile, downloadFolder, moveFileFolder, maxDownRate));
}

int CTrevloIpcClient::AddAccount(const wxString& host, uint32_t port, const wxString& siteHost,
                                 const wxString& user, const wxString& password, uint32_t enable)
{
    // The site host, user and password are followed by the numeric enable flag.
    return Send(MakeIpcRequest<IPCCMD_ADD_ACCOUNT>(host, port, siteHost, user, password, enable));
}

int CTrevloIpcClient::DelAccount(const wxString& host, uint32_t port, uint32_t accountId)
{
    // The account is named by its numeric id alone.
    return Send(MakeIpcRequest<IPCCMD_DEL_ACCOUNT>(host, port, accountId));
}

int CTrevloIpcClient::UpdateAccount(const wxString& host, uint32_t port, uint32_t accountId,
                                    const wxString& siteHost, const wxString& user,
                                    const wxString& password, uint32_t enable)
{
    // The fields are those of AddAccount, with accountId inserted right after the port.
    return Send(MakeIpcRequest<IPCCMD_UPDATE_ACCOUNT>(host, port, accountId, siteHost, user,
                                                      password, enable));
}

int CTrevloIpcClient::SetBTFileState(const wxString& host, uint32_t port, uint32_t taskId,
                                     uint32_t fileIndex, uint32_t check)
{
    // check is passed unchanged for the file at fileIndex within taskId.
    return Send(MakeIpcRequest<IPCCMD_SET_BT_FILE_STATE>(host, port, taskId, fileIndex, check));
}

int CTrevloIpcClient::QueryBTFiles(const wxString& host, uint32_t port, uint32_t taskId,
                                   uint32_t refresh)
{
    // refresh is passed unchanged after the task id.
    return Send(MakeIpcRequest<IPCCMD_QUERY_BT_FILES>(host, port, taskId, refresh));
}

int CTrevloIpcClient::QueryBTDetail(const wxString& host, uint32_t port, uint32_t taskId,
                                    const wxString& list)
{
    // The current tick count in milliseconds is taken at call time and appended as the last field;
    // it is the only value here the caller does not supply.
    return Send(
        MakeIpcRequest<IPCCMD_QUERY_BT_DETAIL>(host, port, taskId, list, trevlo::GetTickMs()));
}

int CTrevloIpcClient::RefreshServer(const wxString& host, uint32_t port)
{
    return Send(MakeIpcRequest<IPCCMD_REFRESH_SERVER>(host, port));
}

int CTrevloIpcClient::RefreshAllServers()
{
    // Like QueryServer, this names no host or port.
    return Send(MakeServerRequest<IPCCMD_REFRESH_ALL_SERVERS>());
}

// This is a host-less request like QueryServer, under its own command id.
int CTrevloIpcClient::QueryServer2() { return Send(MakeServerRequest<IPCCMD_QUERY_SERVER2>()); }

int CTrevloIpcClient::TrevloAppConnected()
{
    // This is a host-less request that carries no fields at all.
    return Send(MakeServerRequest<IPCCMD_TREVLO_APP_CONNECTED>());
}

int CTrevloIpcClient::SetV3Settings(const wxString& host, uint32_t port,
                                    const tagV3SettingInfo& settings)
{
    // The struct is sent as raw bytes: IpcBlock gets its address and its size, fixed at compile
    // time. Every field, padding included, therefore goes in its in-memory layout, preceded by
    // that size.
    constexpr uint32_t size = sizeof settings;
    return Send(
        MakeIpcRequest<IPCCMD_SET_V3_SETTINGS>(host, port, size, IpcBlock(&settings, size)));
}

int CTrevloIpcClient::SetBTFilestateV3(const wxString& host, uint32_t port, uint32_t taskId,
                                       const wxString& fileName, const wxString& checkedIndexes,
                                       const wxString& uncheckedIndexes)
{
    // The checked and unchecked index sets travel as text after the file name.
    return Send(MakeIpcRequest<IPCCMD_SET_BT_FILE_STATE_V3>(host, port, taskId, fileName,
                                                            checkedIndexes, uncheckedIndexes));
}

int CTrevloIpcClient::ResumeAllV3(const wxString& host, uint32_t port)
{
    // This carries only host and port.
    return Send(MakeIpcRequest<IPCCMD_RESUME_ALL_V3>(host, port));
}

int CTrevloIpcClient::PauseAllV3(const wxString& host, uint32_t port, uint32_t minutes)
{
    // minutes is passed unchanged; nothing here gives 0 a special meaning.
    return Send(MakeIpcRequest<IPCCMD_PAUSE_ALL_V3>(host, port, minutes));
}

int CTrevloIpcClient::RemoveAllV3(const wxString& host, uint32_t port, uint32_t deleteData)
{
    // deleteData is passed unchanged as the single extra field.
    return Send(MakeIpcRequest<IPCCMD_REMOVE_ALL_V3>(host, port, deleteData));
}

int CTrevloIpcClient::ChangePriorityV3(const wxString& host, uint32_t port, uint32_t taskId,
                                       const wxString& list, const wxString& priority,
                                       uint32_t move)
{
    // priority is text and move is numeric; both follow the task id and list.
    return Send(
        MakeIpcRequest<IPCCMD_CHANGE_PRIORITY_V3>(host, port, taskId, list, priority, move));
}

int CTrevloIpcClient::QueryTrevloUpdate()
{
    // This is a host-less request with no fields.
    return Send(MakeServerRequest<IPCCMD_QUERY_TREVLO_UPDATE>());
}

int CTrevloIpcClient::GetSearchEnginesV3(const wxString& host, uint32_t port)
{
    // This carries only host and port.
    return Send(MakeIpcRequest<IPCCMD_GET_SEARCH_ENGINES_V3>(host, port));
}

int CTrevloIpcClient::SetSearchEnginesV3(const wxString& host, uint32_t port,
                                         const wxString& engines1, const wxString& engines2)
{
    // Both engine texts are passed in order, unchanged.
    return Send(MakeIpcRequest<IPCCMD_SET_SEARCH_ENGINES_V3>(host, port, engines1, engines2));
}

int CTrevloIpcClient::DoBTSearchV3(const wxString& host, uint32_t port, const wxString& engine,
                                   const wxString& word)
{
    // The engine name comes before the search word.
    return Send(MakeIpcRequest<IPCCMD_DO_BT_SEARCH_V3>(host, port, engine, word));
}

int CTrevloIpcClient::DownloadSearchedBT(const wxString& host, uint32_t port, const wxString& url,
                                         const wxString& name)
{
    // The url comes before the name.
    return Send(MakeIpcRequest<IPCCMD_DOWNLOAD_SEARCHED_BT>(host, port, url, name));
}
