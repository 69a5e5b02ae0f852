#pragma once
// Dialog 1089 "Add new BT task" over CBTTaskDlgCore, and dialog 1277 "Download File", the file
// selection of a torrent over CBTFileChoice.
#include "App/Core/Dialogs/BTTaskDlgCore.h"

#include <wx/dialog.h>

class wxCheckBox;
class wxChoice;
class wxDataViewListCtrl;
class wxStaticText;
class wxTextCtrl;

class CCreateBTDownloadDlg final : public wxDialog {
public:
    CCreateBTDownloadDlg(wxWindow* parent, CBTTaskDlgCore& core);
    ~CCreateBTDownloadDlg() override;
    bool Run();

private:
    void OnDeferredInit();
    void ApplyLayout();
    void Browse();
    void OnOK();
    void EndWith(const DialogOutcome& outcome, const wxString& text = wxString());

    CBTTaskDlgCore& m_Core;
    wxStaticText* m_pNasText = nullptr;
    wxChoice* m_pNasChoice = nullptr;
    wxTextCtrl* m_pPath = nullptr;
    wxStaticText* m_pMoveToLabel = nullptr;
    wxChoice* m_pFolders = nullptr;
    wxCheckBox* m_pShowTorrent = nullptr;
    bool m_bEnded = false;
    // The NAS's folders have come and the dialog is laid out for them: OK may go only then, or
    // a click before would be lost while they come.
    bool m_bLaidOut = false;
};

class CBTfileDlg final : public wxDialog {
public:
    CBTfileDlg(wxWindow* parent, CBTFileChoice& choice);
    bool Run();

private:
    void OnOK();

    CBTFileChoice& m_Choice;
    wxDataViewListCtrl* m_pList = nullptr;
};
