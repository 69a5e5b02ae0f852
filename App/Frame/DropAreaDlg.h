#pragma once
// The drop area: a small undecorated window above all others onto which links and torrent
// files can be dropped; while the selected NAS downloads it shows the overall progress and a
// graph of the last 20 seconds' download rate instead of its picture. It can be dragged
// anywhere; its place is kept in the "DropArea" section of the settings.
#include "App/Core/Desktop/DropAreaCore.h"

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>

class CMorvaneRegistry;
class CServer;

// What the drop area needs of the main frame.
struct DropAreaHost {
    // The NAS whose downloads it shows: the tree's selection while connected, else null.
    std::function<const CServer*()> selected;
    // A message for the main frame (drops go on there).
    std::function<intptr_t(uint32_t, uintptr_t, intptr_t)> sendToFrame;
    // The double click: the main frame back to the front.
    std::function<void()> restoreFrame;
    // The right click: the tray menu over this window at a point of it.
    std::function<void(wxWindow*, const wxPoint&)> showTrayMenu;
    // The NAS selected in the tree now (for dropped torrents).
    std::function<CServer*()> selectedForDrop;
};

class CDropAreaDlg final : public wxFrame {
public:
    static constexpr int kTimerId = 1560;

    CDropAreaDlg(CMorvaneRegistry& settings, DropAreaHost host);
    ~CDropAreaDlg() override;

    // WM_TRV_DRAG_HIGHLIGHT: the mouse-in picture while an acceptable drag is over the window.
    void SetHighlight(bool on);
    // Writes the window's place to the settings (done once, when the frame goes).
    void SavePosition();
    const CDropAreaCore& Core() const { return m_Core; }
    // One second of the drop area (the timer's work).
    void Tick();

private:
    void ApplyMode();
    void ShowPicture(const wxBitmap& picture);
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    CMorvaneRegistry& m_Settings;
    DropAreaHost m_Host;
    CDropAreaCore m_Core;
    wxBitmap m_Normal, m_MouseIn;
    wxColour m_KeyColour; // the normal picture's top-left pixel: cut away in picture mode
    // The graph's text font, made once: the graph is painted again on every busy poll.
    // Its lines fit the graph's text band (kGraphTextHeight).
    wxFont m_GraphFont{wxFontInfo(wxSize(0, 14)).Family(wxFONTFAMILY_SWISS)};
    const wxBitmap* m_pShown = nullptr;
    wxTimer m_Timer;
    wxPoint m_DragOffset;
    bool m_bHighlight = false;
};
