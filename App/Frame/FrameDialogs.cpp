#include "App/Frame/FrameDialogs.h"

#include "App/Core/FrameMessages.h"
#include "App/Frame/ModalDialogs.h"
#include "Common/MorvaneRegistry.h"
#include "Common/Server.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

constexpr int kIdStop = 200;
constexpr int kIdPleaseWait = 201;
constexpr int kTimerTimeout = 1002;
constexpr int kTimeoutMs = 15000;
constexpr int kErrorTextId = 1283;
constexpr int kErrorIconId = 1284;
constexpr int kErrorTextWidth = 360;

const char* ArtOf(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::Error: return wxART_ERROR;
    case BoxIcon::Warning: return wxART_WARNING;
    case BoxIcon::Question: return wxART_QUESTION;
    case BoxIcon::Information: return wxART_INFORMATION;
    case BoxIcon::None: break;
    }
    return nullptr;
}

} // namespace

// ----- wait dialog

CWaitDlg::CWaitDlg(wxWindow* owner)
    : wxDialog(owner, 140, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxCAPTION),
      m_Timeout(this, kTimerTimeout)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, kIdPleaseWait, "Please wait..."), 0, wxALL | wxALIGN_CENTER,
               16);
    auto* stop = new wxButton(this, kIdStop, "Stop");
    stop->SetDefault();
    sizer->Add(stop, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxALIGN_CENTER, 12);
    SetSizerAndFit(sizer);
    SetEscapeId(wxID_NONE);
    Bind(wxEVT_BUTTON, &CWaitDlg::OnStop, this, kIdStop);
    Bind(wxEVT_TIMER, &CWaitDlg::OnTimeout, this, kTimerTimeout);
    Bind(wxEVT_CHAR_HOOK, &CWaitDlg::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &CWaitDlg::OnClose, this);
}

void CWaitDlg::SetTimeout15s()
{
    m_bTimeoutOn = true;
    if (IsModal())
        m_Timeout.StartOnce(kTimeoutMs);
}

void CWaitDlg::OnCloseWait(int code)
{
    m_Timeout.Stop();
    if (IsModal())
        EndModal(code);
    else
        m_nPendingEnd = code;
}

int CWaitDlg::RunModal()
{
    if (m_nPendingEnd != 0) {
        const int code = m_nPendingEnd;
        m_nPendingEnd = 0;
        return code;
    }
    if (m_bTimeoutOn)
        m_Timeout.StartOnce(kTimeoutMs);
    if (GetParent())
        CentreOnParent();
    else
        Centre();
    const int code = RunModalDialog(*this);
    m_Timeout.Stop();
    // Not shown because the program is closing: the wait ends as stopped.
    return code == wxID_CANCEL ? WAIT_END_CANCEL : code;
}

void CWaitDlg::OnStop(wxCommandEvent&)
{
    m_Timeout.Stop();
    if (IsModal())
        EndModal(WAIT_END_CANCEL);
}

void CWaitDlg::OnTimeout(wxTimerEvent&) { OnCloseWait(WAIT_END_ADD_NAS_TIMEOUT); }

void CWaitDlg::OnCharHook(wxKeyEvent& event)
{
    // Esc must not end a wait; only the button, a reply or the time-out do.
    if (event.GetKeyCode() != WXK_ESCAPE)
        event.Skip();
}

void CWaitDlg::OnClose(wxCloseEvent& event)
{
    // The window manager's close box is ignored for the same reason as Esc.
    if (event.CanVeto())
        event.Veto();
}

void CWaitDialogHandle::PostClose(int code)
{
    CWaitDlg* dialog = m_pDlg;
    dialog->CallAfter([dialog, code] { dialog->OnCloseWait(code); });
}

wxWindow* WaitDialogWindow(IWaitDialog* wait)
{
    auto* handle = dynamic_cast<CWaitDialogHandle*>(wait);
    return handle ? handle->Dialog() : nullptr;
}

int ShowBoxOver(wxWindow* parent, const wxString& text, const wxString& title, BoxIcon icon,
                BoxButtons buttons)
{
    long style = buttons == BoxButtons::OkCancel ? wxOK | wxCANCEL : wxOK;
    switch (icon) {
    case BoxIcon::Error: style |= wxICON_ERROR; break;
    case BoxIcon::Warning: style |= wxICON_WARNING; break;
    case BoxIcon::Question: style |= wxICON_QUESTION; break;
    case BoxIcon::Information: style |= wxICON_INFORMATION; break;
    case BoxIcon::None: break;
    }
    return ShowModalMessageBox(parent, text, title, style) == wxID_OK ? kDialogOk : kDialogCancel;
}

// ----- error message dialog

wxString BreakToWidth(const wxString& text, int width,
                      const std::function<int(const wxString&)>& measure)
{
    wxString result;
    wxString rest = text;
    while (!rest.empty()) {
        if (measure(rest) <= width) {
            result << rest << "\r\n";
            break;
        }
        // The longest beginning that fits, found by halving; at least one character.
        size_t low = 1, high = rest.length();
        while (low < high) {
            const size_t mid = (low + high + 1) / 2;
            if (measure(rest.Left(mid)) <= width)
                low = mid;
            else
                high = mid - 1;
        }
        result << rest.Left(low) << "\r\n";
        rest = rest.Mid(low);
    }
    return result;
}

int RunErrorMessageDlg(wxWindow* owner, const wxString& message, const wxString& title,
                       BoxIcon icon)
{
    wxDialog dialog(owner, 263, title.empty() ? wxString("Trevlo") : title);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    if (const char* art = ArtOf(icon))
        top->Add(new wxStaticBitmap(&dialog, kErrorIconId,
                                    wxArtProvider::GetBitmap(art, wxART_MESSAGE_BOX)),
                 0, wxALL, 10);
    auto* text = new wxStaticText(&dialog, kErrorTextId, wxEmptyString, wxDefaultPosition,
                                  wxSize(kErrorTextWidth, -1));
    wxString lines = BreakToWidth(message, kErrorTextWidth, [text](const wxString& part) {
        return text->GetTextExtent(part).GetWidth();
    });
    // The toolkit's labels break at a bare newline only.
    lines.Replace("\r\n", "\n");
    text->SetLabelText(lines.Trim());
    top->Add(text, 1, wxALL | wxEXPAND, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* skip = new wxButton(&dialog, wxID_OK, "Skip");
    skip->SetDefault();
    buttons->Add(skip, 0, wxALL, 5);
    buttons->Add(new wxButton(&dialog, wxID_CANCEL, "Cancel"), 0, wxALL, 5);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(top, 1, wxEXPAND);
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 5);
    dialog.SetSizerAndFit(sizer);
    dialog.CentreOnParent();
    return RunModalDialog(dialog) == wxID_OK ? kDialogOk : kDialogCancel;
}

// ----- login password dialog

bool RunConfirmPasswdDlg(wxWindow* owner, const CServer& server, PasswordEntry& entry)
{
    wxDialog dialog(owner, 1046, "Login Password");
    wxString target;
    target.Printf("%s:%d", server.m_strHost, server.m_nPort);
    wxString prompt;
    prompt.Printf("Please input the user name and password in %s.", target);

    auto* grid = new wxFlexGridSizer(2, 5, 5);
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(&dialog, wxID_ANY, "User name:"), 0, wxALIGN_CENTER_VERTICAL);
    auto* user = new wxTextCtrl(&dialog, 1049, server.m_strUserName);
    user->SetMaxLength(32);
    grid->Add(user, 1, wxEXPAND);
    grid->Add(new wxStaticText(&dialog, wxID_ANY, "Password:"), 0, wxALIGN_CENTER_VERTICAL);
    auto* password = new wxTextCtrl(&dialog, 1050, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                    wxTE_PASSWORD);
    password->SetMaxLength(16);
    grid->Add(password, 1, wxEXPAND);
    auto* remember = new wxCheckBox(&dialog, 1051, "Remember password");

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(&dialog, 1052, prompt), 0, wxALL, 10);
    sizer->Add(grid, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    sizer->Add(remember, 0, wxALL, 10);
    sizer->Add(dialog.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 5);
    dialog.SetSizerAndFit(sizer);
    dialog.CentreOnParent();

    dialog.Bind(
        wxEVT_BUTTON,
        [&](wxCommandEvent&) {
            if (!user->GetValue().empty() || !password->GetValue().empty()) {
                dialog.EndModal(wxID_OK);
                return;
            }
            // The question runs once the click is handled: a box run inside the click would
            // hold up whoever pressed the button (an accessibility client waits for the press
            // to return).
            dialog.CallAfter([&dialog] {
                if (!dialog.IsModal())
                    return;
                if (ShowModalMessageBox(&dialog, "Invalid user name or password.", "Alert",
                                        wxOK | wxCANCEL | wxICON_WARNING) == wxID_OK &&
                    dialog.IsModal())
                    dialog.EndModal(wxID_OK);
            });
        },
        wxID_OK);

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
    wxDialog dialog(owner, 387, "No NAS Found!");
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(new wxStaticBitmap(&dialog, 388,
                                wxArtProvider::GetBitmap(wxART_QUESTION, wxART_MESSAGE_BOX)),
             0, wxALL, 10);
    top->Add(new wxStaticText(
                 &dialog, wxID_ANY,
                 "No NAS is available for download management.  Do you want to add one now? "),
             1, wxALL, 10);
    auto* never = new wxCheckBox(&dialog, 1528, "Do not show this message again.");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(top, 1, wxEXPAND);
    sizer->Add(never, 0, wxLEFT | wxRIGHT, 10);
    sizer->Add(dialog.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 5);
    dialog.SetSizerAndFit(sizer);
    dialog.Centre();
    const bool ok = RunModalDialog(dialog) == wxID_OK;
    if (never->GetValue())
        settings.WriteInt("", "NoServerPrompt", 0);
    return ok;
}
