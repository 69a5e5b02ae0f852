#pragma once
// One NAS known to the server program, as the service and the node list see it. The node owns
// what it knows of the NAS (CNodeState), how it talks to it (CNodeRequests: transports, log,
// the legacy request pattern) and the worker that polls it. IPC connection threads and the
// worker call its operations at the same time.
#include "TrevloServer/Node/NodeRequests.h"
#include "TrevloServer/Node/NodeState.h"
#include "TrevloServer/Node/NodeWorker.h"
#include "TrevloServer/Protocol30/NodeBase.h"
#include "platform/Event.h"

#include <wx/string.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class VkHttpTran;
class VkXmlParserBase;
class CFunctionNodeBaseV30;

struct TaskListReading;
class CSvrNodeBase : public INodeBase, public std::enable_shared_from_this<CSvrNodeBase> {
public:
    CSvrNodeBase();
    ~CSvrNodeBase() override;
    CSvrNodeBase(const CSvrNodeBase&) = delete;
    CSvrNodeBase& operator=(const CSvrNodeBase&) = delete;

    // ----- what the node knows of its NAS, and how it talks to it
    CNodeState& State() { return m_state; }
    const CNodeState& State() const { return m_state; }
    CNodeRequests& Requests() { return m_requests; }

    // The connection data the service and the node list ask for (see CNodeState).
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

    // ----- finding the generation, logging in, the NAS name
    int ConnectServer(const wxString& host, const wxString& user, int port,
                      const wxString& password, int secure);
    int ConnectOfflineServer();
    int QueryGathermillVersion(int* errCode);
    int CheckAuthorization(int* retry, const wxString& user, int* errCode);
    int QueryV1ServerName(int* errCode);
    int QueryV2ServerName(int* errCode);
    int QueryServerName(bool v2, int* errCode);
    // Up to four 2.0 logins, each followed by a pause, repeated while the NAS asks for a retry.
    int LoginV2(const wxString& user, int* errCode);
    // The protocol 3.0 login and name read of ConnectServer / ConnectOfflineServer.
    int ConnectProtocol30(const wxString& user, bool offline);

    // ----- the worker that polls the NAS (see CNodeWorker)
    CNodeWorker& Worker() { return m_worker; }
    int StartThread() { return m_worker.StartThread(); }
    int StopThread(bool wait) { return m_worker.StopThread(wait); }
    bool IsThreadRunning() const { return m_worker.IsThreadRunning(); }
    uint64_t RequestRefresh() { return m_worker.RequestRefresh(); }
    int WaitRefreshDone(uint64_t ticket) { return m_worker.WaitRefreshDone(ticket); }
    void OpenGateForState() { m_worker.OpenGateForState(); }

    // The poll cycle of each generation, after the generation query; the node result of the
    // last step.
    int RunCycleV1();
    int RunCycleV2();
    int RunCycleV30();

    // ----- the configuration (generations 0.0 to 2.0)
    // `stored` tells whether a reply was taken into the cache (an empty or unreadable body
    // still gives 9 but stores nothing).
    int QueryV1Configuration(int* errCode, bool* stored = nullptr);
    int QueryConfiguration(int* errCode, bool* stored = nullptr);

    // ----- task lists of generations 0.0 to 2.0
    // Each reads one list from the NAS and, when the NAS answered, replaces the cached list
    // (records that did not change are left as they are). Node results; the 2.0 queries store
    // the NAS's error code in *errCode (when given) when the reply reports failure.
    int QueryRunDLList();
    int QueryPauseDLList();
    int QueryFinishDLList();
    int QueryHttpDownloadList(int* errCode);
    int QueryDownloadingHttpCount(int* errCode);
    int QueryAllBTList(int* errCode);
    int QueryDownloadingBTList(int* errCode);
    int QueryCompletedBTList(int* errCode);
    int QueryActiveBTList(int* errCode);
    int QueryInactiveBTList(int* errCode);

    // ----- poll steps: save folder and RSS feed list
    // Generations 0.0 to 1.0: the NAS's default share folder into m_strShareFolder ("Pelnor"
    // and NODE_RESULT_OPERATION_FAILED when the reply names none).
    int QueryHttpSaveFolder();
    // Generation 2.0: the feed list into m_RSSInfoArray. NODE_RESULT_OK whenever the NAS
    // answered with a status line, also when the answer was a failure (logged; the cache is
    // kept); a failed head leaves its Errcode in *err. *reason, when given, receives the
    // verdict on the answer: 9, 5 (HTTP 401 or NAS code 903), 6 or 7.
    int QueryRSSList(int* err, int* reason = nullptr);

    // ----- protocol 3.0
    // Makes the node's 3.0 endpoint on first need; for "3.0" true (false only when it cannot be
    // made), for any other version text false. Once made, the endpoint is kept for the node's
    // life: other threads may be running its exchanges.
    bool EnsureFunctionNode(NasGeneration generation);
    // The endpoint, made when missing; null only when it cannot be made. It stays valid for the
    // node's life.
    CFunctionNodeBaseV30* FunctionNodeV30();
    // The end of every 3.0 node operation: runs the command; 9 on success, 6 when the command
    // refused its values before sending, else 7; failures log the failure text (an HTTP 401 also
    // empties the endpoint's session id, so the next poll cycle logs in again).
    int RunV30Operation(class TrevloFunction& command, const wxString& failureText);
    // The task-wide operations (9 or 7).
    int ResumeAllV3();
    // 0 minutes pauses until a resume.
    int PauseAllV3(uint32_t minutes);
    // The type text "HTTP" names an HTTP task, any other a BitTorrent task.
    int ChangePriorityV3(uint32_t taskId, const wxString& type, const wxString& priority,
                         int32_t move);
    // Removes the completed tasks, with their data when the flag is not 0.
    int RemoveAllV3(uint32_t deleteData);

    // ----- adding tasks (torrent uploads, links, RSS items)
    // Uploads a local torrent file. Generation 3.0 also passes the move folder and the
    // show-torrent flag and fills `files` with the torrent's name and files; the older
    // generations store the NAS's error code in *errCode when it reports failure.
    int AddBTTask(const wxString& torrentPath, const wxString& moveFolder, uint32_t showTorrent,
                  server::CBTFileInfoArray& files, int* errCode);
    int AddV1BTTask(const wxString& torrentPath, int* errCode);
    int AddV2BTTask(const wxString& torrentPath, int* errCode);
    int AddV3BTTask(server::CBTFileInfoArray& files, const wxString& torrentPath,
                    const wxString& moveFolder, uint32_t showTorrent);
    // A link as a task on generations 0.0 to 1.0 (else 6).
    int AddLegacyHttpTask(const wxString& url, const wxString& saveFolder, const wxString& user,
                          const wxString& password, int* errCode);
    int AddV1HttpTask(const wxString& url, const wxString& saveFolder, const wxString& user,
                      const wxString& password, int* errCode);
    // A link as a task on generations 2.0 (the "todo" kind in `operation`) and 3.0 (the move
    // folder in `operation`); else 6. accountId -1: no site account.
    int AddHttpTask(const wxString& url, const wxString& user, const wxString& password,
                    const wxString& operation, int32_t accountId, int* errCode,
                    wxString& errorText);
    int AddV2HttpTask(const wxString& url, const wxString& user, const wxString& password,
                      const wxString& operation, int32_t accountId, int* errCode);
    int AddV3HttpTask(const wxString& url, const wxString& user, const wxString& password,
                      const wxString& moveFolder, int32_t accountId, int* errCode,
                      wxString& errorText);
    // Why a task of a 0.0-1.0 list failed: the NAS's text, or the failure line, in `text`.
    int QueryTaskDiagnosis(const wxString& status, int32_t taskIndex, wxString& text);
    // The enclosure of one feed item as a task: the CGI form (every generation but 3.0; the
    // failure line goes to `message`) and the 3.0 command.
    int DownloadFeed(const wxString& link, int32_t feedId, wxString& message, int* errCode);
    int DownloadFeedV3(const wxString& link, int32_t feedId);

    // ----- deleting and controlling one task
    // `listOrType`: the list status of generations 0.0 to 1.0, the task type of 2.0 and 3.0;
    // `taskNumber`: the index in that list (0.0-1.0) or the task id.
    int DelTask(const wxString& listOrType, int32_t taskNumber, uint32_t deleteFile, int* errCode);
    int DeleteV1Task(const wxString& status, int32_t taskIndex, uint32_t deleteFile, int* errCode);
    int DeleteV2Task(const wxString& type, int32_t taskId, uint32_t deleteFile, int* errCode);
    int DeleteV3Task(const wxString& type, int32_t taskId, uint32_t deleteFile);
    // False for a verb the node's generation has no request for (stop, up and down on 3.0):
    // OperationTask refuses it with 6 without sending anything.
    bool HasTaskOperation(const wxString& verb) const;
    // The verbs "restart", "pause", "stop", "up", "down", "resume".
    int OperationTask(const wxString& verb, const wxString& listOrType, int32_t taskNumber,
                      int* errCode);
    int OperationV1Task(const wxString& verb, const wxString& status, int32_t taskIndex,
                        int* errCode);
    int OperationV2Task(const wxString& verb, const wxString& type, int32_t taskId, int* errCode);
    int OperationV3Task(const wxString& verb, const wxString& type, int32_t taskId);

    // ----- switching the download service on (opens the service gate on success)
    int EnableGMill(const wxString& user, const wxString& password, int* errCode);
    int EnableGathermillV1(int* errCode);
    int EnableV2Gathermill(int* errCode);
    int EnableV3Gathermill(int* errCode);
    // One enabling request; a confirmed success opens the service gate.
    int EnableWith(const LegacyRequest& request, int* errCode, bool code903IsAuth, bool docRoot,
                   bool* refused);

    // ----- torrent files and details, cached per task in m_TaskInfoArray's file lists
    // The task's files (2.0) or its details and files (3.0); else 6.
    int QueryBTFiles(int32_t taskId, int* errCode);
    // Generation 2.0 only.
    int QueryBTFile(int32_t taskId, int* errCode);
    int QueryBTTaskDetail(int32_t taskId, int* errCode);
    int SetBTFileState(int32_t taskId, int32_t fileIndex, uint32_t checked, int* errCode);
    // Details and files: 2.0 both queries, 3.0 the task info ("HTTP" reads an HTTP task).
    int QueryTaskDetail(int32_t taskId, const wxString& type, int* errCode);
    // The comma-separated file indexes to download and to skip.
    int SetBTFileStateV3(int32_t taskId, const wxString& fileName, const wxString& checked,
                         const wxString& unchecked);

    // ----- settings of every generation (block: settings)
    // The download schedule as the clients send it (argument keys 20 to 30, in this order).
    struct ScheduleSetting {
        uint32_t schedule = 0;
        uint32_t s1 = 0;
        uint32_t s1StartHour = 0;
        uint32_t s1StartMin = 0;
        uint32_t s1EndHour = 0;
        uint32_t s1EndMin = 0;
        uint32_t s2 = 0;
        uint32_t s2StartHour = 0;
        uint32_t s2StartMin = 0;
        uint32_t s2EndHour = 0;
        uint32_t s2EndMin = 0;
    };
    // The BitTorrent section of a generation 2.0 NAS (argument keys in brackets). The texts
    // are sent as typed, percent-encoded; the ratio is sent as a number with two decimals.
    struct V2BTSetting {
        wxString maxNum;              // 11
        wxString ratio;               // 35
        uint32_t moveFile = 0;        // 36
        wxString dlFolder;            // 37
        wxString moveFolder;          // 38
        uint32_t upnpPortForward = 0; // 15
        wxString portFrom;            // 16
        wxString portTo;              // 17
        wxString maxUpRate;           // 13
        wxString maxDownRate;         // 12
        wxString torrentUploadRate;   // 48
        wxString maxConn;             // 39
        wxString torrentMaxConn;      // 40
        wxString torrentMaxUp;        // 41
        uint32_t dht = 0;             // 32
        uint32_t encrypt = 0;         // 19
        wxString dhtPort;             // 42
    };
    // Generations 0.0 to 1.0: reads the configuration and copies the 96-byte settings record
    // (tagV1SettingInfo) into `block` under the node lock; a failed read still hands out what
    // the cache holds, with the failure. 2.0: reads the configuration, `block` empty. Any other
    // generation: NODE_RESULT_REQUEST_FAILED, nothing sent, `block` empty. A NAS answer that
    // could not be read is a failure (7), not success with the old record.
    int QuerySettings(std::vector<uint8_t>& block, int* errCode);
    // The writes of generations 0.0, 0.5 and 1.0 (each only for its own generation, else 6 and
    // nothing sent). Number texts are read by their leading integer ("25 x" is 25, "" is 0).
    // 9 only when the NAS confirmed the write; a refusal stores its code in *errCode (7).
    int SetV0Settings(const wxString& maxNum, const wxString& maxDownRate,
                      const wxString& maxUpRate, const wxString& portFrom, const wxString& portTo,
                      uint32_t upnpPortForward, int* errCode);
    int SetV05Settings(const wxString& maxNum, const wxString& maxDownRate,
                       const wxString& maxUpRate, const wxString& shareTime,
                       uint32_t upnpPortForward, int* errCode);
    int SetV1Settings(const wxString& maxNum, const wxString& maxDownRate,
                      const wxString& maxUpRate, const wxString& portFrom, const wxString& portTo,
                      uint32_t upnpPortForward, uint32_t overwriteList, uint32_t encrypt,
                      const ScheduleSetting& schedule, int* errCode);
    // Generation 3.0: the whole block as one setConf command, whatever generation the node
    // has; 9 or 7.
    int SetPreference3(const tagV3SettingInfo& settings);
    // Generation 2.0, one section each (else 6 and nothing sent); 9, 5 (HTTP 401), 6 or 7 with
    // the NAS's code in *errCode.
    int SetGlobalSetting(const ScheduleSetting& schedule, int* errCode);
    int SetBTSetting(const V2BTSetting& settings, int* errCode);
    int SetHttpSetting(const wxString& maxNum, uint32_t moveFile, const wxString& dlFolder,
                       const wxString& moveFolder, const wxString& maxDownRate, int* errCode);
    // (end block: settings)

    // ----- share time, DHT, reset, folders (block: folders)
    // The reset and the share-time and DHT operations serve generations 0.0 to 1.0; a list name
    // other than "run", "pause" or "finish" is refused with 6 before anything is sent. A write
    // counts only when the NAS confirmed it (else 7); *errCode receives the NAS's code when its
    // reply reports failure.
    int ResetBTD(int* errCode);
    // Selector 1 reads the value into the in/out argument; any other selector sends it.
    int AccessShareTime(uint32_t selector, const wxString& listName, int32_t taskIndex,
                        wxString& shareTime, int* errCode);
    int AccessDHT(uint32_t selector, const wxString& listName, int32_t taskIndex, uint32_t& dht,
                  int* errCode);
    // The folder on the NAS that holds a task's files, on every generation: `type` is the list
    // name on 0.0-1.0, "bt" or "http_ftp" on 2.0, "HTTP" (else a torrent) on 3.0. The folder is
    // text for the client only; nothing here opens it.
    int QueryJobFolder(const wxString& type, int32_t taskId, wxString& folder);
    int QueryV1JobFolderPath(const wxString& listName, int32_t taskIndex, wxString& folder);
    int QueryV3JobFolderPath(wxString& folder, const wxString& type, int32_t taskId);
    // The NAS's share folders, appended to `folders` on success (3.0 replaces the list); a
    // failure leaves the list as it was.
    int GetShareFolder(std::vector<wxString>& folders, int* errCode);
    int GetV1ShareFolder(std::vector<wxString>& folders, int* errCode);
    int GetV2ShareFolder(std::vector<wxString>& folders, int* errCode);
    int GetV3ShareFolder(std::vector<wxString>& folders);
    // (end block: folders)

    // ----- site accounts and torrent search (block: accounts-search)
    // The site account list into m_AccountInfoArray: "2.0" QueryAllAccounts, "3.0"
    // QueryAllAccountsV3, any other generation 6 without a request. A read that fails (also an
    // unreadable reply or a stop) keeps the cache as it was and gives 7 (5 for a 2.0 NAS error
    // 903 or HTTP 401); a 2.0 failed head leaves its Errcode in *errCode.
    int QueryAccount(int* errCode);
    int QueryAllAccounts(int* errCode);
    int QueryAllAccountsV3();
    // The account writes: "3.0" runs the V3 form, "2.0" the CGI request, any other generation
    // gives 6 without a request. A write the NAS did not confirm gives 7; a 2.0 failed head
    // leaves its Errcode in *errCode. `enable` goes to a 2.0 NAS as its value, to 3.0 as 0/1.
    int AddHttpAccount(const wxString& host, const wxString& user, const wxString& password,
                       uint32_t enable, int* errCode);
    int DeleteHttpAccount(int32_t accountId, int* errCode);
    int UpdateHttpAccount(int32_t accountId, const wxString& host, const wxString& user,
                          const wxString& password, uint32_t enable, int* errCode);
    int AddHttpAccountV3(const wxString& host, const wxString& user, const wxString& password,
                         uint32_t enable);
    int DeleteHttpAccountV3(int32_t accountId);
    int UpdateHttpAccountV3(int32_t accountId, const wxString& host, const wxString& user,
                            const wxString& password, uint32_t enable);
    // Torrent search, always through the 3.0 endpoint: 9, 7 on any failure, 6 when the request
    // was refused before sending. The two list reads replace m_BTSearchEngineArray and the
    // search results of m_TaskInfoArray only when the whole reply was read; otherwise the list
    // keeps what it held.
    int GetSearchEnginesV3();
    // The client's runs "checkedName=NAME&..." and "uncheckedName=NAME&...".
    int SetSearchEnginesV3(const wxString& enabled, const wxString& disabled);
    int DoBTSearchV3(const wxString& engine, const wxString& keyword);
    int DownloadSearchedBT(const wxString& url);
    // (end block: accounts-search)

    // ----- RSS feeds and download filters (block: rss)
    // Feeds: generation 2.0 CGI forms (the NAS's error code goes to *err when it refuses) and the
    // 3.0 commands. The dispatchers answer 6 for any other generation without a request. A
    // change counts only when the NAS confirmed it (an empty or unreadable answer gives 7);
    // nothing is cached: the next poll cycle reads the changed list.
    int AddRSSFeed(const wxString& url, const wxString& title, const wxString& keyword, int* err);
    int AddFeed(const wxString& url, const wxString& title, const wxString& keyword, int* err);
    // The keyword does not exist for a 3.0 feed.
    int AddFeedV3(const wxString& url, const wxString& title);
    int DeleteFeed(const wxString& url, const wxString& title, int* err);
    // The NAS finds the feed by its address alone.
    int DeleteFeedV3(const wxString& url, const wxString& title);
    // Gives the feeds of these ids a new title.
    int EditRSSFeed(const std::vector<int32_t>& ids, const wxString& title, int* err);
    int EditFeed(const std::vector<int32_t>& ids, const wxString& title, int* err);
    int EditFeedV3(const std::vector<int32_t>& ids, const wxString& title);
    int UpdateFeed(const wxString& url, const wxString& title, int* err);
    int UpdateFeedV3(const wxString& url, const wxString& title);

    // Download filters. The list read replaces m_RSSDownloaderInfoArray only when the NAS
    // answered with a readable list: any failure keeps the cache and is reported (2.0: 5 for
    // HTTP 401 or NAS code 903, 6 for a failed request step, 7 otherwise; 3.0: 7).
    int QueryRSSManager(int* err);
    int QueryRSSDownloaderList(int* err);
    int QueryRSSDownloaderListV3();
    // Quality, interval (hours) and the episode switch as the client sent them.
    int AddRSSFilter(const wxString& name, const wxString& filter, const wxString& exclusion,
                     const wxString& feedUrl, uint32_t quality, uint32_t interval,
                     uint32_t enableEpisode, const wxString& episode, int* err);
    int AddRSSJobItem(const wxString& name, const wxString& filter, const wxString& exclusion,
                      const wxString& feedUrl, uint32_t quality, uint32_t interval,
                      uint32_t enableEpisode, const wxString& episode, int* err);
    int AddRSSJobItemV3(const wxString& name, const wxString& filter, const wxString& exclusion,
                        const wxString& feedUrl, uint32_t quality, uint32_t interval,
                        uint32_t enableEpisode, const wxString& episode);
    int DeleteRSSJobItem(int32_t id, int* err);
    int DeleteRSSJobItemV3(int32_t id);
    int UpdateRSSFilterSettings(int32_t id, const wxString& name, const wxString& filter,
                                const wxString& exclusion, const wxString& feedUrl,
                                uint32_t quality, uint32_t interval, uint32_t enableEpisode,
                                const wxString& episode, int* err);
    int UpdateRSSJobItemSetting(int32_t id, const wxString& name, const wxString& filter,
                                const wxString& exclusion, const wxString& feedUrl,
                                uint32_t quality, uint32_t interval, uint32_t enableEpisode,
                                const wxString& episode, int* err);
    int UpdateRSSJobItemSettingV3(int32_t id, const wxString& name, const wxString& filter,
                                  const wxString& exclusion, const wxString& feedUrl,
                                  uint32_t quality, uint32_t interval, uint32_t enableEpisode,
                                  const wxString& episode);
    // Generation 2.0 only (CSvrNodeBaseArray::UpdateRSSFilterName checks the generation).
    int UpdateRSSJobItemName(int32_t id, const wxString& name, int* err);
    // (end block: rss)

    CNodeState m_state;
    CNodeRequests m_requests{m_state};
    std::unique_ptr<CFunctionNodeBaseV30> m_pFunctionNode;

private:
    // What the worker last read into each generation 3.0 task list: the reply's digest, the
    // list's own change count right after the read, the pause-all time the reply carried, the
    // number of file lists the all list left, and the reading itself. While the count stands
    // the list holds exactly that reading: a reply with the same digest is not read again, and
    // of a new reply only the elements that differ from the kept reading are written. The spare
    // reading is the one before, kept for its buffers. Worker thread only.
    struct KeptTaskList {
        std::array<uint8_t, 32> digest{};
        uint64_t changes = 0;
        int32_t pauseAllTime = 0;
        int fileLists = 0;
        bool valid = false;
        std::shared_ptr<TaskListReading> reading, spare;
    };
    KeptTaskList m_KeptTaskLists[kBTListTypeCount];

    // Last: made after, and ended before, everything its thread uses.
    CNodeWorker m_worker{*this};

};
