/*
 * Builds the About box and shows it modally: the program icon on the left, beside a column with
 * the program name plus its version text and a line on what it does, over a button row that has
 * only OK.
 */
#include "App/Dialogs/SmallDialogs.h"

#include "App/Core/Base/ProgramVersion.h"
#include "App/Toolkit/DialogButtons.h"
#include "App/Toolkit/ModalDialogs.h"
#include "App/Toolkit/ProgramIcon.h"

#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/translation.h>

namespace {

// As large as a message box's icon.
constexpr int kAboutIconSize = 48;

} // namespace

void RunAboutDlg(wxWindow* parent)
{
    wxDialog dialog(parent, 100, _("About Trevlo"));
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(new wxStaticBitmap(&dialog, 128, ProgramIconBitmap(kAboutIconSize)), 0, wxALL, 10);
    auto* lines = new wxBoxSizer(wxVERTICAL);
    const wxString version = AboutVersionText(ProgramFileVersion());
    lines->Add(new wxStaticText(&dialog, 1067, wxString::Format(_("Morvane Trevlo %s"), version)),
               0, wxALL, 4);
    lines->Add(new wxStaticText(&dialog, wxID_ANY, _("Remote control for NAS download services.")),
               0, wxALL, 4);
    top->Add(lines, 1, wxALL, 6);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(top, 1, wxEXPAND);
    sizer->Add(CreateOkCancelRow(&dialog, OkCancelRowOptions().WithoutCancel()).pSizer, 0,
               wxEXPAND | wxALL, 8);
    // Fitting the dialog to its sizers before Centre means the centring uses the final size.
    dialog.SetSizerAndFit(sizer);
    dialog.Centre();
    RunModalDialog(dialog);
}
