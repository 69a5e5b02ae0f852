#pragma once
// Dialog 1059 "Add new FTP/HTTP/Magnet task": moves values between its widgets and
// CUrlTaskDlgCore, which holds every rule. Needs nothing of the main frame, so the browser menu
// program shows it too.
#include "App/Core/Dialogs/UrlTaskDlgCore.h"

#include <wx/dialog.h>

#include <memory>

class CBatchGroup;
class wxCheckBox;
class wxChoice;
class wxFlexGridSizer;
class wxRadioButton;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;

class CCreateURLDownloadDlg final : public wxDialog {
public:
    CCreateURLDownloadDlg(wxWindow* parent, CUrlTaskDlgCore& core);
    // Shows the dialog modally; true on OK with the results in the controller.
    ~CCreateURLDownloadDlg() override;
    bool Run();

private:
    void OnDeferredInit();
    void ApplyLayout();
    void FillLists();
    void UpdateOk();
    void UpdateCredentialControls();
    void OnOK();
    void EndWith(const DialogOutcome& outcome);

    CUrlTaskDlgCore& m_Core;
    wxStaticText* m_pNasText = nullptr;
    wxChoice* m_pNasChoice = nullptr;
    wxTextCtrl* m_pUrl = nullptr;
    wxStaticText* m_pSaveToLabel = nullptr;
    wxChoice* m_pShares = nullptr;
    wxStaticText* m_pPathLabel = nullptr;
    wxTextCtrl* m_pPath = nullptr;
    wxCheckBox* m_pLogin = nullptr;
    wxStaticText* m_pUserLabel = nullptr;
    wxTextCtrl* m_pUser = nullptr;
    wxStaticText* m_pPasswordLabel = nullptr;
    wxTextCtrl* m_pPassword = nullptr;
    std::unique_ptr<CBatchGroup> m_pBatch;
    wxCheckBox* m_pUseCredentials = nullptr;
    wxRadioButton* m_pSelect = nullptr;
    wxRadioButton* m_pManual = nullptr;
    wxStaticText* m_pMethodLabel = nullptr;
    wxStaticText* m_pAccountLabel = nullptr;
    wxChoice* m_pAccounts = nullptr;
    bool m_bEnded = false;
    // OK counts only once the NAS choice and its lists are in place: the layout asks the NAS
    // for them in a wait of its own, during which an OK (an accessibility client can press one
    // under a modal wait) would end this dialog's loop from inside that wait's.
    bool m_bLaidOut = false;
};
