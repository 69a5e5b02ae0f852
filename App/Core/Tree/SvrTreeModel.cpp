/*
 * Holds the tree's own copy of the server list and the tree's selection, expressed as server,
 * category and feed rather than items. SyncServers merges an incoming list under m_csCopy, calling
 * RemoveCopy for leaving copies and PrepareCopy for new ones. It then resets or re-arms the prompt
 * flags by state, posts a frame message when a prompt is due and tells the observer once the lock
 * is released. ForgetServers stores a kept selection and every copy's name, then syncs an empty
 * list. The controller later takes the kept selection back.
 */
#include "App/Core/Tree/SvrTreeModel.h"

#include "App/Core/Base/FrameInterfaces.h"
#include "App/Core/Base/FrameMessages.h"
#include "Common/SameNas.h"

CSvrTreeModel::CSvrTreeModel(IMessagePoster* poster) : m_pPoster(poster) {}

CSvrTreeModel::~CSvrTreeModel()
{
    // Each copy's destructor stops its credential check; the observer (a window) may be gone.
    m_pObserver = nullptr;
    m_Copy.Clear();
}

void CSvrTreeModel::SetShareConnector(std::shared_ptr<IShareConnector> connector)
{
    m_pConnector = std::move(connector);
}

void CSvrTreeModel::RemoveCopy(CServer& copy)
{
    // A command asked about it before it left tells the user so by the name it had here.
    if (!copy.m_strName.empty())
        m_ForgottenNames[{copy.m_strHost, copy.m_nPort}] = copy.m_strName;
    // The observer removes the item while the copy still exists; the selection is cleared
    // afterwards, so the model never keeps a pointer to the departing copy.
    if (m_pObserver)
        m_pObserver->OnServerRemoving(copy);
    if (m_pSelServer == &copy)
        ClearSelection();
}

void CSvrTreeModel::PrepareCopy(CServer& copy)
{
    if (m_pConnector)
        copy.SetShareConnector(m_pConnector);
    // Each new copy is allowed one prompt, and its credential check starts at once.
    copy.m_nPromptsAllowed = 1;
    copy.StartCredentialCheck();
}

int CSvrTreeModel::SyncServers(CServerArray& list)
{
    bool promptDue = false;
    {
        std::lock_guard lock(m_csCopy);
        m_Copy.Merge(list, NasListOrder::FirstSeen,
                     {[this](CServer& copy) { RemoveCopy(copy); },
                      [this](CServer& copy) { PrepareCopy(copy); }});

        for (auto& copy : m_Copy) {
            CServer& s = *copy;
            switch (s.m_nState.load()) {
            case SVR_STATE_STANDBY:
            case SVR_STATE_DISCONNECTED:
            case SVR_STATE_DOWNLOADING:
            case SVR_STATE_NOT_CONFIGURED:
            case 8:
                s.m_nPromptsAllowed = 0;
                s.m_nPassPrompt = 0;
                s.m_nServicePrompt = 0;
                break;
            case SVR_STATE_AUTH_FAILED:
                // A failed login with an armed and allowed password prompt goes back to
                // connecting, and the frame is notified once after the lock.
                if (s.m_nPassPrompt == 1 && s.m_nPromptsAllowed == 1) {
                    s.m_nState = SVR_STATE_CONNECTING;
                    promptDue = true;
                }
                break;
            case SVR_STATE_NOT_ENABLED:
                s.m_nPassPrompt = 0;
                // The not-enabled case works the same way through the service prompt, and the
                // password prompt is cleared.
                if (s.m_nServicePrompt == 1 && s.m_nPromptsAllowed == 1) {
                    s.m_nState = SVR_STATE_CONNECTING;
                    promptDue = true;
                }
                break;
            default: break;
            }
            if (s.m_nCheckWanted == 1)
                s.StartCredentialCheck();
        }
    }
    // The message and the observer call come after the lock is released; the observer only arms
    // the rebuild, which takes the lock itself.
    if (promptDue && m_pPoster)
        m_pPoster->PostFrameMessage(WM_TRV_SERVERS_SYNCED, 0, 0);
    if (m_pObserver)
        m_pObserver->OnServersMerged();
    return 0;
}

CServer* CSvrTreeModel::FindServer(const wxString& host, int port)
{
    // Takes no lock itself; RenameServerItem calls it while holding m_csCopy.
    for (auto& copy : m_Copy)
        if (IsSameNas(copy->m_strHost, copy->m_nPort, host, port))
            return copy.get();
    return nullptr;
}

void CSvrTreeModel::RenameServerItem(const wxString& oldHost, int oldPort, const wxString& newHost,
                                     int newPort, const wxString& newName)
{
    CServer* copy = nullptr;
    {
        std::lock_guard lock(m_csCopy);
        copy = FindServer(oldHost, oldPort);
        if (!copy)
            return;
        wxString current, wanted;
        copy->GetDisplayName(current);
        // Example: name "Box", host "nas", port 9000 gives "Box[nas:9000]". Only a difference from
        // the current display name changes the fields, but the observer is told either way.
        wanted.Printf("%s[%s:%d]", newName, newHost, newPort);
        if (wanted != current) {
            copy->m_strHost = newHost;
            copy->m_nPort = newPort;
            copy->m_strName = newName;
        }
    }
    if (m_pObserver)
        m_pObserver->OnServerRenamed(*copy);
}

int CSvrTreeModel::CountOnlineServers() const
{
    int count = 0;
    for (const auto& copy : m_Copy)
        if (IsUsableState(copy->m_nState.load()))
            ++count;
    return count;
}

void CSvrTreeModel::RearmPrompts(CServer& server)
{
    // Arming all three lets the next SyncServers return an auth-failed or not-enabled server to
    // connecting.
    server.m_nPromptsAllowed = 1;
    server.m_nPassPrompt = 1;
    server.m_nServicePrompt = 1;
}

void CSvrTreeModel::SetSelection(int level, CServer* server, int category,
                                 const std::optional<wxString>& feed)
{
    m_nLevel = level;
    m_pSelServer = level >= TREE_LEVEL_SERVER ? server : nullptr;
    m_nSelCategory = level >= TREE_LEVEL_CATEGORY ? category : 0;
    m_SelFeed = feed;
}

void CSvrTreeModel::ForgetServers()
{
    // An empty tree's root is no choice of the user's either.
    if (!m_Kept && GetCount() > 0) {
        if (m_nLevel == TREE_LEVEL_ROOT)
            m_Kept = KeptSelection{};
        else if (m_nLevel >= TREE_LEVEL_SERVER && m_pSelServer)
            m_Kept = KeptSelection{m_nLevel, m_pSelServer->m_strHost, m_pSelServer->m_nPort,
                                   m_nSelCategory, m_SelFeed};
    }
    // What a command the lost connection failed tells names the NAS as the user knew it.
    for (int i = 0; i < GetCount(); ++i)
        if (const CServer* server = GetAt(i))
            m_ForgottenNames[{server->m_strHost, server->m_nPort}] = server->m_strName;
    // Syncing an empty list removes every copy through RemoveCopy, which also clears the
    // selection.
    CServerArray none;
    SyncServers(none);
}

wxString CSvrTreeModel::ForgottenName(const wxString& host, int port) const
{
    const auto it = m_ForgottenNames.find({host, port});
    return it != m_ForgottenNames.end() ? it->second : wxString();
}

void CSvrTreeModel::ClearSelection()
{
    m_nLevel = TREE_LEVEL_NONE;
    m_pSelServer = nullptr;
    m_nSelCategory = 0;
    m_SelFeed.reset();
}

CServer* CSvrTreeModel::GetSelectedServer()
{
    // The root stands for the first copy.
    if (m_nLevel == TREE_LEVEL_ROOT)
        return GetAt(0);
    return m_nLevel >= TREE_LEVEL_SERVER ? m_pSelServer : nullptr;
}

int CSvrTreeModel::GetSelectedCategory()
{
    CServer* server = GetSelectedServer();
    if (!server)
        return 0;
    // At root or server level the category follows from the server: TRVCAT_RUN for legacy,
    // TRVCAT_ALL for modern, 0 when the server is not usable.
    if (m_nLevel == TREE_LEVEL_ROOT || m_nLevel == TREE_LEVEL_SERVER)
        return FirstCategoryOf(*server);
    return m_nSelCategory;
}

bool CSvrTreeModel::GetSelectedFeedName(wxString& name)
{
    CServer* server = GetSelectedServer();
    // The name is returned only while that feed still exists on the server.
    if (!server || GetSelectedCategory() != TRVCAT_RSS || !m_SelFeed)
        return false;
    const CTaskInfoArray& tasks = server->m_TaskInfoArray;
    for (int i = 0; i < tasks.GetRSSUserTitleCount(); ++i) {
        const tagRSSUser_Title* feed = tasks.GetRSSUserTitle(i);
        if (feed && GetRecordText(feed->User_Title) == *m_SelFeed) {
            name = *m_SelFeed;
            return true;
        }
    }
    return false;
}

int CSvrTreeModel::FirstCategoryOf(const CServer& server)
{
    if (!IsUsableState(server.m_nState.load()))
        return 0;
    if (server.Generation().IsLegacy())
        return TRVCAT_RUN;
    if (server.Generation().IsModern())
        return TRVCAT_ALL;
    return 0;
}
