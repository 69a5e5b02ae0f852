#include "Common/TaskInfoArray.h"

#include <new>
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

void CTaskInfoArray::ShareUnchangedRecords(const CTaskInfoArray& other)
{
    if (!other.m_Decoded.valid)
        return;
    bool empty = m_Http.GetCount() == 0 && m_FileLists.GetCount() == 0;
    for (int category = 0; category < kBTListTypeCount; ++category)
        empty = empty && m_BT[category].GetCount() == 0;
    if (empty) {
        // A reader's first set: taking the other's whole spares it reading every task again.
        bool shared = m_Http.ShareAll(other.m_Http) && m_FileLists.ShareAll(other.m_FileLists);
        for (int category = 0; category < kBTListTypeCount && shared; ++category)
            shared = m_BT[category].ShareAll(other.m_BT[category]);
        try {
            if (shared)
                m_Decoded = other.m_Decoded;
            else
                m_Decoded.valid = false;
        } catch (const std::bad_alloc&) {
            m_Decoded.valid = false; // the next record is read in full
        }
        return;
    }
    if (!m_Decoded.valid)
        return;
    auto sameItem = [&](int list) {
        return [mine = &m_Decoded.items[list], theirs = &other.m_Decoded.items[list]](size_t i) {
            return i < mine->size() && i < theirs->size() && (*mine)[i] == (*theirs)[i];
        };
    };
    m_Http.ShareWhere(other.m_Http, sameItem(0), m_Released);
    for (int category = 0; category < kBTListTypeCount; ++category)
        m_BT[category].ShareWhere(other.m_BT[category], sameItem(1 + category), m_Released);
    // An item of the all list is a task with its files.
    m_FileLists.ShareWhere(other.m_FileLists, sameItem(1 + BT_LIST_ALL), m_Released);
}
