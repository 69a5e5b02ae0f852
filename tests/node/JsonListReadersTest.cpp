// The protocol 3.0 list readers: the scheme every list reader shares (its place in the reply,
// its cap, the records it leaves), and one representative reply per list reader (RSS feeds and
// their items, download jobs, search engines and results).
#include "tests/node/JsonReadersTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace trevlo::test::json_readers;

// ---------------------------------------------------------------------------------------------
// The list scheme, the same for every list reader.

struct ListReader {
    // Label passed to SCOPED_TRACE, so a failure names the reader that broke the scheme.
    const char* name;
    // JSON member of the root that holds this reader's array; the tests wrap it in quotes to build
    // each document.
    const char* member;
    // Writes the document back out with BodyOf and runs the reader on that body, returning the
    // reader's own result.
    std::function<bool(JsonReadersTest&, const Json::Value&)> read;
    // Number of records the reader's target list holds right now.
    std::function<int(JsonReadersTest&)> count;
    std::function<void(JsonReadersTest&, int)> make; // a list of n records with non-zero bytes
    // True when record i equals a value-initialized record of its type, which is how a cleared or
    // newly added record shows.
    std::function<bool(JsonReadersTest&, int)> isZero;
};

// The base fixture holds only the task lists, so this adds the three list containers the other
// readers fill. The reader lambdas take JsonReadersTest& and static_cast it to this type, which
// holds because every test in this file runs on this fixture.
struct JsonListReadersTest : JsonReadersTest {
    server::CRSSInfoArray titles;
    CRSSDownloaderInfoArray jobs;
    CBTSearchEngineArray engines;
};

// Chosen over the template below for feed titles: it fills the text fields, the item count and
// items 0 and 3 rather than the whole record.
void FillNonZero(tagRSSUser_Title& feed)
{
    std::memset(feed.User_Title, 0x11, sizeof(feed.User_Title));
    std::memset(feed.URL, 0x11, sizeof(feed.URL));
    std::memset(feed.Keyword, 0x11, sizeof(feed.Keyword));
    // Any non-zero count is enough for isZero to report false until a reader clears the record.
    feed.nItemCount = 0x11111111;
    for (size_t slot : {0u, 3u})
        std::memset(&feed.Items[slot], 0x11, sizeof(tagRSSFeedItem));
}

// Every byte becomes 0x11, so IsZero stays false until a reader clears the record.
template <class T> void FillNonZero(T& record) { std::memset(&record, 0x11, sizeof(T)); }

// get(i) must return a pointer to record i of a list already sized to at least n.
template <class Get> void FillRecords(int n, Get get)
{
    for (int i = 0; i < n; ++i)
        FillNonZero(*get(i));
}

// Built once and returned by reference. Each entry ties one reader to the container it fills:
// tasks to the active task list, titles, jobs and engines to the fixture's own arrays, and search
// results to the task array's result list.
const std::vector<ListReader>& ListReaders()
{
    static const std::vector<ListReader> readers = {
        {"tasks", "taskList",
         [](JsonReadersTest& f, const Json::Value& d) {
             // The task reader also takes the fixture's lock and the list type, here
             // BT_LIST_ACTIVE.
             return ParseTaskListJson(f.lock, BodyOf(d), f.tasks, BT_LIST_ACTIVE, f.stop);
         },
         [](JsonReadersTest& f) { return f.tasks.GetBTCount(BT_LIST_ACTIVE); },
         [](JsonReadersTest& f, int n) {
             // Task lists hand out copies only, so each record is filled through the EditBTTask
             // callback rather than through a pointer.
             f.tasks.SetBTCount(BT_LIST_ACTIVE, n);
             for (int i = 0; i < n; ++i)
                 f.tasks.EditBTTask(i, BT_LIST_ACTIVE,
                                    [](tagBTTaskInfo& t) { std::memset(&t, 0x11, sizeof t); });
         },
         [](JsonReadersTest& f, int i) { return IsZero(*Task(f.tasks, i, BT_LIST_ACTIVE)); }},
        {"titles", "rssFeedTileList",
         [](JsonReadersTest& f, const Json::Value& d) {
             return ParseRssFeedTitlesJson(BodyOf(d), static_cast<JsonListReadersTest&>(f).titles,
                                           f.stop);
         },
         [](JsonReadersTest& f) { return static_cast<JsonListReadersTest&>(f).titles.GetCount(); },
         [](JsonReadersTest& f, int n) {
             auto& titles = static_cast<JsonListReadersTest&>(f).titles;
             titles.SetCount(n);
             FillRecords(n, [&](int i) { return titles.GetAt(i); });
         },
         [](JsonReadersTest& f, int i) {
             return IsZero(*static_cast<JsonListReadersTest&>(f).titles.GetAt(i));
         }},
        {"jobs", "rssJobList",
         [](JsonReadersTest& f, const Json::Value& d) {
             return ParseRssJobListJson(BodyOf(d), static_cast<JsonListReadersTest&>(f).jobs,
                                        f.stop);
         },
         [](JsonReadersTest& f) { return static_cast<JsonListReadersTest&>(f).jobs.GetCount(); },
         [](JsonReadersTest& f, int n) {
             auto& jobs = static_cast<JsonListReadersTest&>(f).jobs;
             jobs.SetCount(n);
             FillRecords(n, [&](int i) { return jobs.GetAt(i); });
         },
         [](JsonReadersTest& f, int i) {
             return IsZero(*static_cast<JsonListReadersTest&>(f).jobs.GetAt(i));
         }},
        {"engines", "engineList",
         [](JsonReadersTest& f, const Json::Value& d) {
             return ParseEngineListJson(BodyOf(d), static_cast<JsonListReadersTest&>(f).engines,
                                        f.stop);
         },
         [](JsonReadersTest& f) { return static_cast<JsonListReadersTest&>(f).engines.GetCount(); },
         [](JsonReadersTest& f, int n) {
             auto& engines = static_cast<JsonListReadersTest&>(f).engines;
             engines.SetCount(n);
             FillRecords(n, [&](int i) { return engines.GetAt(i); });
         },
         [](JsonReadersTest& f, int i) {
             return IsZero(*static_cast<JsonListReadersTest&>(f).engines.GetAt(i));
         }},
        {"results", "retArray",
         [](JsonReadersTest& f, const Json::Value& d) {
             // Search results live in the same task array as the tasks, so this reader takes
             // f.tasks.
             return ParseSearchResultJson(BodyOf(d), f.tasks, f.stop);
         },
         [](JsonReadersTest& f) { return f.tasks.GetSearchResultCount(); },
         [](JsonReadersTest& f, int n) {
             f.tasks.SetSearchResultCount(n);
             FillRecords(n, [&](int i) { return f.tasks.GetSearchResult(i); });
         },
         [](JsonReadersTest& f, int i) { return IsZero(*f.tasks.GetSearchResult(i)); }},
    };
    return readers;
}

TEST_F(JsonListReadersTest, ListsFollowTheSharedScheme)
{
    for (const ListReader& r : ListReaders()) {
        SCOPED_TRACE(r.name);
        // For example "engineList" becomes "\"engineList\"", ready to place before a colon.
        const std::string m = std::string("\"") + r.member + "\"";

        // Another type than an array leaves the list as it was.
        r.make(*this, 3);
        // An object in place of the array makes the reader return false; the count stays 3 and
        // record 0 keeps its 0x11 bytes.
        EXPECT_FALSE(r.read(*this, Doc("{" + m + ":{\"0\":{}}}")));
        EXPECT_EQ(r.count(*this), 3);
        EXPECT_FALSE(r.isZero(*this, 0));
        // So does a document that is not an object.
        EXPECT_FALSE(r.read(*this, Doc("[1,2]")));
        EXPECT_EQ(r.count(*this), 3);

        // A non-object element clears its record; the others are read.
        EXPECT_TRUE(r.read(*this, Doc("{" + m + ":[7, {}, \"x\", null]}")));
        EXPECT_EQ(r.count(*this), 4);
        EXPECT_TRUE(r.isZero(*this, 0));
        EXPECT_TRUE(r.isZero(*this, 2));

        // With the stop flag up the list is resized but not read.
        r.make(*this, 2);
        stop = true;
        EXPECT_TRUE(r.read(*this, Doc("{" + m + ":[7, 7, 7]}")));
        stop = false;
        EXPECT_EQ(r.count(*this), 3);
        EXPECT_FALSE(r.isZero(*this, 0));
        EXPECT_TRUE(r.isZero(*this, 2)) << "a new record is zero-filled";

        // A missing list empties it.
        EXPECT_TRUE(r.read(*this, Doc("{}")));
        EXPECT_EQ(r.count(*this), 0);
    }
}

TEST_F(JsonListReadersTest, ListsAreCappedAtTheirLimit)
{
    // Builds one empty object more than the limit. With a limit of 3 this would be
    // "[{},{},{},{}]"; the reader returns true and keeps only the limit's count.
    std::string list = "[";
    for (int i = 0; i <= kMaxJsonEngineCount; ++i)
        list += i ? ",{}" : "{}";
    list += "]";
    EXPECT_TRUE(ParseEngineListJson("{\"engineList\":" + list + "}", engines, stop));
    EXPECT_EQ(engines.GetCount(), kMaxJsonEngineCount);
}

// ---------------------------------------------------------------------------------------------
// RSS.

TEST_F(JsonListReadersTest, FeedItemsGoToTheirTitles)
{
    // 300 characters is longer than User_Title can hold, so this title is stored cut.
    const std::string longTitle(300, 'L');
    ASSERT_TRUE(ParseRssFeedTitlesJson(
        std::string(
            R"({"rssFeedTileList":[{"userTitle":"News"},{"userTitle":"news"},{"userTitle":")" +
            longTitle + R"("}]})"),
        titles, stop));
    ASSERT_EQ(titles.GetCount(), 3);
    EXPECT_EQ(Str(titles.GetAt(0)->User_Title), "News");

    // Items are attached to the title whose userTitle they name. "Unknown" matches no title and
    // the bare 5 is not an object, so neither is stored anywhere.
    ASSERT_TRUE(ParseRssFeedListJson(titles, std::string(R"({"rssFeedList":[
        {"userTitle":"News","URL":"http://a/feed","keyword":"k","id":"12","downloaded":"1",
         "title":"first","enclosureURL":"http://a/1.torrent"},
        {"userTitle":"Unknown","title":"dropped"},
        5,
        {"userTitle":"News","URL":"http://a/feed","id":3,"title":"second"},
        {"userTitle":")" + longTitle + R"(","title":"long"}]})"),
                                     stop));
    const tagRSSUser_Title& news = *titles.GetAt(0);
    EXPECT_EQ(Str(news.URL), "http://a/feed");
    // The last "News" item carries no keyword, so the keyword ends up empty.
    EXPECT_EQ(Str(news.Keyword), "") << "each item rewrites the feed's address and keyword";
    ASSERT_EQ(news.nItemCount, 2u);
    EXPECT_EQ(news.Items[0].ID, 12u);
    EXPECT_EQ(news.Items[0].Downloaded, 1u);
    EXPECT_EQ(Str(news.Items[0].Title), "first");
    EXPECT_EQ(Str(news.Items[0].Enclosure_URL), "http://a/1.torrent");
    // The second News item gives "id" as the number 3; the id is read only from text.
    EXPECT_EQ(news.Items[1].ID, 0u) << "a number where text is expected gives 0";
    EXPECT_EQ(Str(news.Items[1].Title), "second");
    EXPECT_EQ(titles.GetAt(1)->nItemCount, 0u) << "titles match case-sensitively";
    // The 300-character userTitle of the last item still finds the cut title stored at index 2.
    EXPECT_EQ(titles.GetAt(2)->nItemCount, 1u) << "a title longer than its field still matches";

    // A title read again starts with no items.
    ASSERT_TRUE(ParseRssFeedTitlesJson(std::string(R"({"rssFeedTileList":[{"userTitle":"News"}]})"),
                                       titles, stop));
    EXPECT_EQ(titles.GetAt(0)->nItemCount, 0u);
    ASSERT_TRUE(ParseRssFeedListJson(
        titles, std::string(R"({"rssFeedList":[{"userTitle":"News"}]})"), stop));
    // The one new item has no "id" member, so its ID is all ones as an unsigned value.
    EXPECT_EQ(titles.GetAt(0)->Items[0].ID, 0xFFFFFFFFu) << "a missing id is -1";
}

// Big gets 300 items and Next gets one after them, so Next's item must still be placed once Big is
// full.
TEST_F(JsonListReadersTest, AFeedOfMoreThan256ItemsKeepsTheFirst256)
{
    ASSERT_TRUE(ParseRssFeedTitlesJson(
        std::string(R"({"rssFeedTileList":[{"userTitle":"Big"},{"userTitle":"Next"}]})"), titles,
        stop));
    std::string items;
    for (int i = 0; i < 300; ++i)
        items += R"({"userTitle":"Big","id":")" + std::to_string(i) + R"(","title":"item )" +
                 std::to_string(i) + R"("},)";
    items += R"({"userTitle":"Next","title":"after"})";
    ASSERT_TRUE(
        ParseRssFeedListJson(titles, std::string(R"({"rssFeedList":[)" + items + "]}"), stop));

    const tagRSSUser_Title& big = *titles.GetAt(0);
    EXPECT_EQ(big.nItemCount, kRSSMaxItems);
    // Items are kept in reply order, so the last one kept is the item with id "255".
    EXPECT_EQ(big.Items[kRSSMaxItems - 1].ID, kRSSMaxItems - 1);
    EXPECT_EQ(Str(big.Items[kRSSMaxItems - 1].Title), "item 255");
    const tagRSSUser_Title& next = *titles.GetAt(1);
    EXPECT_EQ(Str(next.User_Title), "Next");
    ASSERT_EQ(next.nItemCount, 1u);
    EXPECT_EQ(Str(next.Items[0].Title), "after");
}

TEST_F(JsonListReadersTest, JobsEnginesAndSearchResults)
{
    ASSERT_TRUE(ParseRssJobListJson(std::string(R"({"rssJobList":[{"id":"4","name":"Show",
        "filter":"720p","exclusionFilter":"cam","urlApplied":"http://a/feed","quality":"2",
        "interval":"6h","lastCheck":"yesterday","enableEpisode":"1","episode":"S01E02"}]})"),
                                    jobs, stop));
    const tagRSSJobInfo& job = *jobs.GetAt(0);
    EXPECT_EQ(job.ID, 4u);
    EXPECT_EQ(Str(job.Name), "Show");
    EXPECT_EQ(Str(job.Filter), "720p");
    EXPECT_EQ(Str(job.Exclusion_Filter), "cam");
    EXPECT_EQ(Str(job.URL_Applied), "http://a/feed");
    EXPECT_EQ(job.Quality, 2u);
    // "6h" is read by its leading integer.
    EXPECT_EQ(job.Interval, 6u);
    EXPECT_EQ(Str(job.Last_Check), "yesterday");
    EXPECT_EQ(job.Enable_Episode, 1);
    EXPECT_EQ(Str(job.Episode), "S01E02");

    // A text longer than its field is cut before a character that would not fit whole.
    Json::Value longJob = Doc(R"({"rssJobList":[{"id":"5"}]})");
    // The filter is 254 single units followed by one character that needs two UTF-16 units; the
    // stored field keeps the 254 units and none of the pair.
    longJob["rssJobList"][0]["filter"] = std::string(254, 'k') + "\xF0\x9F\x93\xBA";
    ASSERT_TRUE(ParseRssJobListJson(BodyOf(longJob), jobs, stop));
    EXPECT_EQ(std::u16string(jobs.GetAt(0)->Filter), std::u16string(254, u'k'));

    engines.m_nChanged = 1;
    // "checked" accepts the integer 1 and the text "1" alike, but the real 1.0 gives 0.
    ASSERT_TRUE(ParseEngineListJson(std::string(R"({"total":3,"engineList":[
        {"name":"mininova","version":"1.2","checked":1},
        {"name":"isohunt","checked":"1"},
        {"name":"other","checked":1.0}]})"),
                                    engines, stop));
    ASSERT_EQ(engines.GetCount(), 3);
    EXPECT_EQ(Str(engines.GetAt(0)->name), "mininova");
    EXPECT_EQ(Str(engines.GetAt(0)->version), "1.2");
    EXPECT_EQ(engines.GetAt(0)->checked, 1u);
    EXPECT_EQ(engines.GetAt(1)->checked, 1u);
    EXPECT_EQ(engines.GetAt(2)->checked, 0u);

    // The root may name the search after its results.
    ASSERT_TRUE(
        ParseSearchResultJson(std::string(R"({"result":"success","count":2,"engine":"mininova",
        "retArray":[
        {"name":"debian.iso","category":"Software","src":"mininova","enclosure_url":"http://e",
         "link":"http://l","time":"1300000000","size":"4294967297","seeds":"12","peers":3},
        {"name":"two","seeds":1.5}],"keyword":"linux"})"),
                              tasks, stop));
    ASSERT_EQ(tasks.GetSearchResultCount(), 2);
    const _TrevloV3_Search_Result_Info& r = *tasks.GetSearchResult(0);
    EXPECT_EQ(Str(r.name), "debian.iso");
    EXPECT_EQ(Str(r.category), "Software");
    EXPECT_EQ(Str(r.src), "mininova");
    EXPECT_EQ(Str(r.enclosure_url), "http://e");
    EXPECT_EQ(Str(r.link), "http://l");
    EXPECT_EQ(r.time, 1300000000u);
    // 4294967297 is 2^32 + 1, so its low 32 bits are 1.
    EXPECT_EQ(r.size, 1u) << "the low 32 bits";
    EXPECT_EQ(r.seeds, 12u);
    EXPECT_EQ(r.peers, 3u);
    // No member of the reply sets nKind, so it stays 0.
    EXPECT_EQ(r.nKind, 0u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Str(tasks.GetSearchResult(i)->engine), "mininova");
        EXPECT_EQ(Str(tasks.GetSearchResult(i)->keyword), "linux");
    }
    // The real 1.5 gives 0 seeds, while the text "12" and the integer 3 are both read.
    EXPECT_EQ(tasks.GetSearchResult(1)->seeds, 0u);
}
} // namespace
