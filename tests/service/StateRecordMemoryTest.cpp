// What a node's kept state record holds against what it sends: a task that a NAS lists in a
// status list as well as in the all list is held once, and the bytes held are counted in the
// state record budget.
#include "TrevloServer/Node/NodeStateRecord.h"

#include "Common/IpcCommands.h"
#include "Common/Server.h"
#include "Common/ServerStateDecoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace state_record_memory_test {

using NodePtr = std::shared_ptr<CSvrNodeBase>;
constexpr uint32_t kVendor = 0x4C565254;

// The task of id `id` as the lists hold it; `progress` differs where a status list was read at
// another moment than the all list.
void FillTask(tagBTTaskInfo& r, uint32_t id, uint32_t progress)
{
    r.ID = id;
    r.Size = 734003200ull + id;
    r.Progress = progress;
    r.DL_Rate = id * 13 % 90000;
    SetRecordText(r.Name,
                  wxString::Format("task %u of the NAS - ubuntu-24.04-desktop-amd64.iso", id));
    SetRecordText(r.Current_Tracker, "http://tracker.example/announce");
}

// A node whose lists hold `tasks` tasks the way a NAS lists them: each in the all list and in
// two status lists (the even ones downloading and active, the odd ones paused or completed and
// inactive). Tasks whose id `differs` picks have another progress in their status lists.
// `positions`: each task carries its position in the list it was read from, as a 2.0 list's
// reader gives it, so a status list's task differs there from its all-list twin.
NodePtr NodeOfTasks(const wxString& version, int tasks, bool (*differs)(int),
                    bool positions = false)
{
    auto node = std::make_shared<CSvrNodeBase>();
    node->State().SetServerName("Vault");
    node->State().SetConnectionInfo("192.168.1.20", "admin", "s3cret", 8080, 0);
    node->State().SetVersion(version);
    const auto caches = node->State().Locked();
    server::CTaskInfoArray& t = caches.Tasks();
    std::vector<int> members[kBTListTypeCount];
    for (int i = 0; i < tasks; ++i) {
        members[BT_LIST_ALL].push_back(i);
        const bool even = i % 2 == 0;
        members[even         ? BT_LIST_DOWNLOADING
                : i % 4 == 1 ? BT_LIST_COMPLETED
                             : BT_LIST_PAUSED]
            .push_back(i);
        members[even ? BT_LIST_ACTIVE : BT_LIST_INACTIVE].push_back(i);
    }
    for (int type = 0; type < kBTListTypeCount; ++type) {
        const auto& list = members[type];
        EXPECT_EQ(t.SetBTCount(type, static_cast<int>(list.size())), 1);
        server::CTaskInfoArray::BTScratch scratch;
        t.EditBTTasks(type, 0, static_cast<int>(list.size()), scratch,
                      [&](int at, tagBTTaskInfo& r) {
                          const int i = list[static_cast<size_t>(at)];
                          const bool other = type != BT_LIST_ALL && differs(i);
                          FillTask(r, 1000 + static_cast<uint32_t>(i), other ? 77 : i % 101);
                          r.nIndex = positions ? static_cast<uint32_t>(at) : 0;
                          return true;
                      });
    }
    return node;
}

bool NoneDiffers(int) { return false; }
bool EveryThirdDiffers(int i) { return i % 3 == 0; }

// The reply of one node read back as a client reads it; the bytes the state record budget took
// for the node's body in `held`.
bool ReadBack(const NodePtr& node, CServerArray& servers, size_t& held, uint64_t& sent)
{
    const size_t before = StateRecordBudget().Held();
    ServerListReply reply;
    CIPCCmd flat;
    if (!BuildServerListReply(reply, kVendor, IPCCMD_QUERY_SERVER, {node}) ||
        !reply.CopyInto(flat) || ReadServerList(flat, servers) != 1)
        return false;
    held = StateRecordBudget().Held() - before;
    sent = reply.Size();
    return true;
}

// Every list the client read back is the node's own, task for task; `shared`: each status
// list's task is held with its all-list twin in the node's lists.
void ExpectListsAsHeld(const NodePtr& node, const CServerArray& servers, const std::string& version,
                       bool shared)
{
    const CTaskInfoArray& got = servers.GetAt(0)->m_TaskInfoArray;
    const auto caches = node->State().Locked();
    for (int type = 0; type < kBTListTypeCount; ++type) {
        if (type == BT_LIST_PAUSED && version != "3.0")
            continue;
        const int count = caches.Tasks().GetBTCount(type);
        ASSERT_EQ(got.GetBTTaskCount(type), count) << "list " << type;
        // The node's own lists hold a status list's task with its all-list twin too,
        // whatever its position.
        int unshared = 0;
        for (int i = 0; i < count; ++i)
            unshared += caches.Tasks().SharesBTTask(i, type) ? 0 : 1;
        if (type != BT_LIST_ALL && shared)
            EXPECT_EQ(unshared, 0) << "list " << type;
        for (int i = 0; i < count; ++i) {
            tagBTTaskInfo want{};
            ASSERT_TRUE(caches.Tasks().GetBTTask(i, type, want));
            const CompactBTTask* task = got.GetBTTask(i, type);
            ASSERT_NE(task, nullptr);
            ASSERT_TRUE(*task == CompactBTTask::FromRecord(want))
                << "list " << type << " task " << i;
        }
    }
}

TEST(StateRecordMemory, AStatusListsTaskIsHeldOnceAndReadBackWithItsOwnValues)
{
    struct Case {
        const char* version;
        bool (*differs)(int);
        // The most the body may hold against the bytes it sends.
        double most;
        bool positions = false;
    } const cases[] = {
        {"3.0", NoneDiffers, 0.5},
        {"2.0", NoneDiffers, 0.5},
        // Only the position differs: the rest of the task is still held once.
        {"2.0", NoneDiffers, 0.5, true},
        // A task that differs in a status list is held there whole.
        {"3.0", EveryThirdDiffers, 0.7},
    };
    constexpr int kTasks = 3000;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + (c.positions ? " with positions" : ""));
        NodePtr node = NodeOfTasks(c.version, kTasks, c.differs, c.positions);
        CServerArray servers;
        size_t held = 0;
        uint64_t sent = 0;
        ASSERT_TRUE(ReadBack(node, servers, held, sent));
        EXPECT_GT(held, 0u);
        EXPECT_LT(double(held), c.most * double(sent))
            << held << " bytes held for " << sent << " bytes sent";
        ExpectListsAsHeld(node, servers, c.version, c.differs == NoneDiffers);
    }
}

TEST(StateRecordMemory, ABodyGivesBackItsPartOfTheBudgetWhenNoReplyHoldsIt)
{
    const size_t before = StateRecordBudget().Held();
    {
        NodePtr node = NodeOfTasks("3.0", 500, NoneDiffers);
        CServerArray servers;
        size_t held = 0;
        uint64_t sent = 0;
        ASSERT_TRUE(ReadBack(node, servers, held, sent));
        EXPECT_EQ(StateRecordBudget().Held(), before + held);
    }
    EXPECT_EQ(StateRecordBudget().Held(), before);
}

// A 2.0 worker stores a poll's lists one request at a time. Meanwhile a reply shows the node as
// its last whole poll left it and makes no body under the node's lock; once the worker has made
// the body, or has left its stores without one, replies show the lists as they stand.
TEST(StateRecordMemory, RepliesShowTheLastWholePollWhileAWorkerStoresItsLists)
{
    for (const bool made : {true, false}) {
        SCOPED_TRACE(made ? "the body made" : "the stores left");
        NodePtr node = NodeOfTasks("2.0", 10, NoneDiffers);
        ASSERT_TRUE(RefreshRecordBody(node->State()));
        std::shared_ptr<const RecordBytes> whole = node->State().Locked().RecordCache().body;
        ASSERT_TRUE(whole);
        BeginListStores(node->State());
        {
            const auto caches = node->State().Locked();
            caches.Tasks().EditBTTask(0, BT_LIST_ALL, [](tagBTTaskInfo& r) { r.Progress = 99; });
        }
        size_t held = 0;
        uint64_t sent = 0;
        CServerArray servers;
        ASSERT_TRUE(ReadBack(node, servers, held, sent));
        const CompactBTTask* task = servers.GetAt(0)->m_TaskInfoArray.GetBTTask(0, BT_LIST_ALL);
        ASSERT_TRUE(task);
        EXPECT_NE(task->Progress, 99);
        EXPECT_EQ(node->State().Locked().RecordCache().body, whole);
        if (made)
            ASSERT_TRUE(RefreshRecordBody(node->State()));
        else
            EndListStores(node->State());
        CServerArray after;
        ASSERT_TRUE(ReadBack(node, after, held, sent));
        task = after.GetAt(0)->m_TaskInfoArray.GetBTTask(0, BT_LIST_ALL);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->Progress, 99);
    }
}

// What a poll changes in the node's lists: every tenth task gets another progress, or the first
// task is gone (every later task moves up one place, which a 2.0 list's positions show).
enum class Poll { TenthChanged, FirstGone };

void ApplyPoll(const NodePtr& node, Poll poll, int round, bool positions)
{
    const auto caches = node->State().Locked();
    server::CTaskInfoArray& t = caches.Tasks();
    for (int type = 0; type < kBTListTypeCount; ++type) {
        server::CTaskInfoArray::BTScratch scratch;
        const int count = t.GetBTCount(type);
        if (poll == Poll::TenthChanged) {
            t.EditBTTasks(type, 0, count, scratch, [&](int, tagBTTaskInfo& r) {
                if (r.ID % 10 == static_cast<uint32_t>(round % 10))
                    r.Progress = 200 + static_cast<uint32_t>(round);
                return true;
            });
            continue;
        }
        std::vector<tagBTTaskInfo> kept(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(t.GetBTTask(i, type, kept[static_cast<size_t>(i)]));
        if (!kept.empty())
            kept.erase(kept.begin());
        ASSERT_EQ(t.SetBTCount(type, static_cast<int>(kept.size())), 1);
        t.EditBTTasks(type, 0, static_cast<int>(kept.size()), scratch,
                      [&](int at, tagBTTaskInfo& r) {
                          r = kept[static_cast<size_t>(at)];
                          r.nIndex = positions ? static_cast<uint32_t>(at) : 0;
                          return true;
                      });
    }
}

// A busy NAS changes a part of its tasks every poll while a slow client's reply still sends the
// body of the poll before: the new body holds the tasks that did not change in the bytes that
// reply keeps, so over many polls the two together cost well under two whole bodies, and a
// body's blocks hold no more than a body made afresh holds.
TEST(StateRecordMemory, ABodyHoldsTheTasksThatDidNotChangeInTheLastBodysBytes)
{
    struct Case {
        const char* version;
        bool positions;
        Poll poll;
    } const cases[] = {
        {"2.0", true, Poll::TenthChanged},
        {"3.0", false, Poll::TenthChanged},
        {"2.0", true, Poll::FirstGone},
    };
    constexpr int kTasks = 3000, kPolls = 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) +
                     (c.poll == Poll::FirstGone ? ", the first task gone" : ", a tenth changed"));
        NodePtr node = NodeOfTasks(c.version, kTasks, NoneDiffers, c.positions);
        size_t before = StateRecordBudget().Held();
        ASSERT_TRUE(RefreshRecordBody(node->State()));
        const size_t whole = StateRecordBudget().Held() - before;
        const size_t fresh = node->State().Locked().RecordCache().body->BlockBytes();
        size_t added = 0;
        for (int round = 0; round < kPolls; ++round) {
            SCOPED_TRACE("poll " + std::to_string(round));
            // The reply in flight keeps the last body.
            std::shared_ptr<const RecordBytes> sending = node->State().Locked().RecordCache().body;
            ASSERT_TRUE(sending);
            ApplyPoll(node, c.poll, round, c.positions);
            before = StateRecordBudget().Held();
            ASSERT_TRUE(RefreshRecordBody(node->State()));
            added += StateRecordBudget().Held() - before;
            sending.reset();
            CServerArray servers;
            size_t held = 0;
            uint64_t sent = 0;
            ASSERT_TRUE(ReadBack(node, servers, held, sent));
            ExpectListsAsHeld(node, servers, c.version, true);
            const size_t blocks = node->State().Locked().RecordCache().body->BlockBytes();
            EXPECT_LE(blocks, fresh + fresh / 20)
                << blocks << " bytes held, " << fresh << " made afresh";
        }
        EXPECT_LT(double(added), 0.5 * kPolls * double(whole))
            << added << " bytes made in " << kPolls << " polls, " << whole << " a whole body";
    }
}

} // namespace state_record_memory_test
