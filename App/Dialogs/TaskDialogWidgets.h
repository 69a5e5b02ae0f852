#pragma once
// Small pieces the task dialogs share: the message of a controller's outcome, label-and-entry
// rows, the clipboard text, the torrent file chooser and the help pages.
#include "App/Core/TaskDialogSupport.h"

#include <wx/string.h>

#include <vector>

class wxFlexGridSizer;
class wxStaticText;
class wxWindow;

// Shows the outcome's message box (when it has one) owned by `owner`; `text` replaces the string
// table's text when not empty.
void ShowOutcomeMessage(wxWindow* owner, const DialogOutcome& outcome,
                        const wxString& text = wxString());
// A message box with the application's name as title.
void ShowTaskMessage(wxWindow* owner, const wxString& text, BoxIcon icon,
                     const wxString& caption = wxString());
// The label, then its control, as one row of a two-column grid (the label right before its
// entry, as screen readers and tests find it).
wxStaticText* AddLabeledRow(wxFlexGridSizer* grid, wxWindow* parent, int labelId,
                            const wxString& label, wxWindow* control);
// The clipboard's text; empty when it holds none.
wxString ReadClipboardText();
// The open-file dialog for torrents; true with the chosen paths.
bool ChooseTorrentFiles(wxWindow* parent, bool several, std::vector<wxString>& paths);
// Opens a help page of the "Help" folder beside the program; string 1512 when it is missing.
void OpenHelpPage(wxWindow* owner, const wxString& fileName);
