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

// How much a line read takes from the socket at a time.
constexpr int kAheadBlock = 16 * 1024;

void ChargeSlice(int& budgetMs)
{
    budgetMs = budgetMs > VkHttpTran::kSliceMs ? budgetMs - VkHttpTran::kSliceMs : 0;
}

int ErrorNumber(int error)
{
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
    m_aborted.store(true);
    std::lock_guard<std::mutex> lock(m_fdMutex);
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

void VkHttpTran::SetSocket(int fd)
{
    std::lock_guard<std::mutex> lock(m_fdMutex);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

void VkHttpTran::CloseSocket()
{
    SetSocket(-1);
    m_connected = false;
    DropBuffered();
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
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS && errno != EINTR) {
            m_nError = ErrorNumber(errno);
            return false;
        }
        const int steps = budgetMs > 0 ? budgetMs / kConnectStepMs : 0;
        bool ended = false;
        for (int i = 0; i < steps && !ended && !IsStopped(); ++i) {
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
    pollfd p{m_fd, events, 0};
    const int rc = ::poll(&p, 1, kSliceMs);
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

int VkHttpTran::TakeBuffered(char* data, int length)
{
    const size_t available = m_ahead.size() - m_aheadPos;
    const size_t n = std::min(available, static_cast<size_t>(std::max(length, 0)));
    if (n == 0)
        return 0;
    std::memcpy(data, m_ahead.data() + m_aheadPos, n);
    m_aheadPos += n;
    if (m_aheadPos == m_ahead.size())
        DropBuffered();
    return static_cast<int>(n);
}

void VkHttpTran::DropBuffered()
{
    m_ahead.clear();
    m_aheadPos = 0;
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

int VkHttpTran::Read(void* data, int length, int* budgetMs)
{
    if (!IsOpen() || !data || length <= 0)
        return 0;
    int budget = budgetMs ? *budgetMs : kDefaultBudgetMs;
    char* bytes = static_cast<char*>(data);
    int count = TakeBuffered(bytes, length);
    m_readEnd = TranReadEnd::None;
    while (count < length) {
        const int n = RawRecv(bytes + count, length - count, budget);
        if (n <= 0)
            break;
        count += n;
    }
    if (budgetMs)
        *budgetMs = budget;
    if (m_readEnd == TranReadEnd::Stopped || m_readEnd == TranReadEnd::Failed || IsStopped())
        return 0;
    return count;
}

int VkHttpTran::ReadSome(void* data, int length, int* budgetMs)
{
    if (!IsOpen() || !data || length <= 0) {
        m_readEnd = TranReadEnd::Failed;
        return 0;
    }
    char* bytes = static_cast<char*>(data);
    if (const int n = TakeBuffered(bytes, length); n > 0) {
        m_readEnd = TranReadEnd::None;
        return n;
    }
    int budget = budgetMs ? *budgetMs : kDefaultBudgetMs;
    const int n = RawRecv(bytes, length, budget);
    if (budgetMs)
        *budgetMs = budget;
    return n;
}

bool VkHttpTran::ReadLineEx(char* buffer, int* length, int* budgetMs, int* state)
{
    if (!IsOpen() || !buffer || !length)
        return false;
    const int limit = std::max(*length, 0);
    int budget = budgetMs ? *budgetMs : kDefaultBudgetMs;
    int count = 0;
    bool ended = false;
    m_readEnd = TranReadEnd::None;
    while (count < limit && !ended) {
        if (m_aheadPos == m_ahead.size()) {
            DropBuffered();
            m_ahead.resize(kAheadBlock);
            const int n = RawRecv(m_ahead.data(), kAheadBlock, budget);
            m_ahead.resize(static_cast<size_t>(std::max(n, 0)));
            if (n <= 0)
                break;
        }
        const char* start = m_ahead.data() + m_aheadPos;
        const size_t available = m_ahead.size() - m_aheadPos;
        const size_t room = static_cast<size_t>(limit - count);
        size_t take = std::min(available, room);
        if (const void* lf = std::memchr(start, '\n', take)) {
            take = static_cast<size_t>(static_cast<const char*>(lf) - start) + 1;
            ended = true;
        }
        std::memcpy(buffer + count, start, take);
        m_aheadPos += take;
        count += static_cast<int>(take);
    }
    if (m_readEnd == TranReadEnd::Failed || IsStopped())
        count = 0;
    buffer[count] = '\0';
    *length = count;
    if (budgetMs)
        *budgetMs = budget;
    if (state)
        *state = m_nError;
    return count > 0 && !IsStopped();
}
