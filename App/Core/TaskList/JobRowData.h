#pragma once
// The row objects of the task list: the texts one row shows, computed once from the NAS model's
// records when the list is refreshed, and the numbers that identify the task. One class per kind
// of list; the list compares a fresh row with the one it holds to find out whether the row must
// be redrawn, and sorting, the selection queries and the menus read the row objects, never cell
// texts. CBTJobDetail carries one task's details to the task detail view.
#include "App/Core/Base/JobListInterfaces.h"
#include "Common/InternedText.h"
#include "Common/NasGeneration.h"
#include "Common/TaskInfoArray.h"

#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <vector>

// What kind of row an object is (a row class has exactly one kind).
enum class JobRowKind : uint8_t { Run, Pause, Finish, BT, Http, Rss, Search };

// A row's sort key prepared for repeated comparison (see JobSort.h).
struct JobSortKey {
    bool bFailed = false; // its transformation failed
    bool bNumeric = true;
    bool bDot = false;
    int64_t nWhole = 0;
    int64_t nFraction = 0;
    wxString strFolded; // the cut key in lower case
};

class CJobBaseData {
public:
    virtual ~CJobBaseData() = default;
    virtual JobRowKind Kind() const = 0;
    // True when every compared field is equal; false for another class.
    virtual bool IsEqualBase(const CJobBaseData& other) const = 0;

    // A digest of the record the row was built from (0: none). A later poll whose record has
    // the same digest takes this very row instead of formatting the texts again.
    uint64_t nSourceHash = 0;
    // The sort key last made for this row and which key it is (-2: none; -1 the first number,
    // else the column).
    mutable int nKeyTag = -2;
    mutable JobSortKey key;
    // The refresh (CJobRowReuse) that last built this row again in place.
    uint64_t nRebuiltBy = 0;
};

template <class Derived, JobRowKind K> class CJobRowOf : public CJobBaseData {
public:
    static constexpr JobRowKind kKind = K;
    JobRowKind Kind() const override { return K; }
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
    wxString strName, strSize, strProgress, strStatus, strSeedPeer, strDownloadRate, strUploadRate,
        strTimeLeft, strShareRate, strDht;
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

// A BitTorrent task of a "2.0" list or any task of a "3.0" list. The row holds what its cells
// are made of as the task holds it (numbers, and texts shared with the task): a cell's text is
// made when it is asked for, so a list of ten thousand tasks keeps no text of any of them.
class CBTJobData : public CJobRowOf<CBTJobData, JobRowKind::BT> {
public:
    int nPosition = -1;
    int nTaskId = -1;
    JobActivity activity = JobActivity::Other;
    // Built from a "3.0" record: the first column shows the type, not the position.
    bool bV3 = false;
    struct Values {
        int32_t nStatus = 0, nProgress = 0, nDownloadRate = 0, nUploadRate = 0, nSeeds = 0,
                nPeers = 0;
        // "3.0" only (0 in a "2.0" row): the task's type and place in its queue.
        int32_t nType = 0, nQueuePosition = 0;
        uint32_t nRatingBits = 0; // the share ratio's float, bit for bit
        uint64_t nSize = 0;       // KB
        bool bPaused = false;
        CInternedText name, startTime, finishTime, timeLeft;
        CInternedText user; // "3.0" only
    } v;

    // The texts of the cells.
    wxString Name() const { return v.name.Text(); }
    wxString Status() const;
    wxString Size() const;
    wxString DownloadRate() const;
    wxString UploadRate() const;
    wxString Seeds() const;
    wxString Peers() const;
    wxString Progress() const;
    wxString ShareRatio() const;
    wxString StartTime() const { return v.startTime.Text(); }
    wxString FinishTime() const;
    wxString Eta() const { return v.timeLeft.Text(); }
    // TaskTypeText of the row's type; always empty in a "2.0" row.
    const wxString& Type() const;
    // 1 BT, 2 HTTP, 3 FTP, 0 any other type and every "2.0" row.
    int TypeCode() const;
    wxString User() const { return v.user.Text(); }
    wxString Priority() const;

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
    JobActivity activity = JobActivity::Other;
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
    // The record's kind as the NAS sent it (SEARCH_KIND_*, or one this program does not know).
    uint32_t nKind = 0;
    wxString strName, strSize, strTime, strCategories, strSeeds, strPeers, strSite, strLink,
        strEnclosureUrl;
    // The kind column's text: "BT", "HTTP", "FTP", "DOWNLOADED", or empty for an unknown kind.
    const wxString& KindText() const;
    // Every text of the kind column, by kind.
    static const std::vector<wxString>& KindTexts();
    void CopyFrom(const CSearchResultJobData& o) { *this = o; }
    bool IsEqual(const CSearchResultJobData& o) const;
};

// One task's details for the detail view's BitTorrent pages.
// What the Files tab knows of a task's files: the NAS's list of them has come (or there is no
// task), is still asked for, or could not be had.
enum class DetailFiles { Listed, Loading, Failed };

struct CBTJobDetail {
    int nTaskId = -1;
    DetailFiles eFiles = DetailFiles::Listed;
    wxString strElapsed, strStartTime, strDownloaded, strUploaded, strDownloadRate, strUploadRate,
        strSeeds, strPeers, strShareRatio, strSaveAs, strTorrentSize, strCreatedOn, strHash,
        strComment;
    std::vector<wxString> files;
};

// Rows are shared between one poll's list and the next when their record did not change.
using JobRowPtr = std::shared_ptr<CJobBaseData>;
using JobRows = std::vector<JobRowPtr>;

// A digest of the texts the rows take from the string table (the status texts): rows built in
// another language differ.
uint64_t RowTextsDigest();

// The status texts of the rows (looked up in the current language each time).
wxString BTStatusText(int status, bool paused, bool v3);
// Every status word a task row can show, in the current language.
std::vector<wxString> TaskStatusTexts();
wxString RssStateText(int state);

// A generation 3.0 task type's word: "BT", "HTTP" or "FTP", empty for a type this program does
// not know. The type column shows it and a request about the task names its list by it.
const wxString& TaskTypeText(int32_t type);

// "yyyy-mm-dd hh:mm:ss" of a time in seconds since 1970 as local time; "--" for 0.
wxString FormatSearchTime(uint32_t seconds);
// Locale-independent "%.2f".
wxString FormatFixed2(double value);
// The cells' byte counts and rates (FormatByteSize), and "--" in place of an empty text.
wxString ByteSize(uint64_t value, int unit, int decimals);
wxString RateText(int32_t rate);
wxString DashWhenEmpty(const wxString& text);

// What the rows and their builders (JobRowBuild.h) share: a number's text, a 3.0 task type's code
// (1 BT, 2 HTTP, 3 FTP, 0 unknown) and what a 3.0 row's priority cell shows as a number (equal
// numbers, equal texts; -1 for "--").
wxString IntegerText(long long value);
int V3TypeCode(int32_t type);
int64_t V3PriorityShown(int32_t position, int32_t type);
