#pragma once
// How a node talks to its NAS: the live transports of its requests (so a stop can abort them),
// the node log, the certificate pins, and the request pattern of generations 0.0 to 2.0 that
// every legacy protocol operation goes through. The protocol 3.0 endpoint makes its transports
// through the same owner.
#include "TrevloServer/Node/NodeState.h"
#include "TrevloServer/Transport/HttpReplyRead.h"
#include "TrevloServer/Transport/NasTransportOwner.h"
#include "TrevloServer/Transport/SessionRenewal.h"
#include "TrevloServer/Transport/TransportList.h"
#include "TrevloServer/Xml/XmlReplyReader.h"

#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class VkHttpTran;
class VkXmlParserBase;

// Writes one finished node log line ("[host:port] text") to the server's log.
using NodeLogFn = void (*)(void* context, const wxString& line);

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

class CNodeRequests : public INasTransportOwner {
public:
    static constexpr int kConnectBudgetMs = 10000;
    static constexpr int kSendBudgetMs = 10000;
    static constexpr int kReadBudgetMs = 30000;
    static constexpr HttpReplyBudgets kReplyBudgets{kReadBudgetMs, kReadBudgetMs, kReadBudgetMs};
    // The whole request, however its reply trickles in (see HttpRequestDeadlineMs). A request past
    // it fails and is logged.
    static constexpr int kRequestDeadlineMs =
        HttpRequestDeadlineMs(kConnectBudgetMs, kSendBudgetMs, kReplyBudgets);

    explicit CNodeRequests(CNodeState& state);
    CNodeRequests(const CNodeRequests&) = delete;
    CNodeRequests& operator=(const CNodeRequests&) = delete;

    // ----- transports
    int AcquireTransport(std::unique_ptr<VkHttpTran>& transport);
    int ReleaseTransport(std::unique_ptr<VkHttpTran>& transport);
    void AbortTransports();
    void SetCertPinStore(std::shared_ptr<ICertPinStore> store);

    // ----- the node log
    // Writes "[host:port] text" through the log callback; nothing without one.
    template <typename... Args> void Log(const wxString& format, Args... args)
    {
        if (m_pfnLog.load() && m_pLogContext.load())
            LogLine(wxString::Format(format, args...));
    }
    void LogLine(const wxString& text);
    void SetLogCallback(NodeLogFn fn, void* context);
    void CopyLogCallback(const CNodeRequests& other);

    // ----- the request pattern of generations 0.0 to 2.0
    // Sends one request and reads its reply. Returns the node result of the request steps: 9
    // with the body when the NAS answered 200, 5 on 401, 6 when a step failed, 7 when no
    // transport could be made. A request that carried a 2.0 session the NAS no longer knows
    // (reply head with NAS error 903) goes once more after a new login (SetSessionLogin); when
    // the NAS could not answer that login, the request fails with the login's result. `stopped`
    // tells that the stop flag was up after the body was read (the caller then parses nothing). The
    // failing step is logged. With allow404, a 404 gives NODE_RESULT_NOT_FOUND and is not logged.
    // `status` receives the HTTP status (0 when none was read); `failureLine`, when given, the line
    // logged for a failed step (for the operations that hand it to their caller too); `answered`,
    // when given, what answered (status, content type, server, size) once a status line came. A
    // reply above kMaxNasReplyBytes or not whole within kRequestDeadlineMs fails (6).
    //
    // With `read`, the body is read as it comes and never held whole: once the head said 200,
    // read is called with the feeder that hands the body to a reader (XmlBody), and `body` keeps
    // a copy only of a short body (kShortReplyBytes), for the session check above. A read that
    // was stopped, timed out or passed a limit sees its feeder fail.
    using BodyReading = std::function<void(const XmlBody::Feeder& feed)>;
    int SendLegacyRequest(const LegacyRequest& request, std::string& body, bool& stopped,
                          int* status = nullptr, wxString* failureLine = nullptr,
                          wxString* answered = nullptr, const BodyReading* read = nullptr);
    // SendLegacyRequest and, unless stopped, the reply class's Parse of the body as it comes.
    // `parsed` is true when the reply class took the body.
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
    // The login that renews a 2.0 session the NAS refused, as a node result (SessionRenewal's
    // LoginFn). Set before the node's threads start; without one a refused session is never
    // renewed.
    void SetSessionLogin(std::function<int()> login) { m_sessionLogin = std::move(login); }
    // A 2.0 login gave the node its session: from then on a refused session is renewed, as the
    // credentials are known to be the NAS's.
    void NoteLogin()
    {
        m_bLoggedIn = true;
        m_bLoginRefused = false;
    }
    // The NAS refused a 2.0 login. Every refused login brings an account lockout on the NAS
    // closer, so the node's own credentials are tried once a poll cycle: until the worker's
    // cycle ends, or the user's refresh opens the gate of a node they held there
    // (ForgetRefusedLogin), neither a renewal nor a step of the cycle logs in again with them. A
    // login with credentials the user gives goes regardless.
    void NoteLoginRefused() { m_bLoginRefused = true; }
    bool LoginRefused() const { return m_bLoginRefused.load(); }
    void ForgetRefusedLogin() { m_bLoginRefused = false; }
    // The request head of a GET or POST of this node's generation (host, port and, for
    // generations 0.0 to 1.0, the Basic authorization).
    std::string FormatRequestHead(const LegacyRequest& request) const;

    // ----- INasTransportOwner
    std::string GetNasHost() const override { return m_state.WireHost(); }
    uint16_t GetNasPort() const override { return m_state.WirePort(); }
    bool IsNasSecure() const override { return m_state.IsSecure(); }
    const std::atomic<bool>& GetStopFlag() const override { return m_state.StopFlag(); }
    ICertPinStore& GetCertPinStore() override;
    void RegisterTransport(VkHttpTran& transport) override;
    void UnregisterTransport(VkHttpTran& transport) override;
    void LogTransport(const wxString& text) override;

    // The transports of requests under way.
    CTransportList m_Transports;

private:
    int SendLegacyOnce(const LegacyRequest& request, std::string& body, bool& stopped, int* status,
                       wxString* failureLine, wxString* answered, const BodyReading* read);

    CNodeState& m_state;
    std::function<int()> m_sessionLogin;
    std::atomic<bool> m_bLoggedIn{false};
    SessionRenewal m_renewal;
    std::atomic<bool> m_bLoginRefused{false};
    std::atomic<NodeLogFn> m_pfnLog{nullptr};
    std::atomic<void*> m_pLogContext{nullptr};
    // Guarded by the node lock (held through CNodeState::Locked): replaced while transports may be
    // reading it.
    std::shared_ptr<ICertPinStore> m_pPinStore;
};
