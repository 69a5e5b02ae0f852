/*
 * Builds and runs three modal dialogs the main frame uses: a login prompt for a server, a prompt
 * shown when no NAS exists, and a chooser for the kind of new download task. Each dialog is a
 * local object laid out with sizers, gets its button row from CreateOkCancelRow and is run through
 * RunModalDialog. Its controls' values are read after that call returns, while the dialog object
 * still exists. Results reach the caller through the return value and out-parameters, and the
 * no-NAS prompt also writes a setting.
 */
#include "App/Frame/FrameDialogs.h"

#include "App/Core/Frame/AddTaskCommands.h"

#include "App/Toolkit/DialogButtons.h"
#include "App/Toolkit/ModalDialogs.h"
#include "Common/MorvaneRegistry.h"
#include "Common/Server.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/translation.h>

// ----- login password dialog

bool RunConfirmPasswdDlg(wxWindow* owner, const CServer& server, PasswordEntry& entry)
{
    // The dialog is a local, so every control created with it as parent is destroyed when the
    // function returns; the entry fields must be copied before that.
    wxDialog dialog(owner, 1046, _("Login Password"));
    wxString target;
    // The prompt names the server as host and port: host "nas" and port 8080 give "nas:8080".
    target.Printf("%s:%d", server.m_strHost, server.m_nPort);
    wxString prompt;
    prompt.Printf(_("Please input the user name and password in %s."), target);

    auto* grid = new wxFlexGridSizer(2, 5, 5);
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(&dialog, wxID_ANY, _("User name:")), 0, wxALIGN_CENTER_VERTICAL);
    auto* user = new wxTextCtrl(&dialog, 1049, server.m_strUserName);
    // The user name field takes at most 32 characters and the password field at most 16.
    user->SetMaxLength(32);
    grid->Add(user, 1, wxEXPAND);
    grid->Add(new wxStaticText(&dialog, wxID_ANY, _("Password:")), 0, wxALIGN_CENTER_VERTICAL);
    auto* password = new wxTextCtrl(&dialog, 1050, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                    wxTE_PASSWORD);
    password->SetMaxLength(16);
    grid->Add(password, 1, wxEXPAND);
    auto* remember = new wxCheckBox(&dialog, 1051, _("Remember password"));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(&dialog, 1052, prompt), 0, wxALL, 10);
    sizer->Add(grid, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    sizer->Add(remember, 0, wxALL, 10);
    sizer->Add(CreateOkCancelRow(&dialog, OkCancelRowOptions().WithOkFocused()).pSizer, 0,
               wxALL | wxEXPAND, 5);
    dialog.SetSizerAndFit(sizer);
    dialog.CentreOnParent();

    // The warning appears only when both fields are empty. Cancel on the warning leaves the login
    // dialog open, and OK on it accepts the empty entry. A single filled field passes with no
    // question.
    BindClickDeferred(&dialog, wxID_OK, [&] {
        if (user->GetValue().empty() && password->GetValue().empty() &&
            ShowModalMessageBox(&dialog, _("Invalid user name or password."), _("Alert"),
                                wxOK | wxCANCEL | wxICON_WARNING) != wxID_OK)
            return;
        // The program's end may have ended the dialog while the question was up.
        if (dialog.IsModal())
            EndModalDialog(dialog, wxID_OK);
    });

    // The entry is written only on OK; on Cancel it keeps whatever the caller put in.
    if (RunModalDialog(dialog) != wxID_OK)
        return false;
    entry.strUser = user->GetValue();
    entry.strPassword = password->GetValue();
    entry.bRemember = remember->GetValue();
    return true;
}

// ----- no-NAS prompt

bool RunNoServerDlg(wxWindow* owner, CMorvaneRegistry& settings)
{
    wxDialog dialog(owner, 387, _("No NAS Found!"));
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(new wxStaticBitmap(&dialog, 388,
                                wxArtProvider::GetBitmap(wxART_QUESTION, wxART_MESSAGE_BOX)),
             0, wxALL, 10);
    top->Add(new wxStaticText(
                 &dialog, wxID_ANY,
                 _("No NAS is available for download management.  Do you want to add one now? ")),
             1, wxALL, 10);
    auto* never = new wxCheckBox(&dialog, 1528, _("Do not show this message again."));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(top, 1, wxEXPAND);
    sizer->Add(never, 0, wxLEFT | wxRIGHT, 10);
    sizer->Add(CreateOkCancelRow(&dialog, OkCancelRowOptions().WithOkFocused()).pSizer, 0,
               wxALL | wxEXPAND, 5);
    dialog.SetSizerAndFit(sizer);
    dialog.Centre();
    // The result is taken first so that the checkbox is read whichever way the dialog ended.
    const bool ok = RunModalDialog(dialog) == wxID_OK;
    // The tick is saved on OK and on Cancel alike; an unticked box writes nothing.
    if (never->GetValue())
        settings.WriteInt("", "NoServerPrompt", 0);
    return ok;
}

bool RunNewJobDlg(wxWindow* parent, int& choice)
{
    wxDialog dialog(parent, 1054, _("Add Download Task"));
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(
        new wxStaticBitmap(&dialog, 207, wxArtProvider::GetBitmap(wxART_NEW, wxART_MESSAGE_BOX)), 0,
        wxALL, 10);
    auto* radios = new wxBoxSizer(wxVERTICAL);
    auto* link = new wxRadioButton(&dialog, NEWJOB_LINK, _("Add new FTP/HTTP/Magnet task"),
                                   wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    auto* viaUrl =
        new wxRadioButton(&dialog, NEWJOB_BT_VIA_URL, _("New BT download via URL link "));
    auto* bt = new wxRadioButton(&dialog, NEWJOB_BT, _("Add new BT task"));
    // The via-URL choice is created and bound but hidden, so the user can pick only the link radio
    // or the BT radio.
    viaUrl->Hide();
    radios->Add(link, 0, wxALL, 4);
    radios->Add(viaUrl, 0, wxALL, 4);
    radios->Add(bt, 0, wxALL, 4);
    top->Add(radios, 1, wxALL, 6);
    const OkCancelRow buttons =
        CreateOkCancelRow(&dialog, OkCancelRowOptions().WithOk(1055, _("Next")));
    wxButton* next = buttons.pOk;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(top, 1, wxEXPAND);
    sizer->Add(buttons.pSizer, 0, wxEXPAND | wxALL, 6);
    dialog.SetSizerAndFit(sizer);
    dialog.Centre();

    // SetValue below raises no radio event, so choice is set here to match the preselected link
    // radio.
    choice = NEWJOB_LINK;
    link->SetValue(true);
    // Each radio writes its own id into the caller's choice as it is clicked, so choice can change
    // even when the dialog is then cancelled.
    for (wxRadioButton* radio : {link, viaUrl, bt})
        radio->Bind(wxEVT_RADIOBUTTON,
                    [&choice, radio](wxCommandEvent&) { choice = radio->GetId(); });
    // The Next button carries its own id rather than wxID_OK, so its click is bound here to end
    // the dialog with wxID_OK.
    next->Bind(wxEVT_BUTTON, [&dialog](wxCommandEvent&) { EndModalDialog(dialog, wxID_OK); });
    return RunModalDialog(dialog) == wxID_OK;
}
