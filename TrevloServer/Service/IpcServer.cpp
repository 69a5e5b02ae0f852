#include "TrevloServer/Service/IpcServer.h"

#include "Common/IpcCommands.h"
#include "platform/Socket.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

CIPCServer::CIPCServer()
{
    for (auto& slot : m_Slots) {
        slot = std::make_unique<CSocketManager>();
        slot->SetMaxMessageBytes(kIpcMaxRequestBytes);
        slot->SetMessageTimeout(kIpcMessageTimeoutMs);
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
    if (!m_Listener.IsValid() && !Bind())
        return false;
    StopTurningAway();
    if (!slot->HasReader() && !slot->StartAccepting(m_Listener.Get()))
        return false;
    port = m_dwPort;
    return true;
}

bool CIPCServer::Bind()
{
    for (uint32_t attempt = 0; attempt < kIpcPortCount; ++attempt) {
        int err = 0;
        trevlo::Socket s =
            m_dwPort <= 65535
                ? trevlo::ListenLoopback(static_cast<uint16_t>(m_dwPort), SOMAXCONN, err)
                : trevlo::Socket();
        // Non-blocking, so that a reader waiting for a connection can always be woken to stop.
        if (s.IsValid() && trevlo::SetNonBlocking(s.Get(), true)) {
            if (m_dwPort == 0)
                m_dwPort = trevlo::LocalPort(s);
            m_Listener = std::move(s);
            return true;
        }
        ++m_dwPort;
    }
    return false;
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

void CIPCServer::BeginStop()
{
    for (auto& slot : m_Slots)
        slot->BeginClose();
}

void CIPCServer::Stop()
{
    StopTurningAway();
    for (auto& slot : m_Slots)
        slot->Close();
    m_Listener.Close();
}

void CIPCServer::StartTurningAway()
{
    if (m_TurnAway.joinable() || !m_Listener.IsValid())
        return;
    m_hTurnAwayWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_hTurnAwayWake == -1)
        return; // newcomers then wait in the backlog until a slot is free
    try {
        m_TurnAway = std::thread(&CIPCServer::TurnAwayLoop, m_Listener.Get(), m_hTurnAwayWake);
    } catch (const std::system_error&) {
        close(m_hTurnAwayWake);
        m_hTurnAwayWake = -1;
    }
}

void CIPCServer::StopTurningAway()
{
    if (!m_TurnAway.joinable())
        return;
    eventfd_write(m_hTurnAwayWake, 1);
    m_TurnAway.join();
    close(m_hTurnAwayWake);
    m_hTurnAwayWake = -1;
}

void CIPCServer::TurnAwayLoop(int listenFd, int wakeFd)
{
    // Ends when woken, or when accept fails for the listening socket itself (no descriptors
    // left, say): newcomers then wait in the backlog until a slot is free, which is no worse.
    for (int fd; (fd = AcceptOrWake(listenFd, wakeFd)) >= 0;) {
        // A clean end for the client: our side of the stream closes first, and whatever the
        // client already sent is read away, since closing over unread bytes would reset it.
        shutdown(fd, SHUT_WR);
        uint8_t sink[4096];
        for (int i = 0; i < 16 && recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
        }
        close(fd);
    }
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
    // A slot whose reader ended is not free until it is closed, whether or not it has a socket.
    m_pListenSlot = nullptr;
    for (auto& slot : m_Slots) {
        if (!slot->HasSocket() && !slot->HasReader()) {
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
    case SOCKEVT_ACCEPTED:
        ChooseListenSlot();
        if (!m_pListenSlot) {
            StartTurningAway();
            return false;
        }
        return ListenOrRetry(port);
    case SOCKEVT_LOST:
        CloseSlot(slot);
        if (m_pListenSlot)
            return false;
        ChooseListenSlot();
        return ListenOrRetry(port);
    case SOCKEVT_ACCEPT_FAILED:
        // Accept failed for the listening socket (no descriptors left, say); clients wait in
        // its backlog meanwhile. The caller lets the first free slot listen again after a pause,
        // so an accept that keeps failing does not spin.
        CloseSlot(slot);
        m_pListenSlot = nullptr;
        return true;
    default: return false;
    }
}

bool CIPCServer::ListenOrRetry(uint32_t& port)
{
    // A reader that cannot be started now (no threads left, say) must not leave the server deaf:
    // the caller retries after a pause.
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
