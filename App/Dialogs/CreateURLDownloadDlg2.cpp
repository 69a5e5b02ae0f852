#include "App/Dialogs/CreateURLDownloadDlg2.h"

#include "App/Dialogs/TaskDialogWidgets.h"
#include "App/Frame/ModalDialogs.h"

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
    auto* label1086 = new wxStaticText(this, 1086, "NAS Name");
    m_pNasText = new wxStaticText(this, 1060, wxString());
    AddLabeledRow(grid, label1086, m_pNasText);
    top->Add(grid, 0, wxEXPAND | wxALL, 6);

    top->Add(new wxStaticText(this, 1087, "Input URL of the download task: (One entry per line)"),
             0, wxLEFT | wxRIGHT, 10);
    m_pUrls = new wxTextCtrl(this, 1066, wxString(), wxDefaultPosition, wxSize(420, 110),
                             wxTE_MULTILINE);
    top->Add(m_pUrls, 1, wxEXPAND | wxALL, 10);

    auto* typeGrid = new wxFlexGridSizer(2, wxSize(4, 2));
    typeGrid->AddGrowableCol(1, 1);
    auto* label1170 = new wxStaticText(this, 1170, "Download Type:");
    m_pType = new wxChoice(this, 1171);
    for (const char* label : CUrlTaskDlg2Core::kTypeLabels)
        m_pType->Append(label);
    AddLabeledRow(typeGrid, label1170, m_pType);
    top->Add(typeGrid, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);

    m_pUseCredentials = new wxCheckBox(this, 1172, "Use credentials");
    top->Add(m_pUseCredentials, 0, wxALL, 10);
    auto* cred = new wxFlexGridSizer(2, wxSize(4, 2));
    cred->AddGrowableCol(1, 1);
    auto* methods = new wxBoxSizer(wxHORIZONTAL);
    m_pMethodLabel = new wxStaticText(this, 1173, "Method");
    m_pSelect = new wxRadioButton(this, 1174, "Select", wxDefaultPosition, wxDefaultSize,
                                  wxRB_GROUP);
    m_pManual = new wxRadioButton(this, 1175, "Manual");
    methods->Add(m_pSelect, 0, wxRIGHT, 12);
    methods->Add(m_pManual);
    cred->Add(m_pMethodLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    cred->Add(methods, 0, wxALL, 4);
    m_pAccountLabel = new wxStaticText(this, 1176, "Account");
    m_pAccounts = new wxChoice(this, 1177);
    AddLabeledRow(cred, m_pAccountLabel, m_pAccounts);
    m_pUserLabel = new wxStaticText(this, 1075, "User name");
    m_pUser = new wxTextCtrl(this, 1068);
    AddLabeledRow(cred, m_pUserLabel, m_pUser);
    m_pPasswordLabel = new wxStaticText(this, 1076, "Password");
    m_pPassword = new wxTextCtrl(this, 1069, wxString(), wxDefaultPosition, wxDefaultSize,
                                 wxTE_PASSWORD);
    AddLabeledRow(cred, m_pPasswordLabel, m_pPassword);
    top->Add(cred, 0, wxEXPAND | wxLEFT | wxRIGHT, 24);

    m_pBatch = std::make_unique<CBatchGroup>(this, top, m_Core.Batch(), [this](bool checked) {
        m_Core.SetBatch(checked);
        Sync();
    });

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
    // "Select" may answer with a message box: shown after the click, as buttons do.
    m_pSelect->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
        CallAfter([this] { Sync(m_Core.ChooseSelect()); });
    });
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
    BindDeferredButton(this, wxID_OK, [this] { OnOK(); });
    BindDeferredButton(this, kHelpId, [this] { OpenHelpPage(this, "CreateURLDownload_ENG.htm"); });
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
        event.Skip();
        CallAfter(&CCreateURLDownloadDlg2::OnDeferredInit);
    });
}

CCreateURLDownloadDlg2::~CCreateURLDownloadDlg2() = default;

bool CCreateURLDownloadDlg2::Run() { return RunModalDialog(*this) == wxID_OK; }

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
    m_pNasText->SetLabelText(m_Core.GetNasText());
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
    if (wxWindow* ok = FindWindow(wxID_OK))
        ok->Enable(m_Core.IsOkEnabled());
    GetSizer()->Layout();
}


void CCreateURLDownloadDlg2::OnOK()
{
    m_Core.SetUrlText(m_pUrls->GetValue());
    m_Core.SetBatch(m_pBatch->IsChecked());
    if (m_pBatch->IsChecked())
        m_pBatch->ReadTyped();
    const DialogOutcome out = m_Core.OnOK();
    ShowOutcomeMessage(this, out);
    if (out.step == DialogStep::Continue || m_bEnded)
        return;
    m_bEnded = true;
    EndModal(out.step == DialogStep::EndOk ? wxID_OK : wxID_CANCEL);
}
