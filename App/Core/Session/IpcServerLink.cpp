#include "App/Core/Session/IpcServerLink.h"

#include "App/Core/Base/FrameMessages.h"

CIpcServerLink::CIpcServerLink(IMessagePoster& poster) : m_Poster(poster)
{
    m_Client.SetConnectionCallback(&CIpcServerLink::IpcStateCallback, this);
    m_Client.SetReceiveCallback(&CIpcServerLink::IpcReceiveCallback, this);
}

CIpcServerLink::~CIpcServerLink() { m_Client.Stop(); }

void CIpcServerLink::Start(uint32_t port, uint32_t vendorKey) { m_Client.Start(port, vendorKey); }

bool CIpcServerLink::Connect()
{
    // The reader of the previous connection has ended (Stop joins it), so no callback of it can
    // see the new number.
    ++m_nConnection;
    if (m_Client.Connect())
        return true;
    // A socket left open by a failed attempt would refuse the next one.
    m_Client.Stop();
    return false;
}

void CIpcServerLink::Stop()
{
    m_Client.Stop();
    // The reader has ended: the lists it read for replies nobody took go.
    m_Lists.Clear();
}

bool CIpcServerLink::Send(const CIPCCmd& request) { return m_Client.SendMessage(request); }

bool CIpcServerLink::TakeMessage(uintptr_t connection, CIPCCmd* message)
{
    return message && connection == m_nConnection.load() &&
           m_Client.GetConnection().RemoveMessage(message);
}

std::unique_ptr<CServerArray> CIpcServerLink::TakeServerList(const CIPCCmd& reply, int& read)
{
    return m_Lists.Take(reply, read);
}

void CIpcServerLink::GiveBackServerList(std::unique_ptr<CServerArray> list)
{
    m_Lists.GiveBack(std::move(list));
}

void CIpcServerLink::IpcReceiveCallback(void* context, CSocketManager* connection, CIPCCmd* message)
{
    auto* self = static_cast<CIpcServerLink*>(context);
    if (!self || !connection || !message)
        return;
    self->m_Lists.Read(*message);
    // When the post is refused the message stays queued and the connection frees it on close.
    self->m_Poster.PostFrameMessage(WM_TRV_IPC_RECEIVED, self->m_nConnection.load(),
                                    reinterpret_cast<intptr_t>(message));
}

int CIpcServerLink::IpcStateCallback(void* context, CSocketManager* /*connection*/, int code)
{
    auto* self = static_cast<CIpcServerLink*>(context);
    if (!self)
        return 0;
    if (code == SOCKEVT_LOST)
        self->m_Poster.PostFrameMessage(WM_TRV_IPC_DISCONNECTED, self->m_nConnection.load(), 0);
    return 0;
}
