#include "App/Settings/SettingsWidgets.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Toolkit/ModalDialogs.h"

#include <wx/button.h>

#include <memory>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

CNumberEdit::CNumberEdit(wxWindow* parent, int id, const NumberEditRule& rule)
    : wxTextCtrl(parent, id), m_Rule(rule)
{
    Bind(wxEVT_TEXT, &CNumberEdit::OnText, this);
}

void CNumberEdit::SetNumberText(const wxString& text)
{
    SetValue(text); // checks, as typing would
}

void CNumberEdit::OnText(wxCommandEvent& event)
{
    event.Skip();
    if (m_bChecking)
        return;
    m_bChecking = true;
    const wxString text = GetValue();
    const NumberEditCheck check = CheckNumberEdit(text, m_Rule);
    if (check.emptied)
        ChangeValue(check.resetText);
    if (check.failed) {
        ChangeValue(check.resetText);
        // The message comes once the change that caused it has returned: whoever changed the
        // text (a paste, an accessibility client setting it) is not held up by its loop.
        CallAfter([this, message = check.message] {
            ShowModalMessageBox(wxGetTopLevelParent(this), message, GuiString(IDS_SET_CONFIG_TITLE),
                                wxOK | wxICON_ERROR);
        });
    }
    m_bChecking = false;
}

void BindClickDeferred(wxButton* button, std::function<void()> action)
{
    auto waiting = std::make_shared<bool>(false);
    button->Bind(wxEVT_BUTTON, [button, waiting, action = std::move(action)](wxCommandEvent&) {
        if (*waiting)
            return;
        *waiting = true;
        // Dropped with the button when the dialog goes first.
        button->CallAfter([waiting, action] {
            *waiting = false;
            action();
        });
    });
}

wxStaticBoxSizer* AddGroup(wxWindow* parent, wxSizer* outer, const wxString& title)
{
    auto* group = new wxStaticBoxSizer(wxVERTICAL, parent, title);
    outer->Add(group, 0, wxEXPAND | wxALL, 5);
    return group;
}

wxSizer* LabelRow(wxWindow* parent, wxSizer* sizer, const wxString& label, int labelId)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(parent, labelId, label), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    sizer->Add(row, 0, wxALL, 3);
    return row;
}
