#include "App/Toolkit/MessageBox.h"

#include "App/Toolkit/GtkFunctions.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <algorithm>

namespace {

// A line of a box's text holds about this many average characters: the length of a line of a
// book, which the eye follows without losing its place.
constexpr int kLineChars = 60;

// The label wraps as the toolkit lays it out, between words (and inside a word longer than the
// line, a link say), and is as high as its lines at `width`. The text stays whole: a screen
// reader and a test read it as the one sentence it is. False where the toolkit's functions are
// missing.
bool WrapNatively(wxStaticText* label, int width)
{
    using SetWrap = void (*)(void*, int);
    using HeightForWidth = void (*)(void*, int, int*, int*);
    static const auto setWrap = GtkFunction<SetWrap>("gtk_label_set_line_wrap");
    static const auto setWrapMode = GtkFunction<SetWrap>("gtk_label_set_line_wrap_mode");
    static const auto heightFor =
        GtkFunction<HeightForWidth>("gtk_widget_get_preferred_height_for_width");
    void* widget = label->GetHandle();
    if (!setWrap || !setWrapMode || !heightFor || !widget)
        return false;
    setWrap(widget, 1);
    constexpr int kPangoWrapWordChar = 2;
    setWrapMode(widget, kPangoWrapWordChar);
    // The label asks for the width it was last given (its whole text on one line), and is
    // measured no narrower than that.
    label->SetSize(width, -1);
    int minimum = 0, natural = 0;
    heightFor(widget, width, &minimum, &natural);
    if (natural <= 0)
        return false;
    label->SetMinSize(wxSize(width, natural));
    return true;
}

} // namespace

CMessageBox::CMessageBox(wxWindow* parent, const wxString& text, const wxString& caption,
                         long style, const MessageBoxLabels& labels)
{
    // The owner as the toolkit's own box takes it: a hidden window owns no box.
    Create(GetParentForModalDialog(parent, style), wxID_ANY, caption);

    auto* iconAndText = new wxBoxSizer(wxHORIZONTAL);
    if (style & (wxICON_ERROR | wxICON_WARNING | wxICON_QUESTION | wxICON_INFORMATION))
        iconAndText->Add(
            new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetMessageBoxIcon(style)),
            wxSizerFlags().Top().Border(wxRIGHT, 20));
    auto* label = new wxStaticText(this, wxID_ANY, wxEmptyString);
    label->SetLabelText(text);
    const int cap = TextWidthCap();
    if (label->GetBestSize().x > cap && !WrapNatively(label, cap))
        label->Wrap(cap);
    iconAndText->Add(label, wxSizerFlags().Center());

    auto* buttons = new wxStdDialogButtonSizer;
    wxButton* byDefault = nullptr;
    auto add = [&](int id, const wxString& name) {
        auto* button = new wxButton(this, id, name);
        buttons->AddButton(button);
        return button;
    };
    if (style & wxOK)
        byDefault = add(wxID_OK, labels.ok);
    if (style & wxCANCEL) {
        wxButton* cancel = add(wxID_CANCEL, labels.cancel);
        if (style & wxCANCEL_DEFAULT)
            byDefault = cancel;
    }
    if (style & wxYES_NO) {
        wxButton* yes = add(wxID_YES, labels.yes);
        wxButton* no = add(wxID_NO, labels.no);
        if (style & wxNO_DEFAULT)
            byDefault = no;
        else if (!byDefault)
            byDefault = yes;
    }
    if (byDefault) {
        byDefault->SetDefault();
        byDefault->SetFocus();
    }
    buttons->Realize();

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(iconAndText, 1, wxLEFT | wxRIGHT | wxTOP, 10);
    top->Add(CreateSeparatedSizer(buttons), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);
    Centre(wxBOTH | wxCENTER_FRAME);

    // OK and Cancel end the box as any dialog's do; Escape presses Cancel, or OK where it is
    // alone, and leaves a question of only Yes and No open.
    for (const int id : {wxID_YES, wxID_NO})
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent& event) { EndModal(event.GetId()); }, id);
}

int CMessageBox::TextWidthCap() const
{
    // A narrow screen takes the box at most three quarters of its width.
    const int display = wxDisplay(this).GetClientArea().width;
    const int chars = GetCharWidth() * kLineChars;
    return display > 0 ? std::min(chars, display * 3 / 4) : chars;
}
