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
    // Laid out as the detail texts of tagBTTaskInfo, so the state record writer copies it whole.
    // Adding a torrent of generation 3.0 puts the torrent's file name into Detail.Name.
    tagBTTaskDetail m_Detail{};

    // Appends zero-filled file records until there are n, or deletes records from the end;
    // 1, or 0 when a record could not be allocated (those appended until then stay).
    int SetSize(int n) { return m_Files.SetCount(n); }
    int GetSize() const { return m_Files.GetCount(); }
    // Null when the index is negative or at or past the end.
    tagFileInfo* GetAt(int index) { return m_Files.GetAt(index); }
    const tagFileInfo* GetAt(int index) const { return m_Files.GetAt(index); }

private:
    RecordList<tagFileInfo> m_Files;
};

} // namespace server
