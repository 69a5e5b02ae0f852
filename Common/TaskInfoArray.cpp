#include "Common/TaskInfoArray.h"

#include <utility>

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

void CTaskInfoArray::SwapV1Lists(CTaskInfoArray& other) noexcept
{
    m_Run.Swap(other.m_Run);
    m_Pause.Swap(other.m_Pause);
    m_Finish.Swap(other.m_Finish);
}

void CTaskInfoArray::SwapV2Lists(CTaskInfoArray& other) noexcept
{
    for (int category = 0; category < kBTListTypeCount; ++category)
        m_BT[category].Swap(other.m_BT[category]);
    m_FileLists.Swap(other.m_FileLists);
    m_Http.Swap(other.m_Http);
    m_RSSTitles.Swap(other.m_RSSTitles);
    std::swap(m_Decoded, other.m_Decoded);
}
