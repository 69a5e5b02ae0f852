#pragma once
// The tests' own ends of a loopback connection: connecting with a time limit, accepting, and
// reading an exact number of bytes, for tests that speak to a listener byte by byte or stand in
// for one. The programs connect, accept and read through their own transports.
#include "platform/Socket.h"

#include <cstddef>
#include <cstdint>

namespace trevlo {

// Connects to 127.0.0.1:port, giving up after timeoutMs. The socket returned is blocking.
// err is ETIMEDOUT on time-out, the connect error otherwise, 0 on success.
Socket ConnectLoopback(uint16_t port, uint32_t timeoutMs, int& err);
// The next connection on a listening socket (blocking, close-on-exec). On failure the socket is
// invalid and err holds the errno; err is 0 on success.
Socket AcceptConnection(const Socket& listener, int& err);
// Receives exactly len bytes within timeoutMs in all; false on time-out, close or error.
bool RecvAll(int fd, void* buf, size_t len, uint32_t timeoutMs);

} // namespace trevlo
