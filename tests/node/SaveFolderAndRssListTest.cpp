// The default share folder of generations 0.0 to 1.0 and the RSS feed list of generation 2.0:
// their reply readers on whole bodies, and the two poll steps against the test NAS (the request
// each sends, byte for byte, and what reaches the node's cache and log).
#include <gtest/gtest.h>

#include "TrevloServer/Node/SvrNodeBase.h"
#include "TrevloServer/Xml/HttpSaveFolderReply.h"
#include "TrevloServer/Xml/RSSListXml.h"
#include "platform/Utf16.h"
#include "tests/fakenas/FakeNas.h"
#include "tests/fakenas/LegacyRssAndFolders.h"
#include "tests/node/NodeTestSupport.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using trevlo::test::LogSink;
using trevlo::test::Text;

using trevlo::fakenas::FakeNas;
using trevlo::fakenas::FakeReply;
using trevlo::fakenas::LegacyRssAndFolders;
using FeedItem = LegacyRssAndFolders::FeedItem;

// The Basic credential that the node holds and that the fake NAS is told to expect; TakeLog fails
// any log line that contains it.
constexpr char kToken[] = "YWRtaW46c2VjcmV0"; // never to be logged
// Holds '+', '/' and '=', so it has to be percent-encoded in the feed request's query, as
// S3cr3t%2BSid%2F%3D; TakeLog looks for the "S3cr3t" start, so it catches the value in both raw
// and encoded form.
constexpr char kSession[] = "S3cr3t+Sid/=";   // needs encoding, never to be logged

// ---------------------------------------------------------------------------------------------
// The feed list reader

std::string Head(const char* result = "success", const char* errcode = "0", const char* errmsg = "")
{
    // Builds a version 2.0 head whose defaults describe a success; callers must append the list
    // and the closing root element themselves.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Gathermill>"
                       "<Version>2.0</Version><Result>") +
           result + "</Result><Errcode>" + errcode + "</Errcode><Errmsg>" + errmsg + "</Errmsg>";
}

// Wraps the entries in a single RSS_List under a successful head and closes the root.
std::string Reply(const std::string& entries)
{
    return Head() + "<RSS_List>" + entries + "</RSS_List></Gathermill>";
}

// Title and Enclosure_URL come from the id, and Downloaded is always 1, so Entry("A", "1") is
// described as "1:t1:e1:1".
std::string Entry(const std::string& title, const std::string& id, const std::string& url = "u",
                  const std::string& keyword = "k")
{
    return "<RSS><User_Title>" + title + "</User_Title><URL>" + url + "</URL><Keyword>" + keyword +
           "</Keyword><ID>" + id + "</ID><Title>t" + id + "</Title><Enclosure_URL>e" + id +
           "</Enclosure_URL><Downloaded>1</Downloaded></RSS>";
}

// "title|url|keyword|count|id:title:enclosure:downloaded ..." for one record.
std::string Describe(const tagRSSUser_Title& r)
{
    std::string out = Text(r.User_Title) + "|" + Text(r.URL) + "|" + Text(r.Keyword) + "|" +
                      std::to_string(r.nItemCount) + "|";
    // Items are joined by single spaces with none before the first, so two items give "1:t1:e1:1
    // 3:t3:e3:1".
    for (uint32_t i = 0; i < r.FilledItemCount(); ++i)
        out += (i ? " " : "") + std::to_string(r.Items[i].ID) + ":" + Text(r.Items[i].Title) + ":" +
               Text(r.Items[i].Enclosure_URL) + ":" + std::to_string(r.Items[i].Downloaded);
    return out;
}

// "parse result errcode errmsg" and then one line per record.
std::vector<std::string> ParseAll(RSSListXml& reply, const std::string& body)
{
    // The first line holds the return value, Result, Errcode and the message; a success with an
    // empty message reads "1 1 0 " with a trailing space, and a body that is no reply reads "-1 0
    // 0 ".
    const int ret = reply.Parse(body.c_str());
    std::vector<std::string> out{std::to_string(ret) + " " + std::to_string(reply.Result) + " " +
                                 std::to_string(reply.Errcode) + " " +
                                 std::string(reply.ErrmsgText().utf8_str())};
    // Records are listed in the reader's order, GetAt(0) through GetAt(GetCount() - 1).
    for (int i = 0; i < reply.GetCount(); ++i)
        out.push_back(Describe(*reply.GetAt(i)));
    return out;
}

// Gives depth opening tags followed by as many closing ones, which is well-formed but deep; at
// 5000 levels the reader is expected to reject the whole body.
std::string Nested(int depth)
{
    std::string out;
    for (int i = 0; i < depth; ++i)
        out += "<RSS_List>";
    for (int i = 0; i < depth; ++i)
        out += "</RSS_List>";
    return out;
}

// rule is printed when a case fails; expect is the exact ParseAll output.
struct ListCase {
    const char* rule;
    std::string body;
    std::vector<std::string> expect;
};

TEST(RSSListXmlTest, GroupsFeedItemsByTitle)
{
    // The title is 300 bytes, so the two titles built from it differ only at byte 301; the
    // expected record shows the title cut to 255 'T's, and both items then fall into that one
    // record.
    const std::string longTitle(300, 'T');
    // Each case pairs a body with its ParseAll lines; in the numbers case "-1" is expected as
    // 4294967295, "99999999999" as 2147483647, "7x" as 7 and "yes" as 0, and a failed head reports
    // Result -1 with the NAS's errcode and message.
    const ListCase cases[] = {
        ListCase{"titles A, B, A: two records, A's URL and keyword from its first item",
                 Reply(Entry("A", "1", "ua", "ka") + Entry("B", "2") + Entry("A", "3", "x", "y")),
                 {"1 1 0 ", "A|ua|ka|2|1:t1:e1:1 3:t3:e3:1", "B|u|k|1|2:t2:e2:1"}},
        ListCase{"titles compare exactly",
                 Reply(Entry("a", "1") + Entry("A", "2")),
                 {"1 1 0 ", "a|u|k|1|1:t1:e1:1", "A|u|k|1|2:t2:e2:1"}},
        ListCase{"missing and empty elements read as empty and 0",
                 Reply("<RSS><ID></ID><Title/></RSS><RSS><User_Title>B</User_Title></RSS>"),
                 {"1 1 0 ", "|||1|0:::0", "B|||1|0:::0"}},
        ListCase{"numbers that are not numbers",
                 Reply("<RSS><User_Title>N</User_Title><ID>-1</ID><Downloaded>7x</Downloaded>"
                       "</RSS><RSS><User_Title>N</User_Title><ID>99999999999</ID>"
                       "<Downloaded>yes</Downloaded></RSS>"),
                 {"1 1 0 ", "N|||2|4294967295:::7 2147483647:::0"}},
        ListCase{"escaped text and CDATA",
                 Reply("<RSS><User_Title>a &amp; b</User_Title><Title><![CDATA[<x>]]></Title>"
                       "</RSS>"),
                 {"1 1 0 ", "a & b|||1|0:<x>::0"}},
        ListCase{"titles that differ only past the field share one record",
                 Reply(Entry(longTitle + "1", "1") + Entry(longTitle + "2", "2")),
                 {"1 1 0 ", std::string(255, 'T') + "|u|k|2|1:t1:e1:1 2:t2:e2:1"}},
        ListCase{"a failed head reads no feed and keeps the NAS's code",
                 Head("failure", "903", "session") + "<RSS_List>" + Entry("A", "1") +
                     "</RSS_List></Gathermill>",
                 {"1 -1 903 session"}},
        ListCase{"success without a list is an empty list", Head() + "</Gathermill>", {"1 1 0 "}},
        ListCase{"only RSS children of the first list count",
                 Head() + Entry("X", "9") + "<RSS_List><Other/>" + Entry("A", "1") +
                     "</RSS_List><RSS_List>" + Entry("B", "2") + "</RSS_List></Gathermill>",
                 {"1 1 0 ", "A|u|k|1|1:t1:e1:1"}},
        ListCase{"another root is no reply",
                 "<gathermill><Result>success</Result></gathermill>",
                 {"-1 0 0 "}},
        ListCase{"a cut reply is no reply", Reply(Entry("A", "1")).substr(0, 150), {"-1 0 0 "}},
        ListCase{"deep nesting is no reply", Head() + Nested(5000) + "</Gathermill>", {"-1 0 0 "}},
        ListCase{"an empty body is no reply", "", {"-1 0 0 "}}};
    // Each case gets a fresh reader, so no case can see what an earlier one parsed.
    for (const ListCase& c : cases) {
        RSSListXml reply;
        EXPECT_EQ(ParseAll(reply, c.body), c.expect) << c.rule;
    }
}

TEST(RSSListXmlTest, BoundsItemsAndTitles)
{
    // Items past a record's room are dropped; other titles still get theirs.
    std::string entries;
    // 300 items under title A are more than a record holds; the checks below show that the first
    // kRSSMaxItems are kept, because the last slot holds ID kRSSMaxItems - 1.
    for (int i = 0; i < 300; ++i)
        entries += Entry("A", std::to_string(i));
    entries += Entry("B", "900");
    // The same reader is reused through the whole test, so each later parse has to discard what
    // the earlier ones stored.
    auto reply = std::make_unique<RSSListXml>();
    ASSERT_EQ(reply->Parse(Reply(entries).c_str()), 1);
    ASSERT_EQ(reply->GetCount(), 2);
    EXPECT_EQ(reply->GetAt(0)->nItemCount, kRSSMaxItems);
    EXPECT_EQ(reply->GetAt(0)->Items[kRSSMaxItems - 1].ID, kRSSMaxItems - 1);
    EXPECT_EQ(Describe(*reply->GetAt(1)), "B|u|k|1|900:t900:e900:1");

    // Past the record limit new titles are dropped, items of known titles are not.
    reply->SetRecordLimit(2);
    // C is a third title past the limit of two and is dropped, while A's fourth entry still joins
    // the A record, giving it two items.
    EXPECT_EQ(
        ParseAll(*reply,
                 Reply(Entry("A", "1") + Entry("B", "2") + Entry("C", "3") + Entry("A", "4"))),
        (std::vector<std::string>{"1 1 0 ", "A|u|k|2|1:t1:e1:1 4:t4:e4:1", "B|u|k|1|2:t2:e2:1"}));

    // Every parse starts from nothing.
    EXPECT_EQ(reply->Parse("<Gathermill>"), -1);
    EXPECT_EQ(reply->GetCount(), 0);
    EXPECT_EQ(reply->Result, 0);
}

// ---------------------------------------------------------------------------------------------
// The share folder reader

TEST(HttpSaveFolderReplyTest, TakesTheFirstLineWithBothTags)
{
    // ret is the Parse return value; folder is the expected UTF-8 text, which is empty whenever
    // nothing is found.
    struct Case {
        const char* rule;
        std::string body;
        int ret;
        std::string folder;
    };
    // "<Name>" is 6 bytes and "</Name>" is 7, so this line is exactly kMaxLineBytes long; one
    // extra 'x' puts it one byte over.
    const std::string longLine(HttpSaveFolderReply::kMaxLineBytes - 13, 'x');
    // The folder is taken as raw bytes between the tags, so an escaped ampersand stays "&amp;";
    // passing true to the formatter leaves the name out.
    const Case cases[] = {
        {"the folder of a whole reply",
         trevlo::fakenas::FormatDefaultShareReply("Public & more", false), 1, "Public &amp; more"},
        {"CR LF line ends", "<Share>\r\n<Name>Qdownload</Name>\r\n</Share>\r\n", 1, "Qdownload"},
        {"a line without the closing tag is skipped", "<Name>Half\n</Name>\n<Name>Second</Name>", 1,
         "Second"},
        {"the closing tag must follow the opening one", "</Name><Name>x\n", -1, ""},
        {"an empty name is a name", "<Name></Name>\n", 1, ""},
        {"UTF-8 text",
         "<Name>Donn\xC3\xA9"
         "es</Name>",
         1,
         "Donn\xC3\xA9"
         "es"},
        {"text that is not UTF-8 reads as empty", "<Name>\xFF\xFE</Name>\n", 1, ""},
        {"no name at all", trevlo::fakenas::FormatDefaultShareReply("x", true), -1, ""},
        {"an empty body", "", -1, ""},
        {"a line at the length limit is read", "<Name>" + longLine + "</Name>", 1, longLine},
        {"a longer line ends the search", "<Name>" + longLine + "x</Name>\n<Name>b</Name>\n", -1,
         ""}};
    // Found() must agree with a return of 1, and Folder() must be empty whenever parsing fails.
    for (const Case& c : cases) {
        HttpSaveFolderReply reply;
        EXPECT_EQ(reply.Parse(c.body), c.ret) << c.rule;
        EXPECT_EQ(reply.Found(), c.ret == 1) << c.rule;
        EXPECT_EQ(std::string(reply.Folder().utf8_str()), c.folder) << c.rule;
    }
}

// ---------------------------------------------------------------------------------------------
// The poll steps against the test NAS

class PollSteps : public testing::Test {
protected:
    // Gives the node and the fake NAS the same token and session, so requests succeed by default;
    // tests change one side to make the NAS refuse.
    void SetUp() override
    {
        ASSERT_TRUE(nas.Start());
        trevlo::fakenas::InstallLegacyRssAndFolders(nas);
        node.SetConnectionInfo("127.0.0.1", "admin", "secret", nas.Port(), 0);
        node.State().SetAuthToken(kToken);
        node.State().SetSessionId(kSession);
        node.SetLogCallback(&LogSink::Write, &log);
        WithState([](LegacyRssAndFolders& s) {
            s.basicToken = kToken;
            s.sessionId = kSession;
        });
    }

    // Holds the NAS's state lock while fn runs, because the NAS's threads read this state while
    // they answer requests.
    template <class Fn> void WithState(Fn fn)
    {
        auto lock = nas.LockState();
        fn(nas.State<LegacyRssAndFolders>());
    }

    // The raw bytes of the most recent request, or an empty string when no request has been made.
    std::string LastRequest() const
    {
        const auto requests = nas.Requests();
        return requests.empty() ? std::string() : requests.back().raw;
    }

    // Every node log line starts with the NAS host and port in brackets.
    std::string Prefix() const { return "[127.0.0.1:" + std::to_string(nas.Port()) + "] "; }

    // Drains the sink and checks that no line leaks the token or the session in any form.
    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> lines = log.Take();
        for (const std::string& line : lines) {
            EXPECT_EQ(line.find(kToken), std::string::npos) << line;
            EXPECT_EQ(line.find("S3cr3t"), std::string::npos) << line;
        }
        return lines;
    }

    wxString ShareFolder() { return node.State().GetShareFolder(); }

    // The cached feeds, described as the reader tests describe records.
    std::vector<std::string> CachedFeeds()
    {
        // The feeds are read through the node's locked view, which is held for the whole loop.
        const auto caches = node.State().Locked();
        std::vector<std::string> out;
        for (int i = 0; i < caches.Feeds().GetCount(); ++i)
            out.push_back(Describe(*caches.Feeds().GetAt(i)));
        return out;
    }

    FakeNas nas;
    CSvrNodeBase node;
    LogSink log;
};

TEST_F(PollSteps, SaveFolderSendsItsRequestAndStoresTheFolder)
{
    // Version 1.0 falls in the range of generations that use the share folder request.
    node.SetVersion("1.0");
    WithState([](LegacyRssAndFolders& s) { s.defaultShare = "Qdownload"; });
    EXPECT_EQ(node.Legacy().QueryHttpSaveFolder(), NODE_RESULT_OK);
    // This request authenticates with the Basic header and carries no session id.
    EXPECT_EQ(LastRequest(), "GET /cgi-bin/Pelnor/cfg.cgi?type=getdefshare HTTP/1.1\r\n"
                             "User-Agent: Trevlo2\r\nHost: 127.0.0.1:" +
                                 std::to_string(nas.Port()) +
                                 "\r\nConnection: Keep-Alive\r\nAuthorization: Basic " + kToken +
                                 "\r\n\r\n");
    EXPECT_EQ(ShareFolder(), "Qdownload");
    EXPECT_EQ(TakeLog(), std::vector<std::string>{
                             Prefix() + "CSvrNodeBase::QueryHttpSaveFolder: Leave, Http save "
                                        "folder=Qdownload..."});

    // A reply without a folder puts the default back.
    WithState([](LegacyRssAndFolders& s) { s.omitShareName = true; });
    // When the reply has no name, the call fails and the folder falls back to "Pelnor"; the Leave
    // line is logged before the "Can't find folder" line.
    EXPECT_EQ(node.Legacy().QueryHttpSaveFolder(), NODE_RESULT_OPERATION_FAILED);
    EXPECT_EQ(ShareFolder(), "Pelnor");
    const std::string op = Prefix() + "CSvrNodeBase::QueryHttpSaveFolder:";
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{op + " Leave, Http save folder=Pelnor...",
                                                   op + " Can't find folder"}));
}

TEST_F(PollSteps, SaveFolderKeepsTheFolderWhenTheRequestFails)
{
    // 0.5 is also in the share folder range; "Old" is set so the test can show that failures leave
    // it alone.
    node.SetVersion("0.5");
    {
        node.State().SetShareFolder("Old");
    }
    // The NAS now expects a different token, so the node's Basic credential is refused and the
    // call reports AUTH_FAILED.
    WithState([](LegacyRssAndFolders& s) { s.basicToken = "other"; });
    EXPECT_EQ(node.Legacy().QueryHttpSaveFolder(), NODE_RESULT_AUTH_FAILED);
    // Forces an HTTP 500 answer on the following request.
    nas.ForceReply(FakeReply::Status(500), 1);
    EXPECT_EQ(node.Legacy().QueryHttpSaveFolder(), NODE_RESULT_REQUEST_FAILED);
    EXPECT_EQ(ShareFolder(), "Old");
    const std::string op = Prefix() + "CSvrNodeBase::QueryHttpSaveFolder:";
    // The 500 line has two spaces after the colon, matching the node's message exactly.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{op + " Check http status - Auth failed",
                                                   op + "  Check http status - not OK [500]"}));
}

// A1 and A2 share the title "News" but differ in URL and keyword, so the grouped record takes its
// URL and keyword from A1, the first of them.
const FeedItem kItemA1{"News",     "http://feeds/a",     "linux", "11",
                       "Item one", "http://a/1.torrent", "0"};
const FeedItem kItemB{"Other", "http://feeds/b", "", "12", "Item two", "http://b/2.torrent", "1"};
const FeedItem kItemA2{"News",       "http://feeds/a2",    "x", "13",
                       "Item three", "http://a/3.torrent", "1"};

TEST_F(PollSteps, FeedListSendsItsRequestAndUpdatesOnlyWhatChanged)
{
    node.SetVersion("2.0");
    WithState([](LegacyRssAndFolders& s) { s.feeds = {kItemA1, kItemB, kItemA2}; });
    // Both are seeded with -1; on success reason is set to OK and err is left untouched.
    int err = -1;
    int reason = -1;
    EXPECT_EQ(node.V20().QueryRSSList(&err, &reason), NODE_RESULT_OK);
    EXPECT_EQ(reason, NODE_RESULT_OK);
    EXPECT_EQ(err, -1);
    // The 2.0 request sends the session in the query, percent-encoded, and sends no Authorization
    // header.
    EXPECT_EQ(LastRequest(), "GET /cgi-bin/Pelnor/GM_RSS_Option.cgi?todo=get_feed&ver=2.0"
                             "&sid=S3cr3t%2BSid%2F%3D HTTP/1.1\r\nUser-Agent: Trevlo2\r\n"
                             "Host: 127.0.0.1:" +
                                 std::to_string(nas.Port()) + "\r\nConnection: Keep-Alive\r\n\r\n");
    // The two News items, 11 and 13, share one record with A1's URL and keyword; Other's empty
    // keyword shows up as an empty field.
    EXPECT_EQ(CachedFeeds(), (std::vector<std::string>{
                                 "News|http://feeds/a|linux|2|11:Item one:http://a/1.torrent:0 "
                                 "13:Item three:http://a/3.torrent:1",
                                 "Other|http://feeds/b||1|12:Item two:http://b/2.torrent:1"}));

    const std::string op = Prefix() + "CSvrNodeBase::QueryRSSList:";
    // An unchanged list logs only "Leave...", and a changed one logs "Leave & update" with its
    // count.
    EXPECT_EQ(node.V20().QueryRSSList(&err), NODE_RESULT_OK); // unchanged
    WithState([](LegacyRssAndFolders& s) { s.feeds[1].downloaded = "0"; });
    EXPECT_EQ(node.V20().QueryRSSList(&err), NODE_RESULT_OK); // one item changed
    WithState([](LegacyRssAndFolders& s) { s.feeds.pop_back(); });
    EXPECT_EQ(node.V20().QueryRSSList(&err), NODE_RESULT_OK); // News lost an item
    WithState([](LegacyRssAndFolders& s) { s.feeds = {kItemA1}; });
    // The list is now a single News record with the Other record gone; it is expected to log only
    // "Leave..." while the cache still ends up with just that record.
    EXPECT_EQ(node.V20().QueryRSSList(&err), NODE_RESULT_OK); // shorter, the rest unchanged
    EXPECT_EQ(TakeLog(),
              (std::vector<std::string>{op + " Leave & update, ListCount=2...", op + " Leave...",
                                        op + " Leave & update, ListCount=2...",
                                        op + " Leave & update, ListCount=2...", op + " Leave..."}));
    EXPECT_EQ(CachedFeeds(), std::vector<std::string>{
                                 "News|http://feeds/a|linux|1|11:Item one:http://a/1.torrent:0"});

    // An empty list from the NAS empties the cache and still returns OK.
    WithState([](LegacyRssAndFolders& s) { s.feeds.clear(); });
    EXPECT_EQ(node.V20().QueryRSSList(&err), NODE_RESULT_OK);
    EXPECT_EQ(CachedFeeds(), std::vector<std::string>{});
}

TEST_F(PollSteps, FeedListFailuresKeepTheCacheAndTheCycleGoing)
{
    node.SetVersion("2.0");
    WithState([](LegacyRssAndFolders& s) { s.feeds = {kItemA1}; });
    // A null err pointer is accepted.
    ASSERT_EQ(node.V20().QueryRSSList(nullptr), NODE_RESULT_OK);
    TakeLog();
    // A snapshot taken before the cases; every failure below must leave the cache exactly equal to
    // it.
    const std::vector<std::string> cached = CachedFeeds();
    ASSERT_EQ(cached.size(), 1u);
    // The NAS would now serve a different list, so any case that wrongly stored a reply would
    // change the cache.
    WithState([](LegacyRssAndFolders& s) { s.feeds = {kItemB, kItemA2}; });

    // The prefix is left out here because the loop reads it before each case's arrange step, and
    // the last case stops the NAS.
    const std::string op = "CSvrNodeBase::QueryRSSList:";
    struct Case {
        const char* rule;
        std::function<void()> arrange;
        int result;
        int reason;
        int err;
        std::vector<std::string> log;
    };
    // The call result stays OK for every reply the NAS gives, and only the failed connection makes
    // it REQUEST_FAILED; the category goes into reason, and the NAS code into err only for XML
    // errors, e.g. 903 gives AUTH_FAILED with err 903.
    const Case cases[] = {{"an expired session (903) counts as refused credentials",
                           [&] { WithState([](LegacyRssAndFolders& s) { s.sessionId = "new"; }); },
                           NODE_RESULT_OK,
                           NODE_RESULT_AUTH_FAILED,
                           903,
                           {op + " Check xml result failed[Session expired]"}},
                          {"another NAS error",
                           [&] {
                               // Puts the original session back, so the only cause of this failure
                               // is errcode 12.
                               WithState([](LegacyRssAndFolders& s) {
                                   s.sessionId = kSession;
                                   s.feedErrcode = 12;
                               });
                           },
                           NODE_RESULT_OK,
                           NODE_RESULT_OPERATION_FAILED,
                           12,
                           {op + " Check xml result failed[Feed list not available]"}},
                          {"HTTP 401",
                           [&] { nas.ForceReply(FakeReply::Status(401), 1); },
                           NODE_RESULT_OK,
                           NODE_RESULT_AUTH_FAILED,
                           -1,
                           {op + " Check http status - Auth failed"}},
                          {"HTTP 500",
                           [&] { nas.ForceReply(FakeReply::Status(500), 1); },
                           NODE_RESULT_OK,
                           NODE_RESULT_REQUEST_FAILED,
                           -1,
                           {op + "  Check http status - not OK [500]"}},
                          {"a body that is not XML",
                           [&] { nas.ForceReply(FakeReply::Text("<Gathermill><RSS_List>"), 1); },
                           NODE_RESULT_OK,
                           NODE_RESULT_OPERATION_FAILED,
                           -1,
                           {op + " No readable reply"}},
                          {"no NAS: the request itself fails",
                           [&] { nas.Stop(); },
                           NODE_RESULT_REQUEST_FAILED,
                           NODE_RESULT_REQUEST_FAILED,
                           -1,
                           {op + " Connect failed"}}};
    for (const Case& c : cases) {
        // The prefix is read before arrange runs, since the last case stops the NAS.
        const std::string prefix = Prefix();
        c.arrange();
        int err = -1;
        int reason = -1;
        EXPECT_EQ(node.V20().QueryRSSList(&err, &reason), c.result) << c.rule;
        EXPECT_EQ(reason, c.reason) << c.rule;
        EXPECT_EQ(err, c.err) << c.rule;
        std::vector<std::string> expected;
        for (const std::string& line : c.log)
            expected.push_back(prefix + line);
        EXPECT_EQ(TakeLog(), expected) << c.rule;
        // Every failure, the lost connection included, leaves the cached feeds as they were.
        EXPECT_EQ(CachedFeeds(), cached) << c.rule;
    }
}

// Other "cfg.cgi" requests still reach the NAS's own service on a NAS that serves both.
TEST_F(PollSteps, OtherConfigRequestsStillAnswered)
{
    node.SetVersion("1.0");
    int err = 0;
    // With the legacy handlers installed, the version query over cfg.cgi must still be answered,
    // and the node keeps reporting 1.0.
    EXPECT_EQ(node.QueryGathermillVersion(&err), NODE_RESULT_OK);
    EXPECT_EQ(node.GetVersion(), "1.0");
}

} // namespace
