// Round trips through the IPC server's connection slots: one client alone, and ten clients at
// once (each on its own slot and reader thread) while an eleventh request is held on one more
// slot — against a raw loopback echo of the same bytes.
#include "Common/IPCClient.h"
#include "Common/IpcArg.h"
#include "Common/VendorKey.h"
#include "TrevloServer/Service/IpcServer.h"
#include "bench/BenchSupport.h"
#include "platform/MessageLoop.h"
#include "platform/Socket.h"
#include "tests/support/LoopbackClient.h"

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <wx/init.h>

#include <atomic>
#include <barrier>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kQuery = 4;
constexpr uint32_t kHeld = 99;

// The server as its program drives it: connection events on a loop thread, each request answered
// on its slot's reader thread; a held request waits until the server ends.
class Server {
public:
    Server()
    {
        m_server.SetConnectionCallback(&Server::OnEvent, this);
        m_server.SetReceiveCallback(&Server::OnReceive, this);
        m_server.Start(0, ReadVendorKey());
        m_server.Listen(m_port);
        m_loopThread = std::thread([this] { m_loop.Run(); });
    }
    ~Server()
    {
        m_release.set_value();
        m_loop.Post([this] {
            m_server.Stop();
            m_loop.Quit();
        });
        m_loopThread.join();
    }
    uint32_t Port() const { return m_port; }

private:
    static int OnEvent(void* ctx, CSocketManager* slot, int event)
    {
        auto* self = static_cast<Server*>(ctx);
        self->m_loop.Post(
            [self, slot, event] { self->m_server.HandleConnectionEvent(event, slot); });
        return 0;
    }
    static void OnReceive(void* ctx, CSocketManager* slot, OwnedIpcCmd message)
    {
        auto* self = static_cast<Server*>(ctx);
        if (message->GetCommand() == kHeld)
            self->m_released.wait();
        CIPCCmd reply;
        const IpcArg result[] = {IpcArg::U(IPCKEY_RESULT, 0)};
        WriteIpcReply(reply, ReadVendorKey(), message->GetCommand(), result);
        self->m_server.Send(slot, reply.GetBuffer(), reply.GetUsed());
    }

    trevlo::MessageLoop m_loop;
    CTrevloIpcServer m_server;
    std::promise<void> m_release;
    std::shared_future<void> m_released = m_release.get_future().share();
    std::thread m_loopThread;
    uint32_t m_port = 0;
};

std::unique_ptr<CIPCCmd> Request(uint32_t command)
{
    auto request = std::make_unique<CIPCCmd>();
    request->Allocate(kIpcHeaderSize);
    request->Begin(ReadVendorKey());
    request->SetCommand(command);
    return request;
}

// A blocking client: one request out, its whole reply in.
struct Client {
    trevlo::Socket socket;
    std::unique_ptr<CIPCCmd> request;

    Client(uint32_t port, uint32_t command) : request(Request(command))
    {
        int err = 0;
        socket = trevlo::ConnectLoopback(static_cast<uint16_t>(port), 5000, err);
    }
    bool Send() { return trevlo::SendAll(socket.Get(), request->GetBuffer(), request->GetUsed()); }
    bool RoundTrip()
    {
        if (!Send())
            return false;
        IpcMessageHeader header{};
        if (!trevlo::RecvAll(socket.Get(), &header, sizeof header, 30000))
            return false;
        // One buffer for every reply, as a client that keeps its connection reads them.
        body.resize(header.dwArgBytes);
        return body.empty() || trevlo::RecvAll(socket.Get(), body.data(), body.size(), 30000);
    }
    std::vector<uint8_t> body;
};

// A connected loopback pair whose far end echoes every byte on a thread of its own.
class Echo {
public:
    Echo()
    {
        int err = 0;
        trevlo::Socket listener = trevlo::ListenLoopback(0, 1, err);
        m_client = trevlo::ConnectLoopback(trevlo::LocalPort(listener), 5000, err);
        m_server = trevlo::AcceptConnection(listener, err);
        m_thread = std::thread([this] {
            uint8_t buf[4096];
            for (ssize_t n; (n = trevlo::RecvSome(m_server.Get(), buf, sizeof buf)) > 0;)
                if (!trevlo::SendAll(m_server.Get(), buf, static_cast<size_t>(n)))
                    return;
        });
    }
    ~Echo()
    {
        ::shutdown(m_client.Get(), SHUT_RDWR);
        m_thread.join();
    }
    // Sends the bytes and waits for them back.
    bool RoundTrip(const uint8_t* bytes, size_t size, std::vector<uint8_t>& back)
    {
        back.resize(size);
        return trevlo::SendAll(m_client.Get(), bytes, size) &&
               trevlo::RecvAll(m_client.Get(), back.data(), size, 30000);
    }

private:
    trevlo::Socket m_client, m_server;
    std::thread m_thread;
};

// Clients that each make one round trip per run, all at once, each on a thread of its own that
// lives as long as the clients (starting threads would otherwise be most of what is measured).
class Clients {
public:
    Clients(uint32_t port, int count) : m_start(count + 1), m_done(count + 1)
    {
        for (int i = 0; i < count; ++i)
            m_clients.push_back(std::make_unique<Client>(port, kQuery));
        for (auto& c : m_clients)
            m_threads.emplace_back([this, client = c.get()] {
                while (true) {
                    m_start.arrive_and_wait();
                    if (m_stop)
                        return;
                    m_failed += !client->RoundTrip();
                    m_done.arrive_and_wait();
                }
            });
    }
    ~Clients()
    {
        m_stop = true;
        m_start.arrive_and_wait();
        for (auto& t : m_threads)
            t.join();
    }
    bool Run()
    {
        m_failed = 0;
        m_start.arrive_and_wait();
        m_done.arrive_and_wait();
        return m_failed == 0;
    }

private:
    std::vector<std::unique_ptr<Client>> m_clients;
    std::barrier<> m_start, m_done;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_failed{0};
    std::vector<std::thread> m_threads;
};

void BM_IpcServerRoundTrip(benchmark::State& state)
{
    Server server;
    Client client(server.Port(), kQuery);
    for (auto _ : state)
        if (!client.RoundTrip())
            state.SkipWithError("round trip failed");
}
BENCHMARK(BM_IpcServerRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_IpcServerClientsAtOnce(benchmark::State& state)
{
    Server server;
    Clients clients(server.Port(), static_cast<int>(state.range(0)));
    clients.Run(); // every client taken up by its slot first
    for (auto _ : state)
        if (!clients.Run())
            state.SkipWithError("round trip failed");
}
BENCHMARK(BM_IpcServerClientsAtOnce)
    ->Arg(1)
    ->Arg(2)
    ->Arg(5)
    ->Arg(10)
    ->Unit(benchmark::kMicrosecond);

void BM_IpcServerNineClientsBesideAHeldRequest(benchmark::State& state)
{
    Server server;
    Client held(server.Port(), kHeld);
    held.Send();
    Clients nine(server.Port(), 9);
    nine.Run();
    for (auto _ : state)
        if (!nine.Run())
            state.SkipWithError("round trip failed");
}
BENCHMARK(BM_IpcServerNineClientsBesideAHeldRequest)->Unit(benchmark::kMicrosecond);

void BM_RawLoopbackEcho(benchmark::State& state)
{
    auto request = Request(kQuery);
    Echo echo;
    std::vector<uint8_t> back;
    for (auto _ : state)
        if (!echo.RoundTrip(request->GetBuffer(), request->GetUsed(), back))
            state.SkipWithError("echo failed");
}
BENCHMARK(BM_RawLoopbackEcho)->Unit(benchmark::kMicrosecond);

double MicrosPerRun(const std::function<void()>& f, int runs)
{
    return 1000 * trevlo::bench::MillisPerRun(f, runs);
}

} // namespace

int main(int argc, char** argv)
{
    wxInitializer wx;
    trevlo::bench::RunRegisteredBenchmarks(argc, argv);

    // The ratios of one run measured here, every side in the same conditions.
    constexpr int kRuns = 2000;
    auto request = Request(kQuery);
    Echo echo;
    std::vector<uint8_t> back;
    const double raw = MicrosPerRun(
        [&] { echo.RoundTrip(request->GetBuffer(), request->GetUsed(), back); }, kRuns);
    double served = 0, tenAtOnce = 0;
    {
        Server server;
        Client one(server.Port(), kQuery);
        served = MicrosPerRun([&] { one.RoundTrip(); }, kRuns);
    }
    {
        Server server;
        Clients ten(server.Port(), 10);
        ten.Run();
        tenAtOnce = MicrosPerRun([&] { ten.Run(); }, kRuns / 10);
    }
    std::printf("IPC round trip %.1f us, raw loopback echo %.1f us, ratio %.2f; ten clients at "
                "once %.1f us per round (%.2f x one round trip)\n",
                served, raw, raw > 0 ? served / raw : 0.0, tenAtOnce,
                served > 0 ? tenAtOnce / served : 0.0);
    return 0;
}
