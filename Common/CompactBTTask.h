#pragma once
// How the clients hold one task of a generation 2.0 or 3.0 NAS: the numbers of tagBTTaskInfo as
// they are, its texts interned. The fixed record is 8.6 KB, nearly all of it room for texts
// that are empty or repeat from task to task; a GUI that shows ten thousand tasks in several
// lists held the record many times over. The members carry the record's names, so code that
// reads a task reads either form the same way.
#include "Common/InternedText.h"
#include "Common/TaskRecords.h"

#include <cstdint>
#include <new>
#include <string_view>

struct CompactBTTaskDetail {
    CInternedText Creation_Date, Name, Comment, Creator, Piece_Length, Num_Pieces, Infohash,
        Trackers, Error, Next_Announce, Active_Time, Seeding_Time, movefilefolder, dl_folder;
    bool operator==(const CompactBTTaskDetail&) const = default;
};

struct CompactBTTask {
    uint32_t nIndex = 0;
    uint32_t ID = 0;
    int32_t Status = 0;
    int32_t Progress = 0;
    uint64_t Size = 0;
    uint64_t Total_Wanted_Done = 0;
    uint64_t Total_Wanted = 0;
    uint64_t All_Time_Download = 0;
    uint64_t All_Time_Upload = 0;
    int32_t DL_Rate = 0;
    int32_t UL_Rate = 0;
    int32_t Seed = 0;
    int32_t Peer = 0;
    int32_t Announce_Interval = 0;
    float Rating = 0;
    uint8_t Is_Paused = 0;
    uint8_t reserved3[3] = {};
    int32_t Label = 0;
    int32_t nFileCount = 0;
    int32_t type = 0;
    int32_t queuePosition = 0;
    CInternedText Name, Current_Tracker, Start_Time, Finish_Time, Time_Left, user, moveFolder;
    CompactBTTaskDetail Detail;

    // Takes every field of the record. A text equal to the one this task holds keeps its handle
    // without asking the pool: a poll that moves a task's rate changes none of its texts.
    void Assign(const tagBTTaskInfo& record);
    static CompactBTTask FromRecord(const tagBTTaskInfo& record)
    {
        CompactBTTask task;
        task.Assign(record);
        return task;
    }

    bool operator==(const CompactBTTask& other) const;
    // A digest of the numbers and texts of the task, its torrent details left out (never 0).
    uint64_t Digest(uint64_t seed) const;

    // A copy for lists that share tasks (SharedRecordList); null when it could not be allocated.
    static CompactBTTask* CopyOf(const CompactBTTask& source)
    {
        return new (std::nothrow) CompactBTTask(source);
    }
};

// EachCompactText and EachCompactNumber walk the texts and the numbers of a task and a record,
// or of two tasks, side by side: f(task's, record's) for each, in the record's order.
template <class Task, class Record, class F> void EachCompactText(Task& task, Record& record, F&& f)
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

template <class Task, class Record, class F>
void EachCompactNumber(Task& task, Record& record, F&& f)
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

// A text of a task as the row builders read a record's field.
inline std::u16string_view FieldUnits(const CInternedText& text) { return text.View(); }
template <size_t N> std::u16string_view FieldUnits(const char16_t (&field)[N])
{
    return CInternedText::FieldView(field);
}
