// The node state record and the server-list replies, read back the way a client reads them.
#include "TrevloServer/Node/NodeStateRecord.h"

#include "Common/IpcCommands.h"
#include "Common/Server.h"
#include "Common/ServerStateDecoder.h"
#include "TrevloServer/Protocol30/JsonReaders.h"
#include "platform/Utf16.h"

#include <gtest/gtest.h>
#include <json/writer.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

// A task list document written as the body the reader takes.
std::string TaskListBody(const Json::Value& document)
{
    return Json::writeString(Json::StreamWriterBuilder(), document);
}

using NodePtr = std::shared_ptr<CSvrNodeBase>;
constexpr uint32_t kVendor = 0x4C565254;

struct Field {
    uint32_t tag;
    std::vector<uint8_t> value;
};

uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Reads fields in order until a zero tag or the end; `used` receives where the fields end.
std::vector<Field> Walk(const uint8_t* p, size_t size, size_t& used)
{
    std::vector<Field> fields;
    size_t pos = 0;
    while (size - pos >= 8) {
        uint32_t tag = Load32(p + pos);
        uint32_t len = Load32(p + pos + 4);
        if (tag == 0)
            break;
        EXPECT_LE(len, size - pos - 8) << "field " << tag << " runs past the record";
        if (len > size - pos - 8)
            break;
        fields.push_back({tag, std::vector<uint8_t>(p + pos + 8, p + pos + 8 + len)});
        pos += 8 + len;
    }
    used = pos;
    return fields;
}

std::vector<uint32_t> Tags(const std::vector<Field>& fields)
{
    std::vector<uint32_t> tags;
    for (const auto& f : fields)
        tags.push_back(f.tag);
    return tags;
}

// Tags from the first occurrence of `from` on, `count` of them.
std::vector<uint32_t> TagsFrom(const std::vector<Field>& fields, uint32_t from, size_t count)
{
    auto tags = Tags(fields);
    auto it = std::find(tags.begin(), tags.end(), from);
    if (it == tags.end())
        return {};
    size_t left = static_cast<size_t>(tags.end() - it);
    return std::vector<uint32_t>(it, it + std::min(count, left));
}

uint32_t U32Of(const Field& f)
{
    EXPECT_EQ(f.value.size(), 4u);
    return f.value.size() == 4 ? Load32(f.value.data()) : 0;
}

wxString TextOf(const std::vector<uint8_t>& value)
{
    return trevlo::FromUtf16Bytes(value.data(), value.size());
}

NodePtr MakeNode(const wxString& version)
{
    auto node = std::make_shared<CSvrNodeBase>();
    node->State().SetServerName("Vault");
    node->State().SetConnectionInfo("192.168.1.20", "admin", "s3cret", 8080, 1);
    node->State().SetState(SVR_STATE_DOWNLOADING);
    node->State().SetVersion(version);
    node->State().SetShareFolder("Pelnor");
    return node;
}

void FillBT(tagBTTaskInfo& r, uint32_t id, const wxString& name)
{
    r.ID = id;
    r.Size = 0x100000000ull + id;
    r.Rating = 1.5f;
    SetRecordText(r.Name, name);
}

// A node of the generation with something in every list it sends.
NodePtr MakeFilledNode(const wxString& version)
{
    NodePtr node = MakeNode(version);
    const auto caches = node->State().Locked();
    server::CTaskInfoArray& t = caches.Tasks();
    t.SetRunCount(2);
    SetRecordText(t.GetRunTask(0)->szName, "run one");
    t.GetRunTask(1)->nId = 1;
    t.SetPauseCount(1);
    SetRecordText(t.GetPauseTask(0)->szName, "paused");
    t.SetFinishCount(1);
    SetRecordText(t.GetFinishTask(0)->szFinishTime, "yesterday");
    t.SetHttpCount(1);
    t.GetHttpTask(0)->ID = 77;
    SetRecordText(t.GetHttpTask(0)->Name, "http://x/y.iso");
    for (int type = 0; type < kBTListTypeCount; ++type) {
        t.SetBTCount(type, type + 1);
        for (int i = 0; i <= type; ++i)
            t.EditBTTask(i, type, [&](tagBTTaskInfo& r) {
                FillBT(r, 100 + i, wxString::Format("bt %d/%d", type, i));
            });
    }
    t.SetBTFileInfoCount(1);
    auto* files = t.GetBTFileInfo(0);
    files->m_nTaskId = 100;
    files->SetSize(2);
    SetRecordText(files->GetAt(0)->Path, "a.bin");
    SetRecordText(files->GetAt(1)->Path, "dir/b.bin");
    t.pauseAllTime = 42;
    caches.Feeds().SetCount(1);
    auto* feed = caches.Feeds().GetAt(0);
    SetRecordText(feed->User_Title, "Feed");
    feed->nItemCount = 1;
    SetRecordText(feed->Items[0].Title, "Episode");
    caches.Configuration().V1Setting.Max_Running = 3;
    caches.Configuration().V2Global.Type = 2;
    caches.Configuration().V3Global.scheduleEnable = 1;
    return node;
}

// The full server list in one buffer, as the server sends it when it cannot gather-write.
bool FlatServerList(CIPCCmd& reply, uint32_t command, const std::vector<NodePtr>& nodes)
{
    ServerListReply list;
    return BuildServerListReply(list, kVendor, command, nodes) && list.CopyInto(reply);
}

// Builds the server list of the nodes and returns each node's blob.
std::vector<std::vector<uint8_t>> ServerList(const std::vector<NodePtr>& nodes, bool shortForm)
{
    CIPCCmd reply;
    bool ok = shortForm ? WriteShortServerListReply(reply, kVendor, IPCCMD_QUERY_SERVER2, nodes)
                        : FlatServerList(reply, IPCCMD_QUERY_SERVER, nodes);
    EXPECT_TRUE(ok);
    if (!ok)
        return {};
    uint32_t count = 99, result = 99;
    EXPECT_TRUE(reply.GetParamUInt(1, count));
    EXPECT_EQ(count, nodes.size());
    EXPECT_TRUE(reply.GetParamUInt(IPCKEY_RESULT, result));
    EXPECT_EQ(result, IPCRESULT_SUCCESS);
    EXPECT_EQ(reply.GetArgCount(), nodes.size() + 2);
    IpcMessageHeader header{};
    std::memcpy(&header, reply.GetBuffer(), sizeof header);
    EXPECT_EQ(reply.GetUsed(), header.dwLength + 8);
    std::vector<std::vector<uint8_t>> blobs;
    for (size_t i = 0; i < nodes.size(); ++i) {
        uint32_t len = UINT32_MAX;
        const uint8_t* blob = reply.FindParam(IPCKEY_SERVER_RECORD + uint32_t(i), len);
        EXPECT_NE(blob, nullptr) << "record " << i;
        if (blob)
            blobs.emplace_back(blob, blob + len);
    }
    return blobs;
}

// ----- sizes of every generation, written out from the record layouts: every field is its
// 8-byte head (tag and length) and its value; a text is its UTF-16 units and a zero unit.

constexpr uint64_t kU32 = 8 + 4, kU64 = 8 + 8, kFlag = 8 + 1;
constexpr uint64_t Text(uint64_t units) { return 8 + 2 * units + 2; }
constexpr uint64_t Block(uint64_t bytes) { return 8 + bytes; }
constexpr uint64_t kEmptyText = Text(0);

// The head of MakeNode's record: name "Vault", host "192.168.1.20", port, secure flag, state,
// user "admin", password "s3cret", the version text and share folder "Pelnor".
constexpr uint64_t Head(uint64_t versionUnits)
{
    return Text(5) + Text(12) + 3 * kU32 + Text(5) + Text(6) + Text(versionUnits) + Text(6);
}

// Items of the 0.0-1.0 lists: the index, then ten (run), eight (pause) or seven (finish) texts,
// one of them of `units` units and the others empty.
constexpr uint64_t RunItem(uint64_t units) { return kU32 + Text(units) + 9 * kEmptyText; }
constexpr uint64_t PauseItem(uint64_t units) { return kU32 + Text(units) + 7 * kEmptyText; }
constexpr uint64_t FinishItem(uint64_t units) { return kU32 + Text(units) + 6 * kEmptyText; }

// A BT item named with `nameUnits` units: id, list index, name, tracker, status, three sizes,
// progress, two totals, two rates, seeds, peers, announce interval, start and finish time,
// rating, time left, paused flag, label, file count, queue position, task type, owner, move
// folder and the fourteen texts of the detail block.
constexpr uint64_t BTItem(uint64_t nameUnits)
{
    return kU32 + kU32 + Text(nameUnits) + kEmptyText + kU32 + 3 * kU64 + kU32 + 2 * kU64 +
           5 * kU32 + 2 * kEmptyText + kU32 + kEmptyText + kFlag + 3 * kU32 + kU32 +
           2 * kEmptyText + 14 * kEmptyText;
}
// A file of the all list: index, selected flag, path.
constexpr uint64_t FileItem(uint64_t pathUnits) { return kU32 + kFlag + Text(pathUnits); }
// An HTTP/FTP item: id, name, status, size, progress, downloaded, rate, start, finish and left
// times, paused flag, type, move folder.
constexpr uint64_t HttpItem(uint64_t nameUnits)
{
    return kU32 + Text(nameUnits) + kU32 + kU64 + kU32 + kU64 + kU32 + 3 * kEmptyText + kFlag +
           kU32 + kEmptyText;
}
// An RSS title with one feed item: the title as the item field, address, keyword, item count,
// then the item's id, title, enclosure link and downloaded flag.
constexpr uint64_t RssTitleItem(uint64_t titleUnits, uint64_t itemTitleUnits)
{
    return Text(titleUnits) + 2 * kEmptyText + kU32 + kU32 + Text(itemTitleUnits) + kEmptyText +
           kU32;
}

// After the head, generations 0.0-1.0: the run, pause and finish lists and the 96-byte block.
// MakeFilledNode's lists: runs "run one" and one without texts, pause "paused", a finish time
// "yesterday".
constexpr uint64_t LegacyBody(bool filled)
{
    const uint64_t items = filled ? RunItem(7) + RunItem(0) + PauseItem(6) + FinishItem(9) : 0;
    return 3 * kU32 + items + Block(96);
}

// After the head, generations 2.0 and 3.0. MakeFilledNode's lists: one HTTP task
// "http://x/y.iso"; BT list type t holds t + 1 tasks named "bt t/i", and the one task of the all
// list has the files "a.bin" and "dir/b.bin"; one feed "Feed" with the item "Episode".
constexpr uint64_t ModernBody(bool filled, bool v30)
{
    const uint64_t bt = BTItem(6);
    uint64_t size = kU32 + (filled ? HttpItem(14) : 0);
    size += kU32 + (filled ? bt + FileItem(5) + FileItem(9) : 0);
    for (uint64_t tasks : {5, 4, 3, 2}) // inactive, active, downloading, completed
        size += kU32 + (filled ? tasks * bt : 0);
    size += Block(v30 ? 854 : 44) + Block(2120) + Block(1048);
    size += kU32 + (filled ? RssTitleItem(4, 7) : 0);
    if (v30) // the FTP block, two 8-byte groups, the pause-all time and the paused list
        size += Block(1048) + 2 * Block(8) + kU32 + kU32 + (filled ? 6 * bt : 0);
    return size;
}

struct SizeCase {
    const char* version;
    bool filled;
    // Bytes of the blob after its last field.
    enum { None, V2Surplus, V1Body } tail;
    uint64_t size;
};

class RecordSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(RecordSizeTest, BlobIsTheComputedSizeAndFieldsFillItExceptTheDeliberateTail)
{
    const SizeCase& c = GetParam();
    NodePtr node = c.filled ? MakeFilledNode(c.version) : MakeNode(c.version);
    auto blobs = ServerList({node}, false);
    ASSERT_EQ(blobs.size(), 1u);
    const auto& blob = blobs[0];
    EXPECT_EQ(blob.size(), c.size);

    size_t used = 0;
    auto fields = Walk(blob.data(), blob.size(), used);
    size_t tail = blob.size() - used;
    for (size_t i = used; i < blob.size(); ++i)
        ASSERT_EQ(blob[i], 0) << "tail byte " << i;
    std::vector<uint32_t> head{2, 3, 4, 11, 7, 5, 6, 8, 9};
    ASSERT_GE(fields.size(), head.size());
    auto tags = Tags(fields);
    EXPECT_EQ(std::vector<uint32_t>(tags.begin(), tags.begin() + 9), head);

    switch (c.tail) {
    case SizeCase::None: EXPECT_EQ(tail, 0u); break;
    case SizeCase::V2Surplus: EXPECT_EQ(tail, 12u); break;
    case SizeCase::V1Body:
        // Only the head is sent; the size is that of a 0.0-1.0 record of the same lists.
        EXPECT_EQ(fields.size(), 9u);
        EXPECT_EQ(used, Head(wxString(c.version).length()));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Generations, RecordSizeTest,
    ::testing::Values(
        SizeCase{"0.0", true, SizeCase::None, Head(3) + LegacyBody(true)},
        SizeCase{"0.5", false, SizeCase::None, Head(3) + LegacyBody(false)},
        SizeCase{"1.0", true, SizeCase::None, Head(3) + LegacyBody(true)},
        SizeCase{"2.0", false, SizeCase::V2Surplus, Head(3) + ModernBody(false, false) + 12},
        SizeCase{"2.0", true, SizeCase::V2Surplus, Head(3) + ModernBody(true, false) + 12},
        SizeCase{"3.0", false, SizeCase::None, Head(3) + ModernBody(false, true)},
        SizeCase{"3.0", true, SizeCase::None, Head(3) + ModernBody(true, true)},
        SizeCase{"", false, SizeCase::V1Body, Head(0) + LegacyBody(false)},
        SizeCase{"", true, SizeCase::V1Body, Head(0) + LegacyBody(true)},
        SizeCase{"4.2", true, SizeCase::V1Body, Head(3) + LegacyBody(true)}),
    [](const ::testing::TestParamInfo<SizeCase>& info) {
        std::string name =
            std::string("v") + info.param.version + (info.param.filled ? "_filled" : "_empty");
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

// The sums above, worked out once, so the layout helpers are themselves pinned down.
static_assert(Head(3) == 170 && LegacyBody(false) == 140 && LegacyBody(true) == 582);
static_assert(ModernBody(false, false) + 12 == 3332 && ModernBody(false, true) == 5242);

TEST(NodeStateRecord, EmptyV2RecordHasEveryCountZeroAndItsThreeBlocks)
{
    NodePtr node = MakeNode("2.0");
    auto blobs = ServerList({node}, false);
    ASSERT_EQ(blobs.size(), 1u);
    size_t used = 0;
    auto fields = Walk(blobs[0].data(), blobs[0].size(), used);
    ASSERT_EQ(fields.size(), 19u);
    auto tags = Tags(fields);
    std::vector<uint32_t> body(tags.begin() + 9, tags.end());
    EXPECT_EQ(body, (std::vector<uint32_t>{16, 21, 23, 22, 24, 25, 26, 27, 28, 29}));
    EXPECT_EQ(fields[15].value.size(), 44u);
    EXPECT_EQ(fields[16].value.size(), 2120u);
    EXPECT_EQ(fields[17].value.size(), 1048u);
    // Head of this node: texts of 5, 12, 5, 6, 3 and 6 units with their zeros, three integers.
    uint64_t head = 6 * 8 + 2 * (5 + 12 + 5 + 6 + 3 + 6 + 6) + 3 * 12;
    EXPECT_EQ(blobs[0].size(), head + 7 * 12 + (8 + 44) + (8 + 2120) + (8 + 1048) + 12);
}

TEST(NodeStateRecord, GoldenBytesOfAHeadOnlyRecord)
{
    auto node = std::make_shared<CSvrNodeBase>();
    node->State().SetServerName("N");
    node->State().SetConnectionInfo("h", "u", "p", 9, 1);
    node->State().SetState(5);
    node->State().SetVersion("");
    node->State().SetShareFolder("S");
    auto blobs = ServerList({node}, false);
    ASSERT_EQ(blobs.size(), 1u);
    const std::vector<uint8_t> head = {
        2, 0, 0, 0, 4, 0, 0, 0, 'N', 0,  0, 0, 3, 0, 0,   0, 4, 0, 0, 0, 'h', 0,   0, 0, 4, 0, 0,
        0, 4, 0, 0, 0, 9, 0, 0, 0,   11, 0, 0, 0, 4, 0,   0, 0, 1, 0, 0, 0,   7,   0, 0, 0, 4, 0,
        0, 0, 5, 0, 0, 0, 5, 0, 0,   0,  4, 0, 0, 0, 'u', 0, 0, 0, 6, 0, 0,   0,   4, 0, 0, 0, 'p',
        0, 0, 0, 8, 0, 0, 0, 2, 0,   0,  0, 0, 0, 9, 0,   0, 0, 4, 0, 0, 0,   'S', 0, 0, 0,
    };
    // Sized as a 0.0-1.0 record without tasks: three counts and the 96-byte block follow.
    ASSERT_EQ(blobs[0].size(), head.size() + 3 * 12 + 8 + 96);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), blobs[0].begin()));
    EXPECT_TRUE(std::all_of(blobs[0].begin() + head.size(), blobs[0].end(),
                            [](uint8_t b) { return b == 0; }));
}

TEST(NodeStateRecord, GoldenBytesOfAFileItem)
{
    tagFileInfo file{};
    file.Index = 7;
    file.Checked = 1;
    SetRecordText(file.Path, "a/b");
    const std::vector<uint8_t> expected = {
        0x01, 0x1B, 0,  0, 4, 0, 0, 0, 7, 0, 0,   0, 68,  0, 0,   0, 1, 0, 0,
        0,    1,    69, 0, 0, 0, 8, 0, 0, 0, 'a', 0, '/', 0, 'b', 0, 0, 0,
    };
    ASSERT_EQ(GetBTFileFieldsSize(file), expected.size());
    std::vector<uint8_t> out(expected.size() + 4, 0xEE);
    uint8_t* pos = out.data();
    size_t remaining = expected.size();
    ASSERT_EQ(WriteBTFileFields(0x1B01, remaining, pos, file), 1);
    EXPECT_EQ(remaining, 0u);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
    EXPECT_EQ(out[expected.size()], 0xEE);

    // One byte short: the last field is refused and nothing is written past the room.
    std::vector<uint8_t> small(expected.size(), 0xEE);
    pos = small.data();
    remaining = expected.size() - 1;
    EXPECT_EQ(WriteBTFileFields(0x1B01, remaining, pos, file), 0);
    EXPECT_EQ(small.back(), 0xEE);
}

TEST(NodeStateRecord, FieldsReadBackWithTheBareRunReader)
{
    NodePtr node = MakeFilledNode("3.0");
    auto blobs = ServerList({node}, false);
    ASSERT_EQ(blobs.size(), 1u);
    const auto& blob = blobs[0];
    auto size = static_cast<uint32_t>(blob.size());

    char16_t text[64] = {};
    uint32_t len = sizeof(text);
    ASSERT_TRUE(FindRawParamBytes(blob.data(), size, SRT_PASSWORD, text, len));
    EXPECT_EQ(len, 14u);
    EXPECT_EQ(trevlo::FromUtf16(text, 64), "s3cret");
    len = sizeof(text);
    ASSERT_TRUE(FindRawParamBytes(blob.data(), size, SRT_VERSION, text, len));
    EXPECT_EQ(trevlo::FromUtf16(text, 64), "3.0");

    uint32_t value = 0;
    len = 4;
    ASSERT_TRUE(FindRawParamBytes(blob.data(), size, SRT_PORT, &value, len));
    EXPECT_EQ(value, 8080u);
    len = 4;
    ASSERT_TRUE(FindRawParamBytes(blob.data(), size, SRT_PAUSE_ALL_TIME, &value, len));
    EXPECT_EQ(value, 42u);
    len = 4;
    ASSERT_TRUE(FindRawParamBytes(blob.data(), size, SRT_PAUSE_COUNT, &value, len));
    EXPECT_EQ(value, 6u) << "3.0 sends its paused BT list under the pause count tag";

    tagV3GlobalSettingInfo global{};
    len = sizeof(global);
    ASSERT_TRUE(FindRawParamBytes(blob.data(), size, SRT_GLOBAL_BLOCK, &global, len));
    EXPECT_EQ(len, 854u);
    EXPECT_EQ(global.scheduleEnable, 1);
    for (uint32_t tag : {SRT_V3_FTP_BLOCK, SRT_V3_RSS_GROUP, SRT_V3_ADDON_GROUP}) {
        ASSERT_TRUE(FindRawParamLength(blob.data(), size, tag, len)) << tag;
    }
    len = 0;
    FindRawParamLength(blob.data(), size, SRT_V3_RSS_GROUP, len);
    EXPECT_EQ(len, 8u);

    uint64_t bigSize = 0;
    size_t used = 0;
    auto fields = Walk(blob.data(), blob.size(), used);
    auto start = std::find_if(fields.begin(), fields.end(),
                              [](const Field& f) { return f.tag == SRI_BT_ALL; });
    ASSERT_NE(start, fields.end());
    EXPECT_EQ(U32Of(*start), 100u);
    auto sizeField = std::find_if(start, fields.end(), [](const Field& f) { return f.tag == 36; });
    ASSERT_NE(sizeField, fields.end());
    ASSERT_EQ(sizeField->value.size(), 8u);
    std::memcpy(&bigSize, sizeField->value.data(), 8);
    EXPECT_EQ(bigSize, 0x100000000ull + 100);
    EXPECT_EQ(TextOf(std::next(start, 2)->value), "bt 0/0");
}

TEST(NodeStateRecord, AllListTasksAreFollowedByTheirOwnFiles)
{
    NodePtr node = MakeNode("2.0");
    const auto caches = node->State().Locked();
    server::CTaskInfoArray& t = caches.Tasks();
    t.SetAllBTCount(4);
    t.EditBTTask(0, BT_LIST_ALL, [](tagBTTaskInfo& r) { FillBT(r, 10, "three files"); });
    t.EditBTTask(1, BT_LIST_ALL, [](tagBTTaskInfo& r) {
        FillBT(r, 11, "no list");
        r.nFileCount = 5; // stale: the task has no file list
    });
    t.EditBTTask(2, BT_LIST_ALL, [](tagBTTaskInfo& r) { FillBT(r, 12, "two files"); });
    t.EditBTTask(3, BT_LIST_ALL, [](tagBTTaskInfo& r) { FillBT(r, 10, "same id again"); });
    t.SetBTFileInfoCount(3);
    t.GetBTFileInfo(0)->m_nTaskId = 12;
    t.GetBTFileInfo(0)->SetSize(2);
    t.GetBTFileInfo(1)->SetSize(4); // a free list belongs to no task
    t.GetBTFileInfo(2)->m_nTaskId = 10;
    t.GetBTFileInfo(2)->SetSize(3);
    tagBTTaskDetail detail{};
    SetRecordText(detail.Infohash, "abcdef");
    t.GetBTFileInfo(2)->SetDetail(detail);
    SetRecordText(t.GetBTFileInfo(2)->GetAt(2)->Path, "c.txt");

    auto blobs = ServerList({node}, false);
    ASSERT_EQ(blobs.size(), 1u);
    size_t used = 0;
    auto fields = Walk(blobs[0].data(), blobs[0].size(), used);

    std::vector<uint32_t> items;
    for (const auto& f : fields)
        if ((f.tag & 0xFF00) == SRI_BT_ALL || (f.tag & 0xFF00) == SRI_BT_FILE)
            items.push_back(f.tag);
    EXPECT_EQ(items, (std::vector<uint32_t>{0x1900, 0x1B00, 0x1B01, 0x1B02, 0x1901, 0x1902, 0x1B00,
                                            0x1B01, 0x1903}));
    // The file count and the detail texts come from the task's file list.
    std::vector<uint32_t> counts;
    for (const auto& f : fields)
        if (f.tag == 53)
            counts.push_back(U32Of(f));
    EXPECT_EQ(counts, (std::vector<uint32_t>{3, 0, 2, 0}));
    auto hash =
        std::find_if(fields.begin(), fields.end(), [](const Field& f) { return f.tag == 60; });
    ASSERT_NE(hash, fields.end());
    EXPECT_EQ(TextOf(hash->value), "abcdef");
    auto third =
        std::find_if(fields.begin(), fields.end(), [](const Field& f) { return f.tag == 0x1B02; });
    ASSERT_NE(third, fields.end());
    EXPECT_EQ(TextOf(std::next(third, 2)->value), "c.txt");
    // Each file: its item field, the selection byte and the path.
    EXPECT_EQ(GetBTFileFieldsSize(*t.GetBTFileInfo(2)->GetAt(2)), 31u + 2 * 5);
}

TEST(NodeStateRecord, RssTitleCarriesItsTextAndItsItemsFlat)
{
    NodePtr node = MakeNode("2.0");
    const auto caches = node->State().Locked();
    caches.Feeds().SetCount(1);
    auto* feed = caches.Feeds().GetAt(0);
    SetRecordText(feed->User_Title, "Shows");
    feed->nItemCount = 2;
    feed->Items[0].ID = 5;
    feed->Items[1].ID = 6;
    feed->Items[1].Downloaded = 1;

    auto blobs = ServerList({node}, false);
    ASSERT_EQ(blobs.size(), 1u);
    size_t used = 0;
    auto fields = Walk(blobs[0].data(), blobs[0].size(), used);
    EXPECT_EQ(TagsFrom(fields, SRI_RSS_TITLE, 12),
              (std::vector<uint32_t>{0x2900, 70, 71, 72, 0x2B00, 73, 74, 75, 0x2B01, 73, 74, 75}));
    auto title = std::find_if(fields.begin(), fields.end(),
                              [](const Field& f) { return f.tag == SRI_RSS_TITLE; });
    ASSERT_NE(title, fields.end());
    EXPECT_EQ(TextOf(title->value), "Shows");
    EXPECT_EQ(U32Of(*std::next(title, 3)), 2u);
    EXPECT_EQ(U32Of(*std::next(title, 8)), 6u);
    EXPECT_EQ(U32Of(*std::next(title, 11)), 1u);

    // A count beyond the record's room announces only the items that follow.
    feed->nItemCount = 100000;
    std::vector<uint8_t> out(GetRSSTitleFieldsSize(*feed));
    uint8_t* pos = out.data();
    size_t remaining = out.size();
    ASSERT_EQ(WriteRSSTitleFields(SRI_RSS_TITLE, remaining, pos, *feed), 1);
    EXPECT_EQ(remaining, 0u);
    uint32_t announced = 0, len = 4;
    ASSERT_TRUE(FindRawParamBytes(out.data(), uint32_t(out.size()), 72, &announced, len));
    EXPECT_EQ(announced, kRSSMaxItems);
}

// ----- the short record

struct ShortCase {
    const char* version;
    uint64_t fixed;
    std::vector<uint32_t> tags;
};

class ShortRecordTest : public ::testing::TestWithParam<ShortCase> {};

TEST_P(ShortRecordTest, SizeFollowsTheTextLengthsAndFieldsCarryNoCredentials)
{
    const ShortCase& c = GetParam();
    NodePtr node = MakeFilledNode(c.version);
    auto blobs = ServerList({node}, true);
    ASSERT_EQ(blobs.size(), 1u);
    uint64_t texts = wxString("Vault").length() + wxString("192.168.1.20").length() +
                     wxString(c.version).length() + wxString("Pelnor").length();
    EXPECT_EQ(blobs[0].size(), 2 * texts + c.fixed);
    EXPECT_EQ(blobs[0].size(), GetShortRecordSize(node->State()));
    size_t used = 0;
    auto fields = Walk(blobs[0].data(), blobs[0].size(), used);
    EXPECT_EQ(Tags(fields), c.tags);
}

INSTANTIATE_TEST_SUITE_P(Generations, ShortRecordTest,
                         ::testing::Values(ShortCase{"0.5", 168, {2, 3, 4, 7, 8, 9, 163}},
                                           ShortCase{"2.0", 1132, {2, 3, 4, 7, 8, 9, 16, 28}},
                                           ShortCase{"3.0", 1132, {2, 3, 4, 7, 8, 9, 16, 28}},
                                           ShortCase{"", 168, {2, 3, 4, 7, 8, 9}}),
                         [](const ::testing::TestParamInfo<ShortCase>& info) {
                             std::string name = std::string("v") + info.param.version;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// ----- the list replies

TEST(ServerListReply, NoNodesGivesCountZeroAndTheResult)
{
    for (bool shortForm : {false, true}) {
        CIPCCmd reply;
        bool ok = shortForm ? WriteShortServerListReply(reply, kVendor, IPCCMD_QUERY_SERVER2, {})
                            : FlatServerList(reply, IPCCMD_REFRESH_ALL_SERVERS, {});
        ASSERT_TRUE(ok);
        uint32_t count = 99, result = 99, len = 0;
        EXPECT_TRUE(reply.GetParamUInt(1, count));
        EXPECT_EQ(count, 0u);
        EXPECT_TRUE(reply.GetParamUInt(IPCKEY_RESULT, result));
        EXPECT_EQ(result, 0u);
        EXPECT_FALSE(reply.GetParamLength(IPCKEY_SERVER_RECORD, len));
        EXPECT_EQ(reply.GetVendorKey(), kVendor);
        EXPECT_EQ(reply.GetCommand(),
                  shortForm ? IPCCMD_QUERY_SERVER2 : IPCCMD_REFRESH_ALL_SERVERS);
    }
}

TEST(ServerListReply, RecordsFollowTheNodeOrder)
{
    NodePtr a = MakeFilledNode("1.0");
    NodePtr b = MakeFilledNode("3.0");
    b->State().SetServerName("Second");
    auto blobs = ServerList({a, b}, false);
    ASSERT_EQ(blobs.size(), 2u);
    EXPECT_EQ(blobs[0].size(), Head(3) + LegacyBody(true));
    // "Second" is one unit longer than "Vault".
    EXPECT_EQ(blobs[1].size(), Head(3) + 2 + ModernBody(true, true));
    char16_t name[16] = {};
    uint32_t len = sizeof(name);
    ASSERT_TRUE(FindRawParamBytes(blobs[1].data(), uint32_t(blobs[1].size()), SRT_NAME, name, len));
    EXPECT_EQ(trevlo::FromUtf16(name, 16), "Second");
}

TEST(ServerListReply, NullNodeFailsTheReply)
{
    CIPCCmd reply;
    EXPECT_FALSE(FlatServerList(reply, IPCCMD_QUERY_SERVER, {MakeNode("2.0"), nullptr}));
    EXPECT_FALSE(WriteShortServerListReply(reply, kVendor, IPCCMD_QUERY_SERVER2, {nullptr}));
}

TEST(ServerListReply, RecordTooSmallForItsFieldsIsRefused)
{
    NodePtr node = MakeFilledNode("3.0");
    uint64_t size = GetShortRecordSize(node->State());
    std::vector<uint8_t> buffer(size);
    EXPECT_EQ(WriteShortRecord(node->State(), size - 1, buffer.data()), 0);
    EXPECT_EQ(WriteShortRecord(node->State(), size, buffer.data()), 1);
    EXPECT_EQ(WriteShortRecord(node->State(), size, nullptr), 0);
}

// The reply as built from scratch: every node's kept body dropped first, so that each record is
// made again from the node as it stands.
std::vector<uint8_t> ReplyFromScratch(const std::vector<NodePtr>& nodes)
{
    for (const NodePtr& node : nodes)
        node->State().Locked().RecordCache().body.reset();
    CIPCCmd reply;
    EXPECT_TRUE(FlatServerList(reply, IPCCMD_QUERY_SERVER, nodes));
    return std::vector<uint8_t>(reply.GetBuffer(), reply.GetBuffer() + reply.GetUsed());
}

// The reply from the nodes' kept records, as the gather write sends it and as one buffer.
std::vector<uint8_t> CachedReply(const std::vector<NodePtr>& nodes)
{
    ServerListReply list;
    EXPECT_TRUE(BuildServerListReply(list, kVendor, IPCCMD_QUERY_SERVER, nodes));
    std::vector<uint8_t> gathered;
    for (const iovec& piece : list.Pieces()) {
        const auto* bytes = static_cast<const uint8_t*>(piece.iov_base);
        gathered.insert(gathered.end(), bytes, bytes + piece.iov_len);
    }
    EXPECT_EQ(gathered.size(), list.Size());
    CIPCCmd flat;
    EXPECT_TRUE(list.CopyInto(flat));
    EXPECT_TRUE(flat.IsComplete());
    EXPECT_TRUE(std::equal(gathered.begin(), gathered.end(), flat.GetBuffer(),
                           flat.GetBuffer() + flat.GetUsed()));
    return gathered;
}

// One random change of the kind a poll cycle or an operation makes, through the node's members
// as their writers reach them.
void RandomChange(CSvrNodeBase& node, std::mt19937& random)
{
    const auto caches = node.State().Locked();
    server::CTaskInfoArray& t = caches.Tasks();
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto text = [&] { return wxString(static_cast<char>('a' + pick(26)), size_t(pick(40))); };
    switch (pick(14)) {
    case 0: t.SetBTCount(pick(kBTListTypeCount), pick(6)); break;
    case 1: {
        int type = pick(kBTListTypeCount);
        const int progress = pick(101);
        const wxString name = text();
        const uint32_t id = 100 + static_cast<uint32_t>(pick(4));
        t.EditBTTask(pick(6), type, [&](tagBTTaskInfo& r) {
            r.Progress = progress;
            SetRecordText(r.Name, name);
            r.ID = id;
        });
        // The same record stored again, as a poll that finds a task unchanged stores it.
        auto same = std::make_unique<tagBTTaskInfo>();
        const int other = pick(6);
        if (t.GetBTTask(other, type, *same))
            t.SetBTTask(other, type, *same);
        break;
    }
    case 2:
        if (auto* files = t.GetBTFileInfo(pick(3))) {
            files->m_nTaskId = 100 + pick(4);
            files->SetSize(pick(4));
            if (tagFileInfo* f = files->GetAt(0))
                SetRecordText(f->Path, text());
            // Details come and go: an empty text leaves no detail block at all.
            tagBTTaskDetail detail = files->Detail();
            SetRecordText(detail.Comment, pick(3) == 0 ? wxString() : text());
            files->SetDetail(detail);
        }
        break;
    case 3: t.SetBTFileInfoCount(pick(4)); break;
    case 4: t.SetHttpCount(pick(3)); break;
    case 5:
        if (tagHttpTaskInfo* h = t.GetHttpTask(0))
            SetRecordText(h->Name, text());
        break;
    case 6:
        t.SetRunCount(pick(3));
        if (tagTaskInfo_Run* r = t.GetRunTask(0))
            SetRecordText(r->szProgress, text());
        break;
    case 7: t.pauseAllTime = pick(100); break;
    case 8: caches.Configuration().V2BT.DHT_Port = pick(1000); break;
    case 9: caches.Configuration().V1Setting.Max_Running = pick(9); break;
    case 10: {
        caches.Feeds().SetCount(pick(3));
        if (tagRSSUser_Title* feed = caches.Feeds().GetAt(pick(3))) {
            // Counts past the slots announce the slots only; items beyond the count stay unsent.
            feed->nItemCount = static_cast<uint32_t>(pick(10) == 0 ? kRSSMaxItems + 1 : pick(5));
            SetRecordText(feed->URL, text());
            tagRSSFeedItem& item = feed->Items[static_cast<size_t>(pick(6))];
            SetRecordText(item.Title, text());
            SetRecordText(item.Enclosure_URL, text());
            item.ID = static_cast<uint32_t>(pick(1000));
            item.Downloaded = static_cast<uint32_t>(pick(2));
        }
        break;
    }
    case 11: node.State().SetState(pick(8)); break;
    case 12: node.State().SetServerName(text()); break;
    case 13: {
        static const char* const versions[] = {"1.0", "2.0", "3.0", "", "0.5"};
        node.State().SetVersion(versions[pick(5)]);
        break;
    }
    }
}

TEST(ServerListReply, KeptRecordsEqualRecordsBuiltFromScratchAfterRandomChanges)
{
    std::vector<NodePtr> nodes{MakeFilledNode("3.0"), MakeFilledNode("2.0"), MakeFilledNode("1.0"),
                               MakeNode("")};
    std::mt19937 random(20261213);
    for (int round = 0; round < 400; ++round) {
        // The first reply after a change makes the records again, the second serves them kept.
        std::vector<uint8_t> made = CachedReply(nodes);
        std::vector<uint8_t> kept = CachedReply(nodes);
        std::vector<uint8_t> scratch = ReplyFromScratch(nodes);
        ASSERT_EQ(made, scratch) << "round " << round;
        ASSERT_EQ(kept, scratch) << "round " << round;
        for (int i = 0; i < 1 + round % 4; ++i)
            RandomChange(*nodes[random() % nodes.size()], random);
    }
}

TEST(ServerListReply, UnchangedNodeKeepsItsRecordBody)
{
    NodePtr node = MakeFilledNode("3.0");
    CachedReply({node});
    std::shared_ptr<const RecordBytes> first = node->State().Locked().RecordCache().body;
    ASSERT_TRUE(first);
    // The head is written afresh: a new state alone does not make the lists again.
    node->State().SetState(SVR_STATE_STANDBY);
    CachedReply({node});
    EXPECT_EQ(node->State().Locked().RecordCache().body, first);
    {
        const auto caches = node->State().Locked();
        caches.Tasks().EditBTTask(0, BT_LIST_ALL, [](tagBTTaskInfo& r) { r.Progress = 99; });
    }
    CachedReply({node});
    EXPECT_NE(node->State().Locked().RecordCache().body, first);
    // A reply still being sent keeps the bytes it was given.
    EXPECT_EQ(first.use_count(), 1);
}

// The QueryServer reply of one node, built in pieces and read back as a client reads it; null
// when it could not be built or read.
const CTaskInfoArray* ReadBackOneNode(const NodePtr& node, CServerArray& servers)
{
    ServerListReply reply;
    CIPCCmd flat;
    if (!BuildServerListReply(reply, kVendor, IPCCMD_QUERY_SERVER, {node}) ||
        !reply.CopyInto(flat) || ReadServerList(flat, servers) != 1)
        return nullptr;
    return &servers.GetAt(0)->m_TaskInfoArray;
}

// The worker reads a list reply without the node lock and stores it in one hold: a reply built
// meanwhile never shows a list written halfway.
TEST(ServerListReply, RepliesNeverShowAListWrittenHalfway)
{
    NodePtr node = MakeNode("3.0");
    // The test's own end is not a stopped reading: the reader gets a flag that never rises.
    std::atomic<bool> stop{false};
    const std::atomic<bool> reading{false};
    std::thread worker([&] {
        for (int cycle = 1; !stop; ++cycle) {
            const int count = 1 + cycle % 9;
            Json::Value doc(Json::objectValue);
            Json::Value& list = doc["taskList"] = Json::Value(Json::arrayValue);
            for (int k = 0; k < count; ++k) {
                Json::Value task(Json::objectValue);
                task["id"] = 100 + k;
                task["progress"] = cycle % 100;
                task["name"] = "cycle " + std::to_string(cycle);
                list.append(task);
            }
            TaskListReading all;
            ASSERT_TRUE(ReadTaskListJson(TaskListBody(doc), BT_LIST_ALL, reading, all));
            const auto caches = node->State().Locked();
            ASSERT_TRUE(StoreTaskList(all, caches.Tasks()));
        }
    });
    CServerArray servers;
    for (int round = 0; round < 300; ++round) {
        const CTaskInfoArray* read = ReadBackOneNode(node, servers);
        ASSERT_TRUE(read) << "round " << round;
        const CTaskInfoArray& tasks = *read;
        // Every task of the list comes from one reply, whose length its name tells.
        const int count = tasks.GetBTTaskCount(BT_LIST_ALL);
        for (int k = 0; k < count; ++k) {
            const CompactBTTask* first = tasks.GetBTTask(0, BT_LIST_ALL);
            const CompactBTTask* task = tasks.GetBTTask(k, BT_LIST_ALL);
            ASSERT_TRUE(first && task);
            ASSERT_EQ(first->Name.View(), task->Name.View()) << "round " << round;
            ASSERT_EQ(first->Progress, task->Progress) << "round " << round;
            const int cycle = std::stoi(GetRecordText(task->Name).substr(6).ToStdString());
            ASSERT_EQ(1 + cycle % 9, count) << "round " << round;
        }
    }
    stop = true;
    worker.join();
}

// The worker stores all lists of a poll in one hold, writing only the elements that changed, and
// makes the record body there. A reply takes that body as it is, and never shows one list of a
// poll beside another list of the poll before.
TEST(ServerListReply, RepliesShowEveryListOfOnePollFromTheWorkersBody)
{
    NodePtr node = MakeNode("3.0");
    const std::atomic<bool> reading{false};
    // A third of the tasks move each poll; the others keep what they had, so most elements are
    // not written again.
    auto progressOf = [](int task, int poll) { return poll - (task + poll) % 3; };
    auto listOf = [](const std::function<Json::Value(int)>& task, int count) {
        Json::Value doc(Json::objectValue);
        Json::Value& list = doc["taskList"] = Json::Value(Json::arrayValue);
        for (int k = 0; k < count; ++k)
            list.append(task(k));
        return doc;
    };
    std::atomic<bool> stop{false};
    std::atomic<int> polls{0};
    std::thread worker([&] {
        TaskListReading readings[2][2];
        const TaskListReading* previous[2] = {nullptr, nullptr};
        uint64_t storedAt[2] = {0, 0};
        const int types[2] = {BT_LIST_ALL, BT_LIST_DOWNLOADING};
        for (int poll = 1; !stop; ++poll) {
            const int count = 1 + poll % 9;
            const Json::Value docs[2] = {listOf(
                                             [&](int k) {
                                                 Json::Value task(Json::objectValue);
                                                 task["id"] = 100 + k;
                                                 task["name"] = "task " + std::to_string(k);
                                                 task["progress"] = progressOf(k, poll);
                                                 return task;
                                             },
                                             count),
                                         listOf(
                                             [&](int) {
                                                 Json::Value task(Json::objectValue);
                                                 task["id"] = 1;
                                                 task["progress"] = poll;
                                                 return task;
                                             },
                                             1)};
            TaskListReading* read[2];
            for (int l = 0; l < 2; ++l) {
                read[l] = &readings[l][poll % 2];
                ASSERT_TRUE(ReadTaskListJson(TaskListBody(docs[l]), types[l], reading, *read[l]));
            }
            const auto caches = node->State().Locked();
            for (int l = 0; l < 2; ++l) {
                const bool stands =
                    previous[l] && caches.Tasks().GetBTChangeCount(types[l]) == storedAt[l];
                ASSERT_TRUE(
                    StoreTaskList(*read[l], caches.Tasks(), stands ? previous[l] : nullptr));
                storedAt[l] = caches.Tasks().GetBTChangeCount(types[l]);
                previous[l] = read[l];
            }
            ASSERT_TRUE(RefreshRecordBody(node->State()));
            ++polls;
        }
    });
    // A failed check ends the test with the worker stopped, not the test program.
    struct Join {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~Join()
        {
            stop = true;
            if (thread.joinable())
                thread.join();
        }
    } join{stop, worker};
    while (polls == 0)
        std::this_thread::yield();
    CServerArray servers;
    for (int round = 0; round < 300; ++round) {
        const CTaskInfoArray* read = ReadBackOneNode(node, servers);
        ASSERT_TRUE(read) << "round " << round;
        const CTaskInfoArray& tasks = *read;
        ASSERT_EQ(tasks.GetBTTaskCount(BT_LIST_DOWNLOADING), 1) << "round " << round;
        const int poll = tasks.GetBTTask(0, BT_LIST_DOWNLOADING)->Progress;
        ASSERT_EQ(tasks.GetBTTaskCount(BT_LIST_ALL), 1 + poll % 9) << "round " << round;
        for (int k = 0; k < 1 + poll % 9; ++k) {
            const CompactBTTask* task = tasks.GetBTTask(k, BT_LIST_ALL);
            ASSERT_TRUE(task);
            ASSERT_EQ(task->Progress, progressOf(k, poll)) << "round " << round << ", task " << k;
            ASSERT_EQ(GetRecordText(task->Name), wxString::Format("task %d", k));
        }
    }
    stop = true;
    worker.join();
    // Made by the worker: the reply takes the body without making it again.
    ASSERT_TRUE(RefreshRecordBody(node->State()));
    std::shared_ptr<const RecordBytes> made = node->State().Locked().RecordCache().body;
    ServerListReply reply;
    ASSERT_TRUE(BuildServerListReply(reply, kVendor, IPCCMD_QUERY_SERVER, {node}));
    EXPECT_EQ(node->State().Locked().RecordCache().body, made);
}

// A poll cycle replacing lists and texts while replies are built never makes a record fail.
TEST(ServerListReply, ConcurrentCacheChangesNeverBreakARecord)
{
    NodePtr node = MakeFilledNode("2.0");
    std::atomic<bool> stop{false};
    std::thread poller([&] {
        for (int i = 0; !stop; ++i) {
            const auto caches = node->State().Locked();
            auto& t = caches.Tasks();
            t.SetAllBTCount(i % 7);
            for (int k = 0; k < t.GetBTCount(BT_LIST_ALL); ++k)
                t.EditBTTask(k, BT_LIST_ALL,
                             [&](tagBTTaskInfo& r) { FillBT(r, 100 + k, wxString('x', i % 50)); });
            t.GetBTFileInfo(0)->SetSize(i % 5);
            node->State().SetServerName(wxString('n', i % 40));
            node->State().SetVersion((i % 3) ? "2.0" : "3.0");
        }
    });
    for (int round = 0; round < 200; ++round) {
        CIPCCmd reply;
        ASSERT_TRUE(FlatServerList(reply, IPCCMD_QUERY_SERVER, {node, node}));
        CIPCCmd shortReply;
        ASSERT_TRUE(WriteShortServerListReply(shortReply, kVendor, IPCCMD_QUERY_SERVER2, {node}));
    }
    stop = true;
    poller.join();
}

// A list cut at its limit: the record tells the clients how many tasks the NAS holds and how many
// the lists carry, counting the lists that hold every task once (a cut status list adds nothing),
// also when only the tasks past the limit changed; whole lists tell nothing.
TEST(ServerListReply, ACutListTellsHowManyTasksTheNasHolds)
{
    using server::CTaskInfoArray;
    const struct {
        const char* version;
        int list;
        uint32_t shown; // what MakeFilledNode's lists carry; 0: nothing is told
    } cases[] = {
        {"1.0", CTaskInfoArray::PAST_LIMIT_FINISH, 4},
        {"2.0", CTaskInfoArray::PAST_LIMIT_HTTP, 2},
        {"2.0", BT_LIST_ALL, 2},
        {"3.0", BT_LIST_ALL, 1},
        {"3.0", BT_LIST_COMPLETED, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " list " + std::to_string(c.list));
        NodePtr node = MakeFilledNode(c.version);
        CServerArray servers;
        ASSERT_TRUE(ReadBackOneNode(node, servers));
        EXPECT_EQ(servers.GetAt(0)->m_dwTasksHeld, 0u);
        node->State().Locked().Tasks().pastLimit[c.list] = 5;
        ASSERT_TRUE(ReadBackOneNode(node, servers));
        EXPECT_EQ(servers.GetAt(0)->m_dwTasksHeld, c.shown ? c.shown + 5 : 0);
        EXPECT_EQ(servers.GetAt(0)->m_dwTasksShown, c.shown);
    }

    // A "3.0" reply past the cap, through the reader and the store.
    NodePtr node = MakeNode("3.0");
    const std::atomic<bool> running{false};
    CServerArray servers;
    for (const int elements : {kMaxJsonTaskCount + 7, 3}) {
        Json::Value doc(Json::objectValue);
        Json::Value& list = doc["taskList"] = Json::Value(Json::arrayValue);
        for (int k = 0; k < elements; ++k) {
            Json::Value task(Json::objectValue);
            task["id"] = k;
            list.append(task);
        }
        TaskListReading all;
        ASSERT_TRUE(ReadTaskListJson(TaskListBody(doc), BT_LIST_ALL, running, all));
        ASSERT_TRUE(StoreTaskList(all, node->State().Locked().Tasks()));
        ASSERT_TRUE(ReadBackOneNode(node, servers));
        const bool cut = elements > kMaxJsonTaskCount;
        EXPECT_EQ(servers.GetAt(0)->m_dwTasksHeld, cut ? uint32_t(elements) : 0u);
        EXPECT_EQ(servers.GetAt(0)->m_dwTasksShown, cut ? uint32_t(kMaxJsonTaskCount) : 0u);
    }
}

} // namespace
