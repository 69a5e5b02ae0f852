#pragma once
// A node's cache of the task lists, search results and RSS feeds its last poll cycle read, from
// which client requests are answered at once.
//
// The clients have a CTaskInfoArray of their own with other members (Common/TaskInfoArray.h).
// Both are linked into one test program (the server core links the common library), and two
// different definitions of one class name in a program are undefined behaviour that the linker
// does not report, so the server's classes live in namespace server; the records they hold are
// the shared ones of Common/TaskRecords.h.
//
// Neither class locks: the node's lock guards every resize and every read.
//
// Each counts the times its records could have changed: every resize and every hand-out of a
// record that may be written (non-const access) adds one, under that same lock; for the
// BitTorrent lists, only a change of length and a record stored with other bytes add one, so a
// poll that finds everything as it was leaves the count standing. The state record
// cache of the node keeps its encoded lists as long as the count stands still.
#include "Common/RecordList.h"
#include "Common/TaskRecords.h"
#include "TrevloServer/Records/PackedRecordList.h"
#include "TrevloServer/Records/ServerBTFileInfoArray.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace server {

class CTaskInfoArray {
public:
    CTaskInfoArray() = default;
    virtual ~CTaskInfoArray() = default;
    CTaskInfoArray(const CTaskInfoArray&) = delete;
    CTaskInfoArray& operator=(const CTaskInfoArray&) = delete;

    // Remaining time of a generation 3.0 "pause all", as the task list reply reports it.
    int32_t pauseAllTime = 0;
    // Number of HTTP/FTP tasks downloading on a generation 2.0 NAS.
    int32_t DownloadingHttpCount = 0;

    // The tasks a NAS listed past what its list keeps (each list is cut at its reader's record
    // limit), per list: the BitTorrent lists by BTListType, then these. The clients are told
    // how many tasks the NAS holds, so that a cut list is not taken for the whole.
    enum PastLimitList : int {
        PAST_LIMIT_HTTP = kBTListTypeCount,
        PAST_LIMIT_RUN,
        PAST_LIMIT_PAUSE,
        PAST_LIMIT_FINISH,
        kPastLimitLists,
    };
    uint32_t pastLimit[kPastLimitLists] = {};

    // Every Set...Count grows the list with zero-filled records or deletes records from its end,
    // keeping the others as they are: 1, or 0 when a record could not be allocated (the list
    // then stays shorter). Every getter returns null for an index outside its list.

    // Generations 0.0 to 1.0.
    int SetRunCount(int n) { return Touch(m_Run.SetCount(n)); }
    int SetPauseCount(int n) { return Touch(m_Pause.SetCount(n)); }
    int SetFinishCount(int n) { return Touch(m_Finish.SetCount(n)); }
    int GetRunCount() const { return m_Run.GetCount(); }
    int GetPauseCount() const { return m_Pause.GetCount(); }
    int GetFinishCount() const { return m_Finish.GetCount(); }
    tagTaskInfo_Run* GetRunTask(int index) { return Touch(m_Run.GetAt(index)); }
    const tagTaskInfo_Run* GetRunTask(int index) const { return m_Run.GetAt(index); }
    tagTaskInfo_Pause* GetPauseTask(int index) { return Touch(m_Pause.GetAt(index)); }
    const tagTaskInfo_Pause* GetPauseTask(int index) const { return m_Pause.GetAt(index); }
    tagTaskInfo_Finish* GetFinishTask(int index) { return Touch(m_Finish.GetAt(index)); }
    const tagTaskInfo_Finish* GetFinishTask(int index) const { return m_Finish.GetAt(index); }

    // The six BitTorrent lists by BTListType (generation 3.0 lists hold HTTP and FTP tasks too).
    // They are the bulk of a node's state, so they are kept packed (PackedRecordList.h) and
    // their records are read and written whole, never through a pointer into the list.
    int SetAllBTCount(int n) { return SetBTCount(BT_LIST_ALL, n); }
    int SetCompletedBTCount(int n) { return SetBTCount(BT_LIST_COMPLETED, n); }
    int SetDownloadingBTCount(int n) { return SetBTCount(BT_LIST_DOWNLOADING, n); }
    int SetActiveBTCount(int n) { return SetBTCount(BT_LIST_ACTIVE, n); }
    int SetInactiveBTCount(int n) { return SetBTCount(BT_LIST_INACTIVE, n); }
    int SetPausedBTCount(int n) { return SetBTCount(BT_LIST_PAUSED, n); }
    // For readers that are handed the list type: 0 for a type outside 0 to 5.
    int SetBTCount(int type, int n);
    // 0 for a type outside 0 to 5.
    int GetBTCount(int type) const;
    // The record at the index copied into out; false (out untouched) for an index or a type
    // outside.
    bool GetBTTask(int index, int type, tagBTTaskInfo& out) const;
    // Stores the record at the index: 1, or 0 for an index or a type outside or without memory.
    // *changed (when given) tells whether the stored bytes differ from the old ones.
    int SetBTTask(int index, int type, const tagBTTaskInfo& record, bool* changed = nullptr);
    // The task id and task type of the record at the index without copying it; 0 outside.
    uint32_t GetBTTaskID(int index, int type) const;
    // Bytes [offset, offset + size) of the record at the index without copying it all; false
    // (out untouched) outside.
    bool ReadBTTaskBytes(int index, int type, size_t offset, void* out, size_t size) const
    {
        return IsType(type) && m_BT[type].Read(index, offset, out, size);
    }
    int32_t GetBTTaskType(int index, int type) const;
    // Changes the record at the index in place: edit(tagBTTaskInfo&). 1, or 0 (edit not called)
    // for an index or a type outside, or when the changed record could not be stored.
    template <class Edit> int EditBTTask(int index, int type, Edit&& edit)
    {
        BTScratch scratch;
        return EditBTTasks(type, index, index + 1, scratch, [&](int, tagBTTaskInfo& task) {
            edit(task);
            return true;
        });
    }
    // The same for the records [first, last) of a list in turn, with one scratch record:
    // edit(index, tagBTTaskInfo&) returns false to stop. 1, or 0 for a type or a range outside
    // or when a record could not be stored (the walk then stops).
    // A task's position in the list it was read from (nIndex, its first field) is kept beside
    // its packed bytes: a task of a status list then holds them with its all-list twin.
    using BTList = PackedRecordList<tagBTTaskInfo, sizeof(tagBTTaskInfo::nIndex)>;
    static_assert(offsetof(tagBTTaskInfo, nIndex) == 0);
    using BTScratch = BTList::Scratch;
    template <class Edit>
    int EditBTTasks(int type, int first, int last, BTScratch& scratch, Edit&& edit)
    {
        if (!IsType(type) || first < 0 || last > m_BT[type].GetCount())
            return 0;
        for (int i = first; i < last; ++i) {
            m_BT[type].Load(i, scratch);
            const bool more = edit(i, scratch.Record());
            bool changed = false;
            if (!m_BT[type].Store(i, scratch, changed, TwinOf(type, scratch.Record().ID)))
                return 0;
            if (changed)
                CountBTChange(type);
            if (!more)
                break;
        }
        return 1;
    }
    // Hands every record of a list in turn to visit(index, const tagBTTaskInfo&), which returns
    // false to stop; false when a visit did.
    template <class Visit> bool ForEachBTTask(int type, BTScratch& scratch, Visit&& visit) const
    {
        const int count = GetBTCount(type);
        for (int i = 0; i < count; ++i) {
            m_BT[type].Load(i, scratch);
            const bool more = visit(i, static_cast<const BTScratch&>(scratch).Record());
            m_BT[type].Unload(i, scratch);
            if (!more)
                return false;
        }
        return true;
    }

    // Generation 2.0 HTTP and FTP tasks.
    int SetHttpCount(int n) { return Touch(m_Http.SetCount(n)); }
    int GetHttpCount() const { return m_Http.GetCount(); }
    tagHttpTaskInfo* GetHttpTask(int index) { return Touch(m_Http.GetAt(index)); }
    const tagHttpTaskInfo* GetHttpTask(int index) const { return m_Http.GetAt(index); }

    // The per-task file lists. Only the count follows BT_LIST_ALL: a file list belongs to the
    // task whose id it holds, and new ones are free (task id -1, no files, empty details).
    int SetBTFileInfoCount(int n)
    {
        if (n != m_FileLists.GetCount())
            ++m_nChanges;
        return m_FileLists.SetCount(n);
    }
    int GetBTFileInfoCount() const { return m_FileLists.GetCount(); }
    CBTFileInfoArray* GetBTFileInfo(int index) { return Touch(m_FileLists.GetAt(index)); }
    const CBTFileInfoArray* GetBTFileInfo(int index) const { return m_FileLists.GetAt(index); }
    // Deletes the file list at the index and closes the gap; an index outside does nothing.
    void RemoveBTFileInfo(int index)
    {
        ++m_nChanges;
        m_FileLists.RemoveAt(index);
    }

    // Results of the last torrent search (generation 3.0).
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

    // Grows with every change that can reach the node's state record (see the top).
    uint64_t GetChangeCount() const { return m_nChanges; }
    // The same for one BitTorrent list alone (0 for a type outside): while it stands, the list
    // holds exactly what it held when it was read.
    uint64_t GetBTChangeCount(int type) const { return IsType(type) ? m_nBTChanges[type] : 0; }

    // Whether the record at the index holds its bytes with the all list's task of its id.
    bool SharesBTTask(int index, int type) const
    {
        return IsType(type) && m_BT[type].IsShared(index);
    }

private:
    static bool IsType(int type) { return type >= 0 && type < kBTListTypeCount; }
    // A status list's task is, most of the time, byte for byte the all list's task of its id: the
    // two then hold one copy of the bytes (a NAS lists every task in the all list and again in
    // one or two status lists).
    BTList::Twin TwinOf(int type, uint32_t id) const;
    template <class T> T Touch(T passed)
    {
        ++m_nChanges;
        return passed;
    }

    void CountBTChange(int type)
    {
        ++m_nChanges;
        ++m_nBTChanges[type];
    }

    uint64_t m_nChanges = 0;
    uint64_t m_nBTChanges[kBTListTypeCount] = {};

    // The all list's index of each task id, made again when the all list has changed since.
    mutable std::unordered_map<uint32_t, int> m_AllById;
    mutable uint64_t m_nAllByIdChanges = UINT64_MAX;

    RecordList<tagTaskInfo_Run> m_Run;
    RecordList<tagTaskInfo_Pause> m_Pause;
    RecordList<tagTaskInfo_Finish> m_Finish;
    BTList m_BT[kBTListTypeCount]; // indexed by BTListType
    RecordList<CBTFileInfoArray> m_FileLists;
    RecordList<tagHttpTaskInfo> m_Http;
    RecordList<_TrevloV3_Search_Result_Info> m_SearchResults;
};

// A node's RSS feeds with their items.
class CRSSInfoArray {
public:
    CRSSInfoArray() = default;
    virtual ~CRSSInfoArray() = default;
    CRSSInfoArray(const CRSSInfoArray&) = delete;
    CRSSInfoArray& operator=(const CRSSInfoArray&) = delete;

    int SetCount(int n)
    {
        ++m_nChanges;
        return m_Titles.SetCount(n);
    }
    int GetCount() const { return m_Titles.GetCount(); }
    tagRSSUser_Title* GetAt(int index)
    {
        ++m_nChanges;
        return m_Titles.GetAt(index);
    }
    const tagRSSUser_Title* GetAt(int index) const { return m_Titles.GetAt(index); }
    uint64_t GetChangeCount() const { return m_nChanges; }
    // Makes the feeds byte for byte those of other; the count moves only when they differ, so
    // feeds read again as they were leave the node's state record standing. False when a record
    // could not be allocated (the feeds are then other's as far as they go).
    bool AssignFrom(const CRSSInfoArray& other);

private:
    uint64_t m_nChanges = 0;
    RecordList<tagRSSUser_Title> m_Titles;
};

} // namespace server
