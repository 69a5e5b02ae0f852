#pragma once
// The one place through which every modal dialog and message box of the GUI runs, so that the
// frame knows one is open (the open-dialog guard) and closing the program can end them all
// before the frame goes. A message box here is made of the toolkit's ordinary widgets, so it can
// be ended like any dialog (the native message box runs a loop of its own that nothing else can
// end).
#include <wx/string.h>

#include <functional>

class wxDialog;
class wxWindow;

// Runs `dialog` modally; its end code. Once the program is closing, returns wxID_CANCEL at once
// without showing it. `end`, when given, is how the dialog is ended from outside (the program
// closing) in place of ending it as cancelled.
int RunModalDialog(wxDialog& dialog, std::function<void()> end = {});

// Ends a dialog run by RunModalDialog with `code` (in place of its EndModal): at once when it is
// the innermost one running, else once the dialogs run above it have returned.
void EndModalDialog(wxDialog& dialog, int code);

// Runs `action` at once when `dialog` is the innermost dialog running through here (or is not
// run through here), else once the dialogs run above it have returned; dropped when it has
// ended by then. What a dialog does for a press that reached it before a dialog was run over it
// (the wait of a request its own start began) would otherwise run inside that one's loop, and an
// end it asks for would be kept for later while it read and changed a dialog still being set up.
void RunWhenInnermost(wxDialog& dialog, std::function<void()> action);

// A message box (wxOK, wxCANCEL, wxYES_NO and icon styles as wxMessageBox takes them); the
// button pressed (wxID_OK, wxID_CANCEL, wxID_YES, wxID_NO).
int ShowModalMessageBox(wxWindow* parent, const wxString& text, const wxString& caption,
                        long style);
// The same with wxYES_NO buttons that say what they do, `yes` and `no` in place of Yes and No.
int ShowModalMessageBox(wxWindow* parent, const wxString& text, const wxString& caption, long style,
                        const wxString& yes, const wxString& no);

// True while a modal dialog or message box runs.
bool AnyModalRunning();
// Ends the innermost running one as if cancelled; true while one still runs (call again once
// the toolkit has left that one's loop).
bool EndModalDialogs();
// The program is closing: no modal dialog starts any more.
void SetClosingModalDialogs(bool closing);
