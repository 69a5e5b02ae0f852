#include "TrevloServer/Node/ServerTaskInfoArray.h"

#include "Common/TaskInfoArray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

template <class T>
bool IsAllZero(const T& record)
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

struct BTListCase {
    int type;
    int (server::CTaskInfoArray::*set)(int);
    tagBTTaskInfo* (server::CTaskInfoArray::*get)(int); // null where the list has no own getter
};

TEST(ServerTaskInfoArrayTest, EachResizeAndGetterReachesItsOwnList)
{
    using A = server::CTaskInfoArray;
    const BTListCase cases[] = {
        {BT_LIST_ALL, &A::SetAllBTCount, nullptr},
        {BT_LIST_COMPLETED, &A::SetCompletedBTCount, nullptr},
        {BT_LIST_DOWNLOADING, &A::SetDownloadingBTCount, nullptr},
        {BT_LIST_ACTIVE, &A::SetActiveBTCount, &A::GetActiveBTTask},
        {BT_LIST_INACTIVE, &A::SetInactiveBTCount, &A::GetInactiveBTTask},
        {BT_LIST_PAUSED, &A::SetPausedBTCount, &A::GetPausedBTTask},
    };
    for (const auto& c : cases) {
        server::CTaskInfoArray tasks;
        ASSERT_EQ((tasks.*c.set)(2), 1) << c.type;
        for (int type = 0; type < kBTListTypeCount; ++type)
            EXPECT_EQ(tasks.GetBTCount(type), type == c.type ? 2 : 0) << c.type << " vs " << type;
        tagBTTaskInfo* last = tasks.GetBTTask(1, c.type);
        ASSERT_NE(last, nullptr) << c.type;
        EXPECT_TRUE(IsAllZero(*last)) << c.type;
        EXPECT_EQ(tasks.GetBTTask(2, c.type), nullptr) << c.type;
        if (c.get) {
            EXPECT_EQ((tasks.*c.get)(1), last) << c.type;
            EXPECT_EQ((tasks.*c.get)(2), nullptr) << c.type;
        }
    }

    server::CTaskInfoArray tasks;
    ASSERT_EQ(tasks.SetAllBTCount(1), 1);
    EXPECT_EQ(tasks.GetBTTask(0, 6), nullptr);
    EXPECT_EQ(tasks.GetBTTask(0, -1), nullptr);
    EXPECT_EQ(tasks.GetBTTask(-1, BT_LIST_ALL), nullptr);
    EXPECT_EQ(tasks.SetBTCount(6, 1), 0);
    EXPECT_EQ(tasks.GetBTCount(-1), 0);
}

TEST(ServerTaskInfoArrayTest, ShrinkingKeepsTheHeadOfTheList)
{
    server::CTaskInfoArray tasks;
    ASSERT_EQ(tasks.SetAllBTCount(5), 1);
    tagBTTaskInfo* head[3];
    for (int i = 0; i < 5; ++i)
        tasks.GetBTTask(i, BT_LIST_ALL)->ID = static_cast<uint32_t>(40 + i);
    for (int i = 0; i < 3; ++i)
        head[i] = tasks.GetBTTask(i, BT_LIST_ALL);

    ASSERT_EQ(tasks.SetAllBTCount(3), 1);
    EXPECT_EQ(tasks.GetBTCount(BT_LIST_ALL), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tasks.GetBTTask(i, BT_LIST_ALL), head[i]);
        EXPECT_EQ(head[i]->ID, static_cast<uint32_t>(40 + i));
    }
    EXPECT_EQ(tasks.GetBTTask(3, BT_LIST_ALL), nullptr);
}

TEST(ServerTaskInfoArrayTest, FileListsAreFreeWhenCreatedAndRemovedWithoutGaps)
{
    server::CTaskInfoArray tasks;
    ASSERT_EQ(tasks.SetBTFileInfoCount(3), 1);
    for (int i = 0; i < 3; ++i) {
        server::CBTFileInfoArray* files = tasks.GetBTFileInfo(i);
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->m_nTaskId, server::CBTFileInfoArray::kFreeTaskId);
        EXPECT_EQ(files->GetSize(), 0);
        EXPECT_TRUE(IsAllZero(files->m_Detail));
        files->m_nTaskId = 10 + i;
        ASSERT_EQ(files->SetSize(i + 1), 1);
    }

    tasks.RemoveBTFileInfo(3);
    tasks.RemoveBTFileInfo(-1);
    EXPECT_EQ(tasks.GetBTFileInfoCount(), 3);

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

} // namespace
