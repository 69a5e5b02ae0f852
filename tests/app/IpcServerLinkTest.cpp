// The real link over a loopback socket: replies are posted and taken once, requests arrive
// whole, and a closed connection is posted as lost.
#include "tests/app/AppTestSupport.h"

#include "App/Core/Session/IpcServerLink.h"
#include "Common/IpcCommands.h"
#include "Common/TrevloIpcClient.h"
#include "platform/Socket.h"
#include "tests/support/LoopbackClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace apptest;

namespace {

// Collects posts from the reader thread.
class ThreadPoster final : public IMessagePoster {
public:
    bool PostFrameMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override
    {
        std::lock_guard lock(m_Mutex);
        m_Posted.push_back({message, wParam, lParam, {}});
        m_Cv.notify_all();
        return true;
    }
    bool PostCall(std::function<void()>) override { return false; }
    // The first post of that message within a few seconds.
    std::optional<Posted> WaitFor(uint32_t message)
    {
        std::unique_lock lock(m_Mutex);
        std::optional<Posted> found;
        m_Cv.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const Posted& p : m_Posted)
                if (p.message == message) {
                    found = p;
                    return true;
                }
            return false;
        });
        return found;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Cv;
    std::vector<Posted> m_Posted;
};

TEST(IpcServerLink, PostsRepliesSendsRequestsAndReportsTheLoss)
{
    int err = 0;
    trevlo::Socket listener = trevlo::ListenLoopback(0, 1, err);
    ASSERT_TRUE(listener) << err;
    const uint16_t port = trevlo::LocalPort(listener);
    constexpr uint32_t kKey = 0x4C565254;

    ThreadPoster poster;
    CIpcServerLink link(poster);
    link.Start(port, kKey);
    ASSERT_TRUE(link.Connect());
    trevlo::Socket server = trevlo::AcceptConnection(listener, err);
    ASSERT_TRUE(server) << err;

    // A request goes out whole.
    CIPCCmd request;
    const IpcArg none[] = {IpcArg::U(IPCKEY_RESULT, 0)};
    ASSERT_TRUE(BuildIpcRequest(request, kKey, IPCCMD_QUERY_SERVER, none));
    ASSERT_TRUE(link.Send(request));
    std::vector<uint8_t> received(request.GetUsed());
    ASSERT_TRUE(trevlo::RecvAll(server.Get(), received.data(), received.size(), 5000));
    EXPECT_TRUE(std::equal(received.begin(), received.end(), request.GetBuffer()));

    // A reply is kept and posted, and can be taken exactly once.
    CIPCCmd* reply = BuildMessage(kKey, IPCCMD_TREVLO_APP_CONNECTED, {IpcArg::U(IPCKEY_RESULT, 0)});
    ASSERT_TRUE(trevlo::SendAll(server.Get(), reply->GetBuffer(), reply->GetUsed()));
    DeleteIpcCmd(reply);
    std::optional<Posted> posted = poster.WaitFor(WM_TRV_IPC_RECEIVED);
    ASSERT_TRUE(posted);
    EXPECT_FALSE(link.TakeReply(posted->wParam + 1)) << "another connection's post";
    OwnedIpcCmd message = link.TakeReply(posted->wParam);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->GetCommand(), IPCCMD_TREVLO_APP_CONNECTED);
    EXPECT_FALSE(link.TakeReply(posted->wParam));

    // The server goes away.
    server.Close();
    EXPECT_TRUE(poster.WaitFor(WM_TRV_IPC_DISCONNECTED));
    link.Stop();

    // Nothing listens any more.
    listener.Close();
    EXPECT_FALSE(link.Connect());
}

} // namespace
