#pragma once
// POSIX socket helpers for the local protocol: loopback listen/connect, bounded waits, whole
// sends, and the check of which user owns the other end of a loopback connection.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace trevlo {

// A write to a closed connection must fail with EPIPE, not kill the program.
void IgnoreSigpipe();

// Owns a socket descriptor; move-only.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket() { Close(); }
    Socket(Socket&& other) noexcept : m_fd(other.Release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int Get() const { return m_fd; }
    bool IsValid() const { return m_fd >= 0; }
    explicit operator bool() const { return IsValid(); }
    // Gives up ownership without closing.
    int Release();
    void Close();

private:
    int m_fd = -1;
};

// A listening socket on 127.0.0.1:port (0 picks a free port), with SO_REUSEADDR. On failure the
// socket is invalid and err holds the errno; err is 0 on success.
Socket ListenLoopback(uint16_t port, int backlog, int& err);
// Switches a descriptor's O_NONBLOCK on or off; false when that fails.
bool SetNonBlocking(int fd, bool on);
// The port a socket is bound to, 0 when it cannot be read.
uint16_t LocalPort(const Socket& socket);

enum class WaitResult { Ready, Timeout, Error };
// Readable also when the peer closed (the next receive then returns 0). kInfinite waits for ever.
WaitResult WaitReadable(int fd, uint32_t ms);
WaitResult WaitWritable(int fd, uint32_t ms);

// Sends every byte on a blocking socket; false on any failure (the connection is then lost).
bool SendAll(int fd, const void* data, size_t len);
// One receive, retried on EINTR: the byte count, 0 when the peer closed, -1 on error.
ssize_t RecvSome(int fd, void* buf, size_t len);

// One row of the kernel's IPv4 TCP table (/proc/net/tcp). Addresses are kept as the kernel
// prints them, which is the in-memory value of sin_addr.s_addr; ports are in host order.
struct TcpTableEntry {
    uint32_t localAddr = 0;
    uint16_t localPort = 0;
    uint32_t remoteAddr = 0;
    uint16_t remotePort = 0;
    uint8_t state = 0; // 1 established, 10 listen
    uid_t uid = 0;
    uint64_t inode = 0; // 0: no process holds the socket (not yet accepted, or orphaned)
};
// Rows that do not parse are skipped.
std::vector<TcpTableEntry> ParseTcpTable(std::string_view text);

// The owner of the socket at the other end of a connected loopback socket: the server uses it to
// refuse connections of other users. Empty when that socket is not found or is held by no
// process (a client that already closed), so the caller refuses the connection.
std::optional<uid_t> LoopbackPeerUid(const Socket& connected);
// The client's form: the owner of the server's accepted socket, or, while the connection still
// waits in the server's accept queue, the owner of the listening socket it waits on.
// Connections that end in an IPv6 socket are not found (empty).
std::optional<uid_t> SocketOwnerUidOfRemote(const Socket& connected);

} // namespace trevlo
