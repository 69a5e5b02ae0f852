#pragma once
// Pieces the settings pages of every generation share: a number edit that checks itself as it
// is typed, a labelled row, and a group box.
#include "App/Core/Settings/SettingsV3.h"

#include <wx/panel.h>
#include <wx/textctrl.h>

#include <functional>

class wxButton;
class wxSizer;
class wxStaticBoxSizer;

// Checks its text on every change (its own filling included): an emptied edit shows the reset
// text, a text that fails says why in a "Set Config" box and shows the reset text. Resetting does
// not check again, so a rule its own reset text fails gives one message, not a series.
class CNumberEdit final : public wxTextCtrl {
public:
    CNumberEdit(wxWindow* parent, int id, const NumberEditRule& rule);
    // Fills the edit and checks the new text.
    void SetNumberText(const wxString& text);
    uint32_t Number() const { return LeadingNumber(GetValue()); }

private:
    void OnText(wxCommandEvent& event);
    NumberEditRule m_Rule;
    bool m_bChecking = false;
};

// A vertical group box with its title, for the controls of one group.
wxStaticBoxSizer* AddGroup(wxWindow* parent, wxSizer* outer, const wxString& title);
// A row that begins with a label; the caller creates the label's control right after and adds
// it to the row, so screen readers and tests find the control as the label's next sibling.
wxSizer* LabelRow(wxWindow* parent, wxSizer* sizer, const wxString& label, int labelId = wxID_ANY);

// Runs `action` for a click of the button once the click's own handling has returned. An action
// that opens a modal loop (a message, another dialog, the wait dialog of a request) would
// otherwise run inside it, and hold up whoever pressed the button: an accessibility client that
// pressed it waits for its action's answer, and cannot read the message meanwhile. A click while
// one is still waiting to run is dropped.
void BindClickDeferred(wxButton* button, std::function<void()> action);
