// The NAS-list commands against the real server program and the test NAS.
#include "Common/IpcCommands.h"
#include "Common/Server.h"
#include "Common/ServerStateDecoder.h"
#include "platform/SettingsFile.h"
#include "platform/Socket.h"
#include "tests/fakenas/LegacyRssAndFolders.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/LegacyTaskLists.h"
#include "tests/fakenas/Protocol30Service.h"
#include "tests/server/RawIpcClient.h"
#include "tests/support/IpcTestClient.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/SettingsLockHold.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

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
    static std::vector<TestArg> EditArgs(uint32_t nasPort, uint32_t newPort, uint32_t secure = 0)
    {
        return {TestArg::S(IPCKEY_HOST, "127.0.0.1"), TestArg::U(IPCKEY_PORT, nasPort),
                TestArg::S(IPCKEY_NEW_HOST, "127.0.0.1"), TestArg::U(IPCKEY_NEW_PORT, newPort),
                TestArg::U(IPCKEY_SECURE, secure)};
    }
    // A field of each NAS the server lists, in its order.
    template <class Field> auto Listed(IpcTestClient& c, Field field)
    {
        std::unique_ptr<CIPCCmd> reply;
        std::vector<std::decay_t<decltype(field(CServer()))>> out;
        CServerArray servers;
        if (Call(c, IPCCMD_QUERY_SERVER, {}, &reply) == 0 && ReadServerList(*reply, servers) == 1)
            for (int i = 0; i < servers.GetCount(); ++i)
                out.push_back(field(*servers.GetAt(i)));
        return out;
    }
    std::vector<int> ListedPorts(IpcTestClient& c)
    {
        return Listed(c, [](const CServer& s) { return s.m_nPort; });
    }
    std::vector<wxString> ListedHosts(IpcTestClient& c)
    {
        return Listed(c, [](const CServer& s) { return s.m_strHost; });
    }
    // Starts the program, asks for its list and ends it again.
    std::vector<int> ListedAfterStart(ServerProcess& s)
    {
        std::vector<int> listed;
        EXPECT_TRUE(s.Start());
        const uint32_t at = s.WaitListening();
        EXPECT_NE(at, 0u) << s.ReadStderr();
        {
            IpcTestClient c;
            if (at != 0 && c.ConnectServed(at))
                listed = ListedPorts(c);
        }
        EXPECT_EQ(s.Stop(), 0);
        return listed;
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

// Hosts that differ only in letter case are one NAS: a second AddServer is refused as a duplicate,
// an edit that changes only the case is an edit of that entry, and a saved list that holds the NAS
// twice loads its first entry, keeps the file's copy aside and says so.
TEST_F(NasListProgram, HostsThatDifferOnlyInCaseAreOneNas)
{
    auto hostArgs = [&](const char* host) {
        std::vector<TestArg> add = AddArgs(nas.Port(), "secret");
        add[0] = TestArg::S(IPCKEY_HOST, host);
        return add;
    };
    {
        IpcTestClient c;
        ASSERT_TRUE(c.ConnectServed(port));
        ASSERT_EQ(Call(c, IPCCMD_ADD_SERVER, hostArgs("localhost")), 0u);
        EXPECT_EQ(Call(c, IPCCMD_ADD_SERVER, hostArgs("LOCALHOST")),
                  static_cast<uint32_t>(IPCRESULT_SERVER_EXIST));
        EXPECT_EQ(Call(c, IPCCMD_MODIFY_SERVER,
                       {TestArg::S(IPCKEY_HOST, "LOCALHOST"), TestArg::U(IPCKEY_PORT, nas.Port()),
                        TestArg::S(IPCKEY_NEW_HOST, "LocalHost"),
                        TestArg::U(IPCKEY_NEW_PORT, nas.Port()), TestArg::U(IPCKEY_SECURE, 0)}),
                  0u);
        EXPECT_EQ(ListedHosts(c), std::vector<wxString>{"LocalHost"});
    }
    ASSERT_EQ(server.Stop(), 0);

    // The same NAS again, in another case, as a list written elsewhere may hold it.
    const std::string file = server.SettingsFile();
    {
        const wxString list = "Software\\Morvane\\Trevlo\\TrevloServer\\Svr";
        trevlo::SettingsFile store(file);
        ASSERT_TRUE(store.WriteInt(list, "AddedNASCount", 2));
        ASSERT_TRUE(store.WriteText(list + "\\1", "HostName", "LOCALHOST"));
        ASSERT_TRUE(store.WriteInt(list + "\\1", "SockPort", nas.Port()));
        ASSERT_TRUE(store.WriteText(list + "\\1", "Username", "other"));
    }
    const std::string written = ReadFileBytes(file);
    ASSERT_TRUE(server.Start());
    port = server.WaitListening();
    ASSERT_NE(port, 0u) << server.ReadStderr();
    IpcTestClient c;
    ASSERT_TRUE(c.ConnectServed(port));
    EXPECT_EQ(ListedHosts(c), std::vector<wxString>{"LocalHost"});
    const std::string said = server.ReadStderr();
    const auto at = said.find("a copy of it is kept in ");
    ASSERT_NE(at, std::string::npos) << said;
    EXPECT_NE(said.find("entry 1 is the NAS of an earlier entry"), std::string::npos) << said;
    const std::string copy = said.substr(at + 24, said.find('\n', at) - at - 24);
    EXPECT_EQ(copy.rfind(file + ".corrupt-", 0), 0u) << copy;
    EXPECT_EQ(ReadFileBytes(copy), written);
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
// added, removed or edited NAS, or a password to remember, that cannot be saved is refused with
// the file and the reason (the system's error number), the list the server holds
// stays as it was, and after a restart the list is the one the server answered.
TEST_F(NasListProgram, AChangeThatCannotBeSavedIsRefusedAndTheRestartedListIsTheAnsweredOne)
{
    FakeNas other;
    ASSERT_TRUE(other.Start());
    auto ports = [&](IpcTestClient& c) { return ListedPorts(c); };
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
        const uint32_t at = s.WaitListening();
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

            const std::pair<uint32_t, std::vector<TestArg>> changes[] = {
                {IPCCMD_ADD_SERVER, AddArgs(other.Port(), "secret")},
                {IPCCMD_DEL_SERVER,
                 {TestArg::S(IPCKEY_HOST, "127.0.0.1"), TestArg::U(IPCKEY_PORT, nas.Port())}},
                {IPCCMD_MODIFY_SERVER, EditArgs(nas.Port(), other.Port())},
                {IPCCMD_CONFIRM_PASS,
                 {TestArg::S(IPCKEY_HOST, "127.0.0.1"), TestArg::U(IPCKEY_PORT, nas.Port()),
                  TestArg::S(3, "admin"), TestArg::S(4, "secret"), TestArg::U(5, 1)}},
            };
            for (const auto& [command, args] : changes) {
                SCOPED_TRACE(command);
                std::unique_ptr<CIPCCmd> reply;
                EXPECT_EQ(Call(c, command, args, &reply),
                          static_cast<uint32_t>(IPCRESULT_OPERATION_FAILED));
                ASSERT_TRUE(reply);
                uint32_t error = 0;
                wxString where;
                EXPECT_TRUE(reply->GetParamUInt(IPCKEY_DETAIL, error));
                EXPECT_EQ(static_cast<int>(error), expected);
                EXPECT_TRUE(reply->GetParamString(IPCKEY_ERROR_TEXT, where));
                // The list's file, whatever the save tripped over on the way to it.
                EXPECT_EQ(where.utf8_string(), file);
                EXPECT_EQ(ports(c), std::vector<int>{nas.Port()});
            }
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
        EXPECT_EQ(ListedAfterStart(s), std::vector<int>{nas.Port()});
        if (fault == Fault::DiskFull)
            ::umount2(s.ConfigDir().c_str(), MNT_DETACH);
    }
}

namespace {

const wxString kListKey = "Software\\Morvane\\Trevlo\\TrevloServer\\Svr";
const wxString kEntryKey = kListKey + "\\0";

// Ends the program as a crash would: nothing it has not written yet is written.
void Crash(ServerProcess& s)
{
    ASSERT_EQ(::kill(s.Pid(), SIGKILL), 0);
    ASSERT_TRUE(s.WaitExit(30000));
}

// A NAS of generation 3.0 as the target of an edit, refusing every login when told.
void InstallV30Target(FakeNas& target, bool loginRefused)
{
    InstallLegacyService(target);
    InstallProtocol30Service(target);
    auto lock = target.LockState();
    target.State<LegacyService>().version = "3.0";
    target.State<Protocol30Service>().refuseLogin = loginRefused;
}

// A list of one NAS, saved before the program starts, whose stored password is `password` as it
// stands in the file.
void SaveListWithStoredPassword(const ServerProcess& s, uint16_t nasPort, const char* password)
{
    std::filesystem::create_directories(std::filesystem::path(s.SettingsFile()).parent_path());
    trevlo::SettingsFile store(s.SettingsFile());
    ASSERT_TRUE(store.WriteInt(kListKey, "AddedNASCount", 1));
    ASSERT_TRUE(store.WriteText(kEntryKey, "HostName", "127.0.0.1"));
    ASSERT_TRUE(store.WriteInt(kEntryKey, "SockPort", nasPort));
    ASSERT_TRUE(store.WriteText(kEntryKey, "Username", "admin"));
    ASSERT_TRUE(store.WriteText(kEntryKey, "Password", password));
}

} // namespace

// An edit answered with a login refused or a service disabled at the new address changes the list
// the server holds, and the saved list says the same at once: a crash brings the new address back.
// The edit carries no password, so a stored one the server could not decipher (a damaged or
// foreign entry) stays as it was stored, whatever the login says.
TEST_F(NasListProgram, AnEditAnsweredWithARefusalAtTheNewAddressIsSavedAndKeepsAStoredPassword)
{
    ASSERT_EQ(server.Stop(), 0);
    const struct Case {
        const char* name;
        // The entry's stored password: one neither key deciphers, or none to begin with (the
        // NAS is then added with its password).
        const char* unreadablePassword;
        bool loginRefused;
        bool serviceDisabled;
        uint32_t answer;
    } cases[] = {
        {"LoginRefused", "00 11 22 33 ", true, false, IPCRESULT_AUTH_FAILED},
        {"ServiceDisabled", nullptr, false, true, IPCRESULT_GMILL_DISABLE},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ServerProcess s;
        FakeNas target;
        InstallV30Target(target, k.loginRefused);
        if (k.serviceDisabled) {
            // A NAS whose download service is off says so from the first request after the
            // login.
            const std::string cgi = "/cgi-bin/Pelnor/gmReq.cgi";
            Handler serve = target.RouteOf(cgi);
            target.Route(cgi, [serve](const RecordedRequest& r) {
                if (r.Param("operation") == "getServerName")
                    return FakeReply::Json("{\"result\":\"fail\",\"errCode\":907}");
                return serve(r);
            });
        }
        ASSERT_TRUE(target.Start());
        if (k.unreadablePassword) {
            ASSERT_NO_FATAL_FAILURE(
                SaveListWithStoredPassword(s, nas.Port(), k.unreadablePassword));
        }
        ASSERT_TRUE(s.Start());
        const uint32_t at = s.WaitListening();
        ASSERT_NE(at, 0u) << s.ReadStderr();
        {
            IpcTestClient c;
            ASSERT_TRUE(c.ConnectServed(at));
            if (!k.unreadablePassword) {
                ASSERT_EQ(Call(c, IPCCMD_ADD_SERVER, AddArgs(nas.Port(), "secret")), 0u);
            }
            EXPECT_EQ(Call(c, IPCCMD_MODIFY_SERVER, EditArgs(nas.Port(), target.Port())), k.answer);
            EXPECT_EQ(ListedPorts(c), std::vector<int>{target.Port()});
        }
        ASSERT_NO_FATAL_FAILURE(Crash(s));
        trevlo::SettingsFile saved(s.SettingsFile());
        uint32_t savedPort = 0;
        EXPECT_TRUE(saved.ReadInt(kEntryKey, "SockPort", savedPort));
        EXPECT_EQ(savedPort, target.Port()) << "the saved list kept the old address";
        if (k.unreadablePassword) {
            wxString password;
            EXPECT_TRUE(saved.ReadText(kEntryKey, "Password", password));
            EXPECT_EQ(password, k.unreadablePassword);
        }
        EXPECT_EQ(ListedAfterStart(s), std::vector<int>{target.Port()});
    }
}

namespace {

bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

} // namespace

// The program ends after an edit's save and before the edit takes the entry's place: the list it
// saves at its end is the one it holds, and a stored password it could not decipher is still the
// entry's as it was stored.
TEST_F(NasListProgram, AnEditTheEndVoidsAfterItsSaveKeepsAStoredPassword)
{
    ASSERT_EQ(server.Stop(), 0);
    constexpr const char* kUnreadable = "00 11 22 33 ";
    ServerProcess s;
    FakeNas target;
    InstallV30Target(target, false);
    ASSERT_TRUE(target.Start());
    ASSERT_NO_FATAL_FAILURE(SaveListWithStoredPassword(s, nas.Port(), kUnreadable));
    ASSERT_TRUE(s.Start());
    const uint32_t at = s.WaitListening();
    ASSERT_NE(at, 0u) << s.ReadStderr();
    IpcTestClient editor;
    RawClient watcher;
    ASSERT_TRUE(editor.ConnectServed(at));
    ASSERT_TRUE(watcher.ConnectServed(at));

    // The edit's save waits for the file; the end comes meanwhile, and once it has shut the
    // connections (its nodes already ended) the save goes on.
    trevlo::test::SettingsLockHold hold(s.SettingsFile());
    ASSERT_TRUE(hold.Held());
    ASSERT_TRUE(
        editor.Send(*MakeRequest(IPCCMD_MODIFY_SERVER, EditArgs(nas.Port(), target.Port()))));
    ASSERT_TRUE(WaitUntil([&] { return hold.Awaited(); }, 60000)) << s.ReadStderr();
    ASSERT_EQ(::kill(s.Pid(), SIGTERM), 0);
    EXPECT_TRUE(watcher.ClosedByServer(30000)) << s.ReadStderr();
    hold.Release();
    int code = -1;
    ASSERT_TRUE(s.WaitExit(30000, &code)) << s.ReadStderr();
    EXPECT_EQ(code, 0);

    trevlo::SettingsFile saved(s.SettingsFile());
    uint32_t savedPort = 0;
    EXPECT_TRUE(saved.ReadInt(kEntryKey, "SockPort", savedPort));
    EXPECT_EQ(savedPort, nas.Port()) << "the end saves the list the program held";
    wxString password;
    EXPECT_TRUE(saved.ReadText(kEntryKey, "Password", password));
    EXPECT_EQ(password, kUnreadable);
}

// Credentials too long for the list's stored form are refused whole: nothing is saved, and the
// entry that takes a removed NAS's place never keeps that NAS's password.
TEST_F(NasListProgram, CredentialsTooLongToStoreAreRefusedAndNothingIsSaved)
{
    const std::string tooLong(120, 'p');
    const struct Case {
        const char* name;
        uint32_t command;
        bool longUser;
    } cases[] = {
        {"PasswordConfirmedToBeSaved", IPCCMD_CONFIRM_PASS, false},
        {"UserNameOfANasAdded", IPCCMD_ADD_SERVER, true},
    };
    IpcTestClient c;
    ASSERT_TRUE(c.ConnectServed(port));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The first entry has a saved password; the second NAS's credentials are too long.
        ASSERT_EQ(Call(c, IPCCMD_ADD_SERVER, AddArgs(nas.Port(), "secret")), 0u);
        ASSERT_EQ(Call(c, IPCCMD_CONFIRM_PASS,
                       {TestArg::S(IPCKEY_HOST, "127.0.0.1"), TestArg::U(IPCKEY_PORT, nas.Port()),
                        TestArg::S(3, "admin"), TestArg::S(4, "secret"), TestArg::U(5, 1)}),
                  0u);
        FakeNas other;
        InstallLegacyRssAndFolders(other);
        InstallLegacyTaskLists(other);
        {
            auto lock = other.LockState();
            LegacyService& service = other.State<LegacyService>();
            (k.longUser ? service.user : service.password) = tooLong;
            other.State<LegacyTaskLists>().basicToken = LegacyBasicToken(service);
        }
        ASSERT_TRUE(other.Start());
        const std::string user = k.longUser ? tooLong : "admin";
        std::vector<TestArg> args = {TestArg::S(IPCKEY_HOST, "127.0.0.1"),
                                     TestArg::U(IPCKEY_PORT, other.Port())};
        if (k.command == IPCCMD_ADD_SERVER) {
            args.insert(args.end(),
                        {TestArg::U(49, 0), TestArg::S(3, user.c_str()), TestArg::S(4, "secret")});
        } else {
            ASSERT_EQ(Call(c, IPCCMD_ADD_SERVER, AddArgs(other.Port(), "secret")), 0u);
            args.insert(args.end(), {TestArg::S(3, user.c_str()), TestArg::S(4, tooLong.c_str()),
                                     TestArg::U(5, 1)});
        }
        EXPECT_EQ(Call(c, k.command, args), static_cast<uint32_t>(IPCRESULT_WRONG_FORMAT));

        // The NAS before it leaves: whatever takes its entry has no password of its.
        ASSERT_EQ(Call(c, IPCCMD_DEL_SERVER,
                       {TestArg::S(IPCKEY_HOST, "127.0.0.1"), TestArg::U(IPCKEY_PORT, nas.Port())}),
                  0u);
        trevlo::SettingsFile saved(server.SettingsFile());
        uint32_t count = 0;
        EXPECT_TRUE(saved.ReadInt(kListKey, "AddedNASCount", count));
        wxString password;
        if (count > 0) {
            EXPECT_TRUE(saved.ReadText(kEntryKey, "Password", password));
        }
        const std::vector<int> expected =
            k.longUser ? std::vector<int>{} : std::vector<int>{other.Port()};
        EXPECT_EQ(ListedPorts(c), expected);
        EXPECT_EQ(count, expected.size());
        // Only a password enciphered for the entry's own user and empty, or none at all.
        EXPECT_TRUE(password.empty() || password.length() == 3) << password;
        for (int listed : ListedPorts(c))
            ASSERT_EQ(Call(c, IPCCMD_DEL_SERVER,
                           {TestArg::S(IPCKEY_HOST, "127.0.0.1"),
                            TestArg::U(IPCKEY_PORT, static_cast<uint32_t>(listed))}),
                      0u);
    }
}

// A NAS of a list that has no pin for it yet (a list an older version wrote): the certificate its
// first handshake pins is saved at once, so after a crash another certificate is refused.
TEST_F(NasListProgram, APinMadeAtAFirstHandshakeOutlivesACrash)
{
    FakeNas tls;
    InstallLegacyService(tls);
    InstallLegacyTaskLists(tls);
    {
        auto lock = tls.LockState();
        tls.State<LegacyTaskLists>().basicToken = LegacyBasicToken(tls.State<LegacyService>());
    }
    FakeNas::Options options;
    options.tls = true;
    ASSERT_TRUE(tls.Start(options));
    {
        IpcTestClient c;
        ASSERT_TRUE(c.ConnectServed(port));
        std::vector<TestArg> args = AddArgs(tls.Port(), "secret");
        args[2] = TestArg::U(IPCKEY_SECURE, 1);
        ASSERT_EQ(Call(c, IPCCMD_ADD_SERVER, args), 0u) << server.ReadStderr();
    }
    ASSERT_EQ(server.Stop(), 0);
    {
        trevlo::SettingsFile store(server.SettingsFile());
        ASSERT_EQ(store.DeleteValue(kEntryKey, "CertPin"), trevlo::kSettingsOk);
    }

    // The first run pins the certificate at its first handshake and is killed once the pin is
    // saved; the second meets another certificate.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // Standard error gathers every run's lines: this run's begin here.
        const size_t earlier = server.ReadStderr().size();
        auto logged = [&](const char* text) {
            return server.ReadStderr().find(text, earlier) != std::string::npos;
        };
        ASSERT_TRUE(server.Start({"/DEBUG"}));
        port = server.WaitListening();
        ASSERT_NE(port, 0u);
        IpcTestClient c;
        ASSERT_TRUE(c.ConnectServed(port));
        ASSERT_EQ(Call(c, IPCCMD_TREVLO_APP_CONNECTED, {}), 0u);
        Call(c, IPCCMD_REFRESH_SERVER,
             {TestArg::S(IPCKEY_HOST, "127.0.0.1"), TestArg::U(IPCKEY_PORT, tls.Port())});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        wxString pin;
        auto done = [&] {
            return run == 0 ? trevlo::SettingsFile(server.SettingsFile())
                                  .ReadText(kEntryKey, "CertPin", pin)
                            : logged("HTTPS certificate changed");
        };
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (run == 0) {
            ASSERT_FALSE(pin.empty())
                << "the pin was not saved when it was made" << server.ReadStderr();
            ASSERT_NO_FATAL_FAILURE(Crash(server));
            tls.RotateCertificate();
        } else {
            EXPECT_TRUE(logged("HTTPS certificate changed")) << server.ReadStderr();
            EXPECT_FALSE(logged("pinned on first use"))
                << "the other certificate was trusted afresh: " << server.ReadStderr();
        }
    }
    ASSERT_EQ(server.Stop(), 0);
}

namespace {

// Whether a thread of the process waits to write into a full pipe.
bool WaitsOnAFullPipe(pid_t pid)
{
    std::error_code error;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::string wchan;
        std::ifstream(task.path() / "wchan") >> wchan;
        if (wchan.find("pipe_write") != std::string::npos)
            return true;
    }
    return false;
}

void Drain(int fd)
{
    char buffer[4096];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

} // namespace

// Two connections add a NAS at once; the first one's save fails (the folder is read-only then), and
// before it has taken its NAS back the second one's save succeeds. The NAS taken back is never in
// the saved list.
TEST_F(NasListProgram, ANasTakenBackIsNeverSavedByAnotherConnection)
{
    ASSERT_EQ(server.Stop(), 0);
    ServerProcess s;
    std::filesystem::create_directories(s.TempFolder());
    // The first connection is held where it tells of its failed save: its standard error, a pipe
    // filled up before the start.
    const std::string fifo = s.TempFolder() + "/stderr.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const int filler = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'x');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    ::close(filler);
    s.UseStderr(fifo);
    ASSERT_TRUE(s.Start());
    const uint32_t at = s.WaitListening();
    ASSERT_NE(at, 0u);
    FakeNas other;
    ASSERT_TRUE(other.Start());
    const std::string folder = s.ConfigDir() + "/trevlo";
    IpcTestClient first, second;
    ASSERT_TRUE(first.ConnectServed(at));
    ASSERT_TRUE(second.ConnectServed(at));

    ASSERT_EQ(::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr), 0);
    ASSERT_EQ(::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
              0)
        << std::strerror(errno);
    ASSERT_TRUE(first.Send(*MakeRequest(IPCCMD_ADD_SERVER, AddArgs(nas.Port(), "secret"))));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!WaitsOnAFullPipe(s.Pid()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(WaitsOnAFullPipe(s.Pid())) << "the failed save was not told";
    ASSERT_EQ(::umount2(folder.c_str(), MNT_DETACH), 0);

    EXPECT_EQ(Call(second, IPCCMD_ADD_SERVER, AddArgs(other.Port(), "secret")), 0u);
    Drain(reader);
    auto reply = first.WaitReply(90000);
    uint32_t result = 0;
    ASSERT_TRUE(reply && reply->GetParamUInt(IPCKEY_RESULT, result));
    EXPECT_EQ(result, static_cast<uint32_t>(IPCRESULT_OPERATION_FAILED));
    EXPECT_EQ(NodeCount(second), 1u);
    // The saved list is the one the server holds, before any later save (the one at the end)
    // could mend it.
    const std::string saved = ReadFileBytes(s.SettingsFile());
    EXPECT_EQ(saved.find("\"data\" : " + std::to_string(nas.Port())), std::string::npos)
        << "the NAS taken back was saved";
    EXPECT_NE(saved.find("\"data\" : " + std::to_string(other.Port())), std::string::npos);
    Drain(reader);
    ASSERT_EQ(s.Stop(), 0);
    Drain(reader);
    ::close(reader);
}

// A list file the server cannot read at its start (a folder or a pipe in its place): it says so on
// standard error and to the GUI at its greeting, with the file and the reason, and it never saves
// a list over it, not even once the file can be read again.
TEST_F(NasListProgram, AListItCannotReadIsToldAndNeverSavedOver)
{
    {
        IpcTestClient c;
        ASSERT_TRUE(c.ConnectServed(port));
        ASSERT_EQ(Call(c, IPCCMD_ADD_SERVER, AddArgs(nas.Port(), "secret")), 0u);
    }
    ASSERT_EQ(server.Stop(), 0);
    const std::string file = server.SettingsFile();
    const std::string saved = ReadFileBytes(file);
    ASSERT_NE(saved.find("127.0.0.1"), std::string::npos);
    FakeNas other;
    ASSERT_TRUE(other.Start());

    struct Case {
        const char* name;
        int error;
        std::function<int(const std::string&)> make;
    } const cases[] = {
        {"a folder", EISDIR, [](const std::string& path) { return ::mkdir(path.c_str(), 0700); }},
        {"a pipe", EINVAL, [](const std::string& path) { return ::mkfifo(path.c_str(), 0600); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(::rename(file.c_str(), (file + ".saved").c_str()), 0);
        ASSERT_EQ(k.make(file), 0) << std::strerror(errno);
        ASSERT_TRUE(server.Start());
        // The port cannot be recorded in an unreadable file; the first one is free in this
        // namespace.
        IpcTestClient c;
        ASSERT_TRUE(c.ConnectServed(kIpcFirstPort, 15000)) << server.ReadStderr();
        const std::string said = server.ReadStderr();
        EXPECT_NE(said.find("could not be read: " + std::string(std::strerror(k.error))),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find(file), std::string::npos) << said;

        std::unique_ptr<CIPCCmd> greeting;
        ASSERT_EQ(Call(c, IPCCMD_TREVLO_APP_CONNECTED, {}, &greeting), 0u);
        ASSERT_TRUE(greeting);
        uint32_t error = 0;
        wxString where;
        EXPECT_TRUE(greeting->GetParamUInt(IPCKEY_DETAIL, error));
        EXPECT_EQ(static_cast<int>(error), k.error);
        EXPECT_TRUE(greeting->GetParamString(IPCKEY_ERROR_TEXT, where));
        EXPECT_EQ(where, wxString::FromUTF8(file));

        // Readable again while the server runs: its empty list still never replaces the saved one.
        ASSERT_EQ(::remove(file.c_str()), 0);
        ASSERT_EQ(::rename((file + ".saved").c_str(), file.c_str()), 0);
        EXPECT_EQ(Call(c, IPCCMD_ADD_SERVER, AddArgs(other.Port(), "secret")),
                  static_cast<uint32_t>(IPCRESULT_OPERATION_FAILED));
        ASSERT_EQ(server.Stop(), 0);
        EXPECT_EQ(ReadFileBytes(file), saved);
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
