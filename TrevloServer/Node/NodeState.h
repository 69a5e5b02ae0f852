#pragma once
// What the server knows about one NAS: where it is and how to log in, the protocol generation
// found on it, the state shown to the clients, and the lists and settings read from it. The
// worker's poll cycle and the IPC connection threads read and replace it at the same time.
//
// Locks: m_csNode guards the texts, the credentials, the generation and the caches while they
// are replaced or read as a whole; it is recursive because reading the cache for a reply and
// storing a reply nest. It is never held across a network wait. The counters and flags are
// atomic and read without it.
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

class CNodeState {
public:
    CNodeState() = default;
    CNodeState(const CNodeState&) = delete;
    CNodeState& operator=(const CNodeState&) = delete;

    // ----- connection data
    void GetServerName(wxString& name) const;
    wxString GetServerName() const;
    void SetHost(const wxString& host);
    void SetConnectionInfo(const wxString& host, const wxString& user, const wxString& password,
                           int port, int secure);
    wxString GetHost() const;
    // The host as it goes on the wire ("Host:" header, connect): the one the login used, else
    // the host text.
    std::string WireHost() const;
    int GetPort() const { return m_nPort.load(); }
    // The port as a transport takes it; 0 for one out of range.
    uint16_t WirePort() const;
    bool IsSecure() const { return m_bSecure.load() != 0; }
    wxString GetVersion() const;
    void SetVersion(const wxString& version);
    // The generation of the version text, kept with it; read without the node lock.
    NasGeneration Generation() const { return m_Generation.load(); }
    int GetState() const { return m_nState.load(); }
    void SetState(int state) { m_nState = state; }

    // Rebuilds m_szAuthToken for the generation now known, always from the current credentials
    // (an empty password gives an empty login token); under the node lock.
    void BuildAuthToken(bool basicForm);
    // The 2.0 session id as it goes into a query: percent-encoded, read under the node lock.
    std::string EncodedSessionId() const;
    // The password as the 3.0 login takes it: the Base64 form of its UTF-8 bytes on one line,
    // percent-encoded; empty for an empty password.
    static wxString EncodeLoginPassword(const wxString& password);
    // Empties the cached task lists of the node's generation, under the node lock.
    void ClearTaskLists();

    // ----- the lists and settings read from the NAS (m_csNode)
    server::CTaskInfoArray m_TaskInfoArray;
    CAccountInfoArray m_AccountInfoArray;
    server::CRSSInfoArray m_RSSInfoArray;
    CRSSDownloaderInfoArray m_RSSDownloaderInfoArray;
    ConfigurationXml m_Configuration;
    CBTSearchEngineArray m_BTSearchEngineArray;
    // The state record's encoded lists and blocks, kept while they are current.
    NodeRecordCache m_RecordCache;

    // ----- where the NAS is and who logs in (texts under m_csNode)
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

    // The state shown to the clients (SVR_STATE_*).
    std::atomic<int> m_nState{SVR_STATE_NONE};
    // Raised when the node stops for good: every request, transport and reply reader watches it.
    std::atomic<bool> m_nStopFlag{false};

    mutable std::recursive_mutex m_csNode;
};
