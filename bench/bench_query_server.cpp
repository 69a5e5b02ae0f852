// A QueryServer reply for 10 NAS with 1,000 tasks each: built by the server, sent over loopback
// TCP, received and decoded by a client — against a raw loopback echo of the same bytes.
#include "bench/BenchSupport.h"
#include "Common/Server.h"
#include "Common/ServerStateDecoder.h"
#include "Common/VendorKey.h"
#include "TrevloServer/Service/NodeStateRecord.h"
#include "platform/Socket.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <cstdio>
#include <cstring>
#include <thread>

namespace {

constexpr int kNodes = 10;
constexpr int kTasks = 1000;

std::vector<std::shared_ptr<CSvrNodeBase>> MakeNodes()
{
    std::vector<std::shared_ptr<CSvrNodeBase>> nodes;
    for (int n = 0; n < kNodes; ++n) {
        auto node = std::make_shared<CSvrNodeBase>();
        node->SetConnectionInfo(wxString::Format("nas%d", n), "admin", "secret", 8080, 0);
        node->SetVersion("2.0");
        node->m_TaskInfoArray.SetAllBTCount(kTasks);
        for (int i = 0; i < kTasks; ++i) {
            tagBTTaskInfo* t = node->m_TaskInfoArray.GetBTTask(i, BT_LIST_ALL);
            SetRecordText(t->Name, wxString::Format("task %d of nas %d.iso", i, n));
        }
        nodes.push_back(node);
    }
    return nodes;
}

// A connected loopback pair.
struct Loopback {
    trevlo::Socket client, server;
    Loopback()
    {
        int err = 0;
        trevlo::Socket listener = trevlo::ListenLoopback(0, 1, err);
        client = trevlo::ConnectLoopback(trevlo::LocalPort(listener), 5000, err);
        server = trevlo::AcceptConnection(listener, err);
    }
};

// Sends the bytes from one end and receives them whole at the other.
void Transfer(Loopback& link, const uint8_t* bytes, size_t size, std::vector<uint8_t>& into)
{
    into.resize(size);
    std::thread sender([&] { trevlo::SendAll(link.server.Get(), bytes, size); });
    trevlo::RecvAll(link.client.Get(), into.data(), size, 30000);
    sender.join();
}

bool RoundTrip(Loopback& link, const std::vector<std::shared_ptr<CSvrNodeBase>>& nodes)
{
    CIPCCmd reply;
    if (!WriteServerListReply(reply, ReadVendorKey(), 4, nodes))
        return false;
    std::vector<uint8_t> received;
    Transfer(link, reply.GetBuffer(), reply.GetUsed(), received);
    IpcMessageHeader header;
    std::memcpy(&header, received.data(), sizeof header);
    CIPCCmd message;
    message.Allocate(static_cast<uint32_t>(received.size()));
    message.LoadHeader(header);
    uint32_t room = 0;
    uint8_t* area = message.ReceiveArea(room);
    std::memcpy(area, received.data() + sizeof header, room);
    message.CommitReceived(room);
    CServerArray servers;
    return ReadServerList(message, servers) == 1 && servers.GetCount() == kNodes;
}

void BM_QueryServerRoundTrip(benchmark::State& state)
{
    auto nodes = MakeNodes();
    Loopback link;
    for (auto _ : state) {
        if (!RoundTrip(link, nodes))
            state.SkipWithError("round trip failed");
    }
}
BENCHMARK(BM_QueryServerRoundTrip)->Unit(benchmark::kMillisecond);

void BM_RawLoopbackEcho(benchmark::State& state)
{
    auto nodes = MakeNodes();
    CIPCCmd reply;
    WriteServerListReply(reply, ReadVendorKey(), 4, nodes);
    Loopback link;
    std::vector<uint8_t> received;
    for (auto _ : state)
        Transfer(link, reply.GetBuffer(), reply.GetUsed(), received);
    state.SetBytesProcessed(int64_t(state.iterations()) * reply.GetUsed());
}
BENCHMARK(BM_RawLoopbackEcho)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    wxInitializer wx;
    trevlo::bench::RunRegisteredBenchmarks(argc, argv);

    // The ratio of one run measured here, both sides in the same conditions.
    auto nodes = MakeNodes();
    CIPCCmd reply;
    WriteServerListReply(reply, ReadVendorKey(), 4, nodes);
    Loopback link;
    std::vector<uint8_t> received;
    double full = trevlo::bench::MillisPerRun([&] { RoundTrip(link, nodes); }, 10);
    double raw = trevlo::bench::MillisPerRun(
        [&] { Transfer(link, reply.GetBuffer(), reply.GetUsed(), received); }, 10);
    std::printf("QueryServer for %d NAS x %d tasks (%u bytes): %.2f ms, raw loopback echo "
                "%.2f ms, ratio %.2f\n",
                kNodes, kTasks, reply.GetUsed(), full, raw, raw > 0 ? full / raw : 0.0);
    return 0;
}
