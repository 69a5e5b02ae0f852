#include "TrevloServer/Service/IpcServer.h"

#include "Common/IpcCommands.h"
#include "platform/Socket.h"

#include <sys/socket.h>

CIPCServer::CIPCServer()
{
    for (auto& slot : m_Slots) {
        slot = std::make_unique<CSocketManager>();
        slot->SetMaxMessageBytes(kIpcMaxRequestBytes);
    }
}

CIPCServer::~CIPCServer() { Stop(); }

int CIPCServer::Start(uint32_t port, uint32_t vendorKey)
{
    m_dwPort = port;
    m_dwVendorKey = vendorKey;
    for (auto& slot : m_Slots) {
        slot->SetExpectedVendorKey(vendorKey);
        if (!slot->HasReader())
            slot->SetListening(true);
        slot->SetStateCallback(&CIPCServer::RelayConnectionEvent, this);
    }
    ChooseListenSlot();
    return 1;
}

void CIPCServer::SetConnectionCallback(ConnectionCallback callback, void* context)
{
    m_pfnConnection = callback;
    m_pConnectionContext = context;
}

void CIPCServer::SetReceiveCallback(CSocketManager::ReceiveCallback callback, void* context)
{
    for (auto& slot : m_Slots)
        slot->SetReceiveCallback(callback, context);
}

bool CIPCServer::Listen(uint32_t& port)
{
    CSocketManager* slot = m_pListenSlot;
    if (!slot)
        return false;
    bool bound = slot->HasSocket();
    for (uint32_t attempt = 0; !bound && attempt < kIpcPortCount; ++attempt) {
        int err = 0;
        trevlo::Socket s =
            m_dwPort <= 65535
                ? trevlo::ListenLoopback(static_cast<uint16_t>(m_dwPort), SOMAXCONN, err)
                : trevlo::Socket();
        if (s.IsValid() && slot->AdoptListeningSocket(s.Get())) {
            s.Release();
            bound = true;
        } else {
            ++m_dwPort;
        }
    }
    if (!bound)
        return false;
    slot->SetListening(true);
    if (!slot->HasReader() && !slot->StartReader())
        return false;
    port = m_dwPort;
    return true;
}

int CIPCServer::Send(CSocketManager* slot, const void* bytes, uint32_t count)
{
    if (!IsSlot(slot) || !slot->HasSocket() || !bytes || count == 0)
        return 0;
    return slot->Send(bytes, count);
}

int CIPCServer::SendPieces(CSocketManager* slot, const iovec* pieces, size_t count)
{
    if (!IsSlot(slot) || !slot->HasSocket() || !pieces || count == 0)
        return 0;
    return slot->SendPieces(pieces, count);
}

bool CIPCServer::TakeMessage(CSocketManager* slot, CIPCCmd* message)
{
    if (!IsSlot(slot))
        return false;
    slot->RemoveMessage(message);
    return true;
}

void CIPCServer::Stop()
{
    for (auto& slot : m_Slots)
        slot->Close();
}

int CIPCServer::RelayConnectionEvent(void* server, CSocketManager* slot, int event)
{
    auto* self = static_cast<CIPCServer*>(server);
    if (self && self->m_pfnConnection)
        return self->m_pfnConnection(self->m_pConnectionContext, slot, event);
    return 0;
}

void CIPCServer::ChooseListenSlot()
{
    m_pListenSlot = nullptr;
    for (auto& slot : m_Slots) {
        if (!slot->HasSocket()) {
            m_pListenSlot = slot.get();
            return;
        }
    }
}

void CIPCServer::CloseSlot(CSocketManager* slot)
{
    slot->Close();
    slot->SetListening(true);
}

bool CIPCServer::HandleConnectionEvent(int event, CSocketManager* slot)
{
    if (!IsSlot(slot))
        return false;
    uint32_t port = m_dwPort;
    switch (event) {
    case SOCKEVT_ACCEPTED: ChooseListenSlot(); return ListenOrRetry(port);
    case SOCKEVT_LOST:
        CloseSlot(slot);
        if (m_pListenSlot)
            return false;
        ChooseListenSlot();
        return ListenOrRetry(port);
    case SOCKEVT_ACCEPT_FAILED:
        // The listening socket is gone; the caller lets the first free slot listen again after
        // a pause, so an accept that keeps failing does not spin.
        CloseSlot(slot);
        m_pListenSlot = nullptr;
        return true;
    default: return false;
    }
}

bool CIPCServer::ListenOrRetry(uint32_t& port)
{
    // A listening socket that cannot be made again now (another program took the port for a
    // moment) must not leave the server deaf: the caller retries after a pause.
    if (!m_pListenSlot || Listen(port))
        return false;
    m_pListenSlot = nullptr;
    return true;
}

bool CIPCServer::ResumeListening(uint32_t& port)
{
    if (!m_pListenSlot)
        ChooseListenSlot();
    return Listen(port);
}

bool CIPCServer::IsSlot(const CSocketManager* slot) const
{
    for (const auto& s : m_Slots)
        if (s.get() == slot)
            return true;
    return false;
}
