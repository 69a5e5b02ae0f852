#pragma once
// Sorting of the task list: the comparison of two sort keys (numbers compare as numbers, other
// texts without regard to case), the key transformations of sizes and dates, and the order the
// rows of a refresh are laid out in for the list's sort column and direction.
#include "App/Core/TaskList/JobRowData.h"

#include <wx/string.h>

#include <cstdint>
#include <vector>

// -1, 0 or 1. Each key counts up to its first blank. Keys of digits and '.' only (an empty key
// too) compare as numbers: the parts before the first '.' as 64-bit integers, then a key with a
// '.' is the greater, then the parts after it as integers (so 1.5 < 1.25). Any other pair
// compares as text without regard to case.
int CompareSortTexts(const wxString& key, const wxString& other);

// "123.0 KB"-style byte counts of a size or rate text ("1.5 MB" gives "1572864.0 KB"); "0 KB"
// for a text without a blank or whose number is not numeric; a text with another unit (B, TB and
// larger) unchanged.
wxString NormalizeSizeText(const wxString& text);
// "Wed Jan 5 10:20:30 2011" gives "20110005102030" (months from 0; an unknown month name 11);
// false when a separator is missing.
bool MakeClockDateKey(const wxString& text, wxString& key);
// "2011-01-05 10:20:30" gives "20110105102030"; "--" gives "99991231000000" (after every real
// time); false for an empty text or when a separator is missing.
bool MakeIsoDateKey(const wxString& text, wxString& key);

JobSortKey MakeSortKey(const wxString& key);
// As CompareSortTexts on the keys the two were made from. A failed key sorts before every other
// (and equal to another failed one), so the rows whose key could not be made stay together.
int CompareSortKeys(const JobSortKey& a, const JobSortKey& b);

struct JobSortState {
    int nSortColumn = -1;
    int nSortOrder = 0; // 0 none, 1 ascending, 2 descending
};

// The key of a row for the sort state: with order 0 the row's first number (its id, or its
// position for the BitTorrent and "3.0" task lists); `failed` when the row has no key for it.
// Kept in the row, so a row shared with the previous refresh is not keyed again.
const JobSortKey& RowSortKey(const CJobBaseData& row, const JobSortState& state);

// Orders the rows by their keys: ascending for order 1 and 0, descending for 2. Rows with equal
// keys end in the reverse of their record order (a list without a key shows its records last
// first). `source` holds each row's place in the NAS's records and moves with the rows; when it
// does not have one entry per row, the rows' current order is taken as record order.
void SortRows(JobRows& rows, const JobSortState& state, std::vector<int>& source);

// A heading click on `column`: the same column steps ascending, descending, none; another
// column starts ascending.
void StepSortState(JobSortState& state, int column);
