// The quoted-field task lists of generations 0.0 to 1.0: which lines become tasks, which fields
// each generation carries, the size, rate and amount rules, the computed time left, and bodies
// that are cut, garbled or oversized.
#include "TrevloServer/Node/DLListParser.h"
#include "platform/Utf16.h"
#include "tests/node/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

using trevlo::test::Text;

// Joins every run field by "|", with the numeric id first, so a whole record compares as one
// string. The field order here is the order the expected strings below are written in.
std::string Describe(const tagTaskInfo_Run& r)
{
    return std::to_string(r.nId) + "|" + Text(r.szName) + "|" + Text(r.szStatus) + "|" +
           Text(r.szSize) + "|" + Text(r.szProgress) + "|" + Text(r.szDownloadRate) + "|" +
           Text(r.szUploadRate) + "|" + Text(r.szSeedPeer) + "|" + Text(r.szTimeLeft) + "|" +
           Text(r.szShareRate) + "|" + Text(r.szDht);
}

// Same for a pause record: nine parts, ending with the DHT field that the 0.0 row leaves empty.
std::string Describe(const tagTaskInfo_Pause& r)
{
    return std::to_string(r.nId) + "|" + Text(r.szName) + "|" + Text(r.szSize) + "|" +
           Text(r.szProgress) + "|" + Text(r.szDownloadTotal) + "|" + Text(r.szUploadTotal) + "|" +
           Text(r.szShareTime) + "|" + Text(r.szStartTime) + "|" + Text(r.szDht);
}

// Finish records carry no DHT field, so their line has eight parts: the id and seven fields.
std::string Describe(const tagTaskInfo_Finish& r)
{
    return std::to_string(r.nId) + "|" + Text(r.szName) + "|" + Text(r.szSize) + "|" +
           Text(r.szFinishTime) + "|" + Text(r.szDownloadTotal) + "|" + Text(r.szUploadTotal) +
           "|" + Text(r.szShareTime) + "|" + Text(r.szStartTime);
}

// Every record of the kind, one line each.
std::vector<std::string> Records(const DLListParser& parser, int kind)
{
    std::vector<std::string> out;
    // GetCount(kind) bounds the loop, so a kind with no records gives an empty vector. Every kind
    // other than run or pause is read through GetFinish.
    for (int i = 0; i < parser.GetCount(kind); ++i) {
        if (kind == DLListParser::LIST_RUN)
            out.push_back(Describe(*parser.GetRun(i)));
        else if (kind == DLListParser::LIST_PAUSE)
            out.push_back(Describe(*parser.GetPause(i)));
        else
            out.push_back(Describe(*parser.GetFinish(i)));
    }
    return out;
}

// Parses one whole body as the given generation and list kind. Every row, even an empty or garbled
// body, must make Parse return 1, so bad input shows only in the records that come back.
std::vector<std::string> ParseBody(const char* version, int kind, const std::string& body)
{
    DLListParser parser(version);
    EXPECT_EQ(parser.Parse(DLListParser::TextFromBody(body), kind), 1);
    return Records(parser, kind);
}

// Ten quoted fields of one running task. Generation 1.0 reads all ten and keeps "1:02:03" as sent.
// The 0.0 and 0.5 rows read only the first eight or nine fields and work the time left out
// themselves.
const char kRun10[] = R"("movie.mkv","Downloading","1.5 MB","50","512 KB/s","12 KB/s","3/7",)"
                      R"("1:02:03","0.75","on")";
// The "---" upload total becomes "--- MB" under the amount rule. The 0.0 pause row drops the
// eighth field, the DHT "off".
const char kPause8[] = R"("album","700 MB","20","140 MB","---","3 h","2009/01/02 03:04","off")";
// Seven finish fields. Its size "4.25 GB" already has two decimals, so kFinishAll shows it
// unchanged after id 0.
const char kFinish7[] = R"("done.iso","4.25 GB","2009/05/06 07:08","4.3 GB","1 GB","12 h",)"
                        R"("2009/05/01 00:00")";
const char kFinishAll[] = "0|done.iso|4.25 GB|2009/05/06 07:08|4.3 GB|1 GB|12 h|2009/05/01 00:00";

// One table row: the rule printed on failure, the generation string handed to the parser, the list
// kind, the raw body, and one expected Describe line per record in order.
struct ListCase {
    const char* rule;
    const char* version;
    int kind;
    std::string body;
    std::vector<std::string> expect;
};

// The 1.0 record of kRun10. Only the size changes, from "1.5 MB" to "1.50 MB". Rows below make ids
// 1 and 2 from it by replacing its leading "0".
const std::string kRunAll =
    "0|movie.mkv|Downloading|1.50 MB|50|512 KB/s|12 KB/s|3/7|1:02:03|0.75|on";

TEST(DLListParserTest, ReadsTheTasksTheLinesCarry)
{
    // The time left worked out for 0.0 and 0.5 traces as follows. 1.50 MB at 50 percent leaves
    // 0.75 MB, which is 768 KB. At 512 KB/s that takes 1.5 s, shown as " 0:00:01": whole seconds,
    // with the hours padded to two characters. A rate holding dashes anywhere ("--- x") prints as
    // "--- KB/s" and gives the infinity sign.
    const ListCase cases[] = {
        ListCase{"1.0 run line fills all ten fields",
                 "1.0",
                 DLListParser::LIST_RUN,
                 std::string(kRun10) + "\r\n",
                 {kRunAll}},
        ListCase{"0.0 run line: eight fields and the computed time left",
                 "0.0",
                 DLListParser::LIST_RUN,
                 std::string(kRun10) + "\n",
                 {"0|movie.mkv|Downloading|1.50 MB|50|512 KB/s|12 KB/s|3/7| 0:00:01||"}},
        ListCase{"0.5 run line: nine fields and the computed time left",
                 "0.5",
                 DLListParser::LIST_RUN,
                 std::string(kRun10) + "\n",
                 {"0|movie.mkv|Downloading|1.50 MB|50|512 KB/s|12 KB/s|3/7| 0:00:01|0.75|"}},
        ListCase{"a rate of dashes shows as dashes and an endless time left",
                 "0.0",
                 DLListParser::LIST_RUN,
                 R"("a","Waiting","2 GB","0","---","--- x","0/0","9")"
                 "\n",
                 {"0|a|Waiting|2.00 GB|0|--- KB/s|--- KB/s|0/0|\u221E||"}},
        ListCase{"1.0 keeps the time left the NAS sent, dashes or not",
                 "1.0",
                 DLListParser::LIST_RUN,
                 R"("a","Waiting","2 GB","0","---","0 KB/s","0/0","--","1","off")"
                 "\n",
                 {"0|a|Waiting|2.00 GB|0|--- KB/s|0 KB/s|0/0|--|1|off"}},
        ListCase{"leading line feeds and blank lines are no tasks",
                 "1.0",
                 DLListParser::LIST_RUN,
                 "\n\n" + std::string(kRun10) + "\n\n \r\n" + kRun10 + "\n",
                 {kRunAll, "1" + kRunAll.substr(1)}},
        ListCase{"the last line counts without its line feed",
                 "1.0",
                 DLListParser::LIST_RUN,
                 std::string(kRun10) + "\n" + kRun10,
                 {kRunAll, "1" + kRunAll.substr(1)}},
        ListCase{"a line short of fields keeps the fields it carries and its place",
                 "1.0",
                 DLListParser::LIST_RUN,
                 std::string(kRun10) + "\n\"x\",\"y\"\n" + kRun10 + "\n",
                 {kRunAll, "1|x|y||||||||", "2" + kRunAll.substr(1)}},
        ListCase{"a reply cut inside a quote keeps the cut task's whole fields",
                 "1.0",
                 DLListParser::LIST_RUN,
                 std::string(kRun10) + "\n" + std::string(kRun10).substr(0, 40),
                 {kRunAll, "1|movie.mkv|Downloading|1.50 MB|50||||||"}},
        ListCase{"a line of no quotes at all keeps only its place",
                 "1.0",
                 DLListParser::LIST_RUN,
                 "<html>error</html>\n" + std::string(kRun10) + "\n",
                 {"0||||||||||", "1" + kRunAll.substr(1)}},
        ListCase{"commas and blanks inside quotes belong to the field",
                 "1.0",
                 DLListParser::LIST_FINISH,
                 R"( "a, b ,c" , "1 MB","t","d","u","s","st" )"
                 "\n",
                 {"0|a, b ,c|1.00 MB|t|d|u|s|st"}},
        ListCase{"a quote inside a field shifts the fields but makes no extra task",
                 "1.0",
                 DLListParser::LIST_FINISH,
                 R"("say "hi"","1 MB","t","d","u","s","st")"
                 "\n" +
                     std::string(kFinish7) + "\n",
                 {"0|say ||1 MB|t|d|u|s", "1" + std::string(kFinishAll).substr(1)}},
        ListCase{"pause line of 1.0 with the amount rule",
                 "1.0",
                 DLListParser::LIST_PAUSE,
                 std::string(kPause8) + "\n",
                 {"0|album|700.00 MB|20|140 MB|--- MB|3 h|2009/01/02 03:04|off"}},
        ListCase{"pause line of 0.0 has no DHT",
                 "0.0",
                 DLListParser::LIST_PAUSE,
                 std::string(kPause8) + "\n",
                 {"0|album|700.00 MB|20|140 MB|--- MB|3 h|2009/01/02 03:04|"}},
        ListCase{"finish lines read seven fields in every generation",
                 "7.7",
                 DLListParser::LIST_FINISH,
                 std::string(kFinish7) + "\n",
                 {kFinishAll}},
        ListCase{"an unknown generation reads run lines as positions only",
                 "2.0",
                 DLListParser::LIST_RUN,
                 std::string(kRun10) + "\n" + kRun10 + "\n",
                 {"0||||||||||", "1||||||||||"}},
        ListCase{"an empty body holds no task", "1.0", DLListParser::LIST_RUN, "", {}},
        ListCase{
            "a body of line feeds holds no task", "1.0", DLListParser::LIST_RUN, "\n\n\r\n", {}},
        ListCase{"the text ends at a zero byte",
                 "1.0",
                 DLListParser::LIST_FINISH,
                 std::string(kFinish7) + "\n" + std::string("\0", 1) + kFinish7 + "\n",
                 {kFinishAll}},
        ListCase{"invalid UTF-8 becomes replacement characters",
                 "1.0",
                 DLListParser::LIST_FINISH,
                 "\"a\xff\xc3\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\"\n",
                 {"0|a\uFFFD\uFFFD|1|2|3|4|5|6"}}};
    // Each row is checked on its own and labelled with its rule, so one failing row does not hide
    // the others.
    for (const ListCase& c : cases)
        EXPECT_EQ(ParseBody(c.version, c.kind, c.body), c.expect) << c.rule;
}

// Lines none of which is a task are no list of the NAS's; an empty list, or a list with a task
// beside lines that are none, is one.
TEST(DLListParserTest, TellsLinesWithoutATaskFromAnEmptyList)
{
    // Each row pairs a body, parsed as a 1.0 run list, with whether ReadNoTask must report that no
    // line was a task.
    const struct {
        const char* rule;
        std::string body;
        bool readNoTask;
    } cases[] = {
        {"an empty body", "", false},
        {"line feeds only", "\n\n\r\n", false},
        {"a task", std::string(kRun10) + "\n", false},
        {"a task beside a line short of fields", std::string(kRun10) + "\n\"x\",\"y\"\n", false},
        {"a page of something else", "<html>error</html>\n", true},
        {"every line without its closing quote", "\"a,1 MB,50\n\"b,2 MB,10\n", true},
    };
    for (const auto& c : cases) {
        // A fresh parser per row, so the flag from one body cannot carry over to the next.
        DLListParser parser("1.0");
        parser.Parse(DLListParser::TextFromBody(c.body), DLListParser::LIST_RUN);
        EXPECT_EQ(parser.ReadNoTask(), c.readNoTask) << c.rule;
    }
}

// Turns a UTF-16 rule result back into UTF-8 so it compares with the narrow literals of the table.
std::string Utf8(const std::u16string& s) { return std::string(trevlo::FromUtf16(s).utf8_str()); }

TEST(DLListParserTest, NormalisesSizesRatesAndAmounts)
{
    // Each input goes through all three rules, with one expected output per rule.
    struct RuleCase {
        const char* in;
        const char* size;
        const char* rate;
        const char* total;
    };
    // As the rows show, the size rule prints the leading number with two decimals and keeps the
    // text after it: "2  GB" gives "2.00  GB". A leading blank leaves no number, so " 3 GB" gives
    // "0.00 3 GB". "1,5" and "1e9" are read only up to the comma or the "e". "700MB" passes
    // unchanged. Dashes anywhere give "---" with MB, or with KB/s for rates. Apart from dashes,
    // the rate and total rules return the text unchanged.
    const RuleCase cases[] = {RuleCase{"1.5 MB", "1.50 MB", "1.5 MB", "1.5 MB"},
                              RuleCase{"---", "--- MB", "--- KB/s", "--- MB"},
                              RuleCase{"x --- y", "--- MB", "--- KB/s", "--- MB"},
                              RuleCase{"700MB", "700MB", "700MB", "700MB"},
                              RuleCase{"abc MB", "0.00 MB", "abc MB", "abc MB"},
                              RuleCase{"1,5 GB", "1.00 GB", "1,5 GB", "1,5 GB"},
                              RuleCase{"-2 KB", "-2.00 KB", "-2 KB", "-2 KB"},
                              RuleCase{"1e9 MB", "1.00 MB", "1e9 MB", "1e9 MB"},
                              RuleCase{"2  GB", "2.00  GB", "2  GB", "2  GB"},
                              RuleCase{" 3 GB", "0.00 3 GB", " 3 GB", " 3 GB"},
                              RuleCase{"", "", "", ""}};
    for (const RuleCase& c : cases) {
        // The input is turned into UTF-16 the same way parsed text is before it reaches the rules.
        const std::u16string in = trevlo::ToUtf16(wxString::FromUTF8(c.in));
        EXPECT_EQ(Utf8(DLListParser::SizeRule(in)), c.size) << c.in;
        EXPECT_EQ(Utf8(DLListParser::RateRule(in)), c.rate) << c.in;
        EXPECT_EQ(Utf8(DLListParser::TotalRule(in)), c.total) << c.in;
    }
}

TEST(DLListParserTest, WorksOutTheTimeLeft)
{
    // Each row holds the size, the progress in percent and the download rate put into a run
    // record, and the time-left text expected.
    struct TimeCase {
        const char* size;
        const char* progress;
        const char* rate;
        const char* expect;
    };
    // More digits than a double can hold.
    const std::string hugeSize = std::string(400, '9') + " MB";
    // 360000 MB at 1024 KB/s is 360000 s, so "100:00:00"; ten times that gives infinity. Progress
    // -100 leaves twice the size: 200 MB at 1 MB/s is 200 s, " 0:03:20". 7200 MB at 50.5 percent
    // leaves 3564 MB, which is " 0:59:24". Progress above 100 gives zero, and so does a dashed
    // size. A zero, negative or dashed rate gives infinity.
    const TimeCase cases[] = {TimeCase{"1.50 MB", "50", "512 KB/s", " 0:00:01"},
                              TimeCase{"--- MB", "0", "10 KB/s", " 0:00:00"},
                              TimeCase{"100 MB", "0", "--- KB/s", "\u221E"},
                              TimeCase{"100 MB", "0", "0 KB/s", "\u221E"},
                              TimeCase{"100 MB", "0", "-5 KB/s", "\u221E"},
                              TimeCase{"360000 MB", "0", "1024 KB/s", "100:00:00"},
                              TimeCase{"3600000 MB", "0", "1024 KB/s", "\u221E"},
                              TimeCase{"1e308", "0", "1", " 0:17:04"},
                              TimeCase{hugeSize.c_str(), "0", "1 KB/s", "\u221E"},
                              TimeCase{"9999999999999999999999 MB", "0", "0.000001 KB/s", "\u221E"},
                              TimeCase{"100 MB", "150", "1 KB/s", " 0:00:00"},
                              TimeCase{"100 MB", "-100", "1024 KB/s", " 0:03:20"},
                              TimeCase{"7200 MB", "50.5", "1024 KB/s", " 0:59:24"}};
    for (const TimeCase& c : cases) {
        // Value-initialised, so every field not set below stays empty.
        tagTaskInfo_Run record{};
        SetRecordText(record.szSize, wxString::FromUTF8(c.size));
        SetRecordText(record.szProgress, wxString::FromUTF8(c.progress));
        SetRecordText(record.szDownloadRate, wxString::FromUTF8(c.rate));
        // Preset to "junk" so that each row proves ComputeTimeLeft overwrites the field on every
        // path, including the infinity and zero ones.
        SetRecordText(record.szTimeLeft, "junk");
        DLListParser::ComputeTimeLeft(record);
        EXPECT_EQ(Text(record.szTimeLeft), c.expect)
            << c.size << " / " << c.progress << " / " << c.rate;
    }
}

TEST(DLListParserTest, CutsLongFieldsOnCharacterBoundaries)
{
    // 254 letters and then a character outside the basic plane: its two halves would straddle
    // the last unit of the 256-unit field, so the field ends before it.
    const std::string name = std::string(254, 'n') + "\xF0\x9F\x98\x80" + std::string(5000, 'z');
    // The size field is a hundred thousand nines plus " MB", far past what the field holds. The
    // short fields after it let the last check show that reading went on past both long fields.
    const std::string line =
        "\"" + name + "\",\"" + std::string(100000, '9') + " MB\",\"t\",\"d\",\"u\",\"s\",\"st\"\n";
    DLListParser parser("1.0");
    // The return value is not checked here; the record count asserted below stands in for it.
    parser.Parse(DLListParser::TextFromBody(line), DLListParser::LIST_FINISH);
    ASSERT_EQ(parser.GetFinishCount(), 1);
    const tagTaskInfo_Finish& r = *parser.GetFinish(0);
    EXPECT_EQ(trevlo::Utf16FieldLength(r.szName, 256), 254u);
    // Unit 254 must be the terminating zero, so no half of the pair was written.
    EXPECT_EQ(r.szName[254], 0);
    // The size of a hundred thousand nines is a finite number cut to the field.
    EXPECT_EQ(trevlo::Utf16FieldLength(r.szSize, 256), 255u);
    // These are the leading digits of the largest finite double.
    EXPECT_EQ(Text(r.szSize).substr(0, 4), "1797");
    // The last field arrives intact, so cutting the two long fields shifted no field after them.
    EXPECT_EQ(Text(r.szStartTime), "st");
}

TEST(DLListParserTest, StopsAtTheRecordLimitAndCountsTheRest)
{
    std::string body;
    // Each task line is followed by a blank line: twenty lines holding ten tasks.
    for (int i = 0; i < 10; ++i)
        body += std::string(kFinish7) + "\n\n";
    DLListParser parser("1.0");
    // With a limit of 4, records 0 to 3 are kept, and GetFinish past the end returns nullptr.
    parser.SetRecordLimit(4);
    parser.Parse(DLListParser::TextFromBody(body), DLListParser::LIST_FINISH);
    ASSERT_EQ(parser.GetFinishCount(), 4);
    EXPECT_EQ(parser.GetFinish(3)->nId, 3u);
    EXPECT_EQ(parser.GetFinish(4), nullptr);
    // The task lines past the limit are counted (blank lines are no tasks).
    EXPECT_EQ(parser.GetPastLimit(), 6u);
    // A second Parse on the same parser, of another kind and with one task under the limit, brings
    // the past-limit count back to zero.
    parser.Parse(DLListParser::TextFromBody(std::string(kFinish7)), DLListParser::LIST_PAUSE);
    EXPECT_EQ(parser.GetPastLimit(), 0u) << "each reply counts its own";
}

// A line short of fields keeps its record as far as the line went; the reader says so, and the
// list reader counts such lines and names the first.
TEST(DLListParserTest, LineReadersKeepWhatACutLineCarries)
{
    // One parser collects the records of all three line readers; each reader appends to the list
    // of its own kind.
    DLListParser parser("1.0");
    const std::u16string good = u"\"a\",\"1 MB\",\"t\",\"d\",\"u\",\"s\",\"st\"";
    // The second argument becomes the record id. Finish lines have a fixed seven fields, so no
    // field count is passed.
    EXPECT_EQ(parser.ParseFinishLine(good, 7), DLListParser::LINE_OK);
    // Dropping the closing quote cuts the seventh field. The result is LINE_MALFORMED, yet the
    // record is still stored with id 8 and its first six fields.
    EXPECT_EQ(parser.ParseFinishLine(good.substr(0, good.size() - 1), 8),
              DLListParser::LINE_MALFORMED);
    // The third argument is the number of fields expected: one quoted field is whole when one is
    // asked for and short when two are.
    EXPECT_EQ(parser.ParseRunLine(u"\"a\"", 0, 1), DLListParser::LINE_OK);
    EXPECT_EQ(parser.ParseRunLine(u"\"b\"", 1, 2), DLListParser::LINE_MALFORMED);
    // A count beyond the longest form reads the longest form.
    EXPECT_EQ(parser.ParseRunLine(u"\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\",\"h\",\"i\",\"j\"", 2,
                                  1000),
              DLListParser::LINE_OK);
    // An empty line with a negative field count is reported whole.
    EXPECT_EQ(parser.ParsePauseLine(u"", 0, -3), DLListParser::LINE_OK);
    ASSERT_EQ(parser.GetFinishCount(), 2);
    EXPECT_EQ(parser.GetFinish(0)->nId, 7u);
    // The start time is empty: the field without its closing quote was not taken.
    EXPECT_EQ(Describe(*parser.GetFinish(1)), "8|a|1.00 MB|t|d|u|s|");
    ASSERT_EQ(parser.GetRunCount(), 3);
    // The short run line still became a record, at index 1 in the order the readers were called.
    EXPECT_EQ(Text(parser.GetRun(1)->szName), "b");
    // szDht is the tenth run field, filled here from the line read with a count of 1000.
    EXPECT_EQ(Text(parser.GetRun(2)->szDht), "j");
    // Parse with kind 3 returns 0, unlike the 1 that the list kinds give elsewhere.
    EXPECT_EQ(parser.Parse(u"\"a\"\n", 3), 0);

    // Each body comes with the number of short lines expected and the index of the first one.
    const struct {
        const char* rule;
        std::string body;
        uint32_t malformed, first;
    } lists[] = {
        {"whole lines", std::string(kFinish7) + "\n" + kFinish7, 0, 0},
        {"the second and fourth lines cut",
         std::string(kFinish7) + "\n\"x\"\n\n" + kFinish7 + "\n\"y\",\"1\"\n", 2, 1},
    };
    for (const auto& c : lists) {
        DLListParser list("1.0");
        // A fresh parser per body, so the counts start at zero.
        list.Parse(DLListParser::TextFromBody(c.body), DLListParser::LIST_FINISH);
        EXPECT_EQ(list.GetMalformedLines(), c.malformed) << c.rule;
        EXPECT_EQ(list.GetFirstMalformed(), c.first) << c.rule;
    }
}

TEST(DLListParserTest, NumbersIgnoreTheProcessLocale)
{
    // Numeric locales whose decimal separator is a comma. The spelling of a locale name differs
    // between systems, so several are tried.
    const char* const commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    const char* chosen = nullptr;
    for (const char* name : commaLocales)
        if (std::setlocale(LC_NUMERIC, name)) {
            chosen = name;
            break;
        }
    // Without such a locale the test is skipped, not passed unchecked.
    if (!chosen)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    const std::vector<std::string> records =
        ParseBody("0.0", DLListParser::LIST_RUN, std::string(kRun10) + "\n");
    // Set back to "C" before the comparison, so the process-wide locale does not stay changed for
    // the tests that run after this one.
    std::setlocale(LC_NUMERIC, "C");
    // This is the same record as the 0.0 row of the first test: a decimal comma in the process
    // must change neither the "1.50" size nor the one-second time left.
    EXPECT_EQ(records, std::vector<std::string>{
                           "0|movie.mkv|Downloading|1.50 MB|50|512 KB/s|12 KB/s|3/7| 0:00:01||"});
}

} // namespace
