/*
 * Holds the logic of the RSS feed dialogs and of the filter manager. A feed dialog keeps the URL
 * and the label with error bits, and OK is enabled only when no bit is set. The filter manager
 * keeps every filter in m_filters, deleted ones included, and keeps in m_rows the indices of the
 * shown filters; m_current is a position in m_rows. Edits change the state of the current filter.
 * CheckFilters runs before ChangedFilters is sent, and afterwards Reload or Settle brings the list
 * back in line with what the NAS holds.
 */
#include "App/Core/Dialogs/RssFeeds.h"

#include "App/Core/Base/GuiStrings.h"
#include "Common/RSSDownloaderInfoArray.h"
#include "Common/TextHelpers.h"

#include <algorithm>

namespace {
// The id of filters added here. Delete uses it to tell a filter the NAS never had from one the NAS
// has.
constexpr uint32_t kNewFilterId = 0xFFFFFFFFu;

// Only ASCII digits count.
bool IsDigit(wxUniChar c) { return c >= '0' && c <= '9'; }
} // namespace

// ----- feed dialogs

CRssFeedDialogCore CRssFeedDialogCore::ForAdd(const std::optional<wxString>& clipboard)
{
    CRssFeedDialogCore core;
    if (clipboard) {
        wxString text = *clipboard;
        // TakeDownloadLink may rewrite the text, and the URL takes it only when the link is
        // accepted.
        if (TakeDownloadLink(text))
            core.m_url = text;
    }
    // Computes the error bits even for an empty URL; empty sets bit 1, so OK starts disabled.
    core.SetUrl(core.m_url);
    return core;
}

std::optional<CRssFeedDialogCore> CRssFeedDialogCore::ForEdit(const wxString& url,
                                                              const wxString& label)
{
    wxString checked = url;
    // The URL is checked once here. Because m_edit is set, SetUrl later always clears bit 4.
    if (!NormalizeUrlScheme(checked))
        return std::nullopt;
    CRssFeedDialogCore core;
    core.m_edit = true;
    core.m_url = checked;
    core.m_label = label;
    core.CheckFields();
    return core;
}

void CRssFeedDialogCore::SetUrl(const wxString& url)
{
    m_url = url;
    // m_url keeps the text as typed; only a copy is normalized to judge it.
    wxString checked = url;
    // A typed or pasted URL is judged as the clipboard's is: a control character inside refuses it.
    if (m_edit || (NormalizeUrlScheme(checked) && !HasControlCharacter(checked)))
        m_errors &= ~4;
    else
        m_errors |= 4;
    CheckFields();
}

void CRssFeedDialogCore::SetLabel(const wxString& label)
{
    m_label = label;
    CheckFields();
}

void CRssFeedDialogCore::CheckFields()
{
    // A field fits when it has 1 to 128 characters. For example, a 129-character URL sets bit 1
    // and makes Message report it.
    auto fits = [](const wxString& text) { return !text.empty() && text.length() <= kMaxLength; };
    if (fits(m_url) && fits(m_label))
        m_errors &= ~1;
    else
        m_errors |= 1;
}

wxString CRssFeedDialogCore::Message() const
{
    // Only the URL's length gives a message; a label that is too long only disables OK.
    if (m_url.length() <= kMaxLength)
        return wxString();
    return wxString::Format(GuiString(IDS_FEED_URL_TOO_LONG),
                            static_cast<unsigned long>(m_url.length()),
                            static_cast<unsigned long>(kMaxLength));
}

bool CRssFeedDialogCore::LabelAllowed(const wxString& label)
{
    // An empty label passes here; emptiness is caught by CheckFields.
    static const wxString kForbidden = "`*=+[]\\|;:'\",<>/?%";
    for (wxUniChar c : label)
        if (kForbidden.Find(c) != wxNOT_FOUND)
            return false;
    return true;
}

// ----- filters

wxString CRssFilterManager::FeedOfName(const wxString& name)
{
    const int at = name.Find(" - ");
    return at == wxNOT_FOUND ? name : name.Mid(static_cast<size_t>(at) + 3);
}

int CRssFilterManager::FeedIndexOf(const wxString& feedUrl) const
{
    for (size_t i = 0; i < m_feedNames.size(); ++i) {
        // Unlike FeedOfName, a name without " - " never matches.
        const int at = m_feedNames[i].Find(" - ");
        if (at != wxNOT_FOUND && m_feedNames[i].Mid(static_cast<size_t>(at) + 3) == feedUrl)
            return static_cast<int>(i);
    }
    return -1;
}

void CRssFilterManager::SetFilters(const CRSSDownloaderInfoArray& filters)
{
    m_filters.clear();
    m_rows.clear();
    // Null records are skipped. Each filter gets one row, in the array's order, with the state
    // unchanged.
    for (int i = 0; i < filters.GetCount(); ++i) {
        const tagRSSJobInfo* r = filters.GetAt(i);
        if (!r)
            continue;
        RSS_Job_Info f;
        f.strHost = m_host;
        f.nPort = m_port;
        f.nId = r->ID;
        f.strName = GetRecordText(r->Name);
        f.strFilter = GetRecordText(r->Filter);
        f.strExclusion = GetRecordText(r->Exclusion_Filter);
        f.strFeedUrl = GetRecordText(r->URL_Applied);
        f.nQuality = r->Quality;
        f.nInterval = r->Interval;
        f.strLastCheck = GetRecordText(r->Last_Check);
        f.nEpisodeSwitch = r->Enable_Episode ? 1 : 0;
        f.strEpisode = GetRecordText(r->Episode);
        f.nState = RSS_FILTER_UNCHANGED;
        m_rows.push_back(m_filters.size());
        m_filters.push_back(f);
    }
    // The current row is kept when it is still in range, else the first row; -1 when there are no
    // filters.
    if (m_rows.empty())
        m_current = -1;
    else if (m_current < 0 || static_cast<size_t>(m_current) >= m_rows.size())
        m_current = 0;
}

void CRssFilterManager::Reload(const CRSSDownloaderInfoArray& filters,
                               const std::vector<RSS_Job_Info>& failed)
{
    // The row the user was on stays current: a refused new filter is last again, as it was.
    const int current = m_current;
    SetFilters(filters);
    for (const RSS_Job_Info& edit : failed) {
        // A refused new filter has no NAS id, so it is appended again as new.
        if (edit.nState == RSS_FILTER_ADDED) {
            m_rows.push_back(m_filters.size());
            m_filters.push_back(edit);
            continue;
        }
        const auto it = std::find_if(m_filters.begin(), m_filters.end(),
                                     [&](const RSS_Job_Info& f) { return f.nId == edit.nId; });
        if (it == m_filters.end())
            continue;
        // The NAS's last-check time is kept over the one in the edit.
        const wxString lastCheck = it->strLastCheck;
        *it = edit;
        it->strLastCheck = lastCheck;
        if (edit.nState == RSS_FILTER_DELETED) {
            const size_t index = static_cast<size_t>(it - m_filters.begin());
            // A deleted filter stays in m_filters, so ChangedFilters still sends it, but it loses
            // its row.
            m_rows.erase(std::remove(m_rows.begin(), m_rows.end(), index), m_rows.end());
        }
    }
    // If the user was on row 5 and 3 rows remain, row 2 becomes current.
    m_current = m_rows.empty() ? -1 : std::clamp(current, 0, static_cast<int>(m_rows.size()) - 1);
    m_unapplied = !failed.empty();
}

void CRssFilterManager::Settle(const std::vector<RSS_Job_Info>& mayHave)
{
    const int current = m_current;
    std::vector<bool> gone(m_filters.size(), false);
    for (const RSS_Job_Info& sent : mayHave) {
        // Each sent change settles at most one filter, the first one with the same state, id and
        // name that is not already gone.
        for (size_t i = 0; i < m_filters.size(); ++i) {
            RSS_Job_Info& f = m_filters[i];
            if (gone[i] || f.nState != sent.nState || f.nId != sent.nId ||
                f.strName != sent.strName)
                continue;
            // Added and deleted filters leave the list entirely, and the NAS's next listing brings
            // them back if it has them. Renamed and changed filters become unchanged. m_unapplied
            // is left as it is.
            if (f.nState == RSS_FILTER_ADDED || f.nState == RSS_FILTER_DELETED)
                gone[i] = true;
            else
                f.nState = RSS_FILTER_UNCHANGED;
            break;
        }
    }
    std::vector<RSS_Job_Info> kept;
    for (size_t i = 0; i < m_filters.size(); ++i)
        if (!gone[i])
            kept.push_back(std::move(m_filters[i]));
    m_filters.swap(kept);
    m_rows.clear();
    // The rows are rebuilt over the compacted list, leaving out filters that still wait to be
    // deleted.
    for (size_t i = 0; i < m_filters.size(); ++i)
        if (m_filters[i].nState != RSS_FILTER_DELETED)
            m_rows.push_back(i);
    m_current = m_rows.empty() ? -1 : std::clamp(current, 0, static_cast<int>(m_rows.size()) - 1);
}

wxString CRssFilterManager::FailureText(const std::vector<RSS_Job_Info>& failed)
{
    wxString names;
    for (const RSS_Job_Info& f : failed)
        names += (names.empty() ? "" : ", ") + f.strName;
    return wxString::Format(
        GuiString(failed.size() == 1 ? IDS_FILTER_NOT_SAVED : IDS_FILTERS_NOT_SAVED), names);
}

void CRssFilterManager::Select(int row)
{
    // A row out of range clears the selection, which disables the fields.
    m_current = row >= 0 && static_cast<size_t>(row) < m_rows.size() ? row : -1;
}

const RSS_Job_Info* CRssFilterManager::CurrentFilter() const
{
    // m_current selects an entry of m_rows, which holds the index into m_filters.
    return m_current >= 0 ? &m_filters[m_rows[static_cast<size_t>(m_current)]] : nullptr;
}

RSS_Job_Info* CRssFilterManager::Editable()
{
    return m_current >= 0 ? &m_filters[m_rows[static_cast<size_t>(m_current)]] : nullptr;
}

void CRssFilterManager::MarkChanged(RSS_Job_Info& filter)
{
    // Added and deleted filters keep their state. A renamed filter that is then edited becomes
    // changed.
    if (filter.nState == RSS_FILTER_UNCHANGED || filter.nState == RSS_FILTER_RENAMED)
        filter.nState = RSS_FILTER_CHANGED;
    m_unapplied = true;
}

void CRssFilterManager::SetKeyword(const wxString& text)
{
    if (RSS_Job_Info* f = Editable()) {
        f->strFilter = text;
        MarkChanged(*f);
    }
}

void CRssFilterManager::SetExclusion(const wxString& text)
{
    if (RSS_Job_Info* f = Editable()) {
        f->strExclusion = text;
        MarkChanged(*f);
    }
}

void CRssFilterManager::SetFeed(int feedIndex)
{
    if (RSS_Job_Info* f = Editable()) {
        f->strFeedUrl = feedIndex >= 0 && static_cast<size_t>(feedIndex) < m_feedNames.size()
                            ? FeedOfName(m_feedNames[static_cast<size_t>(feedIndex)])
                            : wxString();
        MarkChanged(*f);
    }
}

void CRssFilterManager::SetQuality(int quality)
{
    if (RSS_Job_Info* f = Editable()) {
        // Negative values become 0, the position of "ALL" in RssQualityNames; CheckFilters counts
        // quality 0 as no rule.
        f->nQuality = quality < 0 ? 0 : static_cast<uint32_t>(quality);
        MarkChanged(*f);
    }
}

void CRssFilterManager::SetEpisodeOn(bool on)
{
    if (RSS_Job_Info* f = Editable()) {
        f->nEpisodeSwitch = on ? 1 : 0;
        MarkChanged(*f);
    }
}

void CRssFilterManager::SetEpisode(const wxString& text)
{
    if (RSS_Job_Info* f = Editable()) {
        f->strEpisode = text;
        MarkChanged(*f);
    }
}

void CRssFilterManager::SetInterval(int hours)
{
    if (RSS_Job_Info* f = Editable()) {
        f->nInterval = hours < 0 ? 0 : static_cast<uint32_t>(hours);
        MarkChanged(*f);
    }
}

bool CRssFilterManager::Add(const wxString& name)
{
    // Counts shown rows, so filters waiting to be deleted do not count toward kMaxFilters.
    if (m_rows.size() >= kMaxFilters)
        return false;
    RSS_Job_Info f;
    f.strHost = m_host;
    f.nPort = m_port;
    f.nId = kNewFilterId;
    f.nState = RSS_FILTER_ADDED;
    f.strName = name;
    // A new filter uses the first feed, a 12-hour interval and "--" as its last check.
    f.strFeedUrl = m_feedNames.empty() ? wxString() : FeedOfName(m_feedNames[0]);
    f.nQuality = 0;
    f.nInterval = 12;
    f.strLastCheck = "--";
    m_rows.push_back(m_filters.size());
    m_filters.push_back(f);
    m_current = static_cast<int>(m_rows.size()) - 1;
    m_unapplied = true;
    return true;
}

void CRssFilterManager::Delete()
{
    // The flag is set even when no filter is current.
    m_unapplied = true;
    if (m_current < 0)
        return;
    const size_t row = static_cast<size_t>(m_current);
    const size_t index = m_rows[row];
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(row));
    if (m_filters[index].nId == kNewFilterId) {
        // Never on the NAS: it goes at once.
        m_filters.erase(m_filters.begin() + static_cast<std::ptrdiff_t>(index));
        // Indices above the erased one move down. For example, rows [0,1,2] with row 1 deleted
        // become [0,1].
        for (size_t& r : m_rows)
            if (r > index)
                --r;
    } else {
        m_filters[index].nState = RSS_FILTER_DELETED;
    }
    // The same position stays current, moved to the last row when the deleted row was last.
    m_current =
        m_rows.empty() ? -1 : std::min(static_cast<int>(row), static_cast<int>(m_rows.size()) - 1);
}

CRssFilterManager::RenameResult CRssFilterManager::Rename(int row, const wxString& name)
{
    if (name.empty())
        return RenameResult::Empty;
    // A row out of range also returns TooLong.
    if (name.length() > kMaxNameLength || row < 0 || static_cast<size_t>(row) >= m_rows.size())
        return RenameResult::TooLong;
    RSS_Job_Info& f = m_filters[m_rows[static_cast<size_t>(row)]];
    f.strName = name;
    // Added and changed filters keep their state; only an unchanged filter becomes renamed.
    if (f.nState == RSS_FILTER_UNCHANGED)
        f.nState = RSS_FILTER_RENAMED;
    m_current = row;
    m_unapplied = true;
    return RenameResult::Renamed;
}

int CRssFilterManager::RowOf(size_t index) const
{
    const auto it = std::find(m_rows.begin(), m_rows.end(), index);
    // -1 for a filter without a row, such as one waiting to be deleted.
    return it == m_rows.end() ? -1 : static_cast<int>(it - m_rows.begin());
}

bool CRssFilterManager::IsValidEpisode(const wxString& text)
{
    // season "x" episode, or season "x" first "-" last; the numbers around "-" may be missing.
    if (text.empty())
        return false;
    const int x = text.Find('x');
    // Exactly one 'x', with something on each side. For example, "3x12", "3x1-5" and "3x-" pass,
    // while "x5", "3x" and "3x1-2-3" fail.
    if (x == wxNOT_FOUND || x == 0 || static_cast<size_t>(x) + 1 == text.length() ||
        text.Find('x', true) != x)
        return false;
    for (size_t i = 0; i < static_cast<size_t>(x); ++i)
        if (!IsDigit(text[i]))
            return false;
    int dashes = 0;
    for (size_t i = static_cast<size_t>(x) + 1; i < text.length(); ++i) {
        if (text[i] == '-')
            ++dashes;
        else if (!IsDigit(text[i]))
            return false;
    }
    return dashes <= 1;
}

CRssFilterManager::Check CRssFilterManager::CheckFilters() const
{
    for (size_t i = 0; i < m_filters.size(); ++i) {
        const RSS_Job_Info& f = m_filters[i];
        // Every episode is checked before any missing rule. Deleted filters are skipped, so RowOf
        // returns a real row.
        if (f.nState != RSS_FILTER_DELETED && f.nEpisodeSwitch && !IsValidEpisode(f.strEpisode))
            return {CheckStop::BadEpisode, RowOf(i)};
    }
    // Once the user accepts ruleless filters, this check stays off for the manager's lifetime.
    if (!m_rulelessAccepted)
        for (size_t i = 0; i < m_filters.size(); ++i) {
            const RSS_Job_Info& f = m_filters[i];
            if (f.nState != RSS_FILTER_DELETED && f.strFilter.empty() && f.strExclusion.empty() &&
                f.nQuality == 0)
                return {CheckStop::NoRules, RowOf(i)};
        }
    return {};
}

std::vector<RSS_Job_Info> CRssFilterManager::ChangedFilters() const
{
    std::vector<RSS_Job_Info> changed;
    // Deleted filters are included, so the NAS learns of them; the order follows m_filters.
    for (const RSS_Job_Info& f : m_filters)
        if (f.nState != RSS_FILTER_UNCHANGED)
            changed.push_back(f);
    return changed;
}

wxArrayString RssQualityNames()
{
    wxArrayString names;
    // A name's position is its quality value, so "ALL" is 0.
    for (const char* q :
         {"ALL", "DSrip", "DVBrip", "DVDR", "DVDrip", "DVDScr", "HDTV", "HR.HDTV", "HR.PDTV",
          "PDTV", "SatRip", "SVCD", "TVRip", "WebRip", "720p", "1080i", "1080p"})
        names.Add(q);
    return names;
}
