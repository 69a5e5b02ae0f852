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
#include "Common/RSSDownloaderInfoArray.h"
#include "TrevloServer/Node/NodeResult.h"
#include "TrevloServer/Node/ServerTaskInfoArray.h"
#include "TrevloServer/Protocol30/NodeBase.h"
#include "TrevloServer/Transport/NasTransportOwner.h"
#include "TrevloServer/Transport/TransportList.h"
#include "TrevloServer/Xml/ConfigurationXml.h"
#include "platform/Event.h"

#include <wx/string.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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
    // the HTTP status (0 when none was read).
    int SendLegacyRequest(const LegacyRequest& request, std::string& body, bool& stopped,
                          int* status = nullptr);
    // SendLegacyRequest and, unless stopped, the reply class's Parse of the body. `parsed` is
    // true when the reply class took the body.
    int RunXmlRequest(const LegacyRequest& request, VkXmlParserBase& reply, bool& parsed,
                      int* status = nullptr);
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
    // Rebuilds m_szAuthToken for the generation now known; under the node lock.
    void BuildAuthToken(bool basicForm);
    // The protocol 3.0 login and name read of ConnectServer / ConnectOfflineServer.
    int ConnectProtocol30(const wxString& user, bool offline);

    // ----- the worker and its poll cycle
    // Opens both gates and starts the worker; the node must be owned by a shared_ptr (the worker
    // keeps it alive). 1 started, 0 not.
    int StartThread();
    // Stops the worker: flag, event, transports aborted; with wait, up to 30 s for it to end.
    // 1 when no worker runs any more, 0 when it still runs.
    int StopThread(bool wait);
    bool IsThreadRunning() const;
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
    bool EnsureFunctionNode(const wxString& version);
    // The endpoint, made when missing; null only when it cannot be made. It stays valid for the
    // node's life.
    CFunctionNodeBaseV30* FunctionNodeV30();
    // The password as the 3.0 login takes it: the Base64 form of its UTF-8 bytes on one line,
    // percent-encoded; empty for an empty password.
    static wxString EncodeLoginPassword(const wxString& password);
    // The end of every 3.0 node operation: runs the command; 9 on success, else 7 with the
    // failure text logged (an HTTP 401 also empties the endpoint's session id, so the next poll
    // cycle logs in again).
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
    CAccountInfoArray m_AccountInfoArray;
    server::CRSSInfoArray m_RSSInfoArray;
    CRSSDownloaderInfoArray m_RSSDownloaderInfoArray;
    ConfigurationXml m_Configuration;
    CBTSearchEngineArray m_BTSearchEngineArray;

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
    wxString m_strShareFolder{"Pelnor"};

    mutable std::recursive_mutex m_csNode;
    CTransportList m_Transports;
    std::unique_ptr<VkHttpTran> m_pKeepAliveTran;
    std::unique_ptr<CFunctionNodeBaseV30> m_pFunctionNode;

private:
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

    std::atomic<NodeLogFn> m_pfnLog{nullptr};
    std::atomic<void*> m_pLogContext{nullptr};
    std::shared_ptr<ICertPinStore> m_pPinStore;
};
