#pragma once
// A label drawn over its parent's background in a text colour of its own: it paints no
// background, not even a colour its parent was given, so whatever the parent draws shows behind
// the text.
#include <wx/stattext.h>

class CVkTextStatic : public wxStaticText {
public:
    CVkTextStatic(wxWindow* parent, wxWindowID id, const wxColour& textColour,
                  const wxString& label = wxEmptyString);

    // A control takes its parent's colours by default, and a background colour would have GTK
    // fill the label's box; the text colour is the label's own anyway.
    bool ShouldInheritColours() const override { return false; }
    // Its background is its parent's.
    bool HasTransparentBackground() override { return true; }
};
