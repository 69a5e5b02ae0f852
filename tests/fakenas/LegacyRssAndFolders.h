#pragma once
// The folders, RSS feeds and RSS download filters of the test NAS for download services of
// generations 0.0 to 2.0:
//  - "cfg.cgi?type=getdefshare" (generations 0.0 to 1.0): an XML reply whose "Share" element
//    holds the folder in "Name", one element per line;
//  - "cfg.cgi?type=getsharelist" (0.0 to 1.0 with Basic authorization; 2.0 with "sid" and
//    "ver=2.0"): the common reply head and one "Volume" element with its "Name" per share;
//  - "GM_RSS_Option.cgi" (generation 2.0, "sid" in the query):
//      todo=get_feed     an XML document with the common reply head and one "RSS" element per
//                        feed item under "RSS_List", each with the item's "User_Title", "URL",
//                        "Keyword", "ID", "Title", "Enclosure_URL" and "Downloaded";
//      todo=add          url, title, keyword: a new feed (a URL the NAS follows already fails)
//                        with the items its link offers (see `published`);
//      todo=delete       url, title: the feed of that URL and title is gone;
//      todo=update_feed  url, title: the feed of that URL takes the title;
//      todo=update_title POST form body rss_id (repeated), title: the feeds that hold items
//                        of those ids take the title;
//      todo=download     an item's download, LegacyTaskOptions' part;
//  - "GM_RSS_Job.cgi" (generation 2.0, "sid" in the query): the download filters:
//      todo=get_job_list the common head and one "RSS_Job" element per filter under
//                        "RSS_Job_List" ("ID", "Name", "Filter", "Exclusion_Filter",
//                        "URL_Applied", "Quality", "Interval", "Last_Check", "Enable_Episode",
//                        "Episode");
//      todo=add          name, filter, exclusion, url_applied, quality, interval,
//                        enable_episode, episode: a new filter with a new id;
//      todo=update       id and the values of "add": the filter takes them; id and name
//                        alone: the filter is renamed;
//      todo=delete       id: the filter is gone.
// A change that names no feed, item or filter the NAS has fails with Errcode 4, a missing or
// malformed value with Errcode 2, an unknown "todo" with 1; a failed change changes nothing.
//
// "cfg.cgi" is LegacyService's program (generation query, NAS name); it hands "getdefshare"
// and "getsharelist" on to this module. Installing this module installs LegacyService too.
//
// The data live in the NAS's state (LegacyRssAndFolders, taken with FakeNas::State under
// FakeNas::LockState), kept in the NAS's own terms: a feed item is the texts of its elements.
// The NAS's list shows a feed as its items; a feed that has none yet shows as one entry whose
// item elements are empty.
#include "tests/fakenas/FakeNas.h"

#include <map>
#include <string>
#include <vector>

namespace trevlo::fakenas {

struct LegacyRssAndFolders {
    // ----- "getdefshare" and "getsharelist"
    std::string defaultShare = "Download";
    // Leave the folder out of the reply (a NAS that has none).
    bool omitShareName = false;
    // When not empty, the Basic token the 0.0-1.0 requests must carry; others get 401.
    std::string basicToken;
    std::vector<std::string> shares{"Download", "Public", "Multimedia"};
    // When not 0, the share list is refused with a failed head carrying this code.
    int shareListErrcode = 0;

    // ----- the feed list (generation 2.0)
    struct FeedItem {
        std::string userTitle;
        std::string url;
        std::string keyword;
        std::string id;
        std::string title;
        std::string enclosureUrl;
        std::string downloaded = "0";
    };
    std::vector<FeedItem> feeds;
    // The items each feed link offers (their "ID", "Title", "Enclosure_URL" and "Downloaded"):
    // a feed added with that link starts with them, as the NAS reads a feed as soon as it
    // follows it; a link without any shows as the one empty entry.
    std::map<std::string, std::vector<FeedItem>> published;
    // When not empty, the session id the 2.0 requests must carry; others get a failed head
    // with Errcode 903 (the session is no longer valid).
    std::string sessionId;
    // When not 0, the feed list is refused with a failed head carrying this code.
    int feedErrcode = 0;
    // When not 0, every feed change (add, delete, update_feed, update_title) and every filter
    // request fails with this code.
    int rssErrcode = 0;
    // When not 0, "todo=download" (an item's download, LegacyTaskOptions) fails with this code.
    int downloadErrcode = 0;

    // ----- the download filters (generation 2.0), element texts as the list shows them
    struct Job {
        std::string id, name, filter, exclusion, urlApplied, quality, interval;
        std::string lastCheck = "2024/01/01 00:00";
        std::string enableEpisode = "0";
        std::string episode;
    };
    std::vector<Job> jobs;
    int nextJobId = 1;
};

// Routes the CGI programs to the NAS's LegacyRssAndFolders state (see above for "cfg.cgi").
void InstallLegacyRssAndFolders(FakeNas& nas);

// The "getdefshare" and "getsharelist" answers alone, for a handler of "cfg.cgi" that serves
// other requests too.
FakeReply ServeDefaultShare(FakeNas& nas, const RecordedRequest& request);
FakeReply ServeShareList(FakeNas& nas, const RecordedRequest& request);

// The reply bodies as the handlers write them (for tests that want a body without a NAS).
std::string FormatDefaultShareReply(const std::string& folder, bool omitName);
std::string FormatFeedListXml(const std::vector<LegacyRssAndFolders::FeedItem>& feeds);

} // namespace trevlo::fakenas
