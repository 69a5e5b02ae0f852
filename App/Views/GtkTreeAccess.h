#pragma once
// What the task views ask of the GTK tree view under a wxDataViewCtrl that wx does not offer:
// headings that can be clicked while GTK does no sorting of its own, the selection mode, and the
// name a screen reader (or a test) knows the list by. GTK is loaded by wx already; its functions
// are looked up in the running program rather than built against.
#include <wx/string.h>

class wxDataViewCtrl;
class wxDataViewColumn;
class wxWindow;

void MakeHeadingClickable(wxDataViewColumn* column);
void SetSingleSelection(wxDataViewCtrl* ctrl, bool single);
void SetAccessibleName(wxDataViewCtrl* ctrl, const wxString& name);
// The same for any native control without a label of its own before it (a list that follows a
// check box names what the check box says).
void SetAccessibleName(wxWindow* window, const wxString& name);
