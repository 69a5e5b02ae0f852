#pragma once
// The fields of each list item of the node state record, in the order they travel, with their
// tags: the one table that the server's writer and the clients' reader both walk, so the two
// cannot drift apart.
//
// Each table (a function object, so that it can be handed on) calls field(tag, member) for every
// field of the item, the item field first
// (under the item key the caller gives), and stops at the first call that returns false. The
// record is const for the writer and mutable for the reader; the width of a number on the wire
// is the width of its member, and a char16_t[N] member is a text field.
#include "Common/ServerRecordTags.h"
#include "Common/TaskRecords.h"

#include <cstdint>
#include <type_traits>

template <class R, class Plain>
concept RecordOf = std::is_same_v<std::remove_const_t<R>, Plain>;

inline constexpr struct {
    template <class F, RecordOf<tagTaskInfo_Run> R>
    constexpr bool operator()(F&& field, uint32_t key, R& r) const
    {
        return field(key, r.nId) && field(164, r.szName) && field(165, r.szStatus) &&
               field(166, r.szSize) && field(167, r.szProgress) && field(168, r.szDownloadRate) &&
               field(169, r.szUploadRate) && field(170, r.szSeedPeer) && field(171, r.szTimeLeft) &&
               field(172, r.szShareRate) && field(173, r.szDht);
    }
} RunTaskFields;

inline constexpr struct {
    template <class F, RecordOf<tagTaskInfo_Pause> R>
    constexpr bool operator()(F&& field, uint32_t key, R& r) const
    {
        return field(key, r.nId) && field(174, r.szName) && field(175, r.szSize) &&
               field(176, r.szProgress) && field(177, r.szDownloadTotal) &&
               field(178, r.szUploadTotal) && field(179, r.szShareTime) &&
               field(180, r.szStartTime) && field(181, r.szDht);
    }
} PauseTaskFields;

inline constexpr struct {
    template <class F, RecordOf<tagTaskInfo_Finish> R>
    constexpr bool operator()(F&& field, uint32_t key, R& r) const
    {
        return field(key, r.nId) && field(182, r.szName) && field(183, r.szSize) &&
               field(184, r.szFinishTime) && field(185, r.szDownloadTotal) &&
               field(186, r.szUploadTotal) && field(187, r.szShareTime) &&
               field(188, r.szStartTime);
    }
} FinishTaskFields;

inline constexpr struct {
    template <class F, RecordOf<tagHttpTaskInfo> R>
    constexpr bool operator()(F&& field, uint32_t key, R& r) const
    {
        return field(key, r.ID) && field(76, r.Name) && field(77, r.Status) && field(78, r.Size) &&
               field(79, r.Progress) && field(80, r.Downloaded) && field(81, r.DL_Rate) &&
               field(82, r.Start_Time) && field(83, r.Finish_Time) && field(84, r.Time_Left) &&
               field(85, r.Is_Paused) && field(86, r.Type) && field(87, r.Move_Folder);
    }
} HttpTaskFields;

inline constexpr struct {
    template <class F, RecordOf<tagBTTaskInfo> R>
    constexpr bool operator()(F&& field, uint32_t key, R& r) const
    {
        auto& d = r.Detail;
        return field(key, r.ID) && field(32, r.nIndex) && field(33, r.Name) &&
               field(34, r.Current_Tracker) && field(35, r.Status) && field(36, r.Size) &&
               field(37, r.Total_Wanted_Done) && field(38, r.Total_Wanted) &&
               field(39, r.Progress) && field(40, r.All_Time_Download) &&
               field(41, r.All_Time_Upload) && field(42, r.DL_Rate) && field(43, r.UL_Rate) &&
               field(44, r.Seed) && field(45, r.Peer) && field(46, r.Announce_Interval) &&
               field(47, r.Start_Time) && field(48, r.Finish_Time) && field(49, r.Rating) &&
               field(50, r.Time_Left) && field(51, r.Is_Paused) && field(52, r.Label) &&
               field(53, r.nFileCount) && field(189, r.queuePosition) && field(191, r.type) &&
               field(190, r.user) && field(87, r.moveFolder) && field(54, d.Creation_Date) &&
               field(55, d.Name) && field(56, d.Comment) && field(57, d.Creator) &&
               field(58, d.Piece_Length) && field(59, d.Num_Pieces) && field(60, d.Infohash) &&
               field(61, d.Trackers) && field(62, d.Error) && field(63, d.Next_Announce) &&
               field(64, d.Active_Time) && field(65, d.Seeding_Time) &&
               field(66, d.movefilefolder) && field(67, d.dl_folder);
    }
} BTTaskFields;

inline constexpr struct {
    template <class F, RecordOf<tagFileInfo> R>
    constexpr bool operator()(F&& field, uint32_t key, R& r) const
    {
        return field(key, r.Index) && field(68, r.Checked) && field(69, r.Path);
    }
} BTFileFields;

// A feed's own fields after its title (the item field); the item count and the items follow
// them, each item under SRI_RSS_ITEM + j.
constexpr uint32_t kRSSItemCountTag = 72;

inline constexpr struct {
    template <class F, RecordOf<tagRSSUser_Title> R>
    constexpr bool operator()(F&& field, uint32_t key, R& r) const
    {
        return field(key, r.User_Title) && field(70, r.URL) && field(71, r.Keyword);
    }
} RSSTitleFields;

inline constexpr struct {
    template <class F, RecordOf<tagRSSFeedItem> R>
    constexpr bool operator()(F&& field, uint32_t key, R& r) const
    {
        return field(key, r.ID) && field(73, r.Title) && field(74, r.Enclosure_URL) &&
               field(75, r.Downloaded);
    }
} RSSItemFields;
