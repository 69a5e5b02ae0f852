/*
 * Test-side socket helpers built on the platform's Socket wrapper and wait functions. The loopback
 * connect starts non-blocking so a time limit can bound it, then switches the socket to blocking.
 * The accept retries when interrupted, and the read keeps receiving until an exact count arrives
 * under one deadline for the whole count.
 */
#include "tests/support/LoopbackClient.h"

#include "platform/Tick.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

namespace trevlo {

Socket ConnectLoopback(uint16_t port, uint32_t timeoutMs, int& err)
{
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!s) {
        err = errno;
        return {};
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A non-blocking connect usually reports EINPROGRESS. EINTR is treated the same way, because
    // the attempt then goes on in the background, and the socket turning writable marks its end.
    if (::connect(s.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno != EINPROGRESS && errno != EINTR) {
            err = errno;
            return {};
        }
        const WaitResult waited = WaitWritable(s.Get(), timeoutMs);
        if (waited == WaitResult::Timeout) {
            err = ETIMEDOUT;
            return {};
        }
        int soError = 0;
        socklen_t len = sizeof soError;
        if (::getsockopt(s.Get(), SOL_SOCKET, SO_ERROR, &soError, &len) != 0) {
            err = errno;
            return {};
        }
        // Writable with no socket error is success. Any other wait result without a recorded error
        // is reported as EIO.
        if (soError != 0 || waited != WaitResult::Ready) {
            err = soError != 0 ? soError : EIO;
            return {};
        }
    }
    if (!SetNonBlocking(s.Get(), false)) {
        err = errno;
        return {};
    }
    err = 0;
    return s;
}

Socket AcceptConnection(const Socket& listener, int& err)
{
    for (;;) {
        int fd = ::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            err = 0;
            return Socket(fd);
        }
        if (errno != EINTR) {
            err = errno;
            return {};
        }
    }
}

bool RecvAll(int fd, void* buf, size_t len, uint32_t timeoutMs)
{
    char* p = static_cast<char*>(buf);
    const uint32_t start = GetTickMs();
    while (len > 0) {
        // One deadline covers the whole read: the remaining time shrinks with each pass, and once
        // it is spent each wait polls with 0. Unsigned subtraction keeps the span right across a
        // tick wrap: a start of 0xFFFFFFF0 and a now of 0x10 give 32.
        const uint32_t spent = GetTickMs() - start;
        if (WaitReadable(fd, spent >= timeoutMs ? 0 : timeoutMs - spent) != WaitResult::Ready)
            return false;
        const ssize_t n = RecvSome(fd, p, len);
        // A result of 0 is the peer closing before len bytes came.
        if (n <= 0)
            return false;
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace trevlo
