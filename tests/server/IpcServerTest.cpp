#include "TrevloServer/Service/IpcServer.h"
#include "Common/IpcArg.h"
#include "Common/VendorKey.h"
#include "platform/MessageLoop.h"
#include "platform/Socket.h"
#include "tests/support/IpcTestClient.h"
#include "tests/support/LoopbackClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

using namespace trevlo::test;

namespace {

// A free port with nine free ports after it, as far as a quick look can tell.
uint32_t FreePortRange()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        int err = 0;
        trevlo::Socket probe = trevlo::ListenLoopback(0, 1, err);
        uint32_t base = trevlo::LocalPort(probe);
        probe.Close();
        if (base == 0 || base > 65000)
            continue;
        bool allFree = true;
        for (uint32_t p = base; p < base + 10 && allFree; ++p) {
            trevlo::Socket s = trevlo::ListenLoopback(static_cast<uint16_t>(p), 1, err);
            allFree = s.IsValid();
        }
        if (allFree)
            return base;
    }
    return 0;
}

// One round trip over a plain socket, as a raw client does it: connect, send a request, read the
// reply's header and body. Empty when it worked, otherwise what went wrong (a reset shows here).
struct RawClient {
    trevlo::Socket socket;

    std::string Connect(uint32_t port)
    {
        int err = 0;
        socket = trevlo::ConnectLoopback(static_cast<uint16_t>(port), 5000, err);
        return socket.IsValid() ? "" : std::string("connect: ") + std::strerror(err);
    }
    std::string RoundTrip(uint32_t command = 4)
    {
        auto request = MakeRequest(command);
        if (!trevlo::SendAll(socket.Get(), request->GetBuffer(), request->GetUsed()))
            return std::string("send: ") + std::strerror(errno);
        IpcMessageHeader header{};
        errno = 0;
        if (!trevlo::RecvAll(socket.Get(), &header, sizeof header, 10000))
            return std::string("no reply: ") + (errno ? std::strerror(errno) : "closed or late");
        std::vector<uint8_t> body(header.dwArgBytes);
        if (!body.empty() && !trevlo::RecvAll(socket.Get(), body.data(), body.size(), 10000))
            return "reply cut short";
        return header.dwCommand == command ? "" : "reply to another command";
    }
    std::string ConnectAndRoundTrip(uint32_t port)
    {
        std::string fault = Connect(port);
        return fault.empty() ? RoundTrip() : fault;
    }
};

// The server as its owner drives it: connection events handled on a loop thread; every request
// answered on its slot's thread, command 99 only once the test lets it go.
struct ServerFixture : ::testing::Test {
    trevlo::MessageLoop loop;
    CTrevloIpcServer server;
    std::thread loopThread;
    std::atomic<int> accepted{0};
    std::atomic<int> lost{0};
    uint32_t port = 0;
    std::promise<void> slowGate;
    std::shared_future<void> slowGo = slowGate.get_future().share();
    std::promise<void> loopGate;
    bool loopHeld = false;

    static int OnEvent(void* ctx, CSocketManager* slot, int event)
    {
        auto* self = static_cast<ServerFixture*>(ctx);
        self->loop.Post([self, slot, event] {
            self->server.HandleConnectionEvent(event, slot);
            (event == SOCKEVT_ACCEPTED ? self->accepted : self->lost)++;
        });
        return 0;
    }
    static void OnReceive(void* ctx, CSocketManager* slot, OwnedIpcCmd message)
    {
        auto* self = static_cast<ServerFixture*>(ctx);
        if (message->GetCommand() == 99)
            self->slowGo.wait_for(std::chrono::seconds(30));
        CIPCCmd reply;
        const IpcArg result[] = {IpcArg::U(IPCKEY_RESULT, 0)};
        WriteIpcReply(reply, ReadVendorKey(), message->GetCommand(), result);
        self->server.Send(slot, reply.GetBuffer(), reply.GetUsed());
    }

    // Base 0 listens on a port the system picks.
    void StartServer(uint32_t base = 0)
    {
        server.SetConnectionCallback(&OnEvent, this);
        server.SetReceiveCallback(&OnReceive, this);
        server.Start(base, ReadVendorKey());
        ASSERT_TRUE(server.Listen(port));
        ASSERT_NE(port, 0u);
        loopThread = std::thread([this] { loop.Run(); });
    }
    void ReleaseSlowCommands()
    {
        try {
            slowGate.set_value();
        } catch (const std::future_error&) {
        }
    }
    // Keeps the owner's loop busy, so that a slot that accepted cannot hand the listening role on
    // until ReleaseLoop: the moment in which clients used to be reset or refused.
    void HoldLoop()
    {
        auto go = loopGate.get_future().share();
        loop.Post([go] { go.wait(); });
        loopHeld = true;
    }
    void ReleaseLoop()
    {
        if (loopHeld)
            loopGate.set_value();
        loopHeld = false;
    }
    // Slots are opened and closed only on the owner's thread, as in the program.
    void TearDown() override
    {
        ReleaseSlowCommands();
        ReleaseLoop();
        if (loopThread.joinable()) {
            loop.Post([this] {
                server.Stop();
                loop.Quit();
            });
            loopThread.join();
        }
    }
    template <typename Pred> bool WaitFor(Pred pred, int ms = 10000)
    {
        for (int i = 0; i < ms / 10; ++i) {
            if (pred())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return pred();
    }
    // Runs f on the owner's thread, where the listening bookkeeping lives, and returns its result.
    template <typename F> auto OnLoop(F f)
    {
        std::promise<decltype(f())> result;
        loop.Post([&] { result.set_value(f()); });
        return result.get_future().get();
    }
    bool PortIsFree() const
    {
        int err = 0;
        return trevlo::ListenLoopback(static_cast<uint16_t>(port), 1, err).IsValid();
    }
};

} // namespace

TEST(IpcServer, TakesTheFirstFreePortOfTen)
{
    uint32_t base = FreePortRange();
    ASSERT_NE(base, 0u);
    int err = 0;
    trevlo::Socket a = trevlo::ListenLoopback(static_cast<uint16_t>(base), 1, err);
    trevlo::Socket b = trevlo::ListenLoopback(static_cast<uint16_t>(base + 1), 1, err);
    ASSERT_TRUE(a.IsValid() && b.IsValid());
    CTrevloIpcServer server;
    server.Start(base, ReadVendorKey());
    uint32_t port = 0;
    ASSERT_TRUE(server.Listen(port));
    EXPECT_EQ(port, base + 2);
    server.Stop();
}

TEST(IpcServer, FailsWhenAllTenPortsAreTaken)
{
    uint32_t base = FreePortRange();
    ASSERT_NE(base, 0u);
    std::vector<trevlo::Socket> taken;
    for (uint32_t p = base; p < base + 10; ++p) {
        int err = 0;
        taken.push_back(trevlo::ListenLoopback(static_cast<uint16_t>(p), 1, err));
        ASSERT_TRUE(taken.back().IsValid());
    }
    CTrevloIpcServer server;
    server.Start(base, ReadVendorKey());
    uint32_t port = 0;
    EXPECT_FALSE(server.Listen(port));
    EXPECT_EQ(server.GetPort(), base + 10);
}

TEST_F(ServerFixture, TenClientsAreServedSideBySideAndAFreedSlotIsReused)
{
    StartServer();
    std::vector<std::unique_ptr<IpcTestClient>> clients;
    for (int i = 0; i < 10; ++i) {
        clients.push_back(std::make_unique<IpcTestClient>());
        ASSERT_TRUE(clients.back()->Connect(port)) << "client " << i;
    }
    ASSERT_TRUE(WaitFor([&] { return accepted == 10; }));

    // A command that does not end on one connection does not hold up the others: all nine are
    // answered while it still runs.
    ASSERT_TRUE(clients[0]->Send(*MakeRequest(99)));
    for (int i = 1; i < 10; ++i) {
        ASSERT_TRUE(clients[i]->Send(*MakeRequest(4)));
        auto reply = clients[i]->WaitReply();
        ASSERT_NE(reply, nullptr) << "client " << i;
        EXPECT_EQ(reply->GetCommand(), 4u);
    }
    EXPECT_EQ(clients[0]->WaitReply(0), nullptr) << "the slow command was not held";
    ReleaseSlowCommands();
    auto slow = clients[0]->WaitReply();
    ASSERT_NE(slow, nullptr);
    EXPECT_EQ(slow->GetCommand(), 99u);

    // One leaves; its slot takes the next client.
    clients[3].reset();
    ASSERT_TRUE(WaitFor([&] { return lost == 1; }));
    IpcTestClient next;
    ASSERT_TRUE(next.Connect(port));
    ASSERT_TRUE(next.Send(*MakeRequest(4)));
    EXPECT_NE(next.WaitReply(), nullptr);
    EXPECT_TRUE(server.GetSlot(3)->HasSocket()) << "slots are reused in index order";
}

TEST_F(ServerFixture, ClientsConnectingAllAtOnceAreAllServed)
{
    StartServer();
    // Ten clients start together, again and again (the GUI and the browser helper starting at
    // the same moment is the common case): none may be refused or reset.
    for (int round = 0; round < 5; ++round) {
        std::vector<RawClient> clients(10);
        std::vector<std::string> faults(clients.size());
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (size_t i = 0; i < clients.size(); ++i)
            threads.emplace_back([&, i] {
                while (!go)
                    std::this_thread::yield();
                faults[i] = clients[i].ConnectAndRoundTrip(port);
            });
        go = true;
        for (auto& t : threads)
            t.join();
        for (size_t i = 0; i < faults.size(); ++i)
            EXPECT_EQ(faults[i], "") << "round " << round << ", client " << i;
        clients.clear();
        ASSERT_TRUE(WaitFor([&] { return lost == 10 * (round + 1); }));
    }
}

TEST_F(ServerFixture, AClientArrivingWhileAnotherIsTakenUpWaitsAndIsServed)
{
    StartServer();
    HoldLoop();
    RawClient first, second;
    ASSERT_EQ(first.Connect(port), "");
    ASSERT_TRUE(WaitFor([&] { return server.GetSlot(0)->HasSocket(); }));

    // The first slot has its client; the next one cannot listen before the loop is free again.
    // The port is still held and a client arriving now waits in its backlog.
    EXPECT_FALSE(PortIsFree()) << "another program could take the port now";
    ASSERT_EQ(second.Connect(port), "");
    ReleaseLoop();
    EXPECT_EQ(second.RoundTrip(), "");
    EXPECT_EQ(first.RoundTrip(), "");
    EXPECT_EQ(server.GetPort(), port);
}

TEST_F(ServerFixture, AnEleventhClientIsClosedAtOnceUntilASlotIsFree)
{
    StartServer();
    std::vector<RawClient> clients(10);
    for (size_t i = 0; i < clients.size(); ++i)
        ASSERT_EQ(clients[i].ConnectAndRoundTrip(port), "") << "client " << i;
    ASSERT_TRUE(WaitFor([&] { return accepted == 10; }));

    // The eleventh learns at once that it is not served: a clean end of stream, never a client
    // left waiting in the backlog, and the ten keep being served.
    for (int attempt = 0; attempt < 3; ++attempt) {
        RawClient eleventh;
        ASSERT_EQ(eleventh.Connect(port), "");
        char byte = 0;
        ASSERT_EQ(trevlo::WaitReadable(eleventh.socket.Get(), 10000), trevlo::WaitResult::Ready)
            << "left waiting";
        errno = 0;
        EXPECT_EQ(recv(eleventh.socket.Get(), &byte, 1, 0), 0) << std::strerror(errno);
    }
    EXPECT_EQ(clients[9].RoundTrip(), "");
    EXPECT_TRUE(OnLoop([&] { return server.IsTurningAway(); }));

    // One leaves: the next client has its slot.
    clients[5] = RawClient();
    ASSERT_TRUE(WaitFor([&] { return lost == 1; }));
    RawClient next;
    EXPECT_EQ(next.ConnectAndRoundTrip(port), "");
    EXPECT_TRUE(server.GetSlot(5)->HasSocket());
    EXPECT_TRUE(WaitFor([&] { return accepted == 11; }));
}

TEST_F(ServerFixture, NoOtherProgramCanTakeThePortWhileClientsComeAndGo)
{
    StartServer();
    std::atomic<bool> stop{false};
    std::atomic<int> taken{0};
    std::thread grabber([&] {
        while (!stop)
            taken += PortIsFree();
    });
    for (int i = 0; i < 30; ++i) {
        RawClient c;
        EXPECT_EQ(c.ConnectAndRoundTrip(port), "") << "client " << i;
    }
    stop = true;
    grabber.join();
    EXPECT_EQ(taken, 0);
    EXPECT_EQ(server.GetPort(), port);
}

TEST_F(ServerFixture, ForeignBytesCloseOnlyThatConnection)
{
    StartServer();
    IpcTestClient good, bad;
    ASSERT_TRUE(good.Connect(port));
    ASSERT_TRUE(bad.Connect(port));

    auto wrongKey = MakeRequest(4, {}, 0x11223344);
    ASSERT_TRUE(bad.Send(*wrongKey));
    EXPECT_TRUE(bad.WaitLost());
    EXPECT_EQ(bad.WaitReply(200), nullptr);

    ASSERT_TRUE(good.Send(*MakeRequest(4)));
    EXPECT_NE(good.WaitReply(), nullptr);
}

TEST_F(ServerFixture, OversizedRequestIsRefused)
{
    StartServer();
    IpcTestClient c;
    ASSERT_TRUE(c.Connect(port));
    // A header that announces 4 GiB: the server must not wait for or allocate it.
    uint32_t header[5] = {ReadVendorKey(), 0xFFFFFFFF, 4, 1, 0xFFFFFFFF - 12};
    ASSERT_TRUE(c.SendRaw(header, sizeof header));
    EXPECT_TRUE(c.WaitLost());
}
