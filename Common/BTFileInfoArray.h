#pragma once
// The clients' file list of one torrent task: the task's id and its files, in the NAS's order.
// (The server program keeps the torrent's details in the same object; its class of this name
// lives in namespace server.)
#include "Common/RecordList.h"
#include "Common/TaskRecords.h"

#include <memory>
#include <new>

class CBTFileInfoArray {
public:
    CBTFileInfoArray() = default;
    virtual ~CBTFileInfoArray() = default;
    CBTFileInfoArray(const CBTFileInfoArray&) = delete;
    CBTFileInfoArray& operator=(const CBTFileInfoArray&) = delete;

    // The task these files belong to; -1 until a state record names it.
    int m_nTaskId = -1;

    int SetCount(int n) { return m_Files.SetCount(n); }
    int GetCount() const { return m_Files.GetCount(); }
    tagFileInfo* GetAt(int index) { return m_Files.GetAt(index); }
    const tagFileInfo* GetAt(int index) const { return m_Files.GetAt(index); }

    // A copy of the list, for lists that share it (SharedRecordList); null when it could not be
    // allocated.
    static CBTFileInfoArray* CopyOf(const CBTFileInfoArray& source)
    {
        std::unique_ptr<CBTFileInfoArray> copy(new (std::nothrow) CBTFileInfoArray());
        if (!copy || copy->SetCount(source.GetCount()) != 1)
            return nullptr;
        copy->m_nTaskId = source.m_nTaskId;
        for (int i = 0; i < source.GetCount(); ++i)
            *copy->GetAt(i) = *source.GetAt(i);
        return copy.release();
    }

private:
    RecordList<tagFileInfo> m_Files;
};
