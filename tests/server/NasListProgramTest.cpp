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

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <sys/mount.h>
#include <sys/stat.h>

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

// A settings folder that is full, read-only, or has a folder where the settings file goes: an
// added NAS that cannot be saved is refused with the reason, and after a restart the list is the
// one the server answered.
TEST_F(NasListProgram, AnAdditionThatCannotBeSavedIsRefusedAndTheRestartedListIsTheAnsweredOne)
{
    FakeNas other;
    ASSERT_TRUE(other.Start());
    auto ports = [&](IpcTestClient& c) {
        std::unique_ptr<CIPCCmd> reply;
        std::vector<int> out;
        CServerArray servers;
        if (Call(c, IPCCMD_QUERY_SERVER, {}, &reply) == 0 && ReadServerList(*reply, servers) == 1)
            for (int i = 0; i < servers.GetCount(); ++i)
                out.push_back(servers.GetAt(i)->m_nPort);
        return out;
    };
    enum class Fault { DiskFull, ReadOnly, FolderInPlace };
    const std::pair<Fault, int> faults[] = {
        {Fault::DiskFull, ENOSPC}, {Fault::ReadOnly, EROFS}, {Fault::FolderInPlace, EISDIR}};
    for (const auto& [fault, expected] : faults) {
        SCOPED_TRACE(expected);
        ServerProcess s;
        const std::string folder = s.ConfigDir() + "/trevlo";
        std::filesystem::create_directories(s.ConfigDir());
        // The test's own namespace keeps these mounts to itself.
        if (fault == Fault::DiskFull) {
            ASSERT_EQ(::mount("tmpfs", s.ConfigDir().c_str(), "tmpfs", 0, "size=64k"), 0)
                << std::strerror(errno);
        }
        ASSERT_TRUE(s.Start());
        uint32_t at = s.WaitListening();
        ASSERT_NE(at, 0u) << s.ReadStderr();
        {
            IpcTestClient c;
            ASSERT_TRUE(c.ConnectServed(at));
            ASSERT_EQ(Call(c, IPCCMD_ADD_SERVER, AddArgs(nas.Port(), "secret")), 0u);

            const std::string file = s.SettingsFile();
            if (fault == Fault::DiskFull) {
                std::ofstream(s.ConfigDir() + "/filler") << std::string(64 * 1024, 'x');
            } else if (fault == Fault::ReadOnly) {
                ASSERT_EQ(::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr), 0);
                ASSERT_EQ(::mount(nullptr, folder.c_str(), nullptr,
                                  MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
                          0)
                    << std::strerror(errno);
            } else {
                ASSERT_EQ(::rename(file.c_str(), (file + ".saved").c_str()), 0);
                ASSERT_EQ(::mkdir(file.c_str(), 0700), 0);
            }

            std::unique_ptr<CIPCCmd> reply;
            EXPECT_EQ(Call(c, IPCCMD_ADD_SERVER, AddArgs(other.Port(), "secret"), &reply),
                      static_cast<uint32_t>(IPCRESULT_OPERATION_FAILED));
            ASSERT_TRUE(reply);
            uint32_t error = 0;
            wxString where;
            EXPECT_TRUE(reply->GetParamUInt(IPCKEY_DETAIL, error));
            EXPECT_EQ(static_cast<int>(error), expected);
            EXPECT_TRUE(reply->GetParamString(IPCKEY_ERROR_TEXT, where));
            EXPECT_EQ(where.Find(wxString::FromUTF8(folder)), 0) << where;
            EXPECT_EQ(ports(c), std::vector<int>{nas.Port()});
        }
        ASSERT_EQ(s.Stop(), 0);
        EXPECT_NE(s.ReadStderr().find("could not be saved"), std::string::npos)
            << "the failed save is told without /DEBUG too: " << s.ReadStderr();

        if (fault == Fault::DiskFull) {
            ASSERT_EQ(::unlink((s.ConfigDir() + "/filler").c_str()), 0);
        } else if (fault == Fault::ReadOnly) {
            ASSERT_EQ(::umount2(folder.c_str(), MNT_DETACH), 0);
        } else {
            ASSERT_EQ(::rmdir(s.SettingsFile().c_str()), 0);
            ASSERT_EQ(::rename((s.SettingsFile() + ".saved").c_str(), s.SettingsFile().c_str()), 0);
        }
        ASSERT_TRUE(s.Start());
        at = s.WaitListening();
        ASSERT_NE(at, 0u) << s.ReadStderr();
        IpcTestClient c;
        ASSERT_TRUE(c.ConnectServed(at));
        EXPECT_EQ(ports(c), std::vector<int>{nas.Port()});
        ASSERT_EQ(s.Stop(), 0);
        if (fault == Fault::DiskFull)
            ::umount2(s.ConfigDir().c_str(), MNT_DETACH);
    }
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
