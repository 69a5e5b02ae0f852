#pragma once
// The RSS download filters of one NAS, in the order of the last QueryRSSManager reply.
#include "Common/RecordList.h"
#include "Common/TaskRecords.h"

class CRSSDownloaderInfoArray {
public:
    CRSSDownloaderInfoArray() = default;
    virtual ~CRSSDownloaderInfoArray() = default;
    CRSSDownloaderInfoArray(const CRSSDownloaderInfoArray&) = delete;
    CRSSDownloaderInfoArray& operator=(const CRSSDownloaderInfoArray&) = delete;

    int SetCount(int n) { return m_Jobs.SetCount(n); }
    int GetCount() const { return m_Jobs.GetCount(); }
    tagRSSJobInfo* GetAt(int index) { return m_Jobs.GetAt(index); }
    const tagRSSJobInfo* GetAt(int index) const { return m_Jobs.GetAt(index); }

private:
    RecordList<tagRSSJobInfo> m_Jobs;
};
