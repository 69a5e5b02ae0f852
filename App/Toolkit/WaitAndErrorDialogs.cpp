#include "App/Toolkit/WaitAndErrorDialogs.h"

#include "App/Core/Base/FrameMessages.h"
#include "App/Toolkit/GtkTreeAccess.h"
#include "App/Toolkit/ModalDialogs.h"

#include <wx/arrstr.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/translation.h>

#include <utility>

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
    sizer->Add(new wxStaticText(this, kIdPleaseWait, _("Please wait...")), 0,
               wxALL | wxALIGN_CENTER, 16);
    auto* stop = new wxButton(this, kIdStop, _("Stop"));
    stop->SetDefault();
    sizer->Add(stop, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxALIGN_CENTER, 12);
    SetSizerAndFit(sizer);
    // The window has no title: a screen reader names it by what it says.
    SetAccessibleName(this, _("Please wait..."));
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

void CWaitDlg::EndTimeout()
{
    m_bTimeoutOn = false;
    m_Timeout.Stop();
}

void CWaitDlg::OnCloseWait(int code)
{
    m_Timeout.Stop();
    if (m_Ended)
        Ended(code);
    else
        m_nPendingEnd = code;
}

int CWaitDlg::Prepare()
{
    if (m_nPendingEnd != 0)
        return std::exchange(m_nPendingEnd, 0);
    if (m_bTimeoutOn)
        m_Timeout.StartOnce(kTimeoutMs);
    if (GetParent())
        CentreOnParent();
    else
        Centre();
    return 0;
}

void CWaitDlg::ShowWithout(std::function<void(int)> ended)
{
    m_Ended = std::move(ended);
    if (const int code = Prepare()) {
        Ended(code);
        return;
    }
    // What a modal dialog's loop would disable, without the loop.
    m_pFocusBefore = wxWindow::FindFocus();
    m_pDisabler = std::make_unique<wxWindowDisabler>(this);
    Show();
    Raise();
}

void CWaitDlg::CloseShown()
{
    m_Timeout.Stop();
    m_Ended = nullptr;
    m_pDisabler.reset();
    Hide();
    // Hidden, the wait leaves no window active; the one the user worked in takes the keys back.
    wxWindow* before = m_pFocusBefore.get();
    m_pFocusBefore.Release();
    if (before) {
        if (wxWindow* top = wxGetTopLevelParent(before); top && top->IsShown())
            top->Raise();
        before->SetFocus();
    }
}

void CWaitDlg::Ended(int code)
{
    m_Timeout.Stop();
    // Told from the loop, never from inside the handler that asked.
    if (std::function<void(int)> ended = std::exchange(m_Ended, nullptr))
        CallAfter([ended = std::move(ended), code] { ended(code); });
}

void CWaitDlg::OnStop(wxCommandEvent&)
{
    m_Timeout.Stop();
    if (m_Ended) {
        Ended(WAIT_END_CANCEL);
        return;
    }
    if (IsModal())
        EndModalDialog(*this, WAIT_END_CANCEL);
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

CWaitDialogHandle::~CWaitDialogHandle()
{
    if (CWaitDlg* dialog = m_pDlg) {
        dialog->CloseShown();
        // A close or an end it posted dies with it.
        dialog->Destroy();
    }
}

void CWaitDialogHandle::Show(std::function<void(int)> ended)
{
    if (m_pDlg)
        m_pDlg->ShowWithout(std::move(ended));
    else if (ended)
        ended(WAIT_END_CANCEL);
}

void CWaitDialogHandle::Close(int /*code*/)
{
    if (m_pDlg)
        m_pDlg->CloseShown();
}

void CWaitDialogHandle::PostClose(int code)
{
    CWaitDlg* dialog = m_pDlg;
    if (dialog)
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

namespace {

bool IsBlank(wxUniChar c) { return c == ' ' || c == '\t'; }

// The longest beginning of `text` that fits, found by halving; at least one character.
size_t FittingBeginning(const wxString& text, int width,
                        const std::function<int(const wxString&)>& measure)
{
    size_t low = 1, high = text.length();
    while (low < high) {
        const size_t mid = (low + high + 1) / 2;
        if (measure(text.Left(mid)) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

// The lines of one paragraph (a text without line breaks), each ended by "\r\n". A line ends
// after the blanks between two words and holds every word that fits whole; the blanks at its
// end take no room. Only a word wider than a line is cut, between its characters.
void BreakParagraph(const wxString& paragraph, int width,
                    const std::function<int(const wxString&)>& measure, wxString& result)
{
    const auto fits = [&](const wxString& line) {
        wxString shown = line;
        return measure(shown.Trim(true)) <= width;
    };
    wxString rest = paragraph;
    while (!rest.empty()) {
        if (fits(rest)) {
            result << rest << "\r\n";
            return;
        }
        // The last place after blanks, with a word before it, up to which the line fits.
        size_t end = 0;
        bool word = false;
        for (size_t i = 1; i < rest.length(); ++i) {
            word = word || !IsBlank(rest[i - 1]);
            if (!word || !IsBlank(rest[i - 1]) || IsBlank(rest[i]))
                continue;
            if (!fits(rest.Left(i)))
                break;
            end = i;
        }
        if (end == 0) {
            // The first word alone is wider than a line: as much of it as fits.
            size_t wordEnd = 0;
            while (wordEnd < rest.length() && IsBlank(rest[wordEnd]))
                ++wordEnd;
            while (wordEnd < rest.length() && !IsBlank(rest[wordEnd]))
                ++wordEnd;
            end = FittingBeginning(rest.Left(wordEnd), width, measure);
        }
        result << rest.Left(end) << "\r\n";
        rest = rest.Mid(end);
    }
}

} // namespace

wxString BreakToWidth(const wxString& text, int width,
                      const std::function<int(const wxString&)>& measure)
{
    wxString result;
    const wxArrayString paragraphs = wxSplit(text, '\n', '\0');
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        wxString paragraph = paragraphs[i];
        if (paragraph.EndsWith("\r"))
            paragraph.RemoveLast();
        // An empty line stays, but not the one after a final line break.
        if (paragraph.empty() && i + 1 < paragraphs.size())
            result << "\r\n";
        BreakParagraph(paragraph, width, measure, result);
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
    auto* skip = new wxButton(&dialog, wxID_OK, _("Skip"));
    skip->SetDefault();
    buttons->Add(skip, 0, wxALL, 5);
    buttons->Add(new wxButton(&dialog, wxID_CANCEL, _("Cancel")), 0, wxALL, 5);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(top, 1, wxEXPAND);
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 5);
    dialog.SetSizerAndFit(sizer);
    dialog.CentreOnParent();
    return RunModalDialog(dialog) == wxID_OK ? kDialogOk : kDialogCancel;
}
