#pragma once
// The OK and Cancel row at the foot of a dialog, laid out by wx's standard button sizer so that
// every dialog shows its buttons in the platform's order.
#include <wx/string.h>

#include <functional>

class wxButton;
class wxSizer;
class wxWindow;

// What a row holds besides OK and Cancel: OK is always the dialog's default button (Enter in an
// entry presses it); by default nothing else. Each setter returns the options, for the next
// setter.
struct OkCancelRowOptions {
    // OK holds the focus when the dialog opens.
    bool okFocused = false;
    bool cancel = true;
    // The affirmative button in OK's place, for a dialog whose own verb it is.
    int okId = 0; // 0: wxID_OK
    wxString okLabel = "OK";
    // When not 0: an "Apply" button with this id, in the place the platform gives Apply.
    int applyId = 0;
    // When not 0: the dialog's own button (its help page), at the end of the row.
    int extraId = 0;
    wxString extraLabel;

    OkCancelRowOptions& WithOkFocused()
    {
        okFocused = true;
        return *this;
    }
    OkCancelRowOptions& WithoutCancel()
    {
        cancel = false;
        return *this;
    }
    OkCancelRowOptions& WithOk(int id, const wxString& label)
    {
        okId = id;
        okLabel = label;
        return *this;
    }
    OkCancelRowOptions& WithApply(int id)
    {
        applyId = id;
        return *this;
    }
    OkCancelRowOptions& WithExtra(int id, const wxString& label)
    {
        extraId = id;
        extraLabel = label;
        return *this;
    }
};

struct OkCancelRow {
    wxSizer* pSizer = nullptr;
    wxButton* pOk = nullptr;
    wxButton* pApply = nullptr; // null without `applyId`
    wxButton* pExtra = nullptr; // null without `extraId`
};

// Creates the buttons (OK as wxID_OK unless `okId`, Cancel as wxID_CANCEL) in `parent`; the
// caller adds the row's sizer to its own.
OkCancelRow CreateOkCancelRow(wxWindow* parent, const OkCancelRowOptions& options = {});

// Runs `action` for a click of the button `id` in `window` (the button itself, or the dialog or
// page holding it) once the click's own handling has returned. An action that opens a modal loop
// (a message, another dialog) would otherwise run inside it, and hold up whoever pressed the
// button: an accessibility client that pressed it waits for its action's answer, and the program
// answers no one else meanwhile. A click while the action still waits to run or runs is dropped;
// nothing runs once the window has gone or its dialog has ended. It stays, though no wait runs a
// loop any more, because message boxes and inner dialogs still do, and may follow any click.
void BindClickDeferred(wxWindow* window, int id, std::function<void()> action);
void BindClickDeferred(wxButton* button, std::function<void()> action);
