#pragma once
// The request encoders of the protocol, sending through a client program's link to the server.
#include "App/Core/FrameInterfaces.h"
#include "Common/TrevloIpcClient.h"

class CLinkRequestEncoder final : public CTrevloIpcClient {
public:
    explicit CLinkRequestEncoder(IServerLink& link) : m_Link(link) {}

protected:
    bool Transmit(const CIPCCmd& message) override { return m_Link.Send(message); }

private:
    IServerLink& m_Link;
};
