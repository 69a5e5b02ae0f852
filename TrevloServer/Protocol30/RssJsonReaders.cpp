// The readers of the RSS feed titles, feed items and download filters.
#include "TrevloServer/Protocol30/JsonReaders.h"
#include "TrevloServer/Protocol30/JsonValueRules.h"

#include <algorithm>
#include <cstring>
#include <exception>

using namespace json30;

namespace {

// The title whose feed title equals the text as the field would hold it (so a title longer
// than the field still finds its record).
tagRSSUser_Title* FindTitle(server::CRSSInfoArray& titles, const Scalar& userTitle)
{
    // The buffer is exactly the width of the record's title field, and SetText fills it as it
    // would fill a record, so the comparison below covers the full field width.
    char16_t wanted[sizeof(tagRSSUser_Title::User_Title) / sizeof(char16_t)];
    SetText(wanted, userTitle);
    // The search is linear and the first equal title wins, so with duplicate titles all items go
    // to the first one.
    for (int i = 0; i < titles.GetCount(); ++i) {
        tagRSSUser_Title* title = titles.GetAt(i);
        if (std::memcmp(title->User_Title, wanted, sizeof(wanted)) == 0)
            return title;
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The feed titles and their items, read as they stream past.

bool FeedTitlesReading::Value(int depth, std::string_view key, const Scalar& value)
{
    // Resetting the whole reading at the root lets one reading object serve a fresh reply;
    // StoreFeedTitles later accepts only an object root.
    if (depth == 0) {
        *this = FeedTitlesReading();
        m_object = value.kind == Scalar::Kind::Object;
    } else if (depth == 1) {
        // Every root member closes any open list, so only elements of the title list are read.
        m_inList = false;
        // The NAS spells the member this way; given twice, it counts with its last value.
        if (key == "rssFeedTileList") {
            m_titles.clear();
            // A missing or null list empties the titles; one of another type leaves them.
            m_count =
                value.kind == Scalar::Kind::Array || value.kind == Scalar::Kind::Null ? 0 : -1;
            m_inList = value.kind == Scalar::Kind::Array;
        }
    } else if (depth == 2 && m_inList) {
        // Elements past the cap are not read.
        m_inTitle = false;
        if (m_count < kMaxJsonRssTitleCount) {
            ++m_count;
            Title title;
            // Elements of every kind are counted and kept, so positions match the reply. Elements
            // that are neither objects nor null are later stored as zeroed records.
            title.readable = value.kind == Scalar::Kind::Object || value.kind == Scalar::Kind::Null;
            m_titles.push_back(std::move(title));
            m_inTitle = value.kind == Scalar::Kind::Object;
        }
    } else if (depth == 3 && m_inTitle && key == "userTitle") {
        Title& title = m_titles.back();
        // The stored scalar drops its text, and the text is kept in the title's own string;
        // StoreFeedTitles puts it back before writing the record.
        title.userTitle = value;
        title.userTitle.text = {};
        if (value.IsString())
            title.text.assign(value.text);
    }
    return true;
}

bool FeedTitlesReading::End(int depth)
{
    if (depth == 1)
        m_inList = false;
    // Closing the list or one of its elements ends any open title, so a later "userTitle" at depth
    // 3 is not taken.
    if (depth <= 2)
        m_inTitle = false;
    return true;
}

bool StoreFeedTitles(const FeedTitlesReading& reading, server::CRSSInfoArray& titles,
                     const std::atomic<bool>& stopFlag)
{
    // A non-object root or an unusable list leaves the titles as they were.
    if (!reading.m_object || reading.m_count < 0)
        return false;
    try {
        // SetCount may throw; the catch turns that into false.
        titles.SetCount(reading.m_count);
        const int made = titles.GetCount();
        // A stop ends the loop early but still returns true; records not yet reached keep what
        // SetCount left in them.
        for (int i = 0; i < made && !stopFlag.load(std::memory_order_relaxed); ++i) {
            tagRSSUser_Title& title = *titles.GetAt(i);
            const FeedTitlesReading::Title& read = reading.m_titles[static_cast<size_t>(i)];
            if (!read.readable) {
                title = tagRSSUser_Title{};
                continue;
            }
            json30::Scalar userTitle = read.userTitle;
            if (userTitle.IsString())
                userTitle.text = read.text;
            SetText(title.User_Title, userTitle);
            // Resetting the item count lets ParseRssFeedListJson fill each title's items from slot
            // 0. The titles therefore have to be stored before the items are read.
            title.nItemCount = 0;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

FeedItemsReader::FeedItemsReader(server::CRSSInfoArray& titles, const std::atomic<bool>& stopFlag)
    : m_titles(titles), m_stop(stopFlag), m_item{"userTitle",  "URL",   "keyword",     "id",
                                                 "downloaded", "title", "enclosureURL"}
{
}

bool FeedItemsReader::Value(int depth, std::string_view key, const Scalar& value)
{
    if (depth == 0) {
        m_object = value.kind == Scalar::Kind::Object;
        // The shape stays true when the reply has no "rssFeedList".
        m_shape = true;
        m_walked = 0;
    } else if (depth == 1) {
        m_inList = false;
        if (key == "rssFeedList") {
            // A list of any other type marks the shape as unreadable.
            m_shape = value.kind == Scalar::Kind::Array || value.kind == Scalar::Kind::Null;
            m_inList = value.kind == Scalar::Kind::Array;
        }
    } else if (depth == 2 && m_inList) {
        // Elements past the walk's cap, and those after a stop, are not read.
        m_inItem = value.kind == Scalar::Kind::Object && m_walked < kMaxJsonRssItemCount &&
                   !m_stop.load(std::memory_order_relaxed);
        // Every element advances the count, read or not, so the cap counts positions in the list.
        ++m_walked;
        // Clearing keeps one item's members from carrying over into the next item.
        m_item.Clear();
    } else if (depth == 3 && m_inItem) {
        m_item.Take(key, value);
    }
    return true;
}

bool FeedItemsReader::End(int depth)
{
    if (depth == 1) {
        m_inList = false;
    } else if (depth == 2 && m_inItem) {
        m_inItem = false;
        try {
            // An item is applied only when its object closes, because "userTitle" may come after
            // the other members.
            Apply();
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

void FeedItemsReader::Apply()
{
    // Items whose user title matches no stored title are dropped.
    tagRSSUser_Title* title = FindTitle(m_titles, m_item.Get("userTitle"));
    if (!title)
        return;
    // Each item of a title overwrites URL and keyword, so the last item's values remain.
    SetText(title->URL, m_item.Get("URL"));
    SetText(title->Keyword, m_item.Get("keyword"));
    // A feed with more items than the record has slots keeps its first kRSSMaxItems.
    if (title->nItemCount >= kRSSMaxItems) {
        title->nItemCount = kRSSMaxItems;
        return;
    }
    tagRSSFeedItem& item = title->Items[title->nItemCount];
    // A missing id becomes -1, stored as 0xFFFFFFFF after the cast.
    item.ID = static_cast<uint32_t>(TextInt(m_item.Get("id"), -1));
    item.Downloaded = static_cast<uint32_t>(TextInt(m_item.Get("downloaded"), 0));
    SetText(item.Title, m_item.Get("title"));
    SetText(item.Enclosure_URL, m_item.Get("enclosureURL"));
    ++title->nItemCount;
}

bool ParseRssFeedTitlesJson(std::string_view body, server::CRSSInfoArray& titles,
                            const std::atomic<bool>& stopFlag)
{
    FeedTitlesReading reading;
    // The whole body is parsed before anything is stored, so a reply that fails to parse leaves
    // the titles unchanged.
    return ReadJsonStream(body, reading) && StoreFeedTitles(reading, titles, stopFlag);
}

bool ParseRssFeedListJson(server::CRSSInfoArray& titles, std::string_view body,
                          const std::atomic<bool>& stopFlag)
{
    FeedItemsReader reader(titles, stopFlag);
    return ReadJsonStream(body, reader) && reader.Readable();
}

// ---------------------------------------------------------------------------------------------
// The download filters, read as they stream past.

RssJobsReader::RssJobsReader(CRSSDownloaderInfoArray& jobs, const std::atomic<bool>& stopFlag)
    : RecordArrayReader(jobs, {"rssJobList"},
                        {"id", "name", "filter", "exclusionFilter", "urlApplied", "lastCheck",
                         "episode", "quality", "interval", "enableEpisode"},
                        static_cast<size_t>(kMaxJsonRssJobCount), stopFlag)
{
}

void RssJobsReader::StoreRecord(tagRSSJobInfo& job, const RootMembers& m)
{
    job.ID = static_cast<uint32_t>(TextInt(m.Get("id")));
    SetText(job.Name, m.Get("name"));
    SetText(job.Filter, m.Get("filter"));
    SetText(job.Exclusion_Filter, m.Get("exclusionFilter"));
    SetText(job.URL_Applied, m.Get("urlApplied"));
    SetText(job.Last_Check, m.Get("lastCheck"));
    SetText(job.Episode, m.Get("episode"));
    job.Quality = static_cast<uint32_t>(TextInt(m.Get("quality")));
    job.Interval = static_cast<uint32_t>(TextInt(m.Get("interval")));
    // Enable_Episode keeps only the flag form of the number.
    job.Enable_Episode = Flag(TextInt(m.Get("enableEpisode")));
}

bool ParseRssJobListJson(std::string_view body, CRSSDownloaderInfoArray& jobs,
                         const std::atomic<bool>& stopFlag)
{
    RssJobsReader reader(jobs, stopFlag);
    return ReadJsonStream(body, reader) && reader.Readable();
}
