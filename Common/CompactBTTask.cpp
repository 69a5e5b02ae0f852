#include "Common/CompactBTTask.h"

#include "Common/ContentDigest.h"

#include <cstring>
#include <type_traits>

namespace {

// Walks the texts of both forms side by side.
template <class Task, class Record, class F> void EachText(Task& task, Record& record, F&& f)
{
    f(task.Name, record.Name);
    f(task.Current_Tracker, record.Current_Tracker);
    f(task.Start_Time, record.Start_Time);
    f(task.Finish_Time, record.Finish_Time);
    f(task.Time_Left, record.Time_Left);
    f(task.user, record.user);
    f(task.moveFolder, record.moveFolder);
    auto& d = task.Detail;
    auto& r = record.Detail;
    f(d.Creation_Date, r.Creation_Date);
    f(d.Name, r.Name);
    f(d.Comment, r.Comment);
    f(d.Creator, r.Creator);
    f(d.Piece_Length, r.Piece_Length);
    f(d.Num_Pieces, r.Num_Pieces);
    f(d.Infohash, r.Infohash);
    f(d.Trackers, r.Trackers);
    f(d.Error, r.Error);
    f(d.Next_Announce, r.Next_Announce);
    f(d.Active_Time, r.Active_Time);
    f(d.Seeding_Time, r.Seeding_Time);
    f(d.movefilefolder, r.movefilefolder);
    f(d.dl_folder, r.dl_folder);
}

template <class Task, class Record, class F> void EachNumber(Task& task, Record& record, F&& f)
{
    f(task.nIndex, record.nIndex);
    f(task.ID, record.ID);
    f(task.Status, record.Status);
    f(task.Progress, record.Progress);
    f(task.Size, record.Size);
    f(task.Total_Wanted_Done, record.Total_Wanted_Done);
    f(task.Total_Wanted, record.Total_Wanted);
    f(task.All_Time_Download, record.All_Time_Download);
    f(task.All_Time_Upload, record.All_Time_Upload);
    f(task.DL_Rate, record.DL_Rate);
    f(task.UL_Rate, record.UL_Rate);
    f(task.Seed, record.Seed);
    f(task.Peer, record.Peer);
    f(task.Announce_Interval, record.Announce_Interval);
    f(task.Rating, record.Rating);
    f(task.Is_Paused, record.Is_Paused);
    f(task.reserved3[0], record.reserved3[0]);
    f(task.reserved3[1], record.reserved3[1]);
    f(task.reserved3[2], record.reserved3[2]);
    f(task.Label, record.Label);
    f(task.nFileCount, record.nFileCount);
    f(task.type, record.type);
    f(task.queuePosition, record.queuePosition);
}

} // namespace

void CompactBTTask::Assign(const tagBTTaskInfo& record)
{
    EachNumber(*this, record, [](auto& mine, const auto& theirs) { mine = theirs; });
    EachText(*this, record, [](CInternedText& mine, const auto& field) {
        const std::u16string_view units = CInternedText::FieldView(field);
        if (!mine.Is(units))
            mine = CInternedText::Of(units);
    });
}

void CompactBTTask::ToRecord(tagBTTaskInfo& record) const
{
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    EachNumber(*this, record, [](const auto& mine, auto& theirs) { theirs = mine; });
    EachText(*this, record, [](const CInternedText& mine, auto& field) {
        constexpr size_t room = std::extent_v<std::remove_reference_t<decltype(field)>>;
        std::u16string_view units = mine.View();
        size_t length = units.size() < room ? units.size() : room - 1;
        // Never cut between the halves of a surrogate pair.
        if (length < units.size() && length > 0 && units[length - 1] >= 0xD800 &&
            units[length - 1] <= 0xDBFF)
            --length;
        if (length > 0)
            std::memcpy(field, units.data(), length * sizeof(char16_t));
    });
}

bool CompactBTTask::operator==(const CompactBTTask& other) const
{
    bool same = true;
    EachNumber(*this, other, [&](const auto& a, const auto& b) {
        same = same && std::memcmp(&a, &b, sizeof a) == 0;
    });
    EachText(*this, other,
             [&](const CInternedText& a, const CInternedText& b) { same = same && a == b; });
    return same;
}

uint64_t CompactBTTask::Digest(uint64_t seed) const
{
    CContentDigest digest(seed);
    EachNumber(*this, *this,
               [&](const auto& value, const auto&) { digest.Add(&value, sizeof value); });
    for (const CInternedText* text :
         {&Name, &Current_Tracker, &Start_Time, &Finish_Time, &Time_Left, &user, &moveFolder}) {
        const std::u16string_view units = text->View();
        const uint64_t length = units.size();
        digest.Add(&length, sizeof length);
        if (!units.empty())
            digest.Add(units.data(), units.size() * sizeof(char16_t));
    }
    return digest.Value();
}
