/*
 * Runs a fake device's side of a UDP discovery exchange on one socket. The constructor binds the
 * socket, records the port actually given, and only then starts Serve on its own thread. Serve
 * waits for datagrams, answers type 1 with Announce and type 5 with StatusAnswer, and sends each
 * answer back to its sender. The counters are atomics and the last status request is guarded by
 * m_Lock, since tests read them from another thread. The destructor stops and joins the thread
 * before closing the socket.
 */
#include "tests/fakenas/DiscoveryResponder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace trevlo::fakenas {

namespace {

// Writes the value as two bytes, low byte first. Bits above the sixteenth are dropped.
void Put16(std::vector<uint8_t>& out, unsigned value)
{
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// An item is its tag, a one-byte length, then the data.
void PutItem(std::vector<uint8_t>& out, uint8_t tag, const std::vector<uint8_t>& data)
{
    out.push_back(tag);
    out.push_back(static_cast<uint8_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

} // namespace

DiscoveryResponder::DiscoveryResponder(DiscoveryDevice device, const std::string& address,
                                       uint16_t port)
    : m_Device(std::move(device))
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // On any failure m_nFd stays -1, so Ok() is false and no thread runs.
    if (fd < 0)
        return;
    const int one = 1;
    // The searcher binds the wildcard address on the same port.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    socklen_t length = sizeof local;
    // getsockname reads back the port the kernel picked when port is 0.
    if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        close(fd);
        return;
    }
    m_nFd = fd;
    m_nPort = ntohs(local.sin_port);
    // Started after m_nFd and m_nPort are set, so Serve never sees them unset.
    m_Thread = std::thread([this] { Serve(); });
}

DiscoveryResponder::~DiscoveryResponder()
{
    // Serve checks the flag at least every 50 ms, so the join ends quickly, and the socket is
    // closed only once no thread reads it.
    m_bStop = true;
    if (m_Thread.joinable())
        m_Thread.join();
    if (m_nFd >= 0)
        close(m_nFd);
}

std::vector<uint8_t> DiscoveryResponder::LastStatusRequest() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_LastStatus;
}

std::vector<uint8_t> DiscoveryResponder::Announce() const
{
    // The 16-byte header is the 6 identity bytes followed by five 16-bit fields. The third field
    // lands at bytes 10 and 11, where Serve reads the type; here it is 1.
    std::vector<uint8_t> out(m_Device.identity, m_Device.identity + 6);
    Put16(out, 0x6C43);
    Put16(out, m_Device.sequence);
    Put16(out, 1);
    Put16(out, 0);
    Put16(out, m_Device.variant);
    PutItem(out, 1, std::vector<uint8_t>(m_Device.name.begin(), m_Device.name.end()));
    PutItem(out, 2, m_Device.version);
    PutItem(out, 32, {static_cast<uint8_t>(m_Device.configured ? 1 : 0)});
    if (m_Device.webPort != 0)
        PutItem(out, 53,
                {static_cast<uint8_t>(m_Device.webPort & 0xFF),
                 static_cast<uint8_t>((m_Device.webPort >> 8) & 0xFF)});
    return out;
}

std::vector<uint8_t> DiscoveryResponder::StatusAnswer(const uint8_t* request) const
{
    std::vector<uint8_t> out(request, request + 6);
    Put16(out, 0x6C43);
    // Echoes the request's first 6 bytes and its 16-bit field at bytes 8 and 9. Serve calls this
    // only with 16 bytes or more, so these reads stay in range.
    Put16(out, static_cast<unsigned>(request[8] | (request[9] << 8)));
    Put16(out, 5);
    Put16(out, 0);
    Put16(out, 0);
    PutItem(out, 32, m_Device.statusValue);
    return out;
}

void DiscoveryResponder::Serve()
{
    uint8_t buffer[2048];
    while (!m_bStop) {
        pollfd p{m_nFd, POLLIN, 0};
        // The timeout lets the loop see m_bStop even when nothing arrives.
        if (poll(&p, 1, 50) <= 0)
            continue;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = recvfrom(m_nFd, buffer, sizeof buffer, MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
        // Also skips recvfrom's -1. MSG_DONTWAIT keeps a read with nothing waiting from blocking.
        if (n < 16)
            continue;
        const unsigned type = buffer[10] | (buffer[11] << 8);
        std::vector<uint8_t> answer;
        if (type == 1) {
            ++m_nDiscover;
            answer = Announce();
        } else if (type == 5) {
            {
                std::lock_guard<std::mutex> lock(m_Lock);
                // Copied under the lock because LastStatusRequest may read it from the test's
                // thread at the same time.
                m_LastStatus.assign(buffer, buffer + n);
            }
            ++m_nStatus;
            answer = StatusAnswer(buffer);
        } else {
            continue;
        }
        iovec iov{answer.data(), answer.size()};
        msghdr msg{};
        msg.msg_name = &from;
        msg.msg_namelen = fromLength;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        in_pktinfo info{};
        // IP_PKTINFO with ipi_spec_dst makes the kernel send from that local address instead of
        // the one the route picks. An address that does not parse leaves the default.
        if (!m_Device.answerFrom.empty() &&
            inet_pton(AF_INET, m_Device.answerFrom.c_str(), &info.ipi_spec_dst) == 1) {
            msg.msg_control = control;
            msg.msg_controllen = sizeof control;
            cmsghdr* c = CMSG_FIRSTHDR(&msg);
            c->cmsg_level = IPPROTO_IP;
            c->cmsg_type = IP_PKTINFO;
            c->cmsg_len = CMSG_LEN(sizeof info);
            std::memcpy(CMSG_DATA(c), &info, sizeof info);
        }
        sendmsg(m_nFd, &msg, MSG_NOSIGNAL);
    }
}

} // namespace trevlo::fakenas
