#include "App/Core/Dialogs/UrlTaskDlg2Core.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Dialogs/UrlTaskDlgCore.h"
#include "Common/Server.h"
#include "Common/TextHelpers.h"

#include <wx/translation.h>

const char* const CUrlTaskDlg2Core::kTypeLabels[3] = {
    wxTRANSLATE("HTTP / FTP"), wxTRANSLATE("RapidShare"), wxTRANSLATE("Magnet Link")};

namespace {

void SetFlag(uint32_t& flags, uint32_t bit, bool on)
{
    if (on)
        flags |= bit;
    else
        flags &= ~bit;
}

} // namespace

void CUrlTaskDlg2Core::OnInitDialog(const wxString& clipboardText)
{
    wxString probe = clipboardText;
    if (m_strUrlText.empty() && NormalizeUrlScheme(probe)) {
        // The box takes the clipboard as a paste: a line too long is left out and said.
        LinkInsert taken =
            JudgeLinkInsert(wxString(), 0, clipboardText, LinkEntryKind::LinkPerLine);
        m_strRefusedLink = taken.refusal;
        m_strUrlText = taken.kept;
    }
    SetUrlText(m_strUrlText);
    // Opened again, the type chosen before.
    SetDownloadType(m_nType);
}

DialogOutcome CUrlTaskDlg2Core::OnDeferredInit()
{
    // Opened again with links that were not added: on the NAS they were typed for, whatever is
    // selected now. While its record is away (no connection, or the list not read again yet) the
    // dialog keeps what it showed, and OK says what became of the links.
    const bool again = !m_strNasHost.empty();
    CServer* server = again ? FindDialogServer(m_Host, m_strNasHost, m_nNasPort)
                            : (m_Host.HasServerList() ? m_Host.GetSelectedServer() : nullptr);
    if (again && !server) {
        SetUrlText(m_strUrlText);
        return DialogOutcome::Stay();
    }
    if (!server || !IsUsableServer(server))
        return DialogOutcome::Cancel();
    m_strNasHost = server->m_strHost;
    m_nNasPort = server->m_nPort;
    m_strNasText = DisplayNameOf(*server);
    return m_Asks.Run(m_Host, &ITaskDialogHost::AskAccounts, m_strNasHost, m_nNasPort,
                      [this](intptr_t) { return TakeAccounts(); });
}

DialogOutcome CUrlTaskDlg2Core::TakeAccounts()
{
    CServer* server = FindDialogServer(m_Host, m_strNasHost, m_nNasPort);
    if (!server)
        return DialogOutcome::Cancel();
    m_Accounts = EnabledAccounts(*server, true);
    if (m_Accounts.empty()) {
        m_bManual = true;
        m_nAccountId = kNoAccount;
        m_bAccountChosen = false;
        m_nAccountSel = -1;
    } else {
        m_bManual = false;
        m_nAccountSel = 0;
        m_nAccountId = m_Accounts[0].nId;
        m_bAccountChosen = true;
    }
    SetUrlText(m_strUrlText);
    return DialogOutcome::Stay();
}

void CUrlTaskDlg2Core::SetUrlText(const wxString& text)
{
    m_strUrlText = text;
    SetFlag(m_nBlock, URL2_BLOCK_LINK, text.empty());
}

void CUrlTaskDlg2Core::SetDownloadType(int index)
{
    m_nType = index;
    if (index < 0 || index > kTypeMagnet) {
        m_strType = "unknown";
        m_nBlock |= URL2_BLOCK_TYPE;
        return;
    }
    switch (index) {
    case kTypeHttpFtp:
        m_strType = "add_http_ftp";
        m_bCredentialsEnabled = true;
        break;
    case kTypeFileHost:
        m_strType = "add_rs";
        m_bCredentialsEnabled = false;
        SetUseCredentials(true);
        break;
    default:
        m_strType = "add_magnet_link";
        m_bCredentialsEnabled = true;
        SetUseCredentials(false);
        break;
    }
    m_nBlock &= ~uint32_t(URL2_BLOCK_TYPE);
}

DialogOutcome CUrlTaskDlg2Core::SetUseCredentials(bool checked)
{
    m_bUseCredentials = checked;
    if (!checked) {
        m_nBlock &= ~uint32_t(URL2_BLOCK_CREDENTIALS);
        m_bAccountChosen = false;
        return DialogOutcome::Stay();
    }
    if (!m_bManual && !m_Accounts.empty())
        return ChooseSelect();
    ChooseManual();
    return DialogOutcome::Stay();
}

DialogOutcome CUrlTaskDlg2Core::ChooseSelect()
{
    if (m_nAccountSel >= 0 && static_cast<size_t>(m_nAccountSel) < m_Accounts.size()) {
        m_bManual = false;
        m_nBlock &= ~uint32_t(URL2_BLOCK_CREDENTIALS);
        m_nAccountId = m_Accounts[static_cast<size_t>(m_nAccountSel)].nId;
        m_bAccountChosen = true;
        return DialogOutcome::Stay();
    }
    ChooseManual();
    return DialogOutcome::Message(DialogStep::Continue, IDS_NO_ACCOUNTS, BoxIcon::Warning);
}

void CUrlTaskDlg2Core::ChooseManual()
{
    m_bManual = true;
    m_nAccountId = kNoAccount;
    m_bAccountChosen = false;
    UpdateManualFlag();
    SetUrlText(m_strUrlText);
}

void CUrlTaskDlg2Core::UpdateManualFlag()
{
    SetFlag(m_nBlock, URL2_BLOCK_CREDENTIALS,
            m_bUseCredentials && m_bManual &&
                (m_strTypedUser.empty() || m_strTypedPassword.empty()));
}

void CUrlTaskDlg2Core::SetUser(const wxString& user)
{
    m_strTypedUser = user;
    UpdateManualFlag();
}

void CUrlTaskDlg2Core::SetPassword(const wxString& password)
{
    m_strTypedPassword = password;
    UpdateManualFlag();
}

void CUrlTaskDlg2Core::SelectAccount(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_Accounts.size())
        return;
    m_nAccountSel = index;
    m_nAccountId = m_Accounts[static_cast<size_t>(index)].nId;
}

DialogOutcome CUrlTaskDlg2Core::OnOK()
{
    if (ListsComing())
        return DialogOutcome::Stay();
    // The NAS the dialog shows, found again by its address: a list rebuilt meanwhile may hold
    // another record for it.
    // A NAS whose record is away (the connection went, or the NAS left) still gets the links:
    // the command tells the user why they were not added and keeps them.
    CServer* server = FindDialogServer(m_Host, m_strNasHost, m_nNasPort);
    if (server && !IsUsableServer(server))
        return DialogOutcome::Cancel();
    if (m_strNasHost.empty())
        return DialogOutcome::Cancel();
    m_strHost = m_strNasHost;
    m_nPort = m_nNasPort;
    m_strNasName = server ? DisplayNameOf(*server) : m_strNasText;
    int count = 0;
    std::vector<wxString> lines;
    if (!SplitUrlList(m_strUrlText, count, lines))
        return DialogOutcome::Message(DialogStep::Continue, IDS_URL_ERROR, BoxIcon::Error,
                                      GuiString(IDS_APP_NAME));
    m_nAccountId = kNoAccount;
    if (m_bUseCredentials && !m_bManual && m_nAccountSel >= 0 &&
        static_cast<size_t>(m_nAccountSel) < m_Accounts.size())
        m_nAccountId = m_Accounts[static_cast<size_t>(m_nAccountSel)].nId;
    // Typed credentials go only while "Use credentials" is checked: a cleared box sends none,
    // whatever the method radios still show.
    const bool manual = m_bUseCredentials && m_bManual;
    m_strUser = manual ? m_strTypedUser : wxString();
    m_strPassword = manual ? m_strTypedPassword : wxString();
    if (manual)
        m_nAccountId = kNoAccount;
    if (m_bBatch) {
        bool any = false;
        for (const wxString& line : lines)
            any = any || HasBatchPlaceholder(line);
        if (!any)
            return DialogOutcome::Message(DialogStep::Continue, IDS_BATCH_CHECK_FAILED,
                                          BoxIcon::Warning, GuiString(IDS_APP_NAME));
    }
    return DialogOutcome::Ok();
}

std::vector<wxString> CUrlTaskDlg2Core::Links() const
{
    int count = 0;
    std::vector<wxString> lines, links;
    if (!SplitUrlList(m_strUrlText, count, lines))
        return links;
    for (const wxString& line : lines) {
        if (!m_bBatch)
            links.push_back(line);
        else
            ExpandBatchLink(line, m_Batch.Range(), links);
    }
    return links;
}

int64_t CUrlTaskDlg2Core::LinkCount() const
{
    int count = 0;
    std::vector<wxString> lines;
    if (!SplitUrlList(m_strUrlText, count, lines))
        return 0;
    if (!m_bBatch)
        return static_cast<int64_t>(lines.size());
    int64_t total = 0;
    for (const wxString& line : lines)
        total += HasBatchPlaceholder(line) ? BatchLinkCount(m_Batch.Range()) : 0;
    return total;
}

void CUrlTaskDlg2Core::KeepLinks(const std::vector<wxString>& links)
{
    // Each line one link as it was sent: a batch's links are written out.
    wxString text;
    for (const wxString& link : links)
        text << (text.empty() ? "" : "\n") << link;
    m_bBatch = false;
    SetUrlText(text);
}
