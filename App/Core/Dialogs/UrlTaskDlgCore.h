#pragma once
// The logic of the link dialog (dialog 1059 "Add new FTP/HTTP/Magnet task"): the NAS choice, the
// layout per protocol generation, the share folders and site accounts it offers, the
// OK-blocking flags, the batch fields and the checks of OK. It reaches the NAS list only through
// ITaskDialogHost, so the browser menu program uses it as the GUI program does.
#include "App/Core/Base/FrameRequests.h"
#include "App/Core/Dialogs/BatchLink.h"
#include "App/Core/Dialogs/TaskDialogSupport.h"
#include "App/Core/Session/SendCmdInfo.h"
#include "Common/NasGeneration.h"
#include "Common/TextHelpers.h"

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class CServer;

enum class UrlLayout {
    None,
    Legacy, // "0.0" and "1.0" (and any other generation the NAS list may offer)
    V2,
    V3,
};

// A link longer than kMaxLinkBytes (in UTF-8), which no dialog can hold whole.
bool IsLinkTooLong(const wxString& link);
// The message that refuses such a link, with its length, the limit and its beginning.
wxString LinkTooLongText(const wxString& link);
// How a link entry holds its links: the one-line entry holds one, a box one a line.
enum class LinkEntryKind { OneLink, LinkPerLine };
// What of a text entering a link entry is taken, and what the user is told of the rest.
struct LinkInsert {
    wxString kept;    // what enters the entry; empty when the text is refused whole
    wxString refusal; // empty when the text enters whole
};
// Text entering a link entry at character `at` of what it holds (typed, pasted, dropped), where
// the entry would then hold a link too long (which the one-line entry would cut without a word,
// and no NAS request can carry). The one-line entry refuses the text whole. A box of links
// leaves out each line of the text that would make its line too long and keeps the others,
// saying which lines were left out; a text of one line, or with no other line than those, is
// refused whole.
LinkInsert JudgeLinkInsert(const wxString& current, size_t at, const wxString& inserted,
                           LinkEntryKind kind = LinkEntryKind::OneLink);

// OK-blocking flags.
enum UrlBlockFlag : uint32_t {
    URL_BLOCK_LOGIN = 1,
    URL_BLOCK_LOCAL_FOLDER = 2,
    URL_BLOCK_LINK = 4,
    URL_BLOCK_SHARE = 8,
};

class CUrlTaskDlgCore {
public:
    explicit CUrlTaskDlgCore(ITaskDialogHost& host) : m_Host(host) {}

    // ----- inputs, set before the dialog is shown
    wxString m_strUrl;
    int m_nChooseNas = 0;
    // The NAS offered first when it is still listed (by address; empty: the tree's selection).
    wxString m_strPreferredHost;
    int m_nPreferredPort = 0;
    wxString m_strLoginUser, m_strLoginPassword;
    wxString m_strPresetShare, m_strPresetPath;
    // The browser menu program's copy: the dialog stays above other windows, and with no NAS to
    // offer it ends at once without a message (its caller has told the user already); OK once
    // the connection to the server program went ends it without a message too, as its caller
    // tells every link that connection kept from the NAS in one box.
    bool m_bStayOnTop = false;
    bool m_bQuietWithoutNas = false;
    // The main window's copy, whose command opens it again with the links the connection to the
    // server program failed: OK without a connection ends it for the NAS chosen (the command
    // says the links were not added), and opened again it stays on that NAS, laid out as before
    // while the NAS's record is away.
    bool m_bOfferedAgain = false;

    // ----- start-up
    // The dialog's initialisation: an empty link is taken from the clipboard text when it passes
    // the link check; the login is filled when both login inputs are given.
    // A clipboard link longer than the entry holds is not taken: RefusedLinkText says why.
    void OnInitDialog(const wxString& clipboardText);
    // What the dialog tells once it shows: why the clipboard's link was refused; empty when none
    // was.
    const wxString& RefusedLinkText() const { return m_strRefusedLink; }
    // The NAS choice and the layout, right after the dialog is shown.
    // Where the outcome of a step goes when the NAS's lists it asked for come after it returned
    // (the dialog lays itself out again, or ends as that outcome says).
    void SetListsLater(CListAsks::Later later);
    // The lists asked for have not come yet: OK waits for them.
    bool ListsComing() const { return m_Asks.Waiting(); }
    DialogOutcome OnDeferredInit();
    // The user chose another NAS in the NAS list.
    DialogOutcome SelectNas(int index);

    // ----- what the dialog shows
    UrlLayout GetLayout() const { return m_Layout; }
    bool ShowsNasChoice() const { return m_bShowNasChoice; }
    const wxString& GetNasText() const { return m_strNasText; }
    const std::vector<NasChoice>& GetNasChoices() const { return m_Target.Choices(); }
    int GetNasChoice() const { return m_Target.Chosen(); }
    // The address of the NAS the dialog is laid out for.
    const wxString& GetTargetHost() const { return m_Target.Host(); }
    int GetTargetPort() const { return m_Target.Port(); }
    const std::vector<wxString>& GetShareFolders() const { return m_ShareFolders; }
    int GetShareSelection() const { return m_nShareSel; }
    bool IsSaveToEnabled() const { return m_bSaveToEnabled; }
    const std::vector<AccountChoice>& GetAccounts() const { return m_Accounts; }
    int GetAccountSelection() const { return m_nAccountSel; }
    // Not while the lists asked for are still coming.
    bool IsOkEnabled() const { return m_nBlock == 0 && !ListsComing(); }
    uint32_t GetBlockFlags() const { return m_nBlock; }
    // "Use credentials" of the 3.0 layout: the radios, and what the method enables.
    bool AreMethodRadiosEnabled() const { return m_bUseCredentials; }
    bool IsAccountListEnabled() const { return m_bUseCredentials && m_nMethod == METHOD_SELECT; }
    bool AreManualFieldsEnabled() const { return m_bUseCredentials && m_nMethod == METHOD_MANUAL; }
    // "Wildcard Setting" and its numbers: the 3.0 layout takes no batch, but a tick left from
    // another NAS shows there by itself, so that the user sees why the batch is refused and can
    // clear it.
    bool ShowsBatchFields() const { return m_Layout != UrlLayout::V3; }
    bool ShowsBatchCheck() const { return ShowsBatchFields() || m_bBatch; }

    // ----- the user's changes
    void SetUrl(const wxString& url);
    void SetLogin(bool checked);
    void SetUser(const wxString& user);
    void SetPassword(const wxString& password);
    void SetPath(const wxString& path) { m_strPath = path; }
    void SelectShare(int index);
    void SetUseCredentials(bool checked);
    // "Select" (METHOD_SELECT) or "Manual" (METHOD_MANUAL) clicked.
    void SetMethod(int method);
    int GetMethod() const { return m_nMethod; }
    enum { METHOD_NONE = 0, METHOD_SELECT = 1, METHOD_MANUAL = 2 };
    void SelectAccount(int index) { m_nAccountSel = index; }
    void SetBatch(bool checked) { m_bBatch = checked; }
    CBatchFields& Batch() { return m_Batch; }

    // ----- OK
    DialogOutcome OnOK();

    // ----- how it ended when it ended by itself rather than by the user's OK or Cancel (its NAS
    // went, or the connection to the server program): the message it showed then, 0 none.
    bool EndedByItself() const { return m_bEndedByItself; }
    int GetEndMessage() const { return m_nEndMessage; }

    // ----- results after OK (the NAS by its address, and its name, which outlives its record)
    wxString m_strHost;
    int m_nPort = 0;
    wxString m_strNasName;
    NasGeneration m_Generation;
    bool m_bLogin = false;
    wxString m_strUser, m_strPassword;
    bool m_bBatch = false;
    wxString m_strShare, m_strPath, m_strDestination;
    uint32_t m_nAccountId = kNoAccount;
    bool m_bUseCredentials = false;

    // The links the results stand for: the link, or each link of the batch. Empty for a batch
    // without "(*)".
    std::vector<wxString> Links() const;
    int LinkCount() const { return m_bBatch ? BatchLinkCount(m_Batch.Range()) : 1; }
    // Opened again holding only these of its links, the last ones of Links() (those an add did
    // not send): a batch then begins at the first of them.
    void KeepLinks(const std::vector<wxString>& links);

private:
    DialogOutcome DeferredInit();
    DialogOutcome CheckOk();
    // Notes an outcome that ends the dialog without the user's word.
    DialogOutcome Noted(const DialogOutcome& outcome);
    DialogOutcome LayOut();
    // The NAS's site accounts (3.0), then its share folders, each asked for and read as its
    // answer comes.
    DialogOutcome AskAccounts();
    DialogOutcome AskShareFolders();
    void TakeShareFolders(intptr_t result);
    void UpdateLoginFlag();

    ITaskDialogHost& m_Host;
    CDialogTarget m_Target{m_Host};
    CListAsks m_Asks;
    CBatchFields m_Batch;
    UrlLayout m_Layout = UrlLayout::None;
    bool m_bShowNasChoice = false;
    wxString m_strNasText;
    std::vector<wxString> m_ShareFolders;
    int m_nShareSel = -1;
    bool m_bSaveToEnabled = true;
    std::vector<AccountChoice> m_Accounts;
    int m_nAccountSel = -1;
    uint32_t m_nBlock = 0;
    int m_nMethod = METHOD_NONE;
    // What the login fields hold; the results above are taken from them at OK.
    wxString m_strTypedUser, m_strTypedPassword;
    bool m_bLoginChecked = false;
    bool m_bEndedByItself = false;
    int m_nEndMessage = 0;
    wxString m_strRefusedLink;
};

// The destination text of a share and a typed path: "/share", then the path with backslashes
// turned into slashes, with one "/" between them.
wxString NasDestination(const wxString& share, const wxString& path);

// Why nothing of the dialog's results goes to the NAS it chose, a NAS of `generation`: a numbered
// batch for a NAS that takes none (3.0), whose batch fields were hidden; empty when they go.
wxString BatchRefusal(const CUrlTaskDlgCore& dialog, NasGeneration generation);

// The add-task request of one of the dialog's links for the NAS it chose, a NAS of `generation`:
// an old generation's takes the destination, a 2.0 NAS's the link's kind and no site account, a
// 3.0 NAS's the share folder and the site account. Only for the old generations, 2.0 and 3.0.
SendCmd_Info LinkTaskRequest(const CUrlTaskDlgCore& dialog, const wxString& link,
                             NasGeneration generation, FileHostLinks fileHostLinks);
