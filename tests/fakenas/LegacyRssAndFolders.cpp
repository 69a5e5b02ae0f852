/*
 * Serves the test NAS's default folder, share list, RSS feeds and RSS download filters from the
 * LegacyRssAndFolders state that FakeNas keeps. InstallLegacyRssAndFolders routes the two RSS
 * programs to ServeRssOption and ServeRssJob and installs LegacyService, whose cfg.cgi handler
 * passes the getdefshare and getsharelist types to ServeDefaultShare and ServeShareList. Each
 * handler checks access first (a session id for 2.0 requests, a Basic token otherwise), then the
 * configured error codes, then the parameters, and changes the state last, so a refused request
 * leaves it as it was. Replies are XML bodies with the Gathermill head, and failures come from
 * FormatFailureXml.
 */
#include "tests/fakenas/LegacyRssAndFolders.h"

#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/LegacyTaskLists.h"
#include "tests/fakenas/LegacyTaskOptions.h"

#include <algorithm>
#include <memory>

namespace trevlo::fakenas {

namespace {

FakeReply XmlReply(std::string body) { return FakeReply::Text(std::move(body), "text/xml"); }

// Only the text is escaped; every caller passes a literal element name.
std::string Element(const char* name, const std::string& text)
{
    return std::string("<") + name + ">" + XmlEscape(text) + "</" + name + ">";
}

// The success head with a fixed version of 2.0, returned by every feed and filter change that
// succeeds.
FakeReply Done()
{
    return XmlReply("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Gathermill>\n"
                    "<Version>2.0</Version>\n<Result>success</Result>\n<Errcode>0</Errcode>\n"
                    "<Errmsg></Errmsg>\n</Gathermill>\n");
}

FakeReply Failed(int errcode, const char* text)
{
    return XmlReply(FormatFailureXml(errcode, text));
}

// An empty sessionId turns the check off; otherwise the request's sid must equal it exactly.
bool SessionRefused(const LegacyRssAndFolders& state, const RecordedRequest& request)
{
    return !state.sessionId.empty() && request.Param("sid") != state.sessionId;
}

// A decimal integer and nothing else.
bool IsInteger(const std::string& text)
{
    // Allows an optional leading '-' and 1 to 10 digits: "-12" passes (first 1, size 3), "-" and
    // "" fail on length, and eleven digits fail the upper bound.
    const size_t first = !text.empty() && text[0] == '-' ? 1 : 0;
    return text.size() > first && text.size() <= first + 10 &&
           text.find_first_not_of("0123456789", first) == std::string::npos;
}

using FeedItem = LegacyRssAndFolders::FeedItem;

FakeReply ChangeFeeds(LegacyRssAndFolders& state, const RecordedRequest& request,
                      const std::string& todo)
{
    auto& feeds = state.feeds;
    const std::string url = request.Param("url");
    const std::string title = request.Param("title");
    if (todo == "add") {
        // title and keyword must be present but may be empty; url must not be empty.
        if (url.empty() || !request.HasParam("title") || !request.HasParam("keyword"))
            return Failed(2, "Invalid parameter");
        // A feed is stored as its items, which share the URL, so any matching item means the feed
        // is already followed.
        for (const FeedItem& item : feeds)
            if (item.url == url)
                return Failed(2, "Feed exists");
        // The placeholder for a link that offers nothing: clearing downloaded empties all of its
        // item elements, including the "0" it would otherwise show.
        FeedItem feed;
        feed.downloaded.clear();
        std::vector<FeedItem> items{feed};
        // The link's published items replace the placeholder; a link mapped to an empty list still
        // gets the single placeholder.
        if (auto offered = state.published.find(url);
            offered != state.published.end() && !offered->second.empty())
            items = offered->second;
        // Each offered item becomes its own entry carrying the user's title, URL and keyword, so a
        // link with 3 published items adds 3 entries.
        for (FeedItem& item : items) {
            item.userTitle = title;
            item.url = url;
            item.keyword = request.Param("keyword");
            feeds.push_back(item);
        }
        return Done();
    }
    // delete needs both URL and title to match and removes every item of that feed; update_feed
    // matches on URL alone and retitles all of its items.
    if (todo == "delete" || todo == "update_feed") {
        if (url.empty() || !request.HasParam("title"))
            return Failed(2, "Invalid parameter");
        auto named = [&](const FeedItem& item) {
            return item.url == url && (todo != "delete" || item.userTitle == title);
        };
        // Checked before any change, so a miss returns Errcode 4 with the list untouched.
        if (std::none_of(feeds.begin(), feeds.end(), named))
            return Failed(4, "No such feed");
        if (todo == "delete")
            std::erase_if(feeds, named);
        else
            for (FeedItem& item : feeds)
                if (named(item))
                    item.userTitle = title;
        return Done();
    }
    // update_title: the ids are the items' ids; each names the feed (its URL) that holds it.
    std::vector<std::string> urls;
    // Records whether any rss_id came at all, since a request with none must fail with Errcode 2
    // rather than 4.
    bool any = false;
    // Walks every parameter because rss_id may repeat, one per item id.
    for (const auto& [name, value] : request.params) {
        if (name != "rss_id")
            continue;
        any = true;
        // One malformed id fails the whole request before anything is changed, even when the other
        // ids are good.
        if (!IsInteger(value))
            return Failed(2, "Invalid parameter");
        // Placeholder entries have empty ids and never match; a URL may be collected more than
        // once, which the lookup below tolerates.
        for (const FeedItem& item : feeds)
            if (!item.id.empty() && item.id == value)
                urls.push_back(item.url);
    }
    if (!any || !request.HasParam("title"))
        return Failed(2, "Invalid parameter");
    // Ids that are all well formed but name no item give Errcode 4.
    if (urls.empty())
        return Failed(4, "No such feed");
    // Retitles every item of each feed found, not only the items whose ids were sent.
    for (FeedItem& item : feeds)
        if (std::find(urls.begin(), urls.end(), item.url) != urls.end())
            item.userTitle = title;
    return Done();
}

FakeReply ServeRssOption(FakeNas& nas, const RecordedRequest& request)
{
    LegacyRssAndFolders& state = nas.State<LegacyRssAndFolders>();
    if (SessionRefused(state, request))
        return Failed(903, "Session expired");
    const std::string todo = request.Param("todo");
    if (todo == "download")
        return ServeFeedDownload(nas, request);
    if (todo == "get_feed") {
        if (state.feedErrcode != 0)
            return Failed(state.feedErrcode, "Feed list not available");
        return XmlReply(FormatFeedListXml(state.feeds));
    }
    if (todo != "add" && todo != "delete" && todo != "update_feed" && todo != "update_title")
        return Failed(1, "Unknown operation");
    if (state.rssErrcode != 0)
        return Failed(state.rssErrcode, "Operation failed");
    return ChangeFeeds(state, request, todo);
}

// Each field is escaped by Element, in the order that the header lists for "RSS_Job".
std::string JobXml(const LegacyRssAndFolders::Job& job)
{
    return "<RSS_Job>" + Element("ID", job.id) + Element("Name", job.name) +
           Element("Filter", job.filter) + Element("Exclusion_Filter", job.exclusion) +
           Element("URL_Applied", job.urlApplied) + Element("Quality", job.quality) +
           Element("Interval", job.interval) + Element("Last_Check", job.lastCheck) +
           Element("Enable_Episode", job.enableEpisode) + Element("Episode", job.episode) +
           "</RSS_Job>\n";
}

// The values of "add" (and of a full "update") into a job; false when one is missing or bad.
bool ReadJob(const RecordedRequest& request, LegacyRssAndFolders::Job& job)
{
    // All eight parameters must be present before any value is read; filter, exclusion,
    // url_applied and episode may be empty.
    for (const char* name : {"name", "filter", "exclusion", "url_applied", "quality", "interval",
                             "enable_episode", "episode"})
        if (!request.HasParam(name))
            return false;
    // The job is written before validation, so a failure can leave it half filled; callers pass a
    // fresh job or a copy and discard it on failure.
    job.name = request.Param("name");
    job.filter = request.Param("filter");
    job.exclusion = request.Param("exclusion");
    job.urlApplied = request.Param("url_applied");
    job.quality = request.Param("quality");
    job.interval = request.Param("interval");
    job.episode = request.Param("episode");
    const std::string enable = request.Param("enable_episode");
    if (job.name.empty() || !IsInteger(job.quality) || !IsInteger(job.interval) ||
        !IsInteger(enable))
        return false;
    // IsInteger has already fixed the shape, so a value made only of '-' and '0' is zero: "0" and
    // "-0" store "0", and "2" or "-3" store "1".
    job.enableEpisode = enable.find_first_not_of("-0") == std::string::npos ? "0" : "1";
    return true;
}

FakeReply ServeRssJob(FakeNas& nas, const RecordedRequest& request)
{
    LegacyRssAndFolders& state = nas.State<LegacyRssAndFolders>();
    if (SessionRefused(state, request))
        return Failed(903, "Session expired");
    const std::string todo = request.Param("todo");
    if (todo != "get_job_list" && todo != "add" && todo != "update" && todo != "delete")
        return Failed(1, "Unknown operation");
    if (state.rssErrcode != 0)
        return Failed(state.rssErrcode, "Operation failed");
    if (todo == "get_job_list") {
        std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Gathermill>\n"
                          "<Version>2.0</Version>\n<Result>success</Result>\n"
                          "<Errcode>0</Errcode>\n<Errmsg></Errmsg>\n<RSS_Job_List>\n";
        for (const auto& job : state.jobs)
            out += JobXml(job);
        return XmlReply(out + "</RSS_Job_List>\n</Gathermill>\n");
    }
    if (todo == "add") {
        LegacyRssAndFolders::Job job;
        if (!ReadJob(request, job))
            return Failed(2, "Invalid parameter");
        // Ids come from a counter that never goes back: add, add, delete "2", add gives the new
        // filter id "3".
        job.id = std::to_string(state.nextJobId++);
        state.jobs.push_back(job);
        return Done();
    }
    // update and delete need an integer id, matched as text, so "01" does not find the filter "1".
    const std::string id = request.Param("id");
    if (!IsInteger(id))
        return Failed(2, "Invalid parameter");
    auto it = std::find_if(state.jobs.begin(), state.jobs.end(),
                           [&](const LegacyRssAndFolders::Job& j) { return j.id == id; });
    if (it == state.jobs.end())
        return Failed(4, "No such job");
    if (todo == "delete") {
        state.jobs.erase(it);
        return Done();
    }
    // An update with the name alone renames the filter.
    const bool renameOnly = request.HasParam("name") && !request.HasParam("filter");
    // A copy is edited and written back only on success, so a rejected update leaves the filter as
    // it was; a full update keeps id and lastCheck.
    LegacyRssAndFolders::Job job = *it;
    if (renameOnly ? request.Param("name").empty() : !ReadJob(request, job))
        return Failed(2, "Invalid parameter");
    if (renameOnly)
        job.name = request.Param("name");
    *it = job;
    return Done();
}

} // namespace

// Only the Basic token guards this reply, and only when one is set; neither the session id nor the
// generation is consulted.
FakeReply ServeDefaultShare(FakeNas& nas, const RecordedRequest& request)
{
    LegacyRssAndFolders& state = nas.State<LegacyRssAndFolders>();
    if (!state.basicToken.empty()) {
        const std::string* auth = request.Header("Authorization");
        if (!auth || *auth != "Basic " + state.basicToken)
            return FakeReply::Status(401, "<html>401 Unauthorized</html>");
    }
    return XmlReply(FormatDefaultShareReply(state.defaultShare, state.omitShareName));
}

// The generation comes from LegacyService: 2.0 is checked by sid, and every other version by the
// Basic token when one is set.
FakeReply ServeShareList(FakeNas& nas, const RecordedRequest& request)
{
    LegacyRssAndFolders& state = nas.State<LegacyRssAndFolders>();
    const std::string version = nas.State<LegacyService>().version;
    if (version == "2.0") {
        if (SessionRefused(state, request))
            return Failed(903, "Session expired");
    } else if (!state.basicToken.empty()) {
        const std::string* auth = request.Header("Authorization");
        if (!auth || *auth != "Basic " + state.basicToken)
            return FakeReply::Status(401, "<html>401 Unauthorized</html>");
    }
    // Checked after access, so a refused session or token still wins over this code.
    if (state.shareListErrcode != 0)
        return Failed(state.shareListErrcode, "Share list not available");
    // The head echoes the generation that LegacyService reports.
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Gathermill>\n<Version>" +
                      XmlEscape(version) +
                      "</Version>\n<Result>success</Result>\n"
                      "<Errcode>0</Errcode>\n<Errmsg></Errmsg>\n";
    for (const std::string& share : state.shares)
        out += "<Volume>" + Element("Name", share) + "</Volume>\n";
    return XmlReply(out + "</Gathermill>\n");
}

// With omitName the Share element is sent empty; the head always carries version 1.0.
std::string FormatDefaultShareReply(const std::string& folder, bool omitName)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Gathermill>\n"
                      "<Version>1.0</Version>\n<Result>success</Result>\n<Errcode>0</Errcode>\n"
                      "<Errmsg></Errmsg>\n<Share>\n";
    if (!omitName)
        out += Element("Name", folder) + "\n";
    out += "</Share>\n</Gathermill>\n";
    return out;
}

// Every stored item becomes one "RSS" entry, so a feed appears once per item, and a placeholder
// appears as one entry with empty item elements.
std::string FormatFeedListXml(const std::vector<LegacyRssAndFolders::FeedItem>& feeds)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Gathermill>\n"
                      "<Version>2.0</Version>\n<Result>success</Result>\n<Errcode>0</Errcode>\n"
                      "<Errmsg></Errmsg>\n<RSS_List>\n";
    for (const LegacyRssAndFolders::FeedItem& item : feeds) {
        out += "<RSS>" + Element("User_Title", item.userTitle) + Element("URL", item.url) +
               Element("Keyword", item.keyword) + Element("ID", item.id) +
               Element("Title", item.title) + Element("Enclosure_URL", item.enclosureUrl) +
               Element("Downloaded", item.downloaded) + "</RSS>\n";
    }
    out += "</RSS_List>\n</Gathermill>\n";
    return out;
}

void InstallLegacyRssAndFolders(FakeNas& nas)
{
    // The routes keep this pointer and reach the NAS's state through it on every request.
    FakeNas* owner = &nas;
    // "cfg.cgi" belongs to LegacyService, which hands "getdefshare" to ServeDefaultShare.
    InstallLegacyService(nas);
    nas.Route("/cgi-bin/Pelnor/GM_RSS_Option.cgi",
              [owner](const RecordedRequest& request) { return ServeRssOption(*owner, request); });
    nas.Route("/cgi-bin/Pelnor/GM_RSS_Job.cgi",
              [owner](const RecordedRequest& request) { return ServeRssJob(*owner, request); });
}

} // namespace trevlo::fakenas
