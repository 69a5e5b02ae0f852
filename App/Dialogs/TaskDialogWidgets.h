#pragma once
// Small pieces the task dialogs share: the message of a controller's outcome, label-and-entry
// rows, the NAS-name row, the credentials group, the clipboard text, the torrent file chooser
// and the help pages.
#include "App/Core/Dialogs/TaskDialogSupport.h"

#include <wx/string.h>

#include <functional>
#include <vector>

class CBatchFields;
class wxBoxSizer;
class wxCheckBox;
class wxChoice;
class wxRadioButton;
class wxSizer;
class wxSpinCtrl;
class wxFlexGridSizer;
class wxStaticText;
class wxTextCtrl;
class wxWindow;

// Shows the outcome's message box (when it has one) owned by `owner`; `text` replaces the string
// table's text when not empty.
void ShowOutcomeMessage(wxWindow* owner, const DialogOutcome& outcome,
                        const wxString& text = wxString());
// A message box with the application's name as title.
void ShowTaskMessage(wxWindow* owner, const wxString& text, BoxIcon icon,
                     const wxString& caption = wxString());
// The label, then its control, as one row of a two-column grid. Create the label first: the
// accessibility tree keeps the order of creation, and screen readers and tests find an entry as
// the one right after its label.
void AddLabeledRow(wxFlexGridSizer* grid, wxStaticText* label, wxWindow* control);

// The "NAS Name" row of a task dialog's grid: its label, then the NAS's name as text and, when
// `choiceId` is not 0, in the same cell a choice of NAS devices (the dialog shows one of the two).
struct NasNameRow {
    wxStaticText* pText = nullptr;
    wxChoice* pChoice = nullptr; // null without `choiceId`
};
NasNameRow AddNasNameRow(wxWindow* parent, wxFlexGridSizer* grid, int labelId, int textId,
                         int choiceId = 0);

// "Select" (the first of its radio group) and "Manual" side by side: how a task's site
// credentials are given.
wxBoxSizer* CreateMethodRadios(wxWindow* parent, int selectId, int manualId, wxRadioButton*& select,
                               wxRadioButton*& manual);
// The enabled site accounts as a choice, with the controller's selection (none when negative).
void FillAccountChoice(wxChoice* choice, const std::vector<AccountChoice>& accounts, int selection);

// The "Use credentials" group: its check box, then a grid of the method, the account list, the
// user name and the password. The dialog places the check box and the grid in its own sizers.
struct CredentialsGroupIds {
    int check, methodLabel, select, manual, accountLabel, accounts, userLabel, user, passwordLabel,
        password;
};
struct CredentialsGroupTexts {
    wxString method, account, user, password;
};
struct CredentialsGroup {
    wxCheckBox* pUse = nullptr;
    wxStaticText* pMethodLabel = nullptr;
    wxRadioButton* pSelect = nullptr;
    wxRadioButton* pManual = nullptr;
    wxStaticText* pAccountLabel = nullptr;
    wxChoice* pAccounts = nullptr;
    wxStaticText* pUserLabel = nullptr;
    wxTextCtrl* pUser = nullptr;
    wxStaticText* pPasswordLabel = nullptr;
    wxTextCtrl* pPassword = nullptr;
    wxFlexGridSizer* pGrid = nullptr;

    // The fields open with the check box; the method enables either the account list or the
    // typed user name and password.
    void Show(bool shown, bool manual);
};
CredentialsGroup CreateCredentialsGroup(wxWindow* parent, const CredentialsGroupIds& ids,
                                        const CredentialsGroupTexts& texts);

// After rows of `parent` were shown or hidden: its sizers are asked again for the room they need
// (a book keeps its pages' sizes until told otherwise) and the dialog takes that room, so that
// no row lies over another.
void FitShownRows(wxWindow* parent);

// The clipboard's text; empty when it holds none.
wxString ReadClipboardText();
// The open-file dialog for torrents; true with the chosen paths.
bool ChooseTorrentFiles(wxWindow* parent, bool several, std::vector<wxString>& paths);

// The "Wildcard Setting" group of the link dialogs: its check box and the three labelled spin
// fields over a CBatchFields, every change corrected by the fields' rules and written back.
class CBatchGroup {
public:
    // Creates the controls in `parent` and adds them to `sizer`; `onCheck` runs after the check
    // box changed.
    CBatchGroup(wxWindow* parent, wxSizer* sizer, CBatchFields& fields,
                std::function<void(bool checked)> onCheck);
    bool IsChecked() const;
    // The tick as a dialog opened again had it.
    void SetChecked(bool checked);
    void Show(bool show);
    // The spins and their labels enabled by the check box.
    void EnableByCheck();
    // Takes what is typed in the spins (also what was not committed yet) through the rules.
    void ReadTyped();

private:
    void WriteBack();

    CBatchFields& m_Fields;
    wxCheckBox* m_pCheck = nullptr;
    wxStaticText* m_pLabels[3] = {};
    wxSpinCtrl* m_pDigits = nullptr;
    wxSpinCtrl* m_pStart = nullptr;
    wxSpinCtrl* m_pEnd = nullptr;
};
