// The reader of the 3.0 replies as they stream past: what a reply's shape can cost it. A text is
// cut at the reader's buffer while it is read, whatever its length and its escapes, and still
// fills its record field as the whole text would; a number too long for a double is refused, one
// whose digits only lengthen it is read; the stop of the reply's NAS ends the reading.
#include "TrevloServer/Protocol30/JsonStreamReader.h"
#include "TrevloServer/Protocol30/JsonReaders.h"
#include "TrevloServer/Transport/ReplyParse.h"
#include "tests/transport/TransportTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

namespace {

std::string Times(const std::string& piece, size_t times)
{
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The longest text and the number of values the reader handed on.
class Longest : public json30::JsonEvents {
public:
    size_t longest = 0;
    int values = 0;
    bool Value(int, std::string_view, const json30::Scalar& v) override
    {
        longest = std::max(longest, v.text.size());
        ++values;
        return true;
    }
};

std::string NameOf(const std::string& body)
{
    std::recursive_mutex lock;
    const std::atomic<bool> running{false};
    server::CTaskInfoArray tasks;
    EXPECT_TRUE(ParseTaskListJson(lock, body, tasks, BT_LIST_ALL, running));
    auto task = std::make_unique<tagBTTaskInfo>();
    EXPECT_TRUE(tasks.GetBTTask(0, BT_LIST_ALL, *task));
    return std::string(GetRecordText(task->Name).utf8_str());
}

std::string ListWithName(const std::string& escapedName)
{
    return R"({"result":"success","taskList":[{"id":1,"name":")" + escapedName + R"("}]})";
}

// Four MiB stand for the 60 MiB a reply may hold: the reader's cost does not depend on the length.
constexpr size_t kLong = size_t{4} << 20;

TEST(JsonStreamReader, ALongTextIsCutWhileReadAndFillsItsFieldAsTheWholeTextWould)
{
    struct Case {
        const char* what;
        std::string piece; // one character, as the NAS writes it
    };
    const Case cases[] = {
        {"lone low surrogates", "\\udc00"},
        {"escaped accents", "\\u00e9"},
        {"surrogate pairs", "\\ud83c\\udf1e"},
        {"plain ASCII", "a"},
        {"raw UTF-8", "\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string body = ListWithName(Times(c.piece, kLong / c.piece.size()));
        Longest events;
        const unsigned long cutBefore = json30::JsonTextsCut();
        ASSERT_TRUE(json30::ReadJsonStream(body, events));
        EXPECT_LE(events.longest, json30::kMaxJsonTextBytes) << "a text larger than the buffer";
        EXPECT_EQ(json30::JsonTextsCut(), cutBefore + 1);
        // A name of 300 characters, which the reader keeps whole, fills the field alike.
        EXPECT_EQ(NameOf(body), NameOf(ListWithName(Times(c.piece, 300))));
    }
}

TEST(JsonStreamReader, ANumberTooLongForADoubleIsRefusedAndLongDigitsOfItsFractionAreRead)
{
    Longest events;
    for (const std::string& number :
         {Times("9", kLong), "-" + Times("1", kLong), "1e" + Times("9", kLong)})
        EXPECT_FALSE(json30::ReadJsonStream(R"({"id":)" + number + "}", events))
            << number.substr(0, 20);
    // Digits past a double's precision, or a value below its range: read, as 0 or the value.
    for (const std::string& number :
         {"0." + Times("0", kLong) + "1", "1." + Times("5", kLong), "1e-" + Times("9", kLong)}) {
        events.values = 0;
        EXPECT_TRUE(json30::ReadJsonStream(R"({"id":)" + number + "}", events))
            << number.substr(0, 20);
        EXPECT_EQ(events.values, 2);
    }
}

TEST(JsonStreamReader, TheStopOfItsNasEndsTheReading)
{
    trevlo::test::TestOwner owner(80, false);
    const ReplyParseScope scope(owner);
    // Long but cheap to read: only the stop ends it early.
    const std::string body = "[" + Times("[0],", 100000) + "0]";
    // One value can be the whole reply: a text, a number's digits.
    const std::string text = "[\"" + Times("x", kLong) + "\"]";
    const std::string digits = "[0." + Times("0", kLong) + "1]";
    Longest events;
    for (const std::string* b : {&body, &text, &digits})
        ASSERT_TRUE(json30::ReadJsonStream(*b, events));
    owner.stop = true;
    for (const std::string* b : {&body, &text, &digits})
        EXPECT_FALSE(json30::ReadJsonStream(*b, events)) << b->substr(0, 10);
}

TEST(JsonStreamReader, TheVerdictOfAReplyFollowsTheRulesOfItsMembers)
{
    struct Case {
        const char* body;
        bool object, success;
        int errCode;
    };
    const Case cases[] = {
        {R"({"result":"success"})", true, true, 0},
        {R"({"result":"fail","errCode":903})", true, false, 903},
        {R"({"result":"fail","errCode":"907"})", true, false, 907},
        {R"({"result":"fail","errCode":" 907"})", true, false, 907},
        {R"({"result":"fail","errCode":"907x"})", true, false, 0},
        {R"({"result":"fail","errCode":907.0})", true, false, 0},
        {R"({"result":"fail","errCode":true})", true, false, 1},
        {R"({"result":"fail","errCode":4294967296})", true, false, 0},
        {R"({"result":"success","result":"fail"})", true, false, 0},
        {R"({"a":{"result":"success","errCode":903}})", true, false, 0},
        {R"([{"result":"success"}])", false, false, 0},
        {"<html>", false, false, 0},
    };
    for (const Case& c : cases) {
        json30::ReplyVerdict verdict;
        EXPECT_EQ(json30::ReadReplyVerdict(c.body, verdict), c.object) << c.body;
        EXPECT_EQ(verdict.object, c.object) << c.body;
        EXPECT_EQ(verdict.success, c.success) << c.body;
        EXPECT_EQ(verdict.errCode, c.errCode) << c.body;
    }
}

} // namespace
