/*
 * Builds the add-task dialog for a single link and copies each widget change into CUrlTaskDlgCore,
 * then reads back from it which controls to show, enable and fill. The constructor creates every
 * control up front and binds the handlers. The first real step runs in OnDeferredInit, which is
 * queued after the init event. Each later step, whether a NAS change or lists arriving through the
 * controller's SetListsLater callback, goes through ApplyLayout. m_bLaidOut keeps OK disabled
 * while the NAS's lists are awaited, m_bEnded stops EndWith from ending the modal loop twice, and
 * the destructor clears the callback the constructor set.
 */
#include "App/Dialogs/CreateURLDownloadDlg.h"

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

#include <memory>

namespace {

constexpr int kDialogId = 1059;
constexpr int kHelpId = 1088;

} // namespace

CCreateURLDownloadDlg::CCreateURLDownloadDlg(wxWindow* parent, CUrlTaskDlgCore& core)
    : wxDialog(parent, kDialogId, _("Add new FTP/HTTP/Magnet task"), wxDefaultPosition,
               wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_Core(core)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, wxSize(4, 2));
    grid->AddGrowableCol(1, 1);

    // AddNasNameRow returns both a label and a choice for the NAS; ApplyLayout picks which of the
    // two is visible from ShowsNasChoice.
    const NasNameRow nas = AddNasNameRow(this, grid, 1086, 1060, 1061);
    m_pNasText = nas.pText;
    m_pNasChoice = nas.pChoice;

    auto* label1087 = new wxStaticText(this, 1087, "URL");
    m_pUrl = new wxTextCtrl(this, 1066, wxString(), wxDefaultPosition, wxSize(380, -1));
    AddLabeledRow(grid, label1087, m_pUrl);
    m_pSaveToLabel = new wxStaticText(this, 1074, _("Save To"));
    m_pShares = new wxChoice(this, 1062);
    AddLabeledRow(grid, m_pSaveToLabel, m_pShares);
    m_pPathLabel = new wxStaticText(this, 1085, _("Path"));
    m_pPath = new wxTextCtrl(this, 1063);
    AddLabeledRow(grid, m_pPathLabel, m_pPath);
    top->Add(grid, 0, wxEXPAND | wxALL, 6);

    // "Login to NAS" (older generations) or "Use credentials" (3.0) heads the group: checked,
    // the group is enabled. The 3.0 rows come in the add-task wizard's order (method, account,
    // then the user name and password the manual method uses); the older generations show only
    // the last two.
    m_pLogin = new wxCheckBox(this, 1067, _("Login to NAS"));
    top->Add(m_pLogin, 0, wxLEFT | wxRIGHT, 10);
    m_pUseCredentials = new wxCheckBox(this, 1510, _("Use credentials"));
    top->Add(m_pUseCredentials, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    auto* login = new wxFlexGridSizer(2, wxSize(4, 2));
    login->AddGrowableCol(1, 1);
    m_pMethodLabel = new wxStaticText(this, 1519, _("Method:"));
    login->Add(m_pMethodLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    login->Add(CreateMethodRadios(this, 1512, 1513, m_pSelect, m_pManual), 0, wxALL, 4);
    m_pAccountLabel = new wxStaticText(this, 1520, _("Account:"));
    m_pAccounts = new wxChoice(this, 1514);
    AddLabeledRow(login, m_pAccountLabel, m_pAccounts);
    m_pUserLabel = new wxStaticText(this, 1075, _("User name"));
    m_pUser = new wxTextCtrl(this, 1068);
    AddLabeledRow(login, m_pUserLabel, m_pUser);
    m_pPasswordLabel = new wxStaticText(this, 1076, _("Password"));
    m_pPassword =
        new wxTextCtrl(this, 1069, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    AddLabeledRow(login, m_pPasswordLabel, m_pPassword);
    top->Add(login, 0, wxEXPAND | wxLEFT | wxRIGHT, 24);

    // The batch check writes to the controller on every toggle, but the typed batch fields are
    // read back only in OnOK through ReadTyped.
    m_pBatch = std::make_unique<CBatchGroup>(this, top, m_Core.Batch(),
                                             [this](bool checked) { m_Core.SetBatch(checked); });
    // A dialog that comes back (its links refused or not sent) holds the tick it had.
    m_pBatch->SetChecked(m_Core.m_bBatch);

    top->Add(CreateOkCancelRow(this, OkCancelRowOptions().WithExtra(kHelpId, _("Help"))).pSizer, 0,
             wxEXPAND | wxALL, 6);
    SetSizer(top);

    // The start-up of the controller: clipboard, login.
    m_Core.OnInitDialog(m_Core.m_strUrl.empty() ? ReadClipboardText() : wxString());
    // ChangeValue sends no wxEVT_TEXT, and the handlers are bound only further down, so filling
    // the controls here does not call back into the controller.
    m_pUrl->ChangeValue(m_Core.m_strUrl);
    // The Login box is ticked only when both a user name and a password are held; if either is
    // empty, both fields stay blank.
    if (!m_Core.m_strLoginUser.empty() && !m_Core.m_strLoginPassword.empty()) {
        m_pLogin->SetValue(true);
        m_pUser->ChangeValue(m_Core.m_strLoginUser);
        m_pPassword->ChangeValue(m_Core.m_strLoginPassword);
    }
    UpdateCredentialControls();
    // m_bLaidOut is still false at this point, so this leaves OK disabled until the first full
    // layout.
    UpdateOk();
    // Until the layout, the generation's controls are unknown: show the common ones.
    m_pNasChoice->Hide();
    Fit();

    // The entry cuts a longer text to another link without a word. A paste or drop over the
    // selection removed it first, within the same change: the entry's last whole text, which the
    // controller still holds, comes back.
    GuardLinkEntry(m_pUrl, LinkEntryKind::OneLink, [this] { return m_Core.m_strUrl; });
    m_pUrl->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        m_Core.SetUrl(m_pUrl->GetValue());
        UpdateOk();
    });
    m_pLogin->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        m_Core.SetLogin(m_pLogin->GetValue());
        UpdateCredentialControls();
        UpdateOk();
    });
    m_pUser->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        m_Core.SetUser(m_pUser->GetValue());
        UpdateOk();
    });
    m_pPassword->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        m_Core.SetPassword(m_pPassword->GetValue());
        UpdateOk();
    });
    m_pPath->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { m_Core.SetPath(m_pPath->GetValue()); });
    m_pShares->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        m_Core.SelectShare(m_pShares->GetSelection());
        UpdateOk();
    });
    m_pNasChoice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        // The other NAS's lists come in a wait of their own: no OK meanwhile.
        m_bLaidOut = false;
        UpdateOk();
        // The flag is worked out again after SelectNas returns: if the new NAS's lists are still
        // coming, OK stays off and ApplyLayout only refreshes the button, leaving the
        // SetListsLater callback to lay out later.
        const DialogOutcome out = m_Core.SelectNas(m_pNasChoice->GetSelection());
        m_bLaidOut = !m_Core.ListsComing();
        if (out.step != DialogStep::Continue) {
            EndWith(out);
            return;
        }
        ApplyLayout();
    });
    m_pUseCredentials->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        m_Core.SetUseCredentials(m_pUseCredentials->GetValue());
        UpdateCredentialControls();
    });
    m_pSelect->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
        m_Core.SetMethod(CUrlTaskDlgCore::METHOD_SELECT);
        UpdateCredentialControls();
    });
    m_pManual->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
        m_Core.SetMethod(CUrlTaskDlgCore::METHOD_MANUAL);
        UpdateCredentialControls();
    });
    m_pAccounts->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        m_Core.SelectAccount(m_pAccounts->GetSelection());
    });
    // The NAS's lists come after the step that asked for them: the dialog lays itself out again
    // then (OK with it), or ends.
    m_Core.SetListsLater([this](const DialogOutcome& out) {
        if (out.step != DialogStep::Continue) {
            EndWith(out);
            return;
        }
        m_bLaidOut = !m_Core.ListsComing();
        ApplyLayout();
    });
    // OK and Help are handled deferred, so OnOK checks m_bLaidOut and m_bEnded again at the moment
    // it actually runs.
    BindClickDeferred(this, wxID_OK, [this] { OnOK(); });
    BindClickDeferred(this, kHelpId, [this] { ShowHelpPage(this, HelpPage::UrlTask); });
    // event.Skip lets the default init handling go on, and CallAfter queues OnDeferredInit to run
    // from the event loop rather than inside the init event.
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
        event.Skip();
        CallAfter(&CCreateURLDownloadDlg::OnDeferredInit);
    });
}

// Clearing the callback stops the controller from calling a lambda that captured this after the
// dialog is gone.
CCreateURLDownloadDlg::~CCreateURLDownloadDlg() { m_Core.SetListsLater(nullptr); }

bool CCreateURLDownloadDlg::Run() { return RunModalDialog(*this) == wxID_OK; }

// A Continue outcome only shows its message and leaves the dialog open. Any other outcome ends the
// modal loop once, EndOk as wxID_OK and every other step as wxID_CANCEL. After the first end,
// later outcomes are ignored, their messages included.
void CCreateURLDownloadDlg::EndWith(const DialogOutcome& outcome)
{
    if (m_bEnded)
        return;
    ShowOutcomeMessage(this, outcome);
    if (outcome.step == DialogStep::Continue)
        return;
    m_bEnded = true;
    EndModalDialog(*this, outcome.step == DialogStep::EndOk ? wxID_OK : wxID_CANCEL);
}

void CCreateURLDownloadDlg::OnDeferredInit()
{
    // Stay-on-top is added only when the controller asks for it; Raise then brings the dialog
    // forward in either case.
    if (m_Core.m_bStayOnTop)
        SetWindowStyleFlag(GetWindowStyleFlag() | wxSTAY_ON_TOP);
    Raise();
    m_pUrl->SelectAll();
    // The controller's deferred step may end the dialog at once; otherwise OK becomes possible
    // only if no lists are still awaited.
    const DialogOutcome out = m_Core.OnDeferredInit();
    if (out.step != DialogStep::Continue) {
        EndWith(out);
        return;
    }
    m_bLaidOut = !m_Core.ListsComing();
    ApplyLayout();
    // The refusal message comes after the layout, so it appears over the dialog in its settled
    // shape.
    if (!m_Core.RefusedLinkText().empty())
        ShowTaskMessage(this, m_Core.RefusedLinkText(), BoxIcon::Error, wxString());
}

void CCreateURLDownloadDlg::ApplyLayout()
{
    // Laid out once the NAS's lists have come, as the user chooses among them then.
    if (m_Core.ListsComing()) {
        // While lists are coming, m_bLaidOut is false, so this call only keeps OK disabled and
        // nothing else changes until the callback runs this method again.
        UpdateOk();
        return;
    }
    const UrlLayout layout = m_Core.GetLayout();
    // Example: with V3, the first loop hides Login and the user and password rows, the second loop
    // shows the credential group, and the block below shows the user and password rows again. With
    // any other layout, those rows stay under the Login box and the credential group is hidden.
    const bool v3 = layout == UrlLayout::V3;
    m_pNasText->SetLabelText(m_Core.GetNasText());
    m_pNasText->Show(!m_Core.ShowsNasChoice());
    m_pNasChoice->Show(m_Core.ShowsNasChoice());
    // The NAS list is filled only while the choice is empty, so a later layout after a NAS change
    // keeps its items and the user's pick instead of resetting to GetNasChoice.
    if (m_Core.ShowsNasChoice() && m_pNasChoice->IsEmpty()) {
        for (const NasChoice& c : m_Core.GetNasChoices())
            m_pNasChoice->Append(c.strText);
        m_pNasChoice->SetSelection(m_Core.GetNasChoice());
    }
    // The common controls and the 3.0 ones are shown by turns; "2.0" has no path.
    for (wxWindow* w : {static_cast<wxWindow*>(m_pLogin), static_cast<wxWindow*>(m_pUserLabel),
                        static_cast<wxWindow*>(m_pUser), static_cast<wxWindow*>(m_pPasswordLabel),
                        static_cast<wxWindow*>(m_pPassword)})
        w->Show(!v3);
    // The batch group has three states here: all its fields, the check alone, or hidden.
    if (m_Core.ShowsBatchFields())
        m_pBatch->Show(true);
    else if (m_Core.ShowsBatchCheck())
        m_pBatch->ShowCheckOnly();
    else
        m_pBatch->Show(false);
    for (wxWindow* w :
         {static_cast<wxWindow*>(m_pUseCredentials), static_cast<wxWindow*>(m_pMethodLabel),
          static_cast<wxWindow*>(m_pSelect), static_cast<wxWindow*>(m_pManual),
          static_cast<wxWindow*>(m_pAccountLabel), static_cast<wxWindow*>(m_pAccounts)})
        w->Show(v3);
    // Only Legacy shows the path row; V3 and any other layout hide it, yet its value is still
    // refreshed from the controller below.
    const bool path = layout == UrlLayout::Legacy;
    m_pPathLabel->Show(path);
    m_pPath->Show(path);
    if (v3) {
        // The manual credentials use the login fields.
        m_pUserLabel->Show();
        m_pUser->Show();
        m_pPasswordLabel->Show();
        m_pPassword->Show();
    }
    m_pPath->ChangeValue(m_Core.m_strPath);
    FillLists();
    UpdateCredentialControls();
    UpdateOk();
    // Layout and then Fit make the dialog grow or shrink to the rows now shown.
    GetSizer()->Layout();
    Fit();
}

void CCreateURLDownloadDlg::FillLists()
{
    // The shares are rebuilt on every layout because a NAS change brings other folders; a negative
    // selection leaves nothing chosen.
    m_pShares->Clear();
    for (const wxString& folder : m_Core.GetShareFolders())
        m_pShares->Append(folder);
    if (m_Core.GetShareSelection() >= 0)
        m_pShares->SetSelection(m_Core.GetShareSelection());
    m_pShares->Enable(m_Core.IsSaveToEnabled());
    m_pSaveToLabel->Enable(m_Core.IsSaveToEnabled());
    FillAccountChoice(m_pAccounts, m_Core.GetAccounts(), m_Core.GetAccountSelection());
}

void CCreateURLDownloadDlg::UpdateCredentialControls()
{
    // In V3 every enable state comes from the controller; a method other than MANUAL or SELECT
    // leaves the radios as they were.
    if (m_Core.GetLayout() == UrlLayout::V3) {
        const bool manual = m_Core.AreManualFieldsEnabled();
        m_pSelect->Enable(m_Core.AreMethodRadiosEnabled());
        m_pManual->Enable(m_Core.AreMethodRadiosEnabled());
        m_pMethodLabel->Enable(m_Core.AreMethodRadiosEnabled());
        if (m_Core.GetMethod() == CUrlTaskDlgCore::METHOD_MANUAL)
            m_pManual->SetValue(true);
        else if (m_Core.GetMethod() == CUrlTaskDlgCore::METHOD_SELECT)
            m_pSelect->SetValue(true);
        for (wxWindow* w :
             {static_cast<wxWindow*>(m_pUserLabel), static_cast<wxWindow*>(m_pUser),
              static_cast<wxWindow*>(m_pPasswordLabel), static_cast<wxWindow*>(m_pPassword)})
            w->Enable(manual);
        m_pAccounts->Enable(m_Core.IsAccountListEnabled());
        m_pAccountLabel->Enable(m_Core.IsAccountListEnabled());
        return;
    }
    // Older layouts take the enable state from the Login box's own value: ticked enables all four
    // user and password controls, and unticked disables them.
    const bool login = m_pLogin->GetValue();
    for (wxWindow* w :
         {static_cast<wxWindow*>(m_pUserLabel), static_cast<wxWindow*>(m_pUser),
          static_cast<wxWindow*>(m_pPasswordLabel), static_cast<wxWindow*>(m_pPassword)})
        w->Enable(login);
}

void CCreateURLDownloadDlg::UpdateOk()
{
    // The button is looked up by id on each call, and nothing happens if none is found.
    if (wxWindow* ok = FindWindow(wxID_OK))
        ok->Enable(m_bLaidOut && m_Core.IsOkEnabled());
}

void CCreateURLDownloadDlg::OnOK()
{
    // A deferred click can arrive while lists are still coming or after the dialog has ended; both
    // cases are ignored.
    if (!m_bLaidOut || m_bEnded)
        return;
    // The widget values are pushed again before the controller's OnOK, so it judges exactly what
    // is on screen.
    m_Core.SetUrl(m_pUrl->GetValue());
    m_Core.SetPath(m_pPath->GetValue());
    m_Core.SetBatch(m_pBatch->IsChecked());
    // The typed batch fields are read only when the batch box is ticked.
    if (m_pBatch->IsChecked())
        m_pBatch->ReadTyped();
    EndWith(m_Core.OnOK());
}
