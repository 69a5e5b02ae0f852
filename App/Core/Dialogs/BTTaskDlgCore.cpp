/*
 * Picks the torrent dialog's target NAS, fills its move-to folder list and sets its OK result, and
 * keeps the selection of a torrent's files with the requests that send it. OnDeferredInit picks
 * the NAS, then LayOut asks the host for a 3.0 NAS's share folders, and TakeFolders fills the list
 * from the NAS's record once they come. SelectNas repeats the layout for another NAS, and OnOK
 * writes the public result fields. CBTFileChoice fills its entries from names or file records and
 * marks the entries ApplyRows switches. It then builds either one 3.0 request with two index lists
 * or one 2.0 request per switched file.
 */
#include "App/Core/Dialogs/BTTaskDlgCore.h"

#include "App/Core/Base/GuiStrings.h"
#include "Common/BTFileInfoArray.h"
#include "Common/Server.h"
#include "Common/TextHelpers.h"
#include "platform/Utf16.h"

#include <wx/filename.h>

#include <utility>

DialogOutcome CBTTaskDlgCore::OnDeferredInit()
{
    // The target is cleared so that no NAS from an earlier run is left when no branch below sets
    // one; with no server list the dialog ends on the no-active-NAS message.
    m_Target.Set(nullptr);
    if (m_Host.HasServerList()) {
        if (m_nChooseNas == 1) {
            const int usable = CountUsableServers(m_Host);
            if (usable == 0)
                return DialogOutcome::Cancel();
            // A single usable NAS is taken without showing the choice list.
            if (usable == 1) {
                m_bShowNasChoice = false;
                m_Target.Set(FirstUsableServer(m_Host));
                if (m_Target.Get())
                    m_strNasText = DisplayNameOf(*m_Target.Get());
            } else {
                m_bShowNasChoice = true;
                m_Target.Offer(UsableServerChoices(m_Host, false), m_strPreferredHost,
                               m_nPreferredPort);
                // When Offer leaves no choice, the dialog is cancelled.
                if (m_Target.Choices().empty())
                    return DialogOutcome::Cancel();
            }
        } else {
            m_bShowNasChoice = false;
            m_Target.Set(m_Host.GetSelectedServer());
            if (m_Target.Get())
                m_strNasText = m_Target.Get()->m_strName;
        }
    }
    if (!m_Target.Get())
        return DialogOutcome::Message(DialogStep::EndCancel, IDS_NO_ACTIVE_NAS, BoxIcon::None);
    // A chosen record that IsUsableServer refuses cancels the dialog without a message.
    if (!IsUsableServer(m_Target.Get()))
        return DialogOutcome::Cancel();
    // The preset path is applied again so that OK starts enabled or not according to that path's
    // extension.
    SetTorrentPath(m_strTorrentPath);
    return LayOut();
}

DialogOutcome CBTTaskDlgCore::SelectNas(int index)
{
    // When Choose answers with an outcome of its own, that outcome is passed on; otherwise the
    // dialog is laid out for the new NAS.
    if (const std::optional<DialogOutcome> outcome = m_Target.Choose(index))
        return *outcome;
    return LayOut();
}

DialogOutcome CBTTaskDlgCore::LayOut()
{
    // Any pending ask is dropped first, so folders asked for the previous NAS never reach this
    // list. LayOut needs a target to be set.
    m_Asks.Drop();
    m_Folders.clear();
    m_nFolderSel = -1;
    // Only a 3.0 NAS shows the move-to list; for other NAS the list stays empty and nothing is
    // asked.
    m_bShowMoveTo = m_Target.Get()->Generation().Is30();
    if (!m_bShowMoveTo)
        return DialogOutcome::Stay();
    // The list is filled from the record whatever the request returned.
    return m_Asks.Run(m_Host, &ITaskDialogHost::AskShareFolders, m_Target.Host(), m_Target.Port(),
                      [this](intptr_t) { return TakeFolders(); });
}

DialogOutcome CBTTaskDlgCore::TakeFolders()
{
    // The record is looked up again because it may have gone while the folders were coming, and
    // then the dialog is cancelled.
    if (!m_Target.Resolve())
        return DialogOutcome::Cancel();
    const wxString wanted = V3DefaultFolder(*m_Target.Get());
    for (const wxString& folder : m_Target.Get()->m_ShareFolders) {
        // The first folder equal to the default is selected, else the first folder. Example:
        // folders A, B, B with default B select index 1, and no folders leave -1.
        if (m_nFolderSel < 0 && folder == wanted)
            m_nFolderSel = static_cast<int>(m_Folders.size());
        m_Folders.push_back(folder);
    }
    if (m_nFolderSel < 0 && !m_Folders.empty())
        m_nFolderSel = 0;
    return DialogOutcome::Stay();
}

void CBTTaskDlgCore::SetTorrentPath(const wxString& path)
{
    // Called on every keystroke: the name alone decides here (a look at the disk could hang on
    // a dead network mount); whether the file is there is checked when OK uses it.
    m_strTorrentPath = path;
    const size_t dot = path.find_last_of(wxUniChar('.'));
    // Only the text after the last dot counts, in any case: "a.TORRENT" enables OK, while
    // "a.torrent.bak" and a name with no dot do not.
    m_bOkEnabled = dot != wxString::npos && path.Mid(dot).Lower() == wxS(".torrent");
}

wxString CBTTaskDlgCore::FailureText() const
{
    // The message names the torrent, so its placeholder is never left unfilled.
    wxString name = wxFileName(m_strTorrentPath).GetFullName();
    // A path that ends in a separator has no file name, so the whole path is used instead.
    if (name.empty())
        name = m_strTorrentPath;
    wxString text = GuiString(IDS_ADD_BT_FAILED);
    // Only the first %s is replaced.
    text.Replace("%s", name, false);
    return text;
}

DialogOutcome CBTTaskDlgCore::OnOK()
{
    // OK does nothing while the folders asked for are still coming.
    if (ListsComing())
        return DialogOutcome::Stay();
    // This message keeps the dialog open so that another path can be given.
    if (IsTorrentFile(m_strTorrentPath) == 0)
        return DialogOutcome::Message(DialogStep::Continue, IDS_ADD_BT_FAILED, BoxIcon::Error,
                                      GuiString(IDS_ADD_BT_TITLE));
    // The results are cleared first, so every failing path leaves an empty host.
    m_strHost.clear();
    m_nPort = 0;
    m_strNasName.clear();
    if (CServer* target = m_Target.Resolve()) {
        m_strMoveTo.clear();
        // The folder is sent only for a 3.0 NAS with a selection in range, and Show torrent files
        // counts only while that list is shown.
        if (m_bShowMoveTo && m_nFolderSel >= 0 &&
            static_cast<size_t>(m_nFolderSel) < m_Folders.size())
            m_strMoveTo = m_Folders[static_cast<size_t>(m_nFolderSel)];
        m_bShowTorrent = m_bShowMoveTo && m_bShowTorrentChecked;
        // A record that exists but is not usable falls through to the failure message.
        if (IsUsableServer(target)) {
            m_strHost = m_Target.Host();
            m_nPort = m_Target.Port();
            m_strNasName = DisplayNameOf(*target);
            return DialogOutcome::Ok();
        }
    } else if (!m_Target.Host().empty() && !m_Host.IsServerProgramConnected()) {
        // Out of reach while there is no connection: the command is given the NAS chosen, says
        // the torrent was not added and keeps the file to offer again.
        m_strHost = m_Target.Host();
        m_nPort = m_Target.Port();
        // The NAS name stays empty here, because there is no record to take it from.
        return DialogOutcome::Ok();
    }
    return DialogOutcome::Message(DialogStep::EndCancel, IDS_ADD_BT_FAILED, BoxIcon::Error,
                                  GuiString(IDS_ADD_BT_TITLE));
}

// ----- CBTFileChoice

void CBTFileChoice::SetFileNames(const std::vector<wxString>& names)
{
    m_Entries.clear();
    for (size_t i = 0; i < names.size(); ++i)
        m_Entries.push_back({static_cast<int>(i), 1, names[i], 0});
}

void CBTFileChoice::SetFileInfos(const CBTFileInfoArray& files)
{
    m_Entries.clear();
    for (int i = 0; i < files.GetCount(); ++i) {
        const tagFileInfo* f = files.GetAt(i);
        // Null records are skipped, so an entry's position can differ from its record's position.
        // The name is converted from the record's fixed-size UTF-16 buffer.
        if (f)
            m_Entries.push_back({static_cast<int>(f->Index), f->Checked ? 1 : 0,
                                 trevlo::FromUtf16(f->Path, std::size(f->Path)), 0});
    }
}

void CBTFileChoice::ApplyRows(const std::vector<bool>& checked)
{
    // Rows beyond the shorter of the two vectors are left alone.
    for (size_t i = 0; i < m_Entries.size() && i < checked.size(); ++i) {
        BT_File_Info& e = m_Entries[i];
        // nChanged is set on each switch and never cleared here, so an entry switched off and
        // later back on stays marked.
        if (e.nChecked == 1 && !checked[i]) {
            e.nChecked = 0;
            e.nChanged = 1;
        } else if (e.nChecked == 0 && checked[i]) {
            e.nChecked = 1;
            e.nChanged = 1;
        }
    }
}

void CBTFileChoice::BuildIndexLists(wxString& chosen, wxString& other) const
{
    chosen.clear();
    other.clear();
    for (const BT_File_Info& e : m_Entries)
        (e.nChecked ? chosen : other) += wxString::Format("%d,", e.nIndex);
}

SendCmd_Info CBTFileChoice::StateRequestV3(const wxString& host, int port, uint32_t taskId,
                                           const wxString& name) const
{
    wxString chosen, other;
    BuildIndexLists(chosen, other);
    SendCmd_Info info =
        QueuedRequest<IPCCMD_SET_BT_FILE_STATE_V3>(host, port, taskId, name, chosen, other);
    return info;
}

std::vector<SendCmd_Info> CBTFileChoice::StateRequestsV2(const wxString& host, int port,
                                                         uint32_t taskId) const
{
    std::vector<SendCmd_Info> requests;
    for (const BT_File_Info& e : m_Entries) {
        // Entries that were never switched are skipped, so unchanged files send no request.
        if (e.nChanged != 1)
            continue;
        SendCmd_Info info = QueuedRequest<IPCCMD_SET_BT_FILE_STATE>(
            host, port, taskId, static_cast<uint32_t>(e.nIndex), e.nChecked ? 1u : 0u);
        // The request carries the file's name in its task name field.
        info.strTaskName = e.strName;
        requests.push_back(std::move(info));
    }
    return requests;
}
