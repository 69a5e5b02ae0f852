/*
 * Checks the list containers for tasks, search results, file lists, feeds, accounts, filters and
 * search engines. Each one resizes by a count, returns null or 0 for an index or category outside
 * its range, and hands out new records with every byte zero. Each test builds its own containers
 * and shares only IsAllZero with the others.
 */
#include "Common/TaskInfoArray.h"
#include "Common/AccountInfoArray.h"
#include "Common/BTSearchEngineArray.h"
#include "Common/RSSDownloaderInfoArray.h"

#include <gtest/gtest.h>

namespace {

// Compares raw bytes over the whole sizeof, padding included, so it shows that the record was
// zero-filled as a block and not just field by field.
template <class T> bool IsAllZero(const T& record)
{
    const auto* p = reinterpret_cast<const unsigned char*>(&record);
    for (size_t i = 0; i < sizeof(T); ++i)
        if (p[i] != 0)
            return false;
    return true;
}

TEST(TaskInfoArrayTest, BTListsAreSeparateAndCategoriesChecked)
{
    CTaskInfoArray tasks;
    // SetBTTaskCount returns 1 when it accepts a category and 0 when it refuses one; 6 and -1 are
    // refused further down.
    EXPECT_EQ(tasks.SetBTTaskCount(BT_LIST_DOWNLOADING, 3), 1);
    EXPECT_EQ(tasks.SetBTTaskCount(BT_LIST_PAUSED, 1), 1);
    for (int category = 0; category < kBTListTypeCount; ++category) {
        int expected = category == BT_LIST_DOWNLOADING ? 3 : category == BT_LIST_PAUSED ? 1 : 0;
        EXPECT_EQ(tasks.GetBTTaskCount(category), expected) << category;
    }
    ASSERT_NE(tasks.GetBTTask(2, BT_LIST_DOWNLOADING), nullptr);
    EXPECT_TRUE(*tasks.GetBTTask(2, BT_LIST_DOWNLOADING) == CompactBTTask());
    // Each category keeps its own records, so index 0 of two lists gives two distinct objects.
    EXPECT_NE(tasks.GetBTTask(0, BT_LIST_PAUSED), tasks.GetBTTask(0, BT_LIST_DOWNLOADING));

    // Index 3 is one past the three downloading tasks.
    EXPECT_EQ(tasks.GetBTTask(3, BT_LIST_DOWNLOADING), nullptr);
    EXPECT_EQ(tasks.GetBTTask(-1, BT_LIST_DOWNLOADING), nullptr);
    EXPECT_EQ(tasks.GetBTTask(0, 6), nullptr);
    EXPECT_EQ(tasks.GetBTTask(0, -1), nullptr);
    EXPECT_EQ(tasks.SetBTTaskCount(6, 2), 0);
    EXPECT_EQ(tasks.SetBTTaskCount(-1, 2), 0);
    EXPECT_EQ(tasks.GetBTTaskCount(6), 0);
}

TEST(TaskInfoArrayTest, NewRecordsStartEmpty)
{
    CTaskInfoArray tasks;
    ASSERT_EQ(tasks.SetSearchResultCount(2), 1);
    const _TrevloV3_Search_Result_Info* result = tasks.GetSearchResult(1);
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(IsAllZero(*result)); // empty texts, no time, kind BT
    // The record is all zero bytes and its kind is SEARCH_KIND_BT, so SEARCH_KIND_BT must be zero.
    EXPECT_EQ(result->nKind, SEARCH_KIND_BT);
    EXPECT_EQ(tasks.GetSearchResult(2), nullptr);

    ASSERT_EQ(tasks.SetBTFileListCount(2), 1);
    CBTFileInfoArray* files = tasks.GetBTFileList(1);
    ASSERT_NE(files, nullptr);
    // A new file list belongs to no task: m_nTaskId is -1, not 0.
    EXPECT_EQ(files->m_nTaskId, -1);
    EXPECT_EQ(files->GetCount(), 0);
    ASSERT_EQ(files->SetCount(3), 1);
    EXPECT_EQ(tasks.SetBTFileListCount(0), 1); // frees the list with its files

    ASSERT_EQ(tasks.SetRSSUserTitleCount(1), 1);
    EXPECT_EQ(tasks.GetRSSUserTitle(0)->FilledItemCount(), 0u);
    EXPECT_EQ(tasks.GetRSSUserTitle(1), nullptr);
    EXPECT_EQ(tasks.m_nNewCompletion, 0);
    EXPECT_TRUE(tasks.m_PrevCompletedIds.empty());
}

TEST(TaskInfoArrayTest, EmptyingTheEngineListForgetsAPendingChange)
{
    CBTSearchEngineArray engines;
    ASSERT_EQ(engines.SetCount(3), 1);
    // m_nChanged is set by hand here. Shrinking to 2 keeps it, and only emptying the list clears
    // it.
    engines.m_nChanged = 1;
    EXPECT_EQ(engines.SetCount(2), 1);
    EXPECT_EQ(engines.m_nChanged, 1);
    EXPECT_EQ(engines.SetCount(0), 1);
    EXPECT_EQ(engines.m_nChanged, 0);
    EXPECT_EQ(engines.GetAt(0), nullptr);
}

TEST(TaskInfoArrayTest, AccountAndFilterListsResize)
{
    CAccountInfoArray accounts;
    CRSSDownloaderInfoArray filters;
    ASSERT_EQ(accounts.SetCount(2), 1);
    ASSERT_EQ(filters.SetCount(1), 1);
    // Fresh account and filter records are zeroed just like task records.
    EXPECT_TRUE(IsAllZero(*accounts.GetAt(1)));
    EXPECT_TRUE(IsAllZero(*filters.GetAt(0)));
    EXPECT_EQ(accounts.GetAt(2), nullptr);
    EXPECT_EQ(filters.GetAt(-1), nullptr);
}

} // namespace
