#pragma once
// The server tree's pane at a first start: wide enough for what its rows typically show (a NAS
// with its address, each category with a count) at the desktop's font, before any NAS is known.
#include "App/Core/Base/TextFit.h"

#include <vector>

// Where the toolkit draws a row's text: `textStart` pixels from the pane's left edge on the top
// level, `levelIndent` more for each level below it; `trailing` is what the pane needs right of
// the widest text (its scroll bar and border).
struct TreeRowMetrics {
    int textStart = 0;
    int levelIndent = 0;
    int trailing = 0;
};

struct TreeSampleRow {
    int level = 0; // 0 the root, 1 a NAS, 2 its groups and lists, 3 what a group holds
    wxString text;
};
// The rows the tree typically shows, one of each kind.
std::vector<TreeSampleRow> TreeSampleRows();
// The pane's width for them, never less than `minimum`.
int FitTreePaneWidth(const TextWidth& measure, const TreeRowMetrics& metrics, int minimum);
