#pragma once
// Dialog 1169 "Add HTTP/FTP/RapidShare/Magnet Task" of a generation 2.0 NAS, over
// CUrlTaskDlg2Core.
#include "App/Core/Dialogs/UrlTaskDlg2Core.h"
#include "App/Dialogs/TaskDialogWidgets.h"

#include <wx/dialog.h>

#include <memory>

class CBatchGroup;
class wxChoice;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;

class CCreateURLDownloadDlg2 final : public wxDialog {
public:
    CCreateURLDownloadDlg2(wxWindow* parent, CUrlTaskDlg2Core& core);
    ~CCreateURLDownloadDlg2() override;
    bool Run();

private:
    void OnDeferredInit();
    void Sync(const DialogOutcome& outcome = DialogOutcome::Stay());
    // Shows what a step of the controller brought (the NAS and its accounts), or ends the
    // dialog as the step says; false then.
    bool TakeStep(const DialogOutcome& out);
    void OnOK();

    CUrlTaskDlg2Core& m_Core;
    wxStaticText* m_pNasText = nullptr;
    wxTextCtrl* m_pUrls = nullptr;
    wxChoice* m_pType = nullptr;
    CredentialsGroup m_Credentials;
    std::unique_ptr<CBatchGroup> m_pBatch;
    bool m_bEnded = false;
    // The NAS's accounts have come and the dialog shows them: OK may go only then, or a click
    // before would be lost while they come.
    bool m_bLaidOut = false;
};
