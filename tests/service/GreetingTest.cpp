// The GUI program's greeting when its reply cannot be had: the reply's buffer comes from calloc,
// which this test program can make fail on the calling thread (the link wraps it).
#include "Common/IpcCommands.h"
#include "Common/MorvaneRegistry.h"
#include "TrevloServer/Service/TrevloServerDlg.h"
#include "platform/MessageLoop.h"
#include "tests/service/DispatchedReply.h"
#include "tests/support/IpcTestClient.h"
#include "tests/support/PrivateServerStore.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {
thread_local bool t_failCalloc = false;
} // namespace

extern "C" void* __real_calloc(size_t count, size_t size);
extern "C" void* __wrap_calloc(size_t count, size_t size)
{
    return t_failCalloc ? nullptr : __real_calloc(count, size);
}

namespace {

// A connection slot is only kept by the greeting, never used: any address stands for one.
CSocketManager* SlotAt(int& marker) { return reinterpret_cast<CSocketManager*>(&marker); }

TEST(TrevloAppConnected, AGreetingThatCannotBeAnsweredTakesNoRole)
{
    trevlo::MessageLoop loop;
    PrivateServerStore store;
    CTrevloServerDlg dlg{loop, store};
    int marker = 0;
    auto request = trevlo::test::MakeRequest(IPCCMD_TREVLO_APP_CONNECTED);
    ASSERT_TRUE(request);

    CIPCCmd failed;
    t_failCalloc = true;
    const uint32_t result = DispatchWhole(failed, dlg, *request, SlotAt(marker));
    t_failCalloc = false;
    EXPECT_EQ(result, static_cast<uint32_t>(IPCRESULT_MEMORY_ERROR));
    EXPECT_EQ(dlg.GetGuiConnection(), nullptr) << "the client never learns it has the role";

    CIPCCmd reply;
    EXPECT_EQ(DispatchWhole(reply, dlg, *request, SlotAt(marker)),
              static_cast<uint32_t>(IPCRESULT_SUCCESS));
    ASSERT_TRUE(reply.HasHeader());
    EXPECT_EQ(dlg.GetGuiConnection(), SlotAt(marker));
}

} // namespace
