#pragma once
// Pop-up menus shown from the input event that asked for them. GTK grabs the pointer and the
// keyboard for a pop-up, and places it, by that event; wx hands GTK only the event being handled
// when the menu pops up. A menu that a posted command shows (the router runs commands after the
// click that chose them) pops up when no event is being handled any more: GTK then warns "no
// trigger event for menu popup" and, on Wayland, shows nothing. So a posted call keeps a copy of
// the event that posted it, and its pop-ups are given that copy.
#include <wx/event.h>

#include <functional>
#include <memory>

class wxMenu;
class wxWindow;

// A copy of the input event being handled (a click, a key); empty where none is, as in an
// accessibility client's action.
class CInputTrigger {
public:
    static CInputTrigger Current();
    bool IsEmpty() const { return !m_Event; }
    // The GdkEvent.
    void* Event() const { return m_Event.get(); }

private:
    std::shared_ptr<void> m_Event;
};

// Runs `call` after the event being handled (wx's CallAfter), with a copy of that event as the
// trigger of the pop-ups it shows.
void CallAfterWithTrigger(wxEvtHandler& handler, std::function<void()> call);

// Shows `menu` at the pointer until the user chooses an item or closes it; the chosen item's id,
// or wxID_NONE. Its trigger is the event being handled, else the one that posted the call that
// shows it (CallAfterWithTrigger). The items' events go to `owner` as with wx's PopupMenu.
int PopupMenuSelection(wxWindow& owner, wxMenu& menu);
