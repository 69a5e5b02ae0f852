#include "App/Core/Tree/TreePaneWidth.h"

#include "App/Core/Base/GuiStrings.h"

#include <algorithm>

namespace {

// A count as a busy NAS shows it.
constexpr int kSampleCount = 999;

wxString Counted(int stringId) { return wxString::Format(GuiString(stringId), kSampleCount); }

} // namespace

std::vector<TreeSampleRow> TreeSampleRows()
{
    std::vector<TreeSampleRow> rows = {
        {0, wxS("Trevlo")},
        // A NAS as the tree names it: its name, then its address and port on a home network.
        {1, wxString::Format(wxS("%s[%s:%d]"), wxS("NAS-0000"), wxS("192.168.1.10"), 8080)},
    };
    for (int id : {IDS_CAT_RUN_LIST, IDS_CAT_PAUSE_LIST, IDS_CAT_FINISH_LIST})
        rows.push_back({2, Counted(id)});
    for (int id : {IDS_CAT_TASKS, IDS_CAT_BT, IDS_CAT_RSS, IDS_CAT_HTTP, IDS_CAT_BT_SEARCH})
        rows.push_back({2, GuiString(id)});
    for (int id : {IDS_CAT_ALL, IDS_CAT_DOWNLOADING, IDS_CAT_PAUSED, IDS_CAT_COMPLETED,
                   IDS_CAT_ACTIVE, IDS_CAT_INACTIVE, IDS_CAT_ALL_FEEDS})
        rows.push_back({3, Counted(id)});
    return rows;
}

int FitTreePaneWidth(const TextWidth& measure, const TreeRowMetrics& metrics, int minimum)
{
    int width = minimum;
    if (!measure)
        return width;
    for (const TreeSampleRow& row : TreeSampleRows())
        width = std::max(width, metrics.textStart + row.level * metrics.levelIndent +
                                    measure(row.text) + metrics.trailing);
    return width;
}
