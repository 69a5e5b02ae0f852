#include "App/Settings/SettingsWidgets.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Toolkit/GtkFunctions.h"
#include "App/Toolkit/ModalDialogs.h"

#include <wx/bookctrl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>
#include <functional>

namespace {

// The keyboard is in another control of the edit's window: the window's focus widget, which
// stays where it was while another window (a message box, another program) has the keyboard.
bool KeyboardMovedWithinWindow(wxWindow* edit)
{
    using GetFocus = void* (*)(void*);
    static const auto focusOf = GtkFunction<GetFocus>("gtk_window_get_focus");
    wxWindow* top = wxGetTopLevelParent(edit);
    if (!focusOf || !top || !top->GetHandle())
        return false;
    void* focus = focusOf(top->GetHandle());
    return focus && focus != edit->GetHandle();
}

} // namespace

CNumberEdit::CNumberEdit(wxWindow* parent, int id, const NumberEditRule& rule)
    : wxTextCtrl(parent, id), m_Rule(rule)
{
    Bind(wxEVT_KILL_FOCUS, &CNumberEdit::OnKillFocus, this);
    Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        event.Skip();
        m_bChanged = true;
    });
}

void CNumberEdit::SetNumberText(const wxString& text)
{
    SetValue(text);
    m_bChanged = false;
    const NumberEditCheck check = CheckNumberEdit(text, m_Rule, NumberEditSource::Filled);
    if (check.text != text)
        ChangeValue(check.text);
    if (!check.failed)
        return;
    // Said once the window shows, in one box with every other value of the NAS that the window
    // refused (ReportFilled).
    m_strFilledMessage = check.message;
    CallAfter(&CNumberEdit::ReportFilled);
}

bool CNumberEdit::CheckTyped()
{
    m_bChanged = false;
    const wxString text = GetValue();
    const NumberEditCheck check = CheckNumberEdit(text, m_Rule);
    if (check.text != text)
        ChangeValue(check.text);
    if (check.failed)
        Report(check.message);
    return !check.failed;
}

void CNumberEdit::OnKillFocus(wxFocusEvent& event)
{
    event.Skip();
    m_bGivenBack = false;
    if (!m_bChanged)
        return;
    // Where the keyboard went is known once the change has run its course. The user is done with
    // the text only when moving on to another control of this window, Cancel included when the
    // keyboard moves on to it (a click on Cancel leaves the keyboard where it was): not when the
    // window loses the keyboard (to another program, to a message box), nor when another field's
    // message gives that field the keyboard back (its check would give the keyboard back here in
    // turn, and the two would take it in turns for ever).
    CallAfter([this] {
        wxWindow* next = FindFocus();
        // A control wx keeps no track of (the button inside a drop-down list) leaves wx no window
        // with the keyboard: the window's own focus tells whether it went on within the window.
        if (!next && !KeyboardMovedWithinWindow(this))
            return;
        if (next && (next == this || wxGetTopLevelParent(next) != wxGetTopLevelParent(this)))
            return;
        if (auto* edit = dynamic_cast<CNumberEdit*>(next); edit && edit->m_bGivenBack)
            return;
        if (m_bChanged)
            CheckTyped();
    });
}

namespace {

// Each book on the way up shows the page that holds `window`.
void BringPageForward(wxWindow* window)
{
    for (wxWindow* page = window; page->GetParent() && !page->IsTopLevel();
         page = page->GetParent()) {
        if (auto* book = dynamic_cast<wxBookCtrlBase*>(page->GetParent())) {
            const int index = book->FindPage(page);
            if (index != wxNOT_FOUND && book->GetSelection() != index)
                book->ChangeSelection(static_cast<size_t>(index));
        }
    }
}

// The first number edit of `window`, in the order of its pages and fields, for which `visit`
// returns true.
CNumberEdit* FindNumberEdit(wxWindow* window, const std::function<bool(CNumberEdit&)>& visit)
{
    for (wxWindow* child : window->GetChildren()) {
        if (auto* edit = dynamic_cast<CNumberEdit*>(child))
            if (visit(*edit))
                return edit;
        if (CNumberEdit* found = FindNumberEdit(child, visit))
            return found;
    }
    return nullptr;
}

} // namespace

wxString CNumberEdit::FieldLabel() const
{
    // The label that begins the edit's row: the end of a range, after its dash, goes by the
    // range's label.
    if (wxSizer* row = GetContainingSizer(); row && row->GetItemCount() > 0)
        if (auto* label = dynamic_cast<wxStaticText*>(row->GetItem(size_t{0})->GetWindow()))
            return label->GetLabelText();
    // In a column of fields the label stands beside the row, not in it: the last text made
    // before the edit in the same parent, past a range's dash.
    wxString found;
    for (wxWindow* sibling : GetParent()->GetChildren()) {
        if (sibling == this)
            break;
        if (auto* text = dynamic_cast<wxStaticText*>(sibling)) {
            wxString label = text->GetLabelText();
            if (label.Strip(wxString::both).length() > 1)
                found = label;
        }
    }
    return found;
}

void CNumberEdit::Report(const wxString& message)
{
    if (m_bReporting)
        return;
    m_bReporting = true;
    CallAfter([this, message] {
        // The message is about a field the user can see: its page comes to the front (its group
        // and its tab), however the user left it.
        BringPageForward(this);
        ShowModalMessageBox(wxGetTopLevelParent(this), NamedNumberMessage(FieldLabel(), message),
                            GuiString(IDS_SET_CONFIG_TITLE), wxOK | wxICON_ERROR);
        m_bReporting = false;
        // The field takes the keyboard back: its page comes to the front again, as whatever the
        // user reached for when leaving the field (another group, another tab) may have taken
        // effect only while the message was up.
        BringPageForward(this);
        if (IsShownOnScreen()) {
            m_bGivenBack = FindFocus() != this;
            SetFocus();
            SelectAll();
        }
    });
}

void CNumberEdit::ReportFilled()
{
    // The first edit's box says what every edit of the window refused: one box, however many
    // fields, with the first such field's page in front.
    if (m_strFilledMessage.empty())
        return;
    wxWindow* top = wxGetTopLevelParent(this);
    wxString text;
    CNumberEdit* first = nullptr;
    FindNumberEdit(top, [&](CNumberEdit& edit) {
        if (edit.m_strFilledMessage.empty())
            return false;
        if (!first)
            first = &edit;
        if (!text.empty())
            text += "\n";
        text += NamedNumberMessage(edit.FieldLabel(), edit.m_strFilledMessage);
        edit.m_strFilledMessage.clear();
        return false;
    });
    BringPageForward(first);
    ShowModalMessageBox(top, text, GuiString(IDS_SET_CONFIG_TITLE), wxOK | wxICON_ERROR);
}

bool CheckNumberEdits(wxWindow* window)
{
    // The edit that fails brings its page forward as it reports.
    return FindNumberEdit(window, [](CNumberEdit& edit) { return !edit.CheckTyped(); }) == nullptr;
}

bool CheckNumberEdits(std::initializer_list<CNumberEdit*> edits)
{
    for (CNumberEdit* edit : edits)
        if (edit && !edit->CheckTyped())
            return false;
    return true;
}

wxStaticBoxSizer* AddGroup(wxWindow* parent, wxSizer* outer, const wxString& title)
{
    auto* group = new wxStaticBoxSizer(wxVERTICAL, parent, title);
    outer->Add(group, 0, wxEXPAND | wxALL, 5);
    return group;
}

wxSizer* LabelRow(wxWindow* parent, wxSizer* sizer, const wxString& label, int labelId)
{
    auto* text = new wxStaticText(parent, labelId, label);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    if (dynamic_cast<wxFlexGridSizer*>(sizer)) {
        sizer->Add(text, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxTOP | wxBOTTOM, 3);
        sizer->Add(row, 0, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM | wxRIGHT, 3);
        return row;
    }
    row->Add(text, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    sizer->Add(row, 0, wxALL, 3);
    return row;
}

wxSizer* AddFieldColumn(wxSizer* group)
{
    auto* grid = new wxFlexGridSizer(2, wxSize(5, 0));
    group->Add(grid);
    return grid;
}

void LineUpFieldColumns(std::initializer_list<wxSizer*> columns)
{
    // The labels are the first column: every other item from the first.
    const auto eachLabel = [&](const std::function<void(wxWindow&)>& visit) {
        for (wxSizer* column : columns)
            for (size_t i = 0; i < column->GetItemCount(); i += 2)
                if (wxWindow* label = column->GetItem(i)->GetWindow())
                    visit(*label);
    };
    int widest = 0;
    eachLabel([&](wxWindow& label) { widest = std::max(widest, label.GetBestSize().x); });
    eachLabel([&](wxWindow& label) { label.SetMinSize(wxSize(widest, -1)); });
}
