#include "App/Dialogs/CreateURLDownloadDlg2.h"

#include "App/Dialogs/TaskDialogWidgets.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

constexpr int kDialogId = 1169;
constexpr int kHelpId = 1088;

template <typename... W>
void ShowAll(bool show, W*... windows)
{
    (windows->Show(show), ...);
}

template <typename... W>
void EnableAll(bool enable, W*... windows)
{
    (windows->Enable(enable), ...);
}

} // namespace

CCreateURLDownloadDlg2::CCreateURLDownloadDlg2(wxWindow* parent, CUrlTaskDlg2Core& core)
    : wxDialog(parent, kDialogId, "Add HTTP/FTP/RapidShare/Magnet Task", wxDefaultPosition,
               wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_Core(core)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, wxSize(4, 2));
    grid->AddGrowableCol(1, 1);
    m_pNasText = new wxStaticText(this, 1060, wxString());
    AddLabeledRow(grid, this, 1086, "NAS Name", m_pNasText);
    top->Add(grid, 0, wxEXPAND | wxALL, 6);

    top->Add(new wxStaticText(this, 1087, "Input URL of the download task: (One entry per line)"),
             0, wxLEFT | wxRIGHT, 10);
    m_pUrls = new wxTextCtrl(this, 1066, wxString(), wxDefaultPosition, wxSize(420, 110),
                             wxTE_MULTILINE);
    top->Add(m_pUrls, 1, wxEXPAND | wxALL, 10);

    auto* typeGrid = new wxFlexGridSizer(2, wxSize(4, 2));
    typeGrid->AddGrowableCol(1, 1);
    m_pType = new wxChoice(this, 1171);
    for (const char* label : CUrlTaskDlg2Core::kTypeLabels)
        m_pType->Append(label);
    AddLabeledRow(typeGrid, this, 1170, "Download Type:", m_pType);
    top->Add(typeGrid, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);

    m_pUseCredentials = new wxCheckBox(this, 1172, "Use credentials");
    top->Add(m_pUseCredentials, 0, wxALL, 10);
    auto* cred = new wxFlexGridSizer(2, wxSize(4, 2));
    cred->AddGrowableCol(1, 1);
    auto* methods = new wxBoxSizer(wxHORIZONTAL);
    m_pSelect = new wxRadioButton(this, 1174, "Select", wxDefaultPosition, wxDefaultSize,
                                  wxRB_GROUP);
    m_pManual = new wxRadioButton(this, 1175, "Manual");
    methods->Add(m_pSelect, 0, wxRIGHT, 12);
    methods->Add(m_pManual);
    m_pMethodLabel = new wxStaticText(this, 1173, "Method");
    cred->Add(m_pMethodLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    cred->Add(methods, 0, wxALL, 4);
    m_pAccounts = new wxChoice(this, 1177);
    m_pAccountLabel = AddLabeledRow(cred, this, 1176, "Account", m_pAccounts);
    m_pUser = new wxTextCtrl(this, 1068);
    m_pUserLabel = AddLabeledRow(cred, this, 1075, "User name", m_pUser);
    m_pPassword = new wxTextCtrl(this, 1069, wxString(), wxDefaultPosition, wxDefaultSize,
                                 wxTE_PASSWORD);
    m_pPasswordLabel = AddLabeledRow(cred, this, 1076, "Password", m_pPassword);
    top->Add(cred, 0, wxEXPAND | wxLEFT | wxRIGHT, 24);

    m_pBatch = new wxCheckBox(this, 1070, "Wildcard Setting");
    top->Add(m_pBatch, 0, wxALL, 10);
    auto* batch = new wxFlexGridSizer(2, wxSize(4, 2));
    m_pDigits = new wxSpinCtrl(this, 1071, "1", wxDefaultPosition, wxDefaultSize,
                               wxSP_ARROW_KEYS, 1, CBatchFields::kDigitsSpinMax, 1);
    m_pBatchLabels[0] = AddLabeledRow(batch, this, 1078, " Wildcard Bytes", m_pDigits);
    m_pStart = new wxSpinCtrl(this, 1072, "1", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                              0, 9, 1);
    m_pBatchLabels[1] = AddLabeledRow(batch, this, 1082, " Start Number", m_pStart);
    m_pEnd = new wxSpinCtrl(this, 1073, "9", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                            0, 9, 9);
    m_pBatchLabels[2] = AddLabeledRow(batch, this, 1077, " End Number", m_pEnd);
    top->Add(batch, 0, wxLEFT | wxRIGHT, 24);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 4);
    buttons->Add(new wxButton(this, kHelpId, "Help"), 0, wxALL, 4);
    top->Add(buttons, 0, wxEXPAND | wxALL, 6);
    SetSizer(top);

    m_Core.OnInitDialog(m_Core.m_strUrlText.empty() ? ReadClipboardText() : wxString());
    m_pUrls->ChangeValue(m_Core.m_strUrlText);
    m_pType->SetSelection(CUrlTaskDlg2Core::kTypeHttpFtp);
    WriteBatchBack();
    Sync();
    Fit();

    m_pUrls->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        m_Core.SetUrlText(m_pUrls->GetValue());
        Sync();
    });
    m_pType->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        m_Core.SetDownloadType(m_pType->GetSelection());
        Sync();
    });
    m_pUseCredentials->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        Sync(m_Core.SetUseCredentials(m_pUseCredentials->GetValue()));
    });
    m_pSelect->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { Sync(m_Core.ChooseSelect()); });
    m_pManual->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
        m_Core.ChooseManual();
        Sync();
    });
    m_pAccounts->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        m_Core.SelectAccount(m_pAccounts->GetSelection());
    });
    m_pUser->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        m_Core.SetUser(m_pUser->GetValue());
        Sync();
    });
    m_pPassword->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        m_Core.SetPassword(m_pPassword->GetValue());
        Sync();
    });
    m_pBatch->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        m_Core.SetBatch(m_pBatch->GetValue());
        Sync();
    });
    m_pDigits->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent&) {
        m_Core.Batch().SetDigits(m_pDigits->GetValue());
        WriteBatchBack();
    });
    m_pEnd->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent&) {
        m_Core.Batch().SetEnd(m_pEnd->GetValue());
        WriteBatchBack();
    });
    m_pStart->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent&) {
        m_Core.Batch().SetStart(m_pStart->GetValue());
        WriteBatchBack();
    });
    Bind(wxEVT_BUTTON, &CCreateURLDownloadDlg2::OnOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OpenHelpPage(this, "CreateURLDownload_ENG.htm"); },
         kHelpId);
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
        event.Skip();
        CallAfter(&CCreateURLDownloadDlg2::OnDeferredInit);
    });
}

bool CCreateURLDownloadDlg2::Run() { return ShowModal() == wxID_OK; }

void CCreateURLDownloadDlg2::OnDeferredInit()
{
    Raise();
    m_pUrls->SelectAll();
    const DialogOutcome out = m_Core.OnDeferredInit();
    if (out.step != DialogStep::Continue) {
        m_bEnded = true;
        EndModal(wxID_CANCEL);
        return;
    }
    m_pNasText->SetLabel(m_Core.GetNasText());
    for (const AccountChoice& a : m_Core.GetAccounts())
        m_pAccounts->Append(a.strText);
    if (m_Core.GetAccountSelection() >= 0)
        m_pAccounts->SetSelection(m_Core.GetAccountSelection());
    Sync();
}

void CCreateURLDownloadDlg2::Sync(const DialogOutcome& outcome)
{
    ShowOutcomeMessage(this, outcome);
    const bool credentials = m_Core.IsUseCredentialsChecked();
    m_pUseCredentials->SetValue(credentials);
    m_pUseCredentials->Enable(m_Core.IsUseCredentialsEnabled());
    // The credentials group opens with its check box.
    ShowAll(credentials, m_pMethodLabel, m_pSelect, m_pManual, m_pAccountLabel, m_pAccounts,
            m_pUserLabel, m_pUser, m_pPasswordLabel, m_pPassword);
    const bool manual = m_Core.IsManual();
    (manual ? m_pManual : m_pSelect)->SetValue(true);
    EnableAll(!manual, m_pAccountLabel, m_pAccounts);
    EnableAll(manual, m_pUserLabel, m_pUser, m_pPasswordLabel, m_pPassword);
    const bool batch = m_pBatch->GetValue();
    EnableAll(batch, m_pDigits, m_pStart, m_pEnd, m_pBatchLabels[0], m_pBatchLabels[1],
              m_pBatchLabels[2]);
    if (wxWindow* ok = FindWindow(wxID_OK))
        ok->Enable(m_Core.IsOkEnabled());
    GetSizer()->Layout();
}

void CCreateURLDownloadDlg2::WriteBatchBack()
{
    const CBatchFields& f = m_Core.Batch();
    m_pDigits->SetValue(f.Digits());
    m_pEnd->SetRange(f.Start(), f.Max());
    m_pEnd->SetValue(f.End());
    m_pStart->SetRange(0, f.End());
    m_pStart->SetValue(f.Start());
}

void CCreateURLDownloadDlg2::OnOK(wxCommandEvent&)
{
    m_Core.SetUrlText(m_pUrls->GetValue());
    m_Core.SetBatch(m_pBatch->GetValue());
    if (m_pBatch->GetValue()) {
        CBatchFields& f = m_Core.Batch();
        f.SetDigits(m_pDigits->GetValue());
        f.SetEnd(m_pEnd->GetValue());
        f.SetStart(m_pStart->GetValue());
        f.SetEnd(m_pEnd->GetValue());
        WriteBatchBack();
    }
    const DialogOutcome out = m_Core.OnOK();
    ShowOutcomeMessage(this, out);
    if (out.step == DialogStep::Continue || m_bEnded)
        return;
    m_bEnded = true;
    EndModal(out.step == DialogStep::EndOk ? wxID_OK : wxID_CANCEL);
}
