#include "Common/Server.h"

#include "Common/SameNas.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

namespace {

class UnsupportedShareConnector final : public IShareConnector {
public:
    int Connect(const wxString&, const wxString&, const wxString&) override
    {
        return kShareErrorNotSupported;
    }
    bool Cancel(const wxString&) override { return true; }
};

// Windows names a server's shares "\\host"; at most 259 characters.
wxString RemoteNameOf(const wxString& host) { return wxString("\\\\" + host).Left(259); }

wxString TextOrEmpty(const wxChar* text) { return text ? wxString(text) : wxString(); }

// Before the target takes the source's completed list: raises the new-completion flag when the
// list grew since the previous update and remembers which tasks were complete before it. The
// first update of an object only fills it.
template <class Count, class Get, class IdOf>
void NoteCompletions(CServer& target, const CServer& source, Count&& count, Get&& get, IdOf&& idOf)
{
    CTaskInfoArray& t = target.m_TaskInfoArray;
    const CTaskInfoArray& old = t;
    const int oldCount = count(old);
    const int newCount = count(source.m_TaskInfoArray);
    if (oldCount == newCount) {
        t.m_nNewCompletion = 0;
    } else if (!target.m_nFirstUpdate) {
        if (oldCount < newCount)
            t.m_nNewCompletion = 1;
        t.m_PrevCompletedIds.clear();
        const int kept = oldCount < newCount ? oldCount : newCount;
        for (int i = 0; i < kept; ++i)
            if (const auto* record = get(old, i))
                t.m_PrevCompletedIds.insert(idOf(*record));
    }
    target.m_nFirstUpdate = 0;
}

} // namespace

std::shared_ptr<IShareConnector> MakeUnsupportedShareConnector()
{
    return std::make_shared<UnsupportedShareConnector>();
}

// ----- CServer

CServer::CServer() : m_pConnector(MakeUnsupportedShareConnector()) {}

CServer::~CServer()
{
    StopCheckThread();
    CancelShareConnection();
}

void CServer::SetHost(const wxChar* text) { m_strHost = TextOrEmpty(text); }
void CServer::SetName(const wxChar* text) { m_strName = TextOrEmpty(text); }
void CServer::SetUserName(const wxChar* text) { m_strUserName = TextOrEmpty(text); }
void CServer::SetPassword(const wxChar* text) { m_strPassword = TextOrEmpty(text); }
void CServer::SetJobFolder(const wxChar* text) { m_strJobFolder = TextOrEmpty(text); }
void CServer::SetShareFolders(const wxArrayString& names)
{
    m_ShareFolders.Clear();
    for (const wxString& name : names)
        m_ShareFolders.Add(name);
}

void CServer::GetDisplayName(wxString& out) const
{
    out.Printf("%s[%s:%d]", m_strName, m_strHost, m_nPort);
}

NasGeneration CServer::Generation() const
{
    if (m_strVersion != m_strParsedVersion) {
        m_ParsedGeneration = NasGeneration::FromText(m_strVersion);
        m_strParsedVersion = m_strVersion;
    }
    return m_ParsedGeneration;
}

int CServer::IsSupportedVersion() const
{
    const NasGeneration generation = Generation();
    return generation.IsKnown() && generation.Value() != NasGeneration::V05 ? 1 : 0;
}

// ----- TakeStateFrom

void CServer::TakeStateFrom(CServer& source)
{
    if (&source == this)
        return;
    m_strHost = source.m_strHost;
    m_strName = source.m_strName;
    m_strUserName = source.m_strUserName;
    m_strPassword = source.m_strPassword;
    m_strVersion = source.m_strVersion;
    m_strShareFolder = source.m_strShareFolder;
    m_nPort = source.m_nPort;
    m_nState = source.m_nState.load();
    m_bSecure = source.m_bSecure;
    m_dwTasksHeld = source.m_dwTasksHeld;
    m_dwTasksShown = source.m_dwTasksShown;

    const NasGeneration generation = Generation();
    if (generation.IsLegacy())
        TakeV1Part(source);
    else if (generation.IsModern())
        TakeV2Part(source, generation.Is30());
}

void CServer::TakeV1Part(CServer& source)
{
    m_dwRunCount = source.m_dwRunCount;
    m_dwPauseCount = source.m_dwPauseCount;
    m_dwFinishCount = source.m_dwFinishCount;
    NoteCompletions(
        *this, source, [](const CTaskInfoArray& a) { return a.GetFinishCount(); },
        [](const CTaskInfoArray& a, int i) { return a.GetFinishTask(i); },
        [](const tagTaskInfo_Finish& r) { return static_cast<int>(r.nId); });
    m_TaskInfoArray.SwapV1Lists(source.m_TaskInfoArray);
    std::memcpy(m_V1Setting, source.m_V1Setting, sizeof m_V1Setting);
}

void CServer::TakeV2Part(CServer& source, bool v3)
{
    m_dwBTAllCount = source.m_dwBTAllCount;
    m_dwActiveCount = source.m_dwActiveCount;
    m_dwInactiveCount = source.m_dwInactiveCount;
    m_dwCompletedCount = source.m_dwCompletedCount;
    m_dwDownloadingCount = source.m_dwDownloadingCount;
    m_dwPausedCount = source.m_dwPausedCount;
    m_dwRSSCount = source.m_dwRSSCount;
    if (v3)
        m_dwHttpCount = source.m_dwHttpCount;

    NoteCompletions(
        *this, source, [](const CTaskInfoArray& a) { return a.GetBTTaskCount(BT_LIST_COMPLETED); },
        [](const CTaskInfoArray& a, int i) { return a.GetBTTask(i, BT_LIST_COMPLETED); },
        [](const CompactBTTask& r) { return static_cast<int>(r.ID); });
    m_TaskInfoArray.SwapV2Lists(source.m_TaskInfoArray);
    // The source is read into again next time. Its tasks that did not change since share
    // their records with the ones taken now instead of being a second copy; one that changes
    // again next time is then copied, one that keeps changing keeps a record of its own.
    source.m_TaskInfoArray.ShareUnchangedRecords(m_TaskInfoArray);

    if (v3)
        std::memcpy(m_V3Global, source.m_V3Global, sizeof m_V3Global);
    else
        std::memcpy(m_V2Global, source.m_V2Global, sizeof m_V2Global);
    std::memcpy(m_BTSetting, source.m_BTSetting, sizeof m_BTSetting);
    std::memcpy(m_HttpSetting, source.m_HttpSetting, sizeof m_HttpSetting);

    if (v3) {
        std::memcpy(m_V3Ftp, source.m_V3Ftp, sizeof m_V3Ftp);
        std::memcpy(m_V3Rss, source.m_V3Rss, sizeof m_V3Rss);
        std::memcpy(m_V3Addon, source.m_V3Addon, sizeof m_V3Addon);
        m_dwPauseAllTime = source.m_dwPauseAllTime;
    }
}

// ----- credential check

// What a check shares with its thread. While the thread waits for a usable state it may read
// its server, and the server waits for it to end; once it connects it works on these copies
// alone, so a server that goes away meanwhile leaves it behind instead of waiting for the
// network.
struct CServer::CheckRun {
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;       // the server no longer wants this check's result
    bool connecting = false; // the thread no longer reads its server
    bool finished = false;
    std::shared_ptr<IShareConnector> connector;
    wxString remote, user, password;
};

void CServer::SetShareConnector(std::shared_ptr<IShareConnector> connector)
{
    StopCheckThread();
    m_pConnector = connector ? std::move(connector) : MakeUnsupportedShareConnector();
}

void CServer::StopCheckThread()
{
    if (!m_pCheckThread)
        return;
    bool leaveBehind = false;
    if (m_pCheckRun) {
        std::lock_guard lock(m_pCheckRun->lock);
        m_pCheckRun->stop = true;
        leaveBehind = m_pCheckRun->connecting && !m_pCheckRun->finished;
    }
    if (m_pCheckRun)
        m_pCheckRun->wake.notify_all();
    // A thread still waiting for a usable state ends at once; one inside a connection attempt,
    // which only the network's time-out ends, is left to finish on its own.
    if (m_pCheckThread->joinable()) {
        if (leaveBehind)
            m_pCheckThread->detach();
        else
            m_pCheckThread->join();
    }
    m_pCheckThread.reset();
    m_pCheckRun.reset();
}

void CServer::StartCredentialCheck()
{
    StopCheckThread();
    m_strCheckHost = m_strHost;
    auto run = std::make_shared<CheckRun>();
    run->connector = m_pConnector;
    run->remote = RemoteNameOf(m_strCheckHost);
    run->user = m_strUserName;
    run->password = m_strPassword;
    try {
        m_pCheckThread = std::make_unique<std::thread>([this, run] { CheckCredentials(run); });
    } catch (const std::exception&) {
        m_pCheckThread.reset();
        return;
    }
    m_pCheckRun = std::move(run);
    m_nCheckWanted = 0;
}

void CServer::CheckCredentials(const std::shared_ptr<CheckRun>& run)
{
    {
        std::unique_lock lock(run->lock);
        for (;;) {
            if (run->stop) {
                run->finished = true;
                return;
            }
            if (IsUsableState(m_nState.load()))
                break;
            run->wake.wait_for(lock, std::chrono::milliseconds(100));
        }
    }
    CancelShareConnection();
    {
        std::lock_guard lock(run->lock);
        if (run->stop) {
            run->finished = true;
            return;
        }
        run->connecting = true;
    }
    // From here on only `run`: this server may be gone by the time the attempt ends.
    const int result = run->connector->Connect(run->remote, run->user, run->password);
    if (result == 0)
        run->connector->Cancel(run->remote);
    std::lock_guard lock(run->lock);
    // Not stopped: the server waits on this lock before it can go, so it is still there.
    if (!run->stop)
        m_nCheckResult.exchange(result);
    run->finished = true;
}

bool CServer::CancelShareConnection()
{
    if (m_nCheckResult.load() == -1)
        return true;
    bool ok = m_pConnector->Cancel(RemoteNameOf(m_strCheckHost));
    m_nCheckResult.exchange(-1);
    return ok;
}

// ----- generation 3.0 totals

void CServer::GetV3TransferTotals(int64_t& upload, int64_t& download) const
{
    if (!Generation().Is30()) {
        upload = download = -1;
        return;
    }
    const TaskTotals totals = m_TaskInfoArray.Totals();
    upload = totals.upload;
    download = totals.download;
}

// ----- torrent search

void CServer::BeginBTSearch(int flag, const wxString& keyword)
{
    m_nSearching = flag;
    if (!flag)
        return;
    m_nSearchCursor = 0;
    m_strSearchKeyword = keyword;
    m_TaskInfoArray.SetSearchResultCount(0);
}

int CServer::NextSearchEngine(wxString& engine, wxString& keyword)
{
    if (!m_nSearching)
        return 0;
    int count = m_BTSearchEngineArray.GetCount();
    while (m_nSearchCursor >= 0 && m_nSearchCursor < count) {
        const _TrevloV3_Search_Engine* e = m_BTSearchEngineArray.GetAt(m_nSearchCursor++);
        if (e && e->checked) {
            m_strCurSearchEngine = GetRecordText(e->name);
            engine = m_strCurSearchEngine;
            keyword = m_strSearchKeyword;
            return 1;
        }
    }
    return 0;
}

wxString CServer::GetCurrentSearchEngine() const
{
    return m_nSearching ? m_strCurSearchEngine : wxString();
}

// ----- CServerArray

int CServerArray::SetCount(int n)
{
    size_t wanted = n > 0 ? static_cast<size_t>(n) : 0;
    while (m_Servers.size() > wanted)
        m_Servers.pop_back();
    try {
        while (m_Servers.size() < wanted)
            m_Servers.push_back(std::make_unique<CServer>());
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

CServer* CServerArray::GetAt(int index)
{
    return index >= 0 && static_cast<size_t>(index) < m_Servers.size() ? m_Servers[index].get()
                                                                       : nullptr;
}

const CServer* CServerArray::GetAt(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_Servers.size() ? m_Servers[index].get()
                                                                       : nullptr;
}

void CServerArray::RemoveAll() { m_Servers.clear(); }

int CServerArray::FindServer(const CServerArray& list, const CServer& server, int& index)
{
    for (int i = 0; i < list.GetCount(); ++i) {
        const CServer* s = list.GetAt(i);
        if (s && IsSameNas(s->m_strHost, s->m_nPort, server.m_strHost, server.m_nPort)) {
            index = i;
            return 1;
        }
    }
    return 0;
}
