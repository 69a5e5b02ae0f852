/*
 * Turns the text of a task row's cells into sort keys and lays out a refresh's rows by them.
 * MakeSortKey cuts a text at its first blank, folds its case and, for digits and '.', also reads
 * the number. Size and date texts are rewritten into forms that compare well: byte counts in KB
 * and fourteen-digit date stamps. RowSortKey keeps each row's key in the row, tagged with the
 * column it was made for. SortRows compares those keys to lay the rows out, with each row's place
 * in the records moving along with it.
 */
#include "App/Core/TaskList/JobSort.h"

#include "Common/TextHelpers.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>

namespace {

// Only the text before the first blank counts, so "1.5 MB" is keyed as "1.5".
wxString CutAtBlank(const wxString& key)
{
    const size_t blank = key.find(wxUniChar(' '));
    return blank == wxString::npos ? key : key.Left(blank);
}

// The leading digits as a 64-bit integer (saturating); 0 without digits.
int64_t LeadingInteger(const wxString& text, size_t from = 0, size_t to = wxString::npos)
{
    int64_t value = 0;
    const size_t end = std::min(to, text.length());
    for (size_t i = from; i < end; ++i) {
        const wxUniChar c = text[i];
        if (c < '0' || c > '9')
            break;
        const int digit = static_cast<int>(c.GetValue() - '0');
        // Stops before value * 10 + digit could pass INT64_MAX, so a run of twenty nines gives
        // INT64_MAX.
        if (value > (INT64_MAX - digit) / 10)
            return INT64_MAX;
        value = value * 10 + digit;
    }
    return value;
}

int Sign(int64_t a, int64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

// "%.4d" and "%.2d" pad with zeros, so {2011, 0, 5, 10, 20, 30} gives "20110005102030". The stamp
// is all digits, so MakeSortKey reads it as a number and two stamps compare by value.
wxString Digits(const int (&parts)[6])
{
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%.4d%.2d%.2d%.2d%.2d%.2d", parts[0], parts[1], parts[2],
                  parts[3], parts[4], parts[5]);
    return wxString::FromAscii(buf);
}

// Takes the text up to the separator out of `rest`; false when it does not occur.
bool TakeUntil(wxString& rest, wxUniChar separator, wxString& part)
{
    const size_t at = rest.find(separator);
    if (at == wxString::npos)
        return false;
    part = rest.Left(at);
    rest = rest.Mid(at + 1);
    return true;
}

// ToLong needs the whole trimmed text to be a number. Otherwise atoi reads only its leading
// number, so "30abc" gives 30 and an empty text gives 0.
int ToInt(const wxString& text)
{
    long value = 0;
    const wxString trimmed = wxString(text).Trim(false);
    return trimmed.ToLong(&value) ? static_cast<int>(value) : std::atoi(trimmed.utf8_str());
}

// Used when a date text could not be read; CompareSortKeys puts such keys before every other.
JobSortKey Failed()
{
    JobSortKey key;
    key.bFailed = true;
    return key;
}

JobSortKey Text(const wxString& text) { return MakeSortKey(text); }

// The key MakeSortKey makes of the number's text, made without the text's passes: the digits
// have no blank to cut at and nothing to fold, and a minus sign makes them not numeric. The
// first sort of a large list makes one for every row.
JobSortKey Number(int value)
{
    // The longest int text, "-2147483648", is 11 characters and fits.
    char digits[16];
    const auto res = std::to_chars(digits, digits + sizeof(digits), value);
    JobSortKey key;
    key.strFolded = AsciiText(digits, static_cast<size_t>(res.ptr - digits));
    key.bNumeric = value >= 0;
    if (key.bNumeric)
        key.nWhole = value;
    return key;
}

// What NormalizeSizeText makes of a size or rate text.
struct SizeReading {
    enum { Zero, OtherUnit, Bytes } kind = Zero; // "0 KB", the text itself, "<bytes>.0 KB"
    int64_t bytes = 0;
};

// Reads "<number> <unit>" where the number holds only digits and '.', and the unit is GB, MB or KB
// found anywhere in the text.
SizeReading ReadSize(const wxString& text)
{
    const wxString::const_iterator begin = text.begin(), end = text.end();
    const auto blank = std::find(begin, end, wxUniChar(' '));
    const auto numeric = [](wxUniChar c) { return (c >= '0' && c <= '9') || c == '.'; };
    // A text without a blank (an empty text too), or with another character before the blank,
    // reads as zero.
    if (blank == end || !std::all_of(begin, blank, numeric))
        return {};
    double factor = 0;
    size_t unit = text.find(wxS("GB"));
    if (unit != wxString::npos) {
        factor = 1024.0 * 1024.0 * 1024.0;
    } else if ((unit = text.find(wxS("MB"))) != wxString::npos) {
        factor = 1024.0 * 1024.0;
    } else if ((unit = text.find(wxS("KB"))) != wxString::npos) {
        factor = 1024.0;
    } else {
        return {SizeReading::OtherUnit, 0};
    }
    // The number stands before the blank that precedes the unit; it is read as far as it is one.
    std::string number;
    // Copies the characters before the blank that comes before the unit. For "1.5 MB" the unit is
    // at 4, so three characters, "1.5", are read, giving 1.5 * 1048576 = 1572864 bytes. from_chars
    // stops where the text stops being a number and leaves 0 when nothing is read.
    for (auto it = begin; number.size() + 1 < unit && *it < 0x80; ++it)
        number.push_back(static_cast<char>((*it).GetValue()));
    double value = 0;
    std::from_chars(number.data(), number.data() + number.size(), value);
    const double bytes = value * factor;
    // Products near or above the int64 range give INT64_MAX, and negative ones give 0, so the cast
    // never sees a value out of range.
    return {SizeReading::Bytes, bytes >= 9.2e18 ? INT64_MAX
                                : bytes <= 0    ? 0
                                                : static_cast<int64_t>(bytes)};
}

// The key MakeSortKey makes of NormalizeSizeText's text, made without the text: a list sorted by
// a rate keys again every row whose rate moved.
JobSortKey Size(const wxString& text)
{
    // Zero gives the key of "0", as MakeSortKey would make of "0 KB". Another unit is keyed from
    // the text itself.
    const SizeReading size = ReadSize(text);
    if (size.kind == SizeReading::Zero)
        return Number(0);
    if (size.kind == SizeReading::OtherUnit)
        return MakeSortKey(text);
    // "<bytes>.0"
    char digits[24];
    // A 64-bit count has at most 19 digits, so 20 leaves room, and ".0" fits in the 24 bytes.
    auto res = std::to_chars(digits, digits + 20, size.bytes);
    *res.ptr++ = '.';
    *res.ptr++ = '0';
    JobSortKey key;
    key.strFolded = AsciiText(digits, static_cast<size_t>(res.ptr - digits));
    key.bDot = true;
    key.nWhole = size.bytes;
    return key;
}

// A date that cannot be read gets the failed key, which sorts first.
JobSortKey ClockDate(const wxString& text)
{
    wxString key;
    return MakeClockDateKey(text, key) ? MakeSortKey(key) : Failed();
}

JobSortKey IsoDate(const wxString& text)
{
    wxString key;
    return MakeIsoDateKey(text, key) ? MakeSortKey(key) : Failed();
}

// Column indices follow the list's columns for each kind. Any index past the last named one falls
// to the default case.
JobSortKey KeyOf(const CJobDownloadData& r, int c)
{
    switch (c) {
    case 0: return Number(r.nId);
    case 1: return Text(r.strName);
    case 2: return Text(r.strStatus);
    case 3: return Size(r.strSize);
    case 4: return Text(r.strProgress);
    case 5: return Text(r.strDownloadRate);
    case 6: return Text(r.strUploadRate);
    case 7: return Text(r.strSeedPeer);
    case 8: return Text(r.strTimeLeft);
    case 9: return Text(r.strShareRate);
    default: return Text(r.strDht);
    }
}

JobSortKey KeyOf(const CJobPauseData& r, int c)
{
    switch (c) {
    case 0: return Number(r.nId);
    case 1: return Text(r.strName);
    case 2: return Size(r.strSize);
    case 3: return Text(r.strProgress);
    case 4: return Size(r.strDownloadTotal);
    case 5: return Size(r.strUploadTotal);
    case 6: return Text(r.strShareTime);
    case 7: return ClockDate(r.strStartTime);
    default: return Text(r.strDht);
    }
}

JobSortKey KeyOf(const CJobFinishData& r, int c)
{
    switch (c) {
    case 0: return Number(r.nId);
    case 1: return Text(r.strName);
    case 2: return Size(r.strSize);
    case 3: return ClockDate(r.strFinishTime);
    case 4: return Size(r.strDownloadTotal);
    case 5: return Size(r.strUploadTotal);
    case 6: return Text(r.strShareTime);
    default: return ClockDate(r.strStartTime);
    }
}

JobSortKey KeyOf(const CBTJobData& r, int c)
{
    if (r.bV3) {
        switch (c) {
        case 0: return Text(r.Type());
        case 1: return Text(r.Name());
        case 2: return Size(r.Size());
        case 3: {
            // Status, then the progress right-aligned in six digits.
            const wxString padded = wxS("0000000000") + r.Progress();
            return Text(r.Status() + padded.Right(6));
        }
        case 4: return Size(r.DownloadRate());
        case 5: return Size(r.UploadRate());
        case 6: return IsoDate(r.FinishTime());
        // Leading zeros that make both ratios equally long change nothing in a numeric
        // comparison, so the ratio itself is the key.
        case 7: return Text(r.ShareRatio());
        case 8: return Text(r.Priority());
        default: return MakeSortKey(wxString());
        }
    }
    switch (c) {
    case 0: return Number(r.nPosition);
    case 1: return Text(r.Name());
    case 2: return Text(r.Status());
    case 3: return Size(r.Size());
    case 4: return Size(r.DownloadRate());
    case 5: return Size(r.UploadRate());
    case 6: return Text(r.Seeds());
    case 7: return Text(r.Peers());
    case 8: return Text(r.Progress());
    case 9: return Text(r.ShareRatio());
    case 10: return IsoDate(r.StartTime());
    case 11: return Text(r.Eta());
    case 12: return IsoDate(r.FinishTime());
    default: return MakeSortKey(wxString());
    }
}

JobSortKey KeyOf(const CHttpJobData& r, int c)
{
    switch (c) {
    case 0: return Text(r.strName);
    case 1: return Text(r.strStatus);
    case 2: return Size(r.strSize);
    case 3: return Size(r.strRate);
    case 4: return Size(r.strDownloaded);
    case 5: return Text(r.strProgress);
    case 6: return IsoDate(r.strStartTime);
    default: return IsoDate(r.strFinishTime);
    }
}

JobSortKey KeyOf(const CRSSJobData& r, int c)
{
    switch (c) {
    case 0: return Text(r.strTitle);
    case 1: return Text(r.strLabel);
    case 2: return Text(RssStateText(r.nState));
    case 3: return Text(r.strFeedUrl);
    default: return Text(r.strEnclosureUrl);
    }
}

JobSortKey KeyOf(const CSearchResultJobData& r, int c)
{
    switch (c) {
    case 0: return Text(r.KindText());
    case 1: return Text(r.strName);
    case 2: return Size(r.strSize);
    case 3: return IsoDate(r.strTime);
    case 4: return Text(r.strCategories);
    case 5: return Text(r.strSeeds);
    case 6: return Text(r.strPeers);
    case 7: return Text(r.strSite);
    default: return MakeSortKey(wxString());
    }
}

} // namespace

// For "1.25 KB" the cut text is "1.25", giving nWhole 1, bDot true and nFraction 25. A non-numeric
// text keeps only its folded form.
JobSortKey MakeSortKey(const wxString& text)
{
    JobSortKey key;
    const wxString cut = CutAtBlank(text);
    key.strFolded = cut.Lower();
    key.bNumeric = IsNumericText(cut) != 0;
    if (key.bNumeric) {
        const size_t dot = cut.find(wxUniChar('.'));
        key.bDot = dot != wxString::npos;
        // The whole part is read up to the dot. The fraction is read from after the dot up to the
        // next non-digit, so a second '.' ends it.
        key.nWhole = LeadingInteger(cut, 0, key.bDot ? dot : wxString::npos);
        if (key.bDot)
            key.nFraction = LeadingInteger(cut, dot + 1);
    }
    return key;
}

int CompareSortKeys(const JobSortKey& a, const JobSortKey& b)
{
    // Two failed keys are equal, and a failed key is below any key that did not fail.
    if (a.bFailed || b.bFailed)
        return a.bFailed == b.bFailed ? 0 : a.bFailed ? -1 : 1;
    // One non-numeric side makes the pair compare as folded text, so "10" against "abc" compares
    // as text.
    if (!a.bNumeric || !b.bNumeric) {
        const int c = a.strFolded.compare(b.strFolded);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (const int c = Sign(a.nWhole, b.nWhole))
        return c;
    // With equal whole parts, "1" sorts before "1.0", and the fractions then compare as integers:
    // 1.5 is below 1.25 because 5 is below 25.
    if (a.bDot != b.bDot)
        return a.bDot ? 1 : -1;
    return a.bDot ? Sign(a.nFraction, b.nFraction) : 0;
}

int CompareSortTexts(const wxString& key, const wxString& other)
{
    return CompareSortKeys(MakeSortKey(key), MakeSortKey(other));
}

wxString NormalizeSizeText(const wxString& text)
{
    const SizeReading size = ReadSize(text);
    if (size.kind == SizeReading::Zero)
        return wxS("0 KB");
    if (size.kind == SizeReading::OtherUnit)
        return text;
    return wxString::Format(wxS("%lld.0 KB"), static_cast<long long>(size.bytes));
}

bool MakeClockDateKey(const wxString& text, wxString& key)
{
    const size_t lastBlank = text.rfind(wxUniChar(' '));
    if (lastBlank == wxString::npos)
        return false;
    // The year is the text after the last blank. The rest is split into weekday, month and day at
    // blanks, and hours and minutes at colons. What remains is the seconds.
    const int year = ToInt(text.Mid(lastBlank + 1));
    wxString rest = text.Left(lastBlank);
    wxString weekday, month, day, hours, minutes;
    if (!TakeUntil(rest, ' ', weekday) || !TakeUntil(rest, ' ', month) ||
        !TakeUntil(rest, ' ', day) || !TakeUntil(rest, ':', hours) ||
        !TakeUntil(rest, ':', minutes))
        return false;
    // Month names map to 0 through 10. A name not in the table, Dec among them, stays 11.
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov"};
    int monthNumber = 11;
    for (int i = 0; i < 11; ++i)
        if (month.CmpNoCase(wxString::FromAscii(kMonths[i])) == 0) {
            monthNumber = i;
            break;
        }
    const int parts[6] = {year, monthNumber, ToInt(day), ToInt(hours), ToInt(minutes), ToInt(rest)};
    key = Digits(parts);
    return true;
}

bool MakeIsoDateKey(const wxString& text, wxString& key)
{
    // "--" is placed after every real date.
    if (text == wxS("--")) {
        const int parts[6] = {9999, 12, 31, 0, 0, 0};
        key = Digits(parts);
        return true;
    }
    if (text.empty())
        return false;
    wxString rest = text, year, month, day, hours, minutes;
    // "2011-01-05 10:20:30" splits into "2011", "01", "05", "10", "20", leaving "30" as the
    // seconds.
    if (!TakeUntil(rest, '-', year) || !TakeUntil(rest, '-', month) || !TakeUntil(rest, ' ', day) ||
        !TakeUntil(rest, ':', hours) || !TakeUntil(rest, ':', minutes))
        return false;
    const int parts[6] = {ToInt(year),  ToInt(month),   ToInt(day),
                          ToInt(hours), ToInt(minutes), ToInt(rest)};
    key = Digits(parts);
    return true;
}

namespace {

// With no sort order the key is the row's id, or its position for task rows. Search rows have no
// number and all get the empty key, so they tie and keep reversed record order.
JobSortKey MakeRowSortKey(const CJobBaseData& row, const JobSortState& state)
{
    if (state.nSortOrder == 0) {
        switch (row.Kind()) {
        case JobRowKind::Run: return Number(static_cast<const CJobDownloadData&>(row).nId);
        case JobRowKind::Pause: return Number(static_cast<const CJobPauseData&>(row).nId);
        case JobRowKind::Finish: return Number(static_cast<const CJobFinishData&>(row).nId);
        case JobRowKind::BT: return Number(static_cast<const CBTJobData&>(row).nPosition);
        case JobRowKind::Http: return Number(static_cast<const CHttpJobData&>(row).nId);
        case JobRowKind::Rss: return Number(static_cast<const CRSSJobData&>(row).nId);
        case JobRowKind::Search: return MakeSortKey(wxString());
        }
    }
    const int c = state.nSortColumn;
    switch (row.Kind()) {
    case JobRowKind::Run: return KeyOf(static_cast<const CJobDownloadData&>(row), c);
    case JobRowKind::Pause: return KeyOf(static_cast<const CJobPauseData&>(row), c);
    case JobRowKind::Finish: return KeyOf(static_cast<const CJobFinishData&>(row), c);
    case JobRowKind::BT: return KeyOf(static_cast<const CBTJobData&>(row), c);
    case JobRowKind::Http: return KeyOf(static_cast<const CHttpJobData&>(row), c);
    case JobRowKind::Rss: return KeyOf(static_cast<const CRSSJobData&>(row), c);
    case JobRowKind::Search: return KeyOf(static_cast<const CSearchResultJobData&>(row), c);
    }
    return MakeSortKey(wxString());
}

} // namespace

const JobSortKey& RowSortKey(const CJobBaseData& row, const JobSortState& state)
{
    // The key is made again only when the tag changes: a column index, or -1 for no order. Rows
    // shared with an earlier refresh under the same tag keep their key.
    const int tag = state.nSortOrder == 0 ? -1 : state.nSortColumn;
    if (row.nKeyTag != tag) {
        row.key = MakeRowSortKey(row, state);
        row.nKeyTag = tag;
    }
    return row.key;
}

void SortRows(JobRows& rows, const JobSortState& state, std::vector<int>& source)
{
    // A source of any other length is replaced by 0, 1, 2… and the rows' current order is taken as
    // record order.
    if (source.size() != rows.size()) {
        source.resize(rows.size());
        std::iota(source.begin(), source.end(), 0);
    }
    if (rows.size() < 2)
        return;
    static const JobSortKey kNoKey;
    std::vector<const JobSortKey*> keys;
    keys.reserve(rows.size());
    // A null row gets a default key.
    for (const auto& row : rows)
        keys.push_back(row ? &RowSortKey(*row, state) : &kNoKey);
    // Equal keys come out last record first: sort stably from the reversed record order.
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // order lists the rows last record first. For source {0,1,2}, order becomes {2,1,0}. A stable
    // sort then keeps equal keys last record first.
    if (std::is_sorted(source.begin(), source.end()))
        std::reverse(order.begin(), order.end());
    else
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return source[a] > source[b]; });
    const bool descending = state.nSortOrder == 2;
    const auto before = [&](size_t a, size_t b) {
        const int c = CompareSortKeys(*keys[a], *keys[b]);
        return descending ? c > 0 : c < 0;
    };
    // A poll mostly finds the rows in sorted order already: record order when each key is
    // above the one of the record before it (nothing ties, so that order is the sorted one), or
    // the order they start in.
    bool recordOrder = true;
    // Walks from the first record toward the last. It holds only if each row sorts strictly before
    // the next record's row. In that case reversing order gives record order, already sorted with
    // no ties.
    for (size_t k = order.size() - 1; k > 0 && recordOrder; --k)
        recordOrder = before(order[k], order[k - 1]);
    if (recordOrder)
        std::reverse(order.begin(), order.end());
    else if (!std::is_sorted(order.begin(), order.end(), before))
        std::stable_sort(order.begin(), order.end(), before);
    // Already in their places (a list shown in the records' own order, most polls): nothing moves.
    bool inPlace = true;
    // order[k] == k for every k means each row stays where it is, so rows and source are left
    // untouched.
    for (size_t k = 0; k < order.size() && inPlace; ++k)
        inPlace = order[k] == k;
    if (inPlace)
        return;
    // Moves the row pointers into their new places. Source entries are copied alongside, so each
    // row's record place stays with it.
    JobRows sorted;
    sorted.reserve(rows.size());
    std::vector<int> sortedSource;
    sortedSource.reserve(rows.size());
    for (size_t i : order) {
        sorted.push_back(std::move(rows[i]));
        sortedSource.push_back(source[i]);
    }
    rows.swap(sorted);
    source.swap(sortedSource);
}

void StepSortState(JobSortState& state, int column)
{
    // Clicking the sorted column steps 1 to 2, then 2 to 0. A click while unsorted, or on another
    // column, starts at 1 on that column.
    if (state.nSortOrder != 0 && column == state.nSortColumn) {
        state.nSortOrder = state.nSortOrder == 1 ? 2 : 0;
    } else {
        state.nSortOrder = 1;
        state.nSortColumn = column;
    }
}
