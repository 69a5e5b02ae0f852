/*
 * Drives the status bar's three lock panes from GDK. Functions are looked up by name at run time.
 * The constructor hooks the keymap's "state-changed" signal to a static trampoline that calls
 * Show, and the destructor unhooks it.
 */
#include "App/Frame/LockIndicators.h"

#include "App/Core/Frame/StatusTexts.h"
#include "App/Toolkit/GtkFunctions.h"

#include <wx/statusbr.h>

namespace {

using GetDisplay = void* (*)();
using GetKeymap = void* (*)(void*);
using GetLockState = int (*)(void*);
using ConnectData = unsigned long (*)(void*, const char*, void (*)(), void*, void (*)(void*, void*),
                                      int);
using Disconnect = void (*)(void*, unsigned long);

// The state getter of each lock, in the order of KeyLock.
constexpr const char* kStateGetters[kLockCount] = {"gdk_keymap_get_caps_lock_state",
                                                   "gdk_keymap_get_num_lock_state",
                                                   "gdk_keymap_get_scroll_lock_state"};

void* DefaultKeymap()
{
    // The lookups are done once per program; a missing function or display yields a null keymap.
    static const auto display = GtkFunction<GetDisplay>("gdk_display_get_default");
    static const auto keymap = GtkFunction<GetKeymap>("gdk_keymap_get_for_display");
    void* shown = display ? display() : nullptr;
    return shown && keymap ? keymap(shown) : nullptr;
}

} // namespace

CLockIndicators::CLockIndicators(wxStatusBar& status) : m_Status(status)
{
    m_pKeymap = DefaultKeymap();
    static const auto connect = GtkFunction<ConnectData>("g_signal_connect_data");
    // The object itself is the signal's user data, which OnStateChanged casts back; m_nHandler
    // stays 0 when nothing was connected, and the destructor then skips the disconnect.
    if (m_pKeymap && connect)
        m_nHandler = connect(m_pKeymap, "state-changed",
                             reinterpret_cast<void (*)()>(&CLockIndicators::OnStateChanged), this,
                             nullptr, 0);
    // Shows the current states at once rather than waiting for the first change.
    Show();
}

CLockIndicators::~CLockIndicators()
{
    static const auto disconnect = GtkFunction<Disconnect>("g_signal_handler_disconnect");
    if (m_nHandler && disconnect)
        disconnect(m_pKeymap, m_nHandler);
}

int CLockIndicators::PaneWidth(const wxStatusBar& status, int lock)
{
    // The width of the "on" text plus two widths of "M" as margin.
    return status.GetTextExtent(LockIndicatorText(static_cast<KeyLock>(lock), true)).x +
           2 * status.GetTextExtent("M").x;
}

void CLockIndicators::Show()
{
    for (int lock = 0; lock < kLockCount; ++lock) {
        const auto state = m_pKeymap ? GtkFunction<GetLockState>(kStateGetters[lock]) : nullptr;
        // A missing getter or keymap counts as off.
        const bool on = state && state(m_pKeymap) != 0;
        const wxString text = LockIndicatorText(static_cast<KeyLock>(lock), on);
        // The text is set only when it has changed.
        if (m_Status.GetStatusText(kFirstLockPane + lock) != text)
            m_Status.SetStatusText(text, kFirstLockPane + lock);
    }
}

void CLockIndicators::OnStateChanged(void* /*keymap*/, void* self)
{
    static_cast<CLockIndicators*>(self)->Show();
}
