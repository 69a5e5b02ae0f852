#include "App/Toolkit/ModalDialogs.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Base/ModalNesting.h"
#include "App/Toolkit/GtkTreeAccess.h"
#include "App/Toolkit/MessageBox.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/translation.h>

namespace {

// The running dialogs, outermost first. GUI thread only.
TModalNesting<wxDialog>& Running()
{
    static TModalNesting<wxDialog> running;
    return running;
}

bool g_bClosing = false;

// Every dialog has a default button, however its buttons were made: Enter in one of its entries
// presses the affirmative one. (Escape from any control is the toolkit's: it presses Cancel.)
void GiveDefaultButton(wxDialog& dialog)
{
    if (dialog.GetDefaultItem())
        return;
    for (const int id : {dialog.GetAffirmativeId(), static_cast<int>(wxID_OK),
                         static_cast<int>(wxID_YES), static_cast<int>(wxID_CLOSE)}) {
        if (auto* button = dynamic_cast<wxButton*>(dialog.FindWindow(id))) {
            button->SetDefault();
            return;
        }
    }
}

} // namespace

int RunModalDialog(wxDialog& dialog, std::function<void()> end)
{
    if (g_bClosing)
        return wxID_CANCEL;
    GiveDefaultButton(dialog);
    Running().Enter(&dialog, std::move(end));
    const int code = dialog.ShowModal();
    // An end asked for the dialog under this one while this one ran is due now.
    if (const auto due = Running().Leave(&dialog); due && due->pDialog->IsModal())
        due->pDialog->EndModal(due->nCode);
    // A dialog ended from outside (the program closing) may still hold an edit in place, which
    // nothing ends once the dialog is gone.
    CancelInPlaceEdits(&dialog);
    return code;
}

void EndModalDialog(wxDialog& dialog, int code)
{
    // One that some code ran past this place is ended as the toolkit can.
    if (Running().AskEnd(&dialog, code) != TModalNesting<wxDialog>::EndAsked::Kept &&
        dialog.IsModal())
        dialog.EndModal(code);
}

int ShowModalMessageBox(wxWindow* parent, const wxString& text, const wxString& caption, long style)
{
    return ShowModalMessageBox(parent, text, caption, style, wxString(), wxString());
}

int ShowModalMessageBox(wxWindow* parent, const wxString& text, const wxString& caption, long style,
                        const wxString& yes, const wxString& no)
{
    CMessageBox box(parent, text, caption, style,
                    {GuiString(IDS_OK_TEXT), _("Cancel"),
                     yes.empty() ? GuiString(IDS_JOB_YES) : yes,
                     no.empty() ? GuiString(IDS_JOB_NO) : no});
    return RunModalDialog(box);
}

bool AnyModalRunning()
{
    if (!Running().Empty())
        return true;
    // A dialog that some code ran past this place still counts.
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal())
            return true;
    return false;
}

bool EndModalDialogs()
{
    // Only the innermost one (ModalNesting.h says why); the caller asks again once this one has
    // returned.
    wxDialog* innermost = Running().Innermost();
    const std::function<void()> end = Running().InnermostEnd();
    if (!innermost) {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal())
                innermost = dialog;
    }
    if (!innermost)
        return false;
    if (innermost->IsModal()) {
        if (end)
            end();
        else
            EndModalDialog(*innermost, wxID_CANCEL);
    }
    return true;
}

void SetClosingModalDialogs(bool closing) { g_bClosing = closing; }
