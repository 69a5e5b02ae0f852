#pragma once
// The logic of the RSS dialogs without their widgets: the add and edit feed dialogs' checks, and
// the RSS download manager's filters with their changes, limits and checks.
#include "App/Core/Base/FrameRequests.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <optional>
#include <vector>

class CRSSDownloaderInfoArray;

// The add-feed ("Add RSS Feed") and edit-feed ("Edit RSS Feed") dialogs' fields and OK button.
class CRssFeedDialogCore {
public:
    static constexpr size_t kMaxLength = 128;

    // The add dialog starts with the clipboard's text when it is an accepted feed link (its
    // scheme then in lower case); anything else, or no clipboard at all, leaves the URL empty.
    // OK waits for both fields either way: an empty URL is never accepted.
    static CRssFeedDialogCore ForAdd(const std::optional<wxString>& clipboard);
    // The edit dialog for a feed: none when its URL is not an accepted link (the dialog then
    // closes at once).
    static std::optional<CRssFeedDialogCore> ForEdit(const wxString& url, const wxString& label);

    const wxString& Url() const { return m_url; }
    const wxString& Label() const { return m_label; }
    void SetUrl(const wxString& url);
    void SetLabel(const wxString& label);
    bool OkEnabled() const { return m_errors == 0; }
    // The red message line: that the URL is longer than a feed URL may be, with its length (the
    // entry takes it whole rather than cutting it to another link); empty otherwise.
    wxString Message() const;
    // The add dialog refuses labels with any of ` * = + [ ] \ | ; : ' " , < > / ? %.
    static bool LabelAllowed(const wxString& label);

private:
    void CheckFields();
    bool m_edit = false;
    wxString m_url, m_label;
    int m_errors = 0; // 1: a field empty or too long; 4: the URL is not accepted
};

// The RSS download manager's filters: the NAS's filters as editable copies, each marked new,
// deleted, renamed or changed until the dialog applies them.
class CRssFilterManager {
public:
    static constexpr size_t kMaxFilters = 32;
    static constexpr size_t kMaxNameLength = 64;

    CRssFilterManager(const wxString& host, int port) : m_host(host), m_port(port) {}

    // "title - URL" per feed; a filter's feed is the text after the first " - ".
    void SetFeedNames(const wxArrayString& names) { m_feedNames = names; }
    const wxArrayString& FeedNames() const { return m_feedNames; }
    static wxString FeedOfName(const wxString& name);
    // The feed item showing a feed URL; -1 when none does.
    int FeedIndexOf(const wxString& feedUrl) const;

    // Copies of the NAS's filters, none changed; the current row stays when still valid.
    void SetFilters(const CRSSDownloaderInfoArray& filters);
    // The NAS's filters read back after applying, with the changes it did not take laid over
    // them again, still to be applied: a new filter is new again, a deleted one stays deleted, a
    // renamed or changed one shows the edit. A change of a filter the NAS no longer has is gone
    // with it.
    void Reload(const CRSSDownloaderInfoArray& filters, const std::vector<RSS_Job_Info>& failed);
    // Without the NAS's filters to reload from (the connection went): the changes the NAS may
    // have taken (sent, not answered) are pending no more, so that Apply never sends one twice;
    // a filter that may have been added leaves the rows until the NAS lists it.
    void Settle(const std::vector<RSS_Job_Info>& mayHave);
    // What the user is told of the changes the NAS did not take: the filters by name.
    static wxString FailureText(const std::vector<RSS_Job_Info>& failed);

    // The rows shown (deleted filters have none), in order.
    size_t RowCount() const { return m_rows.size(); }
    const RSS_Job_Info& Row(size_t row) const { return m_filters[m_rows[row]]; }
    int Current() const { return m_current; }
    void Select(int row);
    const RSS_Job_Info* CurrentFilter() const;
    // The filter's fields and Delete take input only while a filter is current: what is typed
    // with none would be kept nowhere.
    bool FieldsEnabled() const { return m_current >= 0; }

    // Edits of the current filter (none without one); each marks it changed.
    void SetKeyword(const wxString& text);
    void SetExclusion(const wxString& text);
    void SetFeed(int feedIndex);
    void SetQuality(int quality);
    void SetEpisodeOn(bool on);
    void SetEpisode(const wxString& text);
    void SetInterval(int hours);

    // A new filter named `name`, current; false when the list is full.
    bool Add(const wxString& name);
    // Deletes the current row: a new filter goes, one from the NAS waits to be deleted.
    void Delete();
    enum class RenameResult { Renamed, Empty, TooLong };
    RenameResult Rename(int row, const wxString& name);

    // Checking before sending.
    enum class CheckStop { None, BadEpisode, NoRules };
    struct Check {
        CheckStop stop = CheckStop::None;
        int row = -1; // the row of the filter that stopped it
    };
    // Stops at the first filter with a bad episode, then (until the user accepted one) at the
    // first filter without any rule.
    Check CheckFilters() const;
    void AcceptRulelessFilters() { m_rulelessAccepted = true; }
    static bool IsValidEpisode(const wxString& text);

    bool Unapplied() const { return m_unapplied; }
    void ClearUnapplied() { m_unapplied = false; }
    // The filters whose state is not 0, in order.
    std::vector<RSS_Job_Info> ChangedFilters() const;

private:
    RSS_Job_Info* Editable();
    void MarkChanged(RSS_Job_Info& filter);
    int RowOf(size_t index) const;

    wxString m_host;
    int m_port;
    wxArrayString m_feedNames;
    std::vector<RSS_Job_Info> m_filters;
    std::vector<size_t> m_rows;
    int m_current = -1;
    bool m_unapplied = false;
    bool m_rulelessAccepted = false;
};

// The quality names (item data = position) and the check periods of the filter settings.
wxArrayString RssQualityNames();
