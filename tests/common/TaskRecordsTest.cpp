/*
 * Pins the byte layout and text rules of the fixed wire records, and the behaviour of the two
 * record list containers. Text fields hold little-endian UTF-16 units. SetRecordText always leaves
 * a terminator, SetRecordTextFull may fill the whole field, and neither splits a surrogate pair. A
 * feed's item slots exist only once written. RecordList owns its records and keeps the ones a
 * resize does not remove. SharedRecordList lets lists hold the same records, copies a shared
 * record before a write through non-const GetAt, and puts every record a list gives up into the
 * caller's `released` vector.
 */
#include "Common/TaskRecords.h"
#include "Common/BTFileInfoArray.h"
#include "Common/RecordList.h"
#include "Common/SharedRecordList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Builds text from UTF-8 literals so that non-ASCII cases mean exactly the code points they spell.
wxString U(const char* utf8) { return wxString::FromUTF8(utf8); }
wxString Repeat(char c, size_t n) { return wxString(c, n); }

template <class T> bool IsAllZero(const T& record)
{
    const auto* p = reinterpret_cast<const unsigned char*>(&record);
    for (size_t i = 0; i < sizeof(T); ++i)
        if (p[i] != 0)
            return false;
    return true;
}

// Writes each UTF-16 unit low byte first and stops before the terminator; the zero-filled buffer
// already holds the terminator.
void PutU16(std::vector<unsigned char>& bytes, size_t at, const char16_t* text)
{
    for (size_t i = 0; text[i]; ++i) {
        bytes[at + 2 * i] = static_cast<unsigned char>(text[i] & 0xFF);
        bytes[at + 2 * i + 1] = static_cast<unsigned char>(text[i] >> 8);
    }
}

// ---------------------------------------------------------------------------------------------

TEST(TaskRecordsTest, AccountRecordHasTheWireLayout)
{
    tagAccountInfo rec{};
    rec.ID = 0x01020304;
    SetRecordText(rec.Host, U("nas.example"));
    rec.Enable = 1;
    SetRecordText(rec.User, U("bob"));
    SetRecordText(rec.Pass, U("p\xC3\xA4ss")); // "päss"

    // Offsets: ID takes bytes 0-3 and Host starts at 4 with 256 units, so it ends at 516. Enable
    // takes two bytes, 516-517. User starts at 518 and Pass at 518 + 512 = 1030. Pass ends at
    // 1542, which leaves two trailing zero bytes up to 1544.
    std::vector<unsigned char> expected(1544, 0);
    // 0x01020304 is stored low byte first.
    expected[0] = 0x04;
    expected[1] = 0x03;
    expected[2] = 0x02;
    expected[3] = 0x01;
    PutU16(expected, 4, u"nas.example");
    expected[516] = 1;
    PutU16(expected, 518, u"bob");
    PutU16(expected, 1030, u"p\u00E4ss");

    // The sizes are compared first, so the memcmp below covers the whole record and nothing beyond
    // it.
    ASSERT_EQ(sizeof(rec), expected.size());
    EXPECT_EQ(std::memcmp(&rec, expected.data(), expected.size()), 0);
}

// whole is what the setter should return, meaning the entire text fitted; stored is what
// GetRecordText should read back.
struct TextCase {
    const char* name;
    wxString text;
    bool whole;
    wxString stored;
};

TEST(TaskRecordsTest, TextFieldsAreTerminatedAndNeverSplitAPair)
{
    // This character needs two UTF-16 units, a surrogate pair, and all of the pair cases below
    // rest on that.
    const wxString smiley = U("\xF0\x9F\x98\x80"); // U+1F600, two UTF-16 units
    const TextCase cases[] = {
        {"short", U("abc"), true, U("abc")},
        {"empty", wxString(), true, wxString()},
        {"exactly 255 units", Repeat('x', 255), true, Repeat('x', 255)},
        {"256 units is cut", Repeat('x', 256), false, Repeat('x', 255)},
        {"pair ends at unit 255", Repeat('x', 253) + smiley, true, Repeat('x', 253) + smiley},
        {"pair would straddle the end", Repeat('x', 254) + smiley, false, Repeat('x', 254)},
    };
    for (const auto& c : cases) {
        tagRSSJobInfo rec;
        // Filling with 0xAB exposes a missing terminator or zero fill. Filter[0] is then checked
        // as the first unit past Name.
        std::memset(&rec, 0xAB, sizeof(rec)); // leftovers must not survive
        EXPECT_EQ(SetRecordText(rec.Name, c.text), c.whole) << c.name;
        EXPECT_EQ(GetRecordText(rec.Name), c.stored) << c.name;
        // Name has 256 units, and the last one is always the terminator, so 255 units of text is
        // the most it keeps. 253 units plus the pair is 255 and fits; 254 plus the pair would need
        // 256, so the whole pair is dropped.
        EXPECT_EQ(rec.Name[255], 0) << c.name;
        EXPECT_EQ(rec.Filter[0], 0xABAB) << c.name << ": wrote past the field";
    }
}

// A schedule row is 24 units with no terminator slot. 24 units fill it and 25 are cut to 24. 23
// units plus a pair would need 25, so the pair is dropped and 23 units remain.
TEST(TaskRecordsTest, ScheduleRowMayFillItsFieldWithoutTerminator)
{
    const wxString smiley = U("\xF0\x9F\x98\x80");
    const TextCase cases[] = {
        {"all 24 hours", Repeat('1', 24), true, Repeat('1', 24)},
        {"25 is cut", Repeat('2', 25), false, Repeat('2', 24)},
        {"short row", U("012"), true, U("012")},
        {"pair would straddle the end", Repeat('0', 23) + smiley, false, Repeat('0', 23)},
    };
    for (const auto& c : cases) {
        tagV3SettingInfo settings;
        std::memset(&settings, 0xAB, sizeof(settings));
        // ScheduleRow(n) returns the schedule member of that number itself, not a copy.
        ASSERT_EQ(settings.ScheduleRow(3), settings.schedule3);
        EXPECT_EQ(SetRecordTextFull(settings.schedule3, c.text), c.whole) << c.name;
        EXPECT_EQ(GetRecordText(settings.schedule3), c.stored) << c.name;
        // Every unit after the stored text is zeroed, so none of the 0xAB fill is left.
        for (size_t i = c.stored.length(); i < 24; ++i)
            EXPECT_EQ(settings.schedule3[i], 0) << c.name << " unit " << i;
        EXPECT_EQ(settings.schedule4[0], 0xABAB) << c.name << ": wrote past the row";
    }
    tagV3SettingInfo settings{};
    EXPECT_EQ(settings.ScheduleRow(0), settings.schedule0);
    EXPECT_EQ(settings.ScheduleRow(6), settings.schedule6);
    // Only rows 0 to 6 exist; any other index returns null.
    EXPECT_EQ(settings.ScheduleRow(7), nullptr);
    EXPECT_EQ(settings.ScheduleRow(-1), nullptr);
}

TEST(TaskRecordsTest, FeedItemsStopAtTheRecordsSlots)
{
    auto title = std::make_unique<tagRSSUser_Title>();
    // A count beyond the record's 256 slots is clamped when counting filled items.
    title->nItemCount = 300;
    EXPECT_EQ(title->FilledItemCount(), 256u);
    title->nItemCount = 2;
    EXPECT_EQ(title->FilledItemCount(), 2u);
}

// A feed costs the items it holds, not its 256 slots; a slot never written behaves as a zero item
// in reads, comparisons and copies.
TEST(TaskRecordsTest, FeedRecordHoldsOnlyTheItemsWritten)
{
    // The size bound shows that the items do not live inline: Enclosure_URL alone has at least
    // 2084 units per item.
    static_assert(sizeof(tagRSSUser_Title) < 8 * 1024);
    tagRSSUser_Title empty{};
    EXPECT_EQ(empty.Items.Allocated(), 0u);
    const tagRSSUser_Title& reader = empty;
    // A read through a const reference returns a zero item and does not create a slot.
    EXPECT_TRUE(IsAllZero(reader.Items[kRSSMaxItems - 1]));
    EXPECT_EQ(empty.Items.Allocated(), 0u) << "reading made a slot";

    tagRSSUser_Title zeroSlots{};
    // A non-const write to slot 5 creates slots 0 to 5, which makes 6.
    zeroSlots.Items[5] = tagRSSFeedItem{};
    EXPECT_EQ(zeroSlots.Items.Allocated(), 6u);
    // Equality ignores how many slots exist, so six zero slots compare equal to none in both
    // directions.
    EXPECT_TRUE(empty == zeroSlots);
    EXPECT_TRUE(zeroSlots == empty);

    tagRSSUser_Title feed{};
    SetRecordText(feed.User_Title, U("news"));
    feed.nItemCount = 2;
    feed.Items[0].ID = 7;
    SetRecordText(feed.Items[1].Title, U("second"));
    EXPECT_EQ(feed.Items.Allocated(), 2u);
    EXPECT_FALSE(feed == empty);

    // Each field of an item counts, in any slot, and so do the feed's own fields.
    tagRSSUser_Title other = feed;
    EXPECT_TRUE(other == feed);
    // The last unit of the longest item field still counts toward equality.
    other.Items[1].Enclosure_URL[2083] = u'x';
    EXPECT_FALSE(other == feed);
    other = feed;
    // Slot 200 lies beyond nItemCount 2, yet it is still compared.
    other.Items[200].Downloaded = 1;
    EXPECT_FALSE(other == feed);
    other = feed;
    other.URL[0] = u'h';
    EXPECT_FALSE(other == feed);

    // Copying a feed with fewer slots over one with more leaves the surplus reading as zero.
    other = feed;
    other.Items[9].ID = 3;
    // Assignment takes feed's two slots, so slot 9, written just before, reads as zero again.
    other = feed;
    EXPECT_TRUE(other == feed);
    // std::as_const sends the read through const access, so the check itself creates no slot.
    EXPECT_TRUE(IsAllZero(std::as_const(other).Items[9]));
    other = tagRSSUser_Title{};
    EXPECT_TRUE(other == empty);
    EXPECT_EQ(other.Items.Allocated(), 0u);
}

// ---------------------------------------------------------------------------------------------

TEST(RecordListTest, ResizeKeepsTheRecordsItDoesNotRemove)
{
    RecordList<tagFileInfo> list;
    ASSERT_EQ(list.SetCount(5), 1);
    std::vector<tagFileInfo*> before;
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(list.GetAt(i), nullptr);
        EXPECT_TRUE(IsAllZero(*list.GetAt(i)));
        // Distinct Index values let the test check that records survive a resize both by pointer
        // and by content.
        list.GetAt(i)->Index = static_cast<uint32_t>(100 + i);
        before.push_back(list.GetAt(i));
    }

    EXPECT_EQ(list.SetCount(5), 1); // same count: nothing changes
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list.GetAt(i), before[static_cast<size_t>(i)]);

    EXPECT_EQ(list.SetCount(2), 1);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetAt(0), before[0]);
    EXPECT_EQ(list.GetAt(1), before[1]);
    EXPECT_EQ(list.GetAt(1)->Index, 101u);

    EXPECT_EQ(list.SetCount(4), 1); // regrown records are new and zero, not the deleted ones
    EXPECT_TRUE(IsAllZero(*list.GetAt(2)));
    EXPECT_TRUE(IsAllZero(*list.GetAt(3)));

    // A negative count empties the list and still returns 1.
    EXPECT_EQ(list.SetCount(-3), 1);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(RecordListTest, GetAtAndRemoveAtStayInsideTheList)
{
    RecordList<tagFileInfo> list;
    EXPECT_EQ(list.GetAt(0), nullptr);
    ASSERT_EQ(list.SetCount(3), 1);
    for (int i = 0; i < 3; ++i)
        list.GetAt(i)->Index = static_cast<uint32_t>(i);
    EXPECT_EQ(list.GetAt(-1), nullptr);
    EXPECT_EQ(list.GetAt(3), nullptr);

    // Out-of-range RemoveAt calls are ignored and leave the count at 3.
    list.RemoveAt(3);
    list.RemoveAt(-1);
    EXPECT_EQ(list.GetCount(), 3);

    // Removing index 0 shifts the later records down by one.
    list.RemoveAt(0);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetAt(0)->Index, 1u);
    EXPECT_EQ(list.GetAt(1)->Index, 2u);
}

// Two lists holding the same records: a write through either one copies the record first, so the
// other keeps what it held; records nobody else holds are written in place.
TEST(SharedRecordListTest, AWriteThroughOneListLeavesTheOtherAsItWas)
{
    SharedRecordList<tagFileInfo> shown, reader;
    ASSERT_EQ(shown.SetCount(3), 1);
    for (int i = 0; i < 3; ++i)
        shown.GetAt(i)->Index = static_cast<uint32_t>(10 + i);
    tagFileInfo* own = shown.GetAt(0);
    // A record that no other list holds is written in place, so non-const GetAt returns the same
    // pointer.
    EXPECT_EQ(shown.GetAt(0), own); // not shared: written in place

    ASSERT_EQ(reader.SetCount(3), 1);
    std::vector<std::shared_ptr<void>> released;
    // The const pointer is taken before sharing, so the test can tell which record ended up in
    // released.
    const tagFileInfo* readersOwn = std::as_const(reader).GetAt(0);
    reader.ShareWhere(
        shown, [](size_t i) { return i != 2; }, released); // 2 differs
    EXPECT_FALSE(reader.IsShared(2));
    ASSERT_EQ(released.size(), 2u); // the reader's own records 0 and 1, not freed yet
    EXPECT_EQ(released[0].get(), readersOwn);
    // Indexes 0 and 1 are already shared and add nothing; only index 2 changes, which brings
    // released to 3.
    reader.ShareWhere(
        shown, [](size_t) { return true; }, released);
    EXPECT_EQ(released.size(), 3u);
    EXPECT_EQ(std::as_const(reader).GetAt(1), std::as_const(shown).GetAt(1));
    EXPECT_TRUE(reader.IsShared(1));

    // The write copies the shared record first. The reader gets the copy holding 99 and shown
    // keeps 11.
    reader.GetAt(1)->Index = 99;
    EXPECT_EQ(std::as_const(shown).GetAt(1)->Index, 11u);
    EXPECT_EQ(std::as_const(reader).GetAt(1)->Index, 99u);
    EXPECT_FALSE(reader.IsShared(1));
    // Index 2 is shared, so shown copies it before the write, and the reader keeps 12.
    shown.GetAt(2)->Index = 77;
    EXPECT_EQ(std::as_const(reader).GetAt(2)->Index, 12u);

    // Growing and shrinking one list leaves the other's records alone.
    ASSERT_EQ(reader.SetCount(1), 1);
    // Shrinking drops the reader's hold on index 0. Regrowing adds new zero records, and shown
    // still counts index 0 as shared.
    ASSERT_EQ(reader.SetCount(4), 1);
    EXPECT_TRUE(IsAllZero(*std::as_const(reader).GetAt(3)));
    EXPECT_EQ(shown.GetCount(), 3);
    EXPECT_EQ(std::as_const(shown).GetAt(0)->Index, 10u);
    EXPECT_FALSE(shown.IsShared(1));
    EXPECT_TRUE(shown.IsShared(0));
    EXPECT_EQ(shown.GetAt(5), nullptr);
    EXPECT_EQ(shown.GetAt(-1), nullptr);
}

// The thread that shares lets go of no record itself, not even of one a third list still holds:
// every record a list gives up waits in `released` for the thread that frees.
TEST(SharedRecordListTest, SharingLeavesEveryRecordGivenUpToTheCaller)
{
    SharedRecordList<tagFileInfo> shown, reader, third;
    ASSERT_EQ(shown.SetCount(2), 1);
    ASSERT_EQ(reader.SetCount(2), 1);
    reader.GetAt(0)->Index = 5;
    reader.GetAt(1)->Index = 6;
    std::vector<std::shared_ptr<void>> released;
    // third has 0 records and reader has 2. With different lengths, nothing is shared or released.
    third.ShareWhere(
        reader, [](size_t) { return true; }, released); // of different lengths: nothing
    EXPECT_TRUE(released.empty());
    ASSERT_EQ(third.SetCount(2), 1);
    third.ShareWhere(
        reader, [](size_t) { return true; }, released);
    ASSERT_EQ(released.size(), 2u); // the third list's own two records
    released.clear();
    // This record is now held by both reader and third.
    const tagFileInfo* held = std::as_const(reader).GetAt(0);
    ASSERT_TRUE(reader.IsShared(0));

    // reader gives up held for shown's record 0. held goes into released even though third still
    // holds it.
    reader.ShareWhere(
        shown, [](size_t i) { return i == 0; }, released);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].get(), held);
    EXPECT_EQ(std::as_const(third).GetAt(0), held);
    EXPECT_EQ(held->Index, 5u);
    EXPECT_EQ(std::as_const(reader).GetAt(0), std::as_const(shown).GetAt(0));
    released.clear();
    // Clearing released drops that extra hold: third keeps the record intact and no longer reports
    // it as shared.
    EXPECT_EQ(std::as_const(third).GetAt(0)->Index, 5u);
    EXPECT_FALSE(third.IsShared(0));
}

// For file lists, the copy made before a write includes the task id and every file record.
TEST(SharedRecordListTest, FileListsAreCopiedWholeBeforeAWrite)
{
    SharedRecordList<CBTFileInfoArray> shown, reader;
    ASSERT_EQ(shown.SetCount(1), 1);
    CBTFileInfoArray* files = shown.GetAt(0);
    files->m_nTaskId = 7;
    ASSERT_EQ(files->SetCount(2), 1);
    files->GetAt(1)->Index = 5;
    ASSERT_EQ(reader.SetCount(1), 1);
    std::vector<std::shared_ptr<void>> released;
    reader.ShareWhere(
        shown, [](size_t) { return true; }, released);

    // Non-const access to the shared list returns a separate copy.
    CBTFileInfoArray* copy = reader.GetAt(0);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, files);
    EXPECT_EQ(copy->m_nTaskId, 7);
    ASSERT_EQ(copy->GetCount(), 2);
    EXPECT_EQ(copy->GetAt(1)->Index, 5u);
    // Changing a file and the count of the copy leaves the original list at 2 files with Index 5.
    copy->GetAt(1)->Index = 6;
    copy->SetCount(1);
    EXPECT_EQ(files->GetCount(), 2);
    EXPECT_EQ(files->GetAt(1)->Index, 5u);
}

} // namespace
