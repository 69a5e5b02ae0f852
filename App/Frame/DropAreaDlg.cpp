#include "App/Frame/DropAreaDlg.h"

#include "App/Core/Base/FrameMessages.h"
#include "App/Frame/DesktopPictures.h"
#include "App/Frame/ListDropTarget.h"
#include "Common/MorvaneRegistry.h"

#include <wx/dcbuffer.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/region.h>
#include <wx/translation.h>

namespace {

const char kSection[] = "DropArea";
// The graph is drawn green on black.
wxColour GraphColour() { return wxColour(0, 255, 0); }

wxBitmap LoadOwnPicture(const wxString& name)
{
    // A picture the user put beside the place the program was started from replaces ours.
    if (!wxFileName::FileExists(name))
        return wxBitmap();
    wxBitmap bitmap;
    if (!bitmap.LoadFile(name, wxBITMAP_TYPE_BMP))
        return wxBitmap();
    return bitmap;
}

// Whatever colour the normal picture has in its top-left corner stands for "transparent", so a
// user's own picture chooses its own.
wxColour TopLeftColour(const wxBitmap& picture)
{
    const wxImage image = picture.ConvertToImage();
    if (!image.IsOk() || image.GetWidth() < 1 || image.GetHeight() < 1)
        return kDropAreaKeyColour;
    return wxColour(image.GetRed(0, 0), image.GetGreen(0, 0), image.GetBlue(0, 0));
}

std::vector<AreaRect> ScreenAreas()
{
    std::vector<AreaRect> screens;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        const wxRect r = wxDisplay(i).GetGeometry();
        const AreaRect area{r.GetLeft(), r.GetTop(), r.GetRight() + 1, r.GetBottom() + 1};
        if (wxDisplay(i).IsPrimary())
            screens.insert(screens.begin(), area);
        else
            screens.push_back(area);
    }
    return screens;
}

} // namespace

CDropAreaDlg::CDropAreaDlg(CMorvaneRegistry& settings, DropAreaHost host)
    : wxFrame(nullptr, wxID_ANY, _("Trevlo Drop Area"), wxDefaultPosition, wxDefaultSize,
              wxFRAME_SHAPED | wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR |
                  wxFRAME_TOOL_WINDOW),
      m_Settings(settings), m_Host(std::move(host)),
      m_Core(static_cast<int>(settings.GetInt(kSection, "bAlpha", 255)),
             static_cast<int>(settings.GetInt(kSection, "MaxDownloadRate", 100))),
      m_Timer(this, kTimerId)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // A paint context starts from the window's font and colours, which the toolkit looks up in
    // the theme on every paint unless the window has its own; the graph paints every second.
    SetOwnFont(m_GraphFont);
    SetOwnForegroundColour(GraphColour());
    SetOwnBackgroundColour(*wxBLACK);
    m_Normal = LoadOwnPicture("DropArea.bmp");
    if (!m_Normal.IsOk())
        m_Normal = DrawDropAreaPicture(false);
    m_MouseIn = LoadOwnPicture("DropAreaMouseIn.bmp");
    if (!m_MouseIn.IsOk())
        m_MouseIn = DrawDropAreaPicture(true);
    m_KeyColour = TopLeftColour(m_Normal);
    ShowPicture(m_Normal);
    m_Core.SetMode(DropAreaMode::Picture);
    ApplyMode();

    const std::vector<AreaRect> screens = ScreenAreas();
    int defaultX = 0, defaultY = 0;
    DefaultDropAreaPosition(screens.empty() ? AreaRect{} : screens.front(), defaultX, defaultY);
    const int savedX =
        static_cast<int>(m_Settings.GetInt(kSection, "WndPosX", static_cast<uint32_t>(defaultX)));
    const int savedY =
        static_cast<int>(m_Settings.GetInt(kSection, "WndPosY", static_cast<uint32_t>(defaultY)));
    int x = 0, y = 0;
    PlaceDropArea(savedX, savedY, GetSize().x, GetSize().y, screens, x, y);
    Move(x, y);

    auto* target = new CListDropTarget(
        [this](uint32_t message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
            if (message == WM_TRV_DRAG_HIGHLIGHT) {
                SetHighlight(wParam == 1);
                return 0;
            }
            return m_Host.sendToFrame ? m_Host.sendToFrame(message, wParam, lParam) : 0;
        },
        m_Host.selectedForDrop);
    SetDropTarget(target);

    Bind(wxEVT_PAINT, &CDropAreaDlg::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CDropAreaDlg::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CDropAreaDlg::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CDropAreaDlg::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CDropAreaDlg::OnCaptureLost, this);
    Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent&) {
        if (m_Host.restoreFrame)
            m_Host.restoreFrame();
    });
    Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent& event) {
        if (m_Host.showTrayMenu)
            m_Host.showTrayMenu(this, event.GetPosition());
    });
    // Enter and Esc do nothing here.
    Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& event) {
        if (event.GetKeyCode() != WXK_RETURN && event.GetKeyCode() != WXK_ESCAPE)
            event.Skip();
    });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        m_Timer.Stop();
        Tick();
        m_Timer.Start(1000);
    });
    m_Timer.Start(1000);
}

CDropAreaDlg::~CDropAreaDlg() { m_Timer.Stop(); }

void CDropAreaDlg::SavePosition()
{
    const wxPoint place = GetPosition();
    m_Settings.WriteInt(kSection, "WndPosX", static_cast<uint32_t>(place.x));
    m_Settings.WriteInt(kSection, "WndPosY", static_cast<uint32_t>(place.y));
}

void CDropAreaDlg::ShowPicture(const wxBitmap& picture)
{
    if (!picture.IsOk())
        return;
    m_pShown = &picture;
    SetClientSize(picture.GetWidth(), picture.GetHeight());
    if (m_Core.Mode() == DropAreaMode::Picture)
        SetShape(wxRegion(picture, m_KeyColour));
    Refresh();
}

void CDropAreaDlg::SetHighlight(bool on)
{
    // Told on every move of a drag: only a change is drawn.
    if (on == m_bHighlight)
        return;
    m_bHighlight = on;
    if (m_Core.Mode() != DropAreaMode::Picture)
        return;
    ShowPicture(on ? m_MouseIn : m_Normal);
}

void CDropAreaDlg::ApplyMode()
{
    if (m_Core.Mode() == DropAreaMode::Picture) {
        ShowPicture(m_bHighlight ? m_MouseIn : m_Normal);
    } else {
        // The graph uses the whole rectangle: no part of it is cut away (an empty region does
        // not take a shape back from a window already shown).
        const wxSize size = GetClientSize();
        SetShape(wxRegion(0, 0, size.x, size.y));
        Refresh();
    }
    if (CanSetTransparent())
        SetTransparent(static_cast<wxByte>(m_Core.Alpha()));
}

void CDropAreaDlg::Tick()
{
    const DropAreaMode before = m_Core.Mode();
    // A graph that would be drawn as it is (nothing downloads, or the same rate for 20 s) is
    // not drawn again.
    const bool changed = m_Core.Tick(m_Host.selected ? m_Host.selected() : nullptr);
    if (m_Core.Mode() != before)
        ApplyMode();
    else if (changed && m_Core.Mode() == DropAreaMode::Graph)
        Refresh();
}

void CDropAreaDlg::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    if (m_Core.Mode() == DropAreaMode::Picture) {
        m_Core.ResetRotation();
        dc.SetBackground(wxBrush(m_KeyColour));
        dc.Clear();
        if (m_pShown && m_pShown->IsOk())
            dc.DrawBitmap(*m_pShown, 0, 0);
        return;
    }
    const AreaRect client{0, 0, size.x, size.y};
    const DropAreaGraph graph = m_Core.LayoutGraph(client);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    for (const AreaRect& strip : graph.frame)
        dc.DrawRectangle(strip.left, strip.top, strip.Width(), strip.Height());
    dc.SetFont(m_GraphFont);
    dc.SetTextForeground(GraphColour());
    dc.SetTextBackground(*wxBLACK);
    dc.DrawText(graph.strText, graph.textX, graph.textY);
    dc.SetBrush(wxBrush(GraphColour()));
    for (const AreaRect& bar : graph.bars)
        dc.DrawRectangle(bar.left, bar.top, bar.Width(), std::max(bar.Height(), 1));
}

void CDropAreaDlg::OnLeftDown(wxMouseEvent& event)
{
    // The window is moved by its body: it has no title bar.
    m_DragOffset = ClientToScreen(event.GetPosition()) - GetPosition();
    if (!HasCapture())
        CaptureMouse();
}

void CDropAreaDlg::OnMotion(wxMouseEvent& event)
{
    if (!HasCapture() || !event.Dragging() || !event.LeftIsDown())
        return;
    Move(ClientToScreen(event.GetPosition()) - m_DragOffset);
}

void CDropAreaDlg::OnLeftUp(wxMouseEvent&)
{
    if (HasCapture())
        ReleaseMouse();
}

void CDropAreaDlg::OnCaptureLost(wxMouseCaptureLostEvent&) {}
