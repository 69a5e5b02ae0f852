/*
 * Holds the logic of the single-link dialog, CUrlTaskDlgCore, and the free helpers it shares: link
 * length checks, judging a paste into a link box, building the NAS destination path, refusing a
 * batch, and building the add request. OnInitDialog takes a link from the clipboard.
 * OnDeferredInit then picks the target NAS, and LayOut chooses a layout from that NAS's
 * generation. For the 3.0 and legacy layouts, LayOut asks through m_Asks for accounts and then
 * share folders; the answers arrive in callbacks, either at once or later through the callback set
 * by SetListsLater. Bits in m_nBlock keep OK disabled until a link, a share and complete login
 * fields are present. OnOK runs CheckOk, which fills the public result fields, and Noted records
 * any outcome that ends the dialog with a message.
 */
#include "App/Core/Dialogs/UrlTaskDlgCore.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Dialogs/TaskLimits.h"
#include "Common/IpcCommands.h"
#include "Common/Server.h"
#include "Common/TextHelpers.h"

#include <algorithm>
#include <utility>

namespace {

// The link is taken by value: whatever TakeDownloadLink makes of the copy is dropped, and only its
// verdict is returned.
bool PassesLinkCheck(wxString link) { return TakeDownloadLink(link); }

// The fallback share choice: the first folder beginning with "Pelnor", else "Download", else 0.
int FallbackShare(const std::vector<wxString>& folders)
{
    // Each prefix is tried over the whole list before the next, so a later "Pelnor" folder beats
    // an earlier "Download" one; StartsWith is case-sensitive. Example: {"Public", "Download2",
    // "PelnorX"} gives 2, and {"Public"} gives 0.
    for (const char* prefix : {"Pelnor", "Download"})
        for (size_t i = 0; i < folders.size(); ++i)
            if (folders[i].StartsWith(prefix))
                return static_cast<int>(i);
    // Only an empty list gives -1; SelectShare turns that into the share block.
    return folders.empty() ? -1 : 0;
}

} // namespace

// The limit is in UTF-8 bytes, not characters: a character of three bytes counts three.
bool IsLinkTooLong(const wxString& link) { return link.utf8_string().size() > kMaxLinkBytes; }

wxString LinkTooLongText(const wxString& link)
{
    // Only its beginning is shown: a message box cannot fold a word that long.
    constexpr size_t kShownBeginning = 80;
    // The format receives the line's byte size, the limit, and the first 80 characters of the line
    // as ShownLinkText shortens it.
    return wxString::Format(
        GuiString(IDS_LINK_TOO_LONG), static_cast<unsigned long>(link.utf8_string().size()),
        static_cast<unsigned long>(kMaxLinkBytes), ShownLinkText(link, kShownBeginning));
}

LinkInsert JudgeLinkInsert(const wxString& current, size_t at, const wxString& inserted,
                           LinkEntryKind kind)
{
    // Clamping keeps Left, Mid and the line scans below in range when the caret index is past the
    // end.
    at = std::min(at, current.length());
    // In a one-link entry the whole text is a single link, so the joined result is what gets
    // checked; a refusal inserts nothing.
    if (kind == LinkEntryKind::OneLink) {
        const wxString result = current.Left(at) + inserted + current.Mid(at);
        if (IsLinkTooLong(result))
            return {wxString(), LinkTooLongText(result)};
        return {inserted, wxString()};
    }
    // Only the lines the text lands in change: the first of its lines joins the part of the
    // current line before it, the last one the part after it.
    const auto isBreak = [](wxUniChar c) { return c == '\r' || c == '\n'; };
    // begin and end bound the current line around the caret; either CR or LF ends a line.
    size_t begin = at;
    while (begin > 0 && !isBreak(current[begin - 1]))
        --begin;
    size_t end = at;
    while (end < current.length() && !isBreak(current[end]))
        ++end;
    struct Part {
        wxString text;
        wxString lineEnd; // the break after it; empty for the last
    };
    // Lines are counted as the user sees them: CR LF ends one line.
    std::vector<Part> parts(1);
    // Splits the inserted text into parts, each with the break that followed it. Example:
    // "a\r\nb\nc" gives {"a", "\r\n"}, {"b", "\n"} and {"c", ""}; the i += crlf step skips the LF
    // of a pair.
    for (size_t i = 0; i < inserted.length(); ++i) {
        const wxUniChar c = inserted[i];
        if (!isBreak(c)) {
            parts.back().text += c;
            continue;
        }
        const bool crlf = c == '\r' && i + 1 < inserted.length() && inserted[i + 1] == '\n';
        parts.back().lineEnd = crlf ? wxString("\r\n") : wxString(c);
        i += crlf;
        parts.emplace_back();
    }
    std::vector<size_t> refused;
    wxString firstRefused;
    for (size_t i = 0; i < parts.size(); ++i) {
        // A character takes four bytes of UTF-8 at most: only a line this long can be too long,
        // and only it is put together to count them.
        size_t length = parts[i].text.length();
        // The first part joins the current text before the caret and the last part joins the text
        // after it; a paste without breaks is both at once.
        if (i == 0)
            length += at - begin;
        if (i + 1 == parts.size())
            length += end - at;
        if (length <= kMaxLinkBytes / 4)
            continue;
        const wxString line = (i == 0 ? current.Mid(begin, at - begin) : wxString()) +
                              parts[i].text +
                              (i + 1 == parts.size() ? current.Mid(at, end - at) : wxString());
        if (!IsLinkTooLong(line))
            continue;
        // Only the first refused line is quoted in the message; the others are named by number.
        if (refused.empty())
            firstRefused = line;
        refused.push_back(i);
    }
    if (refused.empty())
        return {inserted, wxString()};
    wxString kept;
    bool keptALink = false;
    // refused is in ascending order, so next walks it in step with i.
    for (size_t i = 0, next = 0; i < parts.size(); ++i) {
        const bool left = next < refused.size() && refused[next] == i;
        if (!left) {
            kept += parts[i].text + parts[i].lineEnd;
            // Lines of only whitespace are kept but do not count as a kept link.
            keptALink = keptALink || !parts[i].text.Strip(wxString::both).empty();
            continue;
        }
        ++next;
        // A line between others goes with its break; the first and the last leave theirs, so
        // that the lines around the text stay apart.
        if (i == 0 || i + 1 == parts.size())
            kept += parts[i].lineEnd;
    }
    // When nothing worth keeping is left, nothing is inserted and only the refusal is shown.
    // Example: one over-long line pasted alone gives an empty kept text.
    if (!keptALink)
        return {wxString(), LinkTooLongText(firstRefused)};
    // Line numbers are 1-based and count lines of the inserted text, not of the whole box.
    if (refused.size() == 1)
        return {kept, wxString::Format(GuiString(IDS_LINK_LINE_LEFT_OUT),
                                       static_cast<unsigned long>(refused[0] + 1),
                                       LinkTooLongText(firstRefused))};
    wxString numbers;
    for (size_t i : refused)
        numbers += (numbers.empty() ? "" : ", ") +
                   wxString::Format("%lu", static_cast<unsigned long>(i + 1));
    return {kept, wxString::Format(GuiString(IDS_LINK_LINES_LEFT_OUT), numbers,
                                   LinkTooLongText(firstRefused))};
}

wxString NasDestination(const wxString& share, const wxString& path)
{
    // Backslashes become slashes and exactly one slash is added when the path lacks its own.
    // Example: "Download" with "a\\b" gives "/Download/a/b".
    wxString destination = "/" + share;
    if (path.empty())
        return destination;
    wxString p = path;
    p.Replace("\\", "/");
    if (!p.StartsWith("/"))
        destination += "/";
    return destination + p;
}

void CUrlTaskDlgCore::OnInitDialog(const wxString& clipboardText)
{
    wxString clipboardLine = clipboardText;
    // The clipboard is considered only while the entry is empty, and only when it holds a single
    // line that passes the link check.
    if (m_strUrl.empty() && TakeSingleLine(clipboardLine) && PassesLinkCheck(clipboardLine)) {
        // The entry would cut it to another link: it is refused, and the entry stays empty.
        if (IsLinkTooLong(clipboardLine))
            m_strRefusedLink = LinkTooLongText(clipboardLine);
        else
            m_strUrl = clipboardLine;
    }
    SetUrl(m_strUrl);
    // A preset login fills the typed fields and ticks the box only when both user and password are
    // present.
    if (!m_strLoginUser.empty() && !m_strLoginPassword.empty()) {
        m_bLoginChecked = true;
        m_strTypedUser = m_strLoginUser;
        m_strTypedPassword = m_strLoginPassword;
    }
    UpdateLoginFlag();
}

// Going through Noted lets an ending message from DeferredInit be recorded like any other.
DialogOutcome CUrlTaskDlgCore::OnDeferredInit() { return Noted(DeferredInit()); }

DialogOutcome CUrlTaskDlgCore::DeferredInit()
{
    // Opened again for links that were not added: the NAS they were for.
    const bool again = m_bOfferedAgain && !m_strHost.empty();
    // When the NAS the dialog was reopened for is not in the list, the dialog stays as it is, with
    // its target untouched.
    if (again && !FindDialogServer(m_Host, m_strHost, m_nPort))
        return DialogOutcome::Stay();
    // The target is cleared first, so every branch below that sets nothing leads to the no-NAS
    // outcome.
    m_Target.Set(nullptr);
    if (m_Host.HasServerList()) {
        // With m_nChooseNas other than 1, a reopened dialog returns to its own NAS and a fresh one
        // uses the selected server; with 1, the number of usable servers decides.
        if (again && m_nChooseNas != 1) {
            m_bShowNasChoice = false;
            m_Target.Set(FindDialogServer(m_Host, m_strHost, m_nPort));
            m_strNasText = DisplayNameOf(*m_Target.Get());
        } else if (m_nChooseNas == 1) {
            const int usable = CountUsableServers(m_Host);
            if (usable == 1) {
                m_bShowNasChoice = false;
                CServer* first = FirstUsableServer(m_Host);
                // A single usable server of generation V05 is not set as the target, so the dialog
                // ends with the no-NAS outcome.
                if (first && first->Generation() != NasGeneration::V05) {
                    m_Target.Set(first);
                    m_strNasText = DisplayNameOf(*first);
                }
            } else if (usable >= 2) {
                m_bShowNasChoice = true;
                // With two or more usable servers a choice is offered, preselecting the reopened
                // NAS or else the preferred one.
                m_Target.Offer(UsableServerChoices(m_Host, true),
                               again ? m_strHost : m_strPreferredHost,
                               again ? m_nPort : m_nPreferredPort);
            }
        } else {
            m_bShowNasChoice = false;
            m_Target.Set(m_Host.GetSelectedServer());
            if (m_Target.Get())
                m_strNasText = DisplayNameOf(*m_Target.Get());
        }
    }
    // Without a target the dialog either cancels silently or ends with a message, which Noted then
    // records.
    if (!m_Target.Get())
        return m_bQuietWithoutNas ? DialogOutcome::Cancel()
                                  : DialogOutcome::Message(DialogStep::EndCancel, IDS_NO_ACTIVE_NAS,
                                                           BoxIcon::None);
    if (!IsUsableServer(m_Target.Get()))
        return DialogOutcome::Cancel();
    const NasGeneration version = m_Target.Get()->Generation();
    // An unknown or V05 generation still records the legacy layout before cancelling, so the
    // caller can read which layout applied.
    if (!version.IsKnown() || version == NasGeneration::V05) {
        m_Layout = UrlLayout::Legacy;
        return DialogOutcome::Cancel();
    }
    return LayOut();
}

DialogOutcome CUrlTaskDlgCore::SelectNas(int index)
{
    // Choose either returns an outcome of its own, or the dialog is laid out again for the NAS
    // just chosen.
    if (const std::optional<DialogOutcome> outcome = m_Target.Choose(index))
        return Noted(*outcome);
    return Noted(LayOut());
}

DialogOutcome CUrlTaskDlgCore::Noted(const DialogOutcome& outcome)
{
    // Only outcomes that end the dialog are recorded, together with their message, so the caller
    // can tell that the dialog ended by itself.
    if (outcome.step == DialogStep::EndCancel) {
        m_bEndedByItself = true;
        m_nEndMessage = outcome.nMessage;
    }
    return outcome;
}

DialogOutcome CUrlTaskDlgCore::LayOut()
{
    // Pending asks are dropped and the previous NAS's lists and selections are cleared before the
    // new layout fills them.
    m_Asks.Drop();
    m_Generation = m_Target.Get()->Generation();
    m_ShareFolders.clear();
    m_nShareSel = -1;
    m_Accounts.clear();
    m_nAccountSel = -1;
    // The 3.0 layout asks for accounts and then share folders, the 2.0 layout gets one fixed
    // folder and asks nothing, and any other generation asks only for share folders.
    if (m_Generation.Is30()) {
        m_Layout = UrlLayout::V3;
        if (!IsUsableServer(m_Target.Get()))
            return DialogOutcome::Cancel();
        m_bSaveToEnabled = true;
        return AskAccounts();
    }
    if (m_Generation.Is20()) {
        m_Layout = UrlLayout::V2;
        m_bSaveToEnabled = false;
        m_ShareFolders.push_back(V2DownloadFolder(*m_Target.Get()));
        SelectShare(0);
        return DialogOutcome::Stay();
    }
    m_Layout = UrlLayout::Legacy;
    m_bSaveToEnabled = true;
    return AskShareFolders();
}

void CUrlTaskDlgCore::SetListsLater(CListAsks::Later later)
{
    // Every outcome that arrives later also passes through Noted, so a late ending is recorded the
    // same way as an immediate one.
    m_Asks.SetLater([this, later = std::move(later)](const DialogOutcome& outcome) {
        if (later)
            later(Noted(outcome));
    });
}

DialogOutcome CUrlTaskDlgCore::AskAccounts()
{
    return m_Asks.Run(m_Host, &ITaskDialogHost::AskAccounts, m_Target.Host(), m_Target.Port(),
                      [this](intptr_t result) {
                          // The target must still resolve. A result of 0 takes the accounts; any
                          // other result leaves them empty, and the share folders are asked for
                          // either way.
                          if (!m_Target.Resolve())
                              return DialogOutcome::Cancel();
                          if (result == 0) {
                              m_Accounts = EnabledAccounts(*m_Target.Get());
                              m_nAccountSel = m_Accounts.empty() ? -1 : 0;
                          }
                          return AskShareFolders();
                      });
}

DialogOutcome CUrlTaskDlgCore::AskShareFolders()
{
    return m_Asks.Run(m_Host, &ITaskDialogHost::AskShareFolders, m_Target.Host(), m_Target.Port(),
                      [this](intptr_t result) {
                          TakeShareFolders(result);
                          return m_Target.Get() ? DialogOutcome::Stay() : DialogOutcome::Cancel();
                      });
}

void CUrlTaskDlgCore::TakeShareFolders(intptr_t result)
{
    // When the answer failed, the current folders are kept and only the selection is checked again
    // by SelectShare.
    if (m_Target.Resolve() && result == 0) {
        m_ShareFolders.clear();
        wxString wanted = m_Target.Get()->m_strShareFolder;
        // A preset share overrides the NAS's own share folder, and a preset path is applied only
        // together with a preset share.
        if (!m_strPresetShare.empty()) {
            wanted = m_strPresetShare;
            if (!m_strPresetPath.empty())
                m_strPath = m_strPresetPath;
        }
        int selected = -1;
        for (size_t i = 0; i < m_Target.Get()->m_ShareFolders.size(); ++i) {
            m_ShareFolders.push_back(m_Target.Get()->m_ShareFolders[i]);
            // The first case-insensitive match wins, so of two duplicate names the earlier one is
            // selected.
            if (selected < 0 && m_ShareFolders.back().IsSameAs(wanted, false))
                selected = static_cast<int>(i);
        }
        m_nShareSel = selected >= 0 ? selected : FallbackShare(m_ShareFolders);
    }
    SelectShare(m_nShareSel);
}

void CUrlTaskDlgCore::SelectShare(int index)
{
    // An out-of-range index becomes -1, which sets the share block and keeps OK disabled.
    m_nShareSel = index >= 0 && static_cast<size_t>(index) < m_ShareFolders.size() ? index : -1;
    if (m_nShareSel < 0)
        m_nBlock |= URL_BLOCK_SHARE;
    else
        m_nBlock &= ~uint32_t(URL_BLOCK_SHARE);
}

void CUrlTaskDlgCore::SetUrl(const wxString& url)
{
    m_strUrl = url;
    if (url.empty())
        m_nBlock |= URL_BLOCK_LINK;
    else
        m_nBlock &= ~uint32_t(URL_BLOCK_LINK);
}

void CUrlTaskDlgCore::UpdateLoginFlag()
{
    // The login blocks OK only while its box is ticked and either typed field is empty.
    if (m_bLoginChecked && (m_strTypedUser.empty() || m_strTypedPassword.empty()))
        m_nBlock |= URL_BLOCK_LOGIN;
    else
        m_nBlock &= ~uint32_t(URL_BLOCK_LOGIN);
}

void CUrlTaskDlgCore::SetLogin(bool checked)
{
    m_bLoginChecked = checked;
    UpdateLoginFlag();
}

void CUrlTaskDlgCore::SetUser(const wxString& user)
{
    m_strTypedUser = user;
    UpdateLoginFlag();
}

void CUrlTaskDlgCore::SetPassword(const wxString& password)
{
    m_strTypedPassword = password;
    UpdateLoginFlag();
}

void CUrlTaskDlgCore::SetUseCredentials(bool checked)
{
    m_bUseCredentials = checked;
    // Ticking the box with no method chosen selects manual entry; unticking it leaves the method
    // as it was.
    if (checked && m_nMethod == METHOD_NONE)
        m_nMethod = METHOD_MANUAL;
}

void CUrlTaskDlgCore::SetMethod(int method)
{
    // Any value other than select or manual is ignored.
    if (method == METHOD_SELECT || method == METHOD_MANUAL)
        m_nMethod = method;
}

DialogOutcome CUrlTaskDlgCore::OnOK()
{
    if (ListsComing())
        return DialogOutcome::Stay();
    return Noted(CheckOk());
}

DialogOutcome CUrlTaskDlgCore::CheckOk()
{
    const wxString caption = GuiString(IDS_APP_NAME);
    // The 3.0 layout hides the batch fields, but a tick made for another NAS stays: the caller
    // refuses that batch whole and says why (BatchRefusal), rather than sending its pattern as
    // one link. Until then it counts as no batch, so that nothing here asks about what the user
    // cannot see.
    const bool batchShown = m_Layout != UrlLayout::V3;
    const int count = batchShown ? LinkCount() : 1;
    // A NAS that left the list is no full one: the list went with the connection, or the NAS
    // was removed.
    if (!m_Target.Resolve() && m_bOfferedAgain && !m_Host.IsServerProgramConnected() &&
        !m_Target.Host().empty()) {
        // Out of reach, not gone: the command says the links were not added and offers them
        // again.
        m_strHost = m_Target.Host();
        m_nPort = m_Target.Port();
        m_strNasName = m_strNasText;
        return DialogOutcome::Ok();
    }
    if (!m_Target.Get() && m_bQuietWithoutNas && !m_Host.IsServerProgramConnected())
        return DialogOutcome::Cancel();
    if (!m_Target.Get())
        return DialogOutcome::Message(DialogStep::EndCancel,
                                      m_Host.IsServerProgramConnected() ? IDS_NAS_LEFT
                                                                        : IDS_SERVER_PROGRAM_LOST,
                                      BoxIcon::Warning, caption);
    // The task limit is checked before the link itself, using the number of links this add would
    // create.
    if (LinkDialogAddRefuses(*m_Target.Get(), count))
        return DialogOutcome::Message(DialogStep::Continue, IDS_TASK_LIMIT_REACHED,
                                      BoxIcon::Warning, caption);
    if (!IsUsableServer(m_Target.Get()))
        return DialogOutcome::Cancel();
    wxString url = m_strUrl;
    // The link as TakeDownloadLink left it is written back into m_strUrl.
    if (!TakeDownloadLink(url))
        return DialogOutcome::Message(DialogStep::Continue, IDS_URL_ERROR, BoxIcon::Error, caption);
    m_strUrl = url;

    m_bLogin = m_bLoginChecked;
    m_strUser = m_bLogin ? m_strTypedUser : wxString();
    m_strPassword = m_bLogin ? m_strTypedPassword : wxString();
    m_nAccountId = kNoAccount;
    m_strShare.clear();
    m_strDestination.clear();
    // The 2.0 layout sends no share or destination and clears the path; the other layouts build
    // the destination from the selected share and the path.
    if (m_Layout != UrlLayout::V2) {
        if (m_nShareSel >= 0)
            m_strShare = m_ShareFolders[static_cast<size_t>(m_nShareSel)];
        m_strDestination = NasDestination(m_strShare, m_strPath);
    } else {
        m_strPath.clear();
    }
    // The 3.0 layout replaces the login fields: typed values are sent only for manual entry, and
    // an account id only for select with a valid selection.
    if (m_Layout == UrlLayout::V3) {
        const bool manual = m_bUseCredentials && m_nMethod == METHOD_MANUAL;
        m_strUser = manual ? m_strTypedUser : wxString();
        m_strPassword = manual ? m_strTypedPassword : wxString();
        if (m_bUseCredentials && m_nMethod == METHOD_SELECT && m_nAccountSel >= 0 &&
            static_cast<size_t>(m_nAccountSel) < m_Accounts.size())
            m_nAccountId = m_Accounts[static_cast<size_t>(m_nAccountSel)].nId;
    }
    m_strHost = m_Target.Get()->m_strHost;
    m_nPort = m_Target.Get()->m_nPort;
    m_strNasName = DisplayNameOf(*m_Target.Get());
    // The batch check runs after the result fields are filled, so a refused batch leaves them set.
    if (m_bBatch && batchShown && !HasBatchPlaceholder(m_strUrl))
        return DialogOutcome::Message(DialogStep::Continue, IDS_BATCH_CHECK_FAILED,
                                      BoxIcon::Warning, caption);
    return DialogOutcome::Ok();
}

std::vector<wxString> CUrlTaskDlgCore::Links() const
{
    std::vector<wxString> links;
    if (!m_bBatch)
        links.push_back(m_strUrl);
    else
        ExpandBatchLink(m_strUrl, m_Batch.Range(), links);
    return links;
}

void CUrlTaskDlgCore::KeepLinks(const std::vector<wxString>& links)
{
    const size_t all = Links().size();
    if (!m_bBatch || links.empty() || links.size() > all)
        return;
    // Links not sent are taken to be the tail of the batch, so the start moves past those that
    // were sent. Example: 10 links with 4 left move the start on by 6.
    m_Batch.SetStart(m_Batch.Start() + static_cast<long>(all - links.size()));
}

wxString BatchRefusal(const CUrlTaskDlgCore& dialog, NasGeneration generation)
{
    // Only a batch is ever refused, and only on generations that are neither legacy nor 2.0.
    if (!dialog.m_bBatch || generation.IsLegacy() || generation.Is20())
        return wxString();
    return wxString::Format(GuiString(IDS_BATCH_NOT_TAKEN), dialog.m_strNasName);
}

SendCmd_Info LinkTaskRequest(const CUrlTaskDlgCore& dialog, const wxString& link,
                             NasGeneration generation, FileHostLinks fileHostLinks)
{
    // Legacy NAS get the version 1 command with the destination. Others get the version 2 command,
    // carrying the link kind and no account on 2.0, or the share and the account id on 3.0.
    if (generation.IsLegacy())
        return QueuedRequest<IPCCMD_ADD_V1_HTTP_TASK>(dialog.m_strHost, dialog.m_nPort, link,
                                                      dialog.m_strDestination, dialog.m_strUser,
                                                      dialog.m_strPassword);
    const bool v20 = generation.Is20();
    return QueuedRequest<IPCCMD_ADD_V2_HTTP_TASK>(
        dialog.m_strHost, dialog.m_nPort, link, dialog.m_strUser, dialog.m_strPassword,
        v20 ? LinkKindOfV2Link(link, fileHostLinks) : dialog.m_strShare,
        v20 ? kNoAccount : dialog.m_nAccountId);
}
