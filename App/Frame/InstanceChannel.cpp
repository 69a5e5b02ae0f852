/*
 * Implements the single-instance channel over a Unix stream socket. Listen binds a non-blocking
 * socket at a path. Poll accepts waiting connections from the same user and reads one
 * newline-ended line from each. Send connects, writes one line and closes. The listening side
 * removes its socket file when destroyed.
 */
#include "App/Frame/InstanceChannel.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool MakeAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The path must leave room for the terminating zero already set by the memset.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// Reads up to a newline within a short, fixed time: a peer that sends nothing cannot hold the
// GUI thread.
std::string ReadLine(int fd)
{
    std::string line;
    char buffer[64];
    // There are at most ten waits of 50 ms, so a silent peer costs about half a second; reading
    // stops once kMaxLine bytes have arrived.
    for (int rounds = 0; rounds < 10 && line.size() < CInstanceChannel::kMaxLine; ++rounds) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        line.append(buffer, static_cast<size_t>(n));
        size_t end = line.find('\n');
        if (end != std::string::npos) {
            // Only the text before the first newline is kept: "open\nx" yields "open".
            line.resize(end);
            return line;
        }
    }
    // Text that reached kMaxLine without a newline is dropped as a whole.
    return line.size() < CInstanceChannel::kMaxLine ? line : std::string();
}

} // namespace

CInstanceChannel::~CInstanceChannel()
{
    if (m_fd >= 0) {
        close(m_fd);
        unlink(m_path.c_str());
    }
}

bool CInstanceChannel::Listen(const std::string& path)
{
    sockaddr_un address;
    if (m_fd >= 0 || !MakeAddress(path, address))
        return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Removes a socket left by an earlier run, since bind fails on an existing path.
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        chmod(path.c_str(), 0600) != 0 || listen(fd, 8) != 0) {
        close(fd);
        return false;
    }
    m_fd = fd;
    m_path = path;
    return true;
}

void CInstanceChannel::Poll(const std::function<void(const std::string&)>& onLine)
{
    if (m_fd < 0)
        return;
    // At most eight connections are taken per call; the listening socket is non-blocking, so
    // accept4 fails and the call returns once none waits.
    for (int accepted = 0; accepted < 8; ++accepted) {
        int client = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        ucred peer{};
        socklen_t size = sizeof peer;
        std::string line;
        // Connections of other users, or whose credentials cannot be read, are closed unread.
        if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid())
            line = ReadLine(client);
        close(client);
        if (!line.empty())
            onLine(line);
    }
}

bool CInstanceChannel::Send(const std::string& path, const std::string& line)
{
    sockaddr_un address;
    // Lines of kMaxLine or more, or with a newline of their own, are refused, so the longest line
    // sent, 255 characters plus a newline, still fits what ReadLine accepts.
    if (!MakeAddress(path, address) || line.size() >= kMaxLine ||
        line.find('\n') != std::string::npos)
        return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool sent = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const std::string data = line + "\n";
    size_t done = 0;
    while (sent && done < data.size()) {
        // MSG_NOSIGNAL turns a peer that closed early into an error instead of a SIGPIPE; short
        // writes continue from where they stopped.
        ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            sent = false;
        else
            done += static_cast<size_t>(n);
    }
    close(fd);
    return sent;
}
