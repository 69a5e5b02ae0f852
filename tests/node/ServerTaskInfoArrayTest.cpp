/*
 * Exercises the server's task-info array: its BT task lists, each resized and read by type, its
 * list of per-task file lists, and the feed array. Records go in and come out byte for byte
 * through set, edit, get and a scratch-record walk. Each write that really changes bytes moves a
 * total change count and that list's own count, while rewriting identical bytes moves neither. A
 * status list's record that equals the all list's record of the same id is reported as shared, and
 * it stops sharing when the two differ.
 */
#include "TrevloServer/Records/ServerTaskInfoArray.h"

#include "Common/TaskInfoArray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

// Compares every byte of the object's storage, padding included, so only a record whose whole
// storage was cleared counts as zero.
template <class T> bool IsAllZero(const T& record)
{
    const auto* p = reinterpret_cast<const unsigned char*>(&record);
    for (size_t i = 0; i < sizeof(T); ++i)
        if (p[i] != 0)
            return false;
    return true;
}

TEST(ServerTaskInfoArrayTest, StartsEmpty)
{
    server::CTaskInfoArray tasks;
    EXPECT_EQ(tasks.pauseAllTime, 0);
    EXPECT_EQ(tasks.DownloadingHttpCount, 0);
    for (int type = 0; type < kBTListTypeCount; ++type)
        EXPECT_EQ(tasks.GetBTCount(type), 0);
    EXPECT_EQ(tasks.GetBTFileInfoCount(), 0);
    EXPECT_EQ(tasks.GetHttpTask(0), nullptr);
}

// Pairs a list type with the array's resize member for that list, so one loop can check that each
// resize reaches only its own list.
struct BTListCase {
    int type;
    int (server::CTaskInfoArray::*set)(int);
};

TEST(ServerTaskInfoArrayTest, EachResizeAndGetterReachesItsOwnList)
{
    using A = server::CTaskInfoArray;
    const BTListCase cases[] = {
        {BT_LIST_ALL, &A::SetAllBTCount},
        {BT_LIST_COMPLETED, &A::SetCompletedBTCount},
        {BT_LIST_DOWNLOADING, &A::SetDownloadingBTCount},
        {BT_LIST_ACTIVE, &A::SetActiveBTCount},
        {BT_LIST_INACTIVE, &A::SetInactiveBTCount},
        {BT_LIST_PAUSED, &A::SetPausedBTCount},
    };
    auto last = std::make_unique<tagBTTaskInfo>();
    for (const auto& c : cases) {
        server::CTaskInfoArray tasks;
        // Calls the member pointer on a fresh array; 1 means success, and afterwards only list
        // c.type may report 2 records.
        ASSERT_EQ((tasks.*c.set)(2), 1) << c.type;
        for (int type = 0; type < kBTListTypeCount; ++type)
            EXPECT_EQ(tasks.GetBTCount(type), type == c.type ? 2 : 0) << c.type << " vs " << type;
        // Filling the output with 0xAB first shows whether GetBTTask writes every byte: a fresh
        // slot must come back all zero. Index 2 is one past the two records, so reading fails and
        // storing returns 0.
        std::memset(last.get(), 0xAB, sizeof *last);
        ASSERT_TRUE(tasks.GetBTTask(1, c.type, *last)) << c.type;
        EXPECT_TRUE(IsAllZero(*last)) << c.type;
        EXPECT_FALSE(tasks.GetBTTask(2, c.type, *last)) << c.type;
        EXPECT_EQ(tasks.SetBTTask(2, c.type, *last), 0) << c.type;
    }

    server::CTaskInfoArray tasks;
    ASSERT_EQ(tasks.SetAllBTCount(1), 1);
    // The types 6 and -1 and the index -1 lie outside every list: reads fail, an edit past the end
    // returns 0 without running its callback, and a resize or count on an unknown type gives 0.
    EXPECT_FALSE(tasks.GetBTTask(0, 6, *last));
    EXPECT_FALSE(tasks.GetBTTask(0, -1, *last));
    EXPECT_FALSE(tasks.GetBTTask(-1, BT_LIST_ALL, *last));
    EXPECT_EQ(tasks.EditBTTask(1, BT_LIST_ALL, [](tagBTTaskInfo&) { ADD_FAILURE(); }), 0);
    EXPECT_EQ(tasks.SetBTCount(6, 1), 0);
    EXPECT_EQ(tasks.GetBTCount(-1), 0);
}

TEST(ServerTaskInfoArrayTest, ShrinkingKeepsTheHeadOfTheList)
{
    server::CTaskInfoArray tasks;
    ASSERT_EQ(tasks.SetAllBTCount(5), 1);
    for (int i = 0; i < 5; ++i)
        tasks.EditBTTask(i, BT_LIST_ALL,
                         [&](tagBTTaskInfo& t) { t.ID = static_cast<uint32_t>(40 + i); });

    // Shrinking from 5 to 3 keeps IDs 40, 41 and 42 in slots 0-2; slot 3 is gone, so its ID reads
    // as 0.
    ASSERT_EQ(tasks.SetAllBTCount(3), 1);
    EXPECT_EQ(tasks.GetBTCount(BT_LIST_ALL), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tasks.GetBTTaskID(i, BT_LIST_ALL), static_cast<uint32_t>(40 + i));
    EXPECT_EQ(tasks.GetBTTaskID(3, BT_LIST_ALL), 0u);
}

// The lists keep their records packed: whatever bytes go in come out again, a record stored
// with the same bytes is no change, and reading a single field gives that field.
TEST(ServerTaskInfoArrayTest, RecordsComeBackByteForByte)
{
    std::mt19937 random(17);
    auto record = std::make_unique<tagBTTaskInfo>();
    auto back = std::make_unique<tagBTTaskInfo>();
    auto* bytes = reinterpret_cast<uint8_t*>(record.get());
    server::CTaskInfoArray tasks;
    ASSERT_EQ(tasks.SetBTCount(BT_LIST_PAUSED, 3), 1);
    for (int round = 0; round < 200; ++round) {
        // Sparse, dense, and a run to the very last byte.
        std::memset(bytes, 0, sizeof *record);
        // Round 0 makes 3 random writes, round 1 makes 200 and round 2 makes 3000, then the cycle
        // repeats. OR-ing in 1 keeps each written byte nonzero, so a record never equals the
        // zeroed slot it first replaces.
        const int fills = round % 3 == 0 ? 3 : round % 3 == 1 ? 200 : 3000;
        for (int k = 0; k < fills; ++k)
            bytes[random() % sizeof *record] = static_cast<uint8_t>(random() | 1);
        // Every seventh round sets the final byte, so the end of the record is covered even when
        // the random writes miss it.
        if (round % 7 == 0)
            bytes[sizeof *record - 1] = 0x5A;
        // Slot and density both follow round % 3, so slot 0 always holds the sparse record, slot 1
        // the 200-write one and slot 2 the 3000-write one.
        const int slot = round % 3;
        // A store whose bytes differ from the slot's must report changed and raise the change
        // count.
        const uint64_t before = tasks.GetChangeCount();
        bool changed = false;
        ASSERT_EQ(tasks.SetBTTask(slot, BT_LIST_PAUSED, *record, &changed), 1);
        EXPECT_TRUE(changed);
        EXPECT_GT(tasks.GetChangeCount(), before);
        ASSERT_TRUE(tasks.GetBTTask(slot, BT_LIST_PAUSED, *back));
        ASSERT_EQ(std::memcmp(record.get(), back.get(), sizeof *record), 0) << round;
        EXPECT_EQ(tasks.GetBTTaskID(slot, BT_LIST_PAUSED), record->ID);
        EXPECT_EQ(tasks.GetBTTaskType(slot, BT_LIST_PAUSED), record->type);

        // Storing identical bytes again and an edit that alters nothing must both leave the count
        // where the first store put it.
        const uint64_t stored = tasks.GetChangeCount();
        ASSERT_EQ(tasks.SetBTTask(slot, BT_LIST_PAUSED, *record, &changed), 1);
        EXPECT_FALSE(changed);
        ASSERT_EQ(tasks.EditBTTask(slot, BT_LIST_PAUSED, [](tagBTTaskInfo&) {}), 1);
        EXPECT_EQ(tasks.GetChangeCount(), stored) << "the same bytes are no change";
    }

    // A walk with one scratch record sees every record as it is, and leaves none behind.
    server::CTaskInfoArray::BTScratch scratch;
    // The walk visits the three paused records through the one scratch object; each must match a
    // direct read, and afterwards scratch.Record() must be zeroed.
    int seen = 0;
    EXPECT_TRUE(tasks.ForEachBTTask(BT_LIST_PAUSED, scratch, [&](int i, const tagBTTaskInfo& r) {
        EXPECT_TRUE(tasks.GetBTTask(i, BT_LIST_PAUSED, *back));
        EXPECT_EQ(std::memcmp(&r, back.get(), sizeof r), 0) << i;
        ++seen;
        return true;
    }));
    EXPECT_EQ(seen, 3);
    EXPECT_TRUE(IsAllZero(scratch.Record()));
}

TEST(ServerTaskInfoArrayTest, FileListsAreFreeWhenCreatedAndRemovedWithoutGaps)
{
    server::CTaskInfoArray tasks;
    ASSERT_EQ(tasks.SetBTFileInfoCount(3), 1);
    for (int i = 0; i < 3; ++i) {
        server::CBTFileInfoArray* files = tasks.GetBTFileInfo(i);
        ASSERT_NE(files, nullptr);
        // A new file list carries kFreeTaskId, no entries and a zeroed Detail(); the loop then
        // gives list i task 10+i and i+1 entries.
        EXPECT_EQ(files->m_nTaskId, server::CBTFileInfoArray::kFreeTaskId);
        EXPECT_EQ(files->GetSize(), 0);
        EXPECT_TRUE(IsAllZero(files->Detail()));
        files->m_nTaskId = 10 + i;
        ASSERT_EQ(files->SetSize(i + 1), 1);
    }

    // Index 3 equals the count and -1 is negative, so both removals are ignored.
    tasks.RemoveBTFileInfo(3);
    tasks.RemoveBTFileInfo(-1);
    EXPECT_EQ(tasks.GetBTFileInfoCount(), 3);

    // Removing index 0 closes the gap: the former list 1 (task 11, 2 entries) becomes index 0 and
    // list 2 becomes index 1.
    tasks.RemoveBTFileInfo(0);
    ASSERT_EQ(tasks.GetBTFileInfoCount(), 2);
    EXPECT_EQ(tasks.GetBTFileInfo(0)->m_nTaskId, 11);
    EXPECT_EQ(tasks.GetBTFileInfo(0)->GetSize(), 2);
    EXPECT_EQ(tasks.GetBTFileInfo(1)->m_nTaskId, 12);
    EXPECT_EQ(tasks.GetBTFileInfo(2), nullptr);
}

TEST(ServerTaskInfoArrayTest, ClientAndServerClassesLiveSideBySide)
{
    // The clients' class of the same name is linked into this program too.
    ::CTaskInfoArray client;
    // The global ::CTaskInfoArray and server::CTaskInfoArray share a name in one program; each is
    // resized and read through its own members.
    server::CTaskInfoArray node;
    ASSERT_EQ(client.SetBTFileListCount(1), 1);
    ASSERT_EQ(node.SetBTFileInfoCount(1), 1);
    EXPECT_EQ(client.GetBTFileList(0)->GetCount(), 0);
    EXPECT_EQ(node.GetBTFileInfo(0)->GetSize(), 0);
}

TEST(RSSInfoArrayTest, OwnsFeedRecords)
{
    server::CRSSInfoArray feeds;
    ASSERT_EQ(feeds.SetCount(2), 1);
    ASSERT_NE(feeds.GetAt(1), nullptr);
    EXPECT_EQ(feeds.GetAt(1)->nItemCount, 0u);
    EXPECT_EQ(feeds.GetAt(2), nullptr);
    EXPECT_EQ(feeds.SetCount(0), 1);
    EXPECT_EQ(feeds.GetAt(0), nullptr);
}

// The worker keeps a reading of each list while that list's own count stands; an edit of another
// list must not move it, and an edit that leaves the bytes as they were moves nothing.
TEST(ServerTaskInfoArrayTest, EachBTListCountsItsOwnChanges)
{
    server::CTaskInfoArray t;
    t.SetBTCount(BT_LIST_ALL, 2);
    t.SetBTCount(BT_LIST_PAUSED, 1);
    // Entry 0 is the total change count and entry 1+type is that list's count.
    auto counts = [&] {
        std::vector<uint64_t> c{t.GetChangeCount()};
        for (int type = 0; type < kBTListTypeCount; ++type)
            c.push_back(t.GetBTChangeCount(type));
        return c;
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        int movedList; // -1: nothing moves
    };
    // Builds a step that sets Progress of record 0 in one list; type and value are copied in, so a
    // second step with value 5 writes the same bytes and moves nothing.
    auto progress = [&](int type, int value) {
        return [&t, type, value] {
            t.EditBTTask(0, type, [value](tagBTTaskInfo& r) { r.Progress = value; });
        };
    };
    // Resizing the paused list to its current length of 1 is no change, while the completed list
    // going from 0 to 3 moves only that list.
    const Step steps[] = {
        {"an edit of the all list", progress(BT_LIST_ALL, 5), BT_LIST_ALL},
        {"the same edit again", progress(BT_LIST_ALL, 5), -1},
        {"an edit of the paused list", progress(BT_LIST_PAUSED, 7), BT_LIST_PAUSED},
        {"a record stored with other bytes",
         [&] {
             auto r = std::make_unique<tagBTTaskInfo>();
             r->ID = 9;
             t.SetBTTask(1, BT_LIST_ALL, *r);
         },
         BT_LIST_ALL},
        {"the same length again", [&] { t.SetBTCount(BT_LIST_PAUSED, 1); }, -1},
        {"a new length", [&] { t.SetBTCount(BT_LIST_COMPLETED, 3); }, BT_LIST_COMPLETED},
    };
    for (const Step& step : steps) {
        const std::vector<uint64_t> before = counts();
        step.change();
        const std::vector<uint64_t> after = counts();
        // Only the moved list's count and the total may differ; with movedList -1 none may.
        EXPECT_EQ(after[0] != before[0], step.movedList >= 0) << step.what;
        for (int type = 0; type < kBTListTypeCount; ++type)
            EXPECT_EQ(after[1 + type] != before[1 + type], type == step.movedList)
                << step.what << ", list " << type;
    }
    EXPECT_EQ(t.GetBTChangeCount(kBTListTypeCount), 0u);
}

// Feeds read again as they were leave the node's record standing; other feeds are taken whole.
TEST(RSSInfoArrayTest, AssignFromMovesTheCountOnlyForOtherFeeds)
{
    server::CRSSInfoArray held, read;
    read.SetCount(2);
    SetRecordText(read.GetAt(0)->URL, "http://feed.example/a");
    read.GetAt(1)->nItemCount = 1;
    read.GetAt(1)->Items[0].ID = 7;
    // The first assign copies both feeds, and each held record compares equal to its source.
    ASSERT_TRUE(held.AssignFrom(read));
    ASSERT_EQ(held.GetCount(), 2);
    EXPECT_TRUE(*held.GetAt(0) == *std::as_const(read).GetAt(0));
    EXPECT_TRUE(*held.GetAt(1) == *std::as_const(read).GetAt(1));

    // Assigning equal feeds again leaves the count as it was; changing one item ID moves it and
    // stores the new ID, and an empty source empties the held array.
    const uint64_t count = held.GetChangeCount();
    ASSERT_TRUE(held.AssignFrom(read));
    EXPECT_EQ(held.GetChangeCount(), count) << "the same feeds";

    read.GetAt(1)->Items[0].ID = 8;
    ASSERT_TRUE(held.AssignFrom(read));
    EXPECT_NE(held.GetChangeCount(), count);
    EXPECT_EQ(std::as_const(held).GetAt(1)->Items[0].ID, 8u);

    server::CRSSInfoArray none;
    ASSERT_TRUE(held.AssignFrom(none));
    EXPECT_EQ(held.GetCount(), 0);
}

} // namespace

namespace {

// Builds a distinct task record from id and progress: Size is 734003200 plus id, and Name holds
// "task " and a letter picked by id % 26, so id 103 gives 103 - 78 = 25 and "task z".
tagBTTaskInfo TaskOf(uint32_t id, int32_t progress)
{
    tagBTTaskInfo r{};
    r.ID = id;
    r.Progress = progress;
    r.Size = 734003200ull + id;
    std::u16string name = u"task " + std::u16string(1, char16_t(u'a' + id % 26));
    // Copies 2 bytes per UTF-16 unit with no terminator; the rest of Name stays zero from r{}, so
    // "task z" fills 12 bytes.
    std::memcpy(r.Name, name.data(), name.size() * 2);
    return r;
}

} // namespace

// A NAS lists every task in the all list and again in status lists: a status list's record that
// is byte for byte the all list's task of its id holds one copy with it, whichever road stored
// it, and one that differs (read at another moment) keeps its own bytes.
TEST(ServerTaskInfoArrayTest, AStatusListsTaskHoldsItsBytesWithTheAllListsTaskOfItsId)
{
    // Runs once storing the downloading records whole and once editing them in place, since
    // sharing must come out the same either way.
    for (bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "edited in place" : "set whole");
        server::CTaskInfoArray tasks;
        constexpr int kTasks = 6;
        ASSERT_EQ(tasks.SetAllBTCount(kTasks), 1);
        for (int i = 0; i < kTasks; ++i)
            ASSERT_EQ(tasks.SetBTTask(i, BT_LIST_ALL, TaskOf(100 + i, i)), 1);
        // The downloading list: the odd tasks in reverse order, the first of them moved on.
        ASSERT_EQ(tasks.SetDownloadingBTCount(3), 1);
        for (int j = 0; j < 3; ++j) {
            // j = 0, 1, 2 gives i = 5, 3, 1, so ids 105, 103 and 101 in reverse order.
            const int i = 5 - 2 * j;
            // Only j = 0 gets progress 99 instead of 5, so its bytes differ from the all list's id
            // 105 and it does not share.
            const tagBTTaskInfo record = TaskOf(100 + i, j == 0 ? 99 : i);
            if (edited)
                ASSERT_EQ(
                    tasks.EditBTTask(j, BT_LIST_DOWNLOADING, [&](tagBTTaskInfo& r) { r = record; }),
                    1);
            else
                ASSERT_EQ(tasks.SetBTTask(j, BT_LIST_DOWNLOADING, record), 1);
        }
        EXPECT_FALSE(tasks.SharesBTTask(0, BT_LIST_DOWNLOADING));
        EXPECT_TRUE(tasks.SharesBTTask(1, BT_LIST_DOWNLOADING));
        EXPECT_TRUE(tasks.SharesBTTask(2, BT_LIST_DOWNLOADING));
        for (int j = 0; j < 3; ++j) {
            const int i = 5 - 2 * j;
            tagBTTaskInfo got{};
            ASSERT_TRUE(tasks.GetBTTask(j, BT_LIST_DOWNLOADING, got));
            const tagBTTaskInfo want = TaskOf(100 + i, j == 0 ? 99 : i);
            EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "task " << j;
        }
        // The all list's task changes: the status list keeps the bytes it was given.
        ASSERT_EQ(tasks.SetBTTask(3, BT_LIST_ALL, TaskOf(103, 50)), 1);
        tagBTTaskInfo kept{};
        ASSERT_TRUE(tasks.GetBTTask(1, BT_LIST_DOWNLOADING, kept));
        EXPECT_EQ(kept.Progress, 3);
        EXPECT_FALSE(tasks.SharesBTTask(1, BT_LIST_DOWNLOADING));
        // Stored again after that change, it shares the all list's new bytes.
        ASSERT_EQ(tasks.SetBTTask(1, BT_LIST_DOWNLOADING, TaskOf(103, 50)), 1);
        EXPECT_TRUE(tasks.SharesBTTask(1, BT_LIST_DOWNLOADING));
    }
}
