// The state record's writer and reader side by side: every list item kind, filled at random
// through the shared field tables, is read back to the very same fields, and neither side
// reaches past the bytes it was given.
#include "Common/Server.h"
#include "Common/ServerRecordTags.h"
#include "Common/ServerStateDecoder.h"
#include "Common/ServerStateEncoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

using namespace state_record;

namespace {

// Fills every field a table names: numbers at random, texts of a random length (some of them
// empty, some beyond plain ASCII), the rest of a text field zero as the records keep it.
struct RandomFill {
    std::mt19937& rng;
    template <class T>
    requires std::is_arithmetic_v<T>
    bool operator()(uint32_t, T& value) const
    {
        value = static_cast<T>(rng());
        return true;
    }
    template <size_t N> bool operator()(uint32_t, char16_t (&text)[N]) const
    {
        static const char16_t kUnits[] = u"abcXYZ 09/._-\u00e9\u4e2d\u00df";
        const size_t length = rng() % std::min<size_t>(N, 60);
        for (size_t i = 0; i < N; ++i)
            text[i] = i < length ? kUnits[rng() % (std::size(kUnits) - 1)] : 0;
        return true;
    }
};

template <class Emit> std::vector<uint8_t> Encode(Emit&& emit)
{
    SizeSink size;
    EXPECT_TRUE(emit(size));
    std::vector<uint8_t> bytes(size.Size());
    uint8_t* pos = bytes.data();
    size_t remaining = bytes.size();
    WriteSink sink(pos, remaining);
    EXPECT_TRUE(emit(sink));
    EXPECT_EQ(remaining, 0u);
    return bytes;
}

// One item kind: its record type, how to fill it, write it and read it.
template <class Record, class Fill, class Emit, class Read>
void CheckItemKind(const char* name, uint32_t itemKey, Fill&& fill, Emit&& emit, Read&& read)
{
    SCOPED_TRACE(name);
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        auto record = std::make_unique<Record>();
        fill(rng, *record);
        const std::vector<uint8_t> bytes =
            Encode([&](auto& sink) { return emit(sink, itemKey, *record); });

        auto back = std::make_unique<Record>();
        const uint8_t* pos = bytes.data();
        uint32_t remaining = static_cast<uint32_t>(bytes.size());
        ASSERT_EQ(read(itemKey, pos, remaining, *back), 1);
        EXPECT_EQ(remaining, 0u);
        EXPECT_EQ(Encode([&](auto& sink) { return emit(sink, itemKey, *back); }), bytes)
            << "round " << round;

        // Any shorter run of the same bytes is refused by the reader and by the writer.
        const uint32_t cut = static_cast<uint32_t>(rng() % bytes.size());
        std::vector<uint8_t> shortBytes(bytes.begin(), bytes.begin() + cut);
        pos = shortBytes.data();
        remaining = cut;
        auto partial = std::make_unique<Record>();
        EXPECT_EQ(read(itemKey, pos, remaining, *partial), 0) << "cut at " << cut;
        std::vector<uint8_t> room(cut);
        uint8_t* out = room.data();
        size_t left = cut;
        WriteSink sink(out, left);
        EXPECT_FALSE(emit(sink, itemKey, *record)) << "cut at " << cut;
    }
}

template <class Table> auto FillBy(Table table)
{
    return [table](std::mt19937& rng, auto& record) { table(RandomFill{rng}, 0u, record); };
}

} // namespace

TEST(ServerStateCoding, EveryItemKindIsReadBackAsItWasWrittenAndNeverPastItsBytes)
{
    CheckItemKind<tagTaskInfo_Run>(
        "run", SRI_RUN + 3, FillBy(RunTaskFields),
        [](auto& s, uint32_t k, const tagTaskInfo_Run& r) { return EmitRun(s, k, r); },
        ReadRunTaskInfo);
    CheckItemKind<tagTaskInfo_Pause>(
        "pause", SRI_PAUSE, FillBy(PauseTaskFields),
        [](auto& s, uint32_t k, const tagTaskInfo_Pause& r) { return EmitPause(s, k, r); },
        ReadPauseTaskInfo);
    CheckItemKind<tagTaskInfo_Finish>(
        "finish", SRI_FINISH + 1, FillBy(FinishTaskFields),
        [](auto& s, uint32_t k, const tagTaskInfo_Finish& r) { return EmitFinish(s, k, r); },
        ReadFinishTaskInfo);
    CheckItemKind<tagHttpTaskInfo>(
        "http", SRI_HTTP, FillBy(HttpTaskFields),
        [](auto& s, uint32_t k, const tagHttpTaskInfo& r) { return EmitHttp(s, k, r); },
        ReadHttpTaskInfo);
    CheckItemKind<tagBTTaskInfo>(
        "bt", SRI_BT_ALL, FillBy(BTTaskFields),
        [](auto& s, uint32_t k, const tagBTTaskInfo& r) { return EmitBT(s, k, r); },
        ReadBTTaskInfo);
    CheckItemKind<tagFileInfo>(
        "file", SRI_BT_FILE, FillBy(BTFileFields),
        [](auto& s, uint32_t k, const tagFileInfo& r) { return EmitFile(s, k, r); },
        ReadBTFileList);
    CheckItemKind<tagRSSUser_Title>(
        "feed", SRI_RSS_TITLE,
        [](std::mt19937& rng, tagRSSUser_Title& feed) {
            RSSTitleFields(RandomFill{rng}, 0u, feed);
            feed.nItemCount = rng() % 4;
            feed.reserved = 0;
            for (uint32_t j = 0; j < feed.nItemCount; ++j)
                RSSItemFields(RandomFill{rng}, 0u, feed.Items[j]);
        },
        [](auto& s, uint32_t k, const tagRSSUser_Title& r) { return EmitRSSTitle(s, k, r); },
        ReadRSSUserTitle);
}

// The counts of a cut list come after a record's lists, only when a list was cut: a reader takes
// them when they are there, passes over fields it does not know after them, and reads a record
// without them (as every older server sends) as whole lists.
TEST(ServerStateCoding, TheCountsOfACutListAreReadOnlyWhenTheyArePresent)
{
    const struct {
        bool counts;
        uint32_t held, shown;
        bool unknownAfter;
        uint32_t readHeld, readShown;
    } cases[] = {
        {false, 0, 0, false, 0, 0},
        {true, 100000, 32768, false, 100000, 32768},
        {true, 100000, 32768, true, 100000, 32768},
        {false, 0, 0, true, 0, 0},
        {true, 7, 7, false, 0, 0}, // not cut: nothing to say
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.held) + (c.unknownAfter ? " +unknown" : ""));
        const uint8_t v1Block[96] = {};
        const std::vector<uint8_t> record = Encode([&](auto& s) {
            return Txt(s, SRT_NAME, std::u16string(u"nas")) &&
                   Txt(s, SRT_HOST, std::u16string(u"10.0.0.2")) && U32(s, SRT_PORT, 8080) &&
                   U32(s, SRT_SECURE, 0) && U32(s, SRT_STATE, 1) &&
                   Txt(s, SRT_USER, std::u16string(u"admin")) &&
                   Txt(s, SRT_PASSWORD, std::u16string(u"pw")) &&
                   Txt(s, SRT_VERSION, std::u16string(u"1.0")) &&
                   Txt(s, SRT_SHARE_FOLDER, std::u16string(u"share")) && U32(s, SRT_RUN_COUNT, 0) &&
                   U32(s, SRT_PAUSE_COUNT, 0) && U32(s, SRT_FINISH_COUNT, 0) &&
                   Blk(s, SRT_V1_BLOCK, v1Block) &&
                   (!c.counts ||
                    (U32(s, SRT_TASKS_HELD, c.held) && U32(s, SRT_TASKS_SHOWN, c.shown))) &&
                   (!c.unknownAfter || U32(s, 0x7777, 1));
        });
        CServer server;
        server.m_dwTasksHeld = server.m_dwTasksShown = 99; // from an earlier record
        ASSERT_EQ(server.ReadServerRecord(record.data(), static_cast<uint32_t>(record.size())), 1);
        EXPECT_EQ(server.m_dwTasksHeld, c.readHeld);
        EXPECT_EQ(server.m_dwTasksShown, c.readShown);
    }
}
