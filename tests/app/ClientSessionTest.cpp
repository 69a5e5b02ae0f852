// The client session on its own: which messages and timers it takes, and which of its program's
// answers each one calls. Both client programs hand it every message first, so a message it takes
// wrongly is lost to the program.
#include "App/Core/Session/ClientSession.h"
#include "tests/app/AppTestSupport.h"

#include "Common/IpcCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace apptest;

namespace {

constexpr int kReconnectTimer = 4;

class RecordingEvents final : public ISessionEvents, public IReplyData {
public:
    void OnConnected(bool first) override
    {
        calls.push_back(first ? "connected first" : "connected");
    }
    void OnConnectionLost() override { calls.push_back("lost"); }
    // The program's data step of its one rule.
    CServer* FindNas(const wxString&, int) override { return nullptr; }
    void TakeNasList(const ReplyInput& in) override
    {
        calls.push_back("reply " + std::to_string(in.reply.GetCommand()));
    }

    std::vector<std::string> calls;
};

const ReplyRule kListRule =
    ReplyRule{IPCCMD_QUERY_SERVER2, ReplyNext::None, false, false, {0, 0, 0}, {}}.With(
        &IReplyData::TakeNasList);

const ReplyRule* FindListRule(uint32_t command)
{
    return command == IPCCMD_QUERY_SERVER2 ? &kListRule : nullptr;
}

struct SessionRig {
    SessionRig()
    {
        loop.handler = [this](const Posted& p) {
            taken.push_back(session.OnMessage(p.message, p.wParam, p.lParam));
        };
    }

    FakeLoop loop;
    FakeTimers timers;
    FakeLink link{loop};
    FakeDialogs dialogs{loop};
    RecordingEvents events;
    CClientSession session{
        link,   timers, dialogs, loop,
        events, events, 9556,    {kReconnectTimer, WAIT_END_CANCEL, &FindListRule}};
    std::vector<bool> taken;
};

using Calls = std::vector<std::string>;

TEST(ClientSession, TakesItsOwnMessagesAndCallsTheProgramOnlyForWhatDiffers)
{
    SessionRig rig;
    ASSERT_TRUE(rig.session.Connect(true));
    EXPECT_EQ(rig.events.calls, (Calls{"connected first"}));
    rig.events.calls.clear();

    // A reply runs the program's rule of its command.
    rig.session.Requests().QueryServer2();
    rig.link.ReplyResult(IPCCMD_QUERY_SERVER2, IPCRESULT_SUCCESS);
    rig.loop.RunAll();
    EXPECT_EQ(rig.events.calls, (Calls{"reply " + std::to_string(IPCCMD_QUERY_SERVER2)}));
    rig.events.calls.clear();
    rig.link.TakeCommands();

    // The queue's steps are the session's alone: it posts the next one itself, and no message
    // of the program's window carries it.
    rig.session.AppendCommand(CompleteEntry(IPCCMD_GET_SHARE_FOLDER));
    rig.session.AppendCommand(CompleteEntry(IPCCMD_QUERY_ACCOUNT));
    rig.session.PostSendNext();
    rig.taken.clear();
    rig.loop.RunAll();
    EXPECT_EQ(rig.link.TakeCommands(), (std::vector<uint32_t>{IPCCMD_GET_SHARE_FOLDER}));
    EXPECT_TRUE(rig.taken.empty());
    rig.session.OnClearCommandQueue();
    EXPECT_TRUE(rig.session.GetQueue().IsEmpty());
    EXPECT_TRUE(rig.events.calls.empty());

    // Another program's messages are left to it.
    for (uint32_t message : {WM_TRV_ADD_URL, WM_TRV_SERVERS_SYNCED, WM_TRV_JOB_SELECTED})
        rig.loop.PostFrameMessage(message, 0, 0);
    rig.taken.clear();
    rig.loop.RunAll();
    EXPECT_EQ(rig.taken, (std::vector<bool>{false, false, false}));

    // A lost connection is told once, however often its notice comes.
    rig.link.Drop();
    rig.link.Drop();
    rig.taken.clear();
    rig.loop.RunAll();
    EXPECT_EQ(rig.taken, (std::vector<bool>{true, true}));
    EXPECT_EQ(rig.events.calls, (Calls{"lost"}));
}

TEST(ClientSession, ItsReconnectTimerTriesAgainAndOtherTimersAreLeftToTheProgram)
{
    SessionRig rig;
    rig.link.listening = false;
    EXPECT_FALSE(rig.session.Connect(true));
    EXPECT_TRUE(rig.events.calls.empty());
    EXPECT_EQ(rig.timers.IntervalOf(kReconnectTimer), kReconnectIntervalMs);

    EXPECT_FALSE(rig.session.OnTimer(kReconnectTimer + 1));
    EXPECT_TRUE(rig.session.OnTimer(kReconnectTimer));
    EXPECT_TRUE(rig.timers.IsRunning(kReconnectTimer)) << "failed again: the timer runs on";
    rig.link.listening = true;
    EXPECT_TRUE(rig.session.OnTimer(kReconnectTimer));
    EXPECT_FALSE(rig.timers.IsRunning(kReconnectTimer));
    EXPECT_EQ(rig.events.calls, (Calls{"connected"}));
}

} // namespace
