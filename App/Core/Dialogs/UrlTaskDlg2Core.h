#pragma once
// The logic of the generation 2.0 link dialog (dialog 1169 "Add HTTP/FTP/RapidShare/Magnet
// Task"): several links, one per line, a download type, credentials from a site account or
// typed, and the batch option.
#include "App/Core/Base/FrameRequests.h"
#include "App/Core/Dialogs/BatchLink.h"
#include "App/Core/Dialogs/TaskDialogSupport.h"

#include <wx/string.h>

#include <cstdint>
#include <utility>
#include <vector>

enum Url2BlockFlag : uint32_t {
    URL2_BLOCK_CREDENTIALS = 1,
    URL2_BLOCK_TYPE = 2,
    URL2_BLOCK_LINK = 4,
};

class CUrlTaskDlg2Core {
public:
    explicit CUrlTaskDlg2Core(ITaskDialogHost& host) : m_Host(host) {}

    // The download types of the type list, in its order.
    static constexpr int kTypeHttpFtp = 0, kTypeFileHost = 1, kTypeMagnet = 2;
    static const char* const kTypeLabels[3];

    // An empty box takes the clipboard's text when it holds links; a clipboard with a link longer
    // than a NAS request can carry is not taken: RefusedLinkText says why.
    void OnInitDialog(const wxString& clipboardText);
    const wxString& RefusedLinkText() const { return m_strRefusedLink; }
    DialogOutcome OnDeferredInit();
    // Where OnDeferredInit's outcome goes when the NAS's accounts it asked for come after it
    // returned.
    void SetListsLater(CListAsks::Later later) { m_Asks.SetLater(std::move(later)); }
    // The accounts asked for have not come yet: OK waits for them.
    bool ListsComing() const { return m_Asks.Waiting(); }

    // ----- what the dialog shows
    const wxString& GetNasText() const { return m_strNasText; }
    const std::vector<AccountChoice>& GetAccounts() const { return m_Accounts; }
    int GetAccountSelection() const { return m_nAccountSel; }
    bool IsUseCredentialsChecked() const { return m_bUseCredentials; }
    bool IsUseCredentialsEnabled() const { return m_bCredentialsEnabled; }
    bool IsManual() const { return m_bManual; }
    // Not while the accounts asked for are still coming.
    bool IsOkEnabled() const { return m_nBlock == 0 && !ListsComing(); }
    uint32_t GetBlockFlags() const { return m_nBlock; }

    // ----- the user's changes; those that may show a message return it
    void SetUrlText(const wxString& text);
    void SetDownloadType(int index); // -1: nothing selected
    int GetDownloadType() const { return m_nType; }
    DialogOutcome SetUseCredentials(bool checked);
    DialogOutcome ChooseSelect();
    void ChooseManual();
    void SetUser(const wxString& user);
    void SetPassword(const wxString& password);
    void SelectAccount(int index);
    void SetBatch(bool checked) { m_bBatch = checked; }
    CBatchFields& Batch() { return m_Batch; }

    DialogOutcome OnOK();

    // ----- results after OK (the NAS by its address, and its name, which outlives its record)
    wxString m_strHost;
    int m_nPort = 0;
    wxString m_strNasName;
    wxString m_strUrlText;
    wxString m_strType = "unknown";
    uint32_t m_nAccountId = kNoAccount;
    bool m_bAccountChosen = false;
    wxString m_strUser, m_strPassword;
    bool m_bBatch = false;

    // Every link the results stand for, line by line (with a batch, each line's batch links; a
    // line without "(*)" adds nothing).
    std::vector<wxString> Links() const;
    // How many links Links() would give, counted without building them.
    int64_t LinkCount() const;
    // Opened again holding only these of its links (the ones an add did not send), one a line.
    void KeepLinks(const std::vector<wxString>& links);

private:
    void UpdateManualFlag();

    // The accounts of the NAS, once asked for.
    DialogOutcome TakeAccounts();

    ITaskDialogHost& m_Host;
    CListAsks m_Asks;
    CBatchFields m_Batch;
    wxString m_strNasHost;
    int m_nNasPort = 0;
    wxString m_strNasText;
    wxString m_strRefusedLink;
    std::vector<AccountChoice> m_Accounts;
    int m_nAccountSel = -1;
    bool m_bUseCredentials = false;
    bool m_bCredentialsEnabled = true;
    bool m_bManual = false;
    wxString m_strTypedUser, m_strTypedPassword;
    int m_nType = kTypeHttpFtp;
    uint32_t m_nBlock = 0;
};
