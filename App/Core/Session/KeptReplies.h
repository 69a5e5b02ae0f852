#pragma once
// The replies a link's reader took out of its connection, kept for the GUI thread in the order
// they came, each with the number of the connection that brought it. The real link and the tests'
// scripted one share it, so both hand replies over by the same rules.
#include "Common/IPCCmd.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

class CKeptReplies {
public:
    // Keeps a reply of connection `number` and calls `post` (returning whether the post was taken)
    // under the lock, so the posts follow the order of the replies kept; a refused post is taken
    // by nobody, so its reply goes at once.
    template <typename Post> void Keep(uintptr_t number, OwnedIpcCmd reply, Post&& post)
    {
        std::lock_guard lock(m_Lock);
        m_Kept.push_back({number, std::move(reply)});
        if (!post())
            m_Kept.pop_back();
    }

    // The oldest reply kept for the post of `connection`, when that is still the `current` one.
    // What an earlier connection kept is never taken; a stale post takes nothing.
    OwnedIpcCmd Take(uintptr_t connection, uintptr_t current)
    {
        std::lock_guard lock(m_Lock);
        while (!m_Kept.empty() && m_Kept.front().first != current)
            m_Kept.pop_front();
        if (connection != current || m_Kept.empty())
            return nullptr;
        OwnedIpcCmd reply = std::move(m_Kept.front().second);
        m_Kept.pop_front();
        return reply;
    }

    void Clear()
    {
        std::lock_guard lock(m_Lock);
        m_Kept.clear();
    }

private:
    std::mutex m_Lock;
    std::deque<std::pair<uintptr_t, OwnedIpcCmd>> m_Kept;
};
