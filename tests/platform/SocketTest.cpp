/*
 * Exercises the loopback socket helpers end to end: Connect builds a listener, a connected client
 * and, unless told not to, the accepted server end, and each test then sends, closes, shuts down
 * or moves sockets of that Pair. The SocketOwner tests check that the peer-uid lookups answer with
 * the test's own uid for live connections, and with nullopt for closed, unaccepted or listening
 * sockets. The TcpTable test feeds ParseTcpTable hand-made rows so that only the well-formed ones
 * come back.
 */
#include "platform/Socket.h"
#include "tests/support/LoopbackClient.h"

#include "platform/Tick.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

using namespace trevlo;

namespace {

// A generous bound for waits that are expected to succeed, so a slow machine does not fail them;
// the short waits elsewhere are the ones meant to expire.
constexpr uint32_t kLong = 10000;

struct Pair {
    Socket listener, client, server;
};

// Port 0 lets the system pick a free port, read back with LocalPort. With accept false the
// connection stays in the listen backlog, which BothEndsResolveToOurUser needs in order to see the
// unaccepted state.
Pair Connect(bool accept = true)
{
    Pair p;
    // Starts at -1 so the check below shows that ListenLoopback wrote 0 on success rather than
    // leaving err untouched.
    int err = -1;
    p.listener = ListenLoopback(0, 4, err);
    EXPECT_TRUE(p.listener) << std::strerror(err);
    EXPECT_EQ(err, 0);
    uint16_t port = LocalPort(p.listener);
    EXPECT_NE(port, 0);
    p.client = ConnectLoopback(port, kLong, err);
    EXPECT_TRUE(p.client) << std::strerror(err);
    if (accept) {
        p.server = AcceptConnection(p.listener, err);
        EXPECT_TRUE(p.server) << std::strerror(err);
    }
    return p;
}

} // namespace

TEST(Socket, LoopbackExchangeAndOrderlyClose)
{
    Pair p = Connect();
    const char hello[] = "hello";
    ASSERT_TRUE(SendAll(p.client.Get(), hello, sizeof hello));
    // sizeof hello counts the terminating NUL, so buf receives a terminated string for
    // EXPECT_STREQ.
    char buf[sizeof hello] = {};
    ASSERT_TRUE(RecvAll(p.server.Get(), buf, sizeof buf, kLong));
    EXPECT_STREQ(buf, hello);

    // Nothing was sent toward the client, so a read wait expires while a zero-length write wait is
    // ready at once.
    EXPECT_EQ(WaitReadable(p.client.Get(), 10), WaitResult::Timeout);
    EXPECT_EQ(WaitWritable(p.client.Get(), 0), WaitResult::Ready);

    p.server.Close();
    EXPECT_FALSE(p.server);
    // Once the server end is closed, the client sees end of stream: readable, RecvSome returns 0,
    // and RecvAll fails because it cannot fill the buffer.
    EXPECT_EQ(WaitReadable(p.client.Get(), kLong), WaitResult::Ready);
    EXPECT_EQ(RecvSome(p.client.Get(), buf, sizeof buf), 0);
    EXPECT_FALSE(RecvAll(p.client.Get(), buf, sizeof buf, kLong));
}

TEST(Socket, SendToAClosedPeerFailsWithoutSignal)
{
    Pair p = Connect();
    p.server.Close();
    // Early sends can still land in kernel buffers after the peer closed, so up to 100 blocks of
    // 64 KiB are sent until one fails; a SIGPIPE would end the test process instead.
    std::vector<char> block(64 * 1024, 'x');
    bool failed = false;
    for (int i = 0; i < 100 && !failed; ++i)
        failed = !SendAll(p.client.Get(), block.data(), block.size());
    EXPECT_TRUE(failed);
}

TEST(Socket, ShutdownWakesABlockedReader)
{
    Pair p = Connect();
    WaitResult result = WaitResult::Timeout;
    ssize_t received = -2;
    std::thread reader([&] {
        result = WaitReadable(p.client.Get(), kInfinite);
        char c;
        received = RecvSome(p.client.Get(), &c, 1);
    });
    ::shutdown(p.client.Get(), SHUT_RDWR);
    reader.join();
    EXPECT_EQ(result, WaitResult::Ready);
    EXPECT_EQ(received, 0);
}

TEST(Socket, MoveKeepsOneOwner)
{
    Pair p = Connect();
    int fd = p.client.Get();
    // The moved-from socket is left empty, so only one owner closes the descriptor; the send below
    // shows it is still open.
    Socket moved(std::move(p.client));
    EXPECT_FALSE(p.client);
    EXPECT_EQ(moved.Get(), fd);
    Socket assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.Get(), fd);
    EXPECT_TRUE(SendAll(assigned.Get(), "x", 1));
}

TEST(SocketOwner, BothEndsResolveToOurUser)
{
    Pair p = Connect(false);
    // Not accepted yet: the server's end is held by no process, so only the client's form answers,
    // from the listening socket.
    EXPECT_EQ(LoopbackPeerUid(p.client), std::nullopt);
    EXPECT_EQ(SocketOwnerUidOfRemote(p.client), getuid());

    int err = 0;
    p.server = AcceptConnection(p.listener, err);
    ASSERT_TRUE(p.server);
    EXPECT_EQ(LoopbackPeerUid(p.server), getuid());
    EXPECT_EQ(LoopbackPeerUid(p.client), getuid());
    EXPECT_EQ(SocketOwnerUidOfRemote(p.client), getuid());
}

TEST(SocketOwner, AClientThatClosedIsNotVouchedFor)
{
    Pair p = Connect();
    p.client.Close();
    EXPECT_EQ(LoopbackPeerUid(p.server), std::nullopt);
}

TEST(SocketOwner, NotAConnectedSocket)
{
    int err = 0;
    Socket listener = ListenLoopback(0, 1, err);
    ASSERT_TRUE(listener);
    EXPECT_EQ(LoopbackPeerUid(listener), std::nullopt);
    EXPECT_EQ(SocketOwnerUidOfRemote(Socket()), std::nullopt);
}

TEST(TcpTable, ParsesGoodRowsAndSkipsBadOnes)
{
    // Only rows 0 and 1 are well formed; row 6 is dropped because its inode overflows.
    const char* text = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when "
                       "retrnsmt   uid  timeout inode\n"
                       "   0: 0100007F:2554 00000000:0000 0A 00000000:00000000 00:00000000 "
                       "00000000  1000        0 4242 1 0\n"
                       "   1: 0100007F:2554 0100007F:A1B2 01 00000000:00000000 00:00000000 "
                       "00000000  1001        0 0 3 0\n"
                       "   2: 0100007F:2554 0100007F\n" // cut short
                       "   3: 0100007G:2554 00000000:0000 0A 00000000:00000000 00:00000000 "
                       "00000000  1000 0 1\n" // bad hex
                       "   4: 100007F:2554 00000000:0000 0A 00000000:00000000 00:00000000 00000000 "
                       " 1000 0 1\n" // 7 digits
                       "   5: 0100007F:2554 00000000:0000 0A 00000000:00000000 00:00000000 "
                       "00000000  -1 0 1\n" // bad uid
                       "   6: 0100007F:2554 00000000:0000 0A 00000000:00000000 00:00000000 "
                       "00000000  1000 0 99999999999999999999999\n"
                       "   7 0100007F:2554 00000000:0000 0A 00000000:00000000 00:00000000 00000000 "
                       " 1000 0 1\n" // no colon
                       "\n"
                       "garbage\n"
                       "   8: 0100007F:12345 00000000:0000 0A 00000000:00000000 00:00000000 "
                       "00000000 1000 0 1"; // 5-digit port
    auto table = ParseTcpTable(text);
    ASSERT_EQ(table.size(), 2u);
    // Addresses keep the raw hex value of the text, so 0100007F reads as 0x0100007F with no byte
    // swap.
    EXPECT_EQ(table[0].localAddr, 0x0100007Fu);
    EXPECT_EQ(table[0].localPort, 0x2554);
    EXPECT_EQ(table[0].remoteAddr, 0u);
    EXPECT_EQ(table[0].state, 0x0A);
    EXPECT_EQ(table[0].uid, 1000u);
    EXPECT_EQ(table[0].inode, 4242u);
    EXPECT_EQ(table[1].remotePort, 0xA1B2);
    EXPECT_EQ(table[1].state, 0x01);
    EXPECT_EQ(table[1].uid, 1001u);
    EXPECT_EQ(table[1].inode, 0u);
}
