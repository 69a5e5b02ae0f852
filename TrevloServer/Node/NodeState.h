#pragma once
// What the server knows about one NAS: where it is and how to log in, the protocol generation
// found on it, the state shown to the clients, and the lists and settings read from it. The
// worker's poll cycle and the IPC connection threads read and replace it at the same time.
//
// Locks: the node lock guards the texts, the credentials, the generation and the caches while
// they are replaced or read as a whole; it is recursive because reading the cache for a reply
// and storing a reply nest. It is never held across a network wait. The interface keeps the
// rule: the texts and credentials are read and written through methods that take the lock
// themselves; the caches are reached only through Locked(), whose object holds the lock while
// it lives; the counters and flags are atomic and read without it.
#include "Common/AccountInfoArray.h"
#include "Common/BTSearchEngineArray.h"
#include "Common/NasGeneration.h"
#include "Common/RSSDownloaderInfoArray.h"
#include "TrevloServer/Node/NodeRecordCache.h"
#include "TrevloServer/Records/NodeResult.h"
#include "TrevloServer/Records/ServerTaskInfoArray.h"
#include "TrevloServer/Xml/ConfigurationXml.h"

#include <wx/string.h>

#include <atomic>
#include <mutex>
#include <string>

class CNodeState;

// The caches of one node with the node lock held: from Locked() until the object goes out of
// scope. References taken from it must not outlive it.
template <typename State> class NodeCachesT {
public:
    explicit NodeCachesT(State& state) : m_state(&state), m_lock(state.m_csNode) {}

    auto& Tasks() const { return m_state->m_TaskInfoArray; }
    auto& Accounts() const { return m_state->m_AccountInfoArray; }
    auto& Feeds() const { return m_state->m_RSSInfoArray; }
    auto& Filters() const { return m_state->m_RSSDownloaderInfoArray; }
    auto& Configuration() const { return m_state->m_Configuration; }
    auto& SearchEngines() const { return m_state->m_BTSearchEngineArray; }
    // The state record's encoded lists and blocks, kept while they are current.
    auto& RecordCache() const { return m_state->m_RecordCache; }

private:
    State* m_state;
    std::unique_lock<std::recursive_mutex> m_lock;
};
using NodeCaches = NodeCachesT<CNodeState>;
using ConstNodeCaches = NodeCachesT<const CNodeState>;

// A cache handed out with the node lock, for the reply readers that read a reply without the
// lock and take it themselves only while they store what they read.
template <typename T> struct SelfLockingCache {
    std::recursive_mutex& lock;
    T& cache;
};

class CNodeState {
public:
    CNodeState() = default;
    CNodeState(const CNodeState&) = delete;
    CNodeState& operator=(const CNodeState&) = delete;

    // ----- the caches (under the node lock)
    NodeCaches Locked() { return NodeCaches(*this); }
    ConstNodeCaches Locked() const { return ConstNodeCaches(*this); }
    SelfLockingCache<server::CTaskInfoArray> TasksForReader()
    {
        return {m_csNode, m_TaskInfoArray};
    }
    SelfLockingCache<ConfigurationXml> ConfigurationForReader()
    {
        return {m_csNode, m_Configuration};
    }
    // Empties the cached task lists of the node's generation.
    void ClearTaskLists();

    // ----- where the NAS is and who logs in (each under the node lock)
    wxString GetServerName() const { return Read(m_strServerName); }
    void SetServerName(const wxString& name) { Write(m_strServerName, name); }
    // The host as the name, for a NAS that tells none.
    void NameAfterHost();
    void SetHost(const wxString& host) { Write(m_strHost, host); }
    void SetConnectionInfo(const wxString& host, const wxString& user, const wxString& password,
                           int port, int secure);
    // SetConnectionInfo for a connection about to be made: the host goes on the wire as given.
    void BeginConnection(const wxString& host, const wxString& user, const wxString& password,
                         int port, int secure);
    // For the connection to a NAS added while it was away: the stored host goes on the wire, and
    // `user` receives the stored user. False, with nothing changed, when no host is stored.
    bool BeginOfflineConnection(wxString& user);
    wxString GetHost() const { return Read(m_strHost); }
    // The host as it goes on the wire ("Host:" header, connect): the one the login used, else
    // the host text.
    std::string WireHost() const;
    void SetWireHost(const std::string& host) { Write(m_szHost, host); }
    wxString GetUser() const { return Read(m_strUser); }
    // A new login of the service switch-on: user and password together.
    void SetCredentials(const wxString& user, const wxString& password);
    wxString GetVersion() const { return Read(m_strVersion); }
    void SetVersion(const wxString& version);
    wxString GetShareFolder() const { return Read(m_strShareFolder); }
    void SetShareFolder(const wxString& folder) { Write(m_strShareFolder, folder); }

    // ----- secrets: never logged, read only where a login or request is made or the
    // connection data is stored or handed to the client
    struct LoginData {
        wxString host;
        wxString user;
        wxString password;
    };
    // Host, user and password as one reading.
    LoginData GetLoginData() const;
    // Rebuilds the authorization token for the generation now known, always from the current
    // credentials (an empty password gives an empty login token).
    void BuildAuthToken(bool basicForm);
    void SetAuthToken(const std::string& token) { Write(m_szAuthToken, token); }
    // The token as the request head's authorization and the 2.0 login take it.
    std::string AuthTokenForRequest() const { return Read(m_szAuthToken); }
    void SetSessionId(const std::string& sessionId) { Write(m_szSessionId, sessionId); }
    bool HasSession() const;
    // The 2.0 session id as the NAS handed it out (CgiParams::SessionId encodes it).
    std::string SessionId() const { return Read(m_szSessionId); }
    // The password as the 3.0 login takes it: the Base64 form of its UTF-8 bytes on one line,
    // percent-encoded; empty for an empty password.
    static wxString EncodeLoginPassword(const wxString& password);

    // ----- numbers and flags (atomic, without the lock)
    int GetPort() const { return m_nPort.load(); }
    // The port as a transport takes it; 0 for one out of range.
    uint16_t WirePort() const;
    bool IsSecure() const { return m_bSecure.load() != 0; }
    // The generation of the version text, kept with it.
    NasGeneration Generation() const { return m_Generation.load(); }
    // The state shown to the clients (SVR_STATE_*).
    int GetState() const { return m_nState.load(); }
    void SetState(int state) { m_nState = state; }
    // Sets the state and gives the one it replaced.
    int ExchangeState(int state) { return m_nState.exchange(state); }
    // Whether the NAS list file keeps the password (0: no).
    int GetSavePassword() const { return m_bSavePassword.load(); }
    void SetSavePassword(int save) { m_bSavePassword = save; }
    bool IsAddedOffline() const { return m_bAddedOffline.load() == 1; }
    void SetAddedOffline(int offline) { m_bAddedOffline = offline; }

    // The stop of the node for good: every request, transport and reply reader watches it.
    void Stop() { m_nStopFlag = true; }
    // A worker that starts again.
    void ClearStop() { m_nStopFlag = false; }
    bool IsStopping() const { return m_nStopFlag.load(); }
    const std::atomic<bool>& StopFlag() const { return m_nStopFlag; }

private:
    friend class NodeCachesT<CNodeState>;
    friend class NodeCachesT<const CNodeState>;

    // One text or credential, read or replaced under the node lock.
    template <typename T> T Read(const T& field) const
    {
        std::lock_guard lock(m_csNode);
        return field;
    }
    template <typename T> void Write(T& field, const T& value)
    {
        std::lock_guard lock(m_csNode);
        field = value;
    }

    // ----- the lists and settings read from the NAS
    server::CTaskInfoArray m_TaskInfoArray;
    CAccountInfoArray m_AccountInfoArray;
    server::CRSSInfoArray m_RSSInfoArray;
    CRSSDownloaderInfoArray m_RSSDownloaderInfoArray;
    ConfigurationXml m_Configuration;
    CBTSearchEngineArray m_BTSearchEngineArray;
    NodeRecordCache m_RecordCache;

    // ----- where the NAS is and who logs in
    wxString m_strServerName;
    wxString m_strHost;
    std::string m_szHost;
    wxString m_strUser;
    wxString m_strPassword;
    std::string m_szSessionId;
    std::string m_szAuthToken;
    std::atomic<int> m_bSavePassword{0};
    std::atomic<int> m_bAddedOffline{0};
    std::atomic<int> m_nPort{0};
    std::atomic<int> m_bSecure{0};
    wxString m_strVersion;
    std::atomic<NasGeneration> m_Generation{NasGeneration()};
    wxString m_strShareFolder{"Pelnor"};

    std::atomic<int> m_nState{SVR_STATE_NONE};
    std::atomic<bool> m_nStopFlag{false};

    mutable std::recursive_mutex m_csNode;
};
