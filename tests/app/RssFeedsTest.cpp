// The RSS dialogs' logic: the feed dialogs' checks and the download manager's filters.
#include "App/Core/Dialogs/RssFeeds.h"
#include "Common/RSSDownloaderInfoArray.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(RssFeedDialog, TheAddDialogTakesOnlyAnAcceptedLinkAndNeverAnEmptyOne)
{
    struct Case {
        std::optional<wxString> clipboard;
        const char* url;
    } cases[] = {{wxString("HTTP://feeds.example/a.rss"), "http://feeds.example/a.rss"},
                 {wxString("https://feeds.example/a.rss"), ""},
                 {wxString("just text"), ""},
                 // A copied line keeps its line end; two lines are no link.
                 {wxString("http://feeds.example/a.rss\r\n"), "http://feeds.example/a.rss"},
                 {wxString("http://feeds.example/a.rss\nhttp://b/"), ""},
                 {std::nullopt, ""}}; // the clipboard could not be read
    for (const Case& c : cases) {
        CRssFeedDialogCore core = CRssFeedDialogCore::ForAdd(c.clipboard);
        EXPECT_EQ(core.Url(), c.url);
        EXPECT_FALSE(core.OkEnabled()) << "OK before a label was typed";
        core.SetLabel("News");
        EXPECT_EQ(core.OkEnabled(), !wxString(c.url).empty()) << c.url;
    }
    CRssFeedDialogCore core = CRssFeedDialogCore::ForAdd(std::nullopt);
    core.SetLabel("News");
    core.SetUrl("https://x.example/feed");
    EXPECT_FALSE(core.OkEnabled());
    core.SetUrl("ftp://x.example/feed");
    EXPECT_TRUE(core.OkEnabled());
    core.SetLabel(wxString(129, 'a'));
    EXPECT_FALSE(core.OkEnabled());
}

// A URL longer than a feed URL may be is taken whole and said on the red line, with OK kept
// disabled as for a URL refused: never cut to another link.
TEST(RssFeedDialog, AUrlTooLongIsSaidAndKeepsOkDisabled)
{
    const wxString head = "http://feeds.example/";
    const struct {
        size_t length;
        const char* message;
    } cases[] = {
        {128, ""},
        {129, "The feed URL has 129 characters; a feed URL may have at most 128."},
        {321, "The feed URL has 321 characters; a feed URL may have at most 128."},
        {70017, "The feed URL has 70017 characters; a feed URL may have at most 128."},
    };
    for (const auto& c : cases) {
        const wxString url = head + wxString('a', c.length - head.length());
        CRssFeedDialogCore add = CRssFeedDialogCore::ForAdd(std::nullopt);
        add.SetLabel("News");
        add.SetUrl(url);
        EXPECT_EQ(add.Url(), url) << c.length;
        EXPECT_EQ(add.Message(), c.message);
        EXPECT_EQ(add.OkEnabled(), !*c.message) << c.length;
        // From the clipboard the same.
        CRssFeedDialogCore copied = CRssFeedDialogCore::ForAdd(url);
        EXPECT_EQ(copied.Url(), url) << c.length;
        EXPECT_EQ(copied.Message(), c.message);
        // Shortened again, it goes.
        add.SetUrl(head + "a.rss");
        EXPECT_EQ(add.Message(), "");
        EXPECT_TRUE(add.OkEnabled());
    }
}

TEST(RssFeedDialog, LabelsWithForbiddenCharactersAreRefused)
{
    for (const char* bad : {"a[b", "a\\b", "a/b", "x%", "q?", "a:b", "\"", "a,b", "`"})
        EXPECT_FALSE(CRssFeedDialogCore::LabelAllowed(bad)) << bad;
    for (const char* good : {"News", "Episode 1 (HD)", "a-b_c.d"})
        EXPECT_TRUE(CRssFeedDialogCore::LabelAllowed(good)) << good;
}

TEST(RssFeedDialog, TheEditDialogClosesForAFeedWhoseLinkIsRefused)
{
    EXPECT_FALSE(CRssFeedDialogCore::ForEdit("https://x.example/feed", "News"));
    auto edit = CRssFeedDialogCore::ForEdit("HTTP://x.example/feed", "News");
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->Url(), "http://x.example/feed");
    EXPECT_TRUE(edit->OkEnabled());
    edit->SetLabel("");
    EXPECT_FALSE(edit->OkEnabled());
}

TEST(RssFilters, EpisodeExpressions)
{
    for (const char* good : {"1x12-14", "1x12", "10x1-", "1x-5", "2x-"})
        EXPECT_TRUE(CRssFilterManager::IsValidEpisode(good)) << good;
    for (const char* bad : {"", "x12", "1x", "1x2x3", "1-2x3", "1x12-14-16", "1x1a", "a1x2"})
        EXPECT_FALSE(CRssFilterManager::IsValidEpisode(bad)) << bad;
}

CRSSDownloaderInfoArray& TwoFilters()
{
    static CRSSDownloaderInfoArray filters;
    filters.SetCount(2);
    for (int i = 0; i < 2; ++i) {
        tagRSSJobInfo* f = filters.GetAt(i);
        std::memset(f, 0, sizeof *f);
        f->ID = static_cast<uint32_t>(5 + i);
        SetRecordText(f->Name, i == 0 ? "Shows" : "Movies");
        SetRecordText(f->Filter, i == 0 ? "show" : "");
        SetRecordText(f->URL_Applied, "http://feeds.example/news.rss");
        f->Interval = 24;
    }
    return filters;
}

TEST(RssFilters, ChangesAreMarkedAndOnlyChangedFiltersAreSent)
{
    CRssFilterManager m("nas", 8080);
    wxArrayString feeds;
    feeds.Add("News - http://feeds.example/news.rss");
    feeds.Add("A - B - http://other.example/x"); // a title with " - " in it
    m.SetFeedNames(feeds);
    EXPECT_EQ(CRssFilterManager::FeedOfName(feeds[1]), "B - http://other.example/x");
    m.SetFilters(TwoFilters());
    ASSERT_EQ(m.RowCount(), 2u);
    EXPECT_EQ(m.FeedIndexOf(m.Row(0).strFeedUrl), 0);

    m.Select(1); // selecting marks nothing
    EXPECT_FALSE(m.Unapplied());
    EXPECT_TRUE(m.ChangedFilters().empty());

    m.SetKeyword("film");
    EXPECT_EQ(m.Row(1).nState, RSS_FILTER_CHANGED);
    EXPECT_EQ(m.Rename(0, "Series"), CRssFilterManager::RenameResult::Renamed);
    EXPECT_EQ(m.Row(0).nState, RSS_FILTER_RENAMED);
    m.SetQuality(6); // a renamed filter whose settings change sends all of them
    EXPECT_EQ(m.Row(0).nState, RSS_FILTER_CHANGED);
    EXPECT_EQ(m.Rename(0, ""), CRssFilterManager::RenameResult::Empty);
    EXPECT_EQ(m.Rename(0, wxString(65, 'n')), CRssFilterManager::RenameResult::TooLong);
    EXPECT_EQ(m.Row(0).strName, "Series");

    // A new filter deleted before applying leaves no trace; one from the NAS waits.
    ASSERT_TRUE(m.Add("New Filter"));
    EXPECT_EQ(m.Row(2).strFeedUrl, "http://feeds.example/news.rss");
    EXPECT_EQ(m.Row(2).nInterval, 12u);
    m.Delete();
    m.Select(0);
    m.Delete();
    const auto changed = m.ChangedFilters();
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0].nState, RSS_FILTER_DELETED);
    EXPECT_EQ(changed[0].nId, 5u);
    EXPECT_EQ(changed[1].nState, RSS_FILTER_CHANGED);
    EXPECT_EQ(changed[1].strFilter, "film");
    EXPECT_EQ(m.RowCount(), 1u);
}

// With no filter current, what is typed would be kept nowhere: the fields take no input then,
// and a filter added after it starts empty.
TEST(RssFilters, TheFieldsTakeInputOnlyWhileAFilterIsCurrent)
{
    CRssFilterManager m("nas", 8080);
    m.SetFilters(CRSSDownloaderInfoArray());
    EXPECT_FALSE(m.FieldsEnabled());
    m.SetKeyword("linux");
    EXPECT_FALSE(m.Unapplied());

    ASSERT_TRUE(m.Add("New Filter"));
    EXPECT_TRUE(m.FieldsEnabled());
    EXPECT_EQ(m.CurrentFilter()->strFilter, "");
    m.SetKeyword("linux");
    EXPECT_EQ(m.Row(0).strFilter, "linux");
    m.Delete();
    EXPECT_FALSE(m.FieldsEnabled());

    m.SetFilters(TwoFilters());
    EXPECT_TRUE(m.FieldsEnabled());
    m.Select(-1); // the list's selection cleared
    EXPECT_FALSE(m.FieldsEnabled());
    m.Select(1);
    EXPECT_TRUE(m.FieldsEnabled());
}

TEST(RssFilters, ChangesTheNasRefusedAreKeptOverTheFiltersReadBack)
{
    CRssFilterManager m("nas", 8080);
    m.SetFilters(TwoFilters());
    // The user adds one, changes "Shows" (id 5) and deletes "Movies" (id 6); the NAS takes
    // only the new filter, and the filters read back hold it with its new id.
    ASSERT_TRUE(m.Add("Fresh"));
    m.Select(0);
    m.SetKeyword("series");
    m.Select(1);
    m.Delete();
    std::vector<RSS_Job_Info> failed;
    for (const RSS_Job_Info& f : m.ChangedFilters())
        if (f.strName != "Fresh")
            failed.push_back(f);
    ASSERT_EQ(failed.size(), 2u);
    CRSSDownloaderInfoArray back;
    back.SetCount(3);
    for (int i = 0; i < 3; ++i) {
        tagRSSJobInfo* f = back.GetAt(i);
        std::memset(f, 0, sizeof *f);
        *f = *TwoFilters().GetAt(i < 2 ? i : 0);
    }
    back.GetAt(2)->ID = 9;
    SetRecordText(back.GetAt(2)->Name, "Fresh");
    SetRecordText(back.GetAt(0)->Last_Check, "2026-12-15 09:00");
    m.Reload(back, failed);

    EXPECT_TRUE(m.Unapplied());
    ASSERT_EQ(m.RowCount(), 2u);
    EXPECT_EQ(m.Row(0).strName, "Shows");
    EXPECT_EQ(m.Row(0).strFilter, "series");
    EXPECT_EQ(m.Row(0).strLastCheck, "2026-12-15 09:00");
    EXPECT_EQ(m.Row(1).strName, "Fresh");
    EXPECT_EQ(m.Row(1).nId, 9u);
    const auto changed = m.ChangedFilters();
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0].nState, RSS_FILTER_CHANGED);
    EXPECT_EQ(changed[0].nId, 5u);
    EXPECT_EQ(changed[1].nState, RSS_FILTER_DELETED);
    EXPECT_EQ(changed[1].nId, 6u);

    // A refused new filter comes back new; nothing refused leaves nothing to apply.
    CRssFilterManager fresh("nas", 8080);
    fresh.SetFilters(TwoFilters());
    ASSERT_TRUE(fresh.Add("Again"));
    const auto added = fresh.ChangedFilters();
    fresh.Reload(TwoFilters(), added);
    ASSERT_EQ(fresh.RowCount(), 3u);
    EXPECT_EQ(fresh.Row(2).nState, RSS_FILTER_ADDED);
    EXPECT_EQ(fresh.Current(), 2) << "the user stays on the row they were on";
    fresh.Reload(TwoFilters(), {});
    EXPECT_FALSE(fresh.Unapplied());
    EXPECT_EQ(fresh.RowCount(), 2u);

    EXPECT_EQ(CRssFilterManager::FailureText({failed[0]}),
              "The changes to the RSS filter Shows could not be saved.");
}

// Without the NAS's filters to reload from (the connection went during Apply), the changes that
// went and were not answered are pending no more: a filter that may have been added leaves the
// rows, one that may have been deleted stays gone, a change stays as typed; the change that never
// went stays pending, so Apply again sends it alone.
TEST(RssFilters, ChangesThatMayHaveBeenTakenArePendingNoMore)
{
    CRssFilterManager m("nas", 8080);
    m.SetFilters(TwoFilters());
    ASSERT_TRUE(m.Add("Sent"));
    ASSERT_TRUE(m.Add("Unsent"));
    m.Select(0);
    m.SetKeyword("series");
    m.Select(1);
    m.Delete();
    std::vector<RSS_Job_Info> mayHave;
    for (const RSS_Job_Info& f : m.ChangedFilters())
        if (f.strName != "Unsent")
            mayHave.push_back(f);
    ASSERT_EQ(mayHave.size(), 3u);
    m.Settle(mayHave);

    const auto changed = m.ChangedFilters();
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].strName, "Unsent");
    EXPECT_EQ(changed[0].nState, RSS_FILTER_ADDED);
    std::vector<wxString> rows;
    for (size_t i = 0; i < m.RowCount(); ++i)
        rows.push_back(m.Row(i).strName);
    EXPECT_EQ(rows, (std::vector<wxString>{"Shows", "Unsent"}));
    EXPECT_EQ(m.Row(0).strFilter, "series");
}

TEST(RssFilters, TheListHoldsThirtyTwoAndChecksStopAtTheFirstFault)
{
    CRssFilterManager m("nas", 8080);
    m.SetFilters(TwoFilters());
    for (int i = 2; i < 32; ++i)
        ASSERT_TRUE(m.Add("New Filter"));
    EXPECT_FALSE(m.Add("New Filter"));
    m.Delete();
    EXPECT_TRUE(m.Add("New Filter"));

    CRssFilterManager c("nas", 8080);
    c.SetFilters(TwoFilters());
    // Row 1 has no rules: asked about once, unless a bad episode comes first.
    EXPECT_EQ(c.CheckFilters().stop, CRssFilterManager::CheckStop::NoRules);
    EXPECT_EQ(c.CheckFilters().row, 1);
    c.Select(0);
    c.SetEpisodeOn(true);
    c.SetEpisode("1x");
    EXPECT_EQ(c.CheckFilters().stop, CRssFilterManager::CheckStop::BadEpisode);
    EXPECT_EQ(c.CheckFilters().row, 0);
    c.SetEpisode("1x12-14");
    c.AcceptRulelessFilters();
    EXPECT_EQ(c.CheckFilters().stop, CRssFilterManager::CheckStop::None);
}

} // namespace
