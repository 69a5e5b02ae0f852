#pragma once
// The clients' task lists of one NAS, as the last state record gave them, with what the GUI
// needs to announce newly completed downloads. (The server program caches its own lists in a
// class of the same name with other members; that one lives in namespace server.)
#include "Common/BTFileInfoArray.h"
#include "Common/CompactBTTask.h"
#include "Common/RecordList.h"
#include "Common/SharedRecordList.h"
#include "Common/TaskRecords.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

// Sums over the tasks of the lists a state record fills.
struct TaskTotals {
    // The upload and download rates of every task of the BitTorrent all list (bytes a second).
    int64_t upload = 0, download = 0;
    // The tasks under way (BitTorrent tasks of status 1 to 4, 7 or 8, HTTP tasks of status 1 or
    // 2) that are not left out of these sums: whether there are any, their download rates, and
    // their bytes done and in all.
    bool underWay = false;
    int64_t underWayRate = 0;
    uint64_t underWayTotal = 0, underWayDone = 0;

    bool operator==(const TaskTotals&) const = default;
};

class CTaskInfoArray {
public:
    CTaskInfoArray() = default;
    virtual ~CTaskInfoArray() = default;
    CTaskInfoArray(const CTaskInfoArray&) = delete;
    CTaskInfoArray& operator=(const CTaskInfoArray&) = delete;

    // 1 when the last update brought more completed tasks than the one before.
    int m_nNewCompletion = 0;
    // Task ids (task indexes before generation 2.0) of the tasks that were completed before the
    // last update that changed the completed list.
    std::set<int> m_PrevCompletedIds;

    // Every Set...Count grows the list with zero-filled records or deletes records from its end,
    // keeping the others as they are: 1, or 0 when a record could not be allocated (the list
    // then stays shorter). Every getter returns null for an index outside its list.

    // Generations 0.0 to 1.0.
    int SetRunCount(int n) { return m_Run.SetCount(n); }
    int SetPauseCount(int n) { return m_Pause.SetCount(n); }
    int SetFinishCount(int n) { return m_Finish.SetCount(n); }
    int GetRunCount() const { return m_Run.GetCount(); }
    int GetPauseCount() const { return m_Pause.GetCount(); }
    int GetFinishCount() const { return m_Finish.GetCount(); }
    tagTaskInfo_Run* GetRunTask(int index) { return m_Run.GetAt(index); }
    const tagTaskInfo_Run* GetRunTask(int index) const { return m_Run.GetAt(index); }
    tagTaskInfo_Pause* GetPauseTask(int index) { return m_Pause.GetAt(index); }
    const tagTaskInfo_Pause* GetPauseTask(int index) const { return m_Pause.GetAt(index); }
    tagTaskInfo_Finish* GetFinishTask(int index) { return m_Finish.GetAt(index); }
    const tagTaskInfo_Finish* GetFinishTask(int index) const { return m_Finish.GetAt(index); }

    // Generations 2.0 and 3.0: the six lists by BTListType, each task held in its compact form.
    // A category outside 0 to 5 makes SetBTTaskCount return 0, GetBTTaskCount 0, GetBTTask null
    // and SetBTTask false.
    int SetBTTaskCount(int category, int n);
    int GetBTTaskCount(int category) const;
    const CompactBTTask* GetBTTask(int index, int category) const;
    // The task at the index for writing (first copied when the other set of lists holds it
    // too); null outside the list.
    CompactBTTask* EditBTTask(int index, int category);
    // Takes a whole record into the task at the index; false outside the list or out of memory.
    bool SetBTTask(int index, int category, const tagBTTaskInfo& record);
    // The task at the index of a category list becomes the all list's record at allIndex, which
    // the caller found to hold the same task with the same contents: a task that shows in two
    // lists is then held once. False, with nothing changed, for an index outside its list.
    bool ShareBTTaskOfAllList(int index, int category, int allIndex);

    // The file lists of the tasks of BT_LIST_ALL, one per task.
    int SetBTFileListCount(int n) { return Forget(m_FileLists.SetCount(n)); }
    int GetBTFileListCount() const { return m_FileLists.GetCount(); }
    CBTFileInfoArray* GetBTFileList(int index) { return Forget(m_FileLists.GetAt(index)); }
    const CBTFileInfoArray* GetBTFileList(int index) const { return m_FileLists.GetAt(index); }

    // HTTP and FTP tasks of generation 2.0.
    int SetHttpCount(int n) { return Forget(m_Http.SetCount(n)); }
    int GetHttpCount() const { return m_Http.GetCount(); }
    tagHttpTaskInfo* GetHttpTask(int index) { return Forget(m_Http.GetAt(index)); }
    const tagHttpTaskInfo* GetHttpTask(int index) const { return m_Http.GetAt(index); }

    int SetRSSUserTitleCount(int n) { return m_RSSTitles.SetCount(n); }
    int GetRSSUserTitleCount() const { return m_RSSTitles.GetCount(); }
    tagRSSUser_Title* GetRSSUserTitle(int index) { return m_RSSTitles.GetAt(index); }
    const tagRSSUser_Title* GetRSSUserTitle(int index) const { return m_RSSTitles.GetAt(index); }

    int SetSearchResultCount(int n) { return m_SearchResults.SetCount(n); }
    int GetSearchResultCount() const { return m_SearchResults.GetCount(); }
    _TrevloV3_Search_Result_Info* GetSearchResult(int index)
    {
        return m_SearchResults.GetAt(index);
    }
    const _TrevloV3_Search_Result_Info* GetSearchResult(int index) const
    {
        return m_SearchResults.GetAt(index);
    }

    // What the state decoder keeps of the record it last read into the HTTP list and the six
    // BitTorrent lists: a digest of each item's bytes (its files with it in the all list; the
    // item's key left out), so that items of the next record with the same bytes are not written
    // again. A client holds tens of thousands of these large records and would otherwise touch
    // every one of them at every poll. Any non-const access to those lists may change a record,
    // so it marks this as not valid; read them through a const reference to keep it.
    static constexpr int kDecodedLists = 1 + kBTListTypeCount; // the HTTP list, then by BTListType
    struct DecodedRecord {
        std::vector<uint64_t> items[kDecodedLists];
        // A digest of the items of the lists (never 0).
        uint64_t digest = 0;
        bool valid = false;
        // The sums over the lists of the record with totalsDigest.
        TaskTotals totals;
        uint64_t totalsDigest = 0;
    };
    // For the state decoder only.
    DecodedRecord& DecoderMemory() { return m_Decoded; }
    // A digest of the HTTP and BitTorrent lists as the state record they were read from gave
    // them; 0 when they were changed by other hands since, or never read from one. Equal
    // digests: the same tasks, whichever of the reader's two sets of lists holds them.
    uint64_t RecordDigest() const { return m_Decoded.valid ? m_Decoded.digest : 0; }
    // The digest of the bytes the record at `index` of a BitTorrent list was read from; 0 when
    // the lists were changed by other hands since, or not read from a state record. Equal
    // digests: records of the same contents.
    uint64_t BTItemDigest(int category, int index) const
    {
        if (!m_Decoded.valid || !IsCategory(category) || index < 0)
            return 0;
        const std::vector<uint64_t>& items = m_Decoded.items[1 + category];
        return static_cast<size_t>(index) < items.size() ? items[static_cast<size_t>(index)] : 0;
    }

    // Exchanges the lists a state record fills with another array's: the run, pause and finish
    // lists of the old generations, or the BitTorrent lists, their file lists, the HTTP list and
    // the feeds together with what the decoder keeps of them. A model that takes a freshly read
    // record's lists this way hands its previous ones back to the reader instead of copying
    // thousands of records. Search results and the completion bookkeeping stay.
    void SwapV1Lists(CTaskInfoArray& other) noexcept;
    void SwapV2Lists(CTaskInfoArray& other) noexcept;
    // Where a record of the BitTorrent lists (with its files in the all list) or the HTTP list
    // was read from the same bytes as the other array's record at its place, holds the other's
    // record instead of its own copy; nothing this array shows changes. When these lists are all
    // empty, they hold all of the other's records from now on, with what the decoder keeps of
    // them. Nothing is shared unless the other's lists are as a state record gave them
    // (RecordDigest not 0), nor, when these lists are not empty, unless theirs are too.
    // The sums over the tasks as the lists hold them now. The reader works them out for each
    // state record it reads (KeepTotals), so a GUI that shows them walks no list; lists changed
    // by other hands since are walked here.
    TaskTotals Totals() const;
    // For the state decoder, after a record was read whole.
    void KeepTotals();

    // The records given up for shared ones are held until DropReleasedRecords lets go of them
    // (and frees those nobody else holds): the GUI thread shares, the reader thread lets go.
    void ShareUnchangedRecords(const CTaskInfoArray& other);
    void DropReleasedRecords() { m_Released.clear(); }

private:
    static bool IsCategory(int category) { return category >= 0 && category < kBTListTypeCount; }
    template <class T> T Forget(T passed)
    {
        m_Decoded.valid = false;
        return passed;
    }

    DecodedRecord m_Decoded;
    std::vector<std::shared_ptr<void>> m_Released;

    RecordList<tagTaskInfo_Run> m_Run;
    RecordList<tagTaskInfo_Pause> m_Pause;
    RecordList<tagTaskInfo_Finish> m_Finish;
    // The lists a state record fills, sharing unchanged records with the reader's set.
    SharedRecordList<CompactBTTask> m_BT[kBTListTypeCount];
    SharedRecordList<CBTFileInfoArray> m_FileLists;
    SharedRecordList<tagHttpTaskInfo> m_Http;
    RecordList<tagRSSUser_Title> m_RSSTitles;
    RecordList<_TrevloV3_Search_Result_Info> m_SearchResults;
};
