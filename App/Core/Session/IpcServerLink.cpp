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
    // The reader has ended: the replies and lists it read that nobody took go.
    m_Lists.Clear();
    m_Kept.Clear();
}

bool CIpcServerLink::Send(const CIPCCmd& request) { return m_Client.SendMessage(request); }

OwnedIpcCmd CIpcServerLink::TakeReply(uintptr_t connection)
{
    return m_Kept.Take(connection, m_nConnection.load());
}

std::unique_ptr<CServerArray> CIpcServerLink::TakeServerList(const CIPCCmd& reply, int& read)
{
    return m_Lists.Take(reply, read);
}

void CIpcServerLink::GiveBackServerList(std::unique_ptr<CServerArray> list)
{
    m_Lists.GiveBack(std::move(list));
}

void CIpcServerLink::IpcReceiveCallback(void* context, CSocketManager* connection,
                                        OwnedIpcCmd reply)
{
    auto* self = static_cast<CIpcServerLink*>(context);
    if (!self || !connection || !reply)
        return;
    self->m_Lists.Read(*reply);
    const uintptr_t number = self->m_nConnection.load();
    self->m_Kept.Keep(number, std::move(reply), [self, number] {
        return self->m_Poster.PostFrameMessage(WM_TRV_IPC_RECEIVED, number, 0);
    });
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
