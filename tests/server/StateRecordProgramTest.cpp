// What the real server program holds for the state it sends: a 3.0 NAS lists each task in its
// all list and again in two status lists, and the server's kept records hold each task once,
// as its debug log's account of a server list says.
#include "Common/IpcCommands.h"
#include "Common/Server.h"
#include "Common/ServerStateDecoder.h"
#include "platform/Socket.h"
#include "tests/fakenas/NasOfGeneration.h"
#include "tests/fakenas/Protocol30Service.h"
#include "tests/support/IpcTestClient.h"
#include "tests/support/ServerProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

using namespace trevlo::test;
using namespace trevlo::fakenas;

namespace state_record_program_test {

constexpr int kTasks = 2000;
const char* const kStatuses[] = {"downloading", "paused", "completed", "seeding"};

// The last account of a server list in the debug log: its bytes and what the records held.
bool LastAccount(const std::string& log, unsigned long long& sent, unsigned long long& held)
{
    const std::string mark = "a server list of ";
    const size_t at = log.rfind(mark);
    return at != std::string::npos &&
           std::sscanf(log.c_str() + at + mark.size(),
                       "%llu bytes; the nodes' records hold %llu bytes", &sent, &held) == 2;
}

TEST(StateRecordProgram, TheTasksOfTheStatusListsAreHeldOnceBesideTheAllList)
{
    for (uint32_t p = kIpcFirstPort; p < kIpcFirstPort + kIpcPortCount; ++p) {
        int err = 0;
        ASSERT_TRUE(trevlo::ListenLoopback(static_cast<uint16_t>(p), 1, err).IsValid())
            << "port " << p << " is in use: the case must run in its own network namespace";
    }
    FakeNas nas;
    InstallNasOfGeneration(nas, "3.0");
    {
        auto lock = nas.LockState();
        auto& service = nas.State<Protocol30Service>();
        service.tasks.clear();
        for (int i = 0; i < kTasks; ++i) {
            V30Task t;
            t.id = 1000 + i;
            t.name = "task " + std::to_string(i) + " - ubuntu-24.04-desktop-amd64.iso";
            t.status = kStatuses[i % 4];
            t.size = 734003200 + int64_t(i) * 4096;
            t.progress = i % 101;
            t.dlRate = i * 13 % 90000;
            service.tasks.push_back(t);
        }
        service.nextId = 1000 + kTasks;
    }
    ASSERT_TRUE(nas.Start());
    ServerProcess server;
    ASSERT_TRUE(server.Start({"/DEBUG"}));
    const uint32_t port = server.WaitListening();
    ASSERT_NE(port, 0u);
    IpcTestClient client;
    ASSERT_TRUE(client.ConnectServed(port));
    ASSERT_TRUE(client.Send(
        *MakeRequest(IPCCMD_ADD_SERVER,
                     {TestArg::S(IPCKEY_HOST, "127.0.0.1"), TestArg::U(IPCKEY_PORT, nas.Port()),
                      TestArg::U(49, 0), TestArg::S(3, "admin"), TestArg::S(4, "secret")})));
    ASSERT_TRUE(client.WaitReply(90000));

    // Every list read: the all list and the status lists hold every task. `size`: the bytes of
    // the reply that showed them.
    size_t size = 0;
    auto listed = [&] {
        auto reply =
            client.Send(*MakeRequest(IPCCMD_QUERY_SERVER)) ? client.WaitReply(90000) : nullptr;
        CServerArray servers;
        if (!reply || ReadServerList(*reply, servers) != 1 || servers.GetCount() != 1)
            return false;
        const CServer& s = *servers.GetAt(0);
        size = reply->GetUsed();
        return s.m_dwBTAllCount == kTasks && s.m_dwActiveCount + s.m_dwInactiveCount == kTasks;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    bool shown = false;
    while (!(shown = listed()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(shown) << server.ReadStderr();

    // The log's account of that reply comes once it is sent: the account of the same size.
    unsigned long long sent = 0, held = 0;
    while (!(LastAccount(server.ReadStderr(), sent, held) && sent == size) &&
           std::chrono::steady_clock::now() < deadline + std::chrono::seconds(90))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(sent, size) << server.ReadStderr();
    EXPECT_GT(held, 0u);
    // Each task travels three times; held once, with the lists' own item heads.
    EXPECT_LT(double(held), 0.5 * double(sent)) << held << " bytes held for " << sent << " sent";
    EXPECT_EQ(server.Stop(), 0);
}

} // namespace state_record_program_test
