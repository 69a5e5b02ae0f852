#pragma once
// The request encoders of the protocol, sending through a client program's link to the server.
#include "App/Core/Base/FrameInterfaces.h"
#include "Common/TrevloIpcClient.h"

#include <cstdint>
#include <functional>
#include <utility>

// Replies carry no request number, only the command id; but the server answers every request
// once, in the order it arrived. So whoever owns the encoder hears of every request as it goes
// out, in order (or that its send failed), and keeps the one list a reply is matched against.
class CLinkRequestEncoder final : public CTrevloIpcClient {
public:
    // `sent` hears of each request the encoder sends: its command, and whether it went out.
    using SentHook = std::function<void(uint32_t command, bool sent)>;
    CLinkRequestEncoder(IServerLink& link, SentHook sent) : m_Link(link), m_Sent(std::move(sent)) {}

    using CTrevloIpcClient::Send;
    // A request written elsewhere, sent and heard of like the encoders' own.
    bool Send(const CIPCCmd& message) { return Transmit(message); }

protected:
    bool Transmit(const CIPCCmd& message) override
    {
        const bool sent = m_Link.Send(message);
        if (m_Sent)
            m_Sent(message.GetCommand(), sent);
        return sent;
    }

private:
    IServerLink& m_Link;
    SentHook m_Sent;
};
