// Devices that answer the server program's NAS requests badly, against the real program: a reply
// without end, a reply that trickles, a device that is no NAS. Whatever they send, a reply takes
// no more than its cap of the program's memory, every request ends by its deadline, the NAS shows
// as disconnected with a log line that names it and says what happened, and SIGTERM still ends
// the program at once with its NAS list saved.
#include "Common/IpcCommands.h"
#include "Common/Server.h"
#include "Common/ServerState.h"
#include "Common/ServerStateDecoder.h"
#include "Common/SocketComm.h"
#include "TrevloServer/Node/NodeRequests.h"
#include "TrevloServer/Transport/HttpReplyReader.h"
#include "TrevloServer/Xml/QueryShareFolderResultXml.h"
#include "platform/SettingsFile.h"
#include "platform/Socket.h"
#include "tests/fakenas/LegacyRssAndFolders.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/LegacyTaskLists.h"
#include "tests/fakenas/LegacyTaskOptions.h"
#include "tests/fakenas/NasOfGeneration.h"
#include "tests/fakenas/Protocol30Service.h"
#include "tests/server/RawIpcClient.h"
#include "tests/support/IpcTestClient.h"
#include "tests/support/ServerProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <sys/socket.h>

using namespace trevlo::test;
using namespace trevlo::fakenas;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr uint32_t kNoReply = 0xFFFF;
// The server's deadline of one request of the older generations and the room an instrumented
// program on a busy machine needs beyond it.
constexpr int kRequestDeadlineS = CNodeRequests::kRequestDeadlineMs / 1000;
constexpr int kRoomS = 20;
// A reply's cap in the server, and what the program may grow by beyond it while it refuses such
// replies cycle after cycle (the sanitizers' quarantine holds freed buffers for a while).
constexpr long kReplyCapKiB = 64 * 1024;
constexpr long kAllowedGrowthKiB = 6 * kReplyCapKiB;

std::vector<TestArg> NasKey(uint16_t nasPort)
{
    return {TestArg::S(IPCKEY_HOST, "127.0.0.1"), TestArg::U(IPCKEY_PORT, nasPort)};
}

std::vector<TestArg> AddArgs(uint16_t nasPort)
{
    auto args = NasKey(nasPort);
    args.insert(args.end(), {TestArg::U(49, 0), TestArg::S(3, "admin"), TestArg::S(4, "secret")});
    return args;
}

uint32_t ResultOf(const std::unique_ptr<CIPCCmd>& reply)
{
    uint32_t result = kNoReply;
    if (reply)
        reply->GetParamUInt(IPCKEY_RESULT, result);
    return result;
}

uint32_t Call(IpcTestClient& c, uint32_t command, const std::vector<TestArg>& args,
              uint32_t timeoutMs = 30000)
{
    if (!c.Send(*MakeRequest(command, args)))
        return kNoReply;
    return ResultOf(c.WaitReply(timeoutMs));
}

// The program's peak resident memory so far (VmHWM), in KiB; 0 when it cannot be read.
long PeakKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// A 1.0 NAS that answers every request well until it is told otherwise.
void InstallNas(FakeNas& nas) { InstallLegacyNas(nas, "1.0"); }

// A reply whose body never ends, in the given framing, with these headers.
FakeReply Endless(Framing framing, HeaderList headers = {})
{
    FakeReply r = FakeReply::Text("<?xml version=\"1.0\"?><Result>", "text/xml");
    r.framing = framing;
    r.headers.insert(r.headers.end(), headers.begin(), headers.end());
    r.endless = true;
    return r;
}

// A reply of which one byte comes each second, without end. Its head alone lasts past the
// deadline: each of its lines comes whole within a line's limit but for the last, which is still
// coming, a byte a second, when the deadline passes.
FakeReply Trickle()
{
    FakeReply r = FakeReply::Text("<?xml version=\"1.0\"?><Result>", "text/xml");
    r.headers.insert(r.headers.begin(), {"X-Slow", std::string(kRequestDeadlineS, 's')});
    r.framing = Framing::UntilClose;
    r.endless = true;
    r.endlessPiece = 1;
    r.dripBytes = 1;
    r.dripMs = 1000;
    return r;
}

struct HostileNasProgram : ::testing::Test {
    ServerProcess server;
    uint32_t port = 0;
    FakeNas nas;

    void SetUp() override
    {
        for (uint32_t p = kIpcFirstPort; p < kIpcFirstPort + kIpcPortCount; ++p) {
            int err = 0;
            ASSERT_TRUE(trevlo::ListenLoopback(static_cast<uint16_t>(p), 1, err).IsValid())
                << "port " << p << " is in use: the case must run in its own network namespace";
        }
        InstallNas(nas);
        ASSERT_TRUE(nas.Start());
        // /DEBUG: the log rows go to standard error, where the test reads them.
        ASSERT_TRUE(server.Start({"/DEBUG"}));
        port = server.WaitListening();
        ASSERT_NE(port, 0u) << server.ReadStderr();
    }

    // A second NAS beside the fixture's, answering well.
    static void StartAnother(FakeNas& other)
    {
        InstallNas(other);
        ASSERT_TRUE(other.Start());
    }

    // A client that has the NAS listed and polled for as long as it stays connected.
    std::unique_ptr<IpcTestClient> ListNas()
    {
        auto c = std::make_unique<IpcTestClient>();
        if (!c->ConnectServed(port) || Call(*c, IPCCMD_ADD_SERVER, AddArgs(nas.Port())) != 0 ||
            Call(*c, IPCCMD_TREVLO_APP_CONNECTED, {}) != 0)
            return nullptr;
        return c;
    }

    // A NAS as the server reports it: its state, its name and how many running tasks it lists.
    struct NasView {
        int state = 0;
        int running = 0;
        wxString name;
    };

    // The NAS at nasPort; a state of 0 when no list or no such NAS came.
    static NasView ViewOf(IpcTestClient& c, uint16_t nasPort)
    {
        if (!c.Send(*MakeRequest(IPCCMD_QUERY_SERVER)))
            return {};
        auto reply = c.WaitReply(30000);
        CServerArray servers;
        if (!reply || ReadServerList(*reply, servers) != 1)
            return {};
        for (int i = 0; i < servers.GetCount(); ++i)
            if (servers.GetAt(i)->m_nPort == nasPort)
                return {servers.GetAt(i)->m_nState.load(),
                        servers.GetAt(i)->m_TaskInfoArray.GetRunCount(),
                        servers.GetAt(i)->m_strName};
        return {};
    }

    int NasState(IpcTestClient& c) { return ViewOf(c, nas.Port()).state; }

    // Polls until the NAS at nasPort shows in `state`; false after timeoutMs.
    static bool WaitShown(IpcTestClient& c, uint16_t nasPort, int state, int timeoutMs,
                          wxString* name = nullptr)
    {
        const auto deadline = Clock::now() + milliseconds(timeoutMs);
        for (;;) {
            const NasView view = ViewOf(c, nasPort);
            if (name)
                *name = view.name;
            if (view.state == state)
                return true;
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(milliseconds(200));
        }
    }

    // Waits until the NAS shows as disconnected and the log has a line that names it and holds
    // `says`; false after timeoutMs.
    bool WaitDisconnectedWithLine(IpcTestClient& c, const std::string& says, int timeoutMs)
    {
        const std::string name = "[127.0.0.1:" + std::to_string(nas.Port()) + "]";
        const auto deadline = Clock::now() + milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            if (NasState(c) == SVR_STATE_DISCONNECTED && HasLine(name, says))
                return true;
            std::this_thread::sleep_for(milliseconds(200));
        }
        return false;
    }

    // The log comes through a pipe read apart from the reply's socket, so a line written before
    // the reply may be read after it.
    bool WaitLine(const std::string& first, const std::string& second, int timeoutMs = 5000) const
    {
        const auto deadline = Clock::now() + milliseconds(timeoutMs);
        while (!HasLine(first, second)) {
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(milliseconds(50));
        }
        return true;
    }

    bool HasLine(const std::string& first, const std::string& second) const
    {
        std::istringstream log(server.ReadStderr());
        for (std::string line; std::getline(log, line);)
            if (line.find(first) != std::string::npos && line.find(second) != std::string::npos)
                return true;
        return false;
    }
};

// ----- replies without end

struct EndlessReply {
    const char* name;
    std::function<FakeReply()> reply;
    // What the log line that refuses it says.
    const char* says;
};

void PrintTo(const EndlessReply& e, std::ostream* os) { *os << e.name; }

// A poll begins with the NAS's name, whose reply is cut at the few KiB a name's reply may have.
const EndlessReply kEndlessReplies[] = {
    {"BodyWithoutLength", [] { return Endless(Framing::UntilClose); },
     "more than the 65536 bytes a reply may have"},
    {"EndlessChunks", [] { return Endless(Framing::Chunked); },
     "more than the 65536 bytes a reply may have"},
    {"HonestLengthOf900MB",
     [] {
         return Endless(Framing::ContentLength, {{"Content-Length", "900000000"}});
     },
     "a body of 900000000 bytes announced"},
};

struct EndlessReplyProgram : HostileNasProgram, ::testing::WithParamInterface<EndlessReply> {};

} // namespace

TEST_P(EndlessReplyProgram, ReplyIsCutAtItsCapAndTheNasShowsDisconnected)
{
    auto c = ListNas();
    ASSERT_TRUE(c) << server.ReadStderr();
    // Its first poll went through before it falls ill.
    const auto polled = Clock::now() + milliseconds(30000);
    while (NasState(*c) != SVR_STATE_STANDBY && Clock::now() < polled)
        std::this_thread::sleep_for(milliseconds(100));
    ASSERT_EQ(NasState(*c), SVR_STATE_STANDBY) << server.ReadStderr();
    const long before = PeakKiB(server.Pid());
    ASSERT_GT(before, 0);

    const auto start = Clock::now();
    nas.ForceReply(GetParam().reply());
    ASSERT_TRUE(WaitDisconnectedWithLine(*c, GetParam().says, 120000)) << server.ReadStderr();
    const auto answered = Clock::now() - start;
    // Three more refused replies: what one costs is not kept and does not add up.
    nas.ClearRequests();
    EXPECT_TRUE(nas.WaitForRequests(3, 120000));
    const long peak = PeakKiB(server.Pid());
    RecordProperty("disconnected_after_ms",
                   static_cast<int>(std::chrono::duration_cast<milliseconds>(answered).count()));
    RecordProperty("peak_growth_kib", static_cast<int>(peak - before));
    std::printf("disconnected after %lld ms; peak resident %ld KiB, %ld KiB before\n",
                static_cast<long long>(std::chrono::duration_cast<milliseconds>(answered).count()),
                peak, before);
    EXPECT_LT(peak - before, kAllowedGrowthKiB)
        << "peak " << peak << " KiB, " << before << " KiB before the NAS sent without end";

    EXPECT_TRUE(server.IsRunning()) << server.ReadStderr();
    c.reset();
    EXPECT_EQ(server.Stop(), 0) << server.ReadStderr();
}

INSTANTIATE_TEST_SUITE_P(Replies, EndlessReplyProgram, ::testing::ValuesIn(kEndlessReplies),
                         [](const ::testing::TestParamInfo<EndlessReply>& info) {
                             return std::string(info.param.name);
                         });

// ----- replies that together pass what the program holds at once

namespace {

constexpr int kManyTasks = 10000;
// The task list program of the fixture's NAS (generation 1.0).
constexpr const char* kListProgram = "/cgi-bin/Pelnor/Get_DL_List.cgi";

// kManyTasks running tasks of long names: a list of megabytes.
void FillRunList(FakeNas& nas)
{
    auto lock = nas.LockState();
    auto& run = nas.State<LegacyTaskLists>().run;
    for (int i = 0; i < kManyTasks; ++i)
        run.push_back(MakeRunRow("task " + std::to_string(i) + std::string(400, '.'), "1.0"));
}

// A reply that announces the most a reply may have and holds its connection one MiB before its
// end: within its own limit, and near half of what all replies may hold at once.
FakeReply HeldNearItsLimit()
{
    FakeReply r =
        Endless(Framing::ContentLength, {{"Content-Length", std::to_string(kMaxNasReplyBytes)}});
    r.cutBodyAfter = kMaxNasReplyBytes - (size_t{1} << 20);
    r.hang = true;
    return r;
}

} // namespace

TEST_F(HostileNasProgram, RepliesThatTogetherPassWhatAllMayHoldFailAndTheNasListsInFullAfter)
{
    FillRunList(nas);
    auto c = ListNas();
    ASSERT_TRUE(c) << server.ReadStderr();
    const auto listsInFull = [&](int timeoutMs) {
        const auto deadline = Clock::now() + milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            const NasView v = ViewOf(*c, nas.Port());
            if (IsUsableState(v.state) && v.running == kManyTasks)
                return true;
            std::this_thread::sleep_for(milliseconds(200));
        }
        return false;
    };
    ASSERT_TRUE(listsInFull(120000)) << server.ReadStderr();

    // Two devices whose replies each keep within their own limit and hold their connections.
    FakeNas holders[2];
    for (FakeNas& holder : holders) {
        ASSERT_NO_FATAL_FAILURE(StartAnother(holder));
        ASSERT_EQ(Call(*c, IPCCMD_ADD_SERVER, AddArgs(holder.Port())), 0u) << server.ReadStderr();
    }
    // Their task lists, which may be that large (the name and settings before them may not).
    for (FakeNas& holder : holders) {
        holder.Route(kListProgram, [](const RecordedRequest&) { return HeldNearItsLimit(); });
    }
    // While they hold theirs, the large list has no room: its poll fails as a reply too large.
    EXPECT_TRUE(WaitDisconnectedWithLine(*c, "bytes all replies may hold at once", 240000))
        << server.ReadStderr();

    // Once they end, the NAS is polled again and lists every task.
    for (FakeNas& holder : holders)
        holder.Stop();
    EXPECT_TRUE(listsInFull(120000)) << server.ReadStderr();
    EXPECT_TRUE(server.IsRunning()) << server.ReadStderr();
    c.reset();
    EXPECT_EQ(server.Stop(), 0) << server.ReadStderr();
}

// ----- a reply that trickles

TEST_F(HostileNasProgram, TricklingReplyEndsByTheRequestDeadline)
{
    nas.ForceReply(Trickle());
    IpcTestClient c;
    ASSERT_TRUE(c.ConnectServed(port));
    const long before = PeakKiB(server.Pid());
    const auto start = Clock::now();
    ASSERT_TRUE(c.Send(*MakeRequest(IPCCMD_ADD_SERVER, AddArgs(nas.Port()))));
    auto reply = c.WaitReply((kRequestDeadlineS + kRoomS) * 1000);
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    RecordProperty("answer_after_ms", static_cast<int>(took.count()));
    RecordProperty("peak_growth_kib", static_cast<int>(PeakKiB(server.Pid()) - before));
    std::printf("answered after %lld ms; peak resident %ld KiB, %ld KiB before\n",
                static_cast<long long>(took.count()), PeakKiB(server.Pid()), before);
    ASSERT_NE(reply, nullptr) << "no answer within the deadline and " << kRoomS << " s";
    EXPECT_EQ(ResultOf(reply), static_cast<uint32_t>(IPCRESULT_SERVER_NOT_EXIST));
    EXPECT_GE(took.count(), (kRequestDeadlineS - 5) * 1000) << "it ended by something else";
    EXPECT_TRUE(WaitLine("[127.0.0.1:" + std::to_string(nas.Port()) + "]",
                         "Reply not whole within " + std::to_string(kRequestDeadlineS) + " s"))
        << server.ReadStderr();
    EXPECT_FALSE(HasLine("[127.0.0.1:" + std::to_string(nas.Port()) + "]", "No generation found"))
        << "a head still coming is no reply that ended";
    EXPECT_EQ(server.Stop(), 0) << server.ReadStderr();
}

TEST_F(HostileNasProgram, SigtermEndsTheProgramAtOnceWhileATricklingNasHoldsRequests)
{
    auto lister = ListNas();
    ASSERT_TRUE(lister) << server.ReadStderr();
    nas.ForceReply(Trickle());
    // One connection waits for new credentials to be tried on the NAS, another for a NAS that is
    // still being added; both are held by a reply that trickles.
    IpcTestClient confirm, add;
    ASSERT_TRUE(confirm.ConnectServed(port));
    ASSERT_TRUE(add.ConnectServed(port));
    ASSERT_TRUE(confirm.Send(
        *MakeRequest(IPCCMD_CONFIRM_PASS,
                     {TestArg::S(IPCKEY_HOST, "127.0.0.1"), TestArg::U(IPCKEY_PORT, nas.Port()),
                      TestArg::S(3, "carol"), TestArg::S(4, "new secret"), TestArg::U(5, 1)})));
    FakeNas other;
    other.ForceReply(Trickle());
    ASSERT_TRUE(other.Start());
    ASSERT_TRUE(add.Send(*MakeRequest(IPCCMD_ADD_SERVER, AddArgs(other.Port()))));
    ASSERT_TRUE(other.WaitForRequests(1, 20000));
    ASSERT_TRUE(nas.WaitForRequests(2, 20000));
    std::this_thread::sleep_for(milliseconds(500));

    const auto start = Clock::now();
    ASSERT_EQ(kill(server.Pid(), SIGTERM), 0);
    int code = -1;
    const bool ended = server.WaitExit(10000, &code);
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    RecordProperty("exit_after_ms", static_cast<int>(took.count()));
    std::printf("ended %lld ms after SIGTERM\n", static_cast<long long>(took.count()));
    ASSERT_TRUE(ended) << "SIGTERM did not end the program within 10 s" << server.ReadStderr();
    EXPECT_EQ(code, 0) << server.ReadStderr();
    // The requests the end cut short are not answered as failures the NAS gave: the NAS may
    // still carry them out, and the clients see their connections end instead.
    for (IpcTestClient* client : {&confirm, &add}) {
        const std::unique_ptr<CIPCCmd> reply = client->WaitReply(1000);
        EXPECT_EQ(reply, nullptr) << reply->GetCommand();
    }

    // The new credentials were to be remembered: the list saved at the end holds them.
    trevlo::SettingsFile file(server.SettingsFile());
    const wxString entry = "Software\\Morvane\\Trevlo\\TrevloServer\\Svr\\0";
    wxString user, password;
    EXPECT_TRUE(file.ReadText(entry, "Username", user));
    EXPECT_EQ(user, "carol");
    EXPECT_TRUE(file.ReadText(entry, "Password", password));
    EXPECT_FALSE(password.empty());
}

// ----- a reply that cannot be built

// The program gets no memory for the reply to a NAS's share folders: its allocator refuses any
// block above 2 MiB (the sanitizer's, told so, or on a build without one a library preloaded to
// do it), and the reply of as many folders as it carries, with names as long as it keeps, needs
// 2.1 MB in UTF-16, while the NAS's reply of them is 1.2 MB and nothing else takes a block that
// large. The request is still answered, with the failure in its reply's shape, and the connection
// goes on.
TEST_F(HostileNasProgram, AReplyThatCannotBeBuiltIsAnsweredWithTheFailure)
{
    ASSERT_EQ(server.Stop(), 0) << server.ReadStderr();
    constexpr int kLimitMiB = 2;
    std::vector<std::string> env = server.PrivateEnvironment();
#ifdef TREVLO_ALLOCATION_LIMIT
    env.push_back(std::string("LD_PRELOAD=") + TREVLO_ALLOCATION_LIMIT);
    env.push_back("TREVLO_TEST_MAX_ALLOCATION_MB=" + std::to_string(kLimitMiB));
#else
    for (const char* sanitizer : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
        const char* given = std::getenv(sanitizer);
        env.push_back(
            std::string(sanitizer) + "=" + (given ? std::string(given) + ":" : "") +
            "allocator_may_return_null=1:max_allocation_size_mb=" + std::to_string(kLimitMiB));
    }
#endif
    server.UseEnvironment(env);
    ASSERT_TRUE(server.Start({"/DEBUG"}));
    port = server.WaitListening();
    ASSERT_NE(port, 0u) << server.ReadStderr();
    constexpr size_t kNameLength = std::size(tagShareVolume{}.Name) - 1;
    {
        auto lock = nas.LockState();
        auto& shares = nas.State<LegacyRssAndFolders>().shares;
        shares.clear();
        for (uint32_t i = 0; i < kMaxShareFolders; ++i) {
            const std::string number = std::to_string(i);
            shares.push_back(number + std::string(kNameLength - number.size(), 's'));
        }
    }
    IpcTestClient c;
    ASSERT_TRUE(c.ConnectServed(port));
    ASSERT_EQ(Call(c, IPCCMD_ADD_SERVER, AddArgs(nas.Port())), 0u) << server.ReadStderr();

    ASSERT_TRUE(c.Send(*MakeRequest(IPCCMD_GET_SHARE_FOLDER, NasKey(nas.Port()))));
    auto reply = c.WaitReply(60000);
    ASSERT_NE(reply, nullptr) << "the request was never answered\n" << server.ReadStderr();
    EXPECT_EQ(reply->GetCommand(), static_cast<uint32_t>(IPCCMD_GET_SHARE_FOLDER));
    EXPECT_EQ(ResultOf(reply), static_cast<uint32_t>(IPCRESULT_MEMORY_ERROR));
    wxString host;
    EXPECT_TRUE(reply->GetParamString(IPCKEY_HOST, host));
    EXPECT_EQ(host, "127.0.0.1");
    EXPECT_TRUE(WaitLine("RunRequest", "could not be built")) << server.ReadStderr();
    // The connection serves the next request.
    EXPECT_NE(ViewOf(c, nas.Port()).state, 0) << server.ReadStderr();
    EXPECT_TRUE(server.IsRunning());
    EXPECT_EQ(server.Stop(), 0) << server.ReadStderr();
}

// ----- a slow NAS and the others on the same connection

namespace {

// A task operation for the NAS at nasPort; the echo comes back in its reply and tells it apart.
std::unique_ptr<CIPCCmd> TaskOperation(uint32_t command, uint16_t nasPort, const char* echo)
{
    auto args = NasKey(nasPort);
    args.insert(args.end(), {TestArg::S(IPCKEY_ECHO, echo), TestArg::S(IPCKEY_LIST, "run"),
                             TestArg::U(IPCKEY_TASK, 0)});
    return MakeRequest(command, args);
}

// What tells a reply apart in the case below: its command and, for task operations, its echo.
std::string Label(const CIPCCmd& reply)
{
    wxString echo;
    reply.GetParamString(IPCKEY_ECHO, echo);
    return std::to_string(reply.GetCommand()) + "/" + echo.utf8_string();
}

} // namespace

TEST_F(HostileNasProgram, RequestsBehindASlowNasAreAnsweredAfterItInTheOrderAsked)
{
    FakeNas healthy;
    ASSERT_NO_FATAL_FAILURE(StartAnother(healthy));
    IpcTestClient admin;
    ASSERT_TRUE(admin.ConnectServed(port));
    ASSERT_EQ(Call(admin, IPCCMD_ADD_SERVER, AddArgs(nas.Port())), 0u) << server.ReadStderr();
    ASSERT_EQ(Call(admin, IPCCMD_ADD_SERVER, AddArgs(healthy.Port())), 0u) << server.ReadStderr();
    nas.ClearRequests();
    nas.ForceReply(Trickle());

    // One connection: a request the slow NAS holds, then requests for it, for another NAS, of
    // the same command and of none.
    IpcTestClient c;
    ASSERT_TRUE(c.ConnectServed(port));
    ASSERT_TRUE(c.Send(*TaskOperation(IPCCMD_PAUSE_TASK, nas.Port(), "slow")));
    ASSERT_TRUE(nas.WaitForRequests(1, 20000)) << server.ReadStderr();
    ASSERT_TRUE(c.Send(*TaskOperation(IPCCMD_START_V1_TASK, healthy.Port(), "other NAS")));
    ASSERT_TRUE(c.Send(*TaskOperation(IPCCMD_STOP_TASK, nas.Port(), "same NAS")));
    ASSERT_TRUE(c.Send(*TaskOperation(IPCCMD_PAUSE_TASK, healthy.Port(), "same command")));
    ASSERT_TRUE(c.Send(*MakeRequest(IPCCMD_QUERY_SERVER)));
    // A client may rely on the order of its replies: nothing passes the slow one.
    EXPECT_EQ(c.WaitReply(2000), nullptr) << "a reply overtook the slow NAS's";

    // The slow NAS goes away; its request ends, and the others follow in the order sent.
    nas.Stop();
    std::vector<std::string> replies;
    for (int i = 0; i < 5; ++i) {
        auto reply = c.WaitReply(30000);
        ASSERT_NE(reply, nullptr) << "reply " << i << " never came";
        replies.push_back(Label(*reply));
    }
    const std::vector<std::string> asked = {
        std::to_string(IPCCMD_PAUSE_TASK) + "/slow",
        std::to_string(IPCCMD_START_V1_TASK) + "/other NAS",
        std::to_string(IPCCMD_STOP_TASK) + "/same NAS",
        std::to_string(IPCCMD_PAUSE_TASK) + "/same command",
        std::to_string(IPCCMD_QUERY_SERVER) + "/",
    };
    EXPECT_EQ(replies, asked);
    EXPECT_EQ(c.WaitReply(500), nullptr) << "a reply nobody asked for";
    EXPECT_EQ(server.Stop(), 0) << server.ReadStderr();
}

TEST_F(HostileNasProgram, AConnectionHoldsOneRequestInMemoryWhileASilentNasHoldsIt)
{
    IpcTestClient admin;
    ASSERT_TRUE(admin.ConnectServed(port));
    ASSERT_EQ(Call(admin, IPCCMD_ADD_SERVER, AddArgs(nas.Port())), 0u) << server.ReadStderr();
    nas.ClearRequests();
    nas.ForceReply(Trickle());

    // Requests as large as the server takes, each a task operation for the NAS that holds them;
    // their bulk is an argument the server never reads, so what it holds is the request itself.
    constexpr uint32_t kUnreadKey = 0xFFFF;
    const wxString padding(wxUniChar('x'), kIpcMaxRequestBytes / 2 - 4096);
    auto args = NasKey(nas.Port());
    args.insert(args.end(), {TestArg::S(IPCKEY_ECHO, "held"), TestArg::S(IPCKEY_LIST, "run"),
                             TestArg::U(IPCKEY_TASK, 0), TestArg::S(kUnreadKey, padding)});
    const std::string request = Bytes(*MakeRequest(IPCCMD_PAUSE_TASK, args));
    ASSERT_LE(request.size(), kIpcMaxRequestBytes);

    RawClient c;
    ASSERT_TRUE(c.ConnectServed(port));
    const long before = PeakKiB(server.Pid());
    ASSERT_GT(before, 0);
    ASSERT_TRUE(c.Send(request));
    ASSERT_TRUE(nas.WaitForRequests(1, 30000)) << server.ReadStderr();
    // More of them, until the server takes no more bytes of this connection.
    size_t sent = 0;
    EXPECT_TRUE(c.FloodWithoutReading(request, 60000, &sent));
    const long growth = PeakKiB(server.Pid()) - before;
    RecordProperty("peak_growth_kib", static_cast<int>(growth));
    std::printf("%zu bytes more sent behind the held request; peak resident grew by %ld KiB\n",
                sent, growth);
    // One request held, with room for how it is read and for the sanitizers; never the requests
    // behind it.
    constexpr long kRequestKiB = kIpcMaxRequestBytes / 1024;
    EXPECT_LT(growth, 4 * kRequestKiB) << "the requests behind the held one were read";
    EXPECT_TRUE(server.IsRunning()) << server.ReadStderr();
    EXPECT_EQ(server.Stop(), 0) << server.ReadStderr();
}

TEST_F(HostileNasProgram, AClientThatShutsItsSendingSideGetsEveryReply)
{
    FakeNas other;
    ASSERT_NO_FATAL_FAILURE(StartAnother(other));
    // As a script or `nc -N` does: the requests, then the end of its stream, then the replies.
    // Each addition logs in to its NAS, so the end comes long before their replies.
    RawClient c;
    ASSERT_TRUE(c.ConnectServed(port));
    ASSERT_TRUE(c.Send(Bytes(*MakeRequest(IPCCMD_ADD_SERVER, AddArgs(nas.Port()))) +
                       Bytes(*MakeRequest(IPCCMD_QUERY_SERVER)) +
                       Bytes(*MakeRequest(IPCCMD_ADD_SERVER, AddArgs(other.Port()))) +
                       Bytes(*MakeRequest(IPCCMD_QUERY_SERVER))));
    ASSERT_TRUE(c.EndSending());
    constexpr uint32_t kWaitMs = 30000;
    EXPECT_EQ(c.ReadReply(kWaitMs), static_cast<uint32_t>(IPCCMD_ADD_SERVER))
        << server.ReadStderr();
    EXPECT_EQ(c.ReadReply(kWaitMs), static_cast<uint32_t>(IPCCMD_QUERY_SERVER));
    EXPECT_EQ(c.ReadReply(kWaitMs), static_cast<uint32_t>(IPCCMD_ADD_SERVER));
    EXPECT_EQ(c.ReadReply(kWaitMs), static_cast<uint32_t>(IPCCMD_QUERY_SERVER));
    // Then the server ends the connection, having nothing more to answer.
    EXPECT_TRUE(c.ClosedByServer());
    EXPECT_EQ(server.Stop(), 0) << server.ReadStderr();
}

// ----- a slow reply that each step's own limit takes

namespace {

// A 1.0 NAS that answers task commands late, after delayMs, with a body without length on a
// connection it keeps open: the request spends the wait for the status line and then the body's
// last read, each within its own limit.
void AnswerTaskCommandsLate(FakeNas& nas, int delayMs)
{
    const std::string path = "/cgi-bin/Pelnor/DL_Task_Option.cgi";
    Handler serve = nas.RouteOf(path);
    nas.Route(path, [serve, delayMs](const RecordedRequest& request) {
        FakeReply reply = serve(request);
        reply.delayMs = delayMs;
        reply.framing = Framing::UntilClose;
        reply.keepOpen = true;
        return reply;
    });
}

} // namespace

TEST_F(HostileNasProgram, AReplyWhoseHeadComesLateAndWhoseBodyIsNotEndedIsTaken)
{
    IpcTestClient c;
    ASSERT_TRUE(c.ConnectServed(port));
    ASSERT_EQ(Call(c, IPCCMD_ADD_SERVER, AddArgs(nas.Port())), 0u) << server.ReadStderr();
    {
        auto lock = nas.LockState();
        nas.State<LegacyTaskLists>().run.push_back(MakeRunRow("Slow", "1.0"));
    }
    constexpr int kHeadAfterMs = 21000;
    AnswerTaskCommandsLate(nas, kHeadAfterMs);
    const auto start = Clock::now();
    ASSERT_TRUE(c.Send(*TaskOperation(IPCCMD_PAUSE_TASK, nas.Port(), "late")));
    auto reply = c.WaitReply((kRequestDeadlineS + kRoomS) * 1000);
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    std::printf("answered after %lld ms\n", static_cast<long long>(took.count()));
    ASSERT_NE(reply, nullptr) << server.ReadStderr();
    EXPECT_EQ(ResultOf(reply), 0u) << server.ReadStderr();
    // The head's wait and the body's last read: the whole of each was spent, and taken.
    EXPECT_GE(took.count(), kHeadAfterMs + CNodeRequests::kReadBudgetMs - 1000);
    EXPECT_FALSE(HasLine("[127.0.0.1:" + std::to_string(nas.Port()) + "]", "not whole"))
        << server.ReadStderr();
    {
        auto lock = nas.LockState();
        EXPECT_TRUE(nas.State<LegacyTaskLists>().run.empty()) << "the NAS paused it";
    }
    EXPECT_EQ(server.Stop(), 0) << server.ReadStderr();
}

// ----- devices that are no NAS

namespace {

struct NotANas {
    const char* name;
    std::function<FakeReply()> reply;
    const char* says;
};

void PrintTo(const NotANas& n, std::ostream* os) { *os << n.name; }

const NotANas kNotANas[] = {
    {"RoutersLoginPage",
     [] {
         FakeReply r = FakeReply::Text(
             "<!DOCTYPE html><html><head><title>Router</title></head><body>Log in</body></html>",
             "text/html");
         r.headers.push_back({"Server", "tinyrouter/1.2"});
         return r;
     },
     "No generation found; what answered: HTTP 200, Content-Type \"text/html\", Server "
     "\"tinyrouter/1.2\""},
    {"TwoGigabytesAnnounced",
     [] {
         FakeReply r = FakeReply::Text("<html>", "text/html");
         r.headers.push_back({"Content-Length", "2000000000"});
         return r;
     },
     "a body of 2000000000 bytes announced"},
    {"HeaderLinesOf60KB",
     [] {
         FakeReply r = FakeReply::Text("<html></html>", "text/html");
         r.headers.push_back({"X-Padding", std::string(60 * 1024, 'p')});
         return r;
     },
     "0 bytes of body, a line longer than 8 KiB"},
};

struct NotANasProgram : HostileNasProgram, ::testing::WithParamInterface<NotANas> {};

} // namespace

TEST_P(NotANasProgram, IsNotAddedAndAListedNasThatBecomesOneShowsDisconnected)
{
    // A listed NAS whose address now answers for something else.
    auto c = ListNas();
    ASSERT_TRUE(c) << server.ReadStderr();
    nas.ForceReply(GetParam().reply());
    EXPECT_TRUE(WaitDisconnectedWithLine(*c, GetParam().says, 30000)) << server.ReadStderr();

    // Such a device is not added: the generation query found nothing to talk to.
    FakeNas device;
    device.ForceReply(GetParam().reply());
    ASSERT_TRUE(device.Start());
    EXPECT_EQ(Call(*c, IPCCMD_ADD_SERVER, AddArgs(device.Port())),
              static_cast<uint32_t>(IPCRESULT_SERVER_NOT_EXIST));
    EXPECT_TRUE(WaitLine("[127.0.0.1:" + std::to_string(device.Port()) + "]", GetParam().says))
        << server.ReadStderr();
    c.reset();
    EXPECT_EQ(server.Stop(), 0) << server.ReadStderr();
}

INSTANTIATE_TEST_SUITE_P(Devices, NotANasProgram, ::testing::ValuesIn(kNotANas),
                         [](const ::testing::TestParamInfo<NotANas>& info) {
                             return std::string(info.param.name);
                         });

// ----- replies that cannot be read

namespace {

struct UnreadableReply {
    const char* name;
    const char* version;
    // The CGI program whose replies go bad, and for 3.0 the operation of its requests.
    const char* path;
    const char* operation;
    // Made when its case runs: a table of megabytes would be built at every start of the
    // program, for each of its cases.
    std::string (*body)();
    // The NAS's name as the server showed it before.
    const char* shownName;
    // What the log line that refuses the reply says, where the refusal has a line of its own.
    const char* says = nullptr;
};

void PrintTo(const UnreadableReply& u, std::ostream* os) { *os << u.name; }

std::string Repeated(const std::string& piece, int times)
{
    std::string out;
    out.reserve(piece.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// A NAS of the generation with one task that downloads.
void InstallDownloadingNas(FakeNas& device, const std::string& version)
{
    InstallNasOfGeneration(device, version);
    auto lock = device.LockState();
    if (version == "3.0")
        device.State<Protocol30Service>().tasks.push_back(V30Task{.id = 1, .name = "Held"});
    else if (version == "1.0")
        device.State<LegacyTaskLists>().run.push_back(MakeRunRow("Held", "1.0"));
    else
        device.State<LegacyTaskLists>().tasks.push_back(MakeV2Task(1, "Held", true));
}

// As deep as a hostile NAS nests its replies.
constexpr int kDeep = 300000;

const UnreadableReply kUnreadableReplies[] = {
    {"TaskListsOf20NestedTooDeep", "2.0", "/cgi-bin/Pelnor/GM_Get_List.cgi", "",
     [] { return "<?xml version=\"1.0\"?>" + Repeated("<a>", kDeep); }, "TestNAS"},
    {"TaskListsOf30NestedTooDeep", "3.0", "/cgi-bin/Pelnor/gmReq.cgi", "getTaskListEx",
     [] { return Repeated("[", kDeep); }, "TestNAS3"},
    {"NameOf30NestedTooDeep", "3.0", "/cgi-bin/Pelnor/gmReq.cgi", "getServerName",
     [] { return Repeated("[", kDeep); }, "TestNAS3"},
    {"TaskListsOf30Cut", "3.0", "/cgi-bin/Pelnor/gmReq.cgi", "getTaskListEx",
     [] { return std::string("{\"result\":\"success\",\"data\":[{\"taskID\":"); }, "TestNAS3"},
    // Every line opens its first value and never closes it: no task in them, not an empty list.
    {"TaskListsOf10WithoutClosingQuotes", "1.0", "/cgi-bin/Pelnor/Get_DL_List.cgi", "",
     [] {
         return std::string("\"Held,100 MB,50,10 KB/s,0:01:00\n\"Other,1 MB,10,1 KB/s,0:10:00\n");
     },
     "TestNAS"},
    // Well within the byte limit of a list, and hundreds of MiB once parsed.
    {"TaskListsOf30OfMillionsOfValues", "3.0", "/cgi-bin/Pelnor/gmReq.cgi", "getTaskListEx",
     [] { return "[" + Repeated("0,", 4 << 20) + "0]"; }, "TestNAS3",
     "Call QueryAllTaskList failed, Result=0x7"},
    // Entities that would expand to gigabytes: no reply declares any.
    {"TaskListsOf20DeclaringEntities", "2.0", "/cgi-bin/Pelnor/GM_Get_List.cgi", "",
     [] {
         std::string entities = "<!ENTITY e0 'lol'>";
         for (int i = 1; i < 10; ++i)
             entities += "<!ENTITY e" + std::to_string(i) + " '" +
                         Repeated("&e" + std::to_string(i - 1) + ";", 10) + "'>";
         return "<?xml version=\"1.0\"?><!DOCTYPE Gathermill [" + entities +
                "]><Gathermill><Result>success</Result><Task_List><Task><Name>&e9;</Name>"
                "</Task></Task_List></Gathermill>";
     },
     "TestNAS"},
    // A name is a few bytes: a reply of more than its kind's limit is refused as it comes.
    {"NameOf30PastTheLimitOfItsKind", "3.0", "/cgi-bin/Pelnor/gmReq.cgi", "getServerName",
     [] {
         return "{\"result\":\"success\",\"serverName\":\"Padded\"}" + std::string(100 << 10, ' ');
     },
     "TestNAS3", "more than the 65536 bytes a reply may have"},
};

struct UnreadableReplyProgram : HostileNasProgram,
                                ::testing::WithParamInterface<UnreadableReply> {};

} // namespace

TEST_P(UnreadableReplyProgram, FailsTheRequestAndKeepsTheNasName)
{
    const UnreadableReply& u = GetParam();
    FakeNas device;
    InstallDownloadingNas(device, u.version);
    ASSERT_TRUE(device.Start());
    IpcTestClient c;
    ASSERT_TRUE(c.ConnectServed(port));
    ASSERT_EQ(Call(c, IPCCMD_ADD_SERVER, AddArgs(device.Port())), 0u) << server.ReadStderr();
    ASSERT_EQ(Call(c, IPCCMD_TREVLO_APP_CONNECTED, {}), 0u);
    wxString name;
    ASSERT_TRUE(WaitShown(c, device.Port(), SVR_STATE_DOWNLOADING, 60000, &name))
        << server.ReadStderr();
    ASSERT_EQ(name, u.shownName);

    // From now on those replies cannot be read.
    const Handler serve = device.RouteOf(u.path);
    const std::string operation = u.operation, body = u.body();
    device.Route(u.path, [serve, operation, body](const RecordedRequest& r) {
        if (!operation.empty() && r.Param("operation") != operation)
            return serve(r);
        return FakeReply::Text(body, operation.empty() ? "text/xml" : "application/json");
    });
    EXPECT_TRUE(WaitShown(c, device.Port(), SVR_STATE_DISCONNECTED, 60000, &name))
        << "state " << ViewOf(c, device.Port()).state << "\n"
        << server.ReadStderr();
    EXPECT_EQ(name, u.shownName);
    if (u.says) {
        EXPECT_TRUE(WaitLine("[127.0.0.1:" + std::to_string(device.Port()) + "]", u.says, 60000))
            << server.ReadStderr();
    }
    EXPECT_EQ(server.Stop(), 0) << server.ReadStderr();
}

INSTANTIATE_TEST_SUITE_P(Replies, UnreadableReplyProgram, ::testing::ValuesIn(kUnreadableReplies),
                         [](const ::testing::TestParamInfo<UnreadableReply>& info) {
                             return std::string(info.param.name);
                         });

// ----- a login that fails for a while

namespace {

// What a login answers while it fails: nothing the NAS refused, only answers it could not give.
enum class LoginFailure { Garbage, Empty, Http500 };

struct FailingLogin {
    const char* name;
    const char* version;
    LoginFailure failure;
    // The server starts while the login fails; otherwise the NAS forgets its sessions while the
    // server polls it.
    bool atStart;
};

void PrintTo(const FailingLogin& f, std::ostream* os) { *os << f.name; }

const FailingLogin kFailingLogins[] = {
    {"V20GarbageWhilePolled", "2.0", LoginFailure::Garbage, false},
    {"V20EmptyWhilePolled", "2.0", LoginFailure::Empty, false},
    {"V20Http500WhilePolled", "2.0", LoginFailure::Http500, false},
    {"V30GarbageWhilePolled", "3.0", LoginFailure::Garbage, false},
    {"V30Http500WhilePolled", "3.0", LoginFailure::Http500, false},
    {"V20GarbageAtStart", "2.0", LoginFailure::Garbage, true},
    {"V30GarbageAtStart", "3.0", LoginFailure::Garbage, true},
    {"V30Http500AtStart", "3.0", LoginFailure::Http500, true},
};

FakeReply FailedLoginReply(LoginFailure failure)
{
    switch (failure) {
    case LoginFailure::Garbage: return FakeReply::Text("\x01<<not a reply{", "text/html");
    case LoginFailure::Empty: return FakeReply::Text("", "text/xml");
    case LoginFailure::Http500: return FakeReply::Status(500, "<html>Internal error</html>");
    }
    return {};
}

// The switch of a NAS whose login, of either generation, fails while it is on; it counts the
// logins it failed.
struct LoginSwitch {
    std::atomic<bool> failing{false};
    std::atomic<int> failed{0};
};

void FailLoginsWhile(FakeNas& nas, const std::shared_ptr<LoginSwitch>& sw, FakeReply reply)
{
    const std::string v30 = "/cgi-bin/Pelnor/gmReq.cgi";
    for (const std::string& path : {std::string("/cgi-bin/authLogin.cgi"), v30}) {
        const Handler serve = nas.RouteOf(path);
        if (!serve)
            continue;
        nas.Route(path, [serve, sw, reply, isV30 = path == v30](const RecordedRequest& r) {
            if (!sw->failing || (isV30 && r.Param("operation") != "login"))
                return serve(r);
            ++sw->failed;
            return reply;
        });
    }
}

struct FailingLoginProgram : HostileNasProgram, ::testing::WithParamInterface<FailingLogin> {
    // Waits until the NAS failed a login; false after timeoutMs.
    static bool WaitFailedLogin(const LoginSwitch& sw, int timeoutMs)
    {
        const auto deadline = Clock::now() + milliseconds(timeoutMs);
        while (sw.failed == 0) {
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(milliseconds(100));
        }
        return true;
    }
};

} // namespace

TEST_P(FailingLoginProgram, ShowsTheNasDisconnectedAndBackByItselfOnceItAnswers)
{
    const FailingLogin& f = GetParam();
    FakeNas device;
    InstallDownloadingNas(device, f.version);
    const auto sw = std::make_shared<LoginSwitch>();
    FailLoginsWhile(device, sw, FailedLoginReply(f.failure));
    ASSERT_TRUE(device.Start());
    constexpr int kWaitMs = 90000;

    auto c = std::make_unique<IpcTestClient>();
    ASSERT_TRUE(c->ConnectServed(port));
    ASSERT_EQ(Call(*c, IPCCMD_ADD_SERVER, AddArgs(device.Port())), 0u) << server.ReadStderr();
    // The password saved, so that the list a restart reads logs in with it.
    auto confirm = NasKey(device.Port());
    confirm.insert(confirm.end(),
                   {TestArg::S(3, "admin"), TestArg::S(4, "secret"), TestArg::U(5, 1)});
    ASSERT_EQ(Call(*c, IPCCMD_CONFIRM_PASS, confirm), 0u) << server.ReadStderr();
    ASSERT_EQ(Call(*c, IPCCMD_TREVLO_APP_CONNECTED, {}), 0u);
    ASSERT_TRUE(WaitShown(*c, device.Port(), SVR_STATE_DOWNLOADING, kWaitMs))
        << server.ReadStderr();

    if (f.atStart) {
        c.reset();
        ASSERT_EQ(server.Stop(), 0) << server.ReadStderr();
        sw->failing = true;
        ASSERT_TRUE(server.Start({"/DEBUG"}));
        port = server.WaitListening();
        ASSERT_NE(port, 0u) << server.ReadStderr();
        c = std::make_unique<IpcTestClient>();
        ASSERT_TRUE(c->ConnectServed(port));
        ASSERT_EQ(Call(*c, IPCCMD_TREVLO_APP_CONNECTED, {}), 0u);
    } else {
        sw->failing = true;
        auto lock = device.LockState();
        RestartNas(device);
    }
    // A login the NAS could not answer says nothing of the password: the NAS is one that could
    // not be reached, not one that refused it.
    ASSERT_TRUE(WaitFailedLogin(*sw, kWaitMs)) << server.ReadStderr();
    EXPECT_TRUE(WaitShown(*c, device.Port(), SVR_STATE_DISCONNECTED, kWaitMs))
        << "state " << ViewOf(*c, device.Port()).state << "\n"
        << server.ReadStderr();

    // It answers again: polled all along, it shows its lists again without anyone asking.
    sw->failing = false;
    EXPECT_TRUE(WaitShown(*c, device.Port(), SVR_STATE_DOWNLOADING, kWaitMs))
        << "state " << ViewOf(*c, device.Port()).state << "\n"
        << server.ReadStderr();
    c.reset();
    EXPECT_EQ(server.Stop(), 0) << server.ReadStderr();
}

INSTANTIATE_TEST_SUITE_P(Logins, FailingLoginProgram, ::testing::ValuesIn(kFailingLogins),
                         [](const ::testing::TestParamInfo<FailingLogin>& info) {
                             return std::string(info.param.name);
                         });

// ----- the end while a release host, a NAS and a client all hold the program

namespace {

const wxString kServerKey = "Software\\Morvane\\Trevlo\\TrevloServer";

struct EndingSignal {
    const char* name;
    int signal;
};

void PrintTo(const EndingSignal& e, std::ostream* os) { *os << e.name; }

// Each of them is the user closing the program.
const EndingSignal kEndingSignals[] = {
    {"Sigterm", SIGTERM}, {"Sigint", SIGINT}, {"Sighup", SIGHUP}};

struct HeldProgramEnd : HostileNasProgram, ::testing::WithParamInterface<EndingSignal> {};

} // namespace

TEST_P(HeldProgramEnd, EndsAtOnce)
{
    // A release host that takes the connection and the request of the update check and never
    // answers; the program reads its release host from its settings at each check.
    int err = 0;
    trevlo::Socket releaseHost = trevlo::ListenLoopback(0, 4, err);
    ASSERT_TRUE(releaseHost.IsValid()) << err;
    {
        trevlo::SettingsFile store(server.SettingsFile());
        ASSERT_TRUE(store.WriteText(kServerKey, "ReleaseHost", "127.0.0.1"));
        ASSERT_TRUE(store.WriteInt(kServerKey, "ReleasePort", trevlo::LocalPort(releaseHost)));
    }
    // A task operation that the NAS holds.
    IpcTestClient admin, task, checker;
    ASSERT_TRUE(admin.ConnectServed(port));
    ASSERT_EQ(Call(admin, IPCCMD_ADD_SERVER, AddArgs(nas.Port())), 0u) << server.ReadStderr();
    nas.ClearRequests();
    nas.ForceReply(Trickle());
    ASSERT_TRUE(task.ConnectServed(port));
    ASSERT_TRUE(task.Send(*TaskOperation(IPCCMD_PAUSE_TASK, nas.Port(), "held")));
    ASSERT_TRUE(nas.WaitForRequests(1, 20000)) << server.ReadStderr();
    // An update check that the release host holds.
    ASSERT_TRUE(checker.ConnectServed(port));
    ASSERT_TRUE(checker.Send(*MakeRequest(IPCCMD_QUERY_TREVLO_UPDATE)));
    ASSERT_EQ(trevlo::WaitReadable(releaseHost.Get(), 20000), trevlo::WaitResult::Ready);
    trevlo::Socket held(::accept(releaseHost.Get(), nullptr, nullptr));
    ASSERT_TRUE(held.IsValid());
    char request[64];
    ASSERT_EQ(trevlo::WaitReadable(held.Get(), 20000), trevlo::WaitResult::Ready);
    ASSERT_GT(trevlo::RecvSome(held.Get(), request, sizeof request), 0);
    // And a client that floods requests and reads no reply.
    RawClient flood;
    ASSERT_TRUE(flood.ConnectServed(port));
    ASSERT_TRUE(flood.FloodWithoutReading());

    const auto start = Clock::now();
    ASSERT_EQ(kill(server.Pid(), GetParam().signal), 0);
    int code = -1;
    // Well below the check's own budget of 30 s, which ended it before the end of the program
    // did; what it takes is printed.
    const bool ended = server.WaitExit(10000, &code);
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    RecordProperty("exit_after_ms", static_cast<int>(took.count()));
    std::printf("ended %lld ms after the signal\n", static_cast<long long>(took.count()));
    ASSERT_TRUE(ended) << "the program did not end within 10 s" << server.ReadStderr();
    EXPECT_EQ(code, 0) << server.ReadStderr();
}

INSTANTIATE_TEST_SUITE_P(Signals, HeldProgramEnd, ::testing::ValuesIn(kEndingSignals),
                         [](const ::testing::TestParamInfo<EndingSignal>& info) {
                             return std::string(info.param.name);
                         });
