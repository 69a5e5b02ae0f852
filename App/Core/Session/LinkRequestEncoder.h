#pragma once
// The request encoders of the protocol, sending through a client program's link to the server.
#include "App/Core/Base/FrameInterfaces.h"
#include "Common/TrevloIpcClient.h"

#include <cstdint>
#include <deque>
#include <utility>

// Replies carry no request number, only the command id; but the server answers every request
// once, in the order it arrived. So the encoder numbers the requests it sends and keeps the
// unanswered ones in order: a reply answers the oldest unanswered request of its command.
class CLinkRequestEncoder final : public CTrevloIpcClient {
public:
    explicit CLinkRequestEncoder(IServerLink& link) : m_Link(link) {}

    using CTrevloIpcClient::Send;
    // A request written elsewhere, sent and numbered like the encoders' own.
    bool Send(const CIPCCmd& message) { return Transmit(message); }

    // The number of the last request of `command` sent and not yet answered; 0 when none.
    uint64_t LastSentOf(uint32_t command) const
    {
        for (auto it = m_Sent.rbegin(); it != m_Sent.rend(); ++it)
            if (it->second == command)
                return it->first;
        return 0;
    }
    // Takes the request a reply of `command` answers and returns its number; 0 when no request
    // of that command waits for a reply.
    uint64_t TakeAnswered(uint32_t command)
    {
        for (auto it = m_Sent.begin(); it != m_Sent.end(); ++it) {
            if (it->second == command) {
                const uint64_t number = it->first;
                m_Sent.erase(it);
                return number;
            }
        }
        return 0;
    }
    // The connection the unanswered requests went on is gone: none of them will be answered.
    void ForgetSent() { m_Sent.clear(); }

protected:
    bool Transmit(const CIPCCmd& message) override
    {
        if (!m_Link.Send(message))
            return false;
        m_Sent.emplace_back(++m_nLastNumber, message.GetCommand());
        // A server that broke its promise must not make the list grow for ever.
        if (m_Sent.size() > kMaxUnanswered)
            m_Sent.pop_front();
        return true;
    }

private:
    static constexpr size_t kMaxUnanswered = 4096;
    IServerLink& m_Link;
    uint64_t m_nLastNumber = 0;
    std::deque<std::pair<uint64_t, uint32_t>> m_Sent; // number, command
};
