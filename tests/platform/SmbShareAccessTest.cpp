// The SMB credential check through the real library, against loopback peers that are no SMB
// server: what comes back when the server is missing, silent or hangs up, and what is refused
// before anything is sent.
#include "platform/Smb/SmbShareAccess.h"
#include "platform/Socket.h"
#include "tests/support/LoopbackClient.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <thread>

using namespace trevlo;

namespace {

constexpr int kShortTimeoutMs = 300;

// A loopback port with nothing listening on it.
uint16_t ClosedPort()
{
    int err = 0;
    Socket probe = ListenLoopback(0, 1, err);
    EXPECT_TRUE(probe);
    return LocalPort(probe); // closed again when probe goes
}

// Accepts connections and either says nothing until the test ends or hangs up at once.
class Peer {
public:
    explicit Peer(bool hangUp) : m_bHangUp(hangUp)
    {
        int err = 0;
        m_Listener = ListenLoopback(0, 8, err);
        EXPECT_TRUE(m_Listener);
        m_Thread = std::thread([this] { Run(); });
    }
    ~Peer()
    {
        m_bStop = true;
        ::shutdown(m_Listener.Get(), SHUT_RDWR);
        m_Thread.join();
    }
    uint16_t Port() const { return LocalPort(m_Listener); }
    int Accepted() const { return m_nAccepted.load(); }

private:
    void Run()
    {
        std::vector<Socket> open;
        while (!m_bStop) {
            if (WaitReadable(m_Listener.Get(), 50) != WaitResult::Ready)
                continue;
            int err = 0;
            Socket s = AcceptConnection(m_Listener, err);
            if (!s)
                continue;
            ++m_nAccepted;
            if (!m_bHangUp)
                open.push_back(std::move(s));
        }
    }
    bool m_bHangUp;
    Socket m_Listener;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nAccepted{0};
    std::thread m_Thread;
};

} // namespace

TEST(SmbShareAccess, HostTextThatIsNoHostIsRefusedWithoutAConnection)
{
    Peer peer(false);
    SmbCheckOptions options{kShortTimeoutMs, peer.Port()};
    for (const char* host : {"", "nas/share", "user@127.0.0.1", "127.0.0.1:445", "a b", "..\\nas",
                             "nas?x", "nas#y", "%31%32%37.0.0.1"}) {
        EXPECT_EQ(SmbCheckCredentials(host, "admin", "secret", options), kNetErrorBadNetName)
            << host;
    }
    EXPECT_EQ(peer.Accepted(), 0);
}

TEST(SmbShareAccess, ServerThatCannotBeReachedIsAFailureWithItsReason)
{
    const SmbCheckOptions closed{kShortTimeoutMs, ClosedPort()};
    EXPECT_EQ(SmbCheckCredentials("127.0.0.1", "admin", "secret", closed), kNetErrorRefused);

    // A peer that never answers ends the check within its time bound.
    Peer silent(false);
    const int result =
        SmbCheckCredentials("127.0.0.1", "admin", "secret", {kShortTimeoutMs, silent.Port()});
    EXPECT_EQ(result, kNetErrorTimeout);
    EXPECT_GE(silent.Accepted(), 1);

    Peer hangUp(true);
    const int cut =
        SmbCheckCredentials("127.0.0.1", "admin", "secret", {kShortTimeoutMs, hangUp.Port()});
    EXPECT_NE(cut, 0);
    EXPECT_NE(cut, -1);
    EXPECT_GE(hangUp.Accepted(), 1);
}
