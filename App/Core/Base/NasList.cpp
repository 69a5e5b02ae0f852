#include "App/Core/Base/NasList.h"

#include "Common/SameNas.h"

#include <algorithm>

const CServer* CNasList::GetAt(int index) const
{
    return index >= 0 && index < GetCount() ? m_Records[static_cast<size_t>(index)].get() : nullptr;
}

CServer* CNasList::Find(const wxString& host, int port)
{
    for (const auto& record : m_Records)
        if (IsSameNas(record->m_strHost, record->m_nPort, host, port))
            return record.get();
    return nullptr;
}

void CNasList::Merge(CServerArray& list, NasListOrder order, const MergeHooks& hooks)
{
    // Removed before anything is added, so a NAS removed while another one is added leaves at
    // once, whatever the lengths of the lists.
    for (size_t i = m_Records.size(); i-- > 0;) {
        int index = 0;
        if (CServerArray::FindServer(list, *m_Records[i], index))
            continue;
        if (hooks.removing)
            hooks.removing(*m_Records[i]);
        m_Records.erase(m_Records.begin() + static_cast<std::ptrdiff_t>(i));
    }
    std::vector<CServer*> listed;
    for (int i = 0; i < list.GetCount(); ++i) {
        CServer* entry = list.GetAt(i);
        if (!entry)
            continue;
        CServer* record = Find(entry->m_strHost, entry->m_nPort);
        // A NAS listed twice keeps the state of its first entry.
        if (record && std::find(listed.begin(), listed.end(), record) != listed.end())
            continue;
        if (record) {
            record->TakeStateFrom(*entry);
        } else {
            m_Records.push_back(std::make_unique<CServer>());
            record = m_Records.back().get();
            record->TakeStateFrom(*entry);
            if (hooks.added)
                hooks.added(*record);
        }
        listed.push_back(record);
    }
    if (order != NasListOrder::Reply)
        return;
    // Every record is listed now, each once: they take the list's order.
    for (size_t i = 0; i < listed.size(); ++i) {
        auto at = std::find_if(m_Records.begin() + static_cast<std::ptrdiff_t>(i), m_Records.end(),
                               [&](const auto& record) { return record.get() == listed[i]; });
        std::iter_swap(m_Records.begin() + static_cast<std::ptrdiff_t>(i), at);
    }
}
