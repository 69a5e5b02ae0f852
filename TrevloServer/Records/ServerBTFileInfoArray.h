#pragma once
// The server's cache of one torrent task's details: the descriptive texts the last detail query
// returned and the torrent's files with their selection.
//
// The clients have a class of the same name that holds only the file list. Both are linked into
// one test program (the server core links the common library), and a program holding two
// different definitions of one class name is undefined behaviour that the linker does not
// report, so the server's classes of shared names live in namespace server. The file is named
// apart from Common/BTFileInfoArray.h for the same reason.
#include "Common/RecordList.h"
#include "Common/TaskRecords.h"

#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

namespace server {

class CBTFileInfoArray {
public:
    CBTFileInfoArray() = default;
    virtual ~CBTFileInfoArray() = default;
    CBTFileInfoArray(const CBTFileInfoArray&) = delete;
    CBTFileInfoArray& operator=(const CBTFileInfoArray&) = delete;

    // The NAS task id these details belong to; kFreeTaskId while no task has claimed the object.
    static constexpr int32_t kFreeTaskId = -1;
    int32_t m_nTaskId = kFreeTaskId;
    // The detail texts, laid out as those of tagBTTaskInfo, so the state record writer copies
    // them whole. Adding a torrent of generation 3.0 puts the torrent's file name into
    // Detail().Name. A node has one of these objects per task and most tasks never had their
    // details asked for, so the block is only held while it is not all empty.
    const tagBTTaskDetail& Detail() const { return m_pDetail ? *m_pDetail : kNoDetail; }
    // Replaces the details; false when memory ran out (the old ones then stay).
    bool SetDetail(const tagBTTaskDetail& detail)
    {
        static_assert(std::is_trivially_copyable_v<tagBTTaskDetail>);
        if (std::memcmp(&detail, &kNoDetail, sizeof detail) == 0) {
            m_pDetail.reset();
            return true;
        }
        if (!m_pDetail) {
            m_pDetail.reset(new (std::nothrow) tagBTTaskDetail);
            if (!m_pDetail)
                return false;
        }
        std::memcpy(m_pDetail.get(), &detail, sizeof detail);
        return true;
    }

    // Appends zero-filled file records until there are n, or deletes records from the end;
    // 1, or 0 when a record could not be allocated (those appended until then stay).
    int SetSize(int n) { return m_Files.SetCount(n); }
    int GetSize() const { return m_Files.GetCount(); }
    // Null when the index is negative or at or past the end.
    tagFileInfo* GetAt(int index) { return m_Files.GetAt(index); }
    const tagFileInfo* GetAt(int index) const { return m_Files.GetAt(index); }

private:
    static constexpr tagBTTaskDetail kNoDetail{};
    std::unique_ptr<tagBTTaskDetail> m_pDetail;
    RecordList<tagFileInfo> m_Files;
};

} // namespace server
