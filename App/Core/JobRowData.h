#pragma once
// The row objects of the task list: the texts one row shows, computed once from the NAS model's
// records when the list is refreshed, and the numbers that identify the task. One class per kind
// of list; the list compares a fresh row with the one it holds to find out whether the row must
// be redrawn, and sorting, the selection queries and the menus read the row objects, never cell
// texts. CBTJobDetail carries one task's details to the task detail view.
#include "Common/TaskInfoArray.h"

#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <vector>

// What kind of row an object is (a row class has exactly one kind).
enum class JobRowKind : uint8_t { Run, Pause, Finish, BT, Http, Rss, Search };

class CJobBaseData {
public:
    virtual ~CJobBaseData() = default;
    virtual JobRowKind Kind() const = 0;
    // A new object of the same class holding the same values.
    virtual std::unique_ptr<CJobBaseData> Clone() const = 0;
    // Takes every field of `other`, which must be of the same class.
    virtual void CopyFromBase(const CJobBaseData& other) = 0;
    // True when every compared field is equal; false for another class.
    virtual bool IsEqualBase(const CJobBaseData& other) const = 0;
};

template <class Derived, JobRowKind K>
class CJobRowOf : public CJobBaseData {
public:
    static constexpr JobRowKind kKind = K;
    JobRowKind Kind() const override { return K; }
    std::unique_ptr<CJobBaseData> Clone() const override
    {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
    void CopyFromBase(const CJobBaseData& other) override
    {
        if (other.Kind() == K)
            static_cast<Derived&>(*this).CopyFrom(static_cast<const Derived&>(other));
    }
    bool IsEqualBase(const CJobBaseData& other) const override
    {
        return other.Kind() == K &&
               static_cast<const Derived&>(*this).IsEqual(static_cast<const Derived&>(other));
    }
};

// Run list (category 9, generations before 2.0): the NAS's texts unchanged.
class CJobDownloadData : public CJobRowOf<CJobDownloadData, JobRowKind::Run> {
public:
    int nId = -1;
    wxString strName, strSize, strProgress, strStatus, strSeedPeer, strDownloadRate,
        strUploadRate, strTimeLeft, strShareRate, strDht;
    void CopyFrom(const CJobDownloadData& o) { *this = o; }
    bool IsEqual(const CJobDownloadData& o) const;
};

// Pause list (category 10, generations before 2.0).
class CJobPauseData : public CJobRowOf<CJobPauseData, JobRowKind::Pause> {
public:
    int nId = -1;
    wxString strName, strSize, strProgress, strDownloadTotal, strUploadTotal, strShareTime,
        strStartTime, strDht;
    void CopyFrom(const CJobPauseData& o) { *this = o; }
    bool IsEqual(const CJobPauseData& o) const;
};

// Finish list (category 11, generations before 2.0).
class CJobFinishData : public CJobRowOf<CJobFinishData, JobRowKind::Finish> {
public:
    int nId = -1;
    wxString strName, strSize, strFinishTime, strDownloadTotal, strUploadTotal, strShareTime,
        strStartTime;
    void CopyFrom(const CJobFinishData& o) { *this = o; }
    bool IsEqual(const CJobFinishData& o) const;
};

// A BitTorrent task of a "2.0" list or any task of a "3.0" list.
class CBTJobData : public CJobRowOf<CBTJobData, JobRowKind::BT> {
public:
    int nPosition = -1;
    int nTaskId = -1;
    wxString strName, strStatus, strSize, strDownloadRate, strUploadRate, strSeeds, strPeers,
        strProgress, strShareRatio, strStartTime, strFinishTime, strEta, strType, strUser,
        strPriority;
    // Built from a "3.0" record: the first column shows the type, not the position.
    bool bV3 = false;
    void CopyFrom(const CBTJobData& o) { *this = o; }
    // Type and owner are not compared: a change of only these does not redraw the row.
    bool IsEqual(const CBTJobData& o) const;
};

// An HTTP/FTP task of a "2.0" NAS (category 8).
class CHttpJobData : public CJobRowOf<CHttpJobData, JobRowKind::Http> {
public:
    int nId = -1;
    wxString strName, strStatus, strSize, strRate, strDownloaded, strProgress, strStartTime,
        strFinishTime;
    void CopyFrom(const CHttpJobData& o) { *this = o; }
    bool IsEqual(const CHttpJobData& o) const;
};

// One item of an RSS feed (category 6). The state text is derived from nState where shown.
class CRSSJobData : public CJobRowOf<CRSSJobData, JobRowKind::Rss> {
public:
    int nId = -1;
    wxString strTitle, strLabel;
    int nState = -1;
    wxString strFeedUrl, strEnclosureUrl;
    void CopyFrom(const CRSSJobData& o) { *this = o; }
    bool IsEqual(const CRSSJobData& o) const;
};

// One torrent search result (category 12, "3.0").
class CSearchResultJobData : public CJobRowOf<CSearchResultJobData, JobRowKind::Search> {
public:
    wxString strKind, strName, strSize, strTime, strCategories, strSeeds, strPeers, strSite,
        strLink, strEnclosureUrl;
    void CopyFrom(const CSearchResultJobData& o) { *this = o; }
    bool IsEqual(const CSearchResultJobData& o) const;
};

// One task's details for the detail view's BitTorrent pages.
struct CBTJobDetail {
    int nTaskId = -1;
    wxString strElapsed, strStartTime, strDownloaded, strUploaded, strDownloadRate,
        strUploadRate, strSeeds, strPeers, strShareRatio, strSaveAs, strTorrentSize,
        strCreatedOn, strHash, strComment;
    std::vector<wxString> files;
};

using JobRows = std::vector<std::unique_ptr<CJobBaseData>>;

// The status texts of the rows (looked up in the current language each time).
wxString BTStatusText(int status, bool paused, bool v3);
wxString HttpStatusText(int status, bool paused);
wxString RssStateText(int state);

// Row builders: append one new row per record, in record order. `maxPosition` is the largest
// task position seen (used by the priority menu items).
void BuildLegacyRows(int category, const CTaskInfoArray& tasks, JobRows& rows);
void BuildV2Rows(int& maxPosition, int category, const CTaskInfoArray& tasks, JobRows& rows);
void BuildV3Rows(int& maxPosition, int category, const CTaskInfoArray& tasks, JobRows& rows);
// Sets maxPosition to 0, then builds by generation ("0.0", "0.5", "1.0", "2.0", "3.0").
void BuildRowsByVersion(const CTaskInfoArray& tasks, int& maxPosition, int category,
                        JobRows& rows, const wxString& version);
// Items of the feed at `feedIndex`, or of every feed for -1.
void BuildRssRows(JobRows& rows, const CTaskInfoArray& tasks, int feedIndex);
void BuildSearchRows(const CTaskInfoArray& tasks, JobRows& rows);

// One "3.0" task row built alone (the detail view and the tests use it).
CBTJobData MakeV3Row(const tagBTTaskInfo& task);
CBTJobData MakeV2Row(const tagBTTaskInfo& task);

// "yyyy-mm-dd hh:mm:ss" of a time in seconds since 1970 as local time; "--" for 0.
wxString FormatSearchTime(uint32_t seconds);
// Locale-independent "%.2f".
wxString FormatFixed2(double value);
