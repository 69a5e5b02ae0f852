// A 3.0 reply read where it lies: a body that came in blocks is read in them, with no copy of it
// joined, and reads as the whole body would, wherever the pieces are cut.
#include "TrevloServer/Protocol30/FunctionNodeBaseV30.h"
#include "TrevloServer/Protocol30/JsonStreamReader.h"
#include "TrevloServer/Protocol30/TaskCommands.h"
#include "TrevloServer/Records/NodeResult.h"
#include "TrevloServer/Transport/HttpReplyReader.h"
#include "TrevloServer/Transport/ReplyBody.h"
#include "TrevloServer/Transport/ReplyBudget.h"
#include "tests/fakenas/FakeNas.h"
#include "tests/transport/TransportTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Every value and end the reader handed on, in words.
class Recorded : public json30::JsonEvents {
public:
    std::vector<std::string> events;
    bool Value(int depth, std::string_view key, const json30::Scalar& v) override
    {
        events.push_back(std::to_string(depth) + " " + std::string(key) + " " +
                         std::to_string(static_cast<int>(v.kind)) + " " +
                         json30::ReplyText(v, "-"));
        return true;
    }
    bool End(int depth) override
    {
        events.push_back("end " + std::to_string(depth));
        return true;
    }
};

struct Reading {
    bool read = false;
    std::vector<std::string> events;
    bool operator==(const Reading&) const = default;
};

Reading Read(BodyPieces body)
{
    Recorded recorded;
    Reading r;
    r.read = json30::ReadJsonStream(body, recorded);
    r.events = std::move(recorded.events);
    return r;
}

TEST(JsonReplyPieces, ABodyInPiecesReadsAsTheWholeBodyWhereverItIsCut)
{
    const std::string bodies[] = {
        "\xEF\xBB\xBF{\"result\":\"success\",\"n\":-12.5e1,\"big\":18446744073709551615}",
        R"({"a":"x\u00e9\ud83c\udf1e\udc00y","b":[true,false,null,{}],"c":"")"
        "\"}",
        "{\"raw\":\"tab\there\x01\",/* note */\"k\":\"\xC3\xA9\"} trailing",
        std::string("{\"a\":1") + '\0' + "}",
        std::string("{\"a\":1}") + '\0' + "garbage",
        "{\"a\":[1,2",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        const Reading whole = Read(body);
        for (size_t cut = 0; cut <= body.size(); ++cut) {
            const std::string_view pieces[] = {std::string_view(body).substr(0, cut),
                                               std::string_view(body).substr(cut)};
            EXPECT_EQ(Read(BodyPieces(pieces, 2)), whole) << "cut at " << cut;
        }
        // One byte a piece, with empty pieces between them.
        std::vector<std::string_view> bytes;
        for (size_t i = 0; i < body.size(); ++i) {
            bytes.push_back(std::string_view(body).substr(i, 1));
            bytes.emplace_back();
        }
        EXPECT_EQ(Read(BodyPieces(bytes.data(), bytes.size())), whole) << "byte by byte";
    }
}

// A short body lies inside its string, which moves with the body: what it reads moves along.
TEST(JsonReplyPieces, ABodyMovedOnReadsAsItCame)
{
    const std::string text = R"({"a":"b"})";
    ReplyBody body(text);
    ReplyBody moved(std::move(body));
    ReplyBody assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.Size(), text.size());
    EXPECT_EQ(Read(assigned.Pieces()), Read(text));
    EXPECT_EQ(std::move(assigned).Join(), text);
}

// The largest text of a reply and how many texts came.
class Texts : public json30::JsonEvents {
public:
    size_t count = 0;
    std::string last;
    // What the replies' budget held when the reader met the reply's root.
    size_t heldAtRoot = 0;
    bool Value(int depth, std::string_view, const json30::Scalar& v) override
    {
        if (depth == 0)
            heldAtRoot = SharedReplyBudget().Held();
        if (v.IsString()) {
            ++count;
            last.assign(v.text);
        }
        return true;
    }
};

// A reply of several MiB comes in blocks and is read in them: while its reader reads it, the
// budget holds the body that is read (a body joined into one string first was held nowhere while
// read, and was copied whole), and nothing more than its blocks is held at any time.
TEST(JsonReplyPieces, ALargeReplyIsReadInTheBlocksTheBudgetHolds)
{
    trevlo::fakenas::FakeNas nas;
    ASSERT_TRUE(nas.Start());
    trevlo::test::TestOwner owner(nas.Port(), false);
    CFunctionNodeBaseV30 node(owner);
    node.SetSessionId("s1");

    constexpr size_t kTexts = 6000;
    std::string body = R"({"result":"success","data":[)";
    for (size_t i = 0; i < kTexts; ++i)
        body += (i ? ",\"" : "\"") + std::string(1000, 'a' + i % 26) + std::to_string(i) + "\"";
    body += "]}";
    ASSERT_GT(body.size(), 4 * HttpReplyReader::kBodyBlockBytes);
    nas.ForceReply(trevlo::fakenas::FakeReply::Json(body));

    ASSERT_EQ(SharedReplyBudget().Held(), 0u);
    SharedReplyBudget().TakePeak();
    GeneralTaskCommand command(&node, "getTaskInfo", "bt", 1);
    Texts texts;
    command.ReadReplyInto(&texts);
    ASSERT_TRUE(command.Execute());
    EXPECT_EQ(texts.count, kTexts + 1); // "success" and the list's texts
    EXPECT_EQ(texts.last, std::string(1000, 'a' + (kTexts - 1) % 26) + std::to_string(kTexts - 1));
    EXPECT_GE(texts.heldAtRoot, body.size());
    EXPECT_LE(SharedReplyBudget().TakePeak(), body.size() + 2 * HttpReplyReader::kBodyBlockBytes);
    EXPECT_EQ(SharedReplyBudget().Held(), 0u);
}

} // namespace
