/*
 * Implements the plain TCP transport over a non-blocking socket. Reads and writes wait only
 * through WaitSlice, which polls one slice, charges the budget and checks the stop flag, abort
 * flag and deadline. Connect resolves the host and hands off to ConnectSocket, which polls in
 * connect steps until the socket is writable and then reads the pending socket error. Send loops
 * over RawSend until every byte is out, and ReadSome makes one RawRecv; both copy the caller's
 * budget and write the rest back. The descriptor changes only through SetSocket under m_fdMutex,
 * the lock Abort takes.
 */
#include "TrevloServer/Transport/VkHttpTran.h"

#include "TrevloServer/Transport/NasHost.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

void ChargeSlice(int& budgetMs)
{
    // Charges a full slice even when poll returned early: a budget of 600 gives 350, then 100,
    // then 0.
    budgetMs = budgetMs > VkHttpTran::kSliceMs ? budgetMs - VkHttpTran::kSliceMs : 0;
}

int ErrorNumber(int error)
{
    // EINPROGRESS counts as would-block and ETIMEDOUT as timed out; every other errno, 0 included,
    // becomes an I/O error.
    if (error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS)
        return kTranErrWouldBlock;
    if (error == ETIMEDOUT)
        return kTranErrTimedOut;
    return kTranErrIo;
}

} // namespace

VkHttpTran::VkHttpTran(const std::atomic<bool>* stopFlag) : m_pStopFlag(stopFlag) {}

VkHttpTran::~VkHttpTran() { CloseSocket(); }

bool VkHttpTran::IsStopped() const
{
    return m_aborted.load() || (m_pStopFlag && m_pStopFlag->load());
}

void VkHttpTran::Abort()
{
    // The flag is set before the lock is taken, so a running wait sees it at its next check even
    // while the descriptor is being swapped.
    m_aborted.store(true);
    std::lock_guard<std::mutex> lock(m_fdMutex);
    // shutdown rather than close, so the owner thread's descriptor stays valid while its poll or
    // recv returns at once.
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

void VkHttpTran::SetSocket(int fd)
{
    std::lock_guard<std::mutex> lock(m_fdMutex);
    // Closing the old descriptor under the lock keeps Abort from shutting down a number the kernel
    // may already have handed to another socket.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

void VkHttpTran::CloseSocket()
{
    SetSocket(-1);
    m_connected = false;
}

bool VkHttpTran::IsOpen() const { return m_fd >= 0 && m_connected; }

bool VkHttpTran::Create() { return m_fd < 0 && OpenSocket(); }

bool VkHttpTran::OpenSocket()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_nError = kTranErrIo;
        return false;
    }
    SetSocket(fd);
    return true;
}

void VkHttpTran::Close()
{
    CloseSocket();
    m_nError = kTranErrNone;
}

bool VkHttpTran::ResolveHost(const char* host, uint16_t port, sockaddr_in& address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found)
        return false;
    // Only the first result is taken; with AF_INET hints its ai_addr is a sockaddr_in, so copying
    // sizeof address bytes is exact.
    std::memcpy(&address, found->ai_addr, sizeof address);
    freeaddrinfo(found);
    address.sin_port = htons(port);
    return true;
}

bool VkHttpTran::ConnectSocket(const sockaddr_in& address, int budgetMs)
{
    if (m_fd < 0 && !OpenSocket())
        return false;
    if (IsStopped())
        return false;
    // On a non-blocking socket connect normally fails with EINPROGRESS; a 0 return means it
    // connected at once and skips the wait.
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS && errno != EINTR) {
            m_nError = ErrorNumber(errno);
            return false;
        }
        // A budget of 25000 gives 250 steps of 100 ms; a budget under 100 gives none, so a pending
        // connect then fails as timed out.
        const int steps = budgetMs > 0 ? budgetMs / kConnectStepMs : 0;
        bool ended = false;
        for (int i = 0; i < steps && !ended && !IsStopped() && !DeadlinePassed(); ++i) {
            pollfd p{m_fd, POLLOUT, 0};
            const int rc = ::poll(&p, 1, kConnectStepMs);
            if (rc < 0 && errno != EINTR) {
                m_nError = kTranErrIo;
                return false;
            }
            ended = rc > 0;
        }
        if (!ended || IsStopped()) {
            m_nError = kTranErrTimedOut;
            return false;
        }
        int error = 0;
        socklen_t len = sizeof error;
        if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) {
            m_nError = ErrorNumber(error);
            return false;
        }
    }
    m_connected = true;
    return true;
}

bool VkHttpTran::Connect(const char* host, uint16_t port, const int* budgetMs)
{
    if (m_fd < 0 || m_connected || !host || IsStopped() || !IsValidNasHost(host))
        return false;
    sockaddr_in address{};
    if (!ResolveHost(host, port, address)) {
        m_nError = kTranErrNoHost;
        return false;
    }
    return ConnectSocket(address, budgetMs ? *budgetMs : kDefaultBudgetMs);
}

bool VkHttpTran::WaitSlice(short events, int& budgetMs)
{
    if (IsStopped()) {
        m_readEnd = TranReadEnd::Stopped;
        return false;
    }
    if (budgetMs <= 0) {
        m_readEnd = TranReadEnd::BudgetSpent;
        return false;
    }
    int sliceMs = kSliceMs;
    if (m_deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(*m_deadline - Clock::now());
        if (left.count() <= 0) {
            m_nError = kTranErrTimedOut;
            m_readEnd = TranReadEnd::DeadlinePassed;
            return false;
        }
        // The slice is cut to the time left, so a deadline 40 ms away polls for 40 ms, not 250.
        sliceMs = static_cast<int>(std::min<int64_t>(sliceMs, left.count()));
    }
    pollfd p{m_fd, events, 0};
    const int rc = ::poll(&p, 1, sliceMs);
    ChargeSlice(budgetMs);
    if (rc < 0 && errno != EINTR) {
        m_nError = kTranErrIo;
        m_readEnd = TranReadEnd::Failed;
        return false;
    }
    if (IsStopped()) {
        m_readEnd = TranReadEnd::Stopped;
        return false;
    }
    // True does not mean ready: the caller tries its step and comes back here on would-block.
    return true;
}

int VkHttpTran::RawSend(const char* data, int length, int& budgetMs)
{
    while (true) {
        // One slice before each write step, ready or not: that is what a budget counts.
        if (!WaitSlice(POLLOUT, budgetMs))
            return 0;
        const ssize_t n = ::send(m_fd, data, static_cast<size_t>(length), MSG_NOSIGNAL);
        if (n > 0)
            return static_cast<int>(n);
        // A would-block send takes another slice; each retry costs budget, so the loop ends when
        // the budget does.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        m_nError = n < 0 ? ErrorNumber(errno) : kTranErrIo;
        return -1;
    }
}

int VkHttpTran::RawRecv(char* data, int length, int& budgetMs)
{
    while (true) {
        if (!WaitSlice(POLLIN, budgetMs))
            return 0;
        const ssize_t n = ::recv(m_fd, data, static_cast<size_t>(length), 0);
        if (n > 0) {
            m_readEnd = TranReadEnd::None;
            return static_cast<int>(n);
        }
        // Stop is checked before 0 or an error is interpreted, since the shutdown in Abort makes
        // recv return 0, and that must read as Stopped, not Closed.
        if (IsStopped()) {
            m_readEnd = TranReadEnd::Stopped;
            return 0;
        }
        if (n == 0) {
            m_readEnd = TranReadEnd::Closed;
            return 0;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            continue;
        m_nError = ErrorNumber(errno);
        m_readEnd = TranReadEnd::Failed;
        return 0;
    }
}

bool VkHttpTran::Send(const void* data, int length, int* budgetMs)
{
    if (!IsOpen() || !data || length <= 0)
        return false;
    int budget = budgetMs ? *budgetMs : kDefaultBudgetMs;
    const char* bytes = static_cast<const char*>(data);
    int sent = 0;
    while (sent < length && !IsStopped()) {
        const int n = RawSend(bytes + sent, length - sent, budget);
        if (n <= 0)
            break;
        sent += n;
    }
    if (budgetMs)
        *budgetMs = budget;
    return sent == length && !IsStopped();
}

int VkHttpTran::ReadSome(void* data, int length, int* budgetMs)
{
    if (!IsOpen() || !data || length <= 0) {
        m_readEnd = TranReadEnd::Failed;
        return 0;
    }
    int budget = budgetMs ? *budgetMs : kDefaultBudgetMs;
    const int n = RawRecv(static_cast<char*>(data), length, budget);
    if (budgetMs)
        *budgetMs = budget;
    return n;
}
