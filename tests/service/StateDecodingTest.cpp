// State records written by the server's writer and read back by the client's decoder.
#include "Common/IpcCommands.h"
#include "Common/ServerListHandover.h"
#include "Common/ServerStateDecoder.h"
#include "TrevloServer/Node/NodeStateRecord.h"

#include "platform/Event.h"
#include "tests/support/TaskRecordEdit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using NodePtr = std::shared_ptr<CSvrNodeBase>;
constexpr uint32_t kVendor = 0x4C565254;

template <class T> bool SameBytes(const T* a, const T* b)
{
    if constexpr (kIsPlainRecord<T>)
        return a && b && std::memcmp(a, b, sizeof(T)) == 0;
    else
        return a && b && *a == *b;
}

// A client's task against the server's record: the same when its fixed record has the same bytes.
bool SameBytes(const CompactBTTask* a, const tagBTTaskInfo* b)
{
    if (!a || !b)
        return false;
    tagBTTaskInfo record;
    ToRecord(*a, record);
    return std::memcmp(&record, b, sizeof record) == 0;
}

NodePtr MakeNode(const wxString& version, bool filled)
{
    auto node = std::make_shared<CSvrNodeBase>();
    node->State().SetServerName("Vault");
    node->State().SetConnectionInfo("192.168.1.20", "admin", "s3cret", 8080, 1);
    node->State().SetState(5);
    node->State().SetVersion(version);
    node->State().SetShareFolder("Pelnor");
    if (!filled)
        return node;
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
    t.GetHttpTask(0)->Size = 0x123456789ull;
    SetRecordText(t.GetHttpTask(0)->Name, "http://x/y.iso");
    for (int type = 0; type < kBTListTypeCount; ++type) {
        t.SetBTCount(type, type + 1);
        for (int i = 0; i <= type; ++i)
            t.EditBTTask(i, type, [&](tagBTTaskInfo& r) {
                r.ID = 100 + i;
                r.Size = 0x100000000ull + i;
                r.Rating = 1.5f;
                r.DL_Rate = 10 * (i + 1);
                r.Status = 1 + i % 3; // under way, for the sums
                SetRecordText(r.Name, wxString::Format("bt %d/%d", type, i));
            });
    }
    t.SetBTFileInfoCount(1);
    auto* files = t.GetBTFileInfo(0);
    files->m_nTaskId = 100;
    files->SetSize(2);
    SetRecordText(files->GetAt(0)->Path, "a.bin");
    SetRecordText(files->GetAt(1)->Path, "dir/b.bin");
    tagBTTaskDetail detail{};
    SetRecordText(detail.Comment, "details");
    files->SetDetail(detail);
    t.pauseAllTime = 42;
    caches.Feeds().SetCount(1);
    auto* feed = caches.Feeds().GetAt(0);
    SetRecordText(feed->User_Title, "Feed");
    feed->nItemCount = 2;
    SetRecordText(feed->Items[0].Title, "Episode 1");
    feed->Items[1].ID = 9;
    caches.Configuration().V1Setting.Max_Running = 3;
    caches.Configuration().V2Global.Type = 2;
    caches.Configuration().V3Global.scheduleEnable = 1;
    return node;
}

void BuildReply(CIPCCmd& reply, const std::vector<NodePtr>& nodes, bool shortForm,
                uint32_t command = IPCCMD_QUERY_SERVER)
{
    ServerListReply list;
    bool ok = shortForm
                  ? WriteShortServerListReply(reply, kVendor, IPCCMD_QUERY_SERVER2, nodes)
                  : BuildServerListReply(list, kVendor, command, nodes) && list.CopyInto(reply);
    ASSERT_TRUE(ok);
}

std::vector<uint8_t> RecordOf(const NodePtr& node)
{
    CIPCCmd reply;
    BuildReply(reply, {node}, false);
    uint32_t len = UINT32_MAX;
    const uint8_t* p = reply.FindParam(IPCKEY_SERVER_RECORD, len);
    return p ? std::vector<uint8_t>(p, p + len) : std::vector<uint8_t>();
}

template <class A, class B> void ExpectBTListsEqual(const A& client, const B& server, int type)
{
    ASSERT_EQ(client.GetBTTaskCount(type), server.GetBTCount(type)) << "list " << type;
    auto held = std::make_unique<tagBTTaskInfo>();
    for (int i = 0; i < server.GetBTCount(type); ++i) {
        ASSERT_TRUE(server.GetBTTask(i, type, *held));
        EXPECT_TRUE(SameBytes(client.GetBTTask(i, type), held.get()))
            << "list " << type << " task " << i;
    }
}

void ExpectSameAsNode(const CServer& s, const CSvrNodeBase& n)
{
    EXPECT_EQ(s.m_strName, n.State().GetServerName());
    EXPECT_EQ(s.m_strHost, n.State().GetHost());
    EXPECT_EQ(s.m_nPort, n.State().GetPort());
    EXPECT_EQ(s.m_bSecure, n.State().IsSecure());
    EXPECT_EQ(s.m_nState.load(), n.State().GetState());
    EXPECT_EQ(s.m_strUserName, n.State().GetUser());
    EXPECT_EQ(s.m_strPassword, n.State().GetLoginData().password);
    EXPECT_EQ(s.m_strVersion, n.State().GetVersion());
    EXPECT_EQ(s.m_strShareFolder, n.State().GetShareFolder());
    const CTaskInfoArray& c = s.m_TaskInfoArray;
    const auto caches = n.State().Locked();
    const server::CTaskInfoArray& t = caches.Tasks();
    const ConfigurationXml& cfg = caches.Configuration();
    if (n.State().GetVersion() == "1.0") {
        ASSERT_EQ(c.GetRunCount(), t.GetRunCount());
        for (int i = 0; i < t.GetRunCount(); ++i)
            EXPECT_TRUE(SameBytes(c.GetRunTask(i), t.GetRunTask(i)));
        ASSERT_EQ(c.GetPauseCount(), t.GetPauseCount());
        EXPECT_TRUE(SameBytes(c.GetPauseTask(0), t.GetPauseTask(0)));
        ASSERT_EQ(c.GetFinishCount(), t.GetFinishCount());
        EXPECT_TRUE(SameBytes(c.GetFinishTask(0), t.GetFinishTask(0)));
        EXPECT_EQ(std::memcmp(s.m_V1Setting, &cfg.V1Setting, sizeof s.m_V1Setting), 0);
        return;
    }
    bool v3 = n.State().GetVersion() == "3.0";
    ASSERT_EQ(c.GetHttpCount(), t.GetHttpCount());
    EXPECT_TRUE(SameBytes(c.GetHttpTask(0), t.GetHttpTask(0)));
    for (int type : {0, 1, 2, 3, 4})
        ExpectBTListsEqual(c, t, type);
    if (v3)
        ExpectBTListsEqual(c, t, BT_LIST_PAUSED);
    // Task 100 carries its two files and its details; the others none.
    ASSERT_EQ(c.GetBTFileListCount(), 1);
    const CBTFileInfoArray* files = c.GetBTFileList(0);
    EXPECT_EQ(files->m_nTaskId, 100);
    ASSERT_EQ(files->GetCount(), 2);
    EXPECT_TRUE(SameBytes(files->GetAt(1), t.GetBTFileInfo(0)->GetAt(1)));
    EXPECT_EQ(GetRecordText(c.GetBTTask(0, 0)->Detail.Comment), "details");
    ASSERT_EQ(c.GetRSSUserTitleCount(), 1);
    EXPECT_TRUE(SameBytes(c.GetRSSUserTitle(0), caches.Feeds().GetAt(0)));
    EXPECT_EQ(std::memcmp(s.m_BTSetting, &cfg.V2BT, sizeof s.m_BTSetting), 0);
    EXPECT_EQ(std::memcmp(s.m_HttpSetting, &cfg.V2Http, sizeof s.m_HttpSetting), 0);
    if (v3) {
        EXPECT_EQ(std::memcmp(s.m_V3Global, &cfg.V3Global, sizeof s.m_V3Global), 0);
        EXPECT_EQ(std::memcmp(s.m_V3Ftp, &cfg.V3Ftp, sizeof s.m_V3Ftp), 0);
        EXPECT_EQ(s.m_dwPauseAllTime, 42u);
        EXPECT_EQ(s.m_dwPausedCount, 6u);
    } else {
        EXPECT_EQ(std::memcmp(s.m_V2Global, &cfg.V2Global, sizeof s.m_V2Global), 0);
    }
}

// ----- whole replies of every generation

class StateDecodingRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(StateDecodingRoundTrip, ClientHoldsWhatTheServerSent)
{
    NodePtr node = MakeNode(GetParam(), true);
    NodePtr empty = MakeNode(GetParam(), false);
    CIPCCmd reply;
    BuildReply(reply, {node, empty}, false);
    CServerArray servers;
    ASSERT_EQ(ReadServerList(reply, servers), 1);
    ASSERT_EQ(servers.GetCount(), 2);
    ExpectSameAsNode(*servers.GetAt(0), *node);
    EXPECT_EQ(servers.GetAt(1)->m_TaskInfoArray.GetBTTaskCount(0), 0);
    EXPECT_EQ(servers.GetAt(1)->m_TaskInfoArray.GetRunCount(), 0);

    // The tree's copy is the same model again.
    CServer copy;
    copy.TakeStateFrom(*servers.GetAt(0));
    ExpectSameAsNode(copy, *node);
}

// The client keeps its lists from one reply to the next and steps over items whose bytes did not
// change: after any sequence of changes on the server (and writes into the client's lists from
// elsewhere) the kept lists hold exactly what a fresh decode of the same reply gives.
void ExpectSameLists(const CTaskInfoArray& kept, const CTaskInfoArray& fresh)
{
    ASSERT_EQ(kept.GetHttpCount(), fresh.GetHttpCount());
    for (int i = 0; i < fresh.GetHttpCount(); ++i)
        EXPECT_TRUE(SameBytes(kept.GetHttpTask(i), fresh.GetHttpTask(i))) << "http " << i;
    for (int type = 0; type < kBTListTypeCount; ++type) {
        ASSERT_EQ(kept.GetBTTaskCount(type), fresh.GetBTTaskCount(type)) << type;
        for (int i = 0; i < fresh.GetBTTaskCount(type); ++i)
            EXPECT_TRUE(SameBytes(kept.GetBTTask(i, type), fresh.GetBTTask(i, type)))
                << "list " << type << " task " << i;
    }
    ASSERT_EQ(kept.GetBTFileListCount(), fresh.GetBTFileListCount());
    for (int i = 0; i < fresh.GetBTFileListCount(); ++i) {
        const CBTFileInfoArray* a = kept.GetBTFileList(i);
        const CBTFileInfoArray* b = fresh.GetBTFileList(i);
        EXPECT_EQ(a->m_nTaskId, b->m_nTaskId) << "files " << i;
        ASSERT_EQ(a->GetCount(), b->GetCount()) << "files " << i;
        for (int k = 0; k < b->GetCount(); ++k)
            EXPECT_TRUE(SameBytes(a->GetAt(k), b->GetAt(k))) << "files " << i << "/" << k;
    }
    // A kept feed may still hold items past its count from an earlier reply; nothing reads them.
    ASSERT_EQ(kept.GetRSSUserTitleCount(), fresh.GetRSSUserTitleCount());
    for (int i = 0; i < fresh.GetRSSUserTitleCount(); ++i) {
        const tagRSSUser_Title* a = kept.GetRSSUserTitle(i);
        const tagRSSUser_Title* b = fresh.GetRSSUserTitle(i);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(std::memcmp(a->User_Title, b->User_Title, sizeof(a->User_Title)), 0) << i;
        EXPECT_EQ(std::memcmp(a->URL, b->URL, sizeof(a->URL)), 0) << "feed " << i;
        EXPECT_EQ(std::memcmp(a->Keyword, b->Keyword, sizeof(a->Keyword)), 0) << "feed " << i;
        ASSERT_EQ(a->nItemCount, b->nItemCount) << "feed " << i;
        for (uint32_t j = 0; j < b->FilledItemCount(); ++j)
            EXPECT_EQ(std::memcmp(&a->Items[j], &b->Items[j], sizeof(tagRSSFeedItem)), 0)
                << "feed " << i << " item " << j;
    }
}

// One random change on the server's side, or a write into the client's shown lists from
// elsewhere (which the next reply puts right).
void ChangeAtRandom(CSvrNodeBase* node, CServer& shown, std::mt19937& random)
{
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const auto caches = node->State().Locked();
    server::CTaskInfoArray& t = caches.Tasks();
    switch (pick(8)) {
    case 0: t.SetBTCount(pick(kBTListTypeCount), pick(8)); break;
    case 1: {
        const int progress = pick(101);
        const wxString name(static_cast<char>('a' + pick(26)), size_t(pick(30)));
        t.EditBTTask(pick(8), pick(kBTListTypeCount), [&](tagBTTaskInfo& r) {
            r.Progress = progress;
            r.UL_Rate = 3 * progress;
            SetRecordText(r.Name, name);
        });
        break;
    }
    case 2:
        t.EditBTTask(pick(8), BT_LIST_ALL,
                     [&](tagBTTaskInfo& r) { r.ID = 100 + static_cast<uint32_t>(pick(3)); });
        break;
    case 3:
        if (auto* files = t.GetBTFileInfo(0))
            files->SetSize(pick(4));
        break;
    case 4:
        t.SetHttpCount(pick(3));
        if (tagHttpTaskInfo* h = t.GetHttpTask(0))
            h->Progress = pick(101);
        break;
    case 5:
        // A write into the client's list from elsewhere: the next reply puts it right.
        if (CompactBTTask* r = shown.m_TaskInfoArray.EditBTTask(0, pick(3)))
            r->Progress = 1000;
        break;
    case 6: node->State().SetState(pick(8)); break;
    case 7: {
        caches.Feeds().SetCount(1 + pick(3));
        const wxString text(static_cast<char>('a' + pick(26)), size_t(pick(30)));
        if (tagRSSUser_Title* feed = caches.Feeds().GetAt(pick(3))) {
            feed->nItemCount = static_cast<uint32_t>(pick(6));
            SetRecordText(feed->Keyword, text);
            tagRSSFeedItem& item = feed->Items[static_cast<size_t>(pick(6))];
            item.ID = static_cast<uint32_t>(pick(1000));
            SetRecordText(item.Enclosure_URL, text);
        }
        break;
    }
    }
}

// The head and the settings blocks of two models.
void ExpectSameAsHead(const CServer& a, const CServer& b)
{
    EXPECT_EQ(a.m_strName, b.m_strName);
    EXPECT_EQ(a.m_strHost, b.m_strHost);
    EXPECT_EQ(a.m_nPort, b.m_nPort);
    EXPECT_EQ(a.m_nState.load(), b.m_nState.load());
    EXPECT_EQ(a.m_strVersion, b.m_strVersion);
    EXPECT_EQ(a.m_dwPauseAllTime, b.m_dwPauseAllTime);
    EXPECT_EQ(std::memcmp(a.m_V3Global, b.m_V3Global, sizeof a.m_V3Global), 0);
    EXPECT_EQ(std::memcmp(a.m_BTSetting, b.m_BTSetting, sizeof a.m_BTSetting), 0);
    EXPECT_EQ(std::memcmp(a.m_HttpSetting, b.m_HttpSetting, sizeof a.m_HttpSetting), 0);
}

// The bytes of every task record and file of the lists a state record fills, in order.
template <class T> void AddBytes(std::vector<std::string>& out, const T* record)
{
    out.emplace_back(reinterpret_cast<const char*>(record), record ? sizeof(T) : 0);
}
void AddBytes(std::vector<std::string>& out, const CompactBTTask* task)
{
    tagBTTaskInfo record{};
    if (task)
        ToRecord(*task, record);
    AddBytes(out, task ? &record : nullptr);
}
std::vector<std::string> TaskBytes(const CTaskInfoArray& tasks)
{
    std::vector<std::string> out;
    for (int i = 0; i < tasks.GetHttpCount(); ++i)
        AddBytes(out, tasks.GetHttpTask(i));
    for (int type = 0; type < kBTListTypeCount; ++type) {
        out.emplace_back(std::to_string(tasks.GetBTTaskCount(type)));
        for (int i = 0; i < tasks.GetBTTaskCount(type); ++i)
            AddBytes(out, tasks.GetBTTask(i, type));
    }
    for (int i = 0; i < tasks.GetBTFileListCount(); ++i) {
        const CBTFileInfoArray* files = tasks.GetBTFileList(i);
        out.emplace_back(std::to_string(files->m_nTaskId) + "/" +
                         std::to_string(files->GetCount()));
        for (int k = 0; k < files->GetCount(); ++k)
            AddBytes(out, files->GetAt(k));
    }
    return out;
}

bool HoldsATask(const CTaskInfoArray& tasks)
{
    bool any = tasks.GetHttpCount() > 0 || tasks.GetBTFileListCount() > 0;
    for (int type = 0; type < kBTListTypeCount; ++type)
        any = any || tasks.GetBTTaskCount(type) > 0;
    return any;
}

// True when the two arrays hold one and the same record of some task.
bool SharesARecord(const CTaskInfoArray& a, const CTaskInfoArray& b)
{
    for (int type = 0; type < kBTListTypeCount; ++type)
        for (int i = 0; i < a.GetBTTaskCount(type) && i < b.GetBTTaskCount(type); ++i)
            if (a.GetBTTask(i, type) == b.GetBTTask(i, type))
                return true;
    return false;
}

// viaTree: as the GUI holds it, a tree model takes every read reply's lists whole (and hands its
// previous ones back to the reader); what it shows is checked, and it is where outside writes go.
void ExpectKeptListsEqualAFreshDecode(bool viaTree)
{
    std::mt19937 random(1217);
    NodePtr node = MakeNode("3.0", true);
    CServerArray kept;
    CServer tree;
    CServer* shown = nullptr;
    std::vector<std::string> shownBefore;
    int roundsSharing = 0;
    for (int round = 0; round < 300; ++round) {
        CIPCCmd reply;
        BuildReply(reply, {node}, false);
        ASSERT_EQ(ReadServerList(reply, kept), 1);
        // The reader's set shares the tree's records: reading the next reply into it leaves
        // what the tree shows as it was.
        if (viaTree && round > 0) {
            EXPECT_TRUE(TaskBytes(tree.m_TaskInfoArray) == shownBefore) << "round " << round;
        }
        shown = kept.GetAt(0);
        if (viaTree) {
            // The reader's set is left with the tree's previous lists: records it now shares
            // with the tree's new ones hold what its own held. (A tree without tasks leaves it
            // sharing all the new ones.)
            const std::vector<std::string> treeBefore = TaskBytes(tree.m_TaskInfoArray);
            const bool treeHadTasks = HoldsATask(tree.m_TaskInfoArray);
            tree.TakeStateFrom(*kept.GetAt(0));
            EXPECT_TRUE(TaskBytes(kept.GetAt(0)->m_TaskInfoArray) ==
                        (treeHadTasks ? treeBefore : TaskBytes(tree.m_TaskInfoArray)))
                << "round " << round;
            shown = &tree;
            roundsSharing += SharesARecord(std::as_const(tree).m_TaskInfoArray,
                                           std::as_const(kept).GetAt(0)->m_TaskInfoArray);
        }
        CServerArray fresh;
        ASSERT_EQ(ReadServerList(reply, fresh), 1);
        ExpectSameLists(shown->m_TaskInfoArray, fresh.GetAt(0)->m_TaskInfoArray);
        // The digest that tells a task list nothing changed is the record's, whichever set of
        // lists the record was read into and whatever that set held before.
        EXPECT_NE(shown->m_TaskInfoArray.RecordDigest(), 0u);
        EXPECT_EQ(shown->m_TaskInfoArray.RecordDigest(),
                  fresh.GetAt(0)->m_TaskInfoArray.RecordDigest());
        // The sums the reader worked out are those of the lists shown.
        EXPECT_TRUE(shown->m_TaskInfoArray.Totals() == fresh.GetAt(0)->m_TaskInfoArray.Totals());
        // So is each task's, which the task list takes for its row's.
        const CTaskInfoArray& tasks = shown->m_TaskInfoArray;
        for (int list = 0; list < kBTListTypeCount; ++list)
            for (int i = 0; i < tasks.GetBTTaskCount(list); ++i) {
                EXPECT_NE(tasks.BTItemDigest(list, i), 0u) << list << " " << i;
                EXPECT_EQ(tasks.BTItemDigest(list, i),
                          fresh.GetAt(0)->m_TaskInfoArray.BTItemDigest(list, i))
                    << list << " " << i;
            }
        if (::testing::Test::HasFailure())
            FAIL() << "round " << round;

        ChangeAtRandom(node.get(), *shown, random);
        if (viaTree)
            shownBefore = TaskBytes(tree.m_TaskInfoArray);
    }
    if (viaTree) {
        EXPECT_GT(roundsSharing, 200);
    }
}

TEST(StateDecoding, KeptListsEqualAFreshDecodeAfterRandomChanges)
{
    ExpectKeptListsEqualAFreshDecode(false);
}

TEST(StateDecoding, TreeTakingEachReadReplyHoldsAFreshDecodeAfterRandomChanges)
{
    ExpectKeptListsEqualAFreshDecode(true);
}

// As the GUI gets them: a reader thread reads each reply into the next list while the GUI
// thread takes the previous one whole, lets its tree take the task lists and gives the list
// back, replies in flight on both sides. Each list taken is exactly a fresh decode of its own
// reply, never one half-read nor one of another reply.
// A task a category list shows as the all list does is held once: the category list holds the
// all list's record, whether the task is read for the first time or changed since; a category
// record that differs from the all list's keeps its own.
TEST(StateDecoding, ATaskOfTwoListsIsHeldOnce)
{
    NodePtr node = MakeNode("3.0", false);
    auto write = [&](int type, int index, uint32_t id, const char* name, int32_t rate) {
        node->State().Locked().Tasks().EditBTTask(index, type, [&](tagBTTaskInfo& r) {
            r.ID = id;
            r.DL_Rate = rate;
            SetRecordText(r.Name, name);
        });
    };
    {
        const auto caches = node->State().Locked();
        caches.Tasks().SetBTCount(BT_LIST_ALL, 2);
        caches.Tasks().SetBTCount(BT_LIST_DOWNLOADING, 2);
    }
    write(BT_LIST_ALL, 0, 7, "seven", 10);
    write(BT_LIST_ALL, 1, 8, "eight", 20);
    write(BT_LIST_DOWNLOADING, 0, 8, "eight", 20);
    write(BT_LIST_DOWNLOADING, 1, 7, "seven, told otherwise", 10);

    CServerArray kept;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        CIPCCmd reply;
        BuildReply(reply, {node}, false);
        ASSERT_EQ(ReadServerList(reply, kept), 1);
        const CTaskInfoArray& tasks = std::as_const(kept).GetAt(0)->m_TaskInfoArray;
        EXPECT_EQ(tasks.GetBTTask(0, BT_LIST_DOWNLOADING), tasks.GetBTTask(1, BT_LIST_ALL));
        EXPECT_NE(tasks.GetBTTask(1, BT_LIST_DOWNLOADING), tasks.GetBTTask(0, BT_LIST_ALL));
        EXPECT_EQ(tasks.GetBTTask(1, BT_LIST_DOWNLOADING)->Name.Text(), "seven, told otherwise");
        EXPECT_EQ(tasks.GetBTTask(0, BT_LIST_DOWNLOADING)->DL_Rate, 20 + 5 * round);
        // The lists read as they were sent, and the next reply finds them unchanged.
        CServerArray fresh;
        ASSERT_EQ(ReadServerList(reply, fresh), 1);
        ExpectSameLists(tasks, fresh.GetAt(0)->m_TaskInfoArray);
        EXPECT_EQ(tasks.RecordDigest(), fresh.GetAt(0)->m_TaskInfoArray.RecordDigest());
        // Task 8 moves in both lists.
        write(BT_LIST_ALL, 1, 8, "eight", 25);
        write(BT_LIST_DOWNLOADING, 0, 8, "eight", 25);
    }
}

TEST(StateDecoding, ListsReadOnTheReaderThreadAreTakenWholeAfterRandomChanges)
{
    std::mt19937 random(4093);
    NodePtr node = MakeNode("3.0", true);
    CServerListHandover handover;
    CServer tree;

    std::mutex lock;
    std::condition_variable moved;
    std::deque<std::unique_ptr<CIPCCmd>> wire, posted;
    bool closed = false;
    std::thread reader([&] {
        for (;;) {
            std::unique_ptr<CIPCCmd> reply;
            {
                std::unique_lock hold(lock);
                moved.wait(hold, [&] { return closed || !wire.empty(); });
                if (wire.empty())
                    return;
                reply = std::move(wire.front());
                wire.pop_front();
            }
            handover.Read(*reply);
            std::lock_guard hold(lock);
            posted.push_back(std::move(reply));
            moved.notify_all();
        }
    });

    constexpr int kRounds = 300;
    constexpr int kInFlight = 2;
    int sent = 0;
    for (int handled = 0; handled < kRounds && !::testing::Test::HasFailure(); ++handled) {
        for (; sent < kRounds && sent < handled + kInFlight; ++sent) {
            auto reply = std::make_unique<CIPCCmd>();
            BuildReply(*reply, {node}, false);
            std::lock_guard hold(lock);
            wire.push_back(std::move(reply));
            moved.notify_all();
            ChangeAtRandom(node.get(), tree, random);
        }
        std::unique_ptr<CIPCCmd> reply;
        {
            std::unique_lock hold(lock);
            moved.wait(hold, [&] { return !posted.empty(); });
            reply = std::move(posted.front());
            posted.pop_front();
        }
        int read = 0;
        std::unique_ptr<CServerArray> list = handover.Take(*reply, read);
        ASSERT_TRUE(list) << "reply " << handled;
        ASSERT_EQ(read, 1);
        ASSERT_EQ(list->GetCount(), 1);
        tree.TakeStateFrom(*list->GetAt(0));
        handover.GiveBack(std::move(list));
        CServerArray fresh;
        ASSERT_EQ(ReadServerList(*reply, fresh), 1);
        ExpectSameAsHead(tree, *fresh.GetAt(0));
        ExpectSameLists(tree.m_TaskInfoArray, fresh.GetAt(0)->m_TaskInfoArray);
        if (::testing::Test::HasFailure())
            ADD_FAILURE() << "reply " << handled;
    }
    {
        std::lock_guard hold(lock);
        closed = true;
        moved.notify_all();
    }
    reader.join();
    EXPECT_EQ(handover.WaitingCount(), 0u);
}

// What the reader keeps for replies: only successful server lists, and nothing for a reply that
// was handled without taking its list or whose message was freed and its address used again.
TEST(StateDecoding, ListsKeptForRepliesNeverOutliveTheirTurn)
{
    NodePtr node = MakeNode("3.0", true);
    CServerListHandover handover;
    CIPCCmd first, second, other;
    BuildReply(first, {node}, false);
    BuildReply(second, {node}, false);
    ASSERT_TRUE(other.Allocate(256) && other.Begin(kVendor) &&
                other.SetCommand(IPCCMD_QUERY_SERVER) &&
                other.AddParamUInt(IPCKEY_RESULT, IPCRESULT_OPERATION_FAILED));
    other.UpdateLengths();

    int read = 0;
    handover.Read(other);
    EXPECT_EQ(handover.WaitingCount(), 0u) << "a failed reply reads nothing";
    EXPECT_FALSE(handover.Take(other, read));

    handover.Read(first);
    handover.Read(second);
    EXPECT_EQ(handover.WaitingCount(), 2u);
    // The first reply was handled without its list: taking the second drops it.
    auto list = handover.Take(second, read);
    ASSERT_TRUE(list);
    EXPECT_EQ(read, 1);
    EXPECT_EQ(handover.WaitingCount(), 0u);
    EXPECT_FALSE(handover.Take(first, read));

    // A new message at the address of one whose list was never taken is not given that list.
    handover.Read(first);
    first.Free();
    ASSERT_TRUE(first.Allocate(256) && first.Begin(kVendor) &&
                first.SetCommand(IPCCMD_QUERY_SERVER) &&
                first.AddParamUInt(IPCKEY_RESULT, IPCRESULT_OPERATION_FAILED));
    first.UpdateLengths();
    handover.Read(first);
    EXPECT_FALSE(handover.Take(first, read));
    EXPECT_EQ(handover.WaitingCount(), 0u);
}

// The refreshes answer with the same list as QueryServer: the reader reads theirs too.
TEST(StateDecoding, EveryServerListReplyIsReadOnTheReaderThread)
{
    NodePtr node = MakeNode("3.0", true);
    for (uint32_t command :
         {IPCCMD_QUERY_SERVER, IPCCMD_REFRESH_SERVER, IPCCMD_REFRESH_ALL_SERVERS}) {
        CServerListHandover handover;
        CIPCCmd reply;
        BuildReply(reply, {node}, false, command);
        handover.Read(reply);
        int read = 0;
        auto list = handover.Take(reply, read);
        ASSERT_TRUE(list) << command;
        EXPECT_EQ(read, 1) << command;
        EXPECT_EQ(list->GetCount(), 1) << command;
    }
    // The browser program's short list is read where it is handled.
    CServerListHandover handover;
    CIPCCmd shortList;
    BuildReply(shortList, {node}, true);
    handover.Read(shortList);
    EXPECT_EQ(handover.WaitingCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Generations, StateDecodingRoundTrip,
                         ::testing::Values("1.0", "2.0", "3.0"),
                         [](const auto& info) { return std::string("v") + info.param[0]; });

TEST(StateDecoding, UnknownGenerationReadsTheHeadAndIgnoresTheTail)
{
    NodePtr node = MakeNode("", true);
    auto blob = RecordOf(node);
    CServer s;
    ASSERT_EQ(s.ReadServerRecord(blob.data(), uint32_t(blob.size())), 1);
    EXPECT_EQ(s.m_strHost, "192.168.1.20");
    EXPECT_EQ(s.m_TaskInfoArray.GetRunCount(), 0);
}

TEST(StateDecoding, ShortRecordsOfQueryServer2)
{
    NodePtr v1 = MakeNode("1.0", true), v2 = MakeNode("2.0", true);
    CIPCCmd reply;
    BuildReply(reply, {v1, v2}, true);
    CServerArray servers;
    ASSERT_EQ(ReadShortServerList(reply, servers), 1);
    ASSERT_EQ(servers.GetCount(), 2);
    EXPECT_EQ(servers.GetAt(0)->m_strVersion, "1.0");
    EXPECT_EQ(std::memcmp(servers.GetAt(0)->m_V1Setting,
                          &v1->State().Locked().Configuration().V1Setting, 96),
              0);
    EXPECT_EQ(servers.GetAt(1)->m_dwHttpCount, 1u);
    EXPECT_TRUE(servers.GetAt(1)->m_strUserName.empty());
}

// ----- records that lie or end early

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

// Offset of the first field with this tag, walking the fields in order.
size_t FieldAt(const std::vector<uint8_t>& b, uint32_t tag)
{
    size_t pos = 0;
    while (pos + 8 <= b.size()) {
        uint32_t t, len;
        std::memcpy(&t, &b[pos], 4);
        std::memcpy(&len, &b[pos + 4], 4);
        if (t == tag)
            return pos;
        pos += 8 + len;
    }
    ADD_FAILURE() << "no field " << tag;
    return 0;
}

struct BadCase {
    const char* name;
    const char* version;
    void (*spoil)(std::vector<uint8_t>&);
};

const BadCase kBadCases[] = {
    {"cut_in_half", "2.0", [](auto& b) { b.resize(b.size() / 2); }},
    {"cut_in_a_field_head", "3.0", [](auto& b) { b.resize(FieldAt(b, SRT_V3_FTP_BLOCK) + 5); }},
    {"empty_host", "1.0",
     [](auto& b) {
         size_t at = FieldAt(b, SRT_HOST);
         uint32_t len;
         std::memcpy(&len, &b[at + 4], 4);
         b.erase(b.begin() + long(at + 8), b.begin() + long(at + 8 + len));
         Put32(b, at + 4, 0);
     }},
    {"length_past_the_end", "2.0",
     [](auto& b) { Put32(b, FieldAt(b, SRT_BT_BLOCK) + 4, 0x7FFFFFFF); }},
    {"huge_task_count", "2.0",
     [](auto& b) {
         size_t at = FieldAt(b, SRT_BT_ALL_COUNT);
         Put32(b, at + 8, 0x7FFFFFFF);
     }},
    {"count_one_more_than_sent", "1.0",
     [](auto& b) {
         size_t at = FieldAt(b, SRT_FINISH_COUNT);
         Put32(b, at + 8, 2);
     }},
    {"huge_file_count", "3.0",
     [](auto& b) {
         size_t at = FieldAt(b, 53);
         Put32(b, at + 8, 0x40000000);
     }},
    {"field_out_of_order", "1.0", [](auto& b) { Put32(b, FieldAt(b, SRT_STATE), SRT_USER); }},
    {"v3_global_block_in_v2", "3.0", [](auto& b) { b[FieldAt(b, SRT_VERSION) + 8] = '2'; }},
    {"integer_wider_than_its_field", "1.0",
     [](auto& b) {
         // The port claims 8 bytes and swallows the next field's head.
         Put32(b, FieldAt(b, SRT_PORT) + 4, 8);
     }},
};

class StateDecodingBadRecord : public ::testing::TestWithParam<BadCase> {};

TEST_P(StateDecodingBadRecord, FailsWithoutReadingPastTheRecord)
{
    auto blob = RecordOf(MakeNode(GetParam().version, true));
    GetParam().spoil(blob);
    // An exact-size heap copy lets the sanitizer see any read past the record.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[blob.size()]);
    std::memcpy(exact.get(), blob.data(), blob.size());
    CServer s;
    EXPECT_EQ(s.ReadServerRecord(exact.get(), uint32_t(blob.size())), 0);
    // What was read before the failure stays.
    if (blob.size() > 64) {
        EXPECT_EQ(s.m_strName, "Vault");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StateDecodingBadRecord, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StateDecoding, ListWhoseCountExceedsItsRecordsFails)
{
    CIPCCmd reply;
    ASSERT_TRUE(reply.Allocate(64));
    ASSERT_TRUE(reply.Begin(kVendor) && reply.SetCommand(IPCCMD_QUERY_SERVER));
    ASSERT_TRUE(reply.AddParamUInt(1, 1000000));
    CServerArray servers;
    EXPECT_EQ(ReadServerList(reply, servers), 0);
    EXPECT_EQ(servers.GetCount(), 0);
}

// ----- the model

TEST(ServerModel, DisplayNameSupportAndFind)
{
    CServerArray list;
    ASSERT_EQ(list.SetCount(2), 1);
    list.GetAt(1)->SetHost(wxT("MyNas"));
    list.GetAt(1)->m_nPort = 8080;
    CServer s;
    s.SetName(wxT("NAS"));
    s.SetHost(wxT("10.0.0.5"));
    s.m_nPort = 8080;
    wxString name;
    s.GetDisplayName(name);
    EXPECT_EQ(name, "NAS[10.0.0.5:8080]");
    s.m_strVersion = "0.5";
    EXPECT_EQ(s.IsSupportedVersion(), 0);
    s.m_strVersion = "3.0";
    EXPECT_EQ(s.IsSupportedVersion(), 1);
    s.SetHost(wxT("mynas"));
    int index = -1;
    EXPECT_EQ(CServerArray::FindServer(list, s, index), 1);
    EXPECT_EQ(index, 1);
    s.m_nPort = 80;
    EXPECT_EQ(CServerArray::FindServer(list, s, index), 0);
}

// The generation is kept from one call to the next: every later change of the text, by
// assignment or by taking another record's state, must still be seen.
TEST(ServerModel, GenerationFollowsEveryChangeOfTheVersionText)
{
    CServer s;
    EXPECT_EQ(s.Generation(), NasGeneration::Unknown);
    const std::pair<const char*, NasGeneration::Kind> steps[] = {
        {"3.0", NasGeneration::V30}, {"1.0", NasGeneration::V10},  {"3.0 ", NasGeneration::Unknown},
        {"0.5", NasGeneration::V05}, {"", NasGeneration::Unknown}, {"2.0", NasGeneration::V20}};
    for (const auto& [text, kind] : steps) {
        s.m_strVersion = text;
        EXPECT_EQ(s.Generation(), kind) << '"' << text << '"';
        EXPECT_EQ(s.Generation(), kind) << "asked again: " << text;
    }
    CServer source;
    source.m_strVersion = "0.0";
    s.TakeStateFrom(source);
    EXPECT_EQ(s.Generation(), NasGeneration::V00);
}

TEST(ServerModel, CompletionDetectionAfterTheFirstUpdate)
{
    CServer source, tree;
    source.m_strVersion = "2.0";
    auto complete = [&](int n) {
        source.m_TaskInfoArray.SetBTTaskCount(BT_LIST_COMPLETED, n);
        for (int i = 0; i < n; ++i)
            source.m_TaskInfoArray.EditBTTask(i, BT_LIST_COMPLETED)->ID = 10 + i;
        tree.TakeStateFrom(source);
    };
    complete(3);
    EXPECT_EQ(tree.m_TaskInfoArray.m_nNewCompletion, 0);
    complete(4);
    EXPECT_EQ(tree.m_TaskInfoArray.m_nNewCompletion, 1);
    EXPECT_EQ(tree.m_TaskInfoArray.m_PrevCompletedIds, (std::set<int>{10, 11, 12}));
    complete(4);
    EXPECT_EQ(tree.m_TaskInfoArray.m_nNewCompletion, 0);
}

TEST(ServerModel, SearchSkipsDisabledEngines)
{
    CServer s;
    s.m_BTSearchEngineArray.SetCount(3);
    for (int i = 0; i < 3; ++i)
        SetRecordText(s.m_BTSearchEngineArray.GetAt(i)->name, wxString::Format("e%d", i));
    s.m_BTSearchEngineArray.GetAt(0)->checked = 1;
    s.m_BTSearchEngineArray.GetAt(2)->checked = 1;
    s.BeginBTSearch(1, "ubuntu");
    wxString engine, keyword;
    ASSERT_EQ(s.NextSearchEngine(engine, keyword), 1);
    EXPECT_EQ(engine, "e0");
    ASSERT_EQ(s.NextSearchEngine(engine, keyword), 1);
    EXPECT_EQ(engine, "e2");
    EXPECT_EQ(keyword, "ubuntu");
    EXPECT_EQ(s.NextSearchEngine(engine, keyword), 0);
}

class FakeShares : public IShareConnector {
public:
    int Connect(const wxString& remote, const wxString& user, const wxString&) override
    {
        lastRemote = remote;
        return user == "admin" ? 0 : 1326;
    }
    bool Cancel(const wxString&) override { return true; }
    wxString lastRemote;
};

// Starts a check of the NAS "nas" for `user` while the server state is `state`.
void StartCheck(CServer& s, std::shared_ptr<IShareConnector> shares, const wxChar* user, int state,
                const wxChar* password = wxT(""))
{
    s.SetShareConnector(std::move(shares));
    s.SetHost(wxT("nas"));
    s.SetUserName(user);
    s.SetPassword(password);
    s.m_nState = state;
    s.StartCredentialCheck();
}

TEST(ServerModel, CredentialCheckWaitsForAUsableStateAndUsesTheConnector)
{
    auto shares = std::make_shared<FakeShares>();
    {
        CServer s;
        StartCheck(s, shares, wxT("admin"), 4);
        EXPECT_EQ(s.m_nCheckWanted, 0);
        // Destroyed while it waits for the disconnected NAS: stops without a result.
    }
    CServer s;
    StartCheck(s, shares, wxT("admin"), 1);
    s.m_pCheckThread->join();
    EXPECT_EQ(s.GetCredentialCheckResult(), 0);
    EXPECT_EQ(shares->lastRemote, "\\\\nas");

    CServer plain;
    plain.m_nState = 5;
    plain.StartCredentialCheck();
    plain.m_pCheckThread->join();
    EXPECT_EQ(plain.GetCredentialCheckResult(), kShareErrorNotSupported);
}

// A share connection that takes as long as the network lets it: the attempt of the user "slow"
// blocks until the test releases it (or 20 s pass); the others answer at once.
class SlowShares : public IShareConnector {
public:
    int Connect(const wxString&, const wxString& user, const wxString& password) override
    {
        passwords.push_back(password);
        if (user != "slow")
            return 1326;
        entered.Set();
        release.Wait(20000);
        returned = true;
        return 0;
    }
    bool Cancel(const wxString&) override { return true; }

    trevlo::Event entered{true}, release{true};
    std::atomic<bool> returned{false};
    std::vector<wxString> passwords; // by the thread of the one check running at a time
};

// Until every check thread has let go of the connector.
bool LetGo(const std::shared_ptr<SlowShares>& shares)
{
    for (int i = 0; i < 2000 && shares.use_count() > 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return shares.use_count() == 1;
}

TEST(ServerModel, ServerGoesWithoutWaitingForAConnectionAttempt)
{
    auto shares = std::make_shared<SlowShares>();
    auto s = std::make_unique<CServer>();
    StartCheck(*s, shares, wxT("slow"), 1, wxT("pw"));
    ASSERT_TRUE(shares->entered.Wait(20000));
    // The tree drops the NAS while the attempt still hangs in the network.
    s.reset();
    EXPECT_FALSE(shares->returned.load());
    // The attempt ends later and touches nothing of the server that is gone.
    shares->release.Set();
    EXPECT_TRUE(LetGo(shares));
    EXPECT_TRUE(shares->returned.load());
}

TEST(ServerModel, NewCheckLeavesAHangingOneBehindAndKeepsItsOwnResult)
{
    auto shares = std::make_shared<SlowShares>();
    CServer s;
    StartCheck(s, shares, wxT("slow"), 5);
    ASSERT_TRUE(shares->entered.Wait(20000));

    // New credentials: the new check runs at once and its answer stands.
    s.SetUserName(wxT("admin2"));
    s.SetPassword(wxT("new"));
    s.StartCredentialCheck();
    EXPECT_FALSE(shares->returned.load());
    s.m_pCheckThread->join();
    EXPECT_EQ(s.GetCredentialCheckResult(), 1326);
    EXPECT_EQ(shares->passwords.back(), "new");

    // The old attempt's success, coming later, is not taken for the new credentials.
    shares->release.Set();
    s.SetShareConnector(nullptr); // drops the test's connector from the server
    EXPECT_TRUE(LetGo(shares));
    EXPECT_EQ(s.GetCredentialCheckResult(), 1326);
}

} // namespace
