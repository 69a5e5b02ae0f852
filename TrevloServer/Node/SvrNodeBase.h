#pragma once
// One NAS known to the server program: where it is and how to log in, the protocol generation
// found on it, the state shown to the clients, the lists and settings read from it, the live
// transports of its requests and the worker that polls it. Every NAS operation is a method of
// the node; IPC connection threads and the worker call them at the same time.
//
// Locks: m_csNode guards the texts, the credentials, the generation and the caches while they
// are replaced or read as a whole; it is recursive because reading the cache for a reply and
// storing a reply nest. It is never held across a network wait. The transport list has a lock
// of its own (CTransportList).
#include "Common/AccountInfoArray.h"
#include "Common/BTSearchEngineArray.h"
#include "Common/NasGeneration.h"
#include "Common/RSSDownloaderInfoArray.h"
#include "TrevloServer/Node/NodeRecordCache.h"
#include "TrevloServer/Protocol30/NodeBase.h"
#include "TrevloServer/Records/KeptReplyDigests.h"
#include "TrevloServer/Records/NodeResult.h"
#include "TrevloServer/Records/ServerTaskInfoArray.h"
#include "TrevloServer/Transport/NasTransportOwner.h"
#include "TrevloServer/Transport/TransportList.h"
#include "TrevloServer/Xml/ConfigurationXml.h"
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

// Writes one finished node log line ("[host:port] text") to the server's log.
using NodeLogFn = void (*)(void* context, const wxString& line);

// The steps of the poll cycle, as m_dwLastFailedStep names them.
enum PollStep : uint32_t {
    POLL_STEP_NONE = 0,
    POLL_STEP_TASK_LISTS = 1,
    POLL_STEP_RSS_FEEDS = 2,
    POLL_STEP_SERVER_NAME = 3,
    POLL_STEP_VERSION = 4,
    POLL_STEP_CONFIGURATION = 5,
    POLL_STEP_SAVE_FOLDER = 6,
};

// One request of generations 0.0 to 2.0, as the request pattern sends it.
struct LegacyRequest {
    // "CSvrNodeBase::QueryV1Configuration": the start of every log line of the request.
    wxString opName;
    // The CGI program below "/cgi-bin/Pelnor/" and its query (already encoded); or, for the
    // few programs elsewhere, the whole path.
    std::string cgi;
    std::string query;
    std::string postPath;
    // Which authorization line goes with the request.
    enum class Auth { ByGeneration, Basic, None } auth = Auth::ByGeneration;
    // 404 is an answer of its own (the generation query), not a failed request.
    bool allow404 = false;
    // Appended to every log line of the request.
    const char* logSuffix = "";
    // "Trevlo" for the operations that add, delete and control tasks or enable the service,
    // "Trevlo2" for all others.
    const char* userAgent = "Trevlo2";
    // POST: the content type and body; GET when the content type is empty.
    std::string contentType;
    std::string body;
    // Most operations log the not-OK status with two blanks after the colon, some with one.
    bool twoBlanksBeforeStatus = true;
};

struct TaskListReading;
class CSvrNodeBase : public INodeBase,
                     public INasTransportOwner,
                     public std::enable_shared_from_this<CSvrNodeBase> {
public:
    static constexpr uint32_t kPollPeriodMs = 2000;
    static constexpr int kConnectBudgetMs = 10000;
    static constexpr int kSendBudgetMs = 10000;
    static constexpr int kReadBudgetMs = 30000;

    CSvrNodeBase();
    ~CSvrNodeBase() override;
    CSvrNodeBase(const CSvrNodeBase&) = delete;
    CSvrNodeBase& operator=(const CSvrNodeBase&) = delete;

    // ----- connection data
    void GetServerName(wxString& name) const;
    wxString GetServerName() const;
    void SetHost(const wxString& host);
    void SetConnectionInfo(const wxString& host, const wxString& user, const wxString& password,
                           int port, int secure);
    wxString GetHost() const;
    int GetPort() const { return m_nPort.load(); }
    bool IsSecure() const { return m_bSecure.load() != 0; }
    wxString GetVersion() const;
    void SetVersion(const wxString& version);
    // The generation of the version text, kept with it; read without the node lock.
    NasGeneration Generation() const { return m_Generation.load(); }
    int GetState() const { return m_nState.load(); }
    void SetState(int state) { m_nState = state; }

    // ----- transports and the node log (the request pattern)
    int AcquireTransport(std::unique_ptr<VkHttpTran>& transport);
    int ReleaseTransport(std::unique_ptr<VkHttpTran>& transport);
    void AbortTransports();
    // Writes "[host:port] text" through the log callback; nothing without one.
    template <typename... Args> void Log(const wxString& format, Args... args)
    {
        if (m_pfnLog.load() && m_pLogContext.load())
            LogLine(wxString::Format(format, args...));
    }
    void LogLine(const wxString& text);
    void SetLogCallback(NodeLogFn fn, void* context);
    void CopyLogCallback(const CSvrNodeBase& other);

    // Sends one request of generations 0.0 to 2.0 and reads its reply. Returns the node result
    // of the request steps: 9 with the body when the NAS answered 200, 5 on 401, 6 when a step
    // failed, 7 when no transport could be made. `stopped` tells that the stop flag was up after
    // the body was read (the caller then parses nothing). The failing step is logged.
    // With allow404, a 404 gives NODE_RESULT_NOT_FOUND and is not logged. `status` receives
    // the HTTP status (0 when none was read); `failureLine`, when given, the line logged for a
    // failed step (for the operations that hand it to their caller too).
    int SendLegacyRequest(const LegacyRequest& request, std::string& body, bool& stopped,
                          int* status = nullptr, wxString* failureLine = nullptr);
    // SendLegacyRequest and, unless stopped, the reply class's Parse of the body. `parsed` is
    // true when the reply class took the body.
    int RunXmlRequest(const LegacyRequest& request, VkXmlParserBase& reply, bool& parsed,
                      int* status = nullptr);
    // A request that changes something on the NAS, judged by its reply head: 9 only when the
    // NAS confirmed the change; an empty, unreadable or stopped answer is 7 (the NAS never said
    // it made the change); a refusal stores its code in *errCode and is 7, or 5 for the code 903
    // where code903IsAuth. docRoot reads the "VkDocRoot" form of the reply. `refused`, when
    // given, tells that the NAS answered and refused; `failureLine` receives the failure line
    // logged (untouched on success).
    int RunLegacyWrite(const LegacyRequest& request, int* errCode, bool code903IsAuth = false,
                       bool docRoot = false, bool* refused = nullptr,
                       wxString* failureLine = nullptr);
    // The two ends of a 0.0-2.0 reply that brought no success, the same for every request:
    // nothing readable came back (7, "No readable reply"), or the reply head reported failure
    // (its node result `result`, the NAS's code in *errCode, its message in the log line). Each
    // logs its line, hands it to `failureLine` when given, and returns the node result.
    int NoReadableReply(const LegacyRequest& request, wxString* failureLine = nullptr);
    int HeadFailed(const LegacyRequest& request, int result, int32_t code, const wxString& message,
                   int* errCode, wxString* failureLine = nullptr);
    // The request head of a GET or POST of this node's generation (host, port and, for
    // generations 0.0 to 1.0, the Basic authorization).
    std::string FormatRequestHead(const LegacyRequest& request) const;
    // The 2.0 session id as it goes into a query: percent-encoded, read under the node lock.
    std::string EncodedSessionId() const;

    // ----- INasTransportOwner
    std::string GetNasHost() const override;
    uint16_t GetNasPort() const override;
    bool IsNasSecure() const override { return IsSecure(); }
    const std::atomic<bool>& GetStopFlag() const override { return m_nStopFlag; }
    ICertPinStore& GetCertPinStore() override;
    void RegisterTransport(VkHttpTran& transport) override;
    void UnregisterTransport(VkHttpTran& transport) override;
    void LogTransport(const wxString& text) override;
    void SetCertPinStore(std::shared_ptr<ICertPinStore> store);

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
    // Rebuilds m_szAuthToken for the generation now known, always from the current credentials
    // (an empty password gives an empty login token); under the node lock.
    void BuildAuthToken(bool basicForm);
    // The protocol 3.0 login and name read of ConnectServer / ConnectOfflineServer.
    int ConnectProtocol30(const wxString& user, bool offline);

    // ----- the worker and its poll cycle
    // Opens both gates, sets the state to "connecting" and starts the worker; the node must be
    // owned by a shared_ptr (the worker keeps it alive). 1 started, 0 not (also for a node that
    // was stopped: a node leaves the list or the program for good).
    int StartThread();
    // Stops the worker: flag, event, transports aborted; with wait, up to 30 s for it to end.
    // 1 when no worker runs any more, 0 when it still runs. Any number of threads may stop the
    // same node at once; exactly one of them joins the worker.
    int StopThread(bool wait);
    bool IsThreadRunning() const;
    // What starts the worker's thread. Tests replace it to order a start against the worker's
    // first cycle; the default is a plain std::thread.
    using ThreadLauncher = std::function<std::thread(std::function<void()>)>;
    void SetThreadLauncher(ThreadLauncher launcher);
    // Records a failed step of the poll cycle (also the 3.0 login and name read): error count,
    // log line, failed step, then state and gates by the node result.
    void OnServiceFailure(int result, uint32_t step, const wxString& stepName);
    // Empties the cached task lists of the node's generation, under the node lock.
    void ClearTaskLists();
    // A refresh request: the current pass will not count, a new cycle is asked for. Returns the
    // ticket of the request: the number of the first cycle that begins after it.
    uint64_t RequestRefresh();
    // Waits up to 60 s for the cycle of the ticket to end, unless the node is stopped or held at
    // a gate; 0, or 1460 after a time-out. The refresh request ends with its last waiter.
    int WaitRefreshDone(uint64_t ticket);
    static constexpr int kRefreshTimeout = 1460;
    // Opens the gate that holds the node in its current state (authentication or service).
    void OpenGateForState();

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
    // The password as the 3.0 login takes it: the Base64 form of its UTF-8 bytes on one line,
    // percent-encoded; empty for an empty password.
    static wxString EncodeLoginPassword(const wxString& password);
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

    // ----- fields
    std::thread m_hThread;
    trevlo::Event m_hStopEvent{true};
    trevlo::Event m_hAuthGate{true};
    trevlo::Event m_hServiceGate{true};
    trevlo::Event m_hRefreshEvent{true};
    trevlo::Event m_hClientConnectedEvent{true};
    trevlo::Event m_hFirstRunEvent{false, true};
    trevlo::Event m_hCycleDoneEvent{true};
    std::atomic<bool> m_nStopFlag{false};
    std::atomic<uint32_t> m_dwLastFailedStep{POLL_STEP_NONE};
    std::atomic<int> m_nState{SVR_STATE_NONE};
    std::atomic<uint32_t> m_dwErrCount{0};
    uint32_t m_dwPollPeriod = kPollPeriodMs;
    std::atomic<int> m_lCycleFlag{0};

    server::CTaskInfoArray m_TaskInfoArray;
    // The generation 2.0 BT lists' last stored replies, by list type (m_csNode).
    KeptReplyDigests m_KeptV2Lists;
    CAccountInfoArray m_AccountInfoArray;
    server::CRSSInfoArray m_RSSInfoArray;
    CRSSDownloaderInfoArray m_RSSDownloaderInfoArray;
    ConfigurationXml m_Configuration;
    CBTSearchEngineArray m_BTSearchEngineArray;
    // The state record's encoded lists and blocks, kept while they are current (m_csNode).
    NodeRecordCache m_RecordCache;

    wxString m_strServerName;
    wxString m_strHost;
    // The host as it goes on the wire: the "Host:" header and the connect.
    std::string m_szHost;
    wxString m_strUser;
    wxString m_strPassword;
    // Secrets: never logged.
    std::string m_szSessionId;
    std::string m_szAuthToken;
    std::atomic<int> m_bSavePassword{0};
    std::atomic<int> m_bAddedOffline{0};
    std::atomic<int> m_nPort{0};
    std::atomic<int> m_bSecure{0};
    wxString m_strVersion;
    std::atomic<NasGeneration> m_Generation{NasGeneration()};
    wxString m_strShareFolder{"Pelnor"};

    mutable std::recursive_mutex m_csNode;
    CTransportList m_Transports;
    std::unique_ptr<VkHttpTran> m_pKeepAliveTran;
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

    void ServiceFunc();
    // One pass's queries by generation; the node result of the last step.
    int RunCycle();
    int RunCycleV1();
    int RunCycleV2();
    int RunCycleV30();
    // A failed step of the 0.0-2.0 sequences: OnServiceFailure, and the cycle-done event at
    // once when asked (or always for result 5).
    void RecordStep(int result, uint32_t step, const char* name, bool signalDone);
    void ServiceDisabled();

    void ThreadProc();
    // The end of a pass: the cycle-done event and the waiters of its ticket.
    void SignalCycleDone();

    // Cycle numbers for refresh waiters: a waiter is released only by a cycle that began after
    // its request, whoever else asked or waited meanwhile.
    std::mutex m_csCycle;
    std::condition_variable m_cvCycle;
    uint64_t m_nCyclesStarted = 0;
    uint64_t m_nCycleDone = 0;
    int m_nRefreshWaiters = 0;

    // Set when the worker returns; the stopper waits on it with a time-out.
    trevlo::Event m_hThreadDone{true};
    std::atomic<bool> m_bThreadRunning{false};
    // Guards m_hThread, the worker's id, the stopped mark and the launcher: starts and stops come
    // from several connection threads at once. Never held across a wait.
    std::mutex m_csThread;
    std::thread::id m_WorkerId;
    bool m_bStopped = false;
    ThreadLauncher m_fnLaunch;

    std::atomic<NodeLogFn> m_pfnLog{nullptr};
    std::atomic<void*> m_pLogContext{nullptr};
    std::shared_ptr<ICertPinStore> m_pPinStore;
};
