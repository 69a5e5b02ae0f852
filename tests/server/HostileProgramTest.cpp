// Hostile clients and misbehaving NAS devices against the real server program: whatever they do,
// the program keeps serving, answers every well-formed request exactly once, never crashes or
// hangs, and a kill at any moment leaves a whole NAS list behind.
#include "Common/IpcCommands.h"
#include "Common/Server.h"
#include "Common/ServerStateDecoder.h"
#include "Common/SocketComm.h"
#include "Common/VendorKey.h"
#include "platform/SettingsFile.h"
#include "platform/Socket.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/LegacyTaskLists.h"
#include "tests/fakenas/LegacyTaskOptions.h"
#include "tests/fakenas/NasOfGeneration.h"
#include "tests/fakenas/Protocol30Service.h"
#include "tests/server/RawIpcClient.h"
#include "tests/support/IpcTestClient.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace trevlo::test;
using namespace trevlo::fakenas;

namespace {

using Clock = std::chrono::steady_clock;

using std::chrono::milliseconds;

constexpr uint32_t kNoReply = 0xFFFF;
// Long enough for any NAS request the server may be waiting on, short enough to end a test that
// lost a reply.
constexpr uint32_t kReplyWaitMs = 45000;

bool RangeIsFree()
{
    for (uint32_t p = kIpcFirstPort; p < kIpcFirstPort + kIpcPortCount; ++p) {
        int err = 0;
        if (!trevlo::ListenLoopback(static_cast<uint16_t>(p), 1, err).IsValid())
            return false;
    }
    return true;
}

std::vector<TestArg> NasKey(uint16_t nasPort)
{
    return {TestArg::S(IPCKEY_HOST, "127.0.0.1"), TestArg::U(IPCKEY_PORT, nasPort)};
}

// A NAS-specific request: its host and port, then the command's own arguments.
std::vector<TestArg> OnNas(uint16_t nasPort, std::vector<TestArg> args)
{
    std::vector<TestArg> all = NasKey(nasPort);
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

std::vector<TestArg> AddArgs(uint16_t nasPort, bool secure = false)
{
    return OnNas(nasPort,
                 {TestArg::U(49, secure ? 1 : 0), TestArg::S(3, "admin"), TestArg::S(4, "secret")});
}

uint32_t ResultOf(const std::unique_ptr<CIPCCmd>& reply)
{
    uint32_t result = kNoReply;
    if (reply)
        reply->GetParamUInt(IPCKEY_RESULT, result);
    return result;
}

// A client whose connection the server has taken up, trying again until the program is up (or a
// slot is free): each try starts afresh (a fresh object, so a late reply of a dropped try cannot
// be taken for a later one's).
std::unique_ptr<IpcTestClient> ConnectClient(uint32_t port, uint32_t timeoutMs = 20000)
{
    const auto deadline = Clock::now() + milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        auto c = std::make_unique<IpcTestClient>();
        if (c->Connect(port) && c->Send(*MakeRequest(IPCCMD_QUERY_SERVER)) && c->WaitReply(2000))
            return c;
        std::this_thread::sleep_for(milliseconds(20));
    }
    return nullptr;
}

// Sends one request and waits for its reply (null when none came in time).
std::unique_ptr<CIPCCmd> Ask(IpcTestClient& c, uint32_t command, const std::vector<TestArg>& args,
                             uint32_t timeoutMs = kReplyWaitMs)
{
    if (!c.Send(*MakeRequest(command, args)))
        return nullptr;
    return c.WaitReply(timeoutMs);
}

uint32_t Call(IpcTestClient& c, uint32_t command, const std::vector<TestArg>& args,
              uint32_t timeoutMs = kReplyWaitMs)
{
    return ResultOf(Ask(c, command, args, timeoutMs));
}

// The NAS list as the server reports it: the ports of its NAS (all on 127.0.0.1), in order.
// Empty optional when no readable list came.
std::optional<std::vector<int>> ListedPorts(IpcTestClient& c)
{
    auto reply = Ask(c, IPCCMD_QUERY_SERVER, {});
    CServerArray servers;
    if (!reply || ResultOf(reply) != 0 || ReadServerList(*reply, servers) != 1)
        return std::nullopt;
    std::vector<int> ports;
    for (int i = 0; i < servers.GetCount(); ++i)
        ports.push_back(servers.GetAt(i)->m_nPort);
    return ports;
}

// A whole NAS of generation 1.0 (or 3.0) with two running tasks.
void InstallNas(FakeNas& nas, const std::string& version = "1.0")
{
    InstallNasOfGeneration(nas, version);
    auto lock = nas.LockState();
    if (version == "1.0") {
        LegacyTaskLists& lists = nas.State<LegacyTaskLists>();
        lists.run.push_back(MakeRunRow("first", "1.0"));
        lists.run.push_back(MakeRunRow("second", "1.0"));
    }
}

// ----- a client that writes raw bytes

std::string Header(uint32_t key, uint32_t length, uint32_t command, uint32_t argCount,
                   uint32_t argBytes)
{
    const uint32_t h[5] = {key, length, command, argCount, argBytes};
    return std::string(reinterpret_cast<const char*>(h), sizeof h);
}

std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

std::string RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(gen());
    return s;
}

// ----- the fixture

struct HostileProgram : ::testing::Test {
    ServerProcess server;
    uint32_t port = 0;

    void SetUp() override
    {
        // Each case has a network namespace of its own, so a busy port is a fault.
        ASSERT_TRUE(RangeIsFree())
            << "ports 9556-9565 are in use: the case must run in its own network namespace";
        ASSERT_TRUE(server.Start());
        port = server.WaitListening();
        ASSERT_NE(port, 0u) << server.ReadStderr();
    }
    // The server still takes a new client and answers it.
    bool StillServes()
    {
        auto c = ConnectClient(port);
        return c && ListedPorts(*c).has_value();
    }
    // Ends the program as a user would; it must shut down cleanly (the sanitizers report leaks
    // and errors through the exit code).
    void ExpectCleanStop()
    {
        EXPECT_TRUE(server.IsRunning()) << server.ReadStderr();
        EXPECT_EQ(server.Stop(), 0) << server.ReadStderr();
    }
};

// Faults seen by many threads, reported together at the end.
class Faults {
public:
    void Add(const std::string& text)
    {
        std::lock_guard lock(m_mutex);
        m_faults.push_back(text);
    }
    std::string Text() const
    {
        std::lock_guard lock(m_mutex);
        std::string all;
        for (const auto& f : m_faults)
            all += f + "\n";
        return all;
    }
    bool Empty() const
    {
        std::lock_guard lock(m_mutex);
        return m_faults.empty();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_faults;
};

} // namespace

// ----- many clients at once

namespace {

enum class Outcome {
    Success,  // the list commands always succeed
    NasFound, // the steady NAS is never reported missing, whatever the NAS says to the task
    Any,      // the NAS that comes and goes may be there or not
};

struct HammerOp {
    const char* name;
    uint32_t command;
    Outcome outcome;
    // The arguments for the steady NAS, the NAS that comes and goes, and a running number.
    std::function<std::vector<TestArg>(uint16_t steady, uint16_t churn, int n)> args;
};

std::vector<TestArg> NoArgs(uint16_t, uint16_t, int) { return {}; }

const HammerOp kHammerOps[] = {
    {"QueryServer", IPCCMD_QUERY_SERVER, Outcome::Success, NoArgs},
    {"RefreshServer", IPCCMD_REFRESH_SERVER, Outcome::Success,
     [](uint16_t s, uint16_t, int) { return NasKey(s); }},
    {"PauseTask", IPCCMD_PAUSE_TASK, Outcome::NasFound,
     [](uint16_t s, uint16_t, int n) {
         return OnNas(s, {TestArg::S(6, "echo"), TestArg::S(83, "run"), TestArg::U(84, n % 3)});
     }},
    {"StartV1Task", IPCCMD_START_V1_TASK, Outcome::NasFound,
     [](uint16_t s, uint16_t, int n) {
         return OnNas(s, {TestArg::S(6, "echo"), TestArg::S(83, "pause"), TestArg::U(84, n % 2)});
     }},
    {"AddV1HttpTask", IPCCMD_ADD_V1_HTTP_TASK, Outcome::NasFound,
     [](uint16_t s, uint16_t, int n) {
         return OnNas(s, {TestArg::S(88, wxString::Format("http://files.example/f%d.iso", n)),
                          TestArg::S(89, "Download"), TestArg::S(90, ""), TestArg::S(91, "")});
     }},
    {"DelTask", IPCCMD_DEL_TASK, Outcome::NasFound,
     [](uint16_t s, uint16_t, int) {
         return OnNas(s, {TestArg::S(83, "run"), TestArg::U(84, 0), TestArg::U(85, 0)});
     }},
    {"RefreshServer of the NAS that comes and goes", IPCCMD_REFRESH_SERVER, Outcome::Success,
     [](uint16_t, uint16_t c, int) { return NasKey(c); }},
    {"PauseTask on the NAS that comes and goes", IPCCMD_PAUSE_TASK, Outcome::Any,
     [](uint16_t, uint16_t c, int) {
         return OnNas(c, {TestArg::S(6, "echo"), TestArg::S(83, "run"), TestArg::U(84, 0)});
     }},
    {"QueryServer2", IPCCMD_QUERY_SERVER2, Outcome::Success, NoArgs},
};
constexpr int kHammerOpCount = static_cast<int>(std::size(kHammerOps));

} // namespace

TEST_F(HostileProgram, TenClientsHammerWhileTheListChanges)
{
    FakeNas steady, churnA, churnB;
    for (FakeNas* n : {&steady, &churnA, &churnB}) {
        InstallNas(*n);
        ASSERT_TRUE(n->Start());
    }
    {
        auto admin = ConnectClient(port);
        ASSERT_TRUE(admin);
        ASSERT_EQ(Call(*admin, IPCCMD_ADD_SERVER, AddArgs(steady.Port())), 0u);
    }

    // Nine hammering clients and the one that changes the list fill all ten slots at once.
    constexpr int kHammers = 9;
    const auto stopAt = Clock::now() + std::chrono::seconds(4);
    Faults faults;
    std::atomic<int> requests{0};

    auto hammer = [&](int id) {
        auto c = ConnectClient(port);
        if (!c) {
            faults.Add("hammer " + std::to_string(id) + ": never served");
            return;
        }
        int n = id;
        while (Clock::now() < stopAt) {
            // Two requests on the wire at once: their replies come back in order, one each.
            const HammerOp& a = kHammerOps[n % kHammerOpCount];
            const HammerOp& b = kHammerOps[(n + 1 + id) % kHammerOpCount];
            if (!c->Send(*MakeRequest(a.command, a.args(steady.Port(), churnA.Port(), n))) ||
                !c->Send(*MakeRequest(b.command, b.args(steady.Port(), churnA.Port(), n + 1)))) {
                faults.Add("hammer " + std::to_string(id) + ": send failed");
                return;
            }
            for (const HammerOp* op : {&a, &b}) {
                auto reply = c->WaitReply(kReplyWaitMs);
                if (!reply) {
                    faults.Add("hammer " + std::to_string(id) + ": no reply to " + op->name);
                    return;
                }
                if (reply->GetCommand() != op->command) {
                    faults.Add("hammer " + std::to_string(id) + ": reply to command " +
                               std::to_string(reply->GetCommand()) + " where " + op->name +
                               " was due");
                    return;
                }
                const uint32_t result = ResultOf(reply);
                if ((op->outcome == Outcome::Success && result != 0) ||
                    (op->outcome == Outcome::NasFound &&
                     result == static_cast<uint32_t>(IPCRESULT_SERVER_NOT_EXIST))) {
                    faults.Add("hammer " + std::to_string(id) + ": " + op->name + " gave " +
                               std::to_string(result));
                    return;
                }
                ++requests;
            }
            n += 2;
        }
        if (c->WaitReply(200))
            faults.Add("hammer " + std::to_string(id) + ": a reply nobody asked for");
    };
    auto changer = [&] {
        auto c = ConnectClient(port);
        if (!c) {
            faults.Add("list changer: never served");
            return;
        }
        // Workers poll for as long as a program's window is open.
        if (Call(*c, IPCCMD_TREVLO_APP_CONNECTED, {}) != 0)
            faults.Add("list changer: TrevloAppConnected failed");
        struct Step {
            uint32_t command;
            FakeNas* nas;
        } steps[] = {{IPCCMD_ADD_SERVER, &churnA},
                     {IPCCMD_ADD_SERVER, &churnB},
                     {IPCCMD_DEL_SERVER, &churnA},
                     {IPCCMD_DEL_SERVER, &churnB}};
        while (Clock::now() < stopAt) {
            for (const Step& s : steps) {
                const auto args =
                    s.command == IPCCMD_ADD_SERVER ? AddArgs(s.nas->Port()) : NasKey(s.nas->Port());
                const uint32_t result = Call(*c, s.command, args);
                if (result != 0) {
                    faults.Add(std::string("list changer: ") +
                               (s.command == IPCCMD_ADD_SERVER ? "AddServer" : "DelServer") +
                               " of port " + std::to_string(s.nas->Port()) + " gave " +
                               std::to_string(result));
                    return;
                }
            }
        }
    };

    std::vector<std::thread> threads;
    threads.emplace_back(changer);
    for (int i = 0; i < kHammers; ++i)
        threads.emplace_back(hammer, i);
    for (auto& t : threads)
        t.join();

    EXPECT_TRUE(faults.Empty()) << faults.Text() << server.ReadStderr();
    EXPECT_GT(requests.load(), kHammers);
    auto c = ConnectClient(port);
    ASSERT_TRUE(c) << server.ReadStderr();
    EXPECT_EQ(ListedPorts(*c), std::vector<int>{steady.Port()});
    c.reset();
    ExpectCleanStop();
}

// ----- clients that do not speak the protocol

namespace {

enum class Then {
    ServerCloses,   // the server must end the connection
    ClientVanishes, // the client stops mid-message, later goes; its slot must come free
    GoneAtOnce,     // the client goes right after its bytes
    StaysInStep,    // answered, and the same connection goes on working
};

struct HostileClient {
    const char* name;
    std::function<std::string()> bytes;
    Then then;
};

const HostileClient kHostileClients[] = {
    {"random bytes", [] { return RandomBytes(4096, 7); }, Then::ServerCloses},
    {"wrong vendor key", [] { return Bytes(*MakeRequest(IPCCMD_QUERY_SERVER, {}, 0x01020304)); },
     Then::ServerCloses},
    {"length over 16 MiB",
     [] { return Header(ReadVendorKey(), 64u << 20, IPCCMD_QUERY_SERVER, 0, (64u << 20) - 12); },
     Then::ServerCloses},
    {"lengths that disagree", [] { return Header(ReadVendorKey(), 40, IPCCMD_QUERY_SERVER, 0, 0); },
     Then::ServerCloses},
    {"a request followed by garbage",
     [] { return Bytes(*MakeRequest(IPCCMD_QUERY_SERVER)) + RandomBytes(64, 8); },
     Then::ServerCloses},
    {"half a header, then gone",
     [] { return Header(ReadVendorKey(), 12, IPCCMD_QUERY_SERVER, 0, 0).substr(0, 9); },
     Then::ClientVanishes},
    {"length larger than sent, then gone",
     [] { return Header(ReadVendorKey(), 1012, IPCCMD_ADD_SERVER, 1, 1000) + RandomBytes(30, 9); },
     Then::ClientVanishes},
    {"16 MiB announced, 4 KiB sent, then gone",
     [] {
         return Header(ReadVendorKey(), (16u << 20) - 8, IPCCMD_ADD_SERVER, 1, (16u << 20) - 20) +
                RandomBytes(4096, 10);
     },
     Then::ClientVanishes},
    {"a whole request, then gone before its reply",
     [] { return Bytes(*MakeRequest(IPCCMD_REFRESH_ALL_SERVERS)); }, Then::GoneAtOnce},
    {"argument length running past the message",
     [] {
         const std::string arg = U32(IPCKEY_HOST) + U32(0xFFFFFF00) + "abcd";
         return Header(ReadVendorKey(), 12 + uint32_t(arg.size()), IPCCMD_ADD_SERVER, 1,
                       uint32_t(arg.size())) +
                arg;
     },
     Then::StaysInStep},
    {"text argument of odd length without its end",
     [] {
         const std::string arg =
             U32(IPCKEY_HOST) + U32(3) + "abc" + U32(IPCKEY_PORT) + U32(2) + "xy";
         return Header(ReadVendorKey(), 12 + uint32_t(arg.size()), IPCCMD_DEL_SERVER, 2,
                       uint32_t(arg.size())) +
                arg;
     },
     Then::StaysInStep},
    {"argument count that lies",
     [] { return Header(ReadVendorKey(), 12, IPCCMD_QUERY_SERVER, 100000, 0); }, Then::StaysInStep},
    {"command past the last one", [] { return Header(ReadVendorKey(), 12, 0xFFFFFFFF, 0, 0); },
     Then::StaysInStep},
};

} // namespace

TEST_F(HostileProgram, HostileClientsLoseOnlyTheirOwnConnection)
{
    auto good = ConnectClient(port);
    ASSERT_TRUE(good);
    // Twice through the table: more hostile connections than the server has slots, so a slot
    // that a hostile client kept would show as a server that takes no one any more.
    for (int round = 0; round < 2; ++round) {
        for (const HostileClient& h : kHostileClients) {
            SCOPED_TRACE(h.name);
            RawClient raw;
            ASSERT_TRUE(raw.ConnectServed(port)) << server.ReadStderr();
            const std::string bytes = h.bytes();
            raw.Send(bytes);
            switch (h.then) {
            case Then::ServerCloses: EXPECT_TRUE(raw.ClosedByServer()); break;
            case Then::ClientVanishes: break;
            case Then::GoneAtOnce: raw.Vanish(); break;
            case Then::StaysInStep: {
                uint32_t command = 0;
                std::memcpy(&command, bytes.data() + 8, sizeof command);
                EXPECT_EQ(raw.ReadReply(kReplyWaitMs), command);
                raw.Send(Bytes(*MakeRequest(IPCCMD_QUERY_SERVER)));
                EXPECT_EQ(raw.ReadReply(kReplyWaitMs), static_cast<uint32_t>(IPCCMD_QUERY_SERVER));
                break;
            }
            }
            // Others are served meanwhile, also while a client stops mid-message.
            ASSERT_TRUE(good->Send(*MakeRequest(IPCCMD_QUERY_SERVER)));
            ASSERT_NE(good->WaitReply(), nullptr) << server.ReadStderr();
            if (h.then == Then::ClientVanishes)
                raw.Vanish();
        }
    }
    // A client that asks and asks and never reads holds its own connection in a send, and only
    // that one.
    RawClient flood;
    ASSERT_TRUE(flood.ConnectServed(port));
    EXPECT_TRUE(flood.FloodWithoutReading());
    ASSERT_TRUE(good->Send(*MakeRequest(IPCCMD_QUERY_SERVER)));
    EXPECT_NE(good->WaitReply(), nullptr) << server.ReadStderr();
    EXPECT_TRUE(StillServes()) << server.ReadStderr();
    flood.Vanish();
    EXPECT_TRUE(StillServes()) << server.ReadStderr();
    good.reset();
    ExpectCleanStop();
}

TEST_F(HostileProgram, SigtermEndsTheProgramAtOnceWhileAClientReadsNoReplies)
{
    // The reply that cannot go out holds a send of its connection; the end must not wait for it.
    // A listed NAS makes each reply large enough to fill what the system buffers soon.
    FakeNas nas;
    InstallNas(nas);
    ASSERT_TRUE(nas.Start());
    {
        auto admin = ConnectClient(port);
        ASSERT_TRUE(admin);
        ASSERT_EQ(Call(*admin, IPCCMD_ADD_SERVER, AddArgs(nas.Port())), 0u);
    }
    RawClient flood;
    ASSERT_TRUE(flood.ConnectServed(port));
    // Until the program has answered what it read and its send is held by the full buffers.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(flood.FloodWithoutReading());
        std::this_thread::sleep_for(milliseconds(1000));
    }
    const auto start = Clock::now();
    ASSERT_EQ(kill(server.Pid(), SIGTERM), 0);
    int code = -1;
    EXPECT_TRUE(server.WaitExit(10000, &code))
        << "SIGTERM did not end the program within 10 s" << server.ReadStderr();
    std::printf("ended %lld ms after SIGTERM\n",
                static_cast<long long>(
                    std::chrono::duration_cast<milliseconds>(Clock::now() - start).count()));
    EXPECT_EQ(code, 0) << server.ReadStderr();
}

TEST_F(HostileProgram, SlotsHeldByIdleClientsComeBackWhenTheyLeave)
{
    // Every slot taken: half the clients stop mid-message, the others say nothing more.
    std::vector<std::unique_ptr<RawClient>> idle;
    for (size_t i = 0; i < kIpcPortCount; ++i) {
        auto raw = std::make_unique<RawClient>();
        ASSERT_TRUE(raw->ConnectServed(port)) << i;
        if (i % 2)
            raw->Send(Header(ReadVendorKey(), 112, IPCCMD_QUERY_SERVER, 1, 100).substr(0, 30));
        idle.push_back(std::move(raw));
    }
    idle.front()->Vanish();
    EXPECT_TRUE(StillServes()) << "a slot given back must be taken up again";
    idle.clear();
    std::vector<std::unique_ptr<IpcTestClient>> clients;
    for (size_t i = 0; i < kIpcPortCount; ++i) {
        clients.push_back(ConnectClient(port));
        ASSERT_TRUE(clients.back()) << "every slot must be free again; " << i << " were";
    }
    clients.clear();
    ExpectCleanStop();
}

// Every slot held by a connection that began a message and stalls (the header half sent, or the
// header and part of the body): each is closed once its message is overdue, and clients are
// served again without any of them leaving.
TEST_F(HostileProgram, ConnectionsThatStallMidMessageAreClosedInTime)
{
    std::vector<std::unique_ptr<RawClient>> stalled;
    for (size_t i = 0; i < kIpcPortCount; ++i) {
        auto raw = std::make_unique<RawClient>();
        ASSERT_TRUE(raw->ConnectServed(port)) << i;
        const std::string header = Header(ReadVendorKey(), 112, IPCCMD_QUERY_SERVER, 1, 100);
        raw->Send(i % 2 ? header.substr(0, 7) : header + std::string(40, 'x'));
        stalled.push_back(std::move(raw));
    }
    const auto started = Clock::now();
    for (size_t i = 0; i < stalled.size(); ++i)
        EXPECT_TRUE(stalled[i]->ClosedByServer(kIpcMessageTimeoutMs + 10000)) << i;
    EXPECT_GE(Clock::now() - started, milliseconds(kIpcMessageTimeoutMs - 1000))
        << "a message is given its time";
    auto client = ConnectClient(port, 5000);
    EXPECT_TRUE(client) << server.ReadStderr();
    client.reset();
    ExpectCleanStop();
}

TEST_F(HostileProgram, AnotherProgramNeverTakesThePortWhileClientsComeAndGo)
{
    // Another program spins on the server's port while clients come and go: the server holds
    // its one listening socket throughout, so the port never changes hands, the record keeps
    // naming it, and no client is refused or reset.
    std::atomic<bool> stop{false};
    std::atomic<int> taken{0};
    std::thread grabber([&] {
        while (!stop) {
            int err = 0;
            taken += trevlo::ListenLoopback(static_cast<uint16_t>(port), 1, err).IsValid();
        }
    });
    int refused = 0;
    for (int i = 0; i < 40; ++i) {
        IpcTestClient c;
        refused += !(c.Connect(port) && c.Send(*MakeRequest(IPCCMD_QUERY_SERVER)) &&
                     c.WaitReply(kReplyWaitMs));
    }
    stop = true;
    grabber.join();
    EXPECT_EQ(taken, 0);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(server.StoredPort(), port);
    ExpectCleanStop();
}

// ----- NAS devices that misbehave

namespace {

struct SickNas {
    const char* name;
    const char* version;
    bool tls;
    // Turns the NAS bad after it was added.
    std::function<void(FakeNas&)> fallIll;
    // It hangs: a task command sent to it must still get its one reply once it is removed.
    bool hangs;
};

void PrintTo(const SickNas& s, std::ostream* os) { *os << s.name; }

FakeReply Hang()
{
    FakeReply r;
    r.hang = true;
    return r;
}

FakeReply Cut()
{
    FakeReply r = FakeReply::Text(
        "<?xml version=\"1.0\"?><Result>" + std::string(4000, 'x') + "</Result>", "text/xml");
    r.cutBodyAfter = 100;
    return r;
}

FakeReply Garbage()
{
    FakeReply r;
    // A TLS hello where an HTTP reply belongs, then noise.
    r.raw = std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + RandomBytes(300, 11) +
            "\r\n\r\n";
    return r;
}

const SickNas kSickNas[] = {
    {"HangsWithoutAnswer", "1.0", false, [](FakeNas& n) { n.ForceReply(Hang()); }, true},
    {"CutsItsReplies", "1.0", false, [](FakeNas& n) { n.ForceReply(Cut()); }, false},
    {"SendsAHundredMegabytes", "1.0", false,
     [](FakeNas& n) { n.ForceReply(FakeReply::Text(std::string(100u << 20, 'a'), "text/xml"), 1); },
     false},
    {"SendsMalformedXml", "1.0", false,
     [](FakeNas& n) {
         n.ForceReply(
             FakeReply::Text("<?xml version=\"1.0\"?><Result><Item a=\"1>&bogus;<", "text/xml"));
     },
     false},
    {"SendsMalformedJson", "3.0", false,
     [](FakeNas& n) { n.ForceReply(FakeReply::Json("{\"success\": tru, [\"data\": {")); }, false},
    {"SendsBytesThatAreNotHttp", "1.0", false, [](FakeNas& n) { n.ForceReply(Garbage()); }, false},
    {"ChangesItsCertificate", "1.0", true, [](FakeNas& n) { n.RotateCertificate(); }, false},
};

struct SickNasProgram : HostileProgram, ::testing::WithParamInterface<SickNas> {};

} // namespace

TEST_P(SickNasProgram, OthersAreStillServedAndTheNasCanBeRemoved)
{
    const SickNas& s = GetParam();
    FakeNas sick, healthy;
    InstallNas(sick, s.version);
    InstallNas(healthy);
    FakeNas::Options options;
    options.tls = s.tls;
    ASSERT_TRUE(sick.Start(options));
    ASSERT_TRUE(healthy.Start());

    auto c = ConnectClient(port);
    ASSERT_TRUE(c);
    ASSERT_EQ(Call(*c, IPCCMD_ADD_SERVER, AddArgs(sick.Port(), s.tls)), 0u);
    ASSERT_EQ(Call(*c, IPCCMD_ADD_SERVER, AddArgs(healthy.Port())), 0u);
    ASSERT_EQ(Call(*c, IPCCMD_TREVLO_APP_CONNECTED, {}), 0u);
    ASSERT_EQ(Call(*c, IPCCMD_REFRESH_SERVER, NasKey(sick.Port())), 0u);

    // Fall ill, and wait until the NAS's worker has run into it: a hanging NAS holds it at its
    // first request; past any other the worker goes on to a second and a third. Three replies of
    // 100 MB through an instrumented program on a loaded machine take a while: the wait is
    // generous and ends as soon as they came.
    const size_t connections = sick.ConnectionCount();
    s.fallIll(sick);
    sick.ClearRequests();
    if (s.tls) {
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        while (sick.ConnectionCount() < connections + 3 && Clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(50));
        EXPECT_GE(sick.ConnectionCount(), connections + 3);
    } else {
        EXPECT_TRUE(sick.WaitForRequests(s.hangs ? 1 : 3, 120000));
    }
    // A command stuck on the hanging NAS holds only its own connection.
    std::unique_ptr<IpcTestClient> stuck;
    if (s.hangs) {
        stuck = ConnectClient(port);
        ASSERT_TRUE(stuck);
        ASSERT_TRUE(stuck->Send(*MakeRequest(
            IPCCMD_PAUSE_TASK, OnNas(sick.Port(), {TestArg::S(6, "echo"), TestArg::S(83, "run"),
                                                   TestArg::U(84, 0)}))));
    }

    // Another client: the list comes at once (the NAS's hang would last until it is stopped),
    // and the healthy NAS's worker goes on.
    auto other = ConnectClient(port);
    ASSERT_TRUE(other) << server.ReadStderr();
    ASSERT_TRUE(other->Send(*MakeRequest(IPCCMD_QUERY_SERVER)));
    auto list = other->WaitReply(10000);
    ASSERT_NE(list, nullptr) << "the list waited on the sick NAS";
    CServerArray servers;
    EXPECT_EQ(ReadServerList(*list, servers), 1);
    EXPECT_EQ(servers.GetCount(), 2);
    EXPECT_EQ(Call(*other, IPCCMD_REFRESH_SERVER, NasKey(healthy.Port())), 0u);

    EXPECT_EQ(Call(*other, IPCCMD_DEL_SERVER, NasKey(sick.Port())), 0u) << server.ReadStderr();
    sick.Stop();
    if (stuck) {
        auto reply = stuck->WaitReply(kReplyWaitMs);
        ASSERT_NE(reply, nullptr) << "the command on the hanging NAS never got its reply";
        EXPECT_EQ(reply->GetCommand(), static_cast<uint32_t>(IPCCMD_PAUSE_TASK));
        EXPECT_NE(ResultOf(reply), 0u);
        EXPECT_EQ(stuck->WaitReply(200), nullptr);
    }
    EXPECT_EQ(ListedPorts(*other), std::vector<int>{healthy.Port()});
    c.reset();
    other.reset();
    stuck.reset();
    ExpectCleanStop();
}

INSTANTIATE_TEST_SUITE_P(Misbehaviours, SickNasProgram, ::testing::ValuesIn(kSickNas),
                         [](const ::testing::TestParamInfo<SickNas>& info) {
                             return std::string(info.param.name);
                         });

// ----- killed while saving

namespace {

const wxString kServerKey = "Software\\Morvane\\Trevlo\\TrevloServer";

// The NAS list in the settings file: the ports of its entries in order. Empty optional (with the
// reason) when the file is not whole JSON or the list in it is not readable.
std::optional<std::vector<int>> StoredPorts(const std::string& path, std::string& why)
{
    const std::string text = ReadFileBytes(path);
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (text.empty() || !reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
        why = "not whole JSON (" + std::to_string(text.size()) + " bytes): " + errors;
        return std::nullopt;
    }
    trevlo::SettingsFile file(path);
    uint32_t count = 0;
    file.ReadInt(kServerKey + "\\Svr", "AddedNASCount", count);
    std::vector<int> ports;
    for (uint32_t i = 0; i < count; ++i) {
        const wxString entry = wxString::Format("%s\\Svr\\%u", kServerKey, i);
        wxString host;
        uint32_t nasPort = 0;
        if (!file.ReadText(entry, "HostName", host) || !file.ReadInt(entry, "SockPort", nasPort) ||
            host != "127.0.0.1") {
            why = "entry " + std::to_string(i) + " of " + std::to_string(count) + " is not whole";
            return std::nullopt;
        }
        ports.push_back(static_cast<int>(nasPort));
    }
    return ports;
}

std::string Show(const std::vector<int>& ports)
{
    std::ostringstream s;
    s << "[";
    for (size_t i = 0; i < ports.size(); ++i)
        s << (i ? " " : "") << ports[i];
    s << "]";
    return s.str();
}

} // namespace

TEST_F(HostileProgram, KilledWhileSavingLeavesOneOfTheSavedLists)
{
    FakeNas nas[3];
    for (FakeNas& n : nas) {
        InstallNas(n);
        ASSERT_TRUE(n.Start());
    }
    std::mt19937 random(20240611);
    std::vector<int> committed; // the list after the last answered change
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto c = ConnectClient(port);
        ASSERT_TRUE(c) << server.ReadStderr();
        ASSERT_EQ(ListedPorts(*c), committed) << "the list loaded at start";

        // Kill at a moment of the change loop below.
        const int killAfterMs = std::uniform_int_distribution<int>(20, 700)(random);
        std::atomic<bool> killed{false};
        std::thread killer([&] {
            std::this_thread::sleep_for(milliseconds(killAfterMs));
            server.Stop(SIGKILL);
            killed = true;
        });
        std::vector<int> inFlight = committed;
        std::string fault;
        while (fault.empty()) {
            FakeNas& n = nas[std::uniform_int_distribution<int>(0, 2)(random)];
            const auto it = std::find(committed.begin(), committed.end(), int(n.Port()));
            const bool present = it != committed.end();
            inFlight = committed;
            if (present)
                inFlight.erase(inFlight.begin() + (it - committed.begin()));
            else
                inFlight.push_back(n.Port());
            c->Send(*MakeRequest(present ? IPCCMD_DEL_SERVER : IPCCMD_ADD_SERVER,
                                 present ? NasKey(n.Port()) : AddArgs(n.Port())));
            std::unique_ptr<CIPCCmd> reply;
            const auto deadline = Clock::now() + milliseconds(kReplyWaitMs);
            while (!reply && !killed && Clock::now() < deadline)
                reply = c->WaitReply(50);
            if (!reply)
                reply = c->WaitReply(500); // one that was on its way when the program died
            if (!reply) {
                if (!killed)
                    fault = std::string("no reply to ") + (present ? "DelServer" : "AddServer");
                break;
            }
            if (ResultOf(reply) != 0)
                fault = std::string(present ? "DelServer" : "AddServer") + " gave " +
                        std::to_string(ResultOf(reply));
            else
                committed = inFlight;
        }
        killer.join();
        c.reset();
        ASSERT_TRUE(fault.empty()) << fault << server.ReadStderr();

        std::string why;
        const auto stored = StoredPorts(server.SettingsFile(), why);
        ASSERT_TRUE(stored) << why;
        struct stat st {};
        ASSERT_EQ(stat(server.SettingsFile().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_TRUE(*stored == committed || *stored == inFlight)
            << "stored " << Show(*stored) << ", last answered " << Show(committed) << ", in flight "
            << Show(inFlight);
        committed = *stored;

        // The port the next run binds is the one it records; the dead run's is forgotten first.
        trevlo::SettingsFile(server.SettingsFile()).DeleteValue(kServerKey, "SocketPort");
        ASSERT_TRUE(server.Start());
        port = server.WaitListening();
        ASSERT_NE(port, 0u) << server.ReadStderr();
    }
    auto c = ConnectClient(port);
    ASSERT_TRUE(c);
    EXPECT_EQ(ListedPorts(*c), committed);
    c.reset();
    const std::string file = server.SettingsFile();
    const std::string folder = file.substr(0, file.rfind('/'));
    const std::string copyPrefix = file.substr(folder.size() + 1) + ".corrupt";
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_NE(entry.path().filename().string().rfind(copyPrefix, 0), 0u)
            << "a damaged settings file was kept aside: " << entry.path();
    ExpectCleanStop();
}
