#pragma once
// What the views, dialogs and settings pages ask of the GTK tree view under a wxDataViewCtrl that
// wx does not offer: headings that can be clicked while GTK does no sorting of its own, the
// selection mode, and the name a screen reader (or a test) knows the list by. GTK is loaded by wx
// already; its functions are looked up in the running program rather than built against.
#include <wx/string.h>

#include <functional>

class wxDataViewCtrl;
class wxDataViewColumn;
class wxWindow;

void MakeHeadingClickable(wxDataViewColumn* column);
// Makes the heading clickable and calls `activated` each time it is activated: by a mouse click,
// from the keyboard (Space or Enter on the focused heading) or by its accessible "click" action.
// wx reports only the mouse's button press, which a screen reader or a keyboard never makes.
void BindHeadingActivation(wxDataViewColumn* column, std::function<void()> activated);
void SetSingleSelection(wxDataViewCtrl* ctrl, bool single);
// How far GTK moves a row's cell right for each level of a tree: its expander's size with the
// room GTK keeps around it.
int TreeLevelIndent(wxDataViewCtrl* ctrl);
// Cancels every edit in place (a name being typed into a list's cell) in `window` and below.
// GTK finishes an edit when its entry loses the focus, which a window ended from outside (closing
// the program) never does: a list destroyed under a running edit calls back into what is gone.
void CancelInPlaceEdits(wxWindow* window);
// Tells GTK that a row of a virtual list (wxDataViewVirtualListModel) shows other values, as
// wx's RowChanged does but without the wx event wx makes and sends for each row: when every task
// of a long list moves, that event was a good part of the cost, and nothing listens to it. False
// when GTK's functions cannot be found; the caller then asks wx.
bool NotifyRowChanged(wxDataViewCtrl* ctrl, unsigned row);
void SetAccessibleName(wxDataViewCtrl* ctrl, const wxString& name);
// The same for any native control without a label of its own before it (a list that follows a
// check box names what the check box says).
void SetAccessibleName(wxWindow* window, const wxString& name);
// Takes the program off the accessibility bus, as a program that ends leaves it. Every cell of a
// list that a screen reader has read has an object of its own, and GTK marks each one gone as
// the list goes, which the bridge sends on the bus as a message of its own: tens of thousands of
// cells held the program's end for seconds. Emptying the lists first does not help, as their
// cells go one by one all the same. Called only from the window's own destruction, once no event
// is handled any more: called while the window still handled events, it left GLib criticals.
void LeaveAccessibilityBus();
// The keyboard's way to a view's context menu (the Menu key, Shift+F10): GTK's tree view offers
// it to nobody, so a user without a mouse could not reach the commands only these menus hold.
void BindContextMenuKeys(wxWindow* view, std::function<void()> open);
// Where a menu opened from the keyboard appears: below the start of the item's row, in the
// coordinates of `view` (an ancestor of the control); the default place when the row is hidden.
class wxDataViewItem;
class wxPoint;
wxPoint KeyboardMenuPoint(wxWindow* view, wxDataViewCtrl* ctrl, const wxDataViewItem& item);
