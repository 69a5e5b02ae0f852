#pragma once
// A client's model of one NAS as the server program last reported it: address and credentials,
// protocol generation and state, every task list and settings block of the last server-list
// reply, the results of the last per-NAS queries, a running torrent search, and a background
// check of whether the NAS's file shares accept the user's credentials.
#include "Common/AccountInfoArray.h"
#include "Common/BTSearchEngineArray.h"
#include "Common/NasGeneration.h"
#include "Common/RSSDownloaderInfoArray.h"
#include "Common/ServerState.h"
#include "Common/TaskInfoArray.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

// Connects to and disconnects from a NAS's file shares with the user's credentials. The
// default answers "not supported"; the GUI installs its SMB connector (a test its own fake).
// Calls come from a credential check's own thread and must end within a bounded time.
class IShareConnector {
public:
    virtual ~IShareConnector() = default;
    // 0 when the NAS accepted the credentials, otherwise an error code (never -1). The password
    // goes nowhere but to the share connection.
    virtual int Connect(const wxString& remoteName, const wxString& user,
                        const wxString& password) = 0;
    // True when the connection is gone (or there was none).
    virtual bool Cancel(const wxString& remoteName) = 0;
};

// The error code the default connector answers with (the Windows code of the same meaning, so a
// GUI message table keyed by it stays valid).
constexpr int kShareErrorNotSupported = 50;

std::shared_ptr<IShareConnector> MakeUnsupportedShareConnector();

// Sizes of the settings blocks, byte for byte as the server sends them.
constexpr uint32_t kV1SettingSize = 96;
constexpr uint32_t kV2GlobalSize = 44;
constexpr uint32_t kV3GlobalSize = 854;
constexpr uint32_t kBTSettingSize = 2120;
constexpr uint32_t kHttpSettingSize = 1048;
constexpr uint32_t kV3FtpSize = 1048;
constexpr uint32_t kV3GroupSize = 8;

class CServer {
public:
    CServer();
    ~CServer();
    CServer(const CServer&) = delete;
    CServer& operator=(const CServer&) = delete;

    // ----- texts (a null text sets an empty one)
    void SetHost(const wxChar* text);
    void SetName(const wxChar* text);
    void SetUserName(const wxChar* text);
    void SetPassword(const wxChar* text);
    void SetJobFolder(const wxChar* text);
    void SetShareFolders(const wxArrayString& names);

    // "name[host:port]".
    void GetDisplayName(wxString& out) const;
    // 1 for "0.0", "1.0", "2.0" and "3.0"; 0 for "0.5" and anything else.
    int IsSupportedVersion() const;
    // The generation of the version text the record holds; the text is parsed again only when
    // it changed since the last call.
    NasGeneration Generation() const;

    // Takes the source's state for the server tree and detects newly completed downloads. The
    // task lists of the source's generation are exchanged, not copied. The source is left with
    // a whole, consistent model that its next record read brings up to date at the cost of what
    // changed: this object's previous lists, in which the tasks of generations 2.0 and 3.0
    // that did not change share their records with the ones taken (a record is copied when one
    // side writes it).
    void TakeStateFrom(CServer& source);

    // ----- state records (ServerStateDecoder.cpp)
    // 1 when the head and the generation's part were read; 0 at the first failure, with what
    // was read until then kept.
    int ReadServerRecord(const void* start, uint32_t length);
    // The short record of the QueryServer2 reply: head without secure flag and credentials,
    // then the 0.0-1.0 block, or the HTTP count and the HTTP and FTP block.
    int ReadShortServerRecord(const void* start, uint32_t length);
    int ReadV1Lists(const uint8_t*& pos, uint32_t& remaining);
    // record: where the record starts.
    int ReadV2Lists(const uint8_t*& pos, uint32_t& remaining);
    int ReadV3Lists(const uint8_t*& pos, uint32_t& remaining);

    // ----- credential check
    // Starts a check of the credentials against the NAS's shares on a thread of its own. A
    // check still running is stopped first: one that waits for a usable state ends at once,
    // one inside a connection attempt is left to end by itself and its result is dropped.
    void StartCredentialCheck();
    bool CancelShareConnection();
    void SetShareConnector(std::shared_ptr<IShareConnector> connector);
    int GetCredentialCheckResult() const { return m_nCheckResult.load(); }

    // ----- generation 3.0 totals: rate sums over the all list, else both -1.
    void GetV3TransferTotals(int64_t& upload, int64_t& download) const;

    // ----- torrent search over the engines
    void BeginBTSearch(int flag, const wxString& keyword);
    int NextSearchEngine(wxString& engine, wxString& keyword);
    wxString GetCurrentSearchEngine() const;

    // ----- members
    int m_nSearchCursor = 0;
    wxString m_strCurSearchEngine;
    wxString m_strSearchKeyword;
    std::unique_ptr<std::thread> m_pCheckThread;

    CTaskInfoArray m_TaskInfoArray;
    uint8_t m_V1Setting[kV1SettingSize] = {};
    uint8_t m_V2Global[kV2GlobalSize] = {};
    uint8_t m_V3Global[kV3GlobalSize] = {};
    uint8_t m_BTSetting[kBTSettingSize] = {};
    uint8_t m_HttpSetting[kHttpSettingSize] = {};
    uint8_t m_V3Ftp[kV3FtpSize] = {};
    uint8_t m_V3Rss[kV3GroupSize] = {};
    uint8_t m_V3Addon[kV3GroupSize] = {};

    CAccountInfoArray m_AccountInfoArray;
    CRSSDownloaderInfoArray m_RSSDownloaderInfoArray;
    CBTSearchEngineArray m_BTSearchEngineArray;

    wxString m_strHost;
    wxString m_strName;
    wxString m_strUserName;
    wxString m_strPassword;
    wxString m_strVersion;
    wxString m_strShareFolder;
    wxString m_strJobFolder;
    wxString m_strShareTime;
    uint32_t m_dwDHT = 0;
    int m_nFirstUpdate = 1;
    int m_nSearching = 0;
    int m_nPort = 0;
    // Read by the check thread while the window's thread updates it.
    std::atomic<int> m_nState{0};
    int m_nPassPrompt = 1;
    int m_nServicePrompt = 1;
    int m_nCheckWanted = 1;
    std::atomic<int> m_nCheckResult{-1};
    int m_nPromptsAllowed = 0;
    int m_bSecure = 0;
    wxArrayString m_ShareFolders;

    uint32_t m_dwRunCount = 0;
    uint32_t m_dwPauseCount = 0;
    uint32_t m_dwFinishCount = 0;
    uint32_t m_dwHttpCount = 0;
    uint32_t m_dwBTAllCount = 0;
    uint32_t m_dwActiveCount = 0;
    uint32_t m_dwInactiveCount = 0;
    uint32_t m_dwCompletedCount = 0;
    uint32_t m_dwDownloadingCount = 0;
    uint32_t m_dwRSSCount = 0;
    uint32_t m_dwPausedCount = 0; // "3.0": the paused BT list
    uint32_t m_dwPauseAllTime = 0;
    // How many tasks the NAS holds and how many of them its lists show, when the server cut a
    // list at its record limit; both 0 when the lists are whole.
    uint32_t m_dwTasksHeld = 0;
    uint32_t m_dwTasksShown = 0;

private:
    // The version text Generation() last parsed and its answer. A record is used by one thread
    // at a time (the link's reader thread while it reads a server list into it, then the GUI
    // thread, to which the list passes under CServerListHandover's lock), never by the
    // credential check's thread, so the cache needs no lock of its own.
    mutable wxString m_strParsedVersion;
    mutable NasGeneration m_ParsedGeneration = NasGeneration::FromText(wxString());

    void TakeV1Part(CServer& source);
    void TakeV2Part(CServer& source, bool v3);
    struct CheckRun;
    // The thread body: waits for a usable state, then tries the shares with the credentials
    // taken when the check started (never the texts the window's thread keeps updating).
    void CheckCredentials(const std::shared_ptr<CheckRun>& run);
    void StopCheckThread();

    std::shared_ptr<IShareConnector> m_pConnector;
    std::shared_ptr<CheckRun> m_pCheckRun;
    // The host of the last check, whose connection CancelShareConnection ends.
    wxString m_strCheckHost;
};

// The client's list of servers, in the order of the last server-list reply.
class CServerArray {
public:
    CServerArray() = default;
    ~CServerArray() { RemoveAll(); }
    CServerArray(const CServerArray&) = delete;
    CServerArray& operator=(const CServerArray&) = delete;

    // Appends new servers or destroys servers from the end until there are n; 0 when a server
    // could not be allocated.
    int SetCount(int n);
    int GetCount() const { return static_cast<int>(m_Servers.size()); }
    CServer* GetAt(int index);
    const CServer* GetAt(int index) const;
    void RemoveAll();

    // 1 and the index of the first server with the same host (case-insensitive) and port.
    static int FindServer(const CServerArray& list, const CServer& server, int& index);

private:
    std::vector<std::unique_ptr<CServer>> m_Servers;
};
