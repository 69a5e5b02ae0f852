#include "App/Dialogs/TaskDialogWidgets.h"

#include "App/Core/GuiStrings.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

namespace {

long StyleOf(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::Error: return wxICON_ERROR;
    case BoxIcon::Warning: return wxICON_WARNING;
    case BoxIcon::Question: return wxICON_QUESTION;
    case BoxIcon::Information: return wxICON_INFORMATION;
    case BoxIcon::None: break;
    }
    return 0;
}

} // namespace

void ShowTaskMessage(wxWindow* owner, const wxString& text, BoxIcon icon, const wxString& caption)
{
    wxMessageDialog box(owner, text, caption.empty() ? GuiString(IDS_APP_NAME) : caption,
                        wxOK | StyleOf(icon));
    box.ShowModal();
}

void ShowOutcomeMessage(wxWindow* owner, const DialogOutcome& outcome, const wxString& text)
{
    if (outcome.nMessage == 0 && text.empty())
        return;
    ShowTaskMessage(owner, text.empty() ? GuiString(outcome.nMessage) : text, outcome.icon,
                    outcome.strCaption);
}

wxStaticText* AddLabeledRow(wxFlexGridSizer* grid, wxWindow* parent, int labelId,
                            const wxString& label, wxWindow* control)
{
    auto* text = new wxStaticText(parent, labelId, label);
    grid->Add(text, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    grid->Add(control, 1, wxEXPAND | wxALL, 4);
    return text;
}

wxString ReadClipboardText()
{
    wxString text;
    if (wxTheClipboard && wxTheClipboard->Open()) {
        if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) ||
            wxTheClipboard->IsSupported(wxDF_TEXT)) {
            wxTextDataObject data;
            if (wxTheClipboard->GetData(data))
                text = data.GetText();
        }
        wxTheClipboard->Close();
    }
    return text;
}

bool ChooseTorrentFiles(wxWindow* parent, bool several, std::vector<wxString>& paths)
{
    long style = wxFD_OPEN | wxFD_FILE_MUST_EXIST;
    if (several)
        style |= wxFD_MULTIPLE;
    wxFileDialog dialog(parent, wxFileSelectorPromptStr, wxString(), "*.torrent",
                        "Torrent files (*.torrent)|*.torrent|All files (*.*)|*.*", style);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    wxArrayString chosen;
    if (several)
        dialog.GetPaths(chosen);
    else
        chosen.Add(dialog.GetPath());
    paths.assign(chosen.begin(), chosen.end());
    return true;
}

void OpenHelpPage(wxWindow* owner, const wxString& fileName)
{
    const wxString folder =
        wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath() + "/Help";
    const wxString path = folder + "/" + fileName;
    if (!wxFileName::FileExists(path)) {
        ShowTaskMessage(owner, GuiString(IDS_HELP_MISSING), BoxIcon::Warning);
        return;
    }
    wxLaunchDefaultBrowser(wxFileName::FileNameToURL(wxFileName(path)));
}
