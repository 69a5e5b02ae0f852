#pragma once
// The torrent search engines of a generation 3.0 NAS, in the order of the last
// GetSearchEnginesV3 reply, with a flag that the settings pages set when the user changed which
// engines are used (the choice is then sent back to the NAS).
#include "Common/RecordList.h"
#include "Common/TaskRecords.h"

class CBTSearchEngineArray {
public:
    CBTSearchEngineArray() = default;
    virtual ~CBTSearchEngineArray() = default;
    CBTSearchEngineArray(const CBTSearchEngineArray&) = delete;
    CBTSearchEngineArray& operator=(const CBTSearchEngineArray&) = delete;

    // Non-zero while a changed choice waits to be sent; an emptied list has nothing to send.
    int m_nChanged = 0;

    // A count of 0 (or less) also clears m_nChanged.
    int SetCount(int n)
    {
        if (n <= 0)
            m_nChanged = 0;
        return m_Engines.SetCount(n);
    }
    int GetCount() const { return m_Engines.GetCount(); }
    _TrevloV3_Search_Engine* GetAt(int index) { return m_Engines.GetAt(index); }
    const _TrevloV3_Search_Engine* GetAt(int index) const { return m_Engines.GetAt(index); }

private:
    RecordList<_TrevloV3_Search_Engine> m_Engines;
};
