// The NAS-list commands against the real server program and the test NAS.
#include "Common/IpcCommands.h"
#include "Common/Server.h"
#include "Common/ServerStateDecoder.h"
#include "platform/Socket.h"
#include "tests/fakenas/LegacyRssAndFolders.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/LegacyTaskLists.h"
#include "tests/fakenas/Protocol30Service.h"
#include "tests/support/IpcTestClient.h"
#include "tests/support/ServerProcess.h"

#include <gtest/gtest.h>

using namespace trevlo::test;
using namespace trevlo::fakenas;

namespace {

struct NasListProgram : ::testing::Test {
    ServerProcess server;
    FakeNas nas;
    uint32_t port = 0;

    void SetUp() override
    {
        for (uint32_t p = kIpcFirstPort; p < kIpcFirstPort + kIpcPortCount; ++p) {
            int err = 0;
            // Each case has a network namespace of its own, so a busy port is a fault.
            ASSERT_TRUE(trevlo::ListenLoopback(static_cast<uint16_t>(p), 1, err).IsValid())
                << "port " << p << " is in use: the case must run in its own network namespace";
        }
        InstallLegacyRssAndFolders(nas);
        InstallLegacyTaskLists(nas);
        {
            auto lock = nas.LockState();
            nas.State<LegacyTaskLists>().basicToken = LegacyBasicToken(nas.State<LegacyService>());
        }
        ASSERT_TRUE(nas.Start());
        ASSERT_TRUE(server.Start());
        port = server.WaitListening();
        ASSERT_NE(port, 0u);
    }
    uint32_t Call(IpcTestClient& c, uint32_t command, const std::vector<TestArg>& args,
                  std::unique_ptr<CIPCCmd>* out = nullptr)
    {
        EXPECT_TRUE(c.Send(*MakeRequest(command, args)));
        auto reply = c.WaitReply(90000);
        uint32_t result = 0xFFFF;
        if (reply)
            reply->GetParamUInt(IPCKEY_RESULT, result);
        if (out)
            *out = std::move(reply);
        return result;
    }
    std::vector<TestArg> AddArgs(uint32_t nasPort, const char* password)
    {
        return {TestArg::S(IPCKEY_HOST, "127.0.0.1"), TestArg::U(IPCKEY_PORT, nasPort),
                TestArg::U(49, 0), TestArg::S(3, "admin"), TestArg::S(4, password)};
    }
    uint32_t NodeCount(IpcTestClient& c)
    {
        std::unique_ptr<CIPCCmd> reply;
        Call(c, IPCCMD_QUERY_SERVER, {}, &reply);
        uint32_t count = 0xFFFF;
        if (reply)
            reply->GetParamUInt(IPCKEY_HOST, count);
        return count;
    }
};

} // namespace

TEST_F(NasListProgram, AddRefreshDuplicateUnreachableAndDelete)
{
    IpcTestClient c;
    ASSERT_TRUE(c.ConnectServed(port));
    EXPECT_EQ(Call(c, IPCCMD_ADD_SERVER, AddArgs(nas.Port(), "secret")), 0u);
    EXPECT_EQ(Call(c, IPCCMD_ADD_SERVER, AddArgs(nas.Port(), "secret")),
              static_cast<uint32_t>(IPCRESULT_SERVER_EXIST));
    int err = 0;
    uint16_t dead;
    {
        trevlo::Socket s = trevlo::ListenLoopback(0, 1, err);
        dead = trevlo::LocalPort(s);
    }
    EXPECT_EQ(Call(c, IPCCMD_ADD_SERVER, AddArgs(dead, "secret")),
              static_cast<uint32_t>(IPCRESULT_SERVER_NOT_EXIST));
    EXPECT_EQ(Call(c, IPCCMD_TREVLO_APP_CONNECTED, {}), 0u);
    EXPECT_EQ(Call(c, IPCCMD_REFRESH_SERVER,
                   {TestArg::S(IPCKEY_HOST, "127.0.0.1"), TestArg::U(IPCKEY_PORT, nas.Port())}),
              0u);
    EXPECT_EQ(NodeCount(c), 1u);
    EXPECT_EQ(Call(c, IPCCMD_DEL_SERVER,
                   {TestArg::S(IPCKEY_HOST, "127.0.0.1"), TestArg::U(IPCKEY_PORT, nas.Port())}),
              0u);
    EXPECT_EQ(NodeCount(c), 0u);
}

TEST_F(NasListProgram, RefusedPasswordIsAddedAndConfirmPassMakesItUsable)
{
    IpcTestClient c;
    ASSERT_TRUE(c.ConnectServed(port));
    EXPECT_EQ(Call(c, IPCCMD_ADD_SERVER, AddArgs(nas.Port(), "wrong")), 0u);
    EXPECT_EQ(Call(c, IPCCMD_CONFIRM_PASS,
                   {TestArg::S(IPCKEY_HOST, "127.0.0.1"), TestArg::U(IPCKEY_PORT, nas.Port()),
                    TestArg::S(3, "admin"), TestArg::S(4, "secret"), TestArg::U(5, 1)}),
              0u);
}

TEST_F(NasListProgram, ListSurvivesARestart)
{
    {
        IpcTestClient c;
        ASSERT_TRUE(c.ConnectServed(port));
        ASSERT_EQ(Call(c, IPCCMD_ADD_SERVER, AddArgs(nas.Port(), "secret")), 0u);
    }
    ASSERT_EQ(server.Stop(), 0);
    ASSERT_TRUE(server.Start());
    port = server.WaitListening();
    IpcTestClient c;
    ASSERT_TRUE(c.ConnectServed(port));
    EXPECT_EQ(NodeCount(c), 1u);
}

TEST_F(NasListProgram, ClientDecodesNasOfEveryGeneration)
{
    // The fixture's NAS speaks 1.0; two more speak 2.0 and 3.0.
    FakeNas v2, v3;
    InstallLegacyRssAndFolders(v2);
    InstallLegacyTaskLists(v2);
    InstallLegacyService(v3);
    InstallProtocol30Service(v3);
    {
        auto lock = v2.LockState();
        v2.State<LegacyService>().version = "2.0";
        v2.State<LegacyService>().name = "NAS-Two";
        v2.State<LegacyTaskLists>().sessionId = v2.State<LegacyService>().sessionId;
    }
    {
        auto lock = v3.LockState();
        v3.State<LegacyService>().version = "3.0";
        v3.State<Protocol30Service>().name = "NAS-Three";
    }
    ASSERT_TRUE(v2.Start());
    ASSERT_TRUE(v3.Start());

    IpcTestClient c;
    ASSERT_TRUE(c.ConnectServed(port));
    for (uint16_t p : {nas.Port(), v2.Port(), v3.Port()})
        ASSERT_EQ(Call(c, IPCCMD_ADD_SERVER, AddArgs(p, "secret")), 0u) << p;
    ASSERT_EQ(Call(c, IPCCMD_TREVLO_APP_CONNECTED, {}), 0u);
    for (uint16_t p : {nas.Port(), v2.Port(), v3.Port()})
        ASSERT_EQ(Call(c, IPCCMD_REFRESH_SERVER,
                       {TestArg::S(IPCKEY_HOST, "127.0.0.1"), TestArg::U(IPCKEY_PORT, p)}),
                  0u);

    std::unique_ptr<CIPCCmd> reply;
    ASSERT_EQ(Call(c, IPCCMD_QUERY_SERVER, {}, &reply), 0u);
    CServerArray servers;
    ASSERT_EQ(ReadServerList(*reply, servers), 1);
    ASSERT_EQ(servers.GetCount(), 3);
    struct Want {
        const char* version;
        const char* name;
    } want[] = {{"1.0", "TestNAS"}, {"2.0", "NAS-Two"}, {"3.0", "NAS-Three"}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(want[i].version);
        const CServer* s = servers.GetAt(i);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->m_strVersion, want[i].version);
        EXPECT_EQ(s->m_strName, want[i].name);
        int state = s->m_nState.load();
        EXPECT_TRUE(IsUsableState(state)) << "state " << state;
    }
}
