#pragma once
// One NAS known to the server program, as the service and the node list see it. The node owns
// what it knows of the NAS (CNodeState), how it talks to it (CNodeRequests: transports, log, the
// legacy request pattern), one protocol object per generation (Protocol/) and the worker that
// polls it (CNodeWorker). IPC connection threads and the worker call its operations at the same
// time; each operation runs on the protocol object of the generation the node found.
#include "TrevloServer/Node/NodeRequests.h"
#include "TrevloServer/Node/NodeState.h"
#include "TrevloServer/Node/NodeWorker.h"
#include "TrevloServer/Node/Protocol/NodeProtocol.h"
#include "TrevloServer/Node/Protocol/NodeProtocolLegacy.h"
#include "TrevloServer/Node/Protocol/NodeProtocolV20.h"
#include "TrevloServer/Node/Protocol/NodeProtocolV30.h"
#include "TrevloServer/Protocol30/NodeBase.h"

#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CSvrNodeBase : public INodeBase,
                     public INodeWorkerHost,
                     public std::enable_shared_from_this<CSvrNodeBase> {
public:
    CSvrNodeBase();
    ~CSvrNodeBase() override;
    CSvrNodeBase(const CSvrNodeBase&) = delete;
    CSvrNodeBase& operator=(const CSvrNodeBase&) = delete;

    // ----- the parts of the node
    CNodeState& State() { return m_state; }
    const CNodeState& State() const { return m_state; }
    CNodeRequests& Requests() { return m_requests; }
    CNodeWorker& Worker() { return m_worker; }
    // The protocol object of the node's generation; for a generation not known (yet), the base
    // object, which refuses every operation. This is the one place the generation picks the
    // form of an operation.
    CNodeProtocol& Protocol();

    // ----- what the worker asks of its node
    std::shared_ptr<void> KeepAlive() override { return weak_from_this().lock(); }
    CFunctionNodeBaseV30* V30Endpoint() override { return m_v30.Endpoint(); }
    // The generation the last query found picks the poll sequence, not whether the node has a
    // 3.0 endpoint: the 3.0-only commands (the task-wide ones, search, the whole settings write)
    // make the endpoint on a node of any generation, and it stays for the node's life, also
    // when the NAS later reports another generation.
    int PollCycle() override { return Protocol().PollCycle(); }
    // Each generation's own object, for the node's parts and the tests of one generation; the
    // service reaches every operation through the node's own methods below.
    CNodeProtocolLegacy& Legacy() { return m_legacy; }
    CNodeProtocolV20& V20() { return m_v20; }
    CNodeProtocolV30& V30() { return m_v30; }

    // ----- connection data (see CNodeState)
    wxString GetServerName() const { return m_state.GetServerName(); }
    void SetHost(const wxString& host) { m_state.SetHost(host); }
    void SetConnectionInfo(const wxString& host, const wxString& user, const wxString& password,
                           int port, int secure)
    {
        m_state.SetConnectionInfo(host, user, password, port, secure);
    }
    wxString GetHost() const { return m_state.GetHost(); }
    int GetPort() const { return m_state.GetPort(); }
    bool IsSecure() const { return m_state.IsSecure(); }
    wxString GetVersion() const { return m_state.GetVersion(); }
    void SetVersion(const wxString& version) { m_state.SetVersion(version); }
    NasGeneration Generation() const { return m_state.Generation(); }
    int GetState() const { return m_state.GetState(); }
    void SetState(int state) { m_state.SetState(state); }
    std::string GetNasHost() const { return m_state.WireHost(); }
    uint16_t GetNasPort() const { return m_state.WirePort(); }

    // The node log and the certificate pins its transports check against.
    void SetLogCallback(NodeLogFn fn, void* context) { m_requests.SetLogCallback(fn, context); }
    void CopyLogCallback(const CSvrNodeBase& other)
    {
        m_requests.CopyLogCallback(other.m_requests);
    }
    void SetCertPinStore(std::shared_ptr<ICertPinStore> store)
    {
        m_requests.SetCertPinStore(std::move(store));
    }
    ICertPinStore& GetCertPinStore() { return m_requests.GetCertPinStore(); }

    // ----- finding the generation and connecting
    // Stores the connection data, asks the NAS for its generation and logs in the way of that
    // generation; the node result of the last step.
    int ConnectServer(const wxString& host, const wxString& user, int port,
                      const wxString& password, int secure);
    // The worker's connection to a NAS added while it was away, with the data stored.
    int ConnectOfflineServer() override;
    // The generation query (cfg.cgi getgmver): the version text into the state;
    // NODE_RESULT_NOT_FOUND when the NAS has no such program (a 3.0 NAS).
    int QueryGathermillVersion(int* errCode) override;

    // ----- the worker that polls the NAS (see CNodeWorker)
    int StartThread() { return m_worker.StartThread(); }
    int StopThread(bool wait, uint32_t waitMs = CNodeWorker::kStopWaitMs)
    {
        return m_worker.StopThread(wait, waitMs);
    }
    bool IsThreadRunning() const { return m_worker.IsThreadRunning(); }
    uint64_t RequestRefresh() { return m_worker.RequestRefresh(); }
    int WaitRefreshDone(uint64_t ticket) { return m_worker.WaitRefreshDone(ticket); }
    void OpenGateForState() { m_worker.OpenGateForState(); }
    void OpenGateForRefresh() { m_worker.OpenGateForRefresh(); }

    // ----- the operations every generation has, each on Protocol() (see CNodeProtocol)
    int EnableGMill(const wxString& user, const wxString& password, int* errCode)
    {
        return Protocol().EnableService(user, password, errCode);
    }
    int AddBTTask(const wxString& torrentPath, const wxString& moveFolder, uint32_t showTorrent,
                  server::CBTFileInfoArray& files, int* errCode)
    {
        return Protocol().AddBTTask(torrentPath, moveFolder, showTorrent, files, errCode);
    }
    int AddHttpTask(const wxString& url, const wxString& user, const wxString& password,
                    const wxString& operation, int32_t accountId, int* errCode, wxString& errorText)
    {
        return Protocol().AddHttpTask(url, user, password, operation, accountId, errCode,
                                      errorText);
    }
    int DownloadFeed(const wxString& link, int32_t feedId, wxString& message, int* errCode)
    {
        return Protocol().DownloadFeed(link, feedId, message, errCode);
    }
    int DelTask(TaskListWord listOrType, int32_t taskNumber, uint32_t deleteFile, int* errCode)
    {
        return Protocol().DelTask(listOrType, taskNumber, deleteFile, errCode);
    }
    bool HasTaskOperation(IpcTaskVerb verb) { return Protocol().HasTaskOperation(verb); }
    int OperationTask(IpcTaskVerb verb, TaskListWord listOrType, int32_t taskNumber, int* errCode)
    {
        return Protocol().OperationTask(verb, listOrType, taskNumber, errCode);
    }
    int QueryBTFiles(int32_t taskId, int* errCode)
    {
        return Protocol().QueryBTFiles(taskId, errCode);
    }
    int QueryTaskDetail(int32_t taskId, TaskListWord type, int* errCode)
    {
        return Protocol().QueryTaskDetail(taskId, type, errCode);
    }
    int QuerySettings(std::vector<uint8_t>& block, int* errCode)
    {
        return Protocol().QuerySettings(block, errCode);
    }
    int QueryJobFolder(TaskListWord type, int32_t taskId, wxString& folder)
    {
        return Protocol().QueryJobFolder(type, taskId, folder);
    }
    int GetShareFolder(std::vector<wxString>& folders, int* errCode)
    {
        return Protocol().GetShareFolder(folders, errCode);
    }
    int QueryAccount(int* errCode) { return Protocol().QueryAccount(errCode); }
    int AddHttpAccount(const SiteAccountValues& account, int* errCode)
    {
        return Protocol().AddHttpAccount(account, errCode);
    }
    int DeleteHttpAccount(int32_t accountId, int* errCode)
    {
        return Protocol().DeleteHttpAccount(accountId, errCode);
    }
    int UpdateHttpAccount(int32_t accountId, const SiteAccountValues& account, int* errCode)
    {
        return Protocol().UpdateHttpAccount(accountId, account, errCode);
    }
    int AddRSSFeed(const wxString& url, const wxString& title, const wxString& keyword, int* err)
    {
        return Protocol().AddRSSFeed(url, title, keyword, err);
    }
    int DeleteFeed(const wxString& url, const wxString& title, int* err)
    {
        return Protocol().DeleteFeed(url, title, err);
    }
    int EditRSSFeed(const std::vector<int32_t>& ids, const wxString& title, int* err)
    {
        return Protocol().EditRSSFeed(ids, title, err);
    }
    int UpdateFeed(const wxString& url, const wxString& title, int* err)
    {
        return Protocol().UpdateFeed(url, title, err);
    }
    int QueryRSSManager(int* err) { return Protocol().QueryRSSManager(err); }
    int AddRSSFilter(const RssJobValues& job, int* err)
    {
        return Protocol().AddRSSFilter(job, err);
    }
    int DeleteRSSFilter(int32_t id, int* err) { return Protocol().DeleteRSSFilter(id, err); }
    int UpdateRSSFilterSettings(int32_t id, const RssJobValues& job, int* err)
    {
        return Protocol().UpdateRSSFilterSettings(id, job, err);
    }
    int UpdateRSSFilterName(int32_t id, const wxString& name, int* err)
    {
        return Protocol().UpdateRSSFilterName(id, name, err);
    }

    // ----- the operations of one generation, on Protocol(): every other generation refuses
    // them with 6 and sends nothing (see CNodeProtocol)
    using BTSetting = CNodeProtocol::BTSetting;
    int AddV1HttpTask(const wxString& url, const wxString& saveFolder, const wxString& user,
                      const wxString& password, int* errCode)
    {
        return Protocol().AddV1HttpTask(url, saveFolder, user, password, errCode);
    }
    int ResetBTD(int* errCode) { return Protocol().ResetBTD(errCode); }
    int SetV0Settings(const wxString& maxNum, const wxString& maxDownRate,
                      const wxString& maxUpRate, const wxString& portFrom, const wxString& portTo,
                      uint32_t upnpPortForward, int* errCode)
    {
        return Protocol().SetV0Settings(maxNum, maxDownRate, maxUpRate, portFrom, portTo,
                                        upnpPortForward, errCode);
    }
    int SetV05Settings(const wxString& maxNum, const wxString& maxDownRate,
                       const wxString& maxUpRate, const wxString& shareTime,
                       uint32_t upnpPortForward, int* errCode)
    {
        return Protocol().SetV05Settings(maxNum, maxDownRate, maxUpRate, shareTime, upnpPortForward,
                                         errCode);
    }
    int SetV1Settings(const wxString& maxNum, const wxString& maxDownRate,
                      const wxString& maxUpRate, const wxString& portFrom, const wxString& portTo,
                      uint32_t upnpPortForward, uint32_t overwriteList, uint32_t encrypt,
                      const ScheduleSetting& schedule, int* errCode)
    {
        return Protocol().SetV1Settings(maxNum, maxDownRate, maxUpRate, portFrom, portTo,
                                        upnpPortForward, overwriteList, encrypt, schedule, errCode);
    }
    int SetGlobalSetting(const ScheduleSetting& schedule, int* errCode)
    {
        return Protocol().SetGlobalSetting(schedule, errCode);
    }
    int SetBTSetting(const BTSetting& settings, int* errCode)
    {
        return Protocol().SetBTSetting(settings, errCode);
    }
    int SetHttpSetting(const wxString& maxNum, uint32_t moveFile, const wxString& dlFolder,
                       const wxString& moveFolder, const wxString& maxDownRate, int* errCode)
    {
        return Protocol().SetHttpSetting(maxNum, moveFile, dlFolder, moveFolder, maxDownRate,
                                         errCode);
    }
    int SetBTFileState(int32_t taskId, int32_t fileIndex, uint32_t checked, int* errCode)
    {
        return Protocol().SetBTFileState(taskId, fileIndex, checked, errCode);
    }

    // ----- requests of generations 0.0 to 1.0 that go out whatever generation the node found
    // (see CNodeProtocolLegacy)
    int QueryTaskDiagnosis(TaskListWord status, int32_t taskIndex, wxString& text)
    {
        return m_legacy.QueryTaskDiagnosis(status, taskIndex, text);
    }
    int AccessShareTime(uint32_t selector, TaskListWord listName, int32_t taskIndex,
                        wxString& shareTime, int* errCode)
    {
        return m_legacy.AccessShareTime(selector, listName, taskIndex, shareTime, errCode);
    }
    int AccessDHT(uint32_t selector, TaskListWord listName, int32_t taskIndex, uint32_t& dht,
                  int* errCode)
    {
        return m_legacy.AccessDHT(selector, listName, taskIndex, dht, errCode);
    }

    // ----- the 3.0 commands that go out whatever generation the node found: the tasks at once,
    // priorities, a torrent's file list, the whole settings block and torrent search (see
    // CNodeProtocolV30)
    int ResumeAll() { return m_v30.ResumeAll(); }
    int PauseAll(uint32_t minutes) { return m_v30.PauseAll(minutes); }
    int RemoveAll(uint32_t deleteData) { return m_v30.RemoveAll(deleteData); }
    int ChangePriority(uint32_t taskId, TaskListWord type, const wxString& priority, int32_t move)
    {
        return m_v30.ChangePriority(taskId, type, priority, move);
    }
    int SetBTFileList(int32_t taskId, const wxString& fileName, const wxString& checked,
                      const wxString& unchecked)
    {
        return m_v30.SetBTFileList(taskId, fileName, checked, unchecked);
    }
    int SetPreference(const tagV3SettingInfo& settings) { return m_v30.SetPreference(settings); }
    int GetSearchEngines() { return m_v30.GetSearchEngines(); }
    int SetSearchEngines(const wxString& enabled, const wxString& disabled)
    {
        return m_v30.SetSearchEngines(enabled, disabled);
    }
    int DoBTSearch(const wxString& engine, const wxString& keyword)
    {
        return m_v30.DoBTSearch(engine, keyword);
    }
    int DownloadSearchedBT(const wxString& url) { return m_v30.DownloadSearchedBT(url); }

private:
    CNodeState m_state;
    CNodeRequests m_requests{m_state};
    CNodeProtocol m_unknown{m_state, m_requests, m_worker};
    CNodeProtocolLegacy m_legacy{m_state, m_requests, m_worker};
    CNodeProtocolV20 m_v20{m_state, m_requests, m_worker};
    CNodeProtocolV30 m_v30{m_state, m_requests, m_worker};
    // Last: made after, and ended before, everything its thread uses.
    CNodeWorker m_worker{*this, m_state, m_requests};
};
