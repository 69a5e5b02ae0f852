/*
 * Builds the multi-link add-task dialog for a generation 2.0 NAS and keeps its widgets in step
 * with CUrlTaskDlg2Core. Each handler writes its change to the controller and then calls Sync,
 * which reads back the credential state, the OK enable and any message to show. TakeStep handles
 * the controller's steps, both from OnDeferredInit and from the SetListsLater callback, and fills
 * in the NAS name and accounts once they have arrived. m_bLaidOut holds OK off until then, and
 * m_bEnded stops the modal loop from being ended twice.
 */
#include "App/Dialogs/CreateURLDownloadDlg2.h"

#include "App/Dialogs/LinkEntryGuard.h"
#include "App/Dialogs/TaskDialogWidgets.h"
#include "App/Toolkit/DialogButtons.h"
#include "App/Toolkit/HelpPageWindow.h"
#include "App/Toolkit/ModalDialogs.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/translation.h>

namespace {

constexpr int kDialogId = 1169;
constexpr int kHelpId = 1088;

} // namespace

CCreateURLDownloadDlg2::CCreateURLDownloadDlg2(wxWindow* parent, CUrlTaskDlg2Core& core)
    : wxDialog(parent, kDialogId, _("Add HTTP/FTP/RapidShare/Magnet Task"), wxDefaultPosition,
               wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_Core(core)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, wxSize(4, 2));
    grid->AddGrowableCol(1, 1);
    // Only the name text is kept, because this dialog has no NAS choice.
    m_pNasText = AddNasNameRow(this, grid, 1086, 1060).pText;
    top->Add(grid, 0, wxEXPAND | wxALL, 6);

    top->Add(
        new wxStaticText(this, 1087, _("Input URL of the download task: (One entry per line)")), 0,
        wxLEFT | wxRIGHT, 10);
    m_pUrls =
        new wxTextCtrl(this, 1066, wxString(), wxDefaultPosition, wxSize(420, 110), wxTE_MULTILINE);
    top->Add(m_pUrls, 1, wxEXPAND | wxALL, 10);

    auto* typeGrid = new wxFlexGridSizer(2, wxSize(4, 2));
    typeGrid->AddGrowableCol(1, 1);
    auto* label1170 = new wxStaticText(this, 1170, _("Download Type:"));
    m_pType = new wxChoice(this, 1171);
    // The type choice's indices follow kTypeLabels, so GetDownloadType and SetDownloadType use the
    // same positions.
    for (const char* label : CUrlTaskDlg2Core::kTypeLabels)
        m_pType->Append(wxGetTranslation(label));
    AddLabeledRow(typeGrid, label1170, m_pType);
    top->Add(typeGrid, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);

    m_Credentials =
        CreateCredentialsGroup(this, {1172, 1173, 1174, 1175, 1176, 1177, 1075, 1068, 1076, 1069},
                               {_("Method"), _("Account"), _("User name"), _("Password")});
    top->Add(m_Credentials.pUse, 0, wxALL, 10);
    top->Add(m_Credentials.pGrid, 0, wxEXPAND | wxLEFT | wxRIGHT, 24);

    m_pBatch = std::make_unique<CBatchGroup>(this, top, m_Core.Batch(), [this](bool checked) {
        m_Core.SetBatch(checked);
        Sync();
    });

    top->Add(CreateOkCancelRow(this, OkCancelRowOptions().WithExtra(kHelpId, _("Help"))).pSizer, 0,
             wxEXPAND | wxALL, 6);
    SetSizer(top);

    // The clipboard is read only when the controller holds no link text yet; otherwise an empty
    // string is passed.
    m_Core.OnInitDialog(m_Core.m_strUrlText.empty() ? ReadClipboardText() : wxString());
    m_pUrls->ChangeValue(m_Core.m_strUrlText);
    m_pType->SetSelection(m_Core.GetDownloadType());
    Sync();
    Fit();

    // No last-text callback is given, so a refused insert restores the box's text as it was at the
    // start of the current user change, or the current text if no change is running.
    GuardLinkEntry(m_pUrls, LinkEntryKind::LinkPerLine);
    m_pUrls->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        m_Core.SetUrlText(m_pUrls->GetValue());
        Sync();
    });
    m_pType->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        m_Core.SetDownloadType(m_pType->GetSelection());
        Sync();
    });
    m_Credentials.pUse->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        // SetUseCredentials returns an outcome whose message Sync shows before refreshing the
        // controls.
        Sync(m_Core.SetUseCredentials(m_Credentials.pUse->GetValue()));
    });
    // "Select" may answer with a message box: shown after the click, as buttons do.
    m_Credentials.pSelect->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
        CallAfter([this] { Sync(m_Core.ChooseSelect()); });
    });
    m_Credentials.pManual->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
        m_Core.ChooseManual();
        Sync();
    });
    m_Credentials.pAccounts->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        m_Core.SelectAccount(m_Credentials.pAccounts->GetSelection());
    });
    m_Credentials.pUser->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        m_Core.SetUser(m_Credentials.pUser->GetValue());
        Sync();
    });
    m_Credentials.pPassword->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        m_Core.SetPassword(m_Credentials.pPassword->GetValue());
        Sync();
    });
    // The NAS's accounts come after the step that asked for them: the dialog shows them then,
    // or ends.
    m_Core.SetListsLater([this](const DialogOutcome& out) { TakeStep(out); });
    BindClickDeferred(this, wxID_OK, [this] { OnOK(); });
    BindClickDeferred(this, kHelpId, [this] { ShowHelpPage(this, HelpPage::UrlTask); });
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
        event.Skip();
        CallAfter(&CCreateURLDownloadDlg2::OnDeferredInit);
    });
}

// Clearing the callback stops the controller from calling into this dialog after it is destroyed.
CCreateURLDownloadDlg2::~CCreateURLDownloadDlg2() { m_Core.SetListsLater(nullptr); }

bool CCreateURLDownloadDlg2::Run() { return RunModalDialog(*this) == wxID_OK; }

void CCreateURLDownloadDlg2::OnDeferredInit()
{
    Raise();
    m_pUrls->SelectAll();
    // A failed step has already ended the dialog, so no refusal message follows it.
    if (!TakeStep(m_Core.OnDeferredInit()))
        return;
    if (!m_Core.RefusedLinkText().empty())
        ShowTaskMessage(this, m_Core.RefusedLinkText(), BoxIcon::Error, wxString());
}

bool CCreateURLDownloadDlg2::TakeStep(const DialogOutcome& out)
{
    // Any step other than Continue ends the loop as wxID_CANCEL, and no message is shown here.
    if (out.step != DialogStep::Continue) {
        if (!m_bEnded) {
            m_bEnded = true;
            EndModalDialog(*this, wxID_CANCEL);
        }
        return false;
    }
    // Shown once the NAS's accounts have come, as the user chooses among them then.
    m_bLaidOut = !m_Core.ListsComing();
    // While accounts are still coming, only Sync runs, which keeps OK disabled.
    if (!m_bLaidOut) {
        Sync();
        return true;
    }
    m_pNasText->SetLabelText(m_Core.GetNasText());
    FillAccountChoice(m_Credentials.pAccounts, m_Core.GetAccounts(), m_Core.GetAccountSelection());
    Sync();
    return true;
}

void CCreateURLDownloadDlg2::Sync(const DialogOutcome& outcome)
{
    ShowOutcomeMessage(this, outcome);
    const bool credentials = m_Core.IsUseCredentialsChecked();
    m_Credentials.pUse->SetValue(credentials);
    m_Credentials.pUse->Enable(m_Core.IsUseCredentialsEnabled());
    const bool manual = m_Core.IsManual();
    (manual ? m_Credentials.pManual : m_Credentials.pSelect)->SetValue(true);
    // The method label's visibility is compared with the new credential state before Show changes
    // it. Example: ticking Use credentials while the rows are hidden gives true, so FitShownRows
    // resizes the dialog; a text change gives false, so only the sizer is laid out again.
    const bool rowsChange = m_Credentials.pMethodLabel->IsShown() != credentials;
    m_Credentials.Show(credentials, manual);
    if (wxWindow* ok = FindWindow(wxID_OK))
        ok->Enable(m_bLaidOut && m_Core.IsOkEnabled());
    if (rowsChange)
        FitShownRows(this);
    else
        GetSizer()->Layout();
}

void CCreateURLDownloadDlg2::OnOK()
{
    // The link text and batch tick are pushed again before the controller judges them, and the
    // typed batch fields are read only when ticked.
    m_Core.SetUrlText(m_pUrls->GetValue());
    m_Core.SetBatch(m_pBatch->IsChecked());
    if (m_pBatch->IsChecked())
        m_pBatch->ReadTyped();
    const DialogOutcome out = m_Core.OnOK();
    ShowOutcomeMessage(this, out);
    // Continue keeps the dialog open after its message, and m_bEnded skips a second end.
    if (out.step == DialogStep::Continue || m_bEnded)
        return;
    m_bEnded = true;
    EndModalDialog(*this, out.step == DialogStep::EndOk ? wxID_OK : wxID_CANCEL);
}
