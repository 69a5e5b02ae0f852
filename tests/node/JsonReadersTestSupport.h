#pragma once
// What the tests of the protocol 3.0 reply readers share: a copy of a task record, a reply's
// document and body by jsoncpp, a record's text field as UTF-8, whether a record is all zero, and
// the fixture that holds a node's lock, stop flag and task lists.
#include "TrevloServer/Protocol30/JsonReaders.h"
#include "TrevloServer/Protocol30/JsonValueRules.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace trevlo::test::json_readers {

// A copy of a task record of the list (the lists hand out copies only); null outside.
inline std::unique_ptr<tagBTTaskInfo> Task(const server::CTaskInfoArray& tasks, int index, int type)
{
    auto task = std::make_unique<tagBTTaskInfo>();
    return tasks.GetBTTask(index, type, *task) ? std::move(task) : nullptr;
}

// A reply's document, by jsoncpp, for the cases that change a reply before it is written.
inline Json::Value Doc(const std::string& text)
{
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value document;
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &document, &errors)) << text;
    return document;
}

// A document written as the body a NAS would send, for the readers that take the body.
inline std::string BodyOf(const Json::Value& document)
{
    return Json::writeString(Json::StreamWriterBuilder(), document);
}

template <size_t N> std::string Str(const char16_t (&field)[N])
{
    return std::string(GetRecordText(field).utf8_str());
}

template <class T> bool IsZero(const T& record)
{
    static const T zero{};
    if constexpr (kIsPlainRecord<T>)
        return std::memcmp(&record, &zero, sizeof(T)) == 0;
    else
        return record == zero;
}

struct JsonReadersTest : ::testing::Test {
    std::recursive_mutex lock;
    std::atomic<bool> stop{false};
    server::CTaskInfoArray tasks;
};

} // namespace trevlo::test::json_readers
