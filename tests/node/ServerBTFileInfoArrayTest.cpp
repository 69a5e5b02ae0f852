/*
 * Grows, shrinks and indexes a server file-info array: growing keeps earlier records at their
 * addresses and appends zeroed ones, GetAt gives null for -1 and for any index at or past the
 * size, and a size of zero empties it.
 */
#include "TrevloServer/Records/ServerBTFileInfoArray.h"

#include <gtest/gtest.h>

namespace {

TEST(ServerBTFileInfoArrayTest, SetSizeAppendsZeroRecordsAndKeepsTheOthers)
{
    server::CBTFileInfoArray files;
    ASSERT_EQ(files.SetSize(3), 1);
    for (int i = 0; i < 3; ++i) {
        files.GetAt(i)->Index = static_cast<uint32_t>(i);
        files.GetAt(i)->Checked = 1;
        SetRecordText(files.GetAt(i)->Path, wxString::Format("dir/f%d", i));
    }
    tagFileInfo* second = files.GetAt(1);

    ASSERT_EQ(files.SetSize(5), 1);
    // Record 1's pointer, taken before growing to 5, must still be the one GetAt returns.
    EXPECT_EQ(files.GetAt(1), second);
    EXPECT_EQ(GetRecordText(files.GetAt(2)->Path), "dir/f2");
    for (int i = 3; i < 5; ++i) {
        const tagFileInfo* added = files.GetAt(i);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->Checked, 0);
        EXPECT_EQ(added->Index, 0u);
        EXPECT_EQ(added->Path[0], 0);
    }
    EXPECT_EQ(files.GetAt(5), nullptr);
    EXPECT_EQ(files.GetAt(-1), nullptr);

    ASSERT_EQ(files.SetSize(0), 1);
    EXPECT_EQ(files.GetSize(), 0);
    EXPECT_EQ(files.GetAt(0), nullptr);
}

} // namespace
