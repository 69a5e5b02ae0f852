#pragma once
// The logic of the torrent dialog (dialog 1089 "Add new BT task") and of the torrent file
// selection (dialog 1277 "Download File").
#include "App/Core/Dialogs/TaskDialogSupport.h"
#include "App/Core/Session/SendCmdInfo.h"

#include <wx/string.h>

#include <utility>
#include <vector>

class CServer;
class CBTFileInfoArray;

class CBTTaskDlgCore {
public:
    explicit CBTTaskDlgCore(ITaskDialogHost& host) : m_Host(host) {}

    // ----- inputs
    wxString m_strTorrentPath;
    int m_nChooseNas = 0;
    // The NAS offered first when it is still listed (by address; empty: the tree's selection).
    wxString m_strPreferredHost;
    int m_nPreferredPort = 0;

    DialogOutcome OnDeferredInit();
    DialogOutcome SelectNas(int index);
    // Where the outcome of a step goes when the NAS's folders it asked for come after it
    // returned (the dialog lays itself out again, or ends).
    void SetListsLater(CListAsks::Later later) { m_Asks.SetLater(std::move(later)); }
    // The folders asked for have not come yet: OK waits for them.
    bool ListsComing() const { return m_Asks.Waiting(); }

    // ----- what the dialog shows
    bool ShowsNasChoice() const { return m_bShowNasChoice; }
    const wxString& GetNasText() const { return m_strNasText; }
    const std::vector<NasChoice>& GetNasChoices() const { return m_Target.Choices(); }
    int GetNasChoice() const { return m_Target.Chosen(); }
    // The address of the NAS the dialog is laid out for.
    const wxString& GetTargetHost() const { return m_Target.Host(); }
    int GetTargetPort() const { return m_Target.Port(); }
    // The move-to list and "Show torrent files" ("3.0" only).
    bool ShowsMoveTo() const { return m_bShowMoveTo; }
    const std::vector<wxString>& GetFolders() const { return m_Folders; }
    int GetFolderSelection() const { return m_nFolderSel; }
    // Not while the folders asked for are still coming.
    bool IsOkEnabled() const { return m_bOkEnabled && !ListsComing(); }

    // ----- the user's changes
    void SetTorrentPath(const wxString& path);
    void SelectFolder(int index) { m_nFolderSel = index; }
    void SetShowTorrent(bool show) { m_bShowTorrentChecked = show; }

    // OK: an ended dialog without a usable NAS shows string 1100 (filled with the torrent's
    // file name) titled with string 1101 first; so does a torrent file that is not there, but
    // the dialog stays for another path.
    DialogOutcome OnOK();
    // The text of that message.
    wxString FailureText() const;

    // ----- results: the chosen NAS by its address (empty host: none) and its name, which
    // outlives its record
    wxString m_strHost;
    int m_nPort = 0;
    wxString m_strNasName;
    wxString m_strMoveTo;
    bool m_bShowTorrent = false;

private:
    DialogOutcome LayOut();
    // Fills the move-to list from the NAS's record once its folders were asked for.
    DialogOutcome TakeFolders();

    ITaskDialogHost& m_Host;
    CDialogTarget m_Target{m_Host};
    CListAsks m_Asks;
    bool m_bShowNasChoice = false;
    wxString m_strNasText;
    bool m_bShowMoveTo = false;
    std::vector<wxString> m_Folders;
    int m_nFolderSel = -1;
    bool m_bOkEnabled = false;
    bool m_bShowTorrentChecked = false;
};

// One file of a torrent in the file selection.
struct BT_File_Info {
    int nIndex = 0;
    int nChecked = 1;
    wxString strName;
    int nChanged = 0;
};

class CBTFileChoice {
public:
    // One entry per name: index = position, checked, unchanged.
    void SetFileNames(const std::vector<wxString>& names);
    // One entry per record: its file index, check state and name.
    void SetFileInfos(const CBTFileInfoArray& files);
    std::vector<BT_File_Info>& Entries() { return m_Entries; }
    const std::vector<BT_File_Info>& Entries() const { return m_Entries; }
    // OK: the check state of every row, in order; entries whose state changed are marked.
    void ApplyRows(const std::vector<bool>& checked);
    // "%d," of every entry's index: the ticked ones into `chosen`, the others into `other`.
    void BuildIndexLists(wxString& chosen, wxString& other) const;
    // A "3.0" NAS's file selection of one task: the wanted and the other files' indexes. A task
    // id of 0xFFFFFFFF names the task by `name` alone.
    SendCmd_Info StateRequestV3(const wxString& host, int port, uint32_t taskId,
                                const wxString& name) const;
    // A "2.0" NAS's file selection: one request per switched file, in the dialog's order.
    std::vector<SendCmd_Info> StateRequestsV2(const wxString& host, int port,
                                              uint32_t taskId) const;

private:
    std::vector<BT_File_Info> m_Entries;
};
