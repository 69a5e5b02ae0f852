#pragma once
// The program's client: one request encoder per command, each a request of its command's row
// (Common/IpcRequest.h) that Send writes in a buffer of exactly the message's size, hands to the
// connection whole and frees; the reply arrives later through the receive callback.
#include "Common/IPCClient.h"
#include "Common/IpcArg.h"
#include "Common/IpcRequest.h"

#include <wx/string.h>

#include <cstdint>
#include <span>

struct tagV3SettingInfo;

class CTrevloIpcClient : public CIPCClient {
public:
    // Every encoder returns 1 when the request was built and sent whole, 0 otherwise (nothing is
    // sent when building fails). Per-NAS requests name the NAS by host and port first.
    int AddServer(const wxString& host, uint32_t port, uint32_t secure, const wxString& user,
                  const wxString& password);
    int DelServer(const wxString& host, uint32_t port);
    int ModifyServer(const wxString& host, uint32_t port, const wxString& newHost, uint32_t newPort,
                     uint32_t secure);
    int QueryServer();
    int AddBTTask(const wxString& host, uint32_t port, const wxString& moveFolder,
                  const wxString& torrentPath, const wxString& unused, uint32_t showTorrent);
    int AddV1HttpTask(const wxString& host, uint32_t port, const wxString& url,
                      const wxString& saveTo, const wxString& user, const wxString& password);
    int ConfirmPass(const wxString& host, uint32_t port, const wxString& user,
                    const wxString& password, uint32_t savePassword);
    int EnableGMill(const wxString& host, uint32_t port, const wxString& user,
                    const wxString& password, uint32_t savePassword);
    int DelTask(const wxString& host, uint32_t port, const wxString& list, uint32_t task,
                uint32_t deleteFiles);
    // Commands 10 to 14 and 26; any other command id is refused.
    int TaskOperation(uint32_t command, const wxString& host, uint32_t port,
                      const wxString& operation, const wxString& list, uint32_t task);
    int QuerySettings(const wxString& host, uint32_t port);
    int SetV0Settings(const wxString& host, uint32_t port, const wxString& maxNum,
                      const wxString& maxDownRate, const wxString& maxUpRate,
                      const wxString& portFrom, const wxString& portTo, uint32_t upnpPortForward);
    int SetV1Settings(const wxString& host, uint32_t port, const wxString& maxNum,
                      const wxString& maxDownRate, const wxString& maxUpRate,
                      const wxString& portFrom, const wxString& portTo, uint32_t upnpPortForward,
                      uint32_t overwriteList, uint32_t encrypt, uint32_t schedule, uint32_t s1,
                      uint32_t s1StartHour, uint32_t s1StartMinute, uint32_t s1EndHour,
                      uint32_t s1EndMinute, uint32_t s2, uint32_t s2StartHour,
                      uint32_t s2StartMinute, uint32_t s2EndHour, uint32_t s2EndMinute);
    int SetV2Settings(const wxString& host, uint32_t port, const wxString& maxNum,
                      const wxString& maxDownRate, const wxString& maxUpRate,
                      const wxString& shareTime, uint32_t upnpPortForward);
    int ResetBSD(const wxString& host, uint32_t port);
    int AccessShare(const wxString& host, uint32_t port, uint32_t read, const wxString& list,
                    uint32_t task, const wxString& shareTime);
    int AccessDHT(const wxString& host, uint32_t port, uint32_t read, const wxString& list,
                  uint32_t task, uint32_t dht);
    int QueryJobFolder(const wxString& host, uint32_t port, const wxString& list, uint32_t task);
    int GetShareFolder(const wxString& host, uint32_t port);
    int TaskDiagnosis(const wxString& host, uint32_t port, const wxString& list, uint32_t task);
    int DownFeed(const wxString& host, uint32_t port, const wxString& itemUrl, uint32_t feedId);
    int QueryAccount(const wxString& host, uint32_t port);
    // `todo` is the operation word for generation 2.0 or the move folder for generation 3.0;
    // accountId 0xFFFFFFFF uses no site account.
    int AddV2HttpTask(const wxString& host, uint32_t port, const wxString& url,
                      const wxString& user, const wxString& password, const wxString& todo,
                      uint32_t accountId);
    int AddRSSFeed(const wxString& host, uint32_t port, const wxString& url, const wxString& title,
                   const wxString& keyword);
    int DelRSSFeed(const wxString& host, uint32_t port, const wxString& url, const wxString& title);
    int EditRSSFeed(const wxString& host, uint32_t port, const wxString& title,
                    std::span<const uint32_t> ids);
    int UpdateRSSFeed(const wxString& host, uint32_t port, const wxString& url,
                      const wxString& title);
    int QueryRSSManager(const wxString& host, uint32_t port);
    int AddRSSFilter(const wxString& host, uint32_t port, const wxString& name,
                     const wxString& filter, const wxString& exclusion, const wxString& urlApplied,
                     uint32_t quality, uint32_t interval, uint32_t enableEpisode,
                     const wxString& episode);
    int DelRSSFilter(const wxString& host, uint32_t port, uint32_t filterId);
    int UpdateRSSFilterName(const wxString& host, uint32_t port, uint32_t filterId,
                            const wxString& name);
    int UpdateRSSFilterSettings(const wxString& host, uint32_t port, uint32_t filterId,
                                const wxString& name, const wxString& filter,
                                const wxString& exclusion, const wxString& urlApplied,
                                uint32_t quality, uint32_t interval, uint32_t enableEpisode,
                                const wxString& episode);
    int SetGlobalSettings(const wxString& host, uint32_t port, uint32_t schedule, uint32_t s1,
                          uint32_t s1StartHour, uint32_t s1StartMinute, uint32_t s1EndHour,
                          uint32_t s1EndMinute, uint32_t s2, uint32_t s2StartHour,
                          uint32_t s2StartMinute, uint32_t s2EndHour, uint32_t s2EndMinute);
    int SetBTSettings(const wxString& host, uint32_t port, const wxString& maxNum,
                      const wxString& ratio, uint32_t moveFile, const wxString& downloadFolder,
                      const wxString& moveFileFolder, uint32_t upnpPortForward,
                      const wxString& portFrom, const wxString& portTo, const wxString& maxUpRate,
                      const wxString& maxDownRate, const wxString& torrentUploadRate,
                      const wxString& maxConn, const wxString& torrentMaxConn,
                      const wxString& torrentMaxUp, uint32_t dht, uint32_t encrypt,
                      const wxString& dhtPort);
    int SetHttpSettings(const wxString& host, uint32_t port, const wxString& maxNum,
                        uint32_t moveFile, const wxString& downloadFolder,
                        const wxString& moveFileFolder, const wxString& maxDownRate);
    int AddAccount(const wxString& host, uint32_t port, const wxString& siteHost,
                   const wxString& user, const wxString& password, uint32_t enable);
    int DelAccount(const wxString& host, uint32_t port, uint32_t accountId);
    int UpdateAccount(const wxString& host, uint32_t port, uint32_t accountId,
                      const wxString& siteHost, const wxString& user, const wxString& password,
                      uint32_t enable);
    // check 1 downloads the file, any other value skips it.
    int SetBTFileState(const wxString& host, uint32_t port, uint32_t taskId, uint32_t fileIndex,
                       uint32_t check);
    int QueryBTFiles(const wxString& host, uint32_t port, uint32_t taskId, uint32_t refresh);
    // Stamped with the tick at which it is built: the server drops a request that waited too
    // long, so the stamp must not come from an earlier moment.
    int QueryBTDetail(const wxString& host, uint32_t port, uint32_t taskId, const wxString& list);
    int RefreshServer(const wxString& host, uint32_t port);
    int RefreshAllServers();
    // The browser menu's form of QueryServer.
    int QueryServer2();
    int TrevloAppConnected();
    // The block travels byte for byte.
    int SetV3Settings(const wxString& host, uint32_t port, const tagV3SettingInfo& settings);
    int SetBTFilestateV3(const wxString& host, uint32_t port, uint32_t taskId,
                         const wxString& fileName, const wxString& checkedIndexes,
                         const wxString& uncheckedIndexes);
    int ResumeAllV3(const wxString& host, uint32_t port);
    int PauseAllV3(const wxString& host, uint32_t port, uint32_t minutes);
    int RemoveAllV3(const wxString& host, uint32_t port, uint32_t deleteData);
    int ChangePriorityV3(const wxString& host, uint32_t port, uint32_t taskId, const wxString& list,
                         const wxString& priority, uint32_t move);
    int QueryTrevloUpdate();
    int GetSearchEnginesV3(const wxString& host, uint32_t port);
    int SetSearchEnginesV3(const wxString& host, uint32_t port, const wxString& engines1,
                           const wxString& engines2);
    int DoBTSearchV3(const wxString& host, uint32_t port, const wxString& engine,
                     const wxString& word);
    int DownloadSearchedBT(const wxString& host, uint32_t port, const wxString& url,
                           const wxString& name);

    // Writes and sends any request: 1 when sent whole, 0 (nothing sent) when it is incomplete
    // or could not be written.
    int Send(const IpcRequest& request);

protected:
    // Where every built request goes; a test client overrides it to look at the bytes.
    virtual bool Transmit(const CIPCCmd& message) { return SendMessage(message); }
};
