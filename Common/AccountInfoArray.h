#pragma once
// The download-site accounts of one NAS, in the order of the last QueryAccount reply.
#include "Common/RecordList.h"
#include "Common/TaskRecords.h"

class CAccountInfoArray {
public:
    CAccountInfoArray() = default;
    virtual ~CAccountInfoArray() = default;
    CAccountInfoArray(const CAccountInfoArray&) = delete;
    CAccountInfoArray& operator=(const CAccountInfoArray&) = delete;

    int SetCount(int n) { return m_Accounts.SetCount(n); }
    int GetCount() const { return m_Accounts.GetCount(); }
    tagAccountInfo* GetAt(int index) { return m_Accounts.GetAt(index); }
    const tagAccountInfo* GetAt(int index) const { return m_Accounts.GetAt(index); }

private:
    RecordList<tagAccountInfo> m_Accounts;
};
