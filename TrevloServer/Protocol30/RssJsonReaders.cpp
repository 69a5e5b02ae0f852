// The readers of the RSS feed titles, feed items and download filters.
#include "TrevloServer/Protocol30/JsonReaders.h"
#include "TrevloServer/Protocol30/JsonValueRules.h"

#include <cstring>
#include <exception>

using namespace json30;

namespace {

bool FeedTitles(const Json::Value& document, server::CRSSInfoArray& titles,
                const std::atomic<bool>& stopFlag)
{
    if (!document.isObject())
        return false;
    // The NAS spells the member this way.
    const Json::Value* list = Member(document, "rssFeedTileList");
    const int count = ListCount(list, kMaxJsonRssTitleCount);
    if (count < 0)
        return false;
    titles.SetCount(count);
    const int made = titles.GetCount();
    for (int i = 0; i < made && !stopFlag.load(std::memory_order_relaxed); ++i) {
        tagRSSUser_Title& title = *titles.GetAt(i);
        const Json::Value& element = (*list)[static_cast<Json::ArrayIndex>(i)];
        if (!IsReadableElement(element)) {
            title = tagRSSUser_Title{};
            continue;
        }
        SetText(title.User_Title, Member(element, "userTitle"));
        title.nItemCount = 0;
    }
    return true;
}

// The title whose feed title equals the text as the field would hold it (so a title longer
// than the field still finds its record).
tagRSSUser_Title* FindTitle(server::CRSSInfoArray& titles, const Json::Value* userTitle)
{
    char16_t wanted[sizeof(tagRSSUser_Title::User_Title) / sizeof(char16_t)];
    SetText(wanted, userTitle);
    for (int i = 0; i < titles.GetCount(); ++i) {
        tagRSSUser_Title* title = titles.GetAt(i);
        if (std::memcmp(title->User_Title, wanted, sizeof(wanted)) == 0)
            return title;
    }
    return nullptr;
}

bool FeedList(server::CRSSInfoArray& titles, const Json::Value& document,
              const std::atomic<bool>& stopFlag)
{
    if (!document.isObject())
        return false;
    const Json::Value* list = Member(document, "rssFeedList");
    const int count = ListCount(list, kMaxJsonRssItemCount);
    if (count < 0)
        return false;
    for (int i = 0; i < count && !stopFlag.load(std::memory_order_relaxed); ++i) {
        const Json::Value& element = (*list)[static_cast<Json::ArrayIndex>(i)];
        if (!element.isObject())
            continue;
        tagRSSUser_Title* title = FindTitle(titles, Member(element, "userTitle"));
        if (!title)
            continue;
        SetText(title->URL, Member(element, "URL"));
        SetText(title->Keyword, Member(element, "keyword"));
        // A feed with more items than the record has slots keeps its first kRSSMaxItems.
        if (title->nItemCount >= kRSSMaxItems) {
            title->nItemCount = kRSSMaxItems;
            continue;
        }
        tagRSSFeedItem& item = title->Items[title->nItemCount];
        item.ID = static_cast<uint32_t>(TextInt(Member(element, "id"), -1));
        item.Downloaded = static_cast<uint32_t>(TextInt(Member(element, "downloaded"), 0));
        SetText(item.Title, Member(element, "title"));
        SetText(item.Enclosure_URL, Member(element, "enclosureURL"));
        ++title->nItemCount;
    }
    return true;
}

bool JobList(const Json::Value& document, CRSSDownloaderInfoArray& jobs,
             const std::atomic<bool>& stopFlag)
{
    if (!document.isObject())
        return false;
    const Json::Value* list = Member(document, "rssJobList");
    const int count = ListCount(list, kMaxJsonRssJobCount);
    if (count < 0)
        return false;
    jobs.SetCount(count);
    const int made = jobs.GetCount();
    for (int i = 0; i < made && !stopFlag.load(std::memory_order_relaxed); ++i) {
        tagRSSJobInfo& job = *jobs.GetAt(i);
        const Json::Value& element = (*list)[static_cast<Json::ArrayIndex>(i)];
        if (!IsReadableElement(element)) {
            std::memset(&job, 0, sizeof(job));
            continue;
        }
        job.ID = static_cast<uint32_t>(TextInt(Member(element, "id")));
        SetText(job.Name, Member(element, "name"));
        SetText(job.Filter, Member(element, "filter"));
        SetText(job.Exclusion_Filter, Member(element, "exclusionFilter"));
        SetText(job.URL_Applied, Member(element, "urlApplied"));
        SetText(job.Last_Check, Member(element, "lastCheck"));
        SetText(job.Episode, Member(element, "episode"));
        job.Quality = static_cast<uint32_t>(TextInt(Member(element, "quality")));
        job.Interval = static_cast<uint32_t>(TextInt(Member(element, "interval")));
        job.Enable_Episode = Flag(TextInt(Member(element, "enableEpisode")));
    }
    return true;
}

} // namespace

bool ParseRssFeedTitlesJson(const Json::Value& document, server::CRSSInfoArray& titles,
                            const std::atomic<bool>& stopFlag)
{
    try {
        return FeedTitles(document, titles, stopFlag);
    } catch (const std::exception&) {
        return false;
    }
}

bool ParseRssFeedListJson(server::CRSSInfoArray& titles, const Json::Value& document,
                          const std::atomic<bool>& stopFlag)
{
    try {
        return FeedList(titles, document, stopFlag);
    } catch (const std::exception&) {
        return false;
    }
}

bool ParseRssJobListJson(const Json::Value& document, CRSSDownloaderInfoArray& jobs,
                         const std::atomic<bool>& stopFlag)
{
    try {
        return JobList(document, jobs, stopFlag);
    } catch (const std::exception&) {
        return false;
    }
}
