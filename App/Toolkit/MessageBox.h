#pragma once
// The program's message box: the toolkit's ordinary widgets (so it can be ended like any dialog),
// its text one label that wraps at a readable width. The toolkit's own box makes each line of a
// text a label of its own, and shows a long sentence on one line as wide as the screen.
#include <wx/dialog.h>

// The button labels of a box, in the program's own words (the toolkit's stock labels follow the
// desktop's language).
struct MessageBoxLabels {
    wxString ok, cancel, yes, no;
};

class CMessageBox final : public wxDialog {
public:
    // `style`: wxOK, wxCANCEL, wxYES_NO, wxNO_DEFAULT, wxCANCEL_DEFAULT and one icon, as
    // wxMessageBox takes them.
    CMessageBox(wxWindow* parent, const wxString& text, const wxString& caption, long style,
                const MessageBoxLabels& labels);

private:
    // The widest the text runs before it wraps, in pixels.
    int TextWidthCap() const;
};
