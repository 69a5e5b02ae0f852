#pragma once
// Pieces the settings pages of every generation share: a number edit that checks its text once
// the user is done with it, a labelled row, and a group box.
#include "App/Core/Settings/SettingsV3.h"
#include "App/Toolkit/DialogButtons.h"

#include <wx/panel.h>
#include <wx/textctrl.h>

#include <functional>
#include <initializer_list>

class wxButton;
class wxSizer;
class wxStaticBoxSizer;

// Takes what is typed as it is: emptied, it stays empty while the user types. Its text is
// checked once complete: when the user leaves it for another control of its window after
// changing it, and when the window's OK or Apply asks (CheckNumberEdits). An empty text then
// shows the reset text; a text that fails says why in a "Set Config" box that names the field by
// its label, with the field's page (its group and its tab) brought to the front, and stays as
// typed, with the keyboard back in the edit, for the user to correct. The keyboard given back
// that way is not the user leaving the field it came from, and a text already reported is not
// reported again until it changes or OK asks: however many fields hold refused values, each says
// so once and can be corrected in turn, and Cancel is always within reach.
class CNumberEdit final : public wxTextCtrl {
public:
    CNumberEdit(wxWindow* parent, int id, const NumberEditRule& rule);
    // Fills the edit with a value the user did not type (the NAS's): one that fails gives way to
    // the reset text, and is reported once the window shows, in one box with the other fields
    // of the window filled with values they refuse.
    void SetNumberText(const wxString& text);
    // Checks the text as complete; false (the message on its way) when it fails.
    bool CheckTyped();

private:
    void OnKillFocus(wxFocusEvent& event);
    // The text of the label the edit is known by; empty when it has none.
    wxString FieldLabel() const;
    // The message after the event that found the fault has returned (whoever changed the focus
    // or pressed OK is not held up by its loop); one at a time.
    void Report(const wxString& message);
    // The refused values the window was filled with, each field named, in one box.
    void ReportFilled();

    NumberEditRule m_Rule;
    // The message about the value filled in, until a box has said it.
    wxString m_strFilledMessage;
    bool m_bReporting = false;
    // Typed into since its last check.
    bool m_bChanged = false;
    // The keyboard came back here after this edit's message, not by the user's choice.
    bool m_bGivenBack = false;
};

// The number edits of the window: true when all pass. Else the first that fails says why, its
// page brought to the front.
bool CheckNumberEdits(wxWindow* window);
// The same over the given edits, in the order the dialog checks its fields (absent ones null).
bool CheckNumberEdits(std::initializer_list<CNumberEdit*> edits);

// A vertical group box with its title, for the controls of one group.
wxStaticBoxSizer* AddGroup(wxWindow* parent, wxSizer* outer, const wxString& title);
// A row that begins with a label; the caller creates the label's control right after and adds
// it to the row, so screen readers and tests find the control as the label's next sibling. In
// a field column the label takes the first column and the row the second.
wxSizer* LabelRow(wxWindow* parent, wxSizer* sizer, const wxString& label, int labelId = wxID_ANY);
// Rows of labels and fields in `group` whose fields line up in one column, whatever each
// label's length: LabelRow's rows, given the sizer this returns.
wxSizer* AddFieldColumn(wxSizer* group);
// The field columns of several groups of a page in one line: each column's labels take the
// width of the widest label of them all.
void LineUpFieldColumns(std::initializer_list<wxSizer*> columns);
