#pragma once
// Dialog 282 "Add BT/HTTP/FTP/RapidShare/Magnet Tasks" of a generation 3.0 NAS: the links page
// (dialog 280) or the torrents chosen with "Upload", then the options page (dialog 281). Its
// logic is CAddTaskDlgCore's; it reaches the window that opened it only through
// IAddTaskDialogHost.
#include "App/Core/Dialogs/AddTaskDlgCore.h"
#include "App/Dialogs/TaskDialogWidgets.h"

#include <wx/dialog.h>

#include <functional>
#include <memory>

class CWaitDlg;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxPanel;
class wxSimplebook;
class wxStaticLine;
class wxStaticText;
class wxTextCtrl;

class CAddTaskDlg final : public wxDialog {
public:
    CAddTaskDlg(wxWindow* parent, CAddTaskDlgCore& core, IAddTaskDialogHost& host);
    ~CAddTaskDlg() override;
    bool Run();

private:
    wxPanel* CreateLinksPage(wxSimplebook* book);
    wxPanel* CreateOptionsPage(wxSimplebook* book);
    void FillOptionLists();
    void ShowCredentials();
    void ShowOptionsPage();
    // Back on the links page, with its buttons, for links an add did not send.
    void ShowLinksPage();
    void OnFetchDone();
    // `then` once the NAS's folders and accounts have come, at once when they have; meanwhile
    // a wait shows without a loop of its own, and its Stop goes on to `then` as well (the lists
    // are then still coming). One wait at a time: an ask while it is up is dropped, as the
    // wait keeps this dialog's buttons from the user.
    void WaitForFetch(std::function<void()> then);
    void OnAdd();
    void OnUpload();

    CAddTaskDlgCore& m_Core;
    IAddTaskDialogHost& m_Host;
    std::unique_ptr<CAddTaskFetch> m_pFetch;
    CWaitDlg* m_pWait = nullptr; // the wait for the fetch, while it runs

    wxSimplebook* m_pBook = nullptr;
    wxTextCtrl* m_pLinks = nullptr;
    wxStaticText* m_pValidCount = nullptr;
    wxStaticText* m_pInvalidCount = nullptr;
    wxStaticLine* m_pLine = nullptr;
    wxStaticText* m_pUploadText = nullptr;
    wxButton* m_pUpload = nullptr;
    wxButton* m_pAdd = nullptr;

    wxChoice* m_pFolders = nullptr;
    CredentialsGroup m_Credentials;
    wxCheckBox* m_pShowTorrent = nullptr;
};
