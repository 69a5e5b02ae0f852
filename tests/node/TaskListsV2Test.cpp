// The XML task lists of generation 2.0: the HTTP/FTP and BitTorrent readers on whole replies,
// failed heads, missing and malformed elements, and replies built to be too large.
#include "TrevloServer/Xml/BTTaskListXml.h"
#include "TrevloServer/Xml/HttpTaskListXml.h"
#include "TrevloServer/Xml/XmlReplyReader.h"
#include "platform/Utf16.h"
#include "tests/node/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

using trevlo::test::Text;

// Builds a generation 2.0 reply up to the error message, with no task list and no closing root, so
// callers append the rest. The defaults give a successful head.
std::string Head(const char* result = "success", const char* errcode = "0", const char* errmsg = "")
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Gathermill>"
                       "<Version>2.0</Version><Result>") +
           result + "</Result><Errcode>" + errcode + "</Errcode><Errmsg>" + errmsg + "</Errmsg>";
}

// A whole reply: the head, one Task_List around the given tasks, and the closing root.
std::string Reply(const std::string& tasks, const char* result = "success")
{
    return Head(result) + "<Task_List>" + tasks + "</Task_List></Gathermill>";
}

// An HTTP/FTP task with every element set. Size and Downloaded need more than 32 bits, and
// Is_Paused "TRUE" reads as 1.
const char kFullHttpTask[] =
    "<Task><ID>17</ID><Name>file.zip</Name><Status>2</Status><Size>5000000000</Size>"
    "<Progress>40</Progress><Downloaded>2000000000</Downloaded><DL_Rate>1234</DL_Rate>"
    "<Start_Time>2010/01/02 03:04</Start_Time><Finish_Time>--</Finish_Time>"
    "<Time_Left>1:00:00</Time_Left><Is_Paused>TRUE</Is_Paused><Type>1</Type>"
    "<Move_Folder>Public/in</Move_Folder></Task>";

// A BitTorrent task with every element set. Its Rating of 0.75 comes back through %g as "0.75".
const char kFullBTTask[] =
    "<Task><ID>9</ID><Name>linux.iso</Name><Current_Tracker>http://t/announce</Current_Tracker>"
    "<Status>3</Status><Size>5000000000</Size><Total_Wanted_Done>100</Total_Wanted_Done>"
    "<Total_Wanted>200</Total_Wanted><Progress>50</Progress>"
    "<All_Time_Download>300</All_Time_Download><All_Time_Upload>400</All_Time_Upload>"
    "<DL_Rate>10</DL_Rate><UL_Rate>20</UL_Rate><Seed>3</Seed><Peer>4</Peer>"
    "<Announce_Interval>1800</Announce_Interval><Start_Time>s</Start_Time>"
    "<Finish_Time>f</Finish_Time><Rating>0.75</Rating><Time_Left>0:10:00</Time_Left>"
    "<Is_Paused>0</Is_Paused><Label>5</Label></Task>";

// Prints the numeric fields in a fixed order and then the five texts, all joined by "|", as
// kHttpFull is written.
std::string Describe(const tagHttpTaskInfo& r)
{
    char line[256];
    std::snprintf(line, sizeof(line), "%u|%d|%llu|%d|%llu|%d|%u|%d|", r.ID, r.Status,
                  static_cast<unsigned long long>(r.Size), r.Progress,
                  static_cast<unsigned long long>(r.Downloaded), r.DL_Rate, r.Is_Paused, r.Type);
    return line + Text(r.Name) + "|" + Text(r.Start_Time) + "|" + Text(r.Finish_Time) + "|" +
           Text(r.Time_Left) + "|" + Text(r.Move_Folder);
}

// Starts with the position nIndex and a space before the ID, so rows read "0 9|...". Rating is
// widened to double for %g.
std::string Describe(const tagBTTaskInfo& r)
{
    char line[512];
    std::snprintf(line, sizeof(line),
                  "%u %u|%d|%llu|%llu|%llu|%d|%llu|%llu|%d|%d|%d|%d|%d|%g|%u|%d|", r.nIndex, r.ID,
                  r.Status, static_cast<unsigned long long>(r.Size),
                  static_cast<unsigned long long>(r.Total_Wanted_Done),
                  static_cast<unsigned long long>(r.Total_Wanted), r.Progress,
                  static_cast<unsigned long long>(r.All_Time_Download),
                  static_cast<unsigned long long>(r.All_Time_Upload), r.DL_Rate, r.UL_Rate, r.Seed,
                  r.Peer, r.Announce_Interval, static_cast<double>(r.Rating), r.Is_Paused, r.Label);
    return line + Text(r.Name) + "|" + Text(r.Current_Tracker) + "|" + Text(r.Start_Time) + "|" +
           Text(r.Finish_Time) + "|" + Text(r.Time_Left);
}

// "parse result errcode errmsg" and then one line per record.
template <class Reply> std::vector<std::string> ParseAll(const std::string& body)
{
    Reply reply;
    // Parse takes zero-terminated text. Its return value, Result, Errcode and Errmsg form the
    // first line, so an unreadable body shows as "-1 0 0 " with an empty message.
    const int ret = reply.Parse(body.c_str());
    std::vector<std::string> out{std::to_string(ret) + " " + std::to_string(reply.Result) + " " +
                                 std::to_string(reply.Errcode) + " " +
                                 std::string(reply.ErrmsgText().utf8_str())};
    for (int i = 0; i < reply.GetCount(); ++i)
        out.push_back(Describe(*reply.GetAt(i)));
    return out;
}

// Each row holds the rule printed on failure, the reply body, and the lines ParseAll must give.
struct ListCase {
    const char* rule;
    std::string body;
    std::vector<std::string> expect;
};

// Expected line for kFullHttpTask: Is_Paused "TRUE" gives 1, and Finish_Time "--" is kept as text.
const std::string kHttpFull =
    "17|2|5000000000|40|2000000000|1234|1|1|file.zip|2010/01/02 03:04|--|1:00:00|Public/in";
const std::string kBTFull = "9|3|5000000000|100|200|50|300|400|10|20|3|4|1800|0.75|0|5|"
                            "linux.iso|http://t/announce|s|f|0:10:00";

TEST(TaskListXmlTest, ReadsHttpReplies)
{
    // "success" gives Result 1 and "failure" gives -1, while Parse still returns 1. Out-of-range
    // numbers clamp: Status to 2147483647, Downloaded to 9223372036854775807, and a negative Size
    // to 0. "12abc" reads 12, " +7" reads 7, and "yes" for Is_Paused reads 0. A cut, empty,
    // non-XML or other-root body returns -1 and leaves Result and Errcode at 0.
    const ListCase cases[] = {
        ListCase{"every element of a task", Reply(kFullHttpTask), {"1 1 0 ", kHttpFull}},
        ListCase{"missing and empty elements stay zero",
                 Reply("<Task><ID>3</ID><Name></Name><Size/></Task>"),
                 {"1 1 0 ", "3|0|0|0|0|0|0|0|||||"}},
        ListCase{"numbers that are not numbers",
                 Reply("<Task><ID>x</ID><Status>2147483648</Status><Size>-5</Size>"
                       "<Progress>12abc</Progress><Downloaded>99999999999999999999</Downloaded>"
                       "<DL_Rate> +7</DL_Rate><Is_Paused>yes</Is_Paused><Type>-1</Type></Task>"),
                 {"1 1 0 ", "0|2147483647|0|12|9223372036854775807|7|0|-1|||||"}},
        ListCase{"a failed head reads no task and keeps the NAS's code",
                 Head("failure", "903", "session") + "<Task_List>" + kFullHttpTask +
                     "</Task_List></Gathermill>",
                 {"1 -1 903 session"}},
        ListCase{
            "a reply without a task list is an empty list", Head() + "</Gathermill>", {"1 1 0 "}},
        ListCase{"only Task children of the first task list count",
                 Head() + "<Task>x</Task><Task_List><Other/>" + kFullHttpTask +
                     "<!-- c --><Task><ID>2</ID></Task></Task_List><Task_List>" + kFullHttpTask +
                     "</Task_List></Gathermill>",
                 {"1 1 0 ", kHttpFull, "2|0|0|0|0|0|0|0|||||"}},
        ListCase{"another root is no reply",
                 "<gathermill><Result>success</Result></gathermill>",
                 {"-1 0 0 "}},
        ListCase{"a cut reply is no reply", Reply(kFullHttpTask).substr(0, 200), {"-1 0 0 "}},
        ListCase{"an empty body is no reply", "", {"-1 0 0 "}},
        ListCase{"text that is not XML", "\"a\",\"b\"\n", {"-1 0 0 "}}};
    for (const ListCase& c : cases)
        EXPECT_EQ(ParseAll<HttpTaskListXml>(c.body), c.expect) << c.rule;
}

TEST(TaskListXmlTest, ReadsBitTorrentReplies)
{
    // A Rating of "1e99" is cut to the largest float, printed as 3.40282e+38. A Result of
    // "Success" with a capital letter reads as a failed head.
    const ListCase cases[] = {
        ListCase{"every element, numbered by position",
                 Reply(std::string(kFullBTTask) + kFullBTTask),
                 {"1 1 0 ", "0 " + kBTFull, "1 " + kBTFull}},
        ListCase{"a task without a rating keeps 0",
                 Reply("<Task><ID>1</ID><Size>5000000000</Size></Task>"),
                 {"1 1 0 ", "0 1|0|5000000000|0|0|0|0|0|0|0|0|0|0|0|0|0|||||"}},
        ListCase{"odd numbers",
                 Reply("<Task><Rating>1e99</Rating><Peer>-3</Peer>"
                       "<All_Time_Upload>abc</All_Time_Upload></Task>"),
                 {"1 1 0 ", "0 0|0|0|0|0|0|0|0|0|0|0|-3|0|3.40282e+38|0|0|||||"}},
        ListCase{"a failed head", Head("Success") + "</Gathermill>", {"1 -1 0 "}}};
    for (const ListCase& c : cases)
        EXPECT_EQ(ParseAll<BTTaskListXml>(c.body), c.expect) << c.rule;
}

TEST(TaskListXmlTest, CutsLongTextsOnCharacterBoundaries)
{
    // Name holds 2083 units; a pair that would straddle the last one is left out whole.
    const std::string name = std::string(2082, 'n') + "\xF0\x9F\x98\x80" + "tail";
    HttpTaskListXml reply;
    ASSERT_EQ(reply.Parse(Reply("<Task><Name>" + name + "</Name><Time_Left>" +
                                std::string(50, '9') + "</Time_Left></Task>")
                              .c_str()),
              1);
    ASSERT_EQ(reply.GetCount(), 1);
    EXPECT_EQ(trevlo::Utf16FieldLength(reply.GetAt(0)->Name, 2084), 2082u);
    // Time_Left keeps only the first nine of its fifty nines.
    EXPECT_EQ(Text(reply.GetAt(0)->Time_Left), std::string(9, '9'));
}

TEST(TaskListXmlTest, StopsAtTheRecordLimitCountsTheRestAndForgetsEarlierReplies)
{
    std::string tasks;
    // Each task's ID equals its position, so ID and nIndex can be compared at the limit.
    for (int i = 0; i < 300; ++i)
        tasks += "<Task><ID>" + std::to_string(i) + "</ID></Task>";
    BTTaskListXml reply;
    reply.SetRecordLimit(200);
    ASSERT_EQ(reply.Parse(Reply(tasks).c_str()), 1);
    ASSERT_EQ(reply.GetCount(), 200);
    EXPECT_EQ(reply.GetAt(199)->ID, 199u);
    // Both values are 199 because positions count from 0 in list order.
    EXPECT_EQ(reply.GetAt(199)->nIndex, 199u);
    EXPECT_EQ(reply.GetAt(200), nullptr);
    EXPECT_EQ(reply.GetPastLimit(), 100u) << "the tasks past the limit are counted";

    // A cut head, with no task list and no closing root, returns -1. It also clears everything the
    // earlier reply left: records, the past-limit count, Result and the message.
    ASSERT_EQ(reply.Parse(Head("failure", "1", "bad").c_str()), -1);
    EXPECT_EQ(reply.GetCount(), 0);
    EXPECT_EQ(reply.GetPastLimit(), 0u);
    EXPECT_EQ(reply.Result, 0);
    EXPECT_EQ(reply.ErrmsgText(), "");
}

// 30,000 tasks of a busy NAS, each a full record of several KiB, would take hundreds of MiB per
// list read; the list holds what its tasks hold, and a known task holds nothing.
template <class List> void ExpectAListCostsWhatItsTasksHold(const char* fullTask)
{
    // One full task comes first and the 3000 small ones follow, so index i holds the task with ID
    // i-1 for every i from 1 on.
    constexpr int kTasks = 3000;
    std::string tasks;
    for (int i = 0; i < kTasks; ++i)
        tasks += "<Task><ID>" + std::to_string(i) + "</ID><Name>task " + std::to_string(i) +
                 ".iso</Name><Status>2</Status><Progress>40</Progress></Task>";
    const std::string body = Reply(fullTask + tasks);
    List reply;
    // Passing nullptr leaves no task known, so every task gets a record.
    reply.KnowEntries(nullptr);
    ASSERT_EQ(reply.Parse(body.c_str()), 1);
    ASSERT_EQ(reply.GetCount(), kTasks + 1);
    // The limit works out to fewer than 256 bytes per task on average. The message prints sizeof a
    // record for comparison.
    EXPECT_LT(reply.HeldBytes(), size_t{kTasks} * 256) << "a record is " << sizeof(*reply.GetAt(0));

    // Every record reads back as it was filled, whichever was looked at before.
    EXPECT_EQ(reply.GetAt(kTasks)->ID, static_cast<uint32_t>(kTasks - 1));
    EXPECT_EQ(Text(reply.GetAt(8)->Name), "task 7.iso");
    // Record 0 must equal the full task read on its own, so storing it alongside the small tasks
    // drops no element.
    EXPECT_EQ(Describe(*reply.GetAt(0)), ParseAll<List>(Reply(fullTask)).back());
    EXPECT_EQ(Text(reply.GetAt(8)->Name), "task 7.iso");

    // One digest per task, in list order, including the full task.
    const std::vector<typename List::EntryDigest> known = reply.EntryDigests();
    ASSERT_EQ(known.size(), size_t{kTasks} + 1);
    List again;
    // Handing the digests back makes those tasks known to the next Parse of the same body.
    again.KnowEntries(&known);
    ASSERT_EQ(again.Parse(body.c_str()), 1);
    ASSERT_EQ(again.GetCount(), kTasks + 1);
    EXPECT_TRUE(again.IsKnown(kTasks));
    // A known task still counts in GetCount, but GetAt returns no record for it.
    EXPECT_EQ(again.GetAt(kTasks), nullptr);
    // A stored task holds at least one run of one word.
    EXPECT_LE(again.HeldBytes() + size_t{kTasks} * 12, reply.HeldBytes());
}

TEST(TaskListXmlTest, AListReadHoldsItsTasksPackedAndNoRecordForAKnownOne)
{
    // The same check runs for both list kinds, each with its own full task first.
    ExpectAListCostsWhatItsTasksHold<HttpTaskListXml>(kFullHttpTask);
    ExpectAListCostsWhatItsTasksHold<BTTaskListXml>(kFullBTTask);
}

// The records and the task digests a BitTorrent list gives.
template <class Feed> std::vector<std::string> ReadBT(const Feed& feed, BTTaskListXml& reply)
{
    // The first line is what the feed returns. Each task then adds "known" or its record, and each
    // digest adds its raw bytes.
    std::vector<std::string> out{std::to_string(feed(reply))};
    for (int i = 0; i < reply.GetCount(); ++i)
        out.push_back(reply.IsKnown(i) ? "known" : Describe(*reply.GetAt(i)));
    for (const auto& digest : reply.EntryDigests())
        out.push_back(std::string(digest.begin(), digest.end()));
    return out;
}

// A body handed over as it comes, split anywhere (inside a tag, a text, a UTF-8 sequence, a
// reference, a CDATA section, the byte-order mark), reads as it reads whole: the same records and
// the same digest of each task, and the tasks a caller holds are known the same.
TEST(TaskListXmlTest, ABodyInPiecesReadsAsWholeWhereverItIsSplit)
{
    // The body holds a byte-order mark, multibyte UTF-8, an entity, a character reference, a CDATA
    // section with "<", a comment, and a zero byte with text after it. The whole read goes through
    // c_str, so it ends at that zero byte.
    const std::string body =
        "\xEF\xBB\xBF" +
        Reply(std::string(kFullBTTask) +
              "<Task><ID>10</ID><Name>caf\xC3\xA9 \xE6\x97\xA5 &amp;&#x263A;</Name></Task>"
              "<Task><ID>11</ID><Name><![CDATA[a<b]]></Name><!-- c --></Task>") +
        std::string(1, '\0') + "after the zero byte";
    const auto whole = [&](BTTaskListXml& reply) { return reply.Parse(body.c_str()); };
    // Builds a feed that passes the body to the parser in TakeBody calls cut at the given offsets.
    // The cuts are copied into the lambda, so the vector passed in may be a temporary.
    const auto inPieces = [&](std::vector<size_t> cuts) {
        return [&body, cuts](BTTaskListXml& reply) {
            const XmlBody::Feeder feed = [&](HttpBodySink& sink) {
                size_t from = 0;
                for (size_t cut : cuts) {
                    // A false return from TakeBody stops the feeding, and the feeder returns
                    // false.
                    if (!sink.TakeBody(body.data() + from, cut - from))
                        return false;
                    from = cut;
                }
                // The last piece runs to body.size(), past the zero byte. To match the whole read,
                // the pieced read must also end the text at that byte.
                return sink.TakeBody(body.data() + from, body.size() - from);
            };
            return reply.Parse(XmlBody(feed));
        };
    };
    BTTaskListXml first;
    first.KnowEntries(nullptr);
    const std::vector<std::string> expected = ReadBT(whole, first);
    // Seven lines: the return value, three records and three digests.
    ASSERT_EQ(expected.size(), 7u) << "three tasks and their digests";
    const std::vector<BTTaskListXml::EntryDigest> held = first.EntryDigests();
    BTTaskListXml known;
    known.KnowEntries(&held);
    // The same body is read again with every digest held, so its tasks come back as known.
    const std::vector<std::string> expectedKnown = ReadBT(whole, known);
    ASSERT_EQ(expectedKnown[1], "known");

    // Every offset from 1 to size-1, so each piece is a single byte.
    std::vector<size_t> everyByte;
    for (size_t at = 1; at < body.size(); ++at)
        everyByte.push_back(at);
    // Cuts at 0 and at body.size() give an empty first or last piece; every offset between them is
    // tried once.
    for (size_t at = 0; at <= body.size(); ++at) {
        BTTaskListXml reply;
        reply.KnowEntries(nullptr);
        EXPECT_EQ(ReadBT(inPieces({at}), reply), expected) << "cut at " << at;
    }
    BTTaskListXml reply;
    reply.KnowEntries(nullptr);
    EXPECT_EQ(ReadBT(inPieces(everyByte), reply), expected) << "a byte at a time";
    // The same reader, after a pieced read, is given the held digests and must then report the
    // known tasks exactly as the whole read did.
    reply.KnowEntries(&held);
    EXPECT_EQ(ReadBT(inPieces(everyByte), reply), expectedKnown) << "a byte at a time, known";
}

} // namespace
