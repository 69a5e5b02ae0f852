/*
 * Per-type access to the BitTorrent task lists: a type IsType rejects gives 0 or null, and only
 * the non-const calls pass their result through Touch.
 */
#include "TrevloServer/Node/ServerTaskInfoArray.h"

namespace server {

int CTaskInfoArray::SetBTCount(int type, int n)
{
    // A rejected type resizes nothing, and Touch still receives the 0.
    return Touch(IsType(type) ? m_BT[type].SetCount(n) : 0);
}

int CTaskInfoArray::GetBTCount(int type) const
{
    return IsType(type) ? m_BT[type].GetCount() : 0;
}

tagBTTaskInfo* CTaskInfoArray::GetBTTask(int index, int type)
{
    return Touch(IsType(type) ? m_BT[type].GetAt(index) : nullptr);
}

const tagBTTaskInfo* CTaskInfoArray::GetBTTask(int index, int type) const
{
    return IsType(type) ? m_BT[type].GetAt(index) : nullptr;
}

} // namespace server
