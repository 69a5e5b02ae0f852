/*
 * Reads and writes the frame's saved placement as ten comma-separated numbers, and decides whether
 * a saved placement may be applied to the desktop.
 */
#include "App/Frame/FramePlacement.h"

#include <wx/tokenzr.h>

#include <climits>

namespace {

// Trims spaces on both sides; an empty or non-numeric text, or a number outside low..high, gives
// false.
bool ToInt(const wxString& text, long low, long high, long& value)
{
    wxString trimmed = text;
    trimmed.Trim(true).Trim(false);
    return !trimmed.empty() && trimmed.ToCLong(&value) && value >= low && value <= high;
}

} // namespace

bool ParseFramePlacement(const wxString& text, FramePlacement& placement)
{
    // '\0' as the escape character means no escaping, so every comma splits.
    wxArrayString parts = wxSplit(text, ',', '\0');
    if (parts.size() != 10)
        return false;
    long v[10];
    for (size_t i = 0; i < 10; ++i) {
        // The first two fields, flags and show command, are unsigned 32-bit values; the other
        // eight must fit an int.
        const long low = i < 2 ? 0 : INT_MIN;
        const long high = i < 2 ? static_cast<long>(UINT32_MAX) : INT_MAX;
        if (!ToInt(parts[i], low, high, v[i]))
            return false;
    }
    FramePlacement read;
    read.flags = static_cast<uint32_t>(v[0]);
    read.showCmd = static_cast<uint32_t>(v[1]);
    read.minX = static_cast<int>(v[2]);
    read.minY = static_cast<int>(v[3]);
    read.maxX = static_cast<int>(v[4]);
    read.maxY = static_cast<int>(v[5]);
    read.left = static_cast<int>(v[6]);
    read.top = static_cast<int>(v[7]);
    read.right = static_cast<int>(v[8]);
    read.bottom = static_cast<int>(v[9]);
    // Widths are taken as 64-bit so that extreme corners cannot overflow.
    if (static_cast<long long>(read.right) - read.left <= 0 ||
        static_cast<long long>(read.bottom) - read.top <= 0 ||
        static_cast<long long>(read.right) - read.left > INT_MAX / 2 ||
        static_cast<long long>(read.bottom) - read.top > INT_MAX / 2)
        return false;
    // placement is changed only when every check has passed.
    placement = read;
    return true;
}

wxString FormatFramePlacement(const FramePlacement& p)
{
    return wxString::Format("%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", p.flags, p.showCmd, p.minX, p.minY,
                            p.maxX, p.maxY, p.left, p.top, p.right, p.bottom);
}

bool PlacementFitsDesktop(const FramePlacement& placement, const wxRect& desktop)
{
    // right and bottom are exclusive, so NormalRect ends one pixel before them; any overlap with
    // the desktop counts.
    return placement.NormalRect().Intersects(desktop);
}
