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
#include <unordered_map>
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

// What makes a task row of 2.0 or 3.0 the same task from one poll to the next: a 3.0 row's task
// id and type, a 2.0 row's position and name. The name is not owned.
struct BTRowIdentity {
    bool bV3 = false;
    int nNumber = -1;
    int nTypeCode = 0;                    // 3.0: as CBTJobData::TypeCode
    const CInternedText* pName = nullptr; // 2.0
};

// Rows are shared between one poll's list and the next when their record did not change.
using JobRowPtr = std::shared_ptr<CJobBaseData>;
using JobRows = std::vector<JobRowPtr>;

// The rows of the previous refresh by record digest, for the builders to take again; and
// objects of rows that no list holds any more, for the builders to build new rows into.
class CJobRowReuse {
public:
    void Add(const JobRowPtr& row);
    // The row built from a record of this digest, taken out; null when none.
    JobRowPtr Take(uint64_t hash);
    bool IsEmpty() const { return m_Rows.empty(); }

    // Only an object nothing else holds is kept (a task row of 2.0 or 3.0: the kind built into
    // again).
    void AddSpare(JobRowPtr&& row);
    // A spare task row to be filled whole; null when none is left.
    std::shared_ptr<CBTJobData> TakeSpareBT();

    // A row the list shows now and nothing else holds: a task whose record changed is built into
    // it again in place, so a list whose tasks all move allocates no new rows.
    void AddCurrent(const JobRowPtr& row);
    // The shown row of this task, not yet taken; null when none.
    std::shared_ptr<CBTJobData> TakeCurrentBT(const BTRowIdentity& identity);
    // A shown row was built again in place as the built rows' `buildIndex`th; shownChanged when
    // a text or value it shows changed.
    void NoteRebuilt(CJobBaseData& row, size_t buildIndex, bool shownChanged);

    // The shown rows in the order the previous refresh built them (call Add and AddCurrent for
    // none of them). Most polls keep every task in its place: a record is matched with the row
    // built at its own place, and only from the first record that does not match are the
    // remaining rows looked up by digest and identity. `rows` is read, not copied: it must stay
    // as it is while rows are taken.
    void AddInBuildOrder(const JobRows& rows, const std::vector<int>& buildIndex);
    // The previous refresh's row for this record: the one of the same digest as it is
    // (`sameRecord` true), else (with an identity) the shown row of the same task to build again
    // in place; null when none.
    JobRowPtr TakeFor(uint64_t hash, const BTRowIdentity* identity, bool& sameRecord);
    // How many rows were looked up by digest or identity since the first record that did not
    // match its place (0 when every record matched).
    int LookedUpCount() const { return m_nLookedUp; }
    // Whether the row was built again in place by this refresh.
    bool WasRebuilt(const CJobBaseData& row) const { return row.nRebuiltBy == m_nSerial; }
    // Whether the row built as the `buildIndex`th was built again in place and shows a change.
    // Kept beside the rows, not in them: a list whose ten thousand tasks all moved reads it for
    // every row, and reading each row object once more costs more than the rest of that pass.
    bool ShowsChange(size_t buildIndex) const
    {
        return buildIndex < m_ShowsChange.size() && m_ShowsChange[buildIndex];
    }
    // The row that TakeFor will match against `ahead` records from now, when it is known: the
    // builder asks for it early, so that memory has it at hand when its turn comes.
    const CJobBaseData* PlacedAhead(size_t ahead) const
    {
        const size_t at = m_nNextPlaced + ahead;
        return at < m_PlacedAt.size() ? (*m_pPlaced)[m_PlacedAt[at]].get() : nullptr;
    }

private:
    std::unordered_map<uint64_t, JobRowPtr> m_Rows;
    std::vector<std::shared_ptr<CBTJobData>> m_Spare;
    std::unordered_map<uint64_t, std::shared_ptr<CBTJobData>> m_Current;
    // The shown rows (AddInBuildOrder) and, for each place of the previous build, the index of
    // its row there. Each row is read only when its record's turn comes: the record then touches
    // it anyway, where a pass that copied every row first reached into ten thousand rows once
    // more.
    const JobRows* m_pPlaced = nullptr;
    std::vector<size_t> m_PlacedAt;
    std::vector<bool> m_ShowsChange;
    size_t m_nNextPlaced = 0;
    int m_nLookedUp = 0;
    void AddRemainingByKey();
    // Tells this refresh's rebuilt rows from those of earlier ones.
    const uint64_t m_nSerial;

public:
    CJobRowReuse();
};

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

// Row builders: append one new row per record, in record order. `maxPosition` is the largest
// task position seen (used by the priority menu items).
// With `reuse`, a record whose digest matches a row of the previous refresh takes that row.
void BuildLegacyRows(int category, const CTaskInfoArray& tasks, JobRows& rows,
                     CJobRowReuse* reuse = nullptr);
void BuildV2Rows(int& maxPosition, int category, const CTaskInfoArray& tasks, JobRows& rows,
                 CJobRowReuse* reuse = nullptr);
void BuildV3Rows(int& maxPosition, int category, const CTaskInfoArray& tasks, JobRows& rows,
                 CJobRowReuse* reuse = nullptr);
// Sets maxPosition to 0, then builds by generation (none for an unknown one).
void BuildRowsByGeneration(const CTaskInfoArray& tasks, int& maxPosition, int category,
                           JobRows& rows, NasGeneration generation, CJobRowReuse* reuse = nullptr);
// Items of the feed at `feedIndex`, or of every feed for -1.
void BuildRssRows(JobRows& rows, const CTaskInfoArray& tasks, int feedIndex);
void BuildSearchRows(const CTaskInfoArray& tasks, JobRows& rows);

// "yyyy-mm-dd hh:mm:ss" of a time in seconds since 1970 as local time; "--" for 0.
wxString FormatSearchTime(uint32_t seconds);
// Locale-independent "%.2f".
wxString FormatFixed2(double value);
// The cells' byte counts and rates (FormatByteSize), and "--" in place of an empty text.
wxString ByteSize(uint64_t value, int unit, int decimals);
wxString RateText(int32_t rate);
wxString DashWhenEmpty(const wxString& text);
