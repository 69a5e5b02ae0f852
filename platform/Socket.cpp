/*
 * Wraps POSIX socket descriptors in a move-only owner, sets up loopback listeners, and runs poll,
 * send and recv calls that resume after signals, with poll resuming on the time still left. It
 * also finds which user owns the far end of an IPv4 loopback TCP connection. For that,
 * GetEndpoints reads both addresses of our socket and ReadTcpTable reads all of /proc/net/tcp.
 * ParseTcpTable then turns each line into a row through ParseTcpLine, and FindPeer picks the row
 * whose local and remote ends are ours swapped.
 */
#include "platform/Socket.h"

#include "platform/Tick.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <string>

namespace trevlo {

// The handler change is process-wide: every thread and every write, not only SendAll (which
// already passes MSG_NOSIGNAL), then gets EPIPE instead of the signal.
void IgnoreSigpipe()
{
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

Socket& Socket::operator=(Socket&& other) noexcept
{
    // Without this guard a self-move would close the descriptor, and Release would then hand back
    // -1, losing the socket.
    if (this != &other) {
        Close();
        m_fd = other.Release();
    }
    return *this;
}

int Socket::Release()
{
    int fd = m_fd;
    m_fd = -1;
    return fd;
}

void Socket::Close()
{
    // Close is idempotent: m_fd is -1 afterwards, so the destructor after an explicit Close does
    // nothing.
    if (m_fd >= 0) {
        // Linux frees the descriptor even when close reports EINTR, so it is never retried.
        ::close(m_fd);
        m_fd = -1;
    }
}

namespace {

sockaddr_in LoopbackAddress(uint16_t port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    return addr;
}

// Milliseconds left until deadline (a tick), or kInfinite when the whole wait is infinite.
uint32_t Remaining(uint32_t total, uint32_t start)
{
    // The unsigned subtraction stays right across the tick wrap: start 4294967000 and now 200 give
    // spent 496, so a 1000 ms wait has 504 left.
    if (total == kInfinite)
        return kInfinite;
    uint32_t spent = GetTickMs() - start;
    return spent >= total ? 0 : total - spent;
}

// poll on one descriptor, resuming after signals with what is left of the time.
int PollOne(int fd, short events, uint32_t ms, short& revents)
{
    // Start is taken once outside the loop, so each retry after EINTR polls only for the time that
    // remains, not the full ms again.
    const uint32_t start = GetTickMs();
    for (;;) {
        pollfd p{fd, events, 0};
        uint32_t left = Remaining(ms, start);
        // poll takes an int, so finite waits above INT32_MAX are clamped, and kInfinite becomes
        // poll's -1 (no timeout).
        int timeout =
            left == kInfinite ? -1 : static_cast<int>(std::min<uint32_t>(left, INT32_MAX));
        int rc = ::poll(&p, 1, timeout);
        if (rc < 0 && errno == EINTR)
            continue;
        revents = p.revents;
        return rc;
    }
}

} // namespace

Socket ListenLoopback(uint16_t port, int backlog, int& err)
{
    // SOCK_CLOEXEC keeps the listener out of programs this process executes. On each failure path
    // the local Socket closes the descriptor as it goes out of scope, after errno was already
    // copied into err.
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s) {
        err = errno;
        return {};
    }
    int on = 1;
    sockaddr_in addr = LoopbackAddress(port);
    if (::setsockopt(s.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(s.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(s.Get(), backlog) != 0) {
        err = errno;
        return {};
    }
    err = 0;
    return s;
}

// After ListenLoopback with port 0, this reads back the port the kernel picked; any non-IPv4
// socket also gives 0.
uint16_t LocalPort(const Socket& socket)
{
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        addr.sin_family != AF_INET)
        return 0;
    return ntohs(addr.sin_port);
}

bool SetNonBlocking(int fd, bool on)
{
    int flags = ::fcntl(fd, F_GETFL);
    // A read-modify-write of the status flags, so every flag other than O_NONBLOCK is kept.
    return flags >= 0 && ::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0;
}

WaitResult WaitReadable(int fd, uint32_t ms)
{
    short revents = 0;
    int rc = PollOne(fd, POLLIN, ms, revents);
    if (rc < 0)
        return WaitResult::Error;
    if (rc == 0)
        return WaitResult::Timeout;
    // POLLHUP counts as ready so the caller's next receive sees the 0 of a closed peer; POLLERR or
    // POLLNVAL alone give Error.
    if (revents & (POLLIN | POLLHUP))
        return WaitResult::Ready;
    return WaitResult::Error;
}

WaitResult WaitWritable(int fd, uint32_t ms)
{
    short revents = 0;
    int rc = PollOne(fd, POLLOUT, ms, revents);
    if (rc < 0)
        return WaitResult::Error;
    if (rc == 0)
        return WaitResult::Timeout;
    // Any error flag beside POLLOUT gives Error; for example, a failed non-blocking connect
    // reports POLLOUT together with POLLERR.
    if ((revents & POLLOUT) && !(revents & (POLLERR | POLLHUP | POLLNVAL)))
        return WaitResult::Ready;
    return WaitResult::Error;
}

bool SendAll(int fd, const void* data, size_t len)
{
    const char* p = static_cast<const char*>(data);
    while (len > 0) {
        // A short send just advances p. A non-blocking socket that would block fails with EAGAIN
        // and ends in false, and len 0 returns true without a call.
        ssize_t n = ::send(fd, p, len, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

ssize_t RecvSome(int fd, void* buf, size_t len)
{
    for (;;) {
        ssize_t n = ::recv(fd, buf, len, 0);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

// --- the kernel's TCP table -------------------------------------------------------------------

namespace {

template <typename T> bool ParseNumber(std::string_view text, int base, T& value)
{
    // The whole text must be consumed, and a value too big for T fails through from_chars'
    // out-of-range error. For example, "1F90" in base 16 gives 8080 as a uint16_t, but "1FFFF" is
    // rejected.
    if (text.empty())
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return ec == std::errc() && end == text.data() + text.size();
}

// "0100007F:1F90": exactly 8 and 4 hex digits.
bool ParseEndpoint(std::string_view text, uint32_t& addr, uint16_t& port)
{
    // Thirteen characters are 8 hex digits, the colon and 4 hex digits: "0100007F:1F90" gives addr
    // 0x0100007F and port 8080.
    return text.size() == 13 && text[8] == ':' && ParseNumber(text.substr(0, 8), 16, addr) &&
           ParseNumber(text.substr(9), 16, port);
}

std::vector<std::string_view> SplitFields(std::string_view line, size_t wanted)
{
    std::vector<std::string_view> fields;
    size_t pos = 0;
    // Runs of spaces and tabs separate fields, and splitting stops after `wanted` fields, so the
    // rest of a long line is never scanned.
    while (fields.size() < wanted) {
        pos = line.find_first_not_of(" \t", pos);
        if (pos == std::string_view::npos)
            break;
        size_t end = line.find_first_of(" \t", pos);
        if (end == std::string_view::npos)
            end = line.size();
        fields.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    return fields;
}

// sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...
std::optional<TcpTableEntry> ParseTcpLine(std::string_view line)
{
    std::vector<std::string_view> f = SplitFields(line, 10);
    // The column header line is rejected here because its first field, "sl", does not end in ':'.
    // A blank or short line also fails the count of ten.
    if (f.size() < 10 || f[0].size() < 2 || f[0].back() != ':')
        return std::nullopt;
    TcpTableEntry e;
    unsigned uid = 0;
    // The state must be exactly two hex digits, the uid (field 7) and inode (field 9) decimal. The
    // uid is parsed as unsigned and only then cast, since uid_t's width is not assumed.
    if (!ParseEndpoint(f[1], e.localAddr, e.localPort) ||
        !ParseEndpoint(f[2], e.remoteAddr, e.remotePort) || f[3].size() != 2 ||
        !ParseNumber(f[3], 16, e.state) || !ParseNumber(f[7], 10, uid) ||
        !ParseNumber(f[9], 10, e.inode))
        return std::nullopt;
    e.uid = static_cast<uid_t>(uid);
    return e;
}

// The kernel's TCP state numbers as printed in the st column.
constexpr uint8_t kTcpEstablished = 0x01;
constexpr uint8_t kTcpSynRecv = 0x03;
constexpr uint8_t kTcpListen = 0x0A;

bool ReadTcpTable(std::vector<TcpTableEntry>& table)
{
    int fd = ::open("/proc/net/tcp", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string text;
    char chunk[16384];
    // The file is read to its end before parsing, so no row is split between two reads. The
    // descriptor is closed both at end of file and on error, and on error the table is left
    // untouched.
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            if (n < 0)
                return false;
            break;
        }
        text.append(chunk, static_cast<size_t>(n));
    }
    table = ParseTcpTable(text);
    return true;
}

// Addresses stay as s_addr holds them and ports in host order, the same forms as TcpTableEntry, so
// FindPeer compares them directly.
struct Endpoints {
    uint32_t localAddr, remoteAddr;
    uint16_t localPort, remotePort;
};

bool GetEndpoints(const Socket& s, Endpoints& ep)
{
    sockaddr_in local{}, remote{};
    socklen_t localLen = sizeof local, remoteLen = sizeof remote;
    // Both ends must be IPv4, so an IPv6 socket, whose endpoints cannot appear in /proc/net/tcp,
    // fails here.
    if (::getsockname(s.Get(), reinterpret_cast<sockaddr*>(&local), &localLen) != 0 ||
        ::getpeername(s.Get(), reinterpret_cast<sockaddr*>(&remote), &remoteLen) != 0 ||
        local.sin_family != AF_INET || remote.sin_family != AF_INET)
        return false;
    ep = {local.sin_addr.s_addr, remote.sin_addr.s_addr, ntohs(local.sin_port),
          ntohs(remote.sin_port)};
    return true;
}

// The row of the socket at the other end: its local end is our remote one and vice versa. A row
// held by a process wins over a leftover of an earlier connection with the same addresses.
const TcpTableEntry* FindPeer(const std::vector<TcpTableEntry>& table, const Endpoints& ep)
{
    const TcpTableEntry* found = nullptr;
    for (const TcpTableEntry& e : table) {
        // Listeners are skipped: their remote end is all zero and could never be the peer of a
        // connected socket.
        if (e.state == kTcpListen || e.localAddr != ep.remoteAddr || e.localPort != ep.remotePort ||
            e.remoteAddr != ep.localAddr || e.remotePort != ep.localPort)
            continue;
        if (e.inode != 0)
            return &e;
        if (!found)
            found = &e;
    }
    return found;
}

} // namespace

std::vector<TcpTableEntry> ParseTcpTable(std::string_view text)
{
    std::vector<TcpTableEntry> table;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is still parsed, and empty lines between newlines are
        // dropped by ParseTcpLine.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (auto entry = ParseTcpLine(line))
            table.push_back(*entry);
    }
    return table;
}

std::optional<uid_t> LoopbackPeerUid(const Socket& connected)
{
    Endpoints ep{};
    std::vector<TcpTableEntry> table;
    if (!GetEndpoints(connected, ep) || !ReadTcpTable(table))
        return std::nullopt;
    const TcpTableEntry* peer = FindPeer(table, ep);
    // A peer row with inode 0 is held by no process, so no owner is reported.
    if (!peer || peer->inode == 0)
        return std::nullopt;
    return peer->uid;
}

std::optional<uid_t> SocketOwnerUidOfRemote(const Socket& connected)
{
    Endpoints ep{};
    std::vector<TcpTableEntry> table;
    if (!GetEndpoints(connected, ep) || !ReadTcpTable(table))
        return std::nullopt;
    const TcpTableEntry* peer = FindPeer(table, ep);
    if (!peer)
        return std::nullopt;
    if (peer->inode != 0)
        return peer->uid;
    // A row with no inode counts as a queued connection only when it is established or half-open.
    // Any other state without an inode is treated as a leftover, and the result is empty.
    if (peer->state != kTcpEstablished && peer->state != kTcpSynRecv)
        return std::nullopt;
    // Not accepted yet: the connection belongs to the listener on the address we connected to.
    for (const TcpTableEntry& e : table) {
        // htonl(INADDR_ANY) is 0, so a listener bound to every address also matches the address we
        // connected to.
        if (e.state == kTcpListen && e.inode != 0 && e.localPort == ep.remotePort &&
            (e.localAddr == ep.remoteAddr || e.localAddr == htonl(INADDR_ANY)))
            return e.uid;
    }
    return std::nullopt;
}

} // namespace trevlo
