#include "Common/TaskInfoArray.h"

int CTaskInfoArray::SetBTTaskCount(int category, int n)
{
    return Forget(IsCategory(category) ? m_BT[category].SetCount(n) : 0);
}

int CTaskInfoArray::GetBTTaskCount(int category) const
{
    return IsCategory(category) ? m_BT[category].GetCount() : 0;
}

tagBTTaskInfo* CTaskInfoArray::GetBTTask(int index, int category)
{
    return Forget(IsCategory(category) ? m_BT[category].GetAt(index) : nullptr);
}

const tagBTTaskInfo* CTaskInfoArray::GetBTTask(int index, int category) const
{
    return IsCategory(category) ? m_BT[category].GetAt(index) : nullptr;
}
