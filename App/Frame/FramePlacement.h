#pragma once
// The frame's saved window placement: the text "FramePlacementEntry" of section "FrameWndState",
// "flags,show,minX,minY,maxX,maxY,left,top,right,bottom".
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>

// Show commands kept in the placement.
constexpr uint32_t kShowNormal = 1;
constexpr uint32_t kShowMinimized = 2;
constexpr uint32_t kShowMaximized = 3;

struct FramePlacement {
    uint32_t flags = 0;
    uint32_t showCmd = kShowNormal;
    int minX = -1, minY = -1, maxX = -1, maxY = -1;
    int left = 0, top = 0, right = 0, bottom = 0;

    wxRect NormalRect() const { return wxRect(wxPoint(left, top), wxPoint(right - 1, bottom - 1)); }
};

// False unless the text holds exactly ten numbers and a normal rectangle of positive size.
bool ParseFramePlacement(const wxString& text, FramePlacement& placement);
wxString FormatFramePlacement(const FramePlacement& placement);
// A placement is applied only when its normal rectangle meets the desktop.
bool PlacementFitsDesktop(const FramePlacement& placement, const wxRect& desktop);
