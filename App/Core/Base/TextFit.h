#pragma once
// Sizing a list's columns and a pane to the desktop's font: the widths are worked out here from
// a text-measuring function that the view hands over (its window's font), so the sums can be
// checked without a display.
#include <wx/string.h>

#include <functional>
#include <vector>

// The width in pixels that a text takes in the window's font.
using TextWidth = std::function<int(const wxString&)>;

// The widest of the texts; 0 for none.
int WidestText(const TextWidth& measure, const std::vector<wxString>& texts);
