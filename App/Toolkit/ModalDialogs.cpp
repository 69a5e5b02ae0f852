#include "App/Toolkit/ModalDialogs.h"

#include "App/Toolkit/GtkTreeAccess.h"

#include <wx/dialog.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <vector>

namespace {

struct RunningDialog {
    wxDialog* dialog;
    std::function<void()> end; // empty: ended as cancelled
};

// The running dialogs, outermost first. GUI thread only.
std::vector<RunningDialog>& Running()
{
    static std::vector<RunningDialog> running;
    return running;
}

bool g_bClosing = false;

class RunningScope {
public:
    RunningScope(wxDialog& dialog, std::function<void()> end) : m_Dialog(dialog)
    {
        Running().push_back({&dialog, std::move(end)});
    }
    ~RunningScope()
    {
        auto& running = Running();
        running.erase(
            std::remove_if(running.begin(), running.end(),
                           [this](const RunningDialog& r) { return r.dialog == &m_Dialog; }),
            running.end());
    }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

private:
    wxDialog& m_Dialog;
};

} // namespace

int RunModalDialog(wxDialog& dialog, std::function<void()> end)
{
    if (g_bClosing)
        return wxID_CANCEL;
    RunningScope scope(dialog, std::move(end));
    const int code = dialog.ShowModal();
    // A dialog ended from outside (the program closing) may still hold an edit in place, which
    // nothing ends once the dialog is gone.
    CancelInPlaceEdits(&dialog);
    return code;
}

int ShowModalMessageBox(wxWindow* parent, const wxString& text, const wxString& caption, long style)
{
    wxGenericMessageDialog box(parent, text, caption, style);
    return RunModalDialog(box);
}

bool AnyModalRunning()
{
    if (!Running().empty())
        return true;
    // A dialog that some code ran past this place still counts.
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal())
            return true;
    return false;
}

bool EndModalDialogs()
{
    // Only the innermost one: the toolkit leaves nested loops from the inside out, and asking an
    // outer loop to end while an inner one runs ends the inner one instead, leaving the outer
    // dialog marked ended but still running. The caller asks again once this one has returned.
    wxDialog* innermost = Running().empty() ? nullptr : Running().back().dialog;
    const std::function<void()> end = Running().empty() ? nullptr : Running().back().end;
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
            innermost->EndModal(wxID_CANCEL);
    }
    return true;
}

void SetClosingModalDialogs(bool closing) { g_bClosing = closing; }
