// The frame's connection to the server program, as transcripts of what goes over the link on a
// virtual clock.
#include "tests/app/AppTestSupport.h"

#include "App/Core/Frame/StatusTexts.h"
#include "Common/IpcCommands.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

using namespace apptest;

namespace {

using Commands = std::vector<uint32_t>;

constexpr uint32_t kConnected = IPCCMD_TREVLO_APP_CONNECTED;
constexpr uint32_t kQuery = IPCCMD_QUERY_SERVER;
constexpr uint32_t kUpdate = IPCCMD_QUERY_TREVLO_UPDATE;

TEST(Connection, FirstConnectionAnnouncesItselfAsksForTheListAndChecksForUpdates)
{
    Harness h;
    h.Create();
    EXPECT_EQ(h.link.TakeCommands(), (Commands{kConnected, kQuery, kUpdate}));
    EXPECT_TRUE(h.core->Session().IsConnected());
    EXPECT_EQ(h.timers.IntervalOf(TIMER_POLL), 2000u);
    EXPECT_FALSE(h.timers.IsRunning(TIMER_RECONNECT));
}

TEST(Connection, PollsTheListEvery2000ms)
{
    Harness h;
    h.Create();
    h.link.TakeCommands();
    // The server answers each list at once.
    h.link.Reply(kQuery, ServerListArgs({}));
    h.Pump();
    h.link.onRequest = [&h](const SentRequest& r) {
        if (r.command == kQuery)
            h.link.Reply(kQuery, ServerListArgs({}));
    };
    h.Advance(1999);
    EXPECT_TRUE(h.link.TakeCommands().empty());
    h.Advance(6001);
    EXPECT_EQ(h.link.TakeCommands(), (Commands{kQuery, kQuery, kQuery, kQuery}));
}

TEST(Connection, ReconnectionAfterALostConnectionSendsOnlyTheFirstTwo)
{
    Harness h;
    h.Create();
    h.link.TakeCommands();
    h.link.Drop();
    h.Pump();
    EXPECT_EQ(h.core->Session().GetConnectionState(), CONNECTION_LOST);
    EXPECT_FALSE(h.link.connected) << "the client is stopped";
    EXPECT_FALSE(h.timers.IsRunning(TIMER_POLL));
    EXPECT_EQ(h.timers.IntervalOf(TIMER_RECONNECT), 1000u);

    h.Advance(1000);
    EXPECT_EQ(h.link.TakeCommands(), (Commands{kConnected, kQuery}));
    EXPECT_TRUE(h.core->Session().IsConnected());
    EXPECT_FALSE(h.timers.IsRunning(TIMER_RECONNECT));
    h.link.Reply(kQuery, ServerListArgs({}));
    h.Advance(2000);
    EXPECT_EQ(h.link.TakeCommands(), (Commands{kQuery}));
}

// A list the server still works on is not asked for again behind it: a poll due meanwhile goes
// when its reply comes, once; a new connection owes nothing to the lost one's.
TEST(Connection, APollDueWhileTheListIsUnansweredGoesWhenItsReplyComes)
{
    Harness h;
    h.Create();
    EXPECT_EQ(h.link.TakeCommands(), (Commands{kConnected, kQuery, kUpdate}));
    h.Advance(10000);
    EXPECT_TRUE(h.link.TakeCommands().empty()) << "five polls came due behind the first list";
    h.link.Reply(kQuery, ServerListArgs({}));
    h.Pump();
    EXPECT_EQ(h.link.TakeCommands(), (Commands{kQuery}));
    h.link.Reply(kQuery, ServerListArgs({}));
    h.Pump();
    EXPECT_TRUE(h.link.TakeCommands().empty()) << "none came due meanwhile";
    h.Advance(2000);
    EXPECT_EQ(h.link.TakeCommands(), (Commands{kQuery}));

    // A reply that asks for the list at once waits for the unanswered one as the poll does.
    h.link.ReplyResult(kConnected, 0);
    h.Pump();
    EXPECT_TRUE(h.link.TakeCommands().empty());
    h.link.Reply(kQuery, ServerListArgs({}));
    h.Pump();
    EXPECT_EQ(h.link.TakeCommands(), (Commands{kQuery}));

    // Lost with a list unanswered and another due: the next connection asks at once, and polls.
    h.Advance(2000);
    h.link.Drop();
    h.Pump();
    h.Advance(1000);
    EXPECT_EQ(h.link.TakeCommands(), (Commands{kConnected, kQuery}));
    h.link.Reply(kQuery, ServerListArgs({}));
    h.Pump();
    EXPECT_TRUE(h.link.TakeCommands().empty()) << "nothing was due on this connection";
    h.Advance(2000);
    EXPECT_EQ(h.link.TakeCommands(), (Commands{kQuery}));
}

TEST(Connection, RetriesEverySecondWithoutLimitAndSkipsTheUpdateCheckWhenTheFirstAttemptFailed)
{
    Harness h;
    h.link.listening = false;
    h.Create();
    EXPECT_EQ(h.link.connectAttempts, 1);
    h.Advance(120000);
    EXPECT_EQ(h.link.connectAttempts, 121);
    EXPECT_TRUE(h.link.sent.empty());

    h.link.listening = true;
    h.Advance(1000);
    EXPECT_EQ(h.link.TakeCommands(), (Commands{kConnected, kQuery}));
}

TEST(Connection, ALostConnectionEmptiesTheServerListAndKeepsRetrying)
{
    Harness h;
    h.Create();
    NasRecord a, b;
    b.host = "10.0.0.3";
    h.ServerListReply({a, b});
    ASSERT_EQ(h.core->GetTreeModel().GetCount(), 2);

    h.link.Drop();
    h.link.listening = false;
    h.Pump();
    EXPECT_EQ(h.core->GetTreeModel().GetCount(), 0);
    const int before = h.link.connectAttempts;
    h.Advance(10000);
    EXPECT_EQ(h.link.connectAttempts, before + 10);
}

// The server program as the frame starts it, with the ends of its copies told by the test.
struct FakeServerProgram final : IServerProgram {
    void Start() override { ++starts; }
    std::optional<ServerProgramEnd> TakeFailedStart() override
    {
        return std::exchange(failedStart, std::nullopt);
    }
    void Served() override { ++served; }
    int starts = 0;
    int served = 0;
    std::optional<ServerProgramEnd> failedStart;
};

TEST(Connection, ALostServerProgramIsToldInTheStatusBarAndStartedAgainUntilOneServes)
{
    Harness h;
    FakeServerProgram program;
    h.core->SetServerProgram(&program);
    h.Create();
    EXPECT_EQ(program.starts, 1) << "started before the first attempt";
    EXPECT_EQ(program.served, 1);
    h.view.panes[StatusPane::PauseTime] = "Pause all";
    h.view.panes[StatusPane::TransferTotals] = "Total: 5 MB";

    // A connection the server program answered on, then lost.
    h.link.ReplyResult(kConnected, 0);
    h.Pump();
    h.link.Drop();
    h.link.listening = false;
    h.Pump();
    EXPECT_EQ(h.view.panes[StatusPane::Message],
              "The connection to the background program TrevloServer is lost. Reconnecting...");
    EXPECT_EQ(h.view.panes[StatusPane::PauseTime], "") << "stale totals are cleared";
    EXPECT_EQ(h.view.panes[StatusPane::TransferTotals], "");
    // Every attempt that finds none listening starts one (which runs only once).
    h.Advance(3000);
    EXPECT_EQ(program.starts, 4);
    EXPECT_TRUE(h.dialogs.shown.empty());

    // A copy that ended at once says why, once, however often it is started again.
    program.failedStart = ServerProgramEnd{"TrevloServer: cannot start: no lock", 1};
    h.Advance(1000);
    program.failedStart = ServerProgramEnd{"TrevloServer: cannot start: no lock", 1};
    h.Advance(1000);
    ASSERT_EQ(h.dialogs.shown.size(), 1u);
    EXPECT_EQ(h.dialogs.shown[0].text, "The background program TrevloServer ended as soon as it "
                                       "started:\nTrevloServer: cannot start: no lock");
    EXPECT_EQ(h.dialogs.shown[0].icon, BoxIcon::Warning);

    // Served again: the status bar is clear, and a later failure is told again.
    h.link.listening = true;
    h.Advance(1000);
    EXPECT_TRUE(h.core->Session().IsConnected());
    EXPECT_EQ(h.view.panes[StatusPane::Message], "");
    h.link.Drop();
    h.link.listening = false;
    h.Pump();
    program.failedStart = ServerProgramEnd{"", 139};
    h.Advance(1000);
    ASSERT_EQ(h.dialogs.shown.size(), 2u);
    EXPECT_EQ(h.dialogs.shown[1].text, "The background program TrevloServer ended as soon as it "
                                       "started (exit status 139), without saying why.");
}

// A server program that serves all the programs it can takes a connection and closes it before
// it answers anything: that was no connection the program had, and the next attempt may find a
// place. One it answered on and then lost is a lost one, whatever came before.
TEST(Connection, AConnectionClosedBeforeAnyAnswerSaysTheServerProgramServesTenAlready)
{
    const wxString full = "The background program TrevloServer serves ten programs already. Trying "
                          "again...";
    const wxString lost =
        "The connection to the background program TrevloServer is lost. Reconnecting...";
    Harness h;
    h.Create();
    h.link.Drop();
    h.Pump();
    EXPECT_EQ(h.view.panes[StatusPane::Message], full);
    EXPECT_TRUE(h.timers.IsRunning(TIMER_RECONNECT));
    // Turned away again at the next attempt.
    h.Advance(1000);
    ASSERT_TRUE(h.core->Session().IsConnected());
    h.link.Drop();
    h.Pump();
    EXPECT_EQ(h.view.panes[StatusPane::Message], full);

    // A place came free: the text stands until the program answers (no attempt blinks it
    // away), and a loss after that is a lost connection.
    h.Advance(1000);
    ASSERT_TRUE(h.core->Session().IsConnected());
    EXPECT_EQ(h.view.panes[StatusPane::Message], full);
    h.link.ReplyResult(kConnected, 0);
    h.link.Reply(kQuery, ServerListArgs({}));
    h.Pump();
    EXPECT_EQ(h.view.panes[StatusPane::Message], "");
    h.link.Drop();
    h.Pump();
    EXPECT_EQ(h.view.panes[StatusPane::Message], lost);
}

// Its text waits while a dialog is open, and is shown once that one has closed.
TEST(Connection, AServerProgramsFailureWaitsForTheOpenDialog)
{
    Harness h;
    FakeServerProgram program;
    h.core->SetServerProgram(&program);
    h.link.listening = false;
    h.view.modalOpen = true;
    h.Create();
    program.failedStart = ServerProgramEnd{"TrevloServer: cannot start: no lock", 1};
    h.Advance(3000);
    EXPECT_TRUE(h.dialogs.shown.empty());
    h.view.modalOpen = false;
    h.Advance(1000);
    EXPECT_EQ(h.dialogs.shown.size(), 1u);
}

TEST(Connection, ReplyWithResultZeroPollsAgainAtOnceExceptForListReplies)
{
    Harness h;
    h.Create();
    h.link.TakeCommands();
    h.link.Reply(kQuery, ServerListArgs({}));
    h.link.ReplyResult(kConnected, 0);
    h.Pump();
    EXPECT_EQ(h.link.TakeCommands(), (Commands{kQuery}));
    h.link.Reply(kQuery, ServerListArgs({}));
    h.link.ReplyResult(IPCCMD_REFRESH_SERVER, 0);
    h.link.ReplyResult(IPCCMD_REFRESH_ALL_SERVERS, 0);
    h.link.ReplyResult(IPCCMD_SET_V3_SETTINGS, 0);
    h.Pump();
    EXPECT_TRUE(h.link.TakeCommands().empty());
    h.link.ReplyResult(kConnected, IPCRESULT_OPERATION_FAILED);
    h.Pump();
    EXPECT_TRUE(h.link.TakeCommands().empty());
}

TEST(Connection, RepliesOfAnotherConnectionOrWithAnotherVendorKeyAreDropped)
{
    Harness h;
    h.Create();
    h.link.TakeCommands();
    // Kept by the reader of a connection that is gone: the reply is not the current link's.
    h.link.ReplyOn(99, kConnected, {IpcArg::U(IPCKEY_RESULT, 0)});
    h.Pump();
    h.link.vendorKey ^= 1;
    h.link.ReplyResult(kConnected, 0);
    h.Pump();
    EXPECT_TRUE(h.link.TakeCommands().empty());
}

TEST(Connection, ConnectsToThePortTheServerWroteAndKeepsItsOwnValue)
{
    CMorvaneRegistry server;
    server.Open(trevlo::HKEY_CURRENT_USER, "Morvane\\Trevlo", "TrevloServer");
    {
        Harness h;
        h.Create();
        EXPECT_EQ(h.link.port, 9556u) << "default without any stored port";
    }
    ASSERT_TRUE(server.WriteInt("", "SocketPort", 9561));
    Harness h;
    h.Create();
    EXPECT_EQ(h.link.port, 9561u);
    h.core->OnDestroy();
    EXPECT_EQ(h.settings.GetInt("", "SocketPort", 0), 9561u);
    EXPECT_FALSE(h.link.connected);

    // A port the server wrote after we failed to connect is picked up by the next attempt.
    ASSERT_TRUE(server.WriteInt("", "SocketPort", 9563));
    Harness late;
    late.link.listening = false;
    late.Create();
    ASSERT_TRUE(server.WriteInt("", "SocketPort", 9564));
    late.link.listening = true;
    late.Advance(1000);
    EXPECT_EQ(late.link.port, 9564u);
}

// A refresh's reply carries the list read after the NAS's next cycle: the tree shows it at once,
// not at the next poll.
TEST(Connection, RefreshRepliesBringTheirNasListAtOnce)
{
    for (uint32_t refresh : {IPCCMD_REFRESH_SERVER, IPCCMD_REFRESH_ALL_SERVERS}) {
        Harness h;
        h.Create();
        NasRecord nas;
        h.ServerListReply({nas});
        ASSERT_EQ(h.core->GetTreeModel().GetCount(), 1) << refresh;
        h.link.TakeCommands();

        nas.name = "renamed";
        NasRecord added;
        added.host = "10.0.0.3";
        const std::vector<std::vector<uint8_t>> records = {StateRecord(nas), StateRecord(added)};
        if (refresh == IPCCMD_REFRESH_SERVER)
            h.core->Session().Requests().RefreshServer(nas.host, nas.port);
        else
            h.core->Session().Requests().RefreshAllServers();
        h.link.TakeCommands();
        h.link.Reply(refresh, ServerListArgs(records));
        h.Pump();
        CSvrTreeModel& tree = h.core->GetTreeModel();
        ASSERT_EQ(tree.GetCount(), 2) << refresh;
        EXPECT_EQ(tree.FindServer("10.0.0.2", 8080)->m_strName, "renamed") << refresh;
        EXPECT_TRUE(h.link.TakeCommands().empty()) << refresh << ": no poll at once";
    }
}

TEST(Connection, StatusPaneTexts)
{
    struct Case {
        uint32_t seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, ""},
        {45, "Pause /Restart Download Task [ Remain time : < 1 ]"},
        {61, "Pause /Restart Download Task [ Remain time : 1 minutes ]"},
        {3600, "Pause /Restart Download Task [ Remain time : 60 minutes ]"},
        {3660, "Pause /Restart Download Task [ Remain time : 1 hour 1 minute ]"},
        {7200, "Pause /Restart Download Task [ Remain time : 2 hours ]"},
        {9000, "Pause /Restart Download Task [ Remain time : 2 hours 30 minutes ]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatPauseTime(c.seconds), wxString::FromUTF8(c.text)) << c.seconds;
    EXPECT_EQ(FormatTransferTotals(-1, -1), "");
    EXPECT_EQ(FormatTransferTotals(2048, 512),
              wxString::FromUTF8("\xE2\x96\xBC 512.0 B  \xE2\x96\xB2 2.0 KB"));
}

// A NAS whose lists the server cut at its limit says so in the status bar, with how many tasks it
// holds and how many are shown; once its lists are whole again, the notice goes, and so it does
// once the NAS leaves the list (and with it the tree's selection): nothing of it stays to be read
// as the state of what the window shows now.
TEST(Connection, ACutTaskListIsToldInTheStatusBar)
{
    Harness h;
    h.Create();
    NasRecord cut;
    cut.tasksHeld = 100000;
    cut.tasksShown = 32768;
    h.ServerListReply({cut});
    CSvrTreeModel& tree = h.core->GetTreeModel();
    tree.SetSelection(TREE_LEVEL_SERVER, tree.GetAt(0), 0);
    h.ServerListReply({cut});
    EXPECT_EQ(h.view.panes[StatusPane::Message],
              "The NAS holds 100000 tasks; 32768 of them are shown.");
    h.ServerListReply({NasRecord{}});
    EXPECT_EQ(h.view.panes[StatusPane::Message], "");

    h.ServerListReply({cut});
    ASSERT_EQ(h.view.panes[StatusPane::Message],
              "The NAS holds 100000 tasks; 32768 of them are shown.");
    h.ServerListReply({});
    ASSERT_EQ(tree.GetSelectedServer(), nullptr);
    EXPECT_EQ(h.view.panes[StatusPane::Message], "");
}

TEST(Connection, LockPanesShowTheirIndicatorOnlyWhileTheLockIsOn)
{
    const struct {
        KeyLock lock;
        const char* on;
    } cases[] = {{KeyLock::Caps, "CAP"}, {KeyLock::Num, "NUM"}, {KeyLock::Scroll, "SCRL"}};
    for (const auto& c : cases) {
        EXPECT_EQ(LockIndicatorText(c.lock, true), c.on);
        EXPECT_EQ(LockIndicatorText(c.lock, false), "") << c.on;
    }
}

} // namespace
