/*
 * Implements the node cache's BitTorrent list wrappers over the packed lists, and the RSS feeds'
 * whole-list copy. A store into a status list first looks up the all list's task of the same id
 * through TwinOf, so matching records share one copy of their packed bytes.
 */
#include "TrevloServer/Records/ServerTaskInfoArray.h"

#include <cstddef>
#include <new>

namespace server {

int CTaskInfoArray::SetBTCount(int type, int n)
{
    if (!IsType(type))
        return 0;
    const int before = m_BT[type].GetCount();
    const int done = m_BT[type].SetCount(n);
    // A failed growth keeps the old length, so only a length that really moved counts as a change;
    // resizing to the current length leaves both counts standing.
    if (m_BT[type].GetCount() != before)
        CountBTChange(type);
    return done;
}

int CTaskInfoArray::GetBTCount(int type) const { return IsType(type) ? m_BT[type].GetCount() : 0; }

bool CTaskInfoArray::GetBTTask(int index, int type, tagBTTaskInfo& out) const
{
    return IsType(type) && m_BT[type].Get(index, out);
}

CTaskInfoArray::BTList::Twin CTaskInfoArray::TwinOf(int type, uint32_t id) const
{
    if (type == BT_LIST_ALL || !IsType(type))
        return {};
    // The id map is rebuilt only when the all list's change count has moved since the last build.
    if (m_nAllByIdChanges != m_nBTChanges[BT_LIST_ALL]) {
        m_AllById.clear();
        const int count = m_BT[BT_LIST_ALL].GetCount();
        try {
            m_AllById.reserve(static_cast<size_t>(count));
            // Of two tasks of one id, the first.
            for (int i = 0; i < count; ++i)
                m_AllById.emplace(GetBTTaskID(i, BT_LIST_ALL), i);
        } catch (const std::bad_alloc&) {
            // The stamp is left as it was, so the next call tries the rebuild again; until then
            // stores get no twin and keep bytes of their own.
            m_AllById.clear();
            return {};
        }
        m_nAllByIdChanges = m_nBTChanges[BT_LIST_ALL];
    }
    auto found = m_AllById.find(id);
    if (found == m_AllById.end())
        return {};
    return {&m_BT[BT_LIST_ALL], found->second};
}

int CTaskInfoArray::SetBTTask(int index, int type, const tagBTTaskInfo& record, bool* changed)
{
    bool differs = false;
    const int stored =
        IsType(type) ? m_BT[type].Set(index, record, differs, TwinOf(type, record.ID)) : 0;
    if (differs)
        CountBTChange(type);
    if (changed)
        *changed = differs;
    return stored;
}

uint32_t CTaskInfoArray::GetBTTaskID(int index, int type) const
{
    uint32_t id = 0;
    // Outside the list Read leaves id untouched, so 0 comes back.
    if (IsType(type))
        m_BT[type].Read(index, offsetof(tagBTTaskInfo, ID), &id, sizeof id);
    return id;
}

int32_t CTaskInfoArray::GetBTTaskType(int index, int type) const
{
    int32_t taskType = 0;
    if (IsType(type))
        m_BT[type].Read(index, offsetof(tagBTTaskInfo, type), &taskType, sizeof taskType);
    return taskType;
}

bool CRSSInfoArray::AssignFrom(const CRSSInfoArray& other)
{
    const int count = other.GetCount();
    bool same = GetCount() == count;
    for (int i = 0; same && i < count; ++i)
        same = *m_Titles.GetAt(i) == *other.GetAt(i);
    if (same)
        return true;
    // The change count moves once for the whole copy, and before the resize, so a failed growth
    // still counts; the loop copies only as many feeds as the list now holds.
    ++m_nChanges;
    const int made = m_Titles.SetCount(count);
    for (int i = 0; i < m_Titles.GetCount(); ++i)
        *m_Titles.GetAt(i) = *other.GetAt(i);
    return made != 0;
}

} // namespace server
