// What a reply may cost once read: a JSON or XML body of any shape whose tree would take hundreds
// of MiB is read without one, into records no longer than their caps; the stop of the reply's
// NAS ends the reading; a 2.0 list is read straight into its tasks; and each request kind takes a
// reply of its own size.
#include "Common/TaskRecords.h"
#include "TrevloServer/Protocol30/JsonReaders.h"
#include "TrevloServer/Protocol30/JsonStreamReader.h"
#include "TrevloServer/Transport/HttpReplyReader.h"
#include "TrevloServer/Transport/ReplyLimits.h"
#include "TrevloServer/Transport/ReplyParse.h"
#include "TrevloServer/Xml/BTTaskListXml.h"
#include "TrevloServer/Xml/CgiResultXml.h"
#include "tests/transport/TransportTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Repeat(const std::string& piece, size_t times)
{
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

const std::string kXmlHead = "<Gathermill><Version>2.0</Version><Result>success</Result>"
                             "<Errcode>0</Errcode><Errmsg></Errmsg>";

std::string XmlReply(const std::string& inside) { return kXmlHead + inside + "</Gathermill>"; }

// A 2.0 task that its reader fills a record from.
std::string Task(int id)
{
    return "<Task><ID>" + std::to_string(id) + "</ID><Name>task " + std::to_string(id) +
           " - a long enough name to leave the string's own room</Name><Status>4</Status>"
           "<Progress>" +
           std::to_string(id % 100) + "</Progress></Task>";
}

struct CostlyBody {
    const char* shape;
    // Made when its case runs: a table of megabytes would be built at every start of the
    // program, for each of its cases.
    std::string (*body)();
};

void PrintTo(const CostlyBody& c, std::ostream* os) { *os << c.shape; }

// Each of a few MiB, well within every reply's byte limit, and each a tree of hundreds of MiB in
// a reader that built one.
const CostlyBody kCostlyBodies[] = {
    {"JsonLongArrayOfZeros", [] { return "[" + Repeat("0,", size_t{2} << 20) + "0]"; }},
    {"JsonWideObject", [] { return "{" + Repeat("\"a\":0,", size_t{1} << 20) + "\"b\":0}"; }},
    {"JsonDeepArraysSideBySide",
     [] { return "[" + Repeat(std::string(60, '[') + std::string(60, ']') + ",", 20000) + "0]"; }},
    {"JsonEmptyStrings", [] { return "[" + Repeat("\"\",", size_t{1} << 20) + "0]"; }},
};

struct CostlyBodyTest : ::testing::TestWithParam<CostlyBody> {};

} // namespace

TEST_P(CostlyBodyTest, IsReadAsAListWithoutATreeAndKeepsNoMoreThanItsCap)
{
    const std::string list = GetParam().body();
    const std::string body = "{\"result\":\"success\",\"engineList\":" + list + "}";
    CBTSearchEngineArray engines;
    const std::atomic<bool> stop{false};
    // An object in the list's place is read through, and refused as a list of another type.
    EXPECT_EQ(ParseEngineListJson(body, engines, stop), list[0] == '[');
    EXPECT_LE(engines.GetCount(), kMaxJsonEngineCount);
}

INSTANTIATE_TEST_SUITE_P(Shapes, CostlyBodyTest, ::testing::ValuesIn(kCostlyBodies),
                         [](const ::testing::TestParamInfo<CostlyBody>& info) {
                             return info.param.shape;
                         });

TEST(ReplyCost, XmlShapesOfHugeTreesAreReadWithoutOne)
{
    const struct {
        const char* shape;
        std::string body;
        int tasks;
    } cases[] = {
        {"long elements", XmlReply(Repeat("<x a=\"1\" b=\"2\"/>", 300000)), 0},
        {"deep elements side by side",
         XmlReply(Repeat(Repeat("<d>", 100) + Repeat("</d>", 100), 5000)), 0},
        {"text nodes", XmlReply(Repeat("<x>1</x>", 300000)), 0},
        {"a task of many elements",
         XmlReply("<Task_List><Task>" + Repeat("<x/>", 400000) + "</Task></Task_List>"), 1},
    };
    for (const auto& c : cases) {
        BTTaskListXml list;
        EXPECT_EQ(list.Parse(c.body.c_str()), 1) << c.shape;
        EXPECT_EQ(list.GetCount(), c.tasks) << c.shape;
    }
}

TEST(ReplyCost, TheStopOfItsNasEndsTheReadingOfAReply)
{
    trevlo::test::TestOwner owner(80, false);
    const ReplyParseScope scope(owner);
    // Cheap to read but long: only the stop ends its reading early.
    const std::string json = "[" + Repeat("\"" + std::string(1000, 'x') + "\",", 4000) + "0]";
    std::string xmlTasks;
    for (int i = 0; i < 5000; ++i)
        xmlTasks += Task(i);
    const std::string xml = XmlReply("<Task_List>" + xmlTasks + "</Task_List>");
    struct : json30::JsonEvents {
        bool Value(int, std::string_view, const json30::Scalar&) override { return true; }
    } none;
    ASSERT_TRUE(json30::ReadJsonStream(json, none));
    BTTaskListXml read;
    ASSERT_EQ(read.Parse(xml.c_str()), 1);
    ASSERT_EQ(read.GetCount(), 5000);

    owner.stop = true;
    EXPECT_FALSE(json30::ReadJsonStream(json, none));
    BTTaskListXml stoppedList;
    EXPECT_EQ(stoppedList.Parse(xml.c_str()), -1);
    EXPECT_EQ(stoppedList.GetCount(), 0);
}

TEST(ReplyCost, AListIsReadStraightIntoItsTasks)
{
    std::string tasks;
    std::vector<uint32_t> fifty;
    for (int i = 0; i < 50; ++i) {
        tasks += Task(i) + (i % 7 == 0 ? "<Other>between</Other>text " : "");
        fifty.push_back(static_cast<uint32_t>(i));
    }
    const struct {
        std::string body;
        int parsed;
        std::vector<uint32_t> ids;
    } cases[] = {
        // Tasks beside other elements, a second list (not read) and a comment.
        {XmlReply("<!-- c --><Task_List>" + tasks + "</Task_List><Task_List>" + Task(99) +
                  "</Task_List>"),
         1, fifty},
        // A task that is empty, one of attributes.
        {XmlReply("<Task_List><Task/><Task id='3'><ID>3</ID></Task></Task_List>"), 1, {0, 3}},
        // A task nested in another element is no task of the list.
        {XmlReply("<Task_List><Group>" + Task(5) + "</Group>" + Task(6) + "</Task_List>"), 1, {6}},
        // A refused head: the tasks are not read, wherever the head's result comes.
        {"<Gathermill><Result>failure</Result><Task_List>" + Task(1) + "</Task_List></Gathermill>",
         1,
         {}},
        {"<Gathermill><Task_List>" + Task(1) + "</Task_List><Result>failure</Result></Gathermill>",
         1,
         {}},
        // Broken inside a task: the whole reply cannot be read.
        {XmlReply("<Task_List>" + Task(1) + "<Task><ID>2</Name></Task></Task_List>"), -1, {}},
    };
    for (const auto& c : cases) {
        BTTaskListXml list;
        ASSERT_EQ(list.Parse(c.body.c_str()), c.parsed) << c.body;
        std::vector<uint32_t> ids;
        for (int i = 0; i < list.GetCount(); ++i)
            ids.push_back(list.GetAt(i)->ID);
        EXPECT_EQ(ids, c.ids) << c.body;
    }
}

TEST(ReplyCost, EachRequestKindTakesAReplyOfItsOwnSize)
{
    const struct {
        const char* request;
        size_t limit;
    } cases[] = {
        {"GET /cgi-bin/Pelnor/gmReq.cgi?operation=getgmver&ver=3.0 HTTP/1.1\r\n", kShortReplyBytes},
        {"GET /cgi-bin/Pelnor/gmReq.cgi?operation=login&ver=3.0&user=a HTTP/1.1\r\n",
         kShortReplyBytes},
        {"GET /cgi-bin/Pelnor/gmReq.cgi?operation=getServerName&sid=1&ver=3.0 HTTP/1.1\r\n",
         kShortReplyBytes},
        {"GET /cgi-bin/Pelnor/gmReq.cgi?subfun=conf&operation=getConf&sid=1 HTTP/1.1\r\n",
         kSettingsReplyBytes},
        {"GET /cgi-bin/Pelnor/gmReq.cgi?subfun=task&operation=getTaskListEx HTTP/1.1\r\n",
         kMaxNasReplyBytes},
        {"GET /cgi-bin/Pelnor/cfg.cgi?type=getgmver&ver=2.0 HTTP/1.1\r\n", kShortReplyBytes},
        {"GET /cgi-bin/Pelnor/cfg.cgi?type=get&section=System&field=Server%20Name&ver=2.0 "
         "HTTP/1.1\r\n",
         kShortReplyBytes},
        {"POST /cgi-bin/authLogin.cgi HTTP/1.1\r\n", kShortReplyBytes},
        {"GET /cgi-bin/Pelnor/GM_Config_bt.cgi?todo=get&ver=2.0 HTTP/1.1\r\n", kSettingsReplyBytes},
        {"GET /cgi-bin/Pelnor/DL_Config_bt.cgi?todo=get HTTP/1.1\r\n", kSettingsReplyBytes},
        {"GET /cgi-bin/Pelnor/GM_Get_List.cgi?todo=get&ver=2.0 HTTP/1.1\r\n", kMaxNasReplyBytes},
        // A parameter counts only whole: a name that merely ends alike is another request.
        {"GET /cgi-bin/Pelnor/gmReq.cgi?suboperation=login HTTP/1.1\r\n", kMaxNasReplyBytes},
        {"GET /cgi-bin/Pelnor/cfg.cgi?type=getsharelist HTTP/1.1\r\n", kMaxNasReplyBytes},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NasReplyLimit(c.request), c.limit) << c.request;
}
