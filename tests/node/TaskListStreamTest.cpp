// The task list reply read as it streams past (ReadTaskListReply) against jsoncpp, the reader it
// replaced: wherever the new reader takes a body, jsoncpp must accept it too, and the lists
// stored must be those that the values of jsoncpp's document give. The plain replies a NAS
// writes, and the odd ones jsoncpp took, must be taken.
#include "TrevloServer/Protocol30/JsonReaders.h"
#include "TrevloServer/Protocol30/JsonStreamReader.h"
#include "TrevloServer/Protocol30/TrevloFunction.h"
#include "tests/support/JsoncppReference.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

std::atomic<bool> g_running{false};

// The values of jsoncpp's document written again in the plainest form: every text's bytes as
// they are (only quotes, backslashes and zeros escaped), every number in a form that keeps its
// type. Read by the new reader, it gives what jsoncpp's values give.
void WritePlain(const Json::Value& v, std::string& out)
{
    switch (v.type()) {
    case Json::nullValue: out += "null"; break;
    case Json::booleanValue: out += v.asBool() ? "true" : "false"; break;
    case Json::intValue: out += std::to_string(v.asInt64()); break;
    case Json::uintValue: out += std::to_string(v.asUInt64()); break;
    case Json::realValue: {
        char number[40];
        std::snprintf(number, sizeof number, "%.17e", v.asDouble());
        out += number;
        break;
    }
    case Json::stringValue: {
        const char* begin = nullptr;
        const char* end = nullptr;
        v.getString(&begin, &end);
        out += '"';
        for (const char* p = begin; p != end; ++p) {
            if (*p == '"' || *p == '\\')
                out += '\\';
            if (*p == '\0')
                out += "\\u0000";
            else
                out += *p;
        }
        out += '"';
        break;
    }
    case Json::arrayValue:
        out += '[';
        for (Json::ArrayIndex i = 0; i < v.size(); ++i) {
            if (i)
                out += ',';
            WritePlain(v[i], out);
        }
        out += ']';
        break;
    case Json::objectValue: {
        out += '{';
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first)
                out += ',';
            first = false;
            WritePlain(Json::Value(it.name()), out);
            out += ':';
            WritePlain(*it, out);
        }
        out += '}';
        break;
    }
    }
}

// jsoncpp's way: its reply check on its document, then the document's values read. False when
// jsoncpp refuses the body or the check refuses it.
bool ReadByDocument(const std::string& body, int listType, TaskListReading& out)
{
    Json::Value document;
    if (!trevlo::test::ParseByJsoncpp(body, document) || !document.isObject() ||
        !document.isMember("result") || !document["result"].isString() ||
        document["result"].asString() != "success")
        return false;
    std::string plain;
    WritePlain(document, plain);
    if (!ReadTaskListJson(plain, listType, g_running, out))
        out = TaskListReading();
    return true;
}

bool Stream(std::string_view body, int listType, const std::atomic<bool>& stop,
            TaskListReading& out)
{
    json30::ReplyVerdict verdict;
    return ReadTaskListReply(body, listType, stop, out, verdict);
}

// Lists as a poll leaves them before the reading is stored: a few records with values of their
// own, so that fields a reading leaves alone show.
void Prefill(server::CTaskInfoArray& tasks)
{
    for (int type = 0; type < kBTListTypeCount; ++type) {
        tasks.SetBTCount(type, 3);
        for (int i = 0; i < 3; ++i)
            tasks.EditBTTask(i, type, [&](tagBTTaskInfo& t) {
                t.ID = static_cast<uint32_t>(70 + i);
                t.Status = 9;
                t.type = TASK_TYPE_FTP;
                SetRecordText(t.Name, "before");
            });
    }
    tasks.pauseAllTime = 77;
}

// Both readings, stored into lists alike, leave them alike.
::testing::AssertionResult SameStore(const TaskListReading& pulled, const TaskListReading& read)
{
    if (pulled.listType != read.listType || pulled.count != read.count ||
        pulled.pauseAllTime != read.pauseAllTime || pulled.stopped != read.stopped)
        return ::testing::AssertionFailure()
               << "readings differ: list " << pulled.listType << "/" << read.listType << ", count "
               << pulled.count << "/" << read.count << ", pauseAllTime " << pulled.pauseAllTime
               << "/" << read.pauseAllTime;
    server::CTaskInfoArray a, b;
    Prefill(a);
    Prefill(b);
    if (StoreTaskList(pulled, a) != StoreTaskList(read, b))
        return ::testing::AssertionFailure() << "one store failed";
    if (a.pauseAllTime != b.pauseAllTime || a.GetBTFileInfoCount() != b.GetBTFileInfoCount())
        return ::testing::AssertionFailure() << "pauseAllTime or file lists differ";
    auto one = std::make_unique<tagBTTaskInfo>(), other = std::make_unique<tagBTTaskInfo>();
    for (int type = 0; type < kBTListTypeCount; ++type) {
        if (a.GetBTCount(type) != b.GetBTCount(type))
            return ::testing::AssertionFailure() << "list " << type << " has another length";
        for (int i = 0; i < a.GetBTCount(type); ++i) {
            a.GetBTTask(i, type, *one);
            b.GetBTTask(i, type, *other);
            if (std::memcmp(one.get(), other.get(), sizeof(tagBTTaskInfo)) != 0)
                return ::testing::AssertionFailure() << "list " << type << ", task " << i;
        }
    }
    return ::testing::AssertionSuccess();
}

enum class Pull { Taken, Left, Refused };

// Checks the promise for one body and every kind of list number; whether the new reader took
// it.
bool CheckBody(const std::string& body)
{
    bool taken = false;
    for (int listType : {int(BT_LIST_ALL), int(BT_LIST_ACTIVE), kBTListTypeCount, -1}) {
        // The reading read into keeps its buffers from another reply, as the worker's do.
        TaskListReading pulled;
        Stream(R"({"result":"success","taskList":[{"id":1,"name":"old"},{},{}]})", listType,
               g_running, pulled);
        taken = Stream(body, listType, g_running, pulled);
        TaskListReading read;
        const bool accepted = ReadByDocument(body, listType, read);
        if (taken) {
            EXPECT_TRUE(accepted) << "the new reader took a body jsoncpp refuses: " << body;
            EXPECT_TRUE(SameStore(pulled, read)) << "list " << listType << ": " << body;
        }
    }
    return taken;
}

struct BodyCase {
    const char* body;
    Pull pull;
};

const BodyCase kBodies[] = {
    // The plain replies, with every value rule.
    {R"({"result":"success","total":"2","pauseAllTime":"120","taskList":[
        {"id":"41","status":"4","ulRate":"1024","dlRate":20480,"rating":"3.5",
         "size":"7340032000","progress":"37","isPaused":"0","queuePosition":"2",
         "name":"ubuntu.iso","finishTime":"","user":"admin","type":"bt"},
        {"id":42,"status":5,"dlRate":"0","progress":100,"isPaused":1,"queuePosision":1,
         "name":"x","finishTime":"2011-03-04 05:06:07","user":"guest","type":"http"}]})",
     Pull::Taken},
    {R"({"result":"success","taskList":[]})", Pull::Taken},
    {R"({"result":"success"})", Pull::Taken},
    {R"({"result":"success","taskList":null,"pauseAllTime":7})", Pull::Taken},
    {R"({"result":"success","taskList":{"id":1},"pauseAllTime":"9"})", Pull::Taken},
    {R"({"result":"success","taskList":"none"})", Pull::Taken},
    {" \r\n\t{ \"result\" : \"success\" , \"taskList\" : [ { \"id\" : 1 } , null ] } \n",
     Pull::Taken},
    // Elements of every shape; members of every type.
    {R"({"result":"success","taskList":[null,7,"x",[1],true,{},{"id":null}]})", Pull::Taken},
    {R"({"result":"success","taskList":[{"status":2.0,"type":"magnet","rating":-1,
        "dlRate":1e12,"ulRate":-99999999999,"size":5,"progress":12.7,"isPaused":true,
        "queuePosition":3,"queuePosision":7.9,"name":12,"user":true,"finishTime":[],
        "id":{"a":[1,{"b":2}]}}]})",
     Pull::Taken},
    {R"({"result":"success","taskList":[{"status":"2","rating":"1e300","name":-0.5,
        "user":1.5e-7,"finishTime":false,"queuePosition":"3","queuePosision":7}]})",
     Pull::Taken},
    // Numbers at the edges of jsoncpp's integer kinds.
    {R"({"result":"success","taskList":[{"id":9223372036854775807,"dlRate":9223372036854775808,
        "ulRate":18446744073709551615,"name":-9223372036854775808,"user":-0,"progress":-1,
        "size":0,"rating":0.1,"finishTime":18446744073709551615}]})",
     Pull::Taken},
    {R"({"result":"success","taskList":[{"rating":2.5E+2,"name":1e-3,"user":0.0,
        "finishTime":-0.0,"dlRate":123.456e-2,"id":1E2}]})",
     Pull::Taken},
    // Numbers jsoncpp makes reals of, or whose conversion it decides itself: left to it.
    {R"({"result":"success","taskList":[{"id":18446744073709551616}]})", Pull::Left},
    {R"({"result":"success","taskList":[{"id":-9223372036854775809}]})", Pull::Left},
    {R"({"result":"success","taskList":[{"rating":1e400}]})", Pull::Left},
    {R"({"result":"success","taskList":[{"rating":1e-400}]})", Pull::Left},
    {R"({"result":"success","taskList":[{"rating":2.2250738585072014e-309}]})", Pull::Left},
    // Not JSON as RFC 8259 writes it: left, whether jsoncpp takes it or not.
    {R"({"result":"success","taskList":[{"id":01}]})", Pull::Left},
    {R"({"result":"success","taskList":[{"id":1.}]})", Pull::Left},
    {R"({"result":"success","taskList":[{"id":.5}]})", Pull::Left},
    {R"({"result":"success","taskList":[{"id":+1}]})", Pull::Left},
    {R"({"result":"success","taskList":[{"id":1e}]})", Pull::Left},
    {R"({"result":"success","taskList":[{"id":-}]})", Pull::Left},
    {R"({"result":"success","taskList":[{"id":1},]})", Pull::Left},
    {R"({"result":"success","taskList":[{"id":1,}]})", Pull::Left},
    {R"({"result":"success","taskList":[{"":1,}]})", Pull::Left},
    {R"({"result":"success","taskList":[,]})", Pull::Left},
    {R"({"result":"success",})", Pull::Left},
    {R"({"result":"success" /* c */})", Pull::Left},
    {"{\"result\":\"success\" // c\n}", Pull::Left},
    {R"({"result":'success'})", Pull::Left},
    {R"({"result":"success"} trailing)", Pull::Left},
    {R"({"result":"success"}})", Pull::Left},
    {"\xEF\xBB\xBF{\"result\":\"success\"}", Pull::Left},
    {R"({"result":"success","taskList":[{"id":NaN}]})", Pull::Left},
    {R"({"result":"success","taskList":[{"id":Infinity}]})", Pull::Left},
    {R"({"result":"success","taskList":[{"id":tru}]})", Pull::Left},
    {R"({"result":"success","taskList":[{"id" 1}]})", Pull::Left},
    {R"({"result":"success","taskList":[{1:1}]})", Pull::Left},
    {R"({"result":"success","taskList":[{"id":1})", Pull::Left},
    {R"({"result":"success","taskList":[{"id":1}])", Pull::Left},
    {R"({"result":"success","taskList":[{"name":"open)", Pull::Left},
    {"{\"result\":\"success\"\f}", Pull::Left},
    {R"([{"result":"success"}])", Pull::Left},
    {R"("success")", Pull::Left},
    {"", Pull::Left},
    // The reply check: only the string "success" passes, the last of several counts.
    {R"({"result":"failure","taskList":[{"id":1}]})", Pull::Left},
    {R"({"taskList":[{"id":1}]})", Pull::Left},
    {R"({"result":1,"taskList":[]})", Pull::Left},
    {R"({"result":"success ","taskList":[]})", Pull::Left},
    {R"({"result":"success","result":"failure"})", Pull::Left},
    {R"({"result":"failure","result":"success","taskList":[{"id":3}]})", Pull::Taken},
    {R"({"result":"succ\u0065ss","taskList":[{"id":3}]})", Pull::Taken},
    {R"({"res\u0075lt":"success","task\u004cist":[{"\u0069d":3}]})", Pull::Taken},
    // A member given twice counts with its last value, the list as much as a field.
    {R"({"result":"success","taskList":[{"id":1},{"id":2}],"taskList":[{"id":3}]})", Pull::Taken},
    {R"({"result":"success","taskList":[{"id":1},{"id":2}],"taskList":7})", Pull::Taken},
    {R"({"result":"success","taskList":[{"id":1}],"taskList":null})", Pull::Taken},
    {R"({"result":"success","taskList":[{"id":1,"id":"2","name":"a","name":{}}]})", Pull::Taken},
    {R"({"result":"success","pauseAllTime":1,"pauseAllTime":"5"})", Pull::Taken},
    // Escapes and \u sequences, surrogate pairs and the odd ones jsoncpp takes all the same.
    {R"({"result":"success","taskList":[{"name":"a\"b\\c\/d\be\ff\ng\rh\ti"}]})", Pull::Taken},
    {R"({"result":"success","taskList":[{"name":"\u00e9t\u00E9 \ud83c\udf1e.mkv"}]})", Pull::Taken},
    {R"({"result":"success","taskList":[{"name":"a","user":"\udc00x"}]})", Pull::Taken},
    // A high surrogate followed by an escape that is no low one: jsoncpp made a character of
    // the two, RapidJSON refuses the reply.
    {R"({"result":"success","taskList":[{"name":"\ud800\u0041"}]})", Pull::Refused},
    {R"({"result":"success","taskList":[{"name":"a\u0000b","user":"\u007f\u0080\u07ff\u0800"}]})",
     Pull::Taken},
    {R"({"result":"success","taskList":[{"name":"\ud83c"}]})", Pull::Left},
    {R"({"result":"success","taskList":[{"name":"\ud83cabcdef"}]})", Pull::Left},
    {R"({"result":"success","taskList":[{"name":"\u12"}]})", Pull::Left},
    {R"({"result":"success","taskList":[{"name":"\u12g4"}]})", Pull::Left},
    {R"({"result":"success","taskList":[{"name":"\x41"}]})", Pull::Left},
    {R"({"result":"success","taskList":[{"name":"\)", Pull::Left},
    // Bytes jsoncpp keeps as they are: control characters, broken UTF-8.
    {"{\"result\":\"success\",\"taskList\":[{\"name\":\"a\tb\nc\x01\",\"user\":\"\xFF\xFE\"}]}",
     Pull::Taken},
    {"{\"result\":\"success\",\"taskList\":[{\"name\":\"\xC3\xA9t\xC3\xA9\"}]}", Pull::Taken},
    {"{\"result\":\"success\",\"taskList\":[{\"name\":\"", Pull::Left},
};

TEST(TaskListStream, GivesWhatJsoncppsDocumentGives)
{
    // Left: jsoncpp's to judge (CheckBody holds the reader to it where it takes the body).
    for (const BodyCase& c : kBodies) {
        const bool taken = CheckBody(c.body);
        if (c.pull != Pull::Left)
            EXPECT_EQ(taken, c.pull == Pull::Taken) << c.body;
    }

    // A long text, a text ending inside a character, a zero byte that ends the body.
    const std::string longName(600, 'n');
    EXPECT_TRUE(CheckBody(R"({"result":"success","taskList":[{"name":")" + longName +
                          R"(","user":"1234567890123456789012345678901\u00e9"}]})"));
    const std::string zero(1, '\0');
    EXPECT_TRUE(CheckBody(R"({"result":"success","taskList":[{"id":1}]})" + zero + "garbage"));
    EXPECT_FALSE(CheckBody(R"({"result":"success","taskList":[{"name":"a)" + zero + "b\"}]}"));
}

TEST(TaskListStream, NestingBeyondTheLimitIsRefused)
{
    for (int depth : {1, 10, json30::kStackLimit - 3, json30::kStackLimit - 2, 63, 64, 65, 2000}) {
        const std::string nested = std::string(static_cast<size_t>(depth), '[') + "1" +
                                   std::string(static_cast<size_t>(depth), ']');
        const std::string body =
            R"({"result":"success","x":)" + nested + R"(,"taskList":[{"id":)" + nested + "}]}";
        // The root holds the member, the list holds the element that holds the id.
        const bool taken = CheckBody(body);
        EXPECT_EQ(taken, depth + 3 < json30::kStackLimit) << depth;
    }
}

TEST(TaskListStream, ListsPastTheCapKeepTheirFirstElementsAndCountTheRest)
{
    std::string body = R"({"result":"success","taskList":[)";
    for (int i = 0; i < kMaxJsonTaskCount + 5; ++i)
        body += (i ? ",{\"id\":" : "{\"id\":") + std::to_string(i) + "}";
    body += "]}";
    TaskListReading pulled, read;
    ASSERT_TRUE(Stream(body, BT_LIST_ALL, g_running, pulled));
    ASSERT_TRUE(ReadByDocument(body, BT_LIST_ALL, read));
    EXPECT_EQ(pulled.count, kMaxJsonTaskCount);
    EXPECT_TRUE(SameStore(pulled, read));
    // Both ways count the elements past the cap, so that the clients can be told.
    EXPECT_EQ(pulled.pastLimit, 5u);
    EXPECT_EQ(read.pastLimit, 5u);
}

TEST(TaskListStream, AStopOnTheWayFailsTheReading)
{
    std::atomic<bool> stopped{true};
    TaskListReading pulled;
    EXPECT_FALSE(
        Stream(R"({"result":"success","taskList":[{"id":1}]})", BT_LIST_ALL, stopped, pulled));
    EXPECT_TRUE(Stream(R"({"result":"success","taskList":[]})", BT_LIST_ALL, stopped, pulled))
        << "an empty list has nothing to stop";
}

// ---------------------------------------------------------------------------------------------
// Random replies: well-formed ones as a NAS writes them (which the new reader must take), with
// blanks, escapes, numbers of every kind and members in any order, and the same broken by a cut,
// a changed byte or an inserted one (which it may take only where jsoncpp agrees).

class RandomReply {
public:
    explicit RandomReply(uint32_t seed) : m_random(seed) {}

    int Pick(int n) { return static_cast<int>(m_random() % static_cast<unsigned>(n)); }

    // success: whether the reply check passes it.
    std::string Body(bool& success)
    {
        std::vector<std::string> members;
        success = Pick(20) != 0;
        members.push_back(Quote("result") + ":" + Quote(success ? "success" : "failure"));
        if (Pick(3))
            members.push_back(Quote("total") + ":" + Number());
        if (Pick(3))
            members.push_back(Quote("pauseAllTime") + ":" + Value(1));
        if (Pick(10))
            members.push_back(Quote("taskList") + ":" + (Pick(12) ? List() : Value(1)));
        if (Pick(4))
            members.push_back(Quote("extra") + ":" + Value(1));
        if (Pick(8) == 0)
            members.push_back(members[static_cast<size_t>(Pick(static_cast<int>(members.size())))]);
        std::shuffle(members.begin(), members.end(), m_random);
        return Blank() + Object(members) + Blank();
    }

    // A cut, a changed byte or an inserted one, from bytes that matter to JSON.
    std::string Broken(std::string body)
    {
        static const char kBytes[] = "{}[]\",:\\u0123456789abcdefEe.+-ntf \t\r\n/*'\x01\xFF";
        const size_t at =
            body.empty() ? 0 : static_cast<size_t>(Pick(static_cast<int>(body.size())));
        const char byte = kBytes[Pick(static_cast<int>(sizeof kBytes - 1))];
        switch (Pick(3)) {
        case 0: body.resize(at); break;
        case 1:
            if (!body.empty())
                body[at] = byte;
            break;
        default: body.insert(at, 1, byte); break;
        }
        return body;
    }

private:
    std::string Blank()
    {
        static const char* const kBlanks[] = {"", "", "", " ", "\n", "\t", "\r\n  "};
        return kBlanks[Pick(7)];
    }

    std::string Object(const std::vector<std::string>& members)
    {
        std::string out = "{" + Blank();
        for (size_t i = 0; i < members.size(); ++i)
            out += (i ? "," + Blank() : std::string()) + members[i] + Blank();
        return out + "}";
    }

    std::string Quote(const std::string& text)
    {
        // Now and then an ASCII character written as an escape, as some encoders do.
        std::string out = "\"";
        for (char c : text)
            if (Pick(20) == 0 && static_cast<unsigned char>(c) < 0x80) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        return out + "\"";
    }

    std::string Text()
    {
        static const char* const kPieces[] = {"a",
                                              "ubuntu",
                                              ".iso",
                                              " ",
                                              "\\\"",
                                              "\\\\",
                                              "\\/",
                                              "\\n",
                                              "\\t",
                                              "\\b",
                                              "\\u00e9",
                                              "\\u20ac",
                                              "\\ud83c\\udf1e",
                                              "\\u0000",
                                              "\\udc00",
                                              "\xC3\xA9",
                                              "\xFF",
                                              "\x01",
                                              "2011-03-04 05:06:07",
                                              "-1",
                                              "4.5",
                                              "  42kB",
                                              "1e300"};
        std::string out = "\"";
        const int pieces = Pick(12) == 0 ? 80 : Pick(5);
        for (int i = 0; i < pieces; ++i)
            out += kPieces[Pick(static_cast<int>(std::size(kPieces)))];
        return out + "\"";
    }

    std::string Number()
    {
        static const char* const kNumbers[] = {"0",
                                               "7",
                                               "-3",
                                               "2.0",
                                               "12.7",
                                               "-0",
                                               "-0.0",
                                               "1e12",
                                               "1E2",
                                               "2.5e-3",
                                               "4.5",
                                               "-1",
                                               "100",
                                               "0.1",
                                               "1.5E+2",
                                               "3.4028234663852886e38",
                                               "9223372036854775807",
                                               "9223372036854775808",
                                               "-9223372036854775808",
                                               "18446744073709551615",
                                               "2147483647",
                                               "2147483648",
                                               "-2147483649"};
        return kNumbers[Pick(static_cast<int>(std::size(kNumbers)))];
    }

    std::string Value(int depth)
    {
        switch (Pick(depth > 4 ? 5 : 8)) {
        case 0:
        case 1: return Number();
        case 2:
        case 3: return Text();
        case 4: {
            static const char* const kWords[] = {"true", "false", "null"};
            return kWords[Pick(3)];
        }
        case 5: {
            std::string out = "[" + Blank();
            for (int i = 0, n = Pick(3); i < n; ++i)
                out += (i ? "," : "") + Value(depth + 1) + Blank();
            return out + "]";
        }
        default: {
            std::vector<std::string> members;
            for (int i = 0, n = Pick(3); i < n; ++i)
                members.push_back(Quote(Pick(2) ? "k" : "id") + ":" + Value(depth + 1));
            return Object(members);
        }
        }
    }

    std::string Task()
    {
        static const char* const kMembers[] = {
            "id",   "status",     "ulRate",   "dlRate",        "rating",
            "size", "progress",   "isPaused", "queuePosition", "queuePosision",
            "name", "finishTime", "user",     "type",          "other"};
        std::vector<std::string> members;
        for (const char* name : kMembers)
            if (Pick(4)) {
                std::string value;
                if (std::string(name) == "type" && Pick(2)) {
                    static const char* const kTypes[] = {"bt", "http", "ftp", "magnet"};
                    value = Quote(kTypes[Pick(4)]);
                } else {
                    value = Value(3);
                }
                members.push_back(Quote(name) + ":" + Blank() + value);
            }
        if (Pick(6) == 0 && !members.empty())
            members.push_back(members[static_cast<size_t>(Pick(static_cast<int>(members.size())))]);
        std::shuffle(members.begin(), members.end(), m_random);
        return Object(members);
    }

    std::string List()
    {
        std::string out = "[" + Blank();
        for (int i = 0, n = Pick(9); i < n; ++i)
            out += (i ? "," + Blank() : std::string()) + (Pick(10) ? Task() : Value(2));
        return out + Blank() + "]";
    }

    std::mt19937 m_random;
};

TEST(TaskListStream, RandomRepliesGiveWhatJsoncppsDocumentGives)
{
    RandomReply random(20261214);
    int broken = 0, brokenTaken = 0;
    for (int round = 0; round < 1200; ++round) {
        bool success = false;
        const std::string body = random.Body(success);
        // A well-formed reply is refused only when the check refuses it.
        EXPECT_EQ(CheckBody(body), success) << body;
        const std::string bad = random.Broken(body);
        ++broken;
        brokenTaken += CheckBody(bad);
        if (HasFailure())
            break;
    }
    // Some changes leave a body well formed (a blank for a blank, a digit for a digit).
    EXPECT_GT(brokenTaken, 0);
    EXPECT_LT(brokenTaken, broken);
}

} // namespace
