#pragma once
// Looks that GTK's native widgets can show but wx does not pass on: tool tips written in markup
// (a bold title line), tools as wide as their own text, and a style sheet of its own for the
// headings of one list.
#include <wx/string.h>

#include <functional>

class wxDataViewCtrl;
class wxToolBar;
class wxWindow;

// Shows the tool's tip as markup, or `plain` where markup cannot be set; the tool keeps its
// text, so it is found and read as before. Give wx no tip of the tool's own: GTK shows one tip.
void SetToolTipMarkup(wxToolBar* bar, int toolId, const wxString& markup, const wxString& plain);
// GTK gives every tool of a short text the width of the widest of them; this sizes each tool to
// its own text and picture, so that a bar of many tools fits a window of the usual width.
void SizeToolsToTheirTexts(wxToolBar* bar);
// The same for a control.
void SetToolTipMarkup(wxWindow* control, const wxString& markup, const wxString& plain);

// Gives the headings of this list alone the style sheet `css` makes for the header's height in
// pixels, made again whenever that height changes. The list's tree view carries `cssClass`, which
// the style sheet names. The headings stay GTK's own buttons: clicked, focused and read as
// before. Call it again after columns are added; headings already styled are left as they are.
void StyleHeadings(wxDataViewCtrl* ctrl, const char* cssClass,
                   const std::function<wxString(int height)>& css);
