/*
 * Shows the pending account list held by CAccountListModel in a three-column data view and turns
 * user actions into model calls: select, sort by heading, add, edit and delete. After each model
 * change, Refill rebuilds the rows and headings from the model and reselects its current row.
 * Changed then tells the owning dialog, though only for add, edit and delete. The add and edit
 * dialogs share one layout, and CAccountDialogCore holds their host, manual-entry and enabled
 * state and decides when OK may be pressed.
 */
#include "App/Settings/HttpAccountSetting.h"

#include "App/Settings/SettingsWidgets.h"
#include "App/Toolkit/DialogButtons.h"
#include "App/Toolkit/GtkTreeAccess.h"
#include "App/Toolkit/ModalDialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/translation.h>

namespace {
// Starting widths of the three columns, in the same order as the model's HeaderText columns.
const int kColumnWidths[] = {350, 130, 80};
}

CHttpAccountSetting::CHttpAccountSetting(wxWindow* parent, const CAccountInfoArray* accounts)
    : wxPanel(parent, 1259)
{
    // The model is loaded before any control exists, so the first Refill below shows the accounts
    // passed in.
    m_Model.Load(accounts);
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* add = new wxButton(this, 1260, _("Add Account"));
    m_pEdit = new wxButton(this, 1261, _("Edit Account"));
    m_pDelete = new wxButton(this, 1262, _("Delete Account"));
    buttons->Add(add, 0, wxRIGHT, 5);
    buttons->Add(m_pEdit, 0, wxRIGHT, 5);
    buttons->Add(m_pDelete, 0);
    top->Add(buttons, 0, wxALL, 5);
    m_pList = new wxDataViewListCtrl(this, 1263, wxDefaultPosition, wxSize(-1, 160),
                                     wxDV_SINGLE | wxDV_ROW_LINES);
    for (int c = 0; c < 3; ++c)
        // Headings sort by a click, by their accessible action and from the keyboard; the
        // sorting is the model's, not GTK's.
        BindHeadingActivation(m_pList->AppendTextColumn(m_Model.HeaderText(c),
                                                        wxDATAVIEW_CELL_INERT, kColumnWidths[c],
                                                        wxALIGN_LEFT, wxDATAVIEW_COL_RESIZABLE),
                              [this, c] { OnHeadingActivated(c); });
    top->Add(m_pList, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    SetSizer(top);

    // Add and Edit, which run modal dialogs, go through BindClickDeferred; Delete runs inside the
    // click handler itself.
    BindClickDeferred(add, [this] { OnAdd(); });
    BindClickDeferred(m_pEdit, [this] { OnEdit(); });
    m_pDelete->Bind(wxEVT_BUTTON, &CHttpAccountSetting::OnDelete, this);
    m_pList->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, &CHttpAccountSetting::OnSelection, this);
    Refill();
    // Cleared after loading and the first fill, so an untouched page reports no account changes
    // when the dialog applies.
    m_Model.ClearModified();
}

void CHttpAccountSetting::Refill()
{
    // While this is set, OnSelection ignores the selection events that DeleteAllItems and
    // SelectRow may send, so rebuilding never moves the model's current row.
    m_bRefilling = true;
    m_pList->DeleteAllItems();
    // Rows are appended in model order, so list row n is model row n; OnSelection and SelectRow
    // depend on this.
    for (size_t row = 0; row < m_Model.RowCount(); ++row) {
        wxVector<wxVariant> values;
        for (int c = 0; c < 3; ++c)
            values.push_back(wxVariant(m_Model.CellText(row, c)));
        m_pList->AppendItem(values);
    }
    // The headings are retitled on every refill, so any new header text the model gives after
    // ClickColumn is shown.
    for (int c = 0; c < 3; ++c)
        m_pList->GetColumn(static_cast<unsigned>(c))->SetTitle(m_Model.HeaderText(c));
    // A negative Current means no selection, and the list then has none either, because
    // DeleteAllItems cleared it.
    if (m_Model.Current() >= 0)
        m_pList->SelectRow(static_cast<unsigned>(m_Model.Current()));
    m_bRefilling = false;
    // The selection made here sends no change the buttons would follow.
    UpdateButtons();
}

void CHttpAccountSetting::UpdateButtons()
{
    // Edit and Delete both follow the same model flag.
    m_pEdit->Enable(m_Model.EditButtonsEnabled());
    m_pDelete->Enable(m_Model.EditButtonsEnabled());
}

void CHttpAccountSetting::Changed()
{
    // When no callback is set, a change is only kept in the model.
    if (m_OnChanged)
        m_OnChanged();
}

void CHttpAccountSetting::AfterApply(const CAccountInfoArray* nasAccounts,
                                     const std::vector<Account_Info>& unsent)
{
    // The model rebuilds first and Refill then shows it. Changed is not called, since this is the
    // outcome of an apply and not a user edit.
    m_Model.AfterApply(nasAccounts, unsent);
    Refill();
}

void CHttpAccountSetting::OnSelection(wxDataViewEvent&)
{
    if (m_bRefilling)
        return;
    // GetSelectedRow gives the list row, or wxNOT_FOUND (-1) when nothing is selected; because
    // Refill keeps the order, that row is also the model's row.
    m_Model.Click(m_pList->GetSelectedRow());
    UpdateButtons();
}

void CHttpAccountSetting::OnHeadingActivated(int column)
{
    // A sort only reorders the rows, and no Changed is sent, so sorting never enables Apply.
    m_Model.ClickColumn(column);
    Refill();
}

void CHttpAccountSetting::OnAdd()
{
    CHttpAccountAddDlg dialog(this);
    // Cancel leaves the model untouched.
    if (RunModalDialog(dialog) != wxID_OK)
        return;
    m_Model.Add(dialog.GetHost(), dialog.GetName(), dialog.GetPassword(), dialog.GetEnabled());
    Refill();
    Changed();
}

void CHttpAccountSetting::OnEdit()
{
    // Nothing happens when the model has no current row.
    if (m_Model.Current() < 0)
        return;
    CHttpAccountUpdateDlg dialog(this, m_Model.Row(static_cast<size_t>(m_Model.Current())));
    if (RunModalDialog(dialog) != wxID_OK)
        return;
    // The list is rebuilt and the change reported only when the model's Edit returns true.
    if (m_Model.Edit(dialog.GetHost(), dialog.GetName(), dialog.GetPassword(),
                     dialog.GetEnabled())) {
        Refill();
        Changed();
    }
}

void CHttpAccountSetting::OnDelete(wxCommandEvent&)
{
    if (m_Model.Current() < 0)
        return;
    m_Model.Delete();
    Refill();
    Changed();
}

// ----- the account dialogs

CHttpAccountAddDlg::CHttpAccountAddDlg(wxWindow* parent, const CAccountDialogCore& core,
                                       const wxString& name, const wxString& password)
    : wxDialog(parent, 1264, _("Add a New Account")), m_Core(core)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, _("Add a New Account:"));
    auto* grid = new wxFlexGridSizer(2, 5, 5);
    grid->Add(new wxStaticText(this, 1265, _("Host:")), 0, wxALIGN_CENTER_VERTICAL);
    auto* hostColumn = new wxBoxSizer(wxVERTICAL);
    m_pHosts = new wxChoice(this, 1267);
    // The choice holds only the preset host; any other host is entered in the manual text box.
    m_pHosts->Append(CAccountDialogCore::PresetHost());
    m_pManual = new wxCheckBox(this, 1274, _("Input manually"));
    m_pHost = new wxTextCtrl(this, 1275);
    m_pHost->SetMaxLength(CAccountDialogCore::kMaxTextLength);
    hostColumn->Add(m_pHosts, 0, wxEXPAND);
    hostColumn->Add(m_pHost, 0, wxEXPAND);
    hostColumn->Add(m_pManual, 0, wxTOP, 3);
    grid->Add(hostColumn, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, 1268, _("Name:")), 0, wxALIGN_CENTER_VERTICAL);
    m_pName = new wxTextCtrl(this, 1269, name);
    m_pName->SetMaxLength(CAccountDialogCore::kMaxTextLength);
    grid->Add(m_pName, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, 1270, _("Password:")), 0, wxALIGN_CENTER_VERTICAL);
    m_pPassword =
        new wxTextCtrl(this, 1271, password, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    m_pPassword->SetMaxLength(CAccountDialogCore::kMaxTextLength);
    grid->Add(m_pPassword, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, 1272, _("Enabled:")), 0, wxALIGN_CENTER_VERTICAL);
    m_pEnabled = new wxChoice(this, 1273);
    m_pEnabled->Append(_("Enable"));
    m_pEnabled->Append(_("Disable"));
    grid->Add(m_pEnabled, 1, wxEXPAND);
    grid->AddGrowableCol(1);
    group->Add(grid, 1, wxEXPAND | wxALL, 5);
    top->Add(group, 1, wxEXPAND | wxALL, 8);
    const OkCancelRow row = CreateOkCancelRow(this, OkCancelRowOptions());
    m_pOk = row.pOk;
    top->Add(row.pSizer, 0, wxEXPAND | wxALL, 8);
    SetSizer(top);

    // Its one entry is selected, so the choice never starts empty.
    m_pHosts->SetSelection(0);
    m_pEnabled->SetSelection(m_Core.Enabled() ? 0 : 1);
    m_pManual->SetValue(m_Core.Manual());
    // The text box gets the core's host only when the core starts in manual mode. ChangeValue
    // sends no text event, so nothing is written back to m_Core.
    if (m_Core.Manual())
        m_pHost->ChangeValue(m_Core.Host());
    // Shows exactly one of the choice and the text box, according to the core's manual flag.
    ShowHostControls();

    m_pManual->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        const int chosen = m_pHosts->GetSelection();
        // The core receives both the typed text and the chosen preset and picks the host for the
        // new mode; a selection of -1 gives an empty preset.
        m_Core.SetManual(m_pManual->GetValue(), m_pHost->GetValue(),
                         chosen >= 0 ? m_pHosts->GetString(static_cast<unsigned>(chosen))
                                     : wxString());
        ShowHostControls();
        UpdateOkButton();
    });
    m_pHosts->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        const int chosen = m_pHosts->GetSelection();
        m_Core.SetHost(chosen >= 0 ? m_pHosts->GetString(static_cast<unsigned>(chosen))
                                   : wxString());
        UpdateOkButton();
    });
    m_pHost->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        m_Core.SetHost(m_pHost->GetValue());
        UpdateOkButton();
    });
    m_pName->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateOkButton(); });
    m_pPassword->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateOkButton(); });
    m_pEnabled->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        // Index 0 is Enable and index 1 is Disable, matching the order they were appended.
        m_Core.SetEnabled(m_pEnabled->GetSelection() == 0);
    });
    UpdateOkButton();
    // Fit runs after the first show or hide, so the dialog fits the host control that is visible.
    Fit();
    Centre();
}

wxString CHttpAccountAddDlg::GetName() const { return m_pName->GetValue(); }

wxString CHttpAccountAddDlg::GetPassword() const { return m_pPassword->GetValue(); }

void CHttpAccountAddDlg::ShowHostControls()
{
    m_pHost->Show(m_Core.Manual());
    m_pHosts->Show(!m_Core.Manual());
    Layout();
}

void CHttpAccountAddDlg::UpdateOkButton()
{
    // OK's state comes from the core together with the current name and password; the event
    // handlers have already put the host into the core.
    m_pOk->Enable(m_Core.OkEnabled(m_pName->GetValue(), m_pPassword->GetValue()));
}

CHttpAccountUpdateDlg::CHttpAccountUpdateDlg(wxWindow* parent, const Account_Info& entry)
    : CHttpAccountAddDlg(parent, CAccountDialogCore::ForEdit(entry), entry.strUser,
                         entry.strPassword)
{
}
