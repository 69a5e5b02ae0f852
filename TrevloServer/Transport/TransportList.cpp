/*
 * One mutex guards the list of transport pointers, so adding, removing, counting and aborting from
 * different threads never overlap.
 */
#include "TrevloServer/Transport/TransportList.h"

#include "TrevloServer/Transport/VkHttpTran.h"

#include <algorithm>

void CTransportList::Add(VkHttpTran& transport)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_transports.push_back(&transport);
}

bool CTransportList::Remove(VkHttpTran& transport)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Add does not check for duplicates; a transport added twice is removed here one entry at a
    // time.
    const auto it = std::find(m_transports.begin(), m_transports.end(), &transport);
    if (it == m_transports.end())
        return false;
    m_transports.erase(it);
    return true;
}

void CTransportList::AbortAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (VkHttpTran* transport : m_transports)
        transport->Abort();
}

size_t CTransportList::Count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_transports.size();
}
