// The state road from the server to the client: a QueryServer reply for 10 NAS of generation 3.0
// with 1,000 and with 10,000 tasks each, the lists filled the way a poll cycle fills them (the
// NAS's JSON replies through the node's reader).
//
//  - server side: the request sent to the server's connection slot (the slot's reader, the reply
//    built from the nodes' ready records and sent as the handler sends it), until the last byte
//    is received; against the one-way floor, the same bytes sent by a loopback thread in answer
//    to a 20-byte request.
//  - round trip with decode: the same, received by the clients' connection and read into a
//    server list that is kept from one reply to the next (as the GUI keeps it); against the
//    floor again (the raw loopback echo of the same bytes).
//  - polling CPU: what the server spends on one poll cycle of every node while the GUI is
//    connected and idle (the NAS replies are what they were the cycle before): each list reply's
//    JSON text read into the node's lists as the worker reads it, then the GUI's QueryServer
//    answered; against parsing the same reply texts with the bare JSON parser.
//  - memory: peak RSS of a fresh process that holds those lists as the server does and has
//    answered once, against the bytes of their records.
#include "Common/IpcCommands.h"
#include "Common/Server.h"
#include "Common/ServerStateDecoder.h"
#include "Common/SocketComm.h"
#include "Common/VendorKey.h"
#include "TrevloServer/Node/NodeStateRecord.h"
#include "TrevloServer/Node/SvrNodeBase.h"
#include "TrevloServer/Protocol30/JsonReaders.h"
#include "TrevloServer/Protocol30/JsonValueRules.h"
#include "bench/BenchSupport.h"
#include "platform/Socket.h"

#include <benchmark/benchmark.h>
#include <json/json.h>
#include <wx/init.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

using trevlo::bench::FloorEnd;
using trevlo::bench::RawClient;

constexpr int kNodes = 10;
const uint32_t kVendor = ReadVendorKey();

// One NAS's task list reply for a status, as getTaskListEx sends it.
Json::Value TaskListDocument(int nas, int tasks, const char* status)
{
    Json::Value doc(Json::objectValue);
    doc["pauseAllTime"] = 0;
    Json::Value& list = doc["taskList"] = Json::Value(Json::arrayValue);
    const std::string want = status;
    for (int i = 0; i < tasks; ++i) {
        // Half downloading, a quarter completed, a quarter paused.
        const char* own = i % 2 == 0 ? "downloading" : i % 4 == 1 ? "completed" : "paused";
        bool active = i % 2 == 0;
        if (want != "all" && want != own && !(want == "active" && active) &&
            !(want == "inactive" && !active))
            continue;
        Json::Value t(Json::objectValue);
        t["id"] = 1000 + i;
        t["status"] = i % 2 == 0 ? 1 : i % 4 == 1 ? 3 : 2;
        t["ulRate"] = i * 7 % 5000;
        t["dlRate"] = i * 13 % 90000;
        t["rating"] = -1;
        t["size"] = std::to_string(734003200 + int64_t(i) * 4096);
        t["progress"] = i % 101;
        t["isPaused"] = own == std::string("paused") ? 1 : 0;
        t["queuePosition"] = std::to_string(i);
        t["name"] = "task " + std::to_string(i) + " of nas " + std::to_string(nas) +
                    " - ubuntu-24.04-desktop-amd64.iso";
        t["finishTime"] = i % 4 == 1 ? "2026-12-01 10:00" : "";
        t["user"] = "admin";
        t["type"] = i % 3 == 0 ? "http" : "bt";
        list.append(t);
    }
    return doc;
}

const std::pair<const char*, int> kLists[] = {{"all", BT_LIST_ALL},
                                              {"downloading", BT_LIST_DOWNLOADING},
                                              {"completed", BT_LIST_COMPLETED},
                                              {"active", BT_LIST_ACTIVE},
                                              {"inactive", BT_LIST_INACTIVE},
                                              {"paused", BT_LIST_PAUSED}};

std::vector<std::shared_ptr<CSvrNodeBase>> MakeNodes(int tasks)
{
    std::vector<std::shared_ptr<CSvrNodeBase>> nodes;
    std::atomic<bool> stop{false};
    for (int n = 0; n < kNodes; ++n) {
        auto node = std::make_shared<CSvrNodeBase>();
        node->SetConnectionInfo(wxString::Format("nas%d", n), "admin", "secret", 8080, 0);
        node->SetVersion("3.0");
        const auto reader = node->State().TasksForReader();
        for (const auto& [status, type] : kLists)
            ParseTaskListJson(
                reader.lock,
                Json::writeString(Json::StreamWriterBuilder(), TaskListDocument(n, tasks, status)),
                reader.cache, type, stop);
        nodes.push_back(node);
    }
    return nodes;
}

double Millis(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

IpcMessageHeader QueryServerRequest()
{
    return IpcMessageHeader{kVendor, kIpcHeaderSize - 8, IPCCMD_QUERY_SERVER, 0, 0};
}

// The server's end: a connection slot that accepts one client and answers each QueryServer as
// the server's handler does.
class ServerEnd {
public:
    explicit ServerEnd(const std::vector<std::shared_ptr<CSvrNodeBase>>& nodes) : m_nodes(nodes)
    {
        int err = 0;
        m_listener = trevlo::ListenLoopback(0, 4, err);
        m_port = trevlo::LocalPort(m_listener);
        m_slot.SetExpectedVendorKey(kVendor);
        m_slot.SetMaxMessageBytes(kIpcMaxRequestBytes);
        m_slot.SetReceiveCallback(&ServerEnd::OnRequest, this);
        // The listening socket stays ours, as the server keeps its own for its whole run.
        m_slot.SetListening(true);
        m_slot.StartAccepting(m_listener.Get());
    }
    ~ServerEnd() { m_slot.Close(); }
    uint16_t Port() const { return m_port; }

private:
    static void OnRequest(void* context, CSocketManager* slot, OwnedIpcCmd message)
    {
        auto* self = static_cast<ServerEnd*>(context);
        ServerListReply reply;
        if (BuildServerListReply(reply, kVendor, message->GetCommand(), self->m_nodes)) {
            std::vector<iovec> pieces = reply.Pieces();
            slot->SendPieces(pieces.data(), pieces.size());
        }
    }

    std::vector<std::shared_ptr<CSvrNodeBase>> m_nodes;
    trevlo::Socket m_listener;
    CSocketManager m_slot;
    uint16_t m_port = 0;
};

// The clients' connection: its reader receives the reply, which is read into a server list
// kept from one reply to the next.
class DecodingClient {
public:
    explicit DecodingClient(uint16_t port)
    {
        m_conn.SetExpectedVendorKey(kVendor);
        m_conn.SetReceiveCallback(&DecodingClient::OnReply, this);
        m_conn.Connect(wxString::Format("%u", port), SOCK_STREAM);
        m_conn.StartReader();
    }
    ~DecodingClient() { m_conn.Close(); }
    bool Ask()
    {
        IpcMessageHeader request = QueryServerRequest();
        {
            std::lock_guard lock(m_mutex);
            m_done = false;
        }
        if (m_conn.Send(&request, sizeof request) != int(sizeof request))
            return false;
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(120), [&] { return m_done; }) && m_ok;
    }

private:
    static void OnReply(void* context, CSocketManager*, OwnedIpcCmd message)
    {
        auto* self = static_cast<DecodingClient*>(context);
        bool ok =
            ReadServerList(*message, self->m_servers) == 1 && self->m_servers.GetCount() == kNodes;
        std::lock_guard lock(self->m_mutex);
        self->m_ok = ok;
        self->m_done = true;
        self->m_cv.notify_all();
    }

    CSocketManager m_conn;
    CServerArray m_servers;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false, m_ok = false;
};

double TimeOf(const std::function<bool()>& f)
{
    auto start = std::chrono::steady_clock::now();
    return f() ? Millis(std::chrono::steady_clock::now() - start) : 1e300;
}

struct Figures {
    uint64_t bytes = 0;
    double server = 1e300, decode = 1e300, floor = 1e300;
};

Figures Measure(int tasks, int runs)
{
    auto nodes = MakeNodes(tasks);
    CIPCCmd flat;
    ServerListReply list;
    if (BuildServerListReply(list, kVendor, IPCCMD_QUERY_SERVER, nodes))
        list.CopyInto(flat);
    Figures f;
    f.bytes = flat.GetUsed();
    FloorEnd floorEnd(std::vector<uint8_t>(flat.GetBuffer(), flat.GetBuffer() + flat.GetUsed()));
    RawClient floorClient(floorEnd.Port(), f.bytes);
    ServerEnd server(nodes), decodingServer(nodes);
    RawClient serverClient(server.Port(), f.bytes);
    DecodingClient decoder(decodingServer.Port());
    // The three take turns, so that a busy moment of the machine does not favour one; each
    // keeps its best run. The first answer of each is not counted: it makes the nodes' records
    // and fills the client's list.
    for (int i = 0; i <= runs; ++i) {
        double floor = TimeOf([&] { return floorClient.Ask(QueryServerRequest()); });
        double server = TimeOf([&] { return serverClient.Ask(QueryServerRequest()); });
        double decode = TimeOf([&] { return decoder.Ask(); });
        if (i == 0)
            continue;
        f.floor = std::min(f.floor, floor);
        f.server = std::min(f.server, server);
        f.decode = std::min(f.decode, decode);
    }
    return f;
}

double CpuMillis()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct PollFigures {
    double cycle = 1e300, bare = 1e300;
};

PollFigures MeasurePolling(int tasks, int runs)
{
    // The texts the NAS sends, one per node and list.
    std::vector<std::vector<std::string>> texts(kNodes);
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    for (int n = 0; n < kNodes; ++n)
        for (const auto& [status, type] : kLists)
            texts[n].push_back(Json::writeString(writer, TaskListDocument(n, tasks, status)));
    auto nodes = MakeNodes(tasks);
    std::atomic<bool> stop{false};
    auto cycle = [&] {
        for (int n = 0; n < kNodes; ++n) {
            CSvrNodeBase& node = *nodes[n];
            const auto reader = node.State().TasksForReader();
            for (size_t l = 0; l < std::size(kLists); ++l) {
                if (!ParseTaskListJson(reader.lock, texts[n][l], reader.cache, kLists[l].second,
                                       stop))
                    return false;
                if (kLists[l].second == BT_LIST_ALL) {
                    const auto caches = node.State().Locked();
                    caches.Tasks().SetBTFileInfoCount(caches.Tasks().GetBTCount(BT_LIST_ALL));
                }
            }
        }
        ServerListReply reply;
        return BuildServerListReply(reply, kVendor, IPCCMD_QUERY_SERVER, nodes);
    };
    auto bare = [&] {
        Json::CharReaderBuilder builder;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        bool ok = true;
        for (const auto& node : texts)
            for (const std::string& text : node) {
                Json::Value document;
                ok =
                    reader->parse(text.data(), text.data() + text.size(), &document, nullptr) && ok;
            }
        return ok;
    };
    auto cpu = [](auto&& f) {
        double start = CpuMillis();
        return f() ? CpuMillis() - start : 1e300;
    };
    PollFigures f;
    // The first cycle finds the lists as MakeNodes left them; from then on the NAS is idle.
    cycle();
    for (int i = 0; i < runs; ++i) {
        f.bare = std::min(f.bare, cpu(bare));
        f.cycle = std::min(f.cycle, cpu(cycle));
    }
    return f;
}

uint64_t StatusValue(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stoull(line.substr(std::strlen(key))) * 1024;
    return 0;
}

// The memory figure comes from a fresh process of this program (--memory-child TASKS) that
// loads the lists as the server does and answers once: RSS before loading, the reply's record
// bytes, and the peak RSS.
int MemoryChild(int tasks)
{
    uint64_t before = StatusValue("VmRSS:");
    auto nodes = MakeNodes(tasks);
    ServerListReply reply;
    if (!BuildServerListReply(reply, kVendor, IPCCMD_QUERY_SERVER, nodes))
        return 1;
    std::printf("%llu %llu %llu\n", static_cast<unsigned long long>(before),
                static_cast<unsigned long long>(reply.Size()),
                static_cast<unsigned long long>(StatusValue("VmHWM:")));
    return 0;
}

bool MeasureMemory(int tasks, uint64_t& before, uint64_t& recordBytes, uint64_t& peak)
{
    const std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
    const std::string count = std::to_string(tasks);
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    // A benchmark ended from outside takes the child with it: it is killed when this process
    // ends, also when this one ended before the child could ask for that.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(1);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execl(self.c_str(), self.c_str(), "--memory-child", count.c_str(), nullptr);
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return false;
    }
    FILE* child = fdopen(fds[0], "r");
    unsigned long long b = 0, r = 0, p = 0;
    bool ok = child && std::fscanf(child, "%llu %llu %llu", &b, &r, &p) == 3;
    if (child)
        std::fclose(child);
    else
        close(fds[0]);
    int status = 0;
    ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    before = b;
    recordBytes = r;
    peak = p;
    return ok;
}

void BM_ServerListBuild(benchmark::State& state)
{
    auto nodes = MakeNodes(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ServerListReply reply;
        benchmark::DoNotOptimize(BuildServerListReply(reply, kVendor, 4, nodes));
    }
}
BENCHMARK(BM_ServerListBuild)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ServerListDecode(benchmark::State& state)
{
    auto nodes = MakeNodes(static_cast<int>(state.range(0)));
    CIPCCmd reply;
    ServerListReply list;
    if (BuildServerListReply(list, kVendor, 4, nodes))
        list.CopyInto(reply);
    // The GUI keeps its list from one reply to the next: the first decode fills it.
    CServerArray servers;
    ReadServerList(reply, servers);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadServerList(reply, servers));
    state.SetBytesProcessed(int64_t(state.iterations()) * reply.GetUsed());
}
BENCHMARK(BM_ServerListDecode)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    wxInitializer wx;
    trevlo::IgnoreSigpipe();
    if (argc == 3 && std::string(argv[1]) == "--memory-child")
        return MemoryChild(std::atoi(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    constexpr double kMiB = 1024.0 * 1024.0;
    double worstServer = 0, worstDecode = 0, worstPoll = 0;
    for (int tasks : {1000, 10000}) {
        uint64_t before = 0, recordBytes = 0, peak = 0;
        bool memory = MeasureMemory(tasks, before, recordBytes, peak);
        Figures f = Measure(tasks, tasks > 1000 ? 5 : 20);
        std::printf("%d NAS x %d tasks of 3.0, reply %.1f MiB: one-way floor %.2f ms\n", kNodes,
                    tasks, f.bytes / kMiB, f.floor);
        std::printf("  server side (request to last byte)  %8.2f ms = %5.2fx the floor\n", f.server,
                    f.server / f.floor);
        std::printf("  round trip with the client decode    %8.2f ms = %5.2fx the raw echo\n",
                    f.decode, f.decode / f.floor);
        if (memory)
            std::printf("  server memory: peak RSS %.1f MiB (%.1f MiB before loading) for %.1f "
                        "MiB of records: %.2fx the records (goal: at most 2x + 30 MB = %.1f MiB)\n",
                        peak / kMiB, before / kMiB, recordBytes / kMiB,
                        double(peak) / double(recordBytes),
                        (2.0 * double(recordBytes) + 30e6) / kMiB);
        PollFigures poll = MeasurePolling(tasks, tasks > 1000 ? 3 : 10);
        std::printf(
            "  polling CPU, GUI connected and idle: %.1f ms a cycle of every node; the bare "
            "JSON parser reads the same replies in %.1f ms: %.2fx\n",
            poll.cycle, poll.bare, poll.cycle / poll.bare);
        worstPoll = std::max(worstPoll, poll.cycle / poll.bare);
        worstServer = std::max(worstServer, f.server / f.floor);
        worstDecode = std::max(worstDecode, f.decode / f.floor);
    }
    std::printf("QueryServer: server side %.2fx the one-way floor, round trip with decode %.2fx "
                "the raw echo, polling CPU %.2fx the bare parser (worst of both sizes)\n",
                worstServer, worstDecode, worstPoll);
    return 0;
}
