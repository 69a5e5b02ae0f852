/*
 * Makes loopback ports for connect tests: one that refuses connections and one where a connect
 * attempt hangs. Both bind port 0 so the kernel picks a free port, which getsockname then reads
 * back. UnansweredPort keeps its listener and filler sockets open until it is destroyed, which
 * keeps the accept queue full.
 */
#include "tests/fakenas/TestPorts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace trevlo::fakenas {

namespace {

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

uint16_t BoundPort(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

} // namespace

uint16_t RefusedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in a = Loopback(0);
    uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
        port = BoundPort(fd);
    ::close(fd);
    return port;
}

UnansweredPort::UnansweredPort()
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        return;
    sockaddr_in a = Loopback(0);
    // A backlog of 0 asks for the smallest accept queue the kernel allows.
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(m_listen, 0) != 0)
        return;
    m_port = BoundPort(m_listen);
    a = Loopback(m_port);
    // Connect until one attempt stays unanswered: the queue is full from then on.
    for (int i = 0; i < 16 && !m_ready; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return;
        m_fillers.push_back(fd);
        // An immediate success means the queue still had room, so filling goes on.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
            continue;
        if (errno != EINPROGRESS)
            return;
        pollfd p{fd, POLLOUT, 0};
        // A connect still pending after 300 ms means the kernel dropped the request, so the queue
        // is full. Any early return leaves m_ready false.
        m_ready = ::poll(&p, 1, 300) == 0;
    }
}

UnansweredPort::~UnansweredPort()
{
    for (int fd : m_fillers)
        ::close(fd);
    if (m_listen >= 0)
        ::close(m_listen);
}

} // namespace trevlo::fakenas
