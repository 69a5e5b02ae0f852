/*
 * Implements the local protocol's TCP connection on Linux sockets: free helpers check the peer's
 * user, resolve "localhost", accept with a wake event, and check and read messages. CSocketComm
 * keeps one socket handle in an atomic, swapped and shut down under m_csSocket, plus one reader
 * thread that runs the virtual Run. When the connection is a server slot, that thread first waits
 * in accept on a borrowed listening socket. CSocketManager's Run reads header and body of each
 * message under an optional deadline and hands each message to the receive callback. Any failure
 * shuts the socket down and reports it lost, unless Close is under way. Close needs BeginClose's
 * shutdown and wake first, so the reader leaves recv or poll before the join.
 */
#include "Common/SocketComm.h"

#include "platform/Event.h"
#include "platform/Socket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// The clients and the server talk only to their own user (another user on the same machine
// could otherwise drive the NAS list or read its passwords). The server looks at the client's
// socket; a client at the socket that serves it.
bool PeerIsOwnUser(int fd, bool serverSide)
{
    // The view wraps fd only to ask who owns the peer; it is released before it goes out of scope
    // because the caller still uses or closes fd itself.
    trevlo::Socket view(fd);
    auto uid = serverSide ? trevlo::LoopbackPeerUid(view) : trevlo::SocketOwnerUidOfRemote(view);
    view.Release();
    // An empty answer, with the owner unknown, counts as another user.
    return uid && *uid == getuid();
}

bool ResolveLocalhost(in_addr& address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo("localhost", nullptr, &hints, &found) != 0 || !found) {
        // A system without a "localhost" entry still has the loopback address.
        address.s_addr = htonl(INADDR_LOOPBACK);
        return true;
    }
    // Only the first result is used; with the AF_INET hint its address is a sockaddr_in. Both
    // paths return true, so Connect never fails here.
    address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

bool ParsePort(const wxString& text, uint16_t& port)
{
    unsigned long value = 0;
    // Text that is not a number, 0 and anything above 65535 are refused: "8080" gives 8080,
    // "70000" fails.
    if (!text.ToULong(&value) || value == 0 || value > 65535)
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

bool IsPassingAcceptError(int error)
{
    // Errors of the one connection being accepted, not of the listening socket: Linux passes
    // pending network errors of the new connection to accept, and a non-blocking listener says
    // EAGAIN when the client gave up between poll and accept.
    switch (error) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH: return true;
    default: return false;
    }
}

} // namespace

int AcceptOrWake(int listenFd, int wakeFd)
{
    while (true) {
        // Rebuilt on each pass because poll writes revents into the array.
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        int ready = poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // Any event on the wake descriptor ends the wait even when a connection is pending;
        // POLLNVAL on the listener means it is no longer an open descriptor.
        if (fds[1].revents || (fds[0].revents & POLLNVAL))
            return -1;
        // No SOCK_NONBLOCK is given, so the accepted socket blocks although the listener does not.
        int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            return fd;
        if (!IsPassingAcceptError(errno))
            return -1;
    }
}

bool IpcHeaderAcceptable(const IpcMessageHeader& header, uint32_t vendorKey, uint32_t maxMessage)
{
    // Widened to 64 bits so the sums cannot wrap: dwArgBytes 100 needs dwLength 112, and 112 + 8 =
    // 120 must not exceed maxMessage.
    return header.dwVendorKey == vendorKey && uint64_t(header.dwArgBytes) + 12 == header.dwLength &&
           uint64_t(header.dwLength) + 8 <= maxMessage;
}

CIPCCmd* ReceiveIpcBody(const IpcMessageHeader& header,
                        const std::function<bool(uint32_t, void*)>& receive, uint32_t firstChunk)
{
    // Cannot overflow: an accepted header has dwLength + 8 no larger than maxMessage, a uint32_t.
    const uint32_t total = header.dwLength + 8;
    auto* message = new (std::nothrow) CIPCCmd;
    // The buffer starts at least as large as the header and never larger than the message: total
    // 120 gives 120, and total 1 MiB gives 64 KiB.
    if (!message || !message->Allocate(std::min(total, std::max(firstChunk, kIpcHeaderSize))) ||
        !message->LoadHeader(header)) {
        delete message;
        return nullptr;
    }
    while (message->GetUsed() < total) {
        uint32_t room = 0;
        uint8_t* area = message->ReceiveArea(room);
        // A full buffer with bytes still to come doubles, capped at total: 64 KiB, 128 KiB, and so
        // on up to 1 MiB, so the cast cannot truncate.
        if (room == 0) {
            uint64_t next = std::min<uint64_t>(total, uint64_t(message->GetCapacity()) * 2);
            if (!message->Grow(static_cast<uint32_t>(next))) {
                DeleteIpcCmd(message);
                return nullptr;
            }
            continue;
        }
        // The whole free room is asked for; with capacity capped at total, this stays within this
        // message's bytes.
        if (!receive(room, area)) {
            DeleteIpcCmd(message);
            return nullptr;
        }
        message->CommitReceived(room);
    }
    return message;
}

// ---------------------------------------------------------------------------------------------

CSocketComm::~CSocketComm() { Close(); }

bool CSocketComm::Connect(const wxString& port, int type)
{
    // One connection per object: a socket already open makes Connect fail and stay untouched.
    if (m_hSocket.load() != -1)
        return false;
    uint16_t portNumber = 0;
    sockaddr_in address{};
    if (!ParsePort(port, portNumber) || !ResolveLocalhost(address.sin_addr))
        return false;
    address.sin_family = AF_INET;
    address.sin_port = htons(portNumber);

    // type is the socket type the caller picks; close-on-exec is added to it.
    int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    int rc;
    do {
        rc = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    // A socket that failed to connect, or whose listener belongs to another user, is closed and
    // the handle stays -1.
    if (rc != 0 || !PeerIsOwnUser(fd, false)) {
        close(fd);
        return false;
    }
    // Flags left over from an earlier close or shutdown are cleared under the lock before the new
    // handle is published.
    std::lock_guard lock(m_csSocket);
    m_bClosing = false;
    m_bShutDown = false;
    m_hSocket = fd;
    return true;
}

int CSocketComm::Send(const void* bytes, uint32_t count)
{
    // An empty send returns 0, the same as a time-out.
    if (!bytes || count == 0)
        return 0;
    iovec piece{const_cast<void*>(bytes), count};
    return SendPieces(&piece, 1);
}

int CSocketComm::SendPieces(const iovec* pieces, size_t count)
{
    int fd = m_hSocket.load();
    if (fd == -1 || !pieces || count == 0)
        return 0;
    // The pieces still to go; the first one is advanced in place as bytes leave.
    std::vector<iovec> left(pieces, pieces + count);
    size_t first = 0;
    uint64_t total = 0;
    for (const iovec& piece : left)
        total += piece.iov_len;
    if (total == 0)
        return 0;
    // One budget covers the whole send, across every piece and every partial write.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kIpcSendTimeoutMs);
    while (first < left.size()) {
        if (left[first].iov_len == 0) {
            ++first;
            continue;
        }
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (wait.count() <= 0) {
            ShutdownSocket();
            return 0;
        }
        const trevlo::WaitResult writable =
            trevlo::WaitWritable(fd, static_cast<uint32_t>(wait.count()));
        if (writable == trevlo::WaitResult::Error) {
            ShutdownSocket();
            return -1;
        }
        // A time-out goes round again, where the remaining wait is then zero or less and the send
        // gives up.
        if (writable == trevlo::WaitResult::Timeout)
            continue;
        msghdr message{};
        message.msg_iov = left.data() + first;
        // At most IOV_MAX pieces per call, with the rest in later rounds. MSG_NOSIGNAL turns a
        // closed peer into EPIPE instead of a signal.
        message.msg_iovlen = std::min<size_t>(left.size() - first, IOV_MAX);
        ssize_t n = sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            ShutdownSocket();
            return -1;
        }
        // For pieces of 10 and 20 bytes and n = 15: the first is used up and skipped, and the
        // second moves ahead 5 bytes with 15 left.
        for (size_t sent = static_cast<size_t>(n); sent > 0 && first < left.size();) {
            size_t taken = std::min(sent, left[first].iov_len);
            left[first].iov_base = static_cast<uint8_t*>(left[first].iov_base) + taken;
            left[first].iov_len -= taken;
            sent -= taken;
            if (left[first].iov_len == 0)
                ++first;
        }
    }
    // Success reports the total, capped so it fits in an int.
    return static_cast<int>(std::min<uint64_t>(total, INT32_MAX));
}

int CSocketComm::Receive(uint32_t count, void* destination,
                         std::optional<std::chrono::steady_clock::time_point> deadline)
{
    if (count == 0 || !destination)
        return 0;
    int fd = m_hSocket.load();
    if (fd == -1)
        return -1;
    auto* p = static_cast<uint8_t*>(destination);
    uint32_t got = 0;
    while (got < count) {
        // Without a deadline, recv blocks until bytes come or the peer closes.
        if (deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                *deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return -1;
            const trevlo::WaitResult readable =
                trevlo::WaitReadable(fd, static_cast<uint32_t>(left.count()));
            if (readable == trevlo::WaitResult::Error)
                return -1;
            if (readable == trevlo::WaitResult::Timeout)
                continue;
        }
        ssize_t n = recv(fd, p + got, count - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // 0 means the peer closed, so a short message counts as a failure too.
        if (n <= 0)
            return -1;
        got += static_cast<uint32_t>(n);
    }
    return static_cast<int>(std::min<uint32_t>(count, INT32_MAX));
}

bool CSocketComm::WaitForBytes()
{
    while (true) {
        const int fd = m_hSocket.load();
        if (fd == -1)
            return false;
        // Set again before every poll, including after EINTR.
        if (m_pWaiting)
            m_pWaiting->Set();
        pollfd wait{fd, POLLIN, 0};
        const int ready = poll(&wait, 1, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        // A hang-up or error on the socket still returns true; the next Receive then finds the
        // close.
        return ready > 0 && !(wait.revents & POLLNVAL);
    }
}

uint16_t CSocketComm::GetPeerPort() const
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int fd = m_hSocket.load();
    // Gives 0 when there is no socket, getpeername fails or the peer is not IPv4.
    if (fd == -1 || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
        peer.sin_family != AF_INET)
        return 0;
    return ntohs(peer.sin_port);
}

void CSocketComm::ShutdownSocket()
{
    // Close exchanges the handle under the same lock, so fd cannot be closed between this load and
    // the shutdown.
    std::lock_guard lock(m_csSocket);
    m_bShutDown = true;
    int fd = m_hSocket.load();
    if (fd != -1)
        shutdown(fd, SHUT_RDWR);
}

void CSocketComm::BeginClose()
{
    std::lock_guard lock(m_csSocket);
    m_bClosing = true;
    m_bShutDown = true;
    int fd = m_hSocket.load();
    if (fd != -1)
        shutdown(fd, SHUT_RDWR); // wakes the reader in recv, and a send
    // A nonzero eventfd counter makes AcceptOrWake's poll see the wake descriptor as readable.
    if (m_hWake != -1)
        eventfd_write(m_hWake, 1); // wakes the reader in accept
}

void CSocketComm::Close()
{
    BeginClose();
    if (m_thread.joinable()) {
        // A thread cannot join itself, because std::thread::join throws for that, so a reader
        // closing its own connection is detached instead.
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach(); // closed from its own callback: it ends right after
        else
            m_thread.join();
    }
    std::lock_guard lock(m_csSocket);
    // The handle is taken only once the reader is joined, so a joined reader can no longer recv on
    // a number already closed.
    int fd = m_hSocket.exchange(-1);
    if (fd != -1)
        close(fd);
    if (m_hWake != -1) {
        close(m_hWake);
        m_hWake = -1;
    }
    // The listening socket is borrowed: it is forgotten, never closed.
    m_hListen = -1;
}

bool CSocketComm::StartReader()
{
    if (m_thread.joinable() || m_hSocket.load() == -1)
        return false;
    m_bClosing = false;
    try {
        // ThreadProc calls the virtual Run, so a CSocketManager's own Run serves the connection.
        m_thread = std::thread(&CSocketComm::ThreadProc, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool CSocketComm::StartAccepting(int listenFd)
{
    // The listener must be non-blocking so that accept after a client gave up returns EAGAIN
    // instead of blocking past a wake.
    if (m_thread.joinable() || m_hSocket.load() != -1 || listenFd < 0 ||
        !trevlo::SetNonBlocking(listenFd, true))
        return false;
    if (m_hWake == -1) {
        m_hWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_hWake == -1)
            return false;
    } else {
        // Drains a wake left by an earlier BeginClose, which would otherwise end the new wait at
        // once.
        eventfd_t drained = 0;
        eventfd_read(m_hWake, &drained);
    }
    m_bClosing = false;
    m_hListen = listenFd;
    m_bListening = true;
    try {
        m_thread = std::thread(&CSocketComm::ThreadProc, this);
    } catch (const std::system_error&) {
        m_hListen = -1;
        return false;
    }
    return true;
}

void CSocketComm::ThreadProc(CSocketComm* self) { self->Run(); }

void CSocketComm::Run()
{
    // The base reader passes raw bytes on in pieces of at most 260; it ends silently when the peer
    // closes or recv fails.
    uint8_t chunk[260];
    while (true) {
        int fd = m_hSocket.load();
        if (fd == -1)
            return;
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        OnBytesReceived(chunk, static_cast<size_t>(n));
    }
}

bool CSocketComm::AcceptOne()
{
    while (!m_bClosing) {
        int fd = AcceptOrWake(m_hListen, m_hWake);
        if (fd < 0)
            return false;
        // Checked for each connection; one of another user is closed and the wait goes on.
        if (!PeerIsOwnUser(fd, true)) {
            // Another user's process: turned away, and the slot keeps accepting.
            close(fd);
            continue;
        }
        std::lock_guard lock(m_csSocket);
        // Checked again under BeginClose's lock: either BeginClose runs later and shuts this fd
        // down, or the closing flag is seen here and the fd is closed.
        if (m_bClosing) {
            close(fd);
            return false;
        }
        m_bShutDown = false;
        m_hSocket = fd;
        // The listener goes back to its owner untouched for the next slot.
        m_hListen = -1;
        m_bListening = false;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------

CSocketManager::~CSocketManager()
{
    // Run here, while the callbacks and their mutex still exist; the base destructor's Close would
    // run only after they are gone.
    Close(); // the reader must be gone before the callbacks' state
}

void CSocketManager::SetStateCallback(StateCallback callback, void* context)
{
    std::lock_guard lock(m_csCallbacks);
    m_pfnState = callback;
    m_pStateContext = context;
}

void CSocketManager::SetReceiveCallback(ReceiveCallback callback, void* context)
{
    std::lock_guard lock(m_csCallbacks);
    m_pfnReceive = callback;
    m_pReceiveContext = context;
}

// Copied under the lock and called without it, so a callback may set callbacks again without
// deadlock.
void CSocketManager::OnConnectionEvent(int code, const sockaddr_in*)
{
    StateCallback callback;
    void* context;
    {
        std::lock_guard lock(m_csCallbacks);
        callback = m_pfnState;
        context = m_pStateContext;
    }
    if (callback)
        callback(context, this, code);
}

void CSocketManager::ReportLost()
{
    // Nothing is reported during Close or once the handle is gone.
    if (!IsClosing() && HasSocket())
        OnConnectionEvent(SOCKEVT_LOST, nullptr);
}

void CSocketManager::Run()
{
    if (IsListening()) {
        if (!AcceptOne()) {
            // A failed accept during Close is not reported.
            if (!IsClosing())
                OnConnectionEvent(SOCKEVT_ACCEPT_FAILED, nullptr);
            return;
        }
        OnConnectionEvent(SOCKEVT_ACCEPTED, nullptr);
    }
    while (HasSocket()) {
        // A socket shut down (a reply that could not be sent, the end of the program) takes no
        // further request, though the client's bytes may still wait in the system's buffers:
        // neither before the wait nor after it, since a shutdown during the wait is what ends it.
        // A connection may stay idle between messages as long as it likes; a message it begins
        // must arrive whole in time.
        if (IsShutDown() || !WaitForBytes() || IsShutDown()) {
            ReportLost();
            return;
        }
        std::optional<std::chrono::steady_clock::time_point> deadline;
        // The clock starts once bytes are waiting, so idle time between messages never counts.
        if (m_dwMessageTimeoutMs != 0)
            deadline =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(m_dwMessageTimeoutMs);
        IpcMessageHeader header{};
        if (Receive(sizeof header, &header, deadline) == -1) {
            ShutdownSocket();
            ReportLost();
            return;
        }
        // Anything that is not our protocol ends the connection: skipping ahead could let a
        // stream of foreign bytes be read as messages.
        if (!IpcHeaderAcceptable(header, m_dwVendorKey.load(), m_dwMaxMessage)) {
            ShutdownSocket();
            ReportLost();
            return;
        }
        // Header and body share one deadline, so the whole message must arrive within it.
        OwnedIpcCmd message(ReceiveIpcBody(header, [this, deadline](uint32_t count, void* into) {
            return Receive(count, into, deadline) != -1;
        }));
        if (!message) {
            // The body is still on the wire, or was cut off: the stream cannot be followed.
            ShutdownSocket();
            ReportLost();
            return;
        }
        ReceiveCallback callback;
        void* context;
        {
            std::lock_guard lock(m_csCallbacks);
            callback = m_pfnReceive;
            context = m_pReceiveContext;
        }
        // The callback runs on the reader thread; the next message is read only after it returns.
        if (callback)
            callback(context, this, std::move(message));
    }
}
