#pragma once
// The clients' file list of one torrent task: the task's id and its files, in the NAS's order.
// (The server program keeps the torrent's details in the same object; its class of this name
// lives in namespace server.)
#include "Common/RecordList.h"
#include "Common/TaskRecords.h"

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

private:
    RecordList<tagFileInfo> m_Files;
};
