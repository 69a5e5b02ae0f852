/*
 * Draws the drop area's picture and the tray icon at run time with wxGraphicsContext, sharing one
 * arrow-into-tray shape scaled to a box. The drop area picture is drawn on an opaque bitmap, then
 * every pixel outside its rounded outline is set to the key colour, which the window cuts away.
 * The tray icon starts fully transparent, so only its disc shows. The disc's colour follows the
 * TrayIconId, and the connecting ids add a dot stepping round the disc. Without a graphics
 * context, the picture is the rim colour cut to its outline and the icon stays transparent.
 */
#include "App/Frame/DesktopPictures.h"

#include "App/Core/Frame/TrayWorker.h"

#include <wx/dcmemory.h>
#include <wx/graphics.h>

#include <algorithm>
#include <cmath>
#include <memory>

// The top-left pixel always falls outside the rounded outline and is set to this colour, so the
// window's key lookup finds it.
const wxColour kDropAreaKeyColour(255, 0, 255);

namespace {

constexpr int kAreaWidth = 48;
constexpr int kAreaHeight = 44;
constexpr int kTraySize = 22;
constexpr double kCornerRadius = 8;

// Whether the middle of pixel (x, y) lies inside a w x h rectangle with corners of radius r.
bool InsideRoundedRect(int x, int y, int w, int h, double r)
{
    // The pixel centre is compared with its nearest point in the rectangle shrunk by r. Pixel (0,
    // 0) of 48 x 44 with r 8 gives centre (0.5, 0.5), nearest (8, 8), squared distance 112.5 > 64:
    // outside. Pixel (24, 0) gives 56.25: inside.
    const double px = x + 0.5, py = y + 0.5;
    const double cx = std::clamp(px, r, w - r), cy = std::clamp(py, r, h - r);
    const double dx = px - cx, dy = py - cy;
    return dx * dx + dy * dy <= r * r;
}

// A downward arrow into a tray, filling the box (x, y, w, h).
void DrawArrowIntoTray(wxGraphicsContext& gc, double x, double y, double w, double h,
                       const wxColour& arrow)
{
    wxGraphicsPath path = gc.CreatePath();
    const double cx = x + w / 2;
    // The shaft is 28% of the width and reaches 45% of the height; the head is 64% wide with its
    // tip at 78%.
    path.MoveToPoint(cx - w * 0.14, y);
    path.AddLineToPoint(cx + w * 0.14, y);
    path.AddLineToPoint(cx + w * 0.14, y + h * 0.45);
    path.AddLineToPoint(cx + w * 0.32, y + h * 0.45);
    path.AddLineToPoint(cx, y + h * 0.78);
    path.AddLineToPoint(cx - w * 0.32, y + h * 0.45);
    path.AddLineToPoint(cx - w * 0.14, y + h * 0.45);
    path.CloseSubpath();
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(wxBrush(arrow));
    gc.FillPath(path);
    // The tray is an open U from 70% to 95% of the height, stroked with a pen at least 1 pixel
    // wide.
    gc.SetPen(wxPen(arrow, std::max(1.0, w / 12)));
    wxGraphicsPath tray = gc.CreatePath();
    tray.MoveToPoint(x + w * 0.1, y + h * 0.7);
    tray.AddLineToPoint(x + w * 0.1, y + h * 0.95);
    tray.AddLineToPoint(x + w * 0.9, y + h * 0.95);
    tray.AddLineToPoint(x + w * 0.9, y + h * 0.7);
    gc.StrokePath(tray);
}

} // namespace

wxBitmap DrawDropAreaPicture(bool mouseIn)
{
    const wxColour body = mouseIn ? wxColour(40, 140, 230) : wxColour(30, 90, 160);
    const wxColour rim = mouseIn ? wxColour(255, 220, 60) : wxColour(200, 220, 240);
    // 24 bits with no alpha: transparency comes only from the key colour.
    wxBitmap bitmap(kAreaWidth, kAreaHeight, 24);
    {
        // Drawn on the rim's colour, so that smoothed edges blend into the rim, never into the
        // key colour.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(rim));
        dc.Clear();
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
        if (gc) {
            gc->SetPen(wxPen(rim, 2));
            gc->SetBrush(wxBrush(body));
            // Inset by 1, so the 2-pixel rim stays inside the 48 x 44 bitmap.
            gc->DrawRoundedRectangle(1, 1, kAreaWidth - 2, kAreaHeight - 2, kCornerRadius);
            DrawArrowIntoTray(*gc, 10, 7, kAreaWidth - 20, kAreaHeight - 12,
                              mouseIn ? wxColour(255, 255, 255) : wxColour(225, 235, 245));
        }
        // The bitmap must be released from the DC before ConvertToImage reads it.
        dc.SelectObject(wxNullBitmap);
    }
    // Everything outside the rounded outline becomes the key colour, which the window cuts away.
    wxImage image = bitmap.ConvertToImage();
    for (int y = 0; y < kAreaHeight; ++y)
        for (int x = 0; x < kAreaWidth; ++x)
            if (!InsideRoundedRect(x, y, kAreaWidth, kAreaHeight, kCornerRadius))
                image.SetRGB(x, y, kDropAreaKeyColour.Red(), kDropAreaKeyColour.Green(),
                             kDropAreaKeyColour.Blue());
    return wxBitmap(image);
}

wxIcon DrawTrayIcon(int iconId)
{
    // Used for TRAY_ICON_APP and any id not listed below.
    wxColour disc(30, 90, 160);
    switch (iconId) {
    case TRAY_ICON_STANDBY: disc = wxColour(60, 150, 60); break;
    case TRAY_ICON_DOWNLOADING: disc = wxColour(30, 140, 220); break;
    case TRAY_ICON_AUTH_FAILED: disc = wxColour(200, 120, 0); break;
    case TRAY_ICON_DISCONNECTED: disc = wxColour(120, 120, 120); break;
    case TRAY_ICON_NOT_CONFIGURED: disc = wxColour(160, 160, 60); break;
    case TRAY_ICON_NOT_ENABLED: disc = wxColour(180, 40, 40); break;
    default: break;
    }
    wxImage image(kTraySize, kTraySize);
    // Every pixel starts with alpha 0, so only what the graphics context draws is visible.
    image.InitAlpha();
    for (int y = 0; y < kTraySize; ++y)
        for (int x = 0; x < kTraySize; ++x)
            image.SetAlpha(x, y, 0);
    wxBitmap bitmap(image);
    {
        wxMemoryDC dc(bitmap);
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
        if (gc) {
            gc->SetPen(*wxTRANSPARENT_PEN);
            gc->SetBrush(wxBrush(disc));
            gc->DrawEllipse(1, 1, kTraySize - 2, kTraySize - 2);
            DrawArrowIntoTray(*gc, 5, 4, kTraySize - 10, kTraySize - 8, *wxWHITE);
            // For TRAY_ICON_CONNECTING with r = 8 the dot's centre is (11, 3), at the top; the
            // next id puts it at (19, 11), on the right. The 2.5 offset centres the 5 x 5 dot.
            if (iconId >= TRAY_ICON_CONNECTING &&
                iconId < TRAY_ICON_CONNECTING + kTrayConnectingSteps) {
                // One dot going round the disc, a quarter turn a step.
                const double angle = (iconId - TRAY_ICON_CONNECTING) * M_PI / 2;
                const double r = kTraySize / 2.0 - 3;
                gc->SetBrush(wxBrush(wxColour(255, 220, 60)));
                gc->DrawEllipse(kTraySize / 2.0 + r * std::sin(angle) - 2.5,
                                kTraySize / 2.0 - r * std::cos(angle) - 2.5, 5, 5);
            }
        }
        dc.SelectObject(wxNullBitmap);
    }
    wxIcon icon;
    // Carries the bitmap's alpha over into the icon.
    icon.CopyFromBitmap(bitmap);
    return icon;
}
