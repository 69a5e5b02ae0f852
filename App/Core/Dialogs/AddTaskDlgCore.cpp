/*
 * Holds the add-task dialog's state, checks the typed links, builds the request for the main
 * frame, and runs the worker that waits for the NAS's folder and account queries. Links go through
 * CheckLinkLines on each edit and again on Add, and only a passing check becomes m_Links, which
 * BuildRequest sends with the torrents, the folder and the credentials. SetServer and
 * TakeServerData refill the folder and account lists, which resets both selections. CAddTaskFetch
 * shares a Shared block with its worker thread, so a completion posted after the fetch is
 * destroyed finds no callback to run.
 */
#include "App/Core/Dialogs/AddTaskDlgCore.h"

#include "App/Core/Base/GuiStrings.h"
#include "Common/Server.h"
#include "Common/TextHelpers.h"

#include <wx/translation.h>

namespace {

bool IsAcceptedLink(const wxString& lowered)
{
    // Callers pass the lowered line, so a scheme matches in any letter case while the kept link
    // keeps the case it was typed in.
    for (const char* scheme : {"ftp://", "http://", "ftps://", "magnet:", "https://"})
        if (lowered.StartsWith(scheme))
            return true;
    return false;
}

} // namespace

LinkCheck CheckLinkLines(const wxString& text)
{
    LinkCheck check;
    size_t start = 0;
    while (start < text.length()) {
        // A text with no final newline still yields its last line, which ends at the end of the
        // text.
        size_t end = text.find('\n', start);
        if (end == wxString::npos)
            end = text.length();
        wxString line = text.Mid(start, end - start);
        start = end + 1;
        // Trimming both ends also removes a carriage return left by CRLF line ends; blank lines
        // are skipped and do not count as invalid.
        line.Trim(true).Trim(false);
        if (line.empty())
            continue;
        if (IsAcceptedLink(line.Lower()) && !HasControlCharacter(line))
            check.valid.push_back(line);
        else
            ++check.nInvalid;
    }
    const int valid = static_cast<int>(check.valid.size());
    check.bInvalid = check.nInvalid > 0 || valid < 1 || valid > kMaxLinksAtOnce;
    return check;
}

void CAddTaskDlgCore::SetServer(const wxString& host, int port,
                                const std::vector<wxString>& folders,
                                const std::vector<AccountChoice>& accounts,
                                const wxString& defaultFolder)
{
    m_strHost = host;
    m_nPort = port;
    m_Folders = folders;
    m_Accounts = accounts;
    m_strDefaultFolder = defaultFolder;
    FillLists();
}

void CAddTaskDlgCore::TakeServerData(const CServer& server)
{
    std::vector<wxString> folders(server.m_ShareFolders.begin(), server.m_ShareFolders.end());
    SetServer(server.m_strHost, server.m_nPort, folders, EnabledAccounts(server),
              V3DefaultFolder(server));
}

void CAddTaskDlgCore::FillLists()
{
    // The default folder is selected when it is listed, else the first folder; -1 marks an empty
    // list. The account selection always restarts at the first account.
    m_nFolderSel = m_Folders.empty() ? -1 : 0;
    for (size_t i = 0; i < m_Folders.size(); ++i)
        if (m_Folders[i] == m_strDefaultFolder) {
            m_nFolderSel = static_cast<int>(i);
            break;
        }
    m_nAccountSel = m_Accounts.empty() ? -1 : 0;
}

void CAddTaskDlgCore::AddTorrentPath(const wxString& path)
{
    if (path.empty())
        return;
    m_Torrents.push_back(path);
    m_nPageState = 1;
}

void CAddTaskDlgCore::OnLinksChanged(const wxString& text) { m_Check = CheckLinkLines(text); }

wxString CAddTaskDlgCore::GetValidCountText() const
{
    return wxString::Format(_("URL(s):%d"), static_cast<int>(m_Check.valid.size()));
}

wxString CAddTaskDlgCore::GetInvalidCountText() const
{
    return wxString::Format(GuiString(IDS_INVALID_URLS), m_Check.nInvalid);
}

DialogOutcome CAddTaskDlgCore::OnAddLinks(const wxString& text)
{
    m_Check = CheckLinkLines(text);
    const wxString caption = GuiString(IDS_ERROR);
    // This is checked before bInvalid, which is also true above the limit, so too many links get
    // their own message instead of the general one.
    if (static_cast<int>(m_Check.valid.size()) > kMaxLinksAtOnce)
        return DialogOutcome::Message(DialogStep::Continue, IDS_TOO_MANY_LINKS, BoxIcon::Error,
                                      caption);
    if (m_Check.bInvalid)
        return DialogOutcome::Message(DialogStep::Continue, IDS_URL_ERROR, BoxIcon::Error, caption);
    // Only a passing check replaces the links to send; a failed Add keeps the earlier ones.
    m_Links = m_Check.valid;
    return DialogOutcome::Stay();
}

void CAddTaskDlgCore::KeepLinks(const std::vector<wxString>& links)
{
    if (links.empty())
        return;
    m_Links = links;
    // The counts are recomputed from the kept links so that they match the text the links page now
    // shows.
    m_Check = CheckLinkLines(LinksText(links));
    m_nPageState = 0;
}

wxString CAddTaskDlgCore::LinksText(const std::vector<wxString>& links)
{
    wxString text;
    for (const wxString& link : links)
        text << (text.empty() ? "" : "\n") << link;
    return text;
}

void CAddTaskDlgCore::OnUpload(const std::vector<wxString>& paths)
{
    for (const wxString& path : paths)
        AddTorrentPath(path);
}

AddTasksRequest CAddTaskDlgCore::BuildRequest() const
{
    AddTasksRequest r;
    r.strHost = m_strHost;
    r.nPort = m_nPort;
    r.strNasName = m_strNasName;
    r.links = m_Links;
    r.torrents = m_Torrents;
    r.nTorrentOption = m_bShowTorrent ? 1 : 0;
    // A selection out of range leaves the request's folder empty.
    if (m_nFolderSel >= 0 && static_cast<size_t>(m_nFolderSel) < m_Folders.size())
        r.strFolder = m_Folders[static_cast<size_t>(m_nFolderSel)];
    r.nAccountId = kNoAccount;
    // With the Select method the request gets the chosen account's id, or kNoAccount when the
    // selection is out of range. With the Manual method it gets the typed user and password and
    // kNoAccount. With credentials off it gets neither.
    if (m_bUseCredentials && m_bSelect) {
        if (m_nAccountSel >= 0 && static_cast<size_t>(m_nAccountSel) < m_Accounts.size())
            r.nAccountId = m_Accounts[static_cast<size_t>(m_nAccountSel)].nId;
    } else if (m_bUseCredentials) {
        r.strUser = m_strTypedUser;
        r.strPassword = m_strTypedPassword;
    }
    return r;
}

// ----- CAddTaskFetch

CAddTaskFetch::CAddTaskFetch(trevlo::Event& drained, Post post, std::function<void()> sendNext,
                             std::function<void()> done, uint32_t waitMs)
    : m_Drained(drained), m_Post(std::move(post)), m_SendNext(std::move(sendNext)),
      m_pShared(std::make_shared<Shared>()), m_nWaitMs(waitMs)
{
    // The wrapper sets m_bDone before the caller's callback runs, so IsDone is already true inside
    // that callback.
    m_pShared->done = [this, done = std::move(done)] {
        m_bDone = true;
        if (done)
            done();
    };
}

CAddTaskFetch::~CAddTaskFetch()
{
    // The callback is cleared before stop is set. A completion that was already posted still runs,
    // but it finds no callback and so never reaches this destroyed object.
    m_pShared->done = nullptr;
    m_pShared->stop.Set();
    if (m_Thread.joinable())
        m_Thread.join();
}

void CAddTaskFetch::Start()
{
    // A second Start while the worker thread is joinable does nothing.
    if (m_Thread.joinable())
        return;
    // The event is reset so that a drain signalled before this fetch cannot end the wait at once.
    m_Drained.Reset();
    // The worker copies the shared block, post and sendNext, and refers only to the drained event,
    // so it uses no member of the fetch.
    m_Thread = std::thread([shared = m_pShared, &drained = m_Drained, post = m_Post,
                            sendNext = m_SendNext, waitMs = m_nWaitMs] {
        if (sendNext)
            sendNext();
        // The wait returns when the queue drains, when the destructor sets stop, or after waitMs.
        // A timeout still posts the completion.
        trevlo::WaitForAny({&drained, &shared->stop}, waitMs);
        if (shared->stop.IsSet())
            return;
        post([shared] {
            if (shared->done)
                shared->done();
        });
    });
}
