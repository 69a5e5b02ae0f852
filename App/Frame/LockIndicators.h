#pragma once
// The status bar's keyboard lock panes (Caps Lock, Num Lock, Scroll Lock), kept current from the
// display's keymap: GDK knows each lock's state and says when one changes. GDK is loaded by wx
// already; its functions are looked up in the running program. Where a function or the keymap
// is missing (another display backend), that pane stays empty.
class wxStatusBar;

class CLockIndicators {
public:
    // Shows the locks in `status` from its first lock pane on and follows their changes until
    // destroyed; `status` must outlive it.
    explicit CLockIndicators(wxStatusBar& status);
    ~CLockIndicators();
    CLockIndicators(const CLockIndicators&) = delete;
    CLockIndicators& operator=(const CLockIndicators&) = delete;

    // The width the pane of a lock (a KeyLock) needs for its indicator in the status bar's font.
    static int PaneWidth(const wxStatusBar& status, int lock);

private:
    void Show();
    static void OnStateChanged(void* keymap, void* self);

    wxStatusBar& m_Status;
    void* m_pKeymap = nullptr;
    unsigned long m_nHandler = 0;
};
