#include "Common/SocketComm.h"
#include "Common/IPCClient.h"
#include "platform/Event.h"
#include "platform/Socket.h"
#include "tests/support/LoopbackClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <vector>

namespace {

constexpr uint32_t kKey = 0x4C565254;

// Collects what a connection's reader thread delivers.
struct Collector {
    std::mutex m;
    std::condition_variable cv;
    std::vector<CIPCCmd*> messages;
    std::vector<int> events;

    static void OnReceive(void* ctx, CSocketManager*, OwnedIpcCmd msg)
    {
        auto* self = static_cast<Collector*>(ctx);
        std::lock_guard lock(self->m);
        self->messages.push_back(msg.release());
        self->cv.notify_all();
    }
    static int OnState(void* ctx, CSocketManager*, int event)
    {
        auto* self = static_cast<Collector*>(ctx);
        std::lock_guard lock(self->m);
        self->events.push_back(event);
        self->cv.notify_all();
        return 0;
    }
    bool WaitMessages(size_t n)
    {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return messages.size() >= n; });
    }
    bool WaitEvents(size_t n)
    {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return events.size() >= n; });
    }
    ~Collector()
    {
        for (auto* msg : messages)
            DeleteIpcCmd(msg);
    }
};

std::vector<uint8_t> Message(uint32_t command, uint32_t key = kKey, uint32_t intArg = 0,
                             bool withArg = false)
{
    CIPCCmd cmd;
    cmd.Allocate(20 + (withArg ? 12 : 0));
    cmd.Begin(key);
    cmd.SetCommand(command);
    if (withArg)
        cmd.AddParamUInt(5, intArg);
    return {cmd.GetBuffer(), cmd.GetBuffer() + cmd.GetUsed()};
}

// A client connected to a raw listening socket that the test drives byte by byte.
struct ClientFixture : ::testing::Test {
    trevlo::Socket listener;
    trevlo::Socket peer;
    // Set by the client's reader whenever it begins to wait for bytes; it outlives the reader.
    trevlo::Event readerWaits{true};
    CIPCClient client;
    Collector got;

    void SetUp() override
    {
        int err = 0;
        listener = trevlo::ListenLoopback(0, 4, err);
        ASSERT_TRUE(listener.IsValid());
        client.SetReceiveCallback(&Collector::OnReceive, &got);
        client.SetConnectionCallback(&Collector::OnState, &got);
        client.GetConnection().SetWaitingSignal(&readerWaits);
        client.Start(trevlo::LocalPort(listener), kKey);
        ASSERT_EQ(client.Connect(), 1);
        peer = trevlo::AcceptConnection(listener, err);
        ASSERT_TRUE(peer.IsValid());
    }
    void SendRaw(const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(trevlo::SendAll(peer.Get(), bytes.data(), bytes.size()));
    }
};

} // namespace

TEST_F(ClientFixture, DeliversHeaderOnlyAndPieceByPieceMessages)
{
    SendRaw(Message(4));
    auto two = Message(9, kKey, 77, true);
    for (size_t i = 0; i < two.size(); i += 5) {
        SendRaw({two.begin() + i, two.begin() + std::min(two.size(), i + 5)});
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(got.WaitMessages(2));
    EXPECT_EQ(got.messages[0]->GetCommand(), 4u);
    EXPECT_EQ(got.messages[0]->GetArgCount(), 0u);
    uint32_t v = 0;
    EXPECT_TRUE(got.messages[1]->GetParamUInt(5, v));
    EXPECT_EQ(v, 77u);
}

TEST_F(ClientFixture, ForeignBytesEndTheConnection)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Each case runs on a fresh connection.
    std::vector<Case> cases = {
        {"wrong vendor key", Message(4, 0x12345678)},
        {"length rule broken",
         [] {
             auto m = Message(4);
             m[4] = 13;
             return m;
         }()},
        {"length wraps to the rule",
         [] {
             auto m = Message(4);
             uint32_t argBytes = 0xFFFFFFF8, length = argBytes + 12; // 4 after wrapping
             std::memcpy(&m[4], &length, 4);
             std::memcpy(&m[16], &argBytes, 4);
             return m;
         }()},
        {"http request", {'P', 'O', 'S', 'T', ' ', '/',  ' ',  'H',  'T',  'T',
                          'P', '/', '1', '.', '1', '\r', '\n', '\r', '\n', 'x'}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        if (i > 0) {
            client.Stop();
            ASSERT_EQ(client.Connect(), 1);
            int err = 0;
            peer = trevlo::AcceptConnection(listener, err);
        }
        size_t before = got.events.size();
        SendRaw(cases[i].bytes);
        SendRaw(Message(4)); // a good message after the bad one must not be read
        ASSERT_TRUE(got.WaitEvents(before + 1));
        EXPECT_EQ(got.events.back(), SOCKEVT_LOST);
        EXPECT_TRUE(got.messages.empty());
    }
}

TEST_F(ClientFixture, PeerClosingMidBodyReportsLossOnce)
{
    auto m = Message(9, kKey, 1, true);
    SendRaw({m.begin(), m.begin() + 25});
    peer.Close();
    ASSERT_TRUE(got.WaitEvents(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(got.events, std::vector<int>{SOCKEVT_LOST});
    EXPECT_TRUE(got.messages.empty());

    // The socket stays open after a loss: a new connect is refused until Stop.
    EXPECT_EQ(client.Connect(), 0);
    client.Stop();
    EXPECT_EQ(client.Connect(), 1);
}

namespace {

// This process's descriptor of the socket whose other end is `peer`; -1 when there is none.
int LocalEndOf(const trevlo::Socket& peer)
{
    sockaddr_in far{};
    socklen_t length = sizeof far;
    if (getpeername(peer.Get(), reinterpret_cast<sockaddr*>(&far), &length) != 0)
        return -1;
    for (int fd = 0; fd < 1024; ++fd) {
        sockaddr_in near{};
        length = sizeof near;
        if (fd != peer.Get() && getsockname(fd, reinterpret_cast<sockaddr*>(&near), &length) == 0 &&
            near.sin_family == AF_INET && near.sin_port == far.sin_port)
            return fd;
    }
    return -1;
}

} // namespace

TEST_F(ClientFixture, AReaderWaitingWhenItsSocketIsShutDownTakesNoFurtherMessage)
{
    // A whole message lies in the reader's receive buffer, below the mark that ends its wait for
    // bytes, so it is still waiting when the socket is shut down, and the shutdown wakes it. The
    // system still hands out the bytes it holds.
    const int fd = LocalEndOf(peer);
    ASSERT_GE(fd, 0);
    const int mark = 1 << 20;
    ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &mark, sizeof mark), 0);
    const auto m = Message(4);
    SendRaw(m);
    int queued = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((ioctl(fd, FIONREAD, &queued) != 0 || queued < static_cast<int>(m.size())) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(queued, static_cast<int>(m.size()));
    // The reader's one wait so far, which those bytes cannot end: whether the shutdown below
    // finds it in the wait or about to begin it, the wait ends with the socket shut down.
    ASSERT_TRUE(readerWaits.Wait(10000)) << "the reader never waited";
    {
        std::lock_guard lock(got.m);
        ASSERT_TRUE(got.messages.empty()) << "the reader took the message before the shutdown";
    }

    // The end of the program, or a reply that could not be sent, on another thread.
    client.GetConnection().BeginClose();
    // Close waits for the reader.
    client.GetConnection().Close();
    std::lock_guard lock(got.m);
    EXPECT_TRUE(got.messages.empty()) << "a message was taken after the shutdown";
}

TEST_F(ClientFixture, LargeReplyGrowsAsItArrives)
{
    const uint32_t blockSize = 3u << 20;
    CIPCCmd big;
    ASSERT_TRUE(big.Allocate(20 + 8 + blockSize));
    big.Begin(kKey);
    big.SetCommand(4);
    std::vector<uint8_t> block(blockSize);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(big.AddParam(10, blockSize, block.data()));
    SendRaw({big.GetBuffer(), big.GetBuffer() + big.GetUsed()});
    ASSERT_TRUE(got.WaitMessages(1));
    uint32_t len = 0;
    const uint32_t limit0 = blockSize;
    uint32_t limit = limit0;
    const uint8_t* p = got.messages[0]->FindParam(10, limit);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(got.messages[0]->GetParamLength(10, len));
    EXPECT_EQ(len, blockSize);
    EXPECT_EQ(std::memcmp(p, block.data(), blockSize), 0);
}

TEST(SocketComm, WithoutReceiveCallbackMessagesAreFreed)
{
    int err = 0;
    trevlo::Socket listener = trevlo::ListenLoopback(0, 4, err);
    CIPCClient client;
    Collector got;
    client.SetConnectionCallback(&Collector::OnState, &got);
    client.Start(trevlo::LocalPort(listener), kKey);
    ASSERT_EQ(client.Connect(), 1);
    trevlo::Socket peer = trevlo::AcceptConnection(listener, err);
    auto m = Message(4);
    ASSERT_TRUE(trevlo::SendAll(peer.Get(), m.data(), m.size()));
    peer.Close();
    // LeakSanitizer reports a message that is not freed.
    ASSERT_TRUE(got.WaitEvents(1));
}

TEST(SocketComm, ConnectWithoutServerFailsAndCanBeRepeated)
{
    int err = 0;
    uint16_t port;
    {
        trevlo::Socket s = trevlo::ListenLoopback(0, 1, err);
        port = trevlo::LocalPort(s);
    }
    CIPCClient client;
    client.Start(port, kKey);
    EXPECT_EQ(client.Connect(), 0);
    EXPECT_EQ(client.Connect(), 0);
    EXPECT_FALSE(client.GetConnection().HasSocket());
}

TEST(SocketComm, StartTwiceUsesTheLatestKey)
{
    int err = 0;
    trevlo::Socket listener = trevlo::ListenLoopback(0, 4, err);
    CIPCClient client;
    Collector got;
    client.SetReceiveCallback(&Collector::OnReceive, &got);
    client.Start(trevlo::LocalPort(listener), 1);
    client.Start(trevlo::LocalPort(listener), kKey);
    EXPECT_EQ(client.GetVendorKey(), kKey);
    ASSERT_EQ(client.Connect(), 1);
    trevlo::Socket peer = trevlo::AcceptConnection(listener, err);
    auto m = Message(4);
    ASSERT_TRUE(trevlo::SendAll(peer.Get(), m.data(), m.size()));
    EXPECT_TRUE(got.WaitMessages(1));
}

TEST(SocketComm, ListeningManagerAcceptsThenReads)
{
    int err = 0;
    trevlo::Socket listener = trevlo::ListenLoopback(0, 4, err);
    uint16_t port = trevlo::LocalPort(listener);
    // A server slot reporting to its collector.
    auto wire = [](CSocketManager& slot, Collector& got) {
        slot.SetExpectedVendorKey(kKey);
        slot.SetStateCallback(&Collector::OnState, &got);
        slot.SetReceiveCallback(&Collector::OnReceive, &got);
    };
    CSocketManager slot;
    Collector got;
    wire(slot, got);
    ASSERT_TRUE(slot.StartAccepting(listener.Get()));

    trevlo::Socket client = trevlo::ConnectLoopback(port, 2000, err);
    ASSERT_TRUE(client.IsValid());
    ASSERT_TRUE(got.WaitEvents(1));
    EXPECT_EQ(got.events[0], SOCKEVT_ACCEPTED);
    auto m = Message(50);
    ASSERT_TRUE(trevlo::SendAll(client.Get(), m.data(), m.size()));
    ASSERT_TRUE(got.WaitMessages(1));
    EXPECT_EQ(got.messages[0]->GetCommand(), 50u);

    // The listening socket stays its owner's, untouched: a second client waits in its backlog
    // for the next reader and is taken up intact.
    trevlo::Socket second = trevlo::ConnectLoopback(port, 2000, err);
    ASSERT_TRUE(second.IsValid());
    slot.Close();
    CSocketManager next;
    Collector got2;
    wire(next, got2);
    ASSERT_TRUE(next.StartAccepting(listener.Get()));
    ASSERT_TRUE(trevlo::SendAll(second.Get(), m.data(), m.size()));
    ASSERT_TRUE(got2.WaitMessages(1));
    EXPECT_EQ(got2.events, std::vector<int>{SOCKEVT_ACCEPTED});
    next.Close();
}

TEST(SocketComm, CloseEndsAReaderWaitingInAccept)
{
    int err = 0;
    trevlo::Socket listener = trevlo::ListenLoopback(0, 4, err);
    CSocketManager slot;
    Collector got;
    slot.SetStateCallback(&Collector::OnState, &got);
    ASSERT_TRUE(slot.StartAccepting(listener.Get()));
    slot.Close();
    EXPECT_FALSE(slot.HasSocket());
    EXPECT_FALSE(slot.HasReader());
    EXPECT_TRUE(got.events.empty()) << "a stop is not reported as a failure";

    // The listening socket is not disturbed: it still takes connections.
    int err2 = 0;
    trevlo::Socket client = trevlo::ConnectLoopback(trevlo::LocalPort(listener), 2000, err2);
    EXPECT_TRUE(client.IsValid());
    trevlo::Socket accepted = trevlo::AcceptConnection(listener, err2);
    EXPECT_TRUE(accepted.IsValid());
}
