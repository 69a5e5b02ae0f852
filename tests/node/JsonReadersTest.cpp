// The protocol 3.0 reply readers: the value rules (as the readers apply them to a record), the
// task list reader, the fields a hostile reply could overrun, texts into fields, and a list stored
// beside the reading it was last stored from. The list scheme and the other readers have files of
// their own (JsonListReadersTest.cpp, JsonSettingsAndDetailReadersTest.cpp).
#include "tests/node/JsonReadersTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace trevlo::test::json_readers;

// ---------------------------------------------------------------------------------------------
// Value rules, through the task list reader. Each case reads one task into a record that was
// filled beforehand (status 9, type FTP), so "leaves the field unchanged" shows.

struct FieldCase {
    const char* members; // the task object's members
    std::function<double(const tagBTTaskInfo&)> field;
    double expected;
};

double StatusOf(const tagBTTaskInfo& t) { return t.Status; }
double QueueOf(const tagBTTaskInfo& t) { return t.queuePosition; }
double RatingOf(const tagBTTaskInfo& t) { return t.Rating; }
double TypeOf(const tagBTTaskInfo& t) { return t.type; }
double SizeOf(const tagBTTaskInfo& t) { return static_cast<double>(t.Size); }
double DlRateOf(const tagBTTaskInfo& t) { return t.DL_Rate; }
double PausedOf(const tagBTTaskInfo& t) { return t.Is_Paused; }
double IdOf(const tagBTTaskInfo& t) { return t.ID; }

const FieldCase kFieldCases[] = {
    // A JSON real is never a status, even 2.0; a string gives its leading integer.
    {R"("status": 2.0)", StatusOf, 9},
    {R"("status": 2)", StatusOf, 2},
    {R"("status": "2")", StatusOf, 2},
    {R"("status": " -3x")", StatusOf, -3},
    {R"("status": true)", StatusOf, 9},
    {"", StatusOf, 9},
    // The position: a string under the right name, else the misspelt member as integer.
    {R"("queuePosition": "3")", QueueOf, 3},
    {R"("queuePosition": 3, "queuePosision": 7)", QueueOf, 7},
    {R"("queuePosition": 3)", QueueOf, 0},
    {R"("queuePosision": 7.9)", QueueOf, 7},
    {R"("queuePosision": "7")", QueueOf, 0},
    {R"("queuePosition": "3", "queuePosision": 7)", QueueOf, 3},
    // Rating: -1 means unrated; text by its leading number whatever the locale says.
    {R"("rating": -1)", RatingOf, 0},
    {R"("rating": "-1")", RatingOf, 0},
    {R"("rating": "4.5")", RatingOf, 4.5},
    {R"("rating": "1,5")", RatingOf, 1},
    {R"("rating": 4.5)", RatingOf, 4.5},
    {R"("rating": "x")", RatingOf, 0},
    {R"("rating": [4])", RatingOf, 0},
    {R"("rating": "1e300")", RatingOf, 3.4028234663852886e38},
    // Type: only the three known words change it.
    {R"("type": "magnet")", TypeOf, TASK_TYPE_FTP},
    {R"("type": 1)", TypeOf, TASK_TYPE_FTP},
    {R"("type": "http")", TypeOf, TASK_TYPE_HTTP},
    {R"("type": "bt")", TypeOf, TASK_TYPE_BT},
    // Size is text-only, 64-bit.
    {R"("size": "123456789012")", SizeOf, 123456789012.0},
    {R"("size": 5)", SizeOf, 0},
    // number-or-text, with a number out of range clamped.
    {R"("dlRate": "  42kB")", DlRateOf, 42},
    {R"("dlRate": 12)", DlRateOf, 12},
    {R"("dlRate": 12.7)", DlRateOf, 12},
    {R"("dlRate": [1])", DlRateOf, 0},
    {R"("dlRate": {})", DlRateOf, 0},
    {R"("dlRate": null)", DlRateOf, 0},
    {R"("dlRate": 1e12)", DlRateOf, INT_MAX},
    {R"("dlRate": "-99999999999")", DlRateOf, INT_MIN},
    {"", DlRateOf, 0},
    {R"("isPaused": "1")", PausedOf, 1},
    {R"("isPaused": 7)", PausedOf, 1},
    {R"("isPaused": "no")", PausedOf, 0},
    {R"("id": "17")", IdOf, 17},
    {R"("id": 18)", IdOf, 18},
};

TEST_F(JsonReadersTest, TaskFieldsFollowTheirValueRules)
{
    for (const FieldCase& c : kFieldCases) {
        tasks.SetBTCount(BT_LIST_ALL, 1);
        tasks.EditBTTask(0, BT_LIST_ALL, [](tagBTTaskInfo& task) {
            std::memset(&task, 0, sizeof(task));
            task.Status = 9;
            task.type = TASK_TYPE_FTP;
        });
        ASSERT_TRUE(ParseTaskListJson(lock, std::string(R"({"taskList":[{)") + c.members + "}]}",
                                      tasks, BT_LIST_ALL, stop));
        EXPECT_EQ(c.field(*Task(tasks, 0, BT_LIST_ALL)), c.expected) << c.members;
    }
}

TEST_F(JsonReadersTest, TaskListFillsTheChosenList)
{
    tasks.SetBTCount(BT_LIST_DOWNLOADING, 5);
    tasks.EditBTTask(0, BT_LIST_DOWNLOADING,
                     [](tagBTTaskInfo& t) { SetRecordText(t.Current_Tracker, "udp://old"); });
    const std::string reply = (R"({"result":"success","total":"2","pauseAllTime":"120",
      "taskList":[
        {"id":"41","status":"4","ulRate":"1024","dlRate":20480,"rating":"3.5",
         "size":"7340032000","progress":"37","isPaused":"0","queuePosition":"2",
         "name":"ubuntu.iso","finishTime":"","user":"admin","type":"bt"},
        {"id":42,"status":5,"dlRate":"0","progress":100,"isPaused":1,"queuePosision":1,
         "name":"\u00e9t\u00e9 \ud83c\udf1e.mkv","finishTime":"2011-03-04 05:06:07",
         "user":"guest","type":"http"}]})");
    ASSERT_TRUE(ParseTaskListJson(lock, reply, tasks, BT_LIST_DOWNLOADING, stop));

    EXPECT_EQ(tasks.pauseAllTime, 120);
    ASSERT_EQ(tasks.GetBTCount(BT_LIST_DOWNLOADING), 2);
    EXPECT_EQ(tasks.GetBTFileInfoCount(), 0) << "only list 0 has file lists";
    const auto held_a = Task(tasks, 0, BT_LIST_DOWNLOADING);
    const tagBTTaskInfo& a = *held_a;
    EXPECT_EQ(a.ID, 41u);
    EXPECT_EQ(a.Status, 4);
    EXPECT_EQ(a.UL_Rate, 1024);
    EXPECT_EQ(a.DL_Rate, 20480);
    EXPECT_FLOAT_EQ(a.Rating, 3.5f);
    EXPECT_EQ(a.Size, 7340032000u);
    EXPECT_EQ(a.Progress, 37);
    EXPECT_EQ(a.Is_Paused, 0);
    EXPECT_EQ(a.queuePosition, 2);
    EXPECT_EQ(Str(a.Name), "ubuntu.iso");
    EXPECT_EQ(Str(a.user), "admin");
    EXPECT_EQ(a.type, TASK_TYPE_BT);
    EXPECT_EQ(Str(a.Current_Tracker), "");
    const auto held_b = Task(tasks, 1, BT_LIST_DOWNLOADING);
    const tagBTTaskInfo& b = *held_b;
    EXPECT_EQ(b.ID, 42u);
    EXPECT_EQ(b.Status, 5);
    EXPECT_EQ(b.Is_Paused, 1);
    EXPECT_EQ(b.queuePosition, 1);
    EXPECT_EQ(Str(b.Name), "\xC3\xA9t\xC3\xA9 \xF0\x9F\x8C\x9E.mkv");
    EXPECT_EQ(Str(b.Finish_Time), "2011-03-04 05:06:07");
    EXPECT_EQ(b.type, TASK_TYPE_HTTP);

    ASSERT_TRUE(ParseTaskListJson(lock, reply, tasks, BT_LIST_ALL, stop));
    EXPECT_EQ(tasks.GetBTFileInfoCount(), 2);
    EXPECT_FALSE(ParseTaskListJson(lock, reply, tasks, 6, stop));
}

TEST_F(JsonReadersTest, LongTextsAreCutInsideTheirFields)
{
    // 255 units fit a 256-unit field; a pair that would straddle the end is left out whole.
    const std::string name = std::string(254, 'a') + "\xF0\x9F\x8C\x9E";
    ASSERT_TRUE(ParseTaskListJson(lock,
                                  R"({"taskList":[{"name":")" + name + R"(","finishTime":")" +
                                      std::string(40, '9') + R"(","user":"u"}]})",
                                  tasks, BT_LIST_ALL, stop));
    const auto held = Task(tasks, 0, BT_LIST_ALL);
    const tagBTTaskInfo& t = *held;
    EXPECT_EQ(Str(t.Name), std::string(254, 'a'));
    EXPECT_EQ(t.Name[255], 0);
    EXPECT_EQ(Str(t.Finish_Time), std::string(19, '9'));
    EXPECT_EQ(Str(t.user), "u");
}

// ---------------------------------------------------------------------------------------------
// Texts into fields: plain ASCII takes a shorter way, which must give the same units.

json30::Scalar TextScalar(std::string_view text)
{
    json30::Scalar v;
    v.kind = json30::Scalar::Kind::String;
    v.text = text;
    return v;
}

TEST(JsonTextFields, PlainTextGivesTheUnitsOfTheGeneralWay)
{
    using Kind = json30::Scalar::Kind;
    json30::Scalar twelve, yes, null, array;
    twelve.kind = Kind::Int;
    twelve.integer = 12;
    yes.kind = Kind::Bool;
    yes.boolean = true;
    null.kind = Kind::Null;
    array.kind = Kind::Array;
    const std::string texts[] = {"",
                                 "ubuntu.iso",
                                 std::string(7, 'x'),
                                 std::string(8, 'y'),
                                 std::string(20, 'z'),
                                 std::string("a\0b", 3),
                                 "abc\x7F",
                                 "\xC3\xA9t\xC3\xA9",
                                 "1234567\xF0\x9F\x8C\x9E",
                                 "\xFF\xFE bad"};
    std::vector<json30::Scalar> cases = {twelve, yes, null, array};
    for (const std::string& text : texts)
        cases.push_back(TextScalar(text));
    for (const json30::Scalar& v : cases) {
        char16_t fast[8], general[8];
        std::memset(fast, 0xAB, sizeof fast);
        std::memset(general, 0xCD, sizeof general);
        json30::SetText(fast, v);
        SetRecordText(general, json30::Text(v));
        EXPECT_EQ(std::memcmp(fast, general, sizeof fast), 0) << std::string(v.text);
    }
    char16_t field[4];
    std::memset(field, 0xAB, sizeof field);
    json30::SetText(field, json30::Scalar());
    EXPECT_TRUE(IsZero(field));
}

// ---------------------------------------------------------------------------------------------
// Storing a list beside the reading it was last stored from: only the elements that changed are
// written, and the list must hold exactly what writing every element gives.

Json::Value RandomTask(std::mt19937& random)
{
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    if (pick(12) == 0)
        return pick(2) ? Json::Value(5) : Json::Value(Json::nullValue);
    Json::Value task(Json::objectValue);
    if (pick(4))
        task["id"] = pick(2) ? Json::Value(100 + pick(5)) : Json::Value(std::to_string(pick(5)));
    switch (pick(4)) {
    case 0: task["status"] = pick(6); break;
    case 1: task["status"] = std::to_string(pick(6)); break;
    case 2: task["status"] = 2.0; break;
    default: break; // no status: the record keeps its own
    }
    if (pick(3))
        task["dlRate"] = pick(3) * 1000;
    if (pick(3))
        task["progress"] = std::to_string(pick(3) * 50);
    if (pick(4))
        task["rating"] = pick(2) ? Json::Value(-1) : Json::Value("4.5");
    static const char* const kNames[] = {"a.iso", "b.iso", "\xC3\xA9t\xC3\xA9.mkv", ""};
    if (pick(5))
        task["name"] = pick(10) == 0 ? std::string(300, 'n') : std::string(kNames[pick(4)]);
    if (pick(3))
        task["user"] = pick(2) ? "admin" : "guest";
    if (pick(3))
        task["finishTime"] = pick(2) ? "" : "2011-03-04 05:06:07";
    static const char* const kTypes[] = {"bt", "http", "ftp", "magnet"};
    if (pick(4))
        task["type"] = kTypes[pick(4)];
    if (pick(3))
        task["isPaused"] = pick(2);
    if (pick(3))
        task["queuePosition"] = std::to_string(pick(3));
    return task;
}

TEST_F(JsonReadersTest, StoringBesideThePreviousReadingWritesWhatEveryElementWrites)
{
    server::CTaskInfoArray whole;
    std::mt19937 random(20261214);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::vector<Json::Value> nas(6);
    for (Json::Value& task : nas)
        task = RandomTask(random);
    // Two readings in turn, as the worker keeps them: the one read into keeps its buffers.
    TaskListReading readings[2];
    const TaskListReading* previous = nullptr;
    uint64_t storedAt = 0;
    for (int round = 0; round < 400; ++round) {
        const int type = round % 50 < 25 ? BT_LIST_ALL : BT_LIST_PAUSED;
        for (int i = 0; i < 1 + pick(3); ++i)
            if (!nas.empty())
                nas[static_cast<size_t>(pick(static_cast<int>(nas.size())))] = RandomTask(random);
        // A task that moves changes one value or two, as a busy NAS's tasks do.
        for (Json::Value& task : nas) {
            if (!task.isObject() || pick(3))
                continue;
            static const char* const kMoving[] = {"progress", "dlRate", "status", "name", "rating"};
            const char* member = kMoving[pick(5)];
            if (pick(4) == 0)
                task.removeMember(member);
            else
                task[member] = std::string(member) == "name" ? Json::Value("moved") : pick(90) + 1;
        }
        if (pick(6) == 0)
            nas.resize(static_cast<size_t>(pick(9)));
        for (Json::Value& task : nas)
            if (task.isNull() && pick(2))
                task = RandomTask(random);
        Json::Value document(Json::objectValue);
        document["pauseAllTime"] = pick(3);
        Json::Value& list = document["taskList"] = Json::Value(Json::arrayValue);
        for (const Json::Value& task : nas)
            list.append(task);

        TaskListReading& reading = readings[round % 2];
        ASSERT_TRUE(ReadTaskListJson(BodyOf(document), type, stop, reading));
        // As the worker gives it: only while the list holds what that reading stored.
        const bool stands =
            previous && previous->listType == type && tasks.GetBTChangeCount(type) == storedAt;
        ASSERT_TRUE(StoreTaskList(reading, tasks, stands ? previous : nullptr));
        ASSERT_TRUE(StoreTaskList(reading, whole));
        storedAt = tasks.GetBTChangeCount(type);
        previous = &reading;

        ASSERT_EQ(tasks.GetBTCount(type), whole.GetBTCount(type)) << "round " << round;
        ASSERT_EQ(tasks.GetBTFileInfoCount(), whole.GetBTFileInfoCount()) << "round " << round;
        ASSERT_EQ(tasks.pauseAllTime, whole.pauseAllTime) << "round " << round;
        for (int i = 0; i < tasks.GetBTCount(type); ++i)
            ASSERT_EQ(std::memcmp(Task(tasks, i, type).get(), Task(whole, i, type).get(),
                                  sizeof(tagBTTaskInfo)),
                      0)
                << "round " << round << ", task " << i;

        // The same reply read again writes nothing, so the state record stands.
        if (pick(8) == 0) {
            TaskListReading& again = readings[(round + 1) % 2];
            ASSERT_TRUE(ReadTaskListJson(BodyOf(document), type, stop, again));
            const uint64_t stored = tasks.GetChangeCount();
            ASSERT_TRUE(StoreTaskList(again, tasks, previous));
            EXPECT_EQ(tasks.GetChangeCount(), stored) << "round " << round;
            previous = &again;
            ++round;
        }
        // Another request edits the list meanwhile (both copies alike): the reading kept no
        // longer describes it.
        if (pick(7) == 0) {
            const int status = pick(9), index = pick(2);
            for (server::CTaskInfoArray* t : {&tasks, &whole})
                t->EditBTTask(index, type, [&](tagBTTaskInfo& r) { r.Status = status; });
        }
    }
}
} // namespace
