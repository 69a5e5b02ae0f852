#include "TrevloServer/Service/IpcReply.h"
#include "TrevloServer/Service/IpcServer.h"
#include "Common/VendorKey.h"
#include "platform/MessageLoop.h"
#include "platform/Socket.h"
#include "tests/support/IpcTestClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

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

// The server as its owner drives it: connection events handled on a loop thread; every request
// answered on its slot's thread, command 99 only after a pause.
struct ServerFixture : ::testing::Test {
    trevlo::MessageLoop loop;
    CTrevloIpcServer server;
    std::thread loopThread;
    std::atomic<int> accepted{0};
    std::atomic<int> lost{0};
    uint32_t port = 0;

    static int OnEvent(void* ctx, CSocketManager* slot, int event)
    {
        auto* self = static_cast<ServerFixture*>(ctx);
        self->loop.Post([self, slot, event] {
            self->server.HandleConnectionEvent(event, slot);
            (event == SOCKEVT_ACCEPTED ? self->accepted : self->lost)++;
        });
        return 0;
    }
    static void OnReceive(void* ctx, CSocketManager* slot, CIPCCmd* message)
    {
        auto* self = static_cast<ServerFixture*>(ctx);
        self->server.TakeMessage(slot, message);
        if (message->GetCommand() == 99)
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        CIPCCmd reply;
        BuildResultReply(reply, ReadVendorKey(), message->GetCommand(), 0);
        self->server.Send(slot, reply.GetBuffer(), reply.GetUsed());
        DeleteIpcCmd(message);
    }

    void StartServer(uint32_t base)
    {
        server.SetConnectionCallback(&OnEvent, this);
        server.SetReceiveCallback(&OnReceive, this);
        server.Start(base, ReadVendorKey());
        ASSERT_TRUE(server.Listen(port));
        loopThread = std::thread([this] { loop.Run(); });
    }
    // Slots are opened and closed only on the owner's thread, as in the program.
    void TearDown() override
    {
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
    // Between an accept and the next listen nobody listens: clients try again, as the GUI does.
    bool ConnectServed(IpcTestClient& c) { return c.ConnectServed(port); }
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

TEST_F(ServerFixture, TenClientsAtOnceTheEleventhWaitsForAFreeSlot)
{
    uint32_t base = FreePortRange();
    ASSERT_NE(base, 0u);
    StartServer(base);

    std::vector<std::unique_ptr<IpcTestClient>> clients;
    for (int i = 0; i < 10; ++i) {
        clients.push_back(std::make_unique<IpcTestClient>());
        ASSERT_TRUE(ConnectServed(*clients.back())) << "client " << i;
    }
    ASSERT_TRUE(WaitFor([&] { return accepted == 10; }));

    // A slow command on one connection does not hold up the others.
    ASSERT_TRUE(clients[0]->Send(*MakeRequest(99)));
    auto start = std::chrono::steady_clock::now();
    for (int i = 1; i < 10; ++i) {
        ASSERT_TRUE(clients[i]->Send(*MakeRequest(4)));
        auto reply = clients[i]->WaitReply();
        ASSERT_NE(reply, nullptr) << "client " << i;
        EXPECT_EQ(reply->GetCommand(), 4u);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1400));
    EXPECT_NE(clients[0]->WaitReply(), nullptr);

    // All ten slots in use: nobody listens.
    IpcTestClient eleventh;
    EXPECT_FALSE(eleventh.Connect(port));
    EXPECT_EQ(OnLoop([&] { return server.GetListenSlot(); }), nullptr);

    // One leaves; its slot listens again and the eleventh gets in.
    clients[3].reset();
    ASSERT_TRUE(WaitFor([&] { return lost == 1; }));
    ASSERT_TRUE(ConnectServed(eleventh));
    ASSERT_TRUE(eleventh.Send(*MakeRequest(4)));
    EXPECT_NE(eleventh.WaitReply(), nullptr);
    EXPECT_EQ(server.GetSlot(3)->HasSocket(), true) << "slots are reused in index order";
}

TEST_F(ServerFixture, ForeignBytesCloseOnlyThatConnection)
{
    uint32_t base = FreePortRange();
    ASSERT_NE(base, 0u);
    StartServer(base);
    IpcTestClient good, bad;
    ASSERT_TRUE(ConnectServed(good));
    ASSERT_TRUE(ConnectServed(bad));

    auto wrongKey = MakeRequest(4, {}, 0x11223344);
    ASSERT_TRUE(bad.Send(*wrongKey));
    EXPECT_TRUE(bad.WaitLost());
    EXPECT_EQ(bad.WaitReply(200), nullptr);

    ASSERT_TRUE(good.Send(*MakeRequest(4)));
    EXPECT_NE(good.WaitReply(), nullptr);
}

TEST_F(ServerFixture, OversizedRequestIsRefused)
{
    uint32_t base = FreePortRange();
    ASSERT_NE(base, 0u);
    StartServer(base);
    IpcTestClient c;
    ASSERT_TRUE(ConnectServed(c));
    // A header that announces 4 GiB: the server must not wait for or allocate it.
    uint32_t header[5] = {ReadVendorKey(), 0xFFFFFFFF, 4, 1, 0xFFFFFFFF - 12};
    ASSERT_TRUE(c.SendRaw(header, sizeof header));
    EXPECT_TRUE(c.WaitLost());
}
