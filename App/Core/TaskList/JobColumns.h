#pragma once
// The column sets of the task list: per protocol generation and category, the columns with their
// headings, default widths and alignment, how many of them a generation shows, and what each
// cell of a row shows.
#include "App/Core/Base/TextFit.h"
#include "App/Core/TaskList/JobRowData.h"
#include "Common/NasGeneration.h"

#include <wx/string.h>

#include <vector>

class CMorvaneRegistry;

struct JobColumn {
    int nHeadingId = 0; // 0: an empty heading
    int nWidth = 0;     // default width in pixels
    bool bRight = false;
};

// The number of columns shown for a category of a generation; -1 for none.
int GetColumnCount(int category, NasGeneration generation);
// The first GetColumnCount columns of the category's set; empty when it has none.
std::vector<JobColumn> GetColumnSet(int category, NasGeneration generation);
// How a column without a stored width is sized to the window's font: the widest of its heading
// (with the sort mark) and the texts its cells typically show, plus the padding the toolkit draws
// around a heading's text. The built-in widths were chosen for a small font: a column never
// starts narrower than its built-in width.
struct ColumnFit {
    TextWidth measure;
    int padding = 0;
};
// What the column's cells show at their widest in practice (for a status, every status word).
std::vector<wxString> ColumnSamples(int category, NasGeneration generation, int column);
int FittedColumnWidth(int category, NasGeneration generation, int column, const ColumnFit& fit);
// The columns with their widths read from the "V1" section's "Width%02d" values. The name's
// number is the category for the first column and, for each later column, the stored width of
// the column before it or, when none is stored, its built-in width (so stored values are found
// whatever the font); a missing (or implausible) value gives the fitted width (with `fit`) or
// the built-in one. Nothing writes these values.
std::vector<JobColumn> ReadColumnWidths(const CMorvaneRegistry* store, int category,
                                        NasGeneration generation, const ColumnFit* fit = nullptr);
// A heading's text, with " \u25B3" (ascending) or " \u25BD" (descending) appended when it is
// the sorted column.
wxString HeadingText(const JobColumn& column, int sortOrder, bool sorted);

// 3.0 task lists put their first column (Type) second to last on screen: the display order of
// the model columns.
std::vector<int> DisplayOrder(int category, NasGeneration generation);

// The text of a cell; empty for the columns a row does not fill.
wxString CellText(const CJobBaseData& row, int column);
// The image of a cell of the 3.0 Type columns: 1 BT, 2 HTTP or other, 3 downloaded search
// result; 0 for a search result of another kind; -1 for a cell without an image.
int CellImage(const CJobBaseData& row, int column);
