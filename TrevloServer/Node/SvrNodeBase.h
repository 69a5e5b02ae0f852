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

class CSvrNodeBase : public INodeBase, public INasTransportOwner {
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

    // ----- the configuration (generations 0.0 to 2.0)
    int QueryV1Configuration(int* errCode);
    int QueryConfiguration(int* errCode);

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
    std::atomic<NodeLogFn> m_pfnLog{nullptr};
    std::atomic<void*> m_pLogContext{nullptr};
    std::shared_ptr<ICertPinStore> m_pPinStore;
};
