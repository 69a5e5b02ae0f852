/*
 * Shares of one budget add to and take from a common atomic count, and the highest count reached
 * is kept as the peak.
 */
#include "TrevloServer/Transport/ReplyBudget.h"

#include <utility>

ReplyBudget::Share::Share(Share&& other) noexcept
    : m_budget(other.m_budget), m_bytes(std::exchange(other.m_bytes, 0))
{
}

bool ReplyBudget::Share::GrowTo(size_t bytes)
{
    if (bytes <= m_bytes)
        return true;
    const size_t more = bytes - m_bytes;
    size_t held = m_budget->m_held.load();
    do {
        // Comparing more with the room left, rather than held + more with the limit, cannot
        // overflow; a failed exchange reloads held and tries again.
        if (more > m_budget->m_limit - held)
            return false;
    } while (!m_budget->m_held.compare_exchange_weak(held, held + more));
    m_bytes = bytes;
    size_t peak = m_budget->m_peak.load();
    // The peak only rises: a larger peak stored by another thread ends the loop.
    while (held + more > peak && !m_budget->m_peak.compare_exchange_weak(peak, held + more)) {
    }
    return true;
}

void ReplyBudget::Share::Release() { m_budget->m_held.fetch_sub(std::exchange(m_bytes, 0)); }

ReplyBudget& SharedReplyBudget()
{
    static ReplyBudget budget(kSharedReplyBudgetBytes);
    return budget;
}
