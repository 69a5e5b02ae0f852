#include "Common/CompactBTTask.h"
#include "Common/InternedText.h"
#include "Common/TaskInfoArray.h"
#include "tests/support/TaskRecordEdit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

bool SameRecordBytes(const tagBTTaskInfo& a, const tagBTTaskInfo& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A record whose every field says something, with texts of every length a field can hold.
tagBTTaskInfo FullRecord(const std::u16string& name)
{
    tagBTTaskInfo r{};
    r.nIndex = 3;
    r.ID = 77;
    std::memcpy(r.Name, name.data(), std::min(name.size(), size_t(255)) * 2);
    SetRecordText(r.Current_Tracker, "http://tracker/announce");
    r.Status = 4;
    r.Size = 1ull << 40;
    r.Total_Wanted_Done = 5;
    r.Total_Wanted = 6;
    r.Progress = 42;
    r.All_Time_Download = 7;
    r.All_Time_Upload = 8;
    r.DL_Rate = -1;
    r.UL_Rate = 1 << 30;
    r.Seed = 9;
    r.Peer = 10;
    r.Announce_Interval = 1800;
    SetRecordText(r.Start_Time, "2024-01-01 00:00:00");
    SetRecordText(r.Finish_Time, "--");
    r.Rating = 1.25f;
    SetRecordText(r.Time_Left, "00:42:00");
    r.Is_Paused = 1;
    r.reserved3[0] = 1;
    r.Label = 2;
    SetRecordText(r.Detail.Comment, "a comment");
    SetRecordText(r.Detail.dl_folder, "Download");
    SetRecordText(r.Detail.movefilefolder, "Movies");
    r.nFileCount = 4;
    r.type = TASK_TYPE_HTTP;
    r.queuePosition = 12;
    SetRecordText(r.user, "admin");
    SetRecordText(r.moveFolder, "Download/done");
    return r;
}

// The compact form gives back the very record it took: every number, every text whatever its
// length or characters (a full field, a surrogate pair, nothing at all).
TEST(CompactBTTask, GivesBackTheRecordItTook)
{
    const std::u16string names[] = {
        u"",
        u"ubuntu-24.04-desktop-amd64.iso",
        u"\U0001F600 film \u00E9t\u00E9",
        std::u16string(255, u'x'),
        std::u16string(254, u'y') + u"\U0001F600", // ends in half a pair, as a cut text can
    };
    for (const std::u16string& name : names) {
        SCOPED_TRACE(name.size());
        const tagBTTaskInfo record = FullRecord(name);
        tagBTTaskInfo back;
        std::memset(&back, 0xAB, sizeof back);
        ToRecord(CompactBTTask::FromRecord(record), back);
        EXPECT_TRUE(SameRecordBytes(record, back));
    }
}

// Equal texts of different tasks are one object; a text changed in one task leaves the others'
// alone, and a task that took the same record again still equals the one it was.
TEST(CompactBTTask, EqualTextsAreOneObjectAndChangesStayInTheirTask)
{
    tagBTTaskInfo a = FullRecord(u"first");
    tagBTTaskInfo b = FullRecord(u"second");
    CompactBTTask ta = CompactBTTask::FromRecord(a);
    CompactBTTask tb = CompactBTTask::FromRecord(b);
    EXPECT_EQ(ta.user, tb.user);
    EXPECT_EQ(ta.Detail.dl_folder, tb.Detail.dl_folder);
    EXPECT_EQ(ta.user.View().data(), tb.user.View().data());
    EXPECT_FALSE(ta.Name == tb.Name);
    EXPECT_FALSE(ta == tb);

    SetRecordText(b.user, "guest");
    tb.Assign(b);
    EXPECT_EQ(GetRecordText(ta.user), "admin");
    EXPECT_EQ(GetRecordText(tb.user), "guest");

    const CompactBTTask before = ta;
    ta.Assign(a);
    EXPECT_TRUE(ta == before);
    a.Progress = 43;
    ta.Assign(a);
    EXPECT_FALSE(ta == before);
    EXPECT_EQ(ta.Name, before.Name);
}

// Texts that stop being shown are freed: polls that change every task's moving texts leave the
// program holding as many texts as before, not one more per poll.
TEST(CompactBTTask, ChurnLeavesNoTextBehind)
{
    const size_t before = CInternedText::PoolSize();
    {
        CTaskInfoArray tasks;
        ASSERT_EQ(tasks.SetBTTaskCount(BT_LIST_ALL, 200), 1);
        tagBTTaskInfo record = FullRecord(u"");
        size_t held = 0;
        for (int poll = 0; poll < 20; ++poll) {
            for (int i = 0; i < 200; ++i) {
                SetRecordText(record.Name, wxString::Format("task %d", i));
                SetRecordText(record.Time_Left, wxString::Format("00:%02d:%02d", poll, i % 60));
                ASSERT_TRUE(tasks.SetBTTask(i, BT_LIST_ALL, record));
            }
            if (poll == 1) {
                held = CInternedText::PoolSize();
            } else if (poll > 1) {
                EXPECT_EQ(CInternedText::PoolSize(), held) << "poll " << poll;
            }
        }
        EXPECT_EQ(GetRecordText(tasks.GetBTTask(5, BT_LIST_ALL)->Time_Left), "00:19:05");
        EXPECT_EQ(GetRecordText(tasks.GetBTTask(5, BT_LIST_ALL)->Name), "task 5");
    }
    EXPECT_EQ(CInternedText::PoolSize(), before);
}

// Handles of the same texts are made and dropped on several threads at once (the reader makes
// them while the GUI thread lets go of others): every text stays whole, and none is left.
TEST(CompactBTTask, TextsAreSharedSafelyBetweenThreads)
{
    const size_t before = CInternedText::PoolSize();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            std::vector<CInternedText> held;
            for (int round = 0; round < 2000; ++round) {
                const std::u16string text = u"shared text " + std::u16string(1, u'a' + round % 7);
                held.push_back(CInternedText::Of(text));
                ASSERT_TRUE(held.back().Is(text));
                if (held.size() > 5)
                    held.erase(held.begin());
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(CInternedText::PoolSize(), before);
}

} // namespace
