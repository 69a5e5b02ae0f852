// The one-pass reader of generation 2.0 BitTorrent tasks against the reading of each field by
// its name: on odd tasks (duplicate children, missing, unknown and nested ones, any order, empty
// and non-text contents, entities, cut texts) and on random ones, both give the same records byte
// for byte. A reader with a planted fault shows that the bodies tell the two apart.
#include "TrevloServer/Xml/BTTaskListXml.h"
#include "platform/Utf16.h"
#include "tests/node/ByNameBTTaskListXml.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Wraps task elements in a successful 2.0 task-list reply with an XML declaration.
std::string Reply(const std::string& tasks)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Gathermill><Version>2.0</Version>"
           "<Result>success</Result><Errcode>0</Errcode><Errmsg></Errmsg><Task_List>" +
           tasks + "</Task_List></Gathermill>";
}

// Lets every child of a name overwrite what an earlier one of that name gave: the fault the
// comparison must catch.
struct LastOfNameBTTaskListXml : ByNameBTTaskListXml {
    // Passing true to the by-name base is the one change from the reference reader.
    LastOfNameBTTaskListXml() : ByNameBTTaskListXml(true) {}
};

// Parses the same body with the reader under test and with the by-name reference. It compares
// return value and count, then every byte of every record. Padding and bytes past a text's
// terminator must match too, so the one-pass reader must zero its records the way the reference
// does.
template <class Reader> testing::AssertionResult ReadsAsByName(const std::string& body)
{
    Reader reader;
    ByNameBTTaskListXml reference;
    const int ret = reader.Parse(body.c_str());
    const int expected = reference.Parse(body.c_str());
    if (ret != expected || reader.GetCount() != reference.GetCount())
        return testing::AssertionFailure()
               << "returned " << ret << " with " << reader.GetCount() << " tasks, by name "
               << expected << " with " << reference.GetCount();
    for (int i = 0; i < reader.GetCount(); ++i) {
        // Viewing both records as bytes lets one loop cover every field and padding alike.
        const auto* a = reinterpret_cast<const unsigned char*>(reader.GetAt(i));
        const auto* b = reinterpret_cast<const unsigned char*>(reference.GetAt(i));
        for (size_t at = 0; at < sizeof(tagBTTaskInfo); ++at)
            if (a[at] != b[at])
                return testing::AssertionFailure()
                       << "task " << i << " differs from the reading by name at byte " << at;
    }
    return testing::AssertionSuccess();
}

const tagBTTaskInfo& OnlyTask(const BTTaskListXml& reply)
{
    // A zeroed record returned when the count is not exactly 1, so the checks below fail on values
    // instead of reading past the list.
    static const tagBTTaskInfo kNone{};
    return reply.GetCount() == 1 ? *reply.GetAt(0) : kNone;
}

TEST(BTTaskReadersTest, OddTasksReadAsByName)
{
    struct Case {
        const char* rule;
        std::string task;
        uint32_t id;      // what both readers give
        std::string name; // as UTF-8
    };
    // Every field once, in reverse order with ID last, so neither reader can rely on document
    // order.
    const std::string allReversed =
        "<Task><Label>7</Label><Is_Paused>true</Is_Paused><Time_Left>t</Time_Left>"
        "<Rating>2.5</Rating><Finish_Time>f</Finish_Time><Start_Time>s</Start_Time>"
        "<Announce_Interval>60</Announce_Interval><Peer>2</Peer><Seed>1</Seed>"
        "<UL_Rate>5</UL_Rate><DL_Rate>6</DL_Rate><All_Time_Upload>8</All_Time_Upload>"
        "<All_Time_Download>9</All_Time_Download><Progress>10</Progress>"
        "<Total_Wanted>11</Total_Wanted><Total_Wanted_Done>12</Total_Wanted_Done>"
        "<Size>13</Size><Status>3</Status><Current_Tracker>c</Current_Tracker>"
        "<Name>n</Name><ID>4</ID></Task>";
    const Case cases[] = {
        {"every field in reverse order", allReversed, 4, "n"},
        {"the first of duplicate children counts",
         "<Task><ID>1</ID><Name>a</Name><ID>2</ID><Name>b</Name></Task>", 1, "a"},
        {"a first child without text hides the later ones",
         "<Task><ID/><ID>2</ID><Name><b>x</b></Name><Name>y</Name></Task>", 0, ""},
        {"a first child that begins with a comment counts as without text",
         "<Task><Name><!--c-->x</Name><Name>y</Name><ID>3</ID></Task>", 3, ""},
        {"CDATA is text", "<Task><Name><![CDATA[a<b]]></Name><ID>5</ID></Task>", 5, "a<b"},
        {"entities and character references",
         "<Task><Name>a&amp;b&#x263A;&lt;</Name><ID>&#49;2</ID></Task>", 12, "a&b\u263A<"},
        {"unknown children, names that differ in case or length, nested fields",
         "<Task><id>8</id><IDX>9</IDX><I>1</I><Foo><ID>6</ID></Foo><Name_>z</Name_>"
         "<Task><Name>q</Name></Task></Task>",
         0, ""},
        {"comments, text and instructions between the children",
         "<Task>junk<!--ID--><?ID 5?><ID>7</ID>more<Name a=\"1\">w</Name></Task>", 7, "w"},
        {"empty texts", "<Task><ID></ID><Name></Name><Size></Size><Rating></Rating></Task>", 0, ""},
        {"missing fields", "<Task><Label>3</Label></Task>", 0, ""},
        {"no children", "<Task/>", 0, ""},
        {"a text too long for its field",
         "<Task><Time_Left>" + std::string(300, '9') + "</Time_Left><Name>" +
             std::string(300, 'n') + "</Name></Task>",
         0, std::string(255, 'n')},
        {"numbers that are not numbers",
         "<Task><ID>x</ID><Size>-1</Size><Size>5</Size><Total_Wanted> +12abc</Total_Wanted>"
         "<All_Time_Upload>99999999999999999999</All_Time_Upload><Rating>0x10</Rating>"
         "<Is_Paused>TRUE</Is_Paused><Is_Paused>0</Is_Paused></Task>",
         0, ""},
        {"invalid UTF-8 is stored as an empty text", "<Task><Name>a\xC3(b</Name></Task>", 0, ""},
        {"every field twice, the second set reversed",
         "<Task><ID>1</ID><Name>one</Name>" + allReversed.substr(6), 1, "one"},
    };
    for (const Case& c : cases) {
        const std::string body = Reply(c.task);
        // Byte equality with the reference, then the specific ID and name of each case.
        EXPECT_TRUE(ReadsAsByName<BTTaskListXml>(body)) << c.rule;
        BTTaskListXml reply;
        ASSERT_EQ(reply.Parse(body.c_str()), 1) << c.rule;
        EXPECT_EQ(OnlyTask(reply).ID, c.id) << c.rule;
        EXPECT_EQ(std::string(GetRecordText(OnlyTask(reply).Name).utf8_str()), c.name) << c.rule;
    }
}

TEST(BTTaskReadersTest, ATextCutInsideACharacterCostsOnlyThatText)
{
    // A NAS that cuts a name at a byte count can end it inside a character. The lead byte of
    // such a sequence must not swallow the end tag behind it: the list is read, and only that
    // name, which is no UTF-8, reads as empty.
    const char* const cuts[] = {"\xC3", "\xE3", "\xE3\x81", "\xF0\x9F", "\xF0\x9F\x98"};
    for (const char* cut : cuts) {
        const std::string body = Reply("<Task><ID>1</ID><Name>one</Name></Task>"
                                       "<Task><ID>2</ID><Name>two " +
                                       std::string(cut) +
                                       "</Name><Status>3</Status></Task>"
                                       "<Task><ID>3</ID><Name>three</Name></Task>");
        BTTaskListXml list;
        ASSERT_EQ(list.Parse(body.c_str()), 1) << cut;
        // All three tasks are read despite the broken name in the second.
        ASSERT_EQ(list.GetCount(), 3) << cut;
        EXPECT_EQ(list.GetAt(1)->ID, 2u) << cut;
        // Status after the broken name is still read, so the end tag was not consumed as part of a
        // character.
        EXPECT_EQ(list.GetAt(1)->Status, 3) << cut;
        EXPECT_EQ(GetRecordText(list.GetAt(1)->Name), "") << cut;
        // The next task's name is unaffected.
        EXPECT_EQ(GetRecordText(list.GetAt(2)->Name), "three") << cut;
    }
}

// A list of random tasks: children drawn from the field names and from names close to them, in
// any order and any number, with contents of every kind the readers treat apart.
std::string RandomTasks(std::mt19937& random, int tasks)
{
    // The real field names, near misses that differ in case or length, a nested Task and an
    // unrelated name.
    static const char* const kNames[] = {"ID",
                                         "Name",
                                         "Current_Tracker",
                                         "Status",
                                         "Size",
                                         "Total_Wanted_Done",
                                         "Total_Wanted",
                                         "Progress",
                                         "All_Time_Download",
                                         "All_Time_Upload",
                                         "DL_Rate",
                                         "UL_Rate",
                                         "Seed",
                                         "Peer",
                                         "Announce_Interval",
                                         "Start_Time",
                                         "Finish_Time",
                                         "Rating",
                                         "Time_Left",
                                         "Is_Paused",
                                         "Label",
                                         "id",
                                         "Nam",
                                         "Names",
                                         "Total_Wanted_",
                                         "Task",
                                         "X"};
    // Contents the readers treat differently: empty, numbers in and out of range, floats, boolean
    // spellings, entities, multibyte and invalid UTF-8, CDATA, a leading comment, child elements
    // and whitespace.
    static const char* const kContents[] = {"",
                                            "0",
                                            "1",
                                            "-5",
                                            "42",
                                            " +7x",
                                            "2147483648",
                                            "99999999999999999999",
                                            "-3000000000",
                                            "1e99",
                                            "0.25",
                                            "-1.5e-3",
                                            "TRUE",
                                            "true",
                                            "tRuE",
                                            "yes",
                                            "abc",
                                            "x&amp;y",
                                            "&#x263A;",
                                            "&#56;",
                                            "&lt;b&gt;",
                                            "Caf\xC3\xA9",
                                            "\xF0\x9F\x98\x80",
                                            "a\xC3(",
                                            "<![CDATA[1<2]]>",
                                            "<!--c-->5",
                                            "<i>7</i>",
                                            "<i/>3",
                                            "   "};
    // A text of 300 characters, past the 255 that a name field keeps.
    const std::string longText(300, 'L');
    // Draws uniformly from 0 to n - 1, so n must be at least 1.
    auto pick = [&random](size_t n) {
        return std::uniform_int_distribution<size_t>(0, n - 1)(random);
    };
    std::string out;
    for (int t = 0; t < tasks; ++t) {
        out += "<Task>";
        // Each task gets from 0 to 44 children, so empty tasks and many duplicates both occur.
        const size_t children = pick(45);
        for (size_t c = 0; c < children; ++c) {
            const std::string name = kNames[pick(std::size(kNames))];
            // One in eight children is an empty element, one a comment holding the name, and one
            // the long text. The other five in eight get a random content.
            switch (pick(8)) {
            case 0: out += "<" + name + "/>"; continue;
            case 1: out += "<!--" + name + "-->"; continue;
            case 2: out += "<" + name + ">" + longText + "</" + name + ">"; continue;
            default: break;
            }
            // A quarter of those carry an attribute, which must not change what is read.
            out += "<" + name + (pick(4) == 0 ? " a=\"1\"" : "") + ">" +
                   kContents[pick(std::size(kContents))] + "</" + name + ">";
        }
        out += "</Task>";
    }
    return out;
}

TEST(BTTaskReadersTest, RandomTasksReadAsByName)
{
    // A fixed seed makes the 40 bodies the same on every run, so a failure names a body that can
    // be replayed.
    std::mt19937 random(20240611);
    for (int body = 0; body < 40; ++body)
        EXPECT_TRUE(ReadsAsByName<BTTaskListXml>(Reply(RandomTasks(random, 40))))
            << "body " << body;
}

TEST(BTTaskReadersTest, ThePlantedFaultIsSeen)
{
    // The smallest body that tells first-of-name from last-of-name apart.
    EXPECT_FALSE(
        ReadsAsByName<LastOfNameBTTaskListXml>(Reply("<Task><ID>1</ID><ID>2</ID></Task>")));
    // The same seed as the random test, so these are exactly the bodies the real reader passed.
    std::mt19937 random(20240611);
    int caught = 0;
    for (int body = 0; body < 40; ++body)
        caught += !ReadsAsByName<LastOfNameBTTaskListXml>(Reply(RandomTasks(random, 40)));
    // Every one of the 40 bodies must expose the planted fault, which shows the random bodies are
    // strong enough to catch it.
    EXPECT_EQ(caught, 40);
}

} // namespace
