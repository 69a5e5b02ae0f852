/*
 * Sets the label's text colour once, when it is made; nothing here paints a background.
 */
#include "App/Toolkit/VkTextStatic.h"

CVkTextStatic::CVkTextStatic(wxWindow* parent, wxWindowID id, const wxColour& textColour,
                             const wxString& label)
    : wxStaticText(parent, id, label)
{
    SetForegroundColour(textColour);
}
