// A dialog run through the shared modal helper, asked to end while another dialog runs over it,
// for the end-to-end tests: it prints the code its loop ended with and exits 0 once that loop has
// returned, or says that it never did and exits 2.
//   trevlo_modal_probe cancel|close|deferred
//     cancel: the dialog's Cancel button is pressed; close: its close box is used; deferred: its
//     OK button, whose action waits for the click's handling to return, is pressed just before
//     the other dialog starts (as a dialog's own start may begin a wait), and the action prints
//     "outer action" and ends the dialog.
#include "App/Toolkit/DialogButtons.h"
#include "App/Toolkit/ModalDialogs.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/timer.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Longer than any run of the probe however busy the machine: only a loop that never ends
// reaches it.
constexpr int kNeverEndedMs = 120000;

wxDialog* MakeDialog(const wxString& title)
{
    auto* dialog = new wxDialog(nullptr, wxID_ANY, title);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxButton(dialog, wxID_OK, "OK"), 0, wxALL, 12);
    sizer->Add(new wxButton(dialog, wxID_CANCEL, "Cancel"), 0, wxALL, 12);
    dialog->SetSizerAndFit(sizer);
    return dialog;
}

class ProbeApp final : public wxApp {
public:
    bool OnInit() override
    {
        if (argc != 2 || (argv[1] != "cancel" && argv[1] != "close" && argv[1] != "deferred")) {
            std::fprintf(stderr, "usage: trevlo_modal_probe cancel|close|deferred\n");
            return false;
        }
        m_strHow = argv[1];
        m_Watchdog.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
            std::fprintf(stderr, "the dialog's loop never ended\n");
            std::fflush(stderr);
            std::_Exit(2);
        });
        m_Watchdog.StartOnce(kNeverEndedMs);
        CallAfter([this] { Run(); });
        return true;
    }

private:
    void Run()
    {
        wxDialog* outer = MakeDialog("Outer");
        wxDialog* inner = MakeDialog("Inner");
        // Once the outer dialog runs, the inner one runs over it; while it does, the outer one
        // is asked to end, and then the inner one ends.
        BindClickDeferred(outer, wxID_OK, [outer] {
            std::printf("outer action\n");
            EndModalDialog(*outer, wxID_OK);
        });
        outer->CallAfter([this, outer, inner] {
            if (m_strHow == "deferred") {
                Press(outer, wxID_OK);
                inner->CallAfter([inner] { EndModalDialog(*inner, wxID_OK); });
                std::printf("inner ended %d\n", RunModalDialog(*inner));
                return;
            }
            inner->CallAfter([this, outer, inner] {
                if (m_strHow == "close") {
                    outer->Close();
                } else {
                    Press(outer, wxID_CANCEL);
                }
                EndModalDialog(*inner, wxID_OK);
            });
            std::printf("inner ended %d\n", RunModalDialog(*inner));
        });
        const int code = RunModalDialog(*outer);
        std::printf("outer ended %d\n", code);
        std::fflush(stdout);
        inner->Destroy();
        outer->Destroy();
        m_Watchdog.Stop();
        ExitMainLoop();
    }

    static void Press(wxDialog* dialog, int id)
    {
        wxWindow* button = dialog->FindWindow(id);
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    }

    wxString m_strHow;
    wxTimer m_Watchdog;
};

} // namespace

wxIMPLEMENT_APP(ProbeApp);
