/*
 * Builds the widgets and small helpers that the task dialogs share. Most helpers create controls
 * in a given parent, add them to a sizer the caller passes, and hand the control pointers back in
 * plain structs such as NasNameRow and CredentialsGroup, so the dialog can show, hide or enable
 * them later. The message helpers go through ShowBoxOver, with the application name as the default
 * caption. CBatchGroup keeps three spin controls in step with a CBatchFields: each spin change
 * goes into the fields, and WriteBack then copies the corrected values and ranges back into all
 * three spins.
 */
#include "App/Dialogs/TaskDialogWidgets.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Dialogs/BatchLink.h"
#include "App/Toolkit/ModalDialogs.h"
#include "App/Toolkit/WaitAndErrorDialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/filedlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/translation.h>

namespace {

// The fold expression calls Show on each pointer in turn, so every argument must point to a live
// window.
template <typename... W> void ShowAll(bool show, W*... windows) { (windows->Show(show), ...); }

template <typename... W> void EnableAll(bool enable, W*... windows)
{
    (windows->Enable(enable), ...);
}

} // namespace

void ShowTaskMessage(wxWindow* owner, const wxString& text, BoxIcon icon, const wxString& caption)
{
    // An empty caption falls back to the string table's application name.
    ShowBoxOver(owner, text, caption.empty() ? GuiString(IDS_APP_NAME) : caption, icon,
                BoxButtons::Ok);
}

void ShowOutcomeMessage(wxWindow* owner, const DialogOutcome& outcome, const wxString& text)
{
    // No box is shown only when both are missing; override text with nMessage 0 still shows a box
    // with that text.
    if (outcome.nMessage == 0 && text.empty())
        return;
    ShowTaskMessage(owner, text.empty() ? GuiString(outcome.nMessage) : text, outcome.icon,
                    outcome.strCaption);
}

void AddLabeledRow(wxFlexGridSizer* grid, wxStaticText* label, wxWindow* control)
{
    grid->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    // The label keeps proportion 0 and is centred vertically; the control gets wxEXPAND so it
    // fills its cell.
    grid->Add(control, 1, wxEXPAND | wxALL, 4);
}

NasNameRow AddNasNameRow(wxWindow* parent, wxFlexGridSizer* grid, int labelId, int textId,
                         int choiceId)
{
    auto* label = new wxStaticText(parent, labelId, _("NAS Name"));
    NasNameRow row;
    row.pText = new wxStaticText(parent, textId, wxString());
    // Without a choice id the row holds only the name text, and pChoice stays null.
    if (choiceId == 0) {
        AddLabeledRow(grid, label, row.pText);
        return row;
    }
    row.pChoice = new wxChoice(parent, choiceId);
    // Text and choice share one box sizer in the second column. A sizer skips hidden windows, so
    // the one the dialog hides takes no room.
    auto* cell = new wxBoxSizer(wxHORIZONTAL);
    cell->Add(row.pText, 1, wxALIGN_CENTER_VERTICAL);
    cell->Add(row.pChoice, 1, wxEXPAND);
    grid->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    grid->Add(cell, 1, wxEXPAND | wxALL, 4);
    return row;
}

wxBoxSizer* CreateMethodRadios(wxWindow* parent, int selectId, int manualId, wxRadioButton*& select,
                               wxRadioButton*& manual)
{
    // wxRB_GROUP starts a new radio group, so Manual, created next, joins Select's group rather
    // than that of any radios created earlier in the parent.
    select = new wxRadioButton(parent, selectId, _("Select"), wxDefaultPosition, wxDefaultSize,
                               wxRB_GROUP);
    manual = new wxRadioButton(parent, manualId, _("Manual"));
    auto* methods = new wxBoxSizer(wxHORIZONTAL);
    methods->Add(select, 0, wxRIGHT, 12);
    methods->Add(manual);
    return methods;
}

void FillAccountChoice(wxChoice* choice, const std::vector<AccountChoice>& accounts, int selection)
{
    choice->Clear();
    for (const AccountChoice& a : accounts)
        choice->Append(a.strText);
    // After Clear a negative selection leaves nothing selected.
    if (selection >= 0)
        choice->SetSelection(selection);
}

CredentialsGroup CreateCredentialsGroup(wxWindow* parent, const CredentialsGroupIds& ids,
                                        const CredentialsGroupTexts& texts)
{
    CredentialsGroup group;
    group.pUse = new wxCheckBox(parent, ids.check, _("Use credentials"));
    // The grid has two columns with gaps of 4 px across and 2 px down; column 1 grows, so the
    // entries stretch with the dialog.
    group.pGrid = new wxFlexGridSizer(2, wxSize(4, 2));
    group.pGrid->AddGrowableCol(1, 1);
    group.pMethodLabel = new wxStaticText(parent, ids.methodLabel, texts.method);
    wxBoxSizer* methods =
        CreateMethodRadios(parent, ids.select, ids.manual, group.pSelect, group.pManual);
    // The method row is added directly because its control is a sizer, and AddLabeledRow takes
    // only a window.
    group.pGrid->Add(group.pMethodLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    group.pGrid->Add(methods, 0, wxALL, 4);
    group.pAccountLabel = new wxStaticText(parent, ids.accountLabel, texts.account);
    group.pAccounts = new wxChoice(parent, ids.accounts);
    AddLabeledRow(group.pGrid, group.pAccountLabel, group.pAccounts);
    group.pUserLabel = new wxStaticText(parent, ids.userLabel, texts.user);
    group.pUser = new wxTextCtrl(parent, ids.user);
    AddLabeledRow(group.pGrid, group.pUserLabel, group.pUser);
    group.pPasswordLabel = new wxStaticText(parent, ids.passwordLabel, texts.password);
    group.pPassword = new wxTextCtrl(parent, ids.password, wxString(), wxDefaultPosition,
                                     wxDefaultSize, wxTE_PASSWORD);
    AddLabeledRow(group.pGrid, group.pPasswordLabel, group.pPassword);
    return group;
}

void CredentialsGroup::Show(bool shown, bool manual)
{
    // pUse is left alone, so the check box stays visible while the rows it governs are hidden.
    ShowAll(shown, pMethodLabel, pSelect, pManual, pAccountLabel, pAccounts, pUserLabel, pUser,
            pPasswordLabel, pPassword);
    // The enable state is set even while hidden, so the rows come back right. With manual false
    // only the account list is enabled; with manual true only user name and password are.
    EnableAll(!manual, pAccountLabel, pAccounts);
    EnableAll(manual, pUserLabel, pUser, pPasswordLabel, pPassword);
}

void FitShownRows(wxWindow* parent)
{
    // Clearing the cached best size first is what lets the Fit below measure the rows as they are
    // shown now.
    parent->InvalidateBestSize();
    wxWindow* dialog = wxGetTopLevelParent(parent);
    dialog->Fit();
    dialog->Layout();
    parent->Layout();
}

wxString ReadClipboardText()
{
    wxString text;
    // wxTheClipboard can be null and Open can fail; Close runs only after a successful Open,
    // keeping the two paired.
    if (wxTheClipboard && wxTheClipboard->Open()) {
        // Both Unicode and plain text formats are accepted; any other content leaves the result
        // empty.
        if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) ||
            wxTheClipboard->IsSupported(wxDF_TEXT)) {
            wxTextDataObject data;
            if (wxTheClipboard->GetData(data))
                text = data.GetText();
        }
        wxTheClipboard->Close();
    }
    return text;
}

bool ChooseTorrentFiles(wxWindow* parent, bool several, std::vector<wxString>& paths)
{
    long style = wxFD_OPEN | wxFD_FILE_MUST_EXIST;
    if (several)
        style |= wxFD_MULTIPLE;
    // The file-name field starts as the pattern *.torrent; the first filter lists torrents and the
    // second lists all files.
    wxFileDialog dialog(parent, wxFileSelectorPromptStr, wxString(), "*.torrent",
                        _("Torrent files (*.torrent)|*.torrent|All files (*.*)|*.*"), style);
    if (RunModalDialog(dialog) != wxID_OK)
        return false;
    wxArrayString chosen;
    // GetPaths applies only with wxFD_MULTIPLE; in single mode the one path comes from GetPath.
    if (several)
        dialog.GetPaths(chosen);
    else
        chosen.Add(dialog.GetPath());
    // Paths are replaced, not appended, and on cancel they are left untouched.
    paths.assign(chosen.begin(), chosen.end());
    return true;
}

// ----- CBatchGroup

CBatchGroup::CBatchGroup(wxWindow* parent, wxSizer* sizer, CBatchFields& fields,
                         std::function<void(bool checked)> onCheck)
    : m_Fields(fields)
{
    m_pCheck = new wxCheckBox(parent, 1070, _("Wildcard Setting"));
    sizer->Add(m_pCheck, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    auto* grid = new wxFlexGridSizer(2, wxSize(4, 2));
    m_pLabels[0] = new wxStaticText(parent, 1078, _(" Wildcard Bytes"));
    // These starting ranges and values are only placeholders; WriteBack below replaces them with
    // the fields' own.
    m_pDigits = new wxSpinCtrl(parent, 1071, "1", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                               1, CBatchFields::kDigitsSpinMax, 1);
    AddLabeledRow(grid, m_pLabels[0], m_pDigits);
    m_pLabels[1] = new wxStaticText(parent, 1082, _(" Start Number"));
    m_pStart = new wxSpinCtrl(parent, 1072, "1", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                              0, 9, 1);
    AddLabeledRow(grid, m_pLabels[1], m_pStart);
    m_pLabels[2] = new wxStaticText(parent, 1077, _(" End Number"));
    m_pEnd = new wxSpinCtrl(parent, 1073, "9", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0,
                            9, 9);
    AddLabeledRow(grid, m_pLabels[2], m_pEnd);
    sizer->Add(grid, 0, wxLEFT | wxRIGHT, 24);
    // A new check box starts unticked, so EnableByCheck greys the spins until it is ticked.
    WriteBack();
    EnableByCheck();

    m_pCheck->Bind(wxEVT_CHECKBOX, [this, onCheck](wxCommandEvent&) {
        // The spins are enabled or greyed before onCheck runs, so the callback sees the new state.
        EnableByCheck();
        if (onCheck)
            onCheck(m_pCheck->GetValue());
    });
    m_pDigits->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent&) {
        // One value goes into the fields, then WriteBack rewrites all three spins, because a
        // change can move another spin's value or range. For example, setting End to 5 narrows
        // Start's range to 0..5.
        m_Fields.SetDigits(m_pDigits->GetValue());
        WriteBack();
    });
    m_pEnd->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent&) {
        m_Fields.SetEnd(m_pEnd->GetValue());
        WriteBack();
    });
    m_pStart->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent&) {
        m_Fields.SetStart(m_pStart->GetValue());
        WriteBack();
    });
}

bool CBatchGroup::IsChecked() const { return m_pCheck->GetValue(); }

void CBatchGroup::SetChecked(bool checked)
{
    m_pCheck->SetValue(checked);
    EnableByCheck();
}

void CBatchGroup::Show(bool show)
{
    m_pCheck->Show(show);
    for (wxWindow* w : {static_cast<wxWindow*>(m_pDigits), static_cast<wxWindow*>(m_pStart),
                        static_cast<wxWindow*>(m_pEnd)})
        w->Show(show);
    for (wxStaticText* label : m_pLabels)
        label->Show(show);
}

void CBatchGroup::EnableByCheck()
{
    const bool on = m_pCheck->GetValue();
    for (wxWindow* w : {static_cast<wxWindow*>(m_pDigits), static_cast<wxWindow*>(m_pStart),
                        static_cast<wxWindow*>(m_pEnd)})
        w->Enable(on);
    for (wxStaticText* label : m_pLabels)
        label->Enable(on);
}

void CBatchGroup::WriteBack()
{
    m_pDigits->SetValue(m_Fields.Digits());
    // End's range comes from the new Start before End's value is set, and Start's range comes from
    // the new End, so neither SetValue is clipped by a stale range. For example, with Start 3, End
    // 7 and Max 99, End gets 3..99 and value 7, and Start gets 0..7 and value 3.
    m_pEnd->SetRange(m_Fields.Start(), m_Fields.Max());
    m_pEnd->SetValue(m_Fields.End());
    m_pStart->SetRange(0, m_Fields.End());
    m_pStart->SetValue(m_Fields.Start());
}

void CBatchGroup::ReadTyped()
{
    // The texts, not the values: a spin's value is its text held to the range it has now, and a
    // digit count typed but not taken yet has not widened the end's range ("12" would read 9).
    m_Fields.TakeTyped(m_pDigits->GetTextValue(), m_pStart->GetTextValue(), m_pEnd->GetTextValue());
    // The spins then show the corrected values, replacing typed text that the rules changed.
    WriteBack();
}
