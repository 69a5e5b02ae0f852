#include "App/Core/TaskList/JobRowAccess.h"

#include "App/Core/Base/FrameMessages.h"

#include <functional>
#include <numeric>

namespace {

std::wstring_view View(const wxString& text)
{
    return std::wstring_view(text.wx_str(), text.length());
}

} // namespace

RowIdentity IdentityOf(const CJobBaseData& row)
{
    // The number of a task in the lists before 2.0 is its place in its list, which a move up or
    // down, or a task ahead of it leaving, gives to another task: such a task is known by its
    // name.
    switch (row.Kind()) {
    case JobRowKind::Run: return {0, View(static_cast<const CJobDownloadData&>(row).strName), {}};
    case JobRowKind::Pause: return {0, View(static_cast<const CJobPauseData&>(row).strName), {}};
    case JobRowKind::Finish: return {0, View(static_cast<const CJobFinishData&>(row).strName), {}};
    case JobRowKind::BT: {
        const auto& r = static_cast<const CBTJobData&>(row);
        // A 2.0 row's number is its place, which a move up or down changes like the lists'
        // before 2.0: it is known by what stays the same for a task, its name, size and start
        // time, here their shared texts (equal texts are one object while rows hold them). Two
        // copies of one file, added at different times or of different sizes, stay apart
        // whatever their order.
        if (r.bV3)
            return {r.nTaskId, View(r.Type()), {}};
        RowIdentity id;
        id.n = static_cast<int64_t>(r.v.nSize);
        id.p = r.v.name.Identity();
        id.q = r.v.startTime.Identity();
        return id;
    }
    case JobRowKind::Http: {
        const auto& r = static_cast<const CHttpJobData&>(row);
        return {0, View(r.strName), View(r.strStartTime)};
    }
    case JobRowKind::Rss: {
        const auto& r = static_cast<const CRSSJobData&>(row);
        return {0, View(r.strLabel), View(r.strTitle)};
    }
    case JobRowKind::Search:
        return {0, View(static_cast<const CSearchResultJobData&>(row).strLink), {}};
    }
    return {};
}

// The rows of the identities `counted` holds (unnumbered), in the order of the NAS's records
// (`source`, each row's place in them, which sorting the list does not change), each with its
// identity numbered among the rows that share it; `shared` says how many rows share each.
std::vector<std::pair<size_t, RowIdentity>> NumberRows(const JobRows& rows,
                                                       const std::vector<int>& source,
                                                       const RowIdentitySet& counted,
                                                       RowIdentityCounts& shared)
{
    const size_t n = rows.size();
    std::vector<size_t> order(n, n);
    bool whole = source.size() == n;
    for (size_t i = 0; whole && i < n; ++i) {
        const auto at = static_cast<size_t>(source[i]);
        whole = source[i] >= 0 && at < n && order[at] == n;
        if (whole)
            order[at] = i;
    }
    if (!whole)
        std::iota(order.begin(), order.end(), size_t{0});
    std::vector<std::pair<size_t, RowIdentity>> numbered;
    for (const size_t i : order) {
        if (!rows[i])
            continue;
        RowIdentity id = IdentityOf(*rows[i]);
        if (!counted.count(id))
            continue;
        id.nth = shared[id]++;
        numbered.emplace_back(i, id);
    }
    return numbered;
}

RowIdentity Unnumbered(RowIdentity id)
{
    id.nth = 0;
    return id;
}

JobActivity ActivityOf(const CJobBaseData* data)
{
    if (data && data->Kind() == JobRowKind::BT)
        return static_cast<const CBTJobData*>(data)->activity;
    if (data && data->Kind() == JobRowKind::Http)
        return static_cast<const CHttpJobData*>(data)->activity;
    return JobActivity::Other;
}

bool IsTaskCategory(int category)
{
    return (category >= TRVCAT_ALL && category <= TRVCAT_COMPLETED) || category == TRVCAT_PAUSED;
}

// The id a row's task has on its NAS (a BT row's task id, not its place); -1 for a search result.
int RowTaskId(const CJobBaseData& data)
{
    switch (data.Kind()) {
    case JobRowKind::Run: return static_cast<const CJobDownloadData&>(data).nId;
    case JobRowKind::Pause: return static_cast<const CJobPauseData&>(data).nId;
    case JobRowKind::Finish: return static_cast<const CJobFinishData&>(data).nId;
    case JobRowKind::BT: return static_cast<const CBTJobData&>(data).nTaskId;
    case JobRowKind::Http: return static_cast<const CHttpJobData&>(data).nId;
    case JobRowKind::Rss: return static_cast<const CRSSJobData&>(data).nId;
    case JobRowKind::Search: break;
    }
    return -1;
}

// The name a row's task shows: a feed's title for an RSS row; empty for a search result.
wxString RowTaskName(const CJobBaseData& data)
{
    switch (data.Kind()) {
    case JobRowKind::Run: return static_cast<const CJobDownloadData&>(data).strName;
    case JobRowKind::Pause: return static_cast<const CJobPauseData&>(data).strName;
    case JobRowKind::Finish: return static_cast<const CJobFinishData&>(data).strName;
    case JobRowKind::BT: return static_cast<const CBTJobData&>(data).Name();
    case JobRowKind::Http: return static_cast<const CHttpJobData&>(data).strName;
    case JobRowKind::Rss: return static_cast<const CRSSJobData&>(data).strTitle;
    case JobRowKind::Search: break;
    }
    return wxString();
}

bool SameIdentity(const CJobBaseData& a, const CJobBaseData& b)
{
    return IdentityOf(a) == IdentityOf(b);
}

bool IsLegacyRow(JobRowKind kind)
{
    return kind == JobRowKind::Run || kind == JobRowKind::Pause || kind == JobRowKind::Finish;
}
