#pragma once
// A client of the server program that speaks the local protocol byte by byte, for the cases a
// well-behaved client cannot make: half a message, foreign bytes, requests it never reads the
// replies of, a sending side it shuts while replies are due.
#include "Common/IPCCmd.h"
#include "Common/IpcCommands.h"
#include "Common/VendorKey.h"
#include "platform/Socket.h"
#include "tests/support/IpcTestClient.h"
#include "tests/support/LoopbackClient.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <thread>

namespace trevlo::test {

inline std::string Bytes(const CIPCCmd& message)
{
    return std::string(reinterpret_cast<const char*>(message.GetBuffer()), message.GetUsed());
}

class RawClient {
public:
    using Clock = std::chrono::steady_clock;

    // Connects and has one QueryServer answered, so the server has surely taken the connection
    // (not merely the kernel's accept queue).
    bool ConnectServed(uint32_t port, uint32_t timeoutMs = 20000)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            int err = 0;
            m_socket = trevlo::ConnectLoopback(static_cast<uint16_t>(port), 2000, err);
            if (m_socket.IsValid() && Send(Bytes(*MakeRequest(IPCCMD_QUERY_SERVER))) &&
                ReadReply(2000) == static_cast<uint32_t>(IPCCMD_QUERY_SERVER))
                return true;
            m_socket.Close();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    bool Send(const std::string& bytes)
    {
        return trevlo::SendAll(m_socket.Get(), bytes.data(), bytes.size());
    }
    // Shuts the sending side, as a script does once it has written its requests; the replies
    // still come.
    bool EndSending() { return ::shutdown(m_socket.Get(), SHUT_WR) == 0; }
    // The command of the next reply, or 0 when none came whole.
    uint32_t ReadReply(uint32_t timeoutMs)
    {
        IpcMessageHeader h{};
        if (!trevlo::RecvAll(m_socket.Get(), &h, sizeof h, timeoutMs) ||
            h.dwVendorKey != ReadVendorKey() || h.dwLength < 12 || h.dwLength > (64u << 20))
            return 0;
        std::string rest(h.dwLength + 8 - sizeof h, '\0');
        if (!rest.empty() && !trevlo::RecvAll(m_socket.Get(), rest.data(), rest.size(), timeoutMs))
            return 0;
        return h.dwCommand;
    }
    // True when the server ends the connection within timeoutMs (bytes before the end are read
    // and dropped).
    bool ClosedByServer(uint32_t timeoutMs = 10000)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        char buf[4096];
        while (Clock::now() < deadline) {
            if (trevlo::WaitReadable(m_socket.Get(), 100) != trevlo::WaitResult::Ready)
                continue;
            if (trevlo::RecvSome(m_socket.Get(), buf, sizeof buf) <= 0)
                return true;
        }
        return false;
    }
    // Sends the message again and again and reads no reply, until the server takes no more
    // bytes: it then reads no more of this connection. False when that did not happen within
    // timeoutMs. With the default, QueryServer, the server is then held in a send that cannot
    // finish. `sent` counts the bytes that went out.
    bool FloodWithoutReading(const std::string& message = Bytes(*MakeRequest(IPCCMD_QUERY_SERVER)),
                             uint32_t timeoutMs = 30000, size_t* sent = nullptr)
    {
        const int small = 4096;
        setsockopt(m_socket.Get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        std::string batch;
        do
            batch += message;
        while (batch.size() < 64 * 1024);
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        auto lastProgress = Clock::now();
        size_t offset = 0;
        while (Clock::now() < deadline) {
            const ssize_t n = ::send(m_socket.Get(), batch.data() + offset, batch.size() - offset,
                                     MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                offset = (offset + static_cast<size_t>(n)) % batch.size();
                if (sent)
                    *sent += static_cast<size_t>(n);
                lastProgress = Clock::now();
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (Clock::now() - lastProgress > std::chrono::milliseconds(500))
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            } else {
                return false;
            }
        }
        return false;
    }
    void Vanish() { m_socket.Close(); }

private:
    trevlo::Socket m_socket;
};

} // namespace trevlo::test
