/*
 * Describes the task list's columns and fills its cells. Static tables list every column for each
 * kind of list. SetOf picks a table by category and generation, GetColumnCount says how many
 * leading entries that generation shows, and GetColumnSet cuts the table to that count.
 * ReadColumnWidths falls back to FittedColumnWidth when a ColumnFit is given. CellText dispatches
 * on a row's kind to a RowCell overload whose case numbers are model column indices in table
 * order, and CellImage supplies the images of the 3.0 first columns.
 */
#include "App/Core/TaskList/JobColumns.h"

#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/GuiStrings.h"
#include "Common/MorvaneRegistry.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// L makes a left-aligned column and R a right-aligned one, through bRight.
constexpr JobColumn L(int id, int width) { return JobColumn{id, width, false}; }
constexpr JobColumn R(int id, int width) { return JobColumn{id, width, true}; }

// Eleven columns: GetColumnCount shows all of them only for V10, ten for V05, and nine (dropping
// share rate and DHT) for other legacy generations.
const JobColumn kRunSet[] = {
    L(IDS_JOB_NO_COLUMN, 45),    L(IDS_JOB_NAME, 250),     L(IDS_JOB_STATUS, 60),
    R(IDS_JOB_SIZE, 100),        R(IDS_JOB_PROGRESS, 100), R(IDS_JOB_DOWNLOAD_RATE, 150),
    L(IDS_JOB_UPLOAD_RATE, 150), L(IDS_JOB_SEED_PEER, 90), L(IDS_JOB_TIME_LEFT, 100),
    R(IDS_JOB_SHARE_RATE, 100),  L(IDS_JOB_DHT, 65),
};
// V10 shows all nine; other legacy generations stop before DHT.
const JobColumn kPauseSet[] = {
    L(IDS_JOB_NO_COLUMN, 45),   L(IDS_JOB_NAME, 300),           R(IDS_JOB_SIZE, 120),
    R(IDS_JOB_PROGRESS, 100),   R(IDS_JOB_DOWNLOAD_TOTAL, 120), R(IDS_JOB_UPLOAD_TOTAL, 120),
    L(IDS_JOB_SHARE_TIME, 160), L(IDS_JOB_START_TIME, 160),     L(IDS_JOB_DHT, 80),
};
const JobColumn kFinishSet[] = {
    L(IDS_JOB_NO_COLUMN, 45),    L(IDS_JOB_NAME, 300),           R(IDS_JOB_SIZE, 120),
    L(IDS_JOB_FINISH_TIME, 160), R(IDS_JOB_DOWNLOAD_TOTAL, 120), R(IDS_JOB_UPLOAD_TOTAL, 120),
    L(IDS_JOB_SHARE_TIME, 150),  L(IDS_JOB_START_TIME, 160),
};
// Thirteen columns: the completed list shows them all, and other 2.0 lists show twelve, dropping
// the finish time.
const JobColumn kV2BTSet[] = {
    L(IDS_JOB_NO_COLUMN, 45),    L(IDS_JOB_NAME, 320),       L(IDS_JOB_STATUS, 70),
    R(IDS_JOB_SIZE, 70),         R(IDS_JOB_DOWNLOAD, 100),   R(IDS_JOB_UPLOAD, 100),
    R(IDS_JOB_SEED, 45),         R(IDS_JOB_PEER, 45),        R(IDS_JOB_PROGRESS, 100),
    R(IDS_JOB_SHARE_RATIO, 100), L(IDS_JOB_START_TIME, 130), L(IDS_JOB_ETA, 70),
    L(IDS_JOB_FINISH_TIME, 130),
};
// The last entry has heading 0, an empty column that GetColumnCount still counts; kRssSet ends the
// same way.
const JobColumn kV2HttpSet[] = {
    L(IDS_JOB_NAME, 500),       L(IDS_JOB_STATUS, 60),       R(IDS_JOB_SIZE, 70),
    R(IDS_JOB_DOWNLOAD, 100),   R(IDS_JOB_DOWNLOADED, 100),  R(IDS_JOB_PROGRESS, 100),
    L(IDS_JOB_START_TIME, 140), L(IDS_JOB_FINISH_TIME, 140), L(0, 140),
};
const JobColumn kRssSet[] = {
    L(IDS_JOB_NAME, 520),     L(IDS_JOB_LABEL, 90),          L(IDS_JOB_STATUS, 90),
    L(IDS_JOB_FEED_URL, 250), L(IDS_JOB_ENCLOSURE_URL, 250), L(0, 250),
};
// The Type column comes first in the model; DisplayOrder moves it on screen and CellImage draws
// it.
const JobColumn kV3TaskSet[] = {
    L(IDS_JOB_TYPE, 60),         L(IDS_JOB_NAME, 350),        R(IDS_JOB_SIZE, 100),
    L(IDS_JOB_PROGRESS, 190),    R(IDS_JOB_DOWNLOAD, 100),    R(IDS_JOB_UPLOAD, 100),
    L(IDS_JOB_FINISH_TIME, 130), R(IDS_JOB_SHARE_RATIO, 100), L(IDS_JOB_PRIORITY_COLUMN, 100),
};
const JobColumn kV3SearchSet[] = {
    L(IDS_JOB_SEARCH_TYPE, 50), L(IDS_JOB_NAME, 350), R(IDS_JOB_SIZE, 90),  L(IDS_JOB_TIME, 150),
    L(IDS_JOB_CATEGORIES, 150), R(IDS_JOB_SEEDS, 90), R(IDS_JOB_PEERS, 90), L(IDS_JOB_SITE, 150),
};

// Points into one of the static tables above without copying it; size is its entry count.
struct SetRef {
    const JobColumn* columns = nullptr;
    int size = 0;
};

template <size_t N> SetRef Ref(const JobColumn (&set)[N])
{
    return SetRef{set, static_cast<int>(N)};
}

// Legacy lists other than run, paused and finished get no set. 2.0 lists other than HTTP and RSS
// take the BitTorrent set, and 3.0 lists other than RSS and search take the task set. Any other
// generation gets none.
SetRef SetOf(int category, NasGeneration generation)
{
    if (generation.IsLegacy()) {
        switch (category) {
        case TRVCAT_RUN: return Ref(kRunSet);
        case TRVCAT_PAUSED: return Ref(kPauseSet);
        case TRVCAT_FINISHED: return Ref(kFinishSet);
        default: return {};
        }
    }
    if (generation.Is20()) {
        if (category == TRVCAT_HTTP)
            return Ref(kV2HttpSet);
        if (category == TRVCAT_RSS)
            return Ref(kRssSet);
        return Ref(kV2BTSet);
    }
    if (generation.Is30()) {
        if (category == TRVCAT_RSS)
            return Ref(kRssSet);
        if (category == TRVCAT_BT_SEARCH)
            return Ref(kV3SearchSet);
        return Ref(kV3TaskSet);
    }
    return {};
}

wxString Number(int value) { return wxString::Format(wxS("%d"), value); }

// The case numbers follow kRunSet's order; ids are shown counted from 1.
wxString RowCell(const CJobDownloadData& r, int c)
{
    switch (c) {
    case 0: return Number(r.nId + 1);
    case 1: return r.strName;
    case 2: return r.strStatus;
    case 3: return r.strSize;
    case 4: return r.strProgress;
    case 5: return r.strDownloadRate;
    case 6: return r.strUploadRate;
    case 7: return r.strSeedPeer;
    case 8: return r.strTimeLeft;
    case 9: return r.strShareRate;
    case 10: return r.strDht;
    default: return wxString();
    }
}

wxString RowCell(const CJobPauseData& r, int c)
{
    switch (c) {
    case 0: return Number(r.nId + 1);
    case 1: return r.strName;
    case 2: return r.strSize;
    case 3: return r.strProgress;
    case 4: return r.strDownloadTotal;
    case 5: return r.strUploadTotal;
    case 6: return r.strShareTime;
    case 7: return r.strStartTime;
    case 8: return r.strDht;
    default: return wxString();
    }
}

wxString RowCell(const CJobFinishData& r, int c)
{
    switch (c) {
    case 0: return Number(r.nId + 1);
    case 1: return r.strName;
    case 2: return r.strSize;
    case 3: return r.strFinishTime;
    case 4: return r.strDownloadTotal;
    case 5: return r.strUploadTotal;
    case 6: return r.strShareTime;
    case 7: return r.strStartTime;
    default: return wxString();
    }
}

// A BitTorrent row of "2.0" has its position first; a "3.0" row its type image.
wxString RowCell(const CBTJobData& r, int c, bool v3)
{
    // A 3.0 row leaves column 0 empty for its image and joins status and progress: Status() "X"
    // and Progress() "42" give "X 42%".
    if (v3) {
        switch (c) {
        case 1: return r.Name();
        case 2: return r.Size();
        case 3: return r.Status() + wxS(" ") + r.Progress() + wxS("%");
        case 4: return r.DownloadRate();
        case 5: return r.UploadRate();
        case 6: return r.FinishTime();
        case 7: return r.ShareRatio();
        case 8: return r.Priority();
        default: return wxString();
        }
    }
    // The 2.0 cases follow kV2BTSet, with the position counted from 1.
    switch (c) {
    case 0: return Number(r.nPosition + 1);
    case 1: return r.Name();
    case 2: return r.Status();
    case 3: return r.Size();
    case 4: return r.DownloadRate();
    case 5: return r.UploadRate();
    case 6: return r.Seeds();
    case 7: return r.Peers();
    case 8: return r.Progress();
    case 9: return r.ShareRatio();
    case 10: return r.StartTime();
    case 11: return r.Eta();
    case 12: return r.FinishTime();
    default: return wxString();
    }
}

wxString RowCell(const CHttpJobData& r, int c)
{
    // There is no number column here: the name is column 0, and column 8, under the empty heading,
    // stays empty.
    switch (c) {
    case 0: return r.strName;
    case 1: return r.strStatus;
    case 2: return r.strSize;
    case 3: return r.strRate;
    case 4: return r.strDownloaded;
    case 5: return r.strProgress;
    case 6: return r.strStartTime;
    case 7: return r.strFinishTime;
    default: return wxString();
    }
}

wxString RowCell(const CRSSJobData& r, int c)
{
    // The state number is shown through RssStateText; column 5 stays empty.
    switch (c) {
    case 0: return r.strTitle;
    case 1: return r.strLabel;
    case 2: return RssStateText(r.nState);
    case 3: return r.strFeedUrl;
    case 4: return r.strEnclosureUrl;
    default: return wxString();
    }
}

wxString RowCell(const CSearchResultJobData& r, int c)
{
    // Column 0 has no text: CellImage gives its image from the result's kind.
    switch (c) {
    case 1: return r.strName;
    case 2: return r.strSize;
    case 3: return r.strTime;
    case 4: return r.strCategories;
    case 5: return r.strSeeds;
    case 6: return r.strPeers;
    case 7: return r.strSite;
    default: return wxString();
    }
}

} // namespace

int GetColumnCount(int category, NasGeneration generation)
{
    // These counts cut the legacy tables: a run list shows 11 columns for V10, 10 for V05 and 9
    // otherwise. Categories without a set give -1.
    if (generation.IsLegacy()) {
        const bool v05 = generation == NasGeneration::V05, v10 = generation == NasGeneration::V10;
        switch (category) {
        case TRVCAT_RUN: return v10 ? 11 : v05 ? 10 : 9;
        case TRVCAT_PAUSED: return v10 ? 9 : 8;
        case TRVCAT_FINISHED: return 8;
        default: return -1;
        }
    }
    if (generation.Is20()) {
        switch (category) {
        case TRVCAT_HTTP: return 9;
        case TRVCAT_RSS: return 6;
        case TRVCAT_COMPLETED: return 13;
        // Every 2.0 category other than HTTP, RSS and completed shows 12 of kV2BTSet's 13 columns.
        default: return 12;
        }
    }
    if (generation.Is30()) {
        switch (category) {
        case TRVCAT_RSS: return 6;
        case TRVCAT_BT_SEARCH: return 8;
        default: return 9;
        }
    }
    return -1;
}

std::vector<JobColumn> GetColumnSet(int category, NasGeneration generation)
{
    const SetRef set = SetOf(category, generation);
    const int count = GetColumnCount(category, generation);
    std::vector<JobColumn> columns;
    // The shorter of count and table wins, so a count of -1 or an empty set yields no columns.
    for (int i = 0; i < count && i < set.size; ++i)
        columns.push_back(set.columns[i]);
    return columns;
}

std::vector<wxString> ColumnSamples(int category, NasGeneration generation, int column)
{
    const std::vector<JobColumn> columns = GetColumnSet(category, generation);
    if (column < 0 || column >= static_cast<int>(columns.size()))
        return {};
    switch (columns[static_cast<size_t>(column)].nHeadingId) {
    case IDS_JOB_NO_COLUMN:
    case IDS_JOB_SEED:
    case IDS_JOB_PEER:
    case IDS_JOB_SEEDS:
    // These columns are sized for four digits.
    case IDS_JOB_PEERS: return {wxS("9999")};
    case IDS_JOB_STATUS: return TaskStatusTexts();
    case IDS_JOB_SIZE:
    case IDS_JOB_DOWNLOAD_TOTAL:
    case IDS_JOB_UPLOAD_TOTAL:
    case IDS_JOB_DOWNLOADED: return {wxS("1023.99 GB")};
    case IDS_JOB_DOWNLOAD_RATE:
    case IDS_JOB_UPLOAD_RATE:
    case IDS_JOB_DOWNLOAD:
    case IDS_JOB_UPLOAD: return {wxS("1023.9 KB/s")};
    case IDS_JOB_START_TIME:
    case IDS_JOB_FINISH_TIME:
    case IDS_JOB_TIME: return {wxS("2024-12-31 23:59:59")};
    case IDS_JOB_TIME_LEFT:
    case IDS_JOB_ETA:
    case IDS_JOB_SHARE_TIME: return {wxS("99:59:59")};
    case IDS_JOB_SHARE_RATIO:
    case IDS_JOB_SHARE_RATE: return {wxS("1000.00")};
    case IDS_JOB_SEED_PEER: return {wxS("999/999")};
    case IDS_JOB_PRIORITY_COLUMN: return {wxS("499 (HTTP/FTP)")};
    case IDS_JOB_TYPE: return {wxS("HTTP")};
    // A result handed to the NAS reads "DOWNLOADED", the widest.
    case IDS_JOB_SEARCH_TYPE: return CSearchResultJobData::KindTexts();
    case IDS_JOB_DHT: return {wxS("off")};
    case IDS_JOB_PROGRESS: {
        // A "3.0" row shows its status before its progress.
        if (!generation.Is30())
            return {wxS("100.00%")};
        // Each status word is followed by " 100%", the same form RowCell builds for a 3.0 progress
        // cell.
        std::vector<wxString> samples = TaskStatusTexts();
        for (wxString& sample : samples)
            sample += wxS(" 100%");
        return samples;
    }
    // Columns without samples are fitted to their heading alone.
    default: return {};
    }
}

int FittedColumnWidth(int category, NasGeneration generation, int column, const ColumnFit& fit)
{
    // Example: built-in width 45, widest text 60 pixels and padding 12 give the column 72; a
    // column outside the set gets 0.
    const std::vector<JobColumn> columns = GetColumnSet(category, generation);
    if (column < 0 || column >= static_cast<int>(columns.size()))
        return 0;
    const JobColumn& def = columns[static_cast<size_t>(column)];
    std::vector<wxString> texts = ColumnSamples(category, generation, column);
    // A sorted column's heading carries its mark.
    texts.push_back(HeadingText(def, 1, true));
    return std::max(def.nWidth, WidestText(fit.measure, texts) + fit.padding);
}

std::vector<JobColumn> ReadColumnWidths(const CMorvaneRegistry* store, int category,
                                        NasGeneration generation, const ColumnFit* fit)
{
    std::vector<JobColumn> columns = GetColumnSet(category, generation);
    // The value names follow the widths read so far, so with nothing stored the run list asks
    // for Width09, Width45, Width250 and so on.
    uint32_t nameNumber = static_cast<uint32_t>(category);
    for (size_t i = 0; i < columns.size(); ++i) {
        JobColumn& column = columns[i];
        const uint32_t builtIn = static_cast<uint32_t>(column.nWidth);
        uint32_t width = builtIn;
        bool stored = false;
        if (store) {
            char name[32];
            // %02u pads to two digits only: 5 gives Width05 and 250 gives Width250.
            std::snprintf(name, sizeof(name), "Width%02u", nameNumber);
            const wxString valueName = wxString::FromAscii(name);
            // A value is there when two different defaults give the same answer.
            width = store->GetInt(wxS("V1"), valueName, builtIn);
            stored = store->GetInt(wxS("V1"), valueName, ~builtIn) == width;
        }
        // The next name uses the raw value read, even one rejected below: a stored 0 makes the
        // next column look for Width00. Without a plausible stored value and without fit, the
        // built-in width stays.
        nameNumber = width;
        // A stored width that no screen could show is taken for damage, not for a choice.
        if (stored && width >= 1 && width <= 4096)
            column.nWidth = static_cast<int>(width);
        else if (fit)
            column.nWidth = FittedColumnWidth(category, generation, static_cast<int>(i), *fit);
    }
    return columns;
}

wxString HeadingText(const JobColumn& column, int sortOrder, bool sorted)
{
    // Heading id 0 gives an empty text. sortOrder 1 appends the ascending mark and 2 the
    // descending one; any other order adds no mark, even when sorted.
    wxString text = column.nHeadingId ? GuiString(column.nHeadingId) : wxString();
    if (sorted && sortOrder == 1)
        text += wxString(wxS(" ")) + wxUniChar(0x25B3);
    else if (sorted && sortOrder == 2)
        text += wxString(wxS(" ")) + wxUniChar(0x25BD);
    return text;
}

// Example, a 3.0 task list of 9 columns: 0..8 becomes 1, 2, 3, 4, 5, 6, 7, 0, 8, so Type sits just
// before Priority.
std::vector<int> DisplayOrder(int category, NasGeneration generation)
{
    const int count = GetColumnCount(category, generation);
    std::vector<int> order;
    for (int i = 0; i < count; ++i)
        order.push_back(i);
    // count >= 2 keeps end() - 1 valid after the erase.
    if (generation.Is30() && category != TRVCAT_RSS && category != TRVCAT_BT_SEARCH && count >= 2) {
        order.erase(order.begin());
        order.insert(order.end() - 1, 0);
    }
    return order;
}

wxString CellText(const CJobBaseData& row, int column)
{
    // Each cast relies on Kind() naming the row's real class.
    switch (row.Kind()) {
    case JobRowKind::Run: return RowCell(static_cast<const CJobDownloadData&>(row), column);
    case JobRowKind::Pause: return RowCell(static_cast<const CJobPauseData&>(row), column);
    case JobRowKind::Finish: return RowCell(static_cast<const CJobFinishData&>(row), column);
    case JobRowKind::BT: {
        const auto& r = static_cast<const CBTJobData&>(row);
        return RowCell(r, column, r.bV3);
    }
    case JobRowKind::Http: return RowCell(static_cast<const CHttpJobData&>(row), column);
    case JobRowKind::Rss: return RowCell(static_cast<const CRSSJobData&>(row), column);
    case JobRowKind::Search: return RowCell(static_cast<const CSearchResultJobData&>(row), column);
    }
    return wxString();
}

int CellImage(const CJobBaseData& row, int column)
{
    if (column != 0)
        return -1;
    if (row.Kind() == JobRowKind::BT) {
        const auto& r = static_cast<const CBTJobData&>(row);
        if (!r.bV3)
            return -1; // a "2.0" row: its first column is the number
        // TypeCode 1 draws image 1; any other code draws image 2.
        return r.TypeCode() == 1 ? 1 : 2;
    }
    if (row.Kind() == JobRowKind::Search) {
        const auto& r = static_cast<const CSearchResultJobData&>(row);
        switch (r.nKind) {
        case SEARCH_KIND_BT: return 1;
        case SEARCH_KIND_HTTP: return 2;
        case SEARCH_KIND_DOWNLOADED: return 3;
        default: return 0;
        }
    }
    // Run, pause, finish, HTTP and RSS rows have no images.
    return -1;
}
