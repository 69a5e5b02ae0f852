#include "App/Dialogs/SmallDialogs.h"

#include "App/Core/Frame/AddTaskCommands.h"
#include "App/Toolkit/ModalDialogs.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

bool RunNewJobDlg(wxWindow* parent, int& choice)
{
    wxDialog dialog(parent, 1054, "Add Download Task");
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(
        new wxStaticBitmap(&dialog, 207, wxArtProvider::GetBitmap(wxART_NEW, wxART_MESSAGE_BOX)), 0,
        wxALL, 10);
    auto* radios = new wxBoxSizer(wxVERTICAL);
    auto* link = new wxRadioButton(&dialog, NEWJOB_LINK, "Add new FTP/HTTP/Magnet task",
                                   wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    auto* viaUrl = new wxRadioButton(&dialog, NEWJOB_BT_VIA_URL, "New BT download via URL link ");
    auto* bt = new wxRadioButton(&dialog, NEWJOB_BT, "Add new BT task");
    viaUrl->Hide();
    radios->Add(link, 0, wxALL, 4);
    radios->Add(viaUrl, 0, wxALL, 4);
    radios->Add(bt, 0, wxALL, 4);
    top->Add(radios, 1, wxALL, 6);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    auto* next = new wxButton(&dialog, 1055, "Next");
    next->SetDefault();
    buttons->Add(next, 0, wxALL, 4);
    buttons->Add(new wxButton(&dialog, wxID_CANCEL, "Cancel"), 0, wxALL, 4);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(top, 1, wxEXPAND);
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 6);
    dialog.SetSizerAndFit(sizer);
    dialog.Centre();

    choice = NEWJOB_LINK;
    link->SetValue(true);
    for (wxRadioButton* radio : {link, viaUrl, bt})
        radio->Bind(wxEVT_RADIOBUTTON,
                    [&choice, radio](wxCommandEvent&) { choice = radio->GetId(); });
    next->Bind(wxEVT_BUTTON, [&dialog](wxCommandEvent&) { dialog.EndModal(wxID_OK); });
    return RunModalDialog(dialog) == wxID_OK;
}

wxString AboutVersionLine(const wxString& version)
{
    wxString dotted = version;
    dotted.Replace(",", ".");
    return wxString::Format("Morvane Trevlo %s", dotted);
}

void RunAboutDlg(wxWindow* parent)
{
    wxDialog dialog(parent, 100, "About Trevlo");
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(new wxStaticBitmap(&dialog, 128,
                                wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX)),
             0, wxALL, 10);
    auto* lines = new wxBoxSizer(wxVERTICAL);
    lines->Add(new wxStaticText(&dialog, 1067, AboutVersionLine(TREVLO_VERSION_TEXT)), 0, wxALL, 4);
    lines->Add(new wxStaticText(&dialog, wxID_ANY, "Remote control for NAS download services."), 0,
               wxALL, 4);
    top->Add(lines, 1, wxALL, 6);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(top, 1, wxEXPAND);
    auto* ok = new wxButton(&dialog, wxID_OK, "OK");
    ok->SetDefault();
    sizer->Add(ok, 0, wxALIGN_RIGHT | wxALL, 8);
    dialog.SetSizerAndFit(sizer);
    dialog.Centre();
    RunModalDialog(dialog);
}
