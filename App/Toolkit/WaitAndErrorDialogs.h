#pragma once
// The wait dialog, the message box and the error message dialog that the GUI and the browser
// menu program both show for their command queues.
#include "App/Core/Base/FrameInterfaces.h"

#include "App/Core/Base/FrameMessages.h"

#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <functional>
#include <memory>

// A window as the owner of its requests' wait dialogs, and back. The owner is never anything
// but a window made so.
inline WaitOwner* AsWaitOwner(wxWindow* window) { return reinterpret_cast<WaitOwner*>(window); }
inline wxWindow* WindowOf(WaitOwner* owner) { return reinterpret_cast<wxWindow*>(owner); }

// Dialog 140: "Please wait..." with a "Stop" button, run while requests are outstanding.
class CWaitDlg final : public wxDialog {
public:
    explicit CWaitDlg(wxWindow* owner);

    // Ends the wait after 15 s with WAIT_END_ADD_NAS_TIMEOUT, whether shown yet or not.
    void SetTimeout15s();
    // The time-out is off again.
    void EndTimeout();
    // WM_TRV_CLOSE_WAIT: ends the running wait with `code`; one that comes before the dialog
    // runs ends it as soon as it starts.
    void OnCloseWait(int code);
    // Shows the wait without a loop of its own, every other window of the program disabled
    // meanwhile as under a modal dialog; `ended` hears the first end asked for, from the loop.
    void ShowWithout(std::function<void(int)> ended);
    // Takes it down again, the other windows enabled.
    void CloseShown();

private:
    void OnStop(wxCommandEvent& event);
    void OnTimeout(wxTimerEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);

    // Starts the time limit and places the wait; the end asked before it showed, else 0.
    int Prepare();
    // Tells a shown wait's end once.
    void Ended(int code);

    wxTimer m_Timeout;
    bool m_bTimeoutOn = false;
    int m_nPendingEnd = 0;
    std::function<void(int)> m_Ended;
    std::unique_ptr<wxWindowDisabler> m_pDisabler;
    // Where the keyboard was when the wait showed: it goes back there, as after a modal dialog.
    wxWeakRef<wxWindow> m_pFocusBefore;
};

// IWaitDialog over a CWaitDlg. A posted close goes through the dialog's own event queue, so it
// takes effect after the replies being handled now.
// The dialog goes with its owner window: a handle that outlives it has nothing to close.
class CWaitDialogHandle final : public IWaitDialog {
public:
    explicit CWaitDialogHandle(wxWindow* owner) : m_pDlg(new CWaitDlg(owner)) {}
    ~CWaitDialogHandle() override;
    void Show(std::function<void(int)> ended) override;
    void Close(int code) override;
    void PostClose(int code) override;
    void SetAddNasTimeLimit() override
    {
        if (m_pDlg)
            m_pDlg->SetTimeout15s();
    }
    void EndTimeLimit() override
    {
        if (m_pDlg)
            m_pDlg->EndTimeout();
    }
    CWaitDlg* Dialog() const { return m_pDlg; }

private:
    wxWeakRef<CWaitDlg> m_pDlg;
};

// The window of a wait dialog handle; null for none or another kind.
wxWindow* WaitDialogWindow(IWaitDialog* wait);

// A message box over `parent` with the icon and buttons the logic asked for; kDialogOk or
// kDialogCancel.
int ShowBoxOver(wxWindow* parent, const wxString& text, const wxString& title, BoxIcon icon,
                BoxButtons buttons);

// Dialog 263: a possibly long message, broken to the width of its field, with "Skip" and
// "Cancel". kDialogOk for "Skip".
int RunErrorMessageDlg(wxWindow* owner, const wxString& message, const wxString& title,
                       BoxIcon icon);

// Breaks `text` into lines no wider than `width` as `measure` reports, each ended by "\r\n": its
// own line breaks stay, and a line breaks after the blanks between two words, holding every
// word that fits whole (the blanks at its end take no room). Only a word wider than a line is
// cut, between its characters; every line holds at least one character.
wxString BreakToWidth(const wxString& text, int width,
                      const std::function<int(const wxString&)>& measure);
