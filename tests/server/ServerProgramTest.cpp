// The real server program, started as a user would start it, spoken to over the local protocol.
#include "Common/IpcCommandTable.h"
#include "Common/IpcCommands.h"
#include "Common/VendorKey.h"
#include "platform/Socket.h"
#include "tests/support/IpcTestClient.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace trevlo::test;

namespace {

// Ports of the fixed range that some other program on this machine already holds.
bool RangeIsFree()
{
    for (uint32_t p = kIpcFirstPort; p < kIpcFirstPort + kIpcPortCount; ++p) {
        int err = 0;
        trevlo::Socket s = trevlo::ListenLoopback(static_cast<uint16_t>(p), 1, err);
        if (!s.IsValid())
            return false;
    }
    return true;
}

struct ServerProgram : ::testing::Test {
    ServerProcess server;
    uint32_t port = 0;

    void SetUp() override
    {
        // Each case has a network namespace of its own, so a busy port is a fault.
        ASSERT_TRUE(RangeIsFree())
            << "ports 9556-9565 are in use: the case must run in its own network namespace";
    }
    void StartListening(const std::vector<std::string>& args = {})
    {
        ASSERT_TRUE(server.Start(args));
        port = server.WaitListening();
        ASSERT_NE(port, 0u) << server.ReadStderr();
    }
    bool ConnectServed(IpcTestClient& c) { return c.ConnectServed(port); }
};

} // namespace

TEST_F(ServerProgram, SecondCopyEndsAtOnceAndTheFirstKeepsServing)
{
    StartListening();
    EXPECT_EQ(server.RunSecondCopy(), 0);
    IpcTestClient c;
    ASSERT_TRUE(ConnectServed(c));
    ASSERT_TRUE(c.Send(*MakeRequest(IPCCMD_QUERY_SERVER)));
    auto reply = c.WaitReply();
    ASSERT_NE(reply, nullptr);
    uint32_t count = 99, result = 99;
    EXPECT_TRUE(reply->GetParamUInt(IPCKEY_HOST, count));
    EXPECT_TRUE(reply->GetParamUInt(IPCKEY_RESULT, result));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(server.Stop(), 0);
}

namespace {

// The environment with NAME set to value, or without NAME when value is null.
std::vector<std::string> WithVariable(std::vector<std::string> env, const std::string& name,
                                      const char* value)
{
    std::erase_if(env, [&](const std::string& v) { return v.rfind(name + "=", 0) == 0; });
    if (value)
        env.push_back(name + "=" + value);
    return env;
}

} // namespace

TEST_F(ServerProgram, ACopyOnTheSameSettingsEndsWhateverItsRuntimeFolder)
{
    StartListening();
    TempDir otherRuntime;
    const auto env =
        WithVariable(server.PrivateEnvironment(), "XDG_RUNTIME_DIR", otherRuntime.Path().c_str());
    EXPECT_EQ(server.RunCopy(env), 0) << server.ReadStderr(true);
    // The port recorded is still the one a client finds the first copy on.
    EXPECT_EQ(server.StoredPort(), port);
    IpcTestClient c;
    EXPECT_TRUE(c.ConnectServed(server.StoredPort()));
}

TEST_F(ServerProgram, RunsWithoutAUsableRuntimeFolder)
{
    TempDir scratch;
    const std::string file = scratch.File("file");
    std::ofstream(file) << "x";
    for (const char* runtime : {static_cast<const char*>(nullptr), file.c_str()}) {
        SCOPED_TRACE(runtime ? "a file" : "unset");
        ServerProcess copy;
        copy.UseEnvironment(WithVariable(copy.PrivateEnvironment(), "XDG_RUNTIME_DIR", runtime));
        ASSERT_TRUE(copy.Start());
        EXPECT_NE(copy.WaitListening(), 0u) << copy.ReadStderr();
        EXPECT_EQ(copy.Stop(), 0);
    }
}

TEST_F(ServerProgram, SaysWhyAndFailsWhenItsSettingsFolderCannotBeMade)
{
    TempDir scratch;
    const std::string file = scratch.File("file");
    std::ofstream(file) << "x";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, const char*>> variables;
        std::string folder;
    };
    const Case cases[] = {
        {"the configuration folder is a file", {{"XDG_CONFIG_HOME", file.c_str()}}, file},
        {"a home that cannot hold one, and no runtime folder",
         {{"XDG_CONFIG_HOME", nullptr}, {"XDG_RUNTIME_DIR", nullptr}, {"HOME", file.c_str()}},
         file + "/.config/trevlo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerProcess copy;
        std::vector<std::string> env = copy.PrivateEnvironment();
        for (const auto& [name, value] : c.variables)
            env = WithVariable(env, name, value);
        copy.UseEnvironment(env);
        ASSERT_TRUE(copy.Start());
        int code = -1;
        EXPECT_TRUE(copy.WaitExit(15000, &code));
        EXPECT_EQ(code, 1);
        const std::string said = copy.ReadStderr();
        EXPECT_NE(said.find("TrevloServer: cannot start"), std::string::npos) << said;
        EXPECT_NE(said.find(c.folder), std::string::npos) << said;
        copy.Stop();
    }
}

TEST_F(ServerProgram, SkipsTakenPortsAndRecordsTheOneItBound)
{
    int err = 0;
    trevlo::Socket a = trevlo::ListenLoopback(9556, 1, err);
    trevlo::Socket b = trevlo::ListenLoopback(9557, 1, err);
    ASSERT_TRUE(a.IsValid() && b.IsValid());
    StartListening();
    EXPECT_EQ(port, 9558u);
    IpcTestClient c;
    EXPECT_TRUE(ConnectServed(c));
}

TEST_F(ServerProgram, EndsByItselfWhenNoPortIsFree)
{
    std::vector<trevlo::Socket> taken;
    for (uint32_t p = kIpcFirstPort; p < kIpcFirstPort + kIpcPortCount; ++p) {
        int err = 0;
        taken.push_back(trevlo::ListenLoopback(static_cast<uint16_t>(p), 1, err));
    }
    ASSERT_TRUE(server.Start());
    int code = -1;
    EXPECT_TRUE(server.WaitExit(15000, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(server.StoredPort(), 0u);
}

TEST_F(ServerProgram, AnswersEveryCommandOnceUnderItsIdAndRequestsInPieces)
{
    StartListening();
    IpcTestClient c;
    ASSERT_TRUE(ConnectServed(c));
    // Every command of the protocol, without its arguments (a command for a NAS then fails, but for
    // the refresh, which sends the list alone then), and ids outside it: all sent before any reply
    // is read, so each reply must be the one of the request in its place.
    struct Case {
        uint32_t id;
        const char* name;
        bool failure;
    };
    std::vector<Case> cases;
    for (const IpcCommandInfo& row : ipc_table::kIpcCommands)
        cases.push_back(
            {row.id, row.pszName, row.target == IpcTarget::Nas && row.id != IPCCMD_REFRESH_SERVER});
    for (uint32_t id : {0u, static_cast<uint32_t>(IPCCMD_LAST + 1), 1000u})
        cases.push_back({id, "outside the protocol", true});
    for (const Case& k : cases)
        ASSERT_TRUE(c.Send(*MakeRequest(k.id))) << k.name;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto reply = c.WaitReply(90000);
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply->GetCommand(), k.id);
        uint32_t result = 0;
        EXPECT_TRUE(reply->GetParamUInt(IPCKEY_RESULT, result));
        if (k.failure) {
            EXPECT_NE(result, static_cast<uint32_t>(IPCRESULT_SUCCESS));
        }
        if (k.id == 0 || k.id > IPCCMD_LAST) {
            EXPECT_EQ(reply->GetUsed(), 32u);
            EXPECT_EQ(result, static_cast<uint32_t>(IPCRESULT_UNKNOWN_CMD));
        }
    }
    // No request had a second reply: the next one comes for the next request.
    auto request = MakeRequest(IPCCMD_TREVLO_APP_CONNECTED, {TestArg::S(77, "padding text")});
    const uint8_t* bytes = request->GetBuffer();
    for (uint32_t i = 0; i < request->GetUsed(); i += 3) {
        ASSERT_TRUE(c.SendRaw(bytes + i, std::min<uint32_t>(3, request->GetUsed() - i)));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto reply = c.WaitReply();
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->GetCommand(), static_cast<uint32_t>(IPCCMD_TREVLO_APP_CONNECTED));
}

TEST_F(ServerProgram, HostileBytesCloseOnlyTheirConnection)
{
    StartListening();
    IpcTestClient good;
    ASSERT_TRUE(ConnectServed(good));

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    auto header = [](uint32_t key, uint32_t len, uint32_t argBytes) {
        uint32_t h[5] = {key, len, 4, 0, argBytes};
        std::vector<uint8_t> v(20);
        std::memcpy(v.data(), h, 20);
        return v;
    };
    std::vector<Case> cases = {
        {"wrong vendor key", header(0x01020304, 12, 0)},
        {"lying length", header(ReadVendorKey(), 40, 0)},
        {"4 GiB length", header(ReadVendorKey(), 0xFFFFFFFF, 0xFFFFFFFF - 12)},
        {"web page",
         [] {
             std::string s = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
             return std::vector<uint8_t>(s.begin(), s.end());
         }()},
    };
    std::vector<uint8_t> random(4096);
    srand(7);
    for (auto& b : random)
        b = static_cast<uint8_t>(rand());
    cases.push_back({"random bytes", random});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IpcTestClient hostile;
        ASSERT_TRUE(ConnectServed(hostile));
        hostile.SendRaw(c.bytes.data(), c.bytes.size());
        EXPECT_TRUE(hostile.WaitLost());
        EXPECT_EQ(hostile.WaitReply(100), nullptr);
    }
    ASSERT_TRUE(good.Send(*MakeRequest(IPCCMD_QUERY_SERVER)));
    EXPECT_NE(good.WaitReply(), nullptr);
    EXPECT_TRUE(server.IsRunning());
}

TEST_F(ServerProgram, RefusesClientsOfAnotherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client under another uid";
    StartListening();
    int pipeFd[2];
    ASSERT_EQ(pipe(pipeFd), 0);
    pid_t child = fork();
    if (child == 0) {
        // A client of uid "nobody": connect, send a request, report whether a reply came.
        close(pipeFd[0]);
        char verdict = 'x';
        if (setgid(65534) == 0 && setuid(65534) == 0) {
            int err = 0;
            trevlo::Socket s = trevlo::ConnectLoopback(static_cast<uint16_t>(port), 2000, err);
            verdict = 'r'; // refused or closed
            if (s.IsValid()) {
                uint32_t h[5] = {ReadVendorKey(), 12, IPCCMD_QUERY_SERVER, 0, 0};
                trevlo::SendAll(s.Get(), h, sizeof h);
                uint8_t buf[32];
                if (trevlo::RecvAll(s.Get(), buf, sizeof buf, 3000))
                    verdict = 'a'; // answered
            }
        }
        (void)!write(pipeFd[1], &verdict, 1);
        _exit(0);
    }
    close(pipeFd[1]);
    char verdict = 0;
    ASSERT_EQ(read(pipeFd[0], &verdict, 1), 1);
    close(pipeFd[0]);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(verdict, 'r');

    IpcTestClient mine;
    ASSERT_TRUE(ConnectServed(mine));
    ASSERT_TRUE(mine.Send(*MakeRequest(IPCCMD_QUERY_SERVER)));
    EXPECT_NE(mine.WaitReply(), nullptr);
}

TEST_F(ServerProgram, LogFileHasTheLineFormatNewestFirst)
{
    StartListening({"/debuglog"});
    {
        IpcTestClient c;
        ASSERT_TRUE(ConnectServed(c));
        ASSERT_TRUE(c.Send(*MakeRequest(IPCCMD_QUERY_SERVER)));
        ASSERT_NE(c.WaitReply(), nullptr);
    }
    EXPECT_EQ(server.Stop(), 0);
    std::string log =
        trevlo::test::ReadFileBytes(server.TempFolder() + "/Trevlo_UserData/TrevloServer.log");
    ASSERT_FALSE(log.empty());
    std::istringstream lines(log);
    std::string first;
    std::getline(lines, first);
    // "[MM/DD hh:mm:ss mmm] text\r"
    ASSERT_GE(first.size(), 22u);
    EXPECT_EQ(first[0], '[');
    EXPECT_EQ(first[19], ']');
    EXPECT_EQ(first.back(), '\r');
    size_t received = log.find("Recieve command[QueryServer] and run result[Success]");
    size_t listening = log.find("listening on port");
    ASSERT_NE(received, std::string::npos);
    ASSERT_NE(listening, std::string::npos);
    EXPECT_LT(received, listening) << "the newest line comes first";
}

// A log that cannot be written where it goes (the folder a link, another user's, or the file a
// link) is said once on standard error, with the place and the reason, and nothing is written
// through the link.
TEST_F(ServerProgram, ALogThatCannotBeOpenedIsSaidOnceWithTheReason)
{
    namespace fs = std::filesystem;
    const std::string folder = server.TempFolder() + "/Trevlo_UserData";
    const std::string elsewhere = server.HomeDir() + "/elsewhere";
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::string said;
    } const cases[] = {
        {"the folder a link", [&] { fs::create_directory_symlink(elsewhere, folder); },
         folder + ": a symbolic link, not a folder"},
        {"another user's folder",
         [&] {
             fs::create_directory(folder);
             ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0) << std::strerror(errno);
         },
         folder + ": a folder of another user"},
        {"the file a link",
         [&] {
             fs::create_directory(folder);
             fs::create_symlink(elsewhere + "/victim.log", folder + "/TrevloServer.log");
         },
         folder + "/TrevloServer.log: " + std::strerror(ELOOP)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::remove_all(elsewhere);
        fs::create_directories(elsewhere);
        fs::create_directories(server.TempFolder());
        ASSERT_NO_FATAL_FAILURE(c.plant());
        const size_t before = server.ReadStderr().size();
        StartListening({"/DEBUGLOG"});
        ASSERT_EQ(server.Stop(), 0);
        const std::string said = server.ReadStderr().substr(before);
        const std::string line = "TrevloServer: the log could not be opened: " + c.said + "\n";
        EXPECT_EQ(said, line);
        EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing is written through the link";
    }
}

TEST_F(ServerProgram, DebugModeWritesRowsToStandardError)
{
    StartListening({"/DEBUG"});
    EXPECT_EQ(server.Stop(SIGHUP), 0);
    EXPECT_NE(server.ReadStderr().find("listening on port"), std::string::npos);
}

TEST_F(ServerProgram, WithoutSwitchesNothingIsLoggedButTheFolderExists)
{
    StartListening({"/min"});
    EXPECT_EQ(server.Stop(SIGINT), 0);
    EXPECT_TRUE(server.ReadStderr().empty());
    EXPECT_EQ(access((server.TempFolder() + "/Trevlo_UserData").c_str(), F_OK), 0);
    EXPECT_NE(access((server.TempFolder() + "/Trevlo_UserData/TrevloServer.log").c_str(), F_OK), 0);
}
