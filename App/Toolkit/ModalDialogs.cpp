#include "App/Toolkit/ModalDialogs.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Base/ModalNesting.h"
#include "App/Toolkit/GtkTreeAccess.h"
#include "App/Toolkit/MessageBox.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/translation.h>

#include <functional>
#include <vector>

namespace {

// The running dialogs, outermost first. GUI thread only.
TModalNesting<wxDialog>& Running()
{
    static TModalNesting<wxDialog> running;
    return running;
}

bool g_bClosing = false;

// While a dialog runs with another one above it, its own buttons and its close box wait: the
// toolkit ends only the innermost loop (ModalNesting.h), so a Cancel that reached it there (the
// accessibility interface and the window manager's close pass any grab) would hide it and leave
// its loop running for good. What waited is done in order once the dialogs above it have
// returned; a button that is disabled or gone by then is not pressed.
class CCoveredDialogGuard {
public:
    explicit CCoveredDialogGuard(wxDialog& dialog) : m_Dialog(dialog)
    {
        m_Dialog.Bind(wxEVT_BUTTON, &CCoveredDialogGuard::OnButton, this);
        m_Dialog.Bind(wxEVT_CLOSE_WINDOW, &CCoveredDialogGuard::OnClose, this);
        Guards().push_back(this);
    }
    ~CCoveredDialogGuard()
    {
        std::erase(Guards(), this);
        m_Dialog.Unbind(wxEVT_CLOSE_WINDOW, &CCoveredDialogGuard::OnClose, this);
        m_Dialog.Unbind(wxEVT_BUTTON, &CCoveredDialogGuard::OnButton, this);
    }
    CCoveredDialogGuard(const CCoveredDialogGuard&) = delete;
    CCoveredDialogGuard& operator=(const CCoveredDialogGuard&) = delete;

    // The guard of a running dialog; null for none.
    static CCoveredDialogGuard* Of(const wxDialog* dialog)
    {
        for (CCoveredDialogGuard* guard : Guards())
            if (&guard->m_Dialog == dialog)
                return guard;
        return nullptr;
    }

    // The dialog is the innermost one again. What waited runs from the dialog's own loop; one
    // that finds another dialog run over it by then waits again.
    void Release()
    {
        std::vector<std::function<void()>> held;
        held.swap(m_Held);
        for (std::function<void()>& action : held)
            m_Dialog.CallAfter([dialog = &m_Dialog, action = std::move(action)] {
                if (CCoveredDialogGuard* guard = Of(dialog); guard && guard->Covered())
                    guard->m_Held.push_back(action);
                else
                    action();
            });
    }

    // Runs `action` now when the dialog is the innermost one, else once it is again; dropped
    // when the dialog has ended by then.
    void RunWhenInnermost(std::function<void()> action)
    {
        if (!Covered()) {
            action();
            return;
        }
        m_Held.push_back([dialog = &m_Dialog, action = std::move(action)] {
            if (IsRunning(dialog))
                action();
        });
    }

private:
    static std::vector<CCoveredDialogGuard*>& Guards()
    {
        static std::vector<CCoveredDialogGuard*> guards;
        return guards;
    }

    // Still run through here, and its loop not ended.
    static bool IsRunning(const wxDialog* dialog) { return Of(dialog) && dialog->IsModal(); }

    bool Covered() const { return m_Dialog.IsModal() && Running().Innermost() != &m_Dialog; }

    void OnButton(wxCommandEvent& event)
    {
        if (!Covered()) {
            event.Skip();
            return;
        }
        m_Held.push_back([dialog = &m_Dialog, id = event.GetId()] {
            wxWindow* button = dialog->FindWindow(id);
            if (!IsRunning(dialog) || !button || !button->IsShown() || !button->IsEnabled())
                return;
            wxCommandEvent click(wxEVT_BUTTON, id);
            click.SetEventObject(button);
            dialog->GetEventHandler()->ProcessEvent(click);
        });
    }

    void OnClose(wxCloseEvent& event)
    {
        if (!Covered() || !event.CanVeto()) {
            event.Skip();
            return;
        }
        event.Veto();
        m_Held.push_back([dialog = &m_Dialog] {
            if (IsRunning(dialog))
                dialog->Close();
        });
    }

    wxDialog& m_Dialog;
    std::vector<std::function<void()>> m_Held;
};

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
    int code = wxID_CANCEL;
    {
        CCoveredDialogGuard guard(dialog);
        Running().Enter(&dialog, std::move(end));
        code = dialog.ShowModal();
        // An end asked for the dialog under this one while this one ran is due now; else what
        // reached that one meanwhile.
        if (const auto due = Running().Leave(&dialog); due && due->pDialog->IsModal())
            due->pDialog->EndModal(due->nCode);
        else if (CCoveredDialogGuard* below = CCoveredDialogGuard::Of(Running().Innermost()))
            below->Release();
    }
    // A dialog ended from outside (the program closing) may still hold an edit in place, which
    // nothing ends once the dialog is gone.
    CancelInPlaceEdits(&dialog);
    return code;
}

void RunWhenInnermost(wxDialog& dialog, std::function<void()> action)
{
    if (CCoveredDialogGuard* guard = CCoveredDialogGuard::Of(&dialog))
        guard->RunWhenInnermost(std::move(action));
    else
        action();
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
