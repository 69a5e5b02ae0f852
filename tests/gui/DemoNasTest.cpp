// The demo NAS as the real server program takes them: every one logged in, the 1.0 NAS with room
// for new tasks by the rule the window applies, and all of them logged in again without a
// password prompt after the server program starts anew (as the window starts it when it ended).
#include "tests/support/DemoNas.h"
#include "App/Core/Dialogs/TaskLimits.h"
#include "Common/IpcCommands.h"
#include "Common/Server.h"
#include "Common/ServerState.h"
#include "Common/ServerStateDecoder.h"
#include "Common/SettingsBlocks.h"
#include "tests/support/GuiProcess.h"
#include "tests/support/IpcTestClient.h"
#include "tests/support/ServerProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

namespace {

using namespace std::chrono_literals;
using trevlo::test::DemoNasSet;
using trevlo::test::IpcTestClient;

// The server's list as a client reads it; false when it could not be read.
bool ReadList(uint32_t port, CServerArray& servers)
{
    IpcTestClient client;
    if (!client.ConnectServed(port) ||
        !client.Send(*trevlo::test::MakeRequest(IPCCMD_QUERY_SERVER)))
        return false;
    const auto reply = client.WaitReply(30000);
    servers.RemoveAll();
    return reply && ReadServerList(*reply, servers) == 1;
}

// Waits until the server lists every demo NAS logged in (a NAS without its password waits for
// one, refused), with the 1.0 NAS's settings read.
bool EveryNasLoggedIn(uint32_t port, size_t count, CServerArray& servers, std::string& states)
{
    return trevlo::test::WaitUntil(
        [&] {
            if (!ReadList(port, servers) || servers.GetCount() != static_cast<int>(count))
                return false;
            states.clear();
            bool all = true;
            for (int i = 0; i < servers.GetCount(); ++i) {
                const CServer& s = *servers.GetAt(i);
                states += s.m_strName.ToStdString() + " state " +
                          std::to_string(s.m_nState.load()) + "; ";
                tagV1SettingInfo block;
                std::memcpy(&block, s.m_V1Setting, sizeof block);
                all = all && IsUsableState(s.m_nState.load()) &&
                      (s.m_strVersion != "1.0" || block.Task_Max_Count > 0);
            }
            return all;
        },
        90s);
}

TEST(DemoNas, EveryNasIsLoggedInWithRoomForTasksAlsoAfterTheServerProgramStartsAgain)
{
    DemoNasSet demo;
    ASSERT_TRUE(demo.Start());
    trevlo::test::ServerProcess server;
    ASSERT_TRUE(server.Start());
    uint32_t port = server.WaitListening();
    ASSERT_NE(port, 0u) << server.ReadStderr();
    std::string error;
    ASSERT_TRUE(demo.AddToServer(port, &error)) << error;

    for (const char* when : {"first start", "second start"}) {
        SCOPED_TRACE(when);
        CServerArray servers;
        std::string states;
        ASSERT_TRUE(EveryNasLoggedIn(port, demo.Entries().size(), servers, states)) << states;
        for (int i = 0; i < servers.GetCount(); ++i) {
            const CServer& s = *servers.GetAt(i);
            if (s.m_strVersion != "1.0")
                continue;
            // The window refuses to add or start a task on a full NAS.
            EXPECT_FALSE(LegacyStartRefuses(s)) << "the demo's 1.0 NAS is full";
            EXPECT_FALSE(FrameAddRefuses(s, 0, 1)) << "the demo's 1.0 NAS is full";
        }
        ASSERT_EQ(server.Stop(), 0);
        if (std::string(when) == "second start")
            break;
        ASSERT_TRUE(server.Start());
        port = server.WaitListening();
        ASSERT_NE(port, 0u) << server.ReadStderr();
    }
}

} // namespace
