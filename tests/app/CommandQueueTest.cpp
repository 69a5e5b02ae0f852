// The command queue: one queued request on the wire at a time, every request with its own reply
// slot, and the dialogs' requests that run the queue.
#include "tests/app/AppTestSupport.h"

#include "App/Core/Dialogs/AccountList.h"
#include "App/Core/Frame/AddTaskCommands.h"
#include "App/Core/Frame/SettingsCommand.h"
#include "App/Core/Frame/TaskCommands.h"
#include "App/Core/Frame/TaskPropertyRequests.h"
#include "App/Core/Session/SendCmdInfo.h"
#include "App/Core/Settings/SettingsLegacy.h"
#include "Common/IpcCommandTable.h"
#include "Common/IpcCommands.h"
#include "Common/TaskRecords.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <utility>

#include <cstring>

using namespace apptest;

namespace {

using Commands = std::vector<uint32_t>;

// A record of the command's row, every text "t1".
SendCmd_Info EntryOfType(uint32_t type, const wxString& host = "10.0.0.2", int port = 8080)
{
    return CompleteEntry(type, host, port);
}

// Connected, the start-up requests taken off the wire.
// What a command that ends later answered, once the loop has run; kNeverEnded when it did not
// end.
constexpr uint32_t kNeverEnded = 0xFFFFFFFEu;
template <class Start> uint32_t Answer(Harness& h, Start&& start)
{
    std::optional<uint32_t> answer;
    start([&answer](uint32_t result) { answer = result; });
    h.Pump();
    return answer.value_or(kNeverEnded);
}

struct Connected : Harness {
    Connected()
    {
        Create();
        link.TakeCommands();
    }
};

// Connected, with the NAS the lists are asked for in the tree.
struct Listed : Connected {
    Listed()
    {
        ServerListReply({NasRecord{}});
        link.TakeCommands();
    }
};

// What the ask for the NAS's accounts or share folders answered, once the wait it showed ended.
uint32_t Asked(Harness& h,
               void (*ask)(const FrameParts&, const wxString&, int, CAddTaskCommands::ListDone))
{
    return Answer(h, [&h, ask](CAddTaskCommands::ListDone done) {
        ask(*h.core, "10.0.0.2", 8080, std::move(done));
    });
}

// Keeps every request instead of sending it.
class Capture final : public CTrevloIpcClient {
public:
    std::vector<uint32_t> commands;
    std::vector<std::vector<uint8_t>> bytes;

protected:
    bool Transmit(const CIPCCmd& m) override
    {
        commands.push_back(m.GetCommand());
        bytes.emplace_back(m.GetBuffer(), m.GetBuffer() + m.GetUsed());
        return true;
    }
};

TEST(CommandQueue, EveryTypeSendsItsCommandWithTheNasFirst)
{
    for (const IpcCommandInfo& row : ipc_table::kIpcCommands) {
        if (!IsQueuedIpcCommand(row.id))
            continue;
        const uint32_t type = row.id;
        const char* name = row.pszName;
        Capture ipc;
        ipc.Start(9556, 1);
        SendCmd_Info info = EntryOfType(type, "nas.local", 8443);
        ASSERT_TRUE(IsSendCmdComplete(info)) << name;
        EXPECT_EQ(SendQueuedRequest(ipc, info), 1) << name;
        ASSERT_EQ(ipc.commands.size(), 1u);
        EXPECT_EQ(ipc.commands[0], type) << name;
        SentRequest sent{ipc.commands[0], ipc.bytes[0]};
        EXPECT_EQ(sent.Text(IPCKEY_HOST), "nas.local") << name;
        EXPECT_EQ(sent.UInt(IPCKEY_PORT), 8443u) << name;
    }
}

TEST(CommandQueue, RecordsThatDoNotFitTheirTypeAreRefused)
{
    Capture ipc;
    ipc.Start(9556, 1);
    SendCmd_Info missing(wxString("h"), 1, IPCCMD_DEL_TASK);
    SendCmd_Info wrongKinds(wxString("h"), 1, IPCCMD_DEL_TASK);
    wrongKinds.params.Add(IPCKEY_LIST, 3u);
    wrongKinds.params.Add(IPCKEY_TASK, 4u);
    wrongKinds.params.Add(IPCKEY_DELETE_FILE, 0u);
    SendCmd_Info shortBlock(wxString("h"), 1, IPCCMD_SET_V3_SETTINGS);
    shortBlock.params.Add(IPCKEY_BLOCK_SIZE, 3u);
    shortBlock.params.Add(IPCKEY_SETTINGS, IpcBlock("abc", 3));
    SendCmd_Info unknown(wxString("h"), 1, IPCCMD_LAST + 1);
    for (const SendCmd_Info* info : {&missing, &wrongKinds, &shortBlock, &unknown}) {
        EXPECT_FALSE(IsSendCmdComplete(*info));
        EXPECT_EQ(SendQueuedRequest(ipc, *info), 0);
    }
    EXPECT_TRUE(ipc.commands.empty());
}

// A request whose command is chosen at run time is of that command, with its own row's
// arguments; a command outside the choice makes an entry the queue refuses.
TEST(CommandQueue, ARequestChosenAtRunTimeIsOfTheChosenCommand)
{
    for (uint32_t command : {IPCCMD_START_V1_TASK, IPCCMD_START_V2_TASK, IPCCMD_PAUSE_TASK}) {
        const SendCmd_Info info =
            QueuedRequestOneOf<IPCCMD_START_V1_TASK, IPCCMD_START_V2_TASK, IPCCMD_PAUSE_TASK>(
                command, "h", 1, "nas", "run", 7u);
        EXPECT_EQ(info.nCommand, command);
        EXPECT_TRUE(IsSendCmdComplete(info)) << command;
        EXPECT_EQ(info.params.UIntOf(IPCKEY_TASK), 7u);
    }
    const SendCmd_Info outside =
        QueuedRequestOneOf<IPCCMD_UP_TASK, IPCCMD_DOWN_TASK>(IPCCMD_STOP_TASK, "h", 1, "", "", 1u);
    EXPECT_FALSE(IsSendCmdComplete(outside));
}

TEST(CommandQueue, TaskRequestsNameTheTaskForErrorTexts)
{
    struct Case {
        SendCmd_Info info;
        const char* name;
    };
    SendCmd_Info pause = QueuedRequest<IPCCMD_PAUSE_TASK>("h", 1, "pause", "run", 7u);
    pause.strTaskName = "movie";
    const Case cases[] = {
        {pause, "movie"},
        {QueuedRequest<IPCCMD_SET_BT_FILE_STATE_V3>("h", 1, 7u, "file.iso", "1,2", ""), "file.iso"},
        {QueuedRequest<IPCCMD_ADD_BT_TASK>("h", 1, "share", "/home/u/dl/a.torrent", "", 0u),
         "a.torrent"},
        {QueuedRequest<IPCCMD_ADD_BT_TASK>("h", 1, "share", "C:\\dl\\b.torrent", "", 0u),
         "b.torrent"},
    };
    for (const Case& c : cases) {
        wxString name;
        EXPECT_TRUE(TaskNameOfSendCmd(c.info, name));
        EXPECT_EQ(name, c.name);
    }
    wxString name;
    EXPECT_FALSE(TaskNameOfSendCmd(EntryOfType(IPCCMD_QUERY_ACCOUNT), name));
}

TEST(CommandQueue, OneQueuedRequestIsOutstandingAtATime)
{
    Connected h;
    h.core->Session().AppendCommand(EntryOfType(IPCCMD_QUERY_ACCOUNT));
    h.core->Session().AppendCommand(EntryOfType(IPCCMD_GET_SHARE_FOLDER));
    h.core->Session().AppendCommand(EntryOfType(IPCCMD_RESUME_ALL_V3));
    h.core->Session().PostSendNext();
    h.core->Session().PostSendNext();
    h.core->Session().PostSendNext();
    h.Pump();
    EXPECT_EQ(h.link.TakeCommands(), (Commands{IPCCMD_QUERY_ACCOUNT}));

    // Other replies (the poll's list, a refresh) do not let the next one out.
    h.core->Session().Requests().RefreshServer("10.0.0.2", 8080);
    h.link.TakeCommands();
    h.link.Reply(IPCCMD_QUERY_SERVER, ServerListArgs({}));
    h.link.ReplyResult(IPCCMD_REFRESH_SERVER, 0);
    h.Pump();
    EXPECT_TRUE(h.link.TakeCommands().empty());

    h.link.ReplyResult(IPCCMD_QUERY_ACCOUNT, 0);
    h.Pump();
    EXPECT_EQ(h.link.TakeCommands(), (Commands{IPCCMD_QUERY_SERVER, IPCCMD_GET_SHARE_FOLDER}));
    h.link.ReplyResult(IPCCMD_GET_SHARE_FOLDER, 9);
    h.Pump();
    EXPECT_EQ(h.link.TakeCommands(), (Commands{IPCCMD_RESUME_ALL_V3}));
    EXPECT_FALSE(h.core->Session().GetQueueDrainedEvent().IsSet());
    h.link.ReplyResult(IPCCMD_RESUME_ALL_V3, 0);
    h.Pump();
    EXPECT_TRUE(h.core->Session().GetQueueDrainedEvent().IsSet());
}

TEST(CommandQueue, QueueRunReturnsTheResultOfItsOwnReply)
{
    Listed h;
    h.link.onRequest = [&](const SentRequest& r) {
        if (r.command == IPCCMD_QUERY_ACCOUNT)
            h.link.ReplyResult(IPCCMD_QUERY_ACCOUNT, IPCRESULT_AUTH_FAILED);
    };
    EXPECT_EQ(Asked(h, &CAddTaskCommands::AskAccounts), IPCRESULT_AUTH_FAILED);
    EXPECT_EQ(h.dialogs.waitEnds, (std::vector<int>{WAIT_END_OK}));
    EXPECT_FALSE(h.core->IsBusy());
}

TEST(CommandQueue, ALostConnectionFailsTheOutstandingRequestInsteadOfReportingAnOldSuccess)
{
    Listed h;
    h.link.onRequest = [&](const SentRequest& r) {
        if (r.command == IPCCMD_GET_SHARE_FOLDER)
            h.link.ReplyResult(IPCCMD_GET_SHARE_FOLDER, 0);
        if (r.command == IPCCMD_QUERY_ACCOUNT)
            h.link.Drop();
    };
    ASSERT_EQ(Asked(h, &CAddTaskCommands::AskShareFolders), 0u)
        << "the last reply handled was a success";

    EXPECT_EQ(Asked(h, &CAddTaskCommands::AskAccounts), IPCRESULT_UNKNOWN);
    EXPECT_EQ(h.dialogs.waitEnds.back(), WAIT_END_OK) << "the lost connection ends the wait";
    EXPECT_FALSE(h.core->Session().IsQueueBusy());
    EXPECT_EQ(h.core->Session().GetConnectionState(), CONNECTION_LOST);
}

TEST(CommandQueue, AMissingReplyIsAnErrorAndItsLateReplyIsNotTakenForTheNextRequest)
{
    Listed h;
    // The server is slow: nothing comes before the user stops the wait.
    EXPECT_EQ(Asked(h, &CAddTaskCommands::AskAccounts), IPCRESULT_UNKNOWN);
    EXPECT_EQ(h.dialogs.waitEnds.back(), 0) << "stopped by the user";
    // Its reply still comes, before any later one: the queue's next request waits for it.
    EXPECT_TRUE(h.core->Session().IsQueueBusy());
    EXPECT_TRUE(h.dialogs.shown.empty()) << "the user stopped it, and knows";

    // The next request of the same command: the late success of the first one arrives first,
    // then the real answer, a failure.
    h.link.onRequest = [&](const SentRequest& r) {
        if (r.command == IPCCMD_QUERY_ACCOUNT)
            h.link.ReplyResult(IPCCMD_QUERY_ACCOUNT, IPCRESULT_SERVER_DISCONNECT);
    };
    h.dialogs.onIdle = [&] {
        h.dialogs.onIdle = nullptr;
        h.link.ReplyResult(IPCCMD_QUERY_ACCOUNT, 0);
        return true;
    };
    EXPECT_EQ(Asked(h, &CAddTaskCommands::AskAccounts), IPCRESULT_SERVER_DISCONNECT);
}

TEST(CommandQueue, AReplyAnswersTheOldestRequestOfItsCommandAndOneThatAnswersNoneEndsTheConnection)
{
    Connected h;
    // A cancelled run left a refresh behind, sent when its queue was cleared; its reply has not
    // come yet.
    h.core->Session().AppendCommand(EntryOfType(IPCCMD_REFRESH_SERVER, "nas.b", 81));
    h.core->Session().OnClearCommandQueue();
    ASSERT_EQ(h.link.TakeCommands(), (Commands{IPCCMD_REFRESH_SERVER}));

    // The next run's refresh goes out behind it. The server answers in order: the first reply
    // is the earlier refresh's and leaves the run waiting; the second is the run's own.
    h.link.onRequest = [&](const SentRequest& r) {
        if (r.command == IPCCMD_REFRESH_SERVER) {
            h.link.Reply(IPCCMD_REFRESH_SERVER, ServerListArgs({}));
            h.link.Reply(IPCCMD_REFRESH_SERVER, ServerListArgs({}));
        }
    };
    CQueueRun run;
    h.core->Session().AppendCommand(EntryOfType(IPCCMD_REFRESH_SERVER), &run);
    const RunOutcome answered = h.RunQueue(run);
    EXPECT_TRUE(answered.Succeeded());
    EXPECT_EQ(h.dialogs.waitEnds.back(), WAIT_END_OK);

    // A reply that answers no request: the two sides no longer agree on what was asked, so the
    // connection ends and the run hears it was lost.
    h.link.onRequest = [&](const SentRequest& r) {
        if (r.command == IPCCMD_ADD_V2_HTTP_TASK)
            h.link.ReplyResult(IPCCMD_QUERY_ACCOUNT, 0);
    };
    CQueueRun next;
    h.core->Session().AppendCommand(EntryOfType(IPCCMD_ADD_V2_HTTP_TASK), &next);
    const RunOutcome lost = h.RunQueue(next);
    EXPECT_EQ(lost.End(), RequestEnd::Lost);
    EXPECT_FALSE(h.core->Session().IsConnected());
}

TEST(CommandQueue, AFailedSendEndsTheRunWithAnError)
{
    Listed h;
    h.link.sendSucceeds = false;
    EXPECT_EQ(Asked(h, &CAddTaskCommands::AskShareFolders), IPCRESULT_UNKNOWN);
    EXPECT_EQ(h.dialogs.waitEnds.back(), WAIT_END_CANCEL);
    // A failed send is a lost connection, and the user hears what was not done.
    h.Pump();
    EXPECT_EQ(h.core->Session().GetConnectionState(), CONNECTION_LOST);
    ASSERT_EQ(h.dialogs.shown.size(), 1u);
    EXPECT_TRUE(h.dialogs.shown[0].text.Contains("was not carried out"));
}

TEST(CommandQueue, CancelInAnErrorDialogDropsTheRestOfTheRun)
{
    Connected h;
    h.dialogs.errorDialogAnswer = kDialogCancel;
    h.link.onRequest = [&](const SentRequest& r) {
        if (r.command == IPCCMD_ADD_V2_HTTP_TASK)
            h.link.ReplyResult(r.command, IPCRESULT_OPERATION_FAILED);
        else if (r.command != IPCCMD_QUERY_SERVER)
            h.link.ReplyResult(r.command, 0);
    };
    CQueueRun run;
    h.core->Session().AppendCommand(EntryOfType(IPCCMD_ADD_V2_HTTP_TASK), &run);
    h.core->Session().AppendCommand(EntryOfType(IPCCMD_QUERY_ACCOUNT), &run);
    h.core->Session().AppendCommand(EntryOfType(IPCCMD_REFRESH_SERVER), &run);
    EXPECT_EQ(h.RunQueue(run).Result(), IPCRESULT_OPERATION_FAILED);
    EXPECT_EQ(h.dialogs.waitEnds.back(), WAIT_END_CANCEL);
    // The queued refresh still goes out when the queue is cleared; the account query does not.
    EXPECT_EQ(h.link.TakeCommands(), (Commands{IPCCMD_ADD_V2_HTTP_TASK, IPCCMD_REFRESH_SERVER}));
}

TEST(CommandQueue, RunResultFromItsSlots)
{
    using S = SlotState;
    struct Case {
        std::vector<std::pair<S, uint32_t>> slots;
        uint32_t result;
    };
    const Case cases[] = {
        {{}, 0},
        {{{S::Answered, 0}, {S::Answered, 0}}, 0},
        {{{S::Answered, 9}, {S::Answered, 0}}, 0}, // skipped, then went on
        {{{S::Answered, 0}, {S::Lost, 0}}, IPCRESULT_UNKNOWN},
        {{{S::NotSent, 0}, {S::Answered, 0}}, IPCRESULT_UNKNOWN},
        {{{S::Answered, 0}, {S::Stopped, 0}}, IPCRESULT_UNKNOWN},
        {{{S::Answered, 9}, {S::Dropped, 0}}, 9}, // cancelled after a failure
        {{{S::Answered, 0}, {S::Dropped, 0}}, IPCRESULT_OPERATION_DROPPED},
        {{{S::Refused, 0}, {S::Answered, 0}}, IPCRESULT_WRONG_FORMAT},
        {{{S::Outstanding, 0}}, IPCRESULT_UNKNOWN},
    };
    for (const Case& c : cases) {
        CQueueRun run;
        for (auto [state, result] : c.slots) {
            auto slot = run.NewSlot();
            if (state == S::Answered)
                slot->Answer(result);
            else if (state == S::Outstanding)
                slot->state = S::Outstanding;
            else
                slot->Fail(state);
        }
        EXPECT_EQ(run.Result(), c.result);
    }
}

TEST(CommandQueue, ClearSendsQueuedRefreshesAndDropsTheRest)
{
    Connected h;
    h.core->Session().AppendCommand(EntryOfType(IPCCMD_QUERY_ACCOUNT));
    h.core->Session().AppendCommand(EntryOfType(IPCCMD_REFRESH_SERVER, "nas.b", 81));
    h.core->Session().AppendCommand(EntryOfType(IPCCMD_DEL_TASK));
    h.core->Session().OnClearCommandQueue();
    ASSERT_EQ(h.link.TakeCommands(), (Commands{IPCCMD_REFRESH_SERVER}));
    EXPECT_TRUE(h.core->Session().GetQueue().IsEmpty());
}

TEST(CommandQueue, AnIncompleteEntryIsSkippedAndTheNextOneSent)
{
    Connected h;
    h.core->Session().AppendCommand(SendCmd_Info("10.0.0.2", 8080, IPCCMD_DEL_TASK));
    h.core->Session().AppendCommand(EntryOfType(IPCCMD_QUERY_ACCOUNT));
    h.core->Session().OnSendNextCommand();
    EXPECT_EQ(h.link.TakeCommands(), (Commands{IPCCMD_QUERY_ACCOUNT}));
}

// A settings read as the dialog asks for it; its result, once its command has ended.
uint32_t QuerySettingsNow(Connected& h, const ServerRequest& request)
{
    return Answer(h, [&](RequestDone done) {
        CSettingsCommand::QuerySettings(*h.core, request, nullptr, std::move(done));
    });
}

TEST(FrameRequests, ShareTimeRequestsNameTheListByCategory)
{
    struct Case {
        int category;
        const char* list;
    };
    for (const Case& c :
         {Case{TRVCAT_RUN, "run"}, Case{TRVCAT_PAUSED, "pause"}, Case{TRVCAT_ALL, ""}}) {
        Connected h;
        h.ServerListReply({NasRecord{}});
        h.link.sent.clear();
        h.link.onRequest = [&](const SentRequest& r) {
            if (r.command == IPCCMD_ACCESS_SHARE)
                h.link.ReplyResult(r.command, 0);
        };
        ShareTimeRequest request;
        request.nGet = 0;
        request.strHost = "10.0.0.2";
        request.nPort = 8080;
        request.nCategory = c.category;
        request.nTaskId = 4;
        request.strShareTime = "12";
        ShareTimeResults results;
        AccessTaskProperties(*h.core, request, ShareTimeAsk(),
                             [&results](const ShareTimeResults& r) { results = r; });
        h.Pump();
        EXPECT_EQ(results.share, std::optional<uint32_t>(0));
        EXPECT_FALSE(results.dht.has_value());
        ASSERT_FALSE(h.link.sent.empty());
        ASSERT_EQ(h.link.sent.front().command, IPCCMD_ACCESS_SHARE);
        EXPECT_EQ(h.link.sent.front().Text(83), c.list);
        EXPECT_EQ(h.link.sent.front().UInt(84), 4u);
        EXPECT_EQ(h.link.sent.front().Text(14), "12");
    }
}

// A read the NAS never answers, whose wait the user stops: the read's command tells so in its
// one box, and the dialog, told that nothing was read, adds no box of its own.
TEST(FrameRequests, AnUnansweredSettingsReadIsToldOnceByItsCommand)
{
    Connected h;
    h.ServerListReply({NasRecord{}});
    h.dialogs.shown.clear();
    h.dialogs.waitParents.clear();
    ServerRequest request{"10.0.0.2", 8080};
    const uint32_t result = QuerySettingsNow(h, request);
    EXPECT_EQ(result, kRequestNotCarriedOut);
    EXPECT_TRUE(LegacyQueryFailedMessage(result, "nas").empty());
    ASSERT_EQ(h.dialogs.shown.size(), 1u);
    EXPECT_TRUE(h.dialogs.shown[0].text.Contains("may still be carried out on the NAS nas"))
        << h.dialogs.shown[0].text;
    EXPECT_EQ(h.dialogs.waitParents, (std::vector<WaitParent>{WaitParent::Frame}));
}

TEST(FrameRequests, SettingsReplyWithoutAWholeBlockKeepsTheBlockAndFails)
{
    uint8_t stored[kV1SettingSize];
    for (uint32_t i = 0; i < kV1SettingSize; ++i)
        stored[i] = static_cast<uint8_t>(i + 1);
    const std::vector<uint8_t> longer(kV1SettingSize + 1, 0xEE);
    const struct {
        const char* name;
        std::vector<IpcArg> block; // the settings argument of the reply, if any
    } cases[] = {
        {"no block", {}},
        {"empty block", {IpcArg::B(IPCKEY_SETTINGS, longer.data(), 0)}},
        {"short block", {IpcArg::B(IPCKEY_SETTINGS, longer.data(), kV1SettingSize - 1)}},
        {"long block", {IpcArg::B(IPCKEY_SETTINGS, longer.data(), kV1SettingSize + 1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connected h;
        h.ServerListReply({NasRecord{}});
        CServer* server = h.core->GetTreeModel().FindServer("10.0.0.2", 8080);
        ASSERT_NE(server, nullptr);
        std::vector<IpcArg> reply = {IpcArg::U(IPCKEY_RESULT, 0),
                                     IpcArg::S(IPCKEY_HOST, "10.0.0.2"),
                                     IpcArg::U(IPCKEY_PORT, 8080)};
        std::vector<IpcArg> goodReply = reply;
        goodReply.push_back(IpcArg::B(IPCKEY_SETTINGS, stored, kV1SettingSize));
        reply.insert(reply.end(), c.block.begin(), c.block.end());
        const std::vector<IpcArg>* answer = &goodReply;
        h.link.onRequest = [&](const SentRequest& r) {
            if (r.command == IPCCMD_QUERY_SETTINGS)
                h.link.Reply(r.command, *answer);
        };
        ServerRequest request{"10.0.0.2", 8080};
        ASSERT_EQ(QuerySettingsNow(h, request), 0u);
        ASSERT_EQ(std::memcmp(server->m_V1Setting, stored, kV1SettingSize), 0);
        h.Pump();
        h.link.TakeCommands();

        // Success without a whole block: the task limits keep what they had, and the caller
        // learns that nothing came (and the server list is not polled for it).
        answer = &reply;
        EXPECT_EQ(QuerySettingsNow(h, request), IPCRESULT_OPERATION_FAILED);
        h.Pump();
        EXPECT_EQ(std::memcmp(server->m_V1Setting, stored, kV1SettingSize), 0);
        EXPECT_EQ(h.link.TakeCommands(), (Commands{IPCCMD_QUERY_SETTINGS}));
    }
}

TEST(FrameRequests, SettingsWithoutChangesSendNothing)
{
    Connected h;
    V2SettingsRequest request;
    request.strHost = "10.0.0.2";
    request.nPort = 8080;
    bool applied = false;
    request.onApplied = [&](CServer*, const std::vector<Account_Info>&) { applied = true; };
    EXPECT_EQ(
        Answer(h, [&](RequestDone done) { CSettingsCommand::ApplyV2(*h.core, request, done); }), 0);
    EXPECT_TRUE(h.link.sent.empty());
    EXPECT_TRUE(h.dialogs.waitParents.empty());
    EXPECT_FALSE(applied);
}

TEST(FrameRequests, ChangedV2SettingsGoOutInOrderThenAccountsAndRefresh)
{
    Connected h;
    h.ServerListReply({NasRecord{}});
    h.link.TakeCommands();
    h.link.onRequest = [&](const SentRequest& r) {
        if (r.command != IPCCMD_QUERY_SERVER)
            h.link.ReplyResult(r.command, 0);
    };
    V2SettingsRequest request;
    request.strHost = "10.0.0.2";
    request.nPort = 8080;
    request.bGlobalChanged = true;
    request.bAccountsChanged = true;
    request.accounts = {{1, "a", "u", "p", 1, ACCOUNT_OP_DELETE},
                        {0, "b", "u", "p", 1, ACCOUNT_OP_NONE},
                        {0, "c", "u", "p", 1, ACCOUNT_OP_ADD}};
    int applied = 0;
    request.onApplied = [&](CServer*, const std::vector<Account_Info>&) { ++applied; };
    EXPECT_EQ(
        Answer(h, [&](RequestDone done) { CSettingsCommand::ApplyV2(*h.core, request, done); }), 0);
    std::vector<uint32_t> queued;
    for (uint32_t c : h.link.Commands())
        if (c != IPCCMD_QUERY_SERVER)
            queued.push_back(c);
    EXPECT_EQ(queued, (Commands{IPCCMD_SET_GLOBAL_SETTINGS, IPCCMD_DEL_ACCOUNT, IPCCMD_ADD_ACCOUNT,
                                IPCCMD_QUERY_ACCOUNT, IPCCMD_REFRESH_SERVER}));
    EXPECT_EQ(h.dialogs.waitParents, (std::vector<WaitParent>{WaitParent::Requester}));
    EXPECT_EQ(applied, 1);
}

// A connected session listing one NAS of a new generation whose accounts read back as account 7
// of "files.example"; every other request but the list poll succeeds, and the request `dropAt`
// loses the connection instead.
struct AccountsNas : Connected {
    explicit AccountsNas(const char* version) : m_version(version)
    {
        nas.version = "9.9";
        saved.ID = 7;
        saved.Enable = 1;
        SetRecordText(saved.Host, "files.example");
        SetRecordText(saved.User, "u");
        link.onRequest = [this](const SentRequest& r) {
            if (r.command == dropAt)
                link.Drop();
            else if (r.command == IPCCMD_QUERY_ACCOUNT)
                link.Reply(r.command,
                           {IpcArg::U(IPCKEY_RESULT, 0), IpcArg::S(IPCKEY_LIST_HOST, nas.host),
                            IpcArg::U(IPCKEY_LIST_PORT, nas.port),
                            IpcArg::U(IPCKEY_ACCOUNT_COUNT, 1),
                            IpcArg::B(IPCKEY_ACCOUNT_ITEM, &saved, sizeof saved)});
            else if (r.command != IPCCMD_QUERY_SERVER)
                link.ReplyResult(r.command, 0);
        };
    }
    // The NAS in the tree, of the generation asked for.
    CServer* List()
    {
        ServerListReply({nas});
        CServer* listed = core->GetTreeModel().FindServer(nas.host, static_cast<int>(nas.port));
        if (listed)
            listed->m_strVersion = m_version;
        return listed;
    }
    bool IsV2() const { return std::string(m_version) == "2.0"; }

    NasRecord nas;
    tagAccountInfo saved{};
    uint32_t dropAt = 0;

private:
    const char* m_version;
};

// The account page reloads from the tree's copy of the NAS, which only an account reply renews:
// after Apply it shows what the NAS holds now, for either generation.
TEST(FrameRequests, AppliedAccountsAreReadBackBeforeThePageReloads)
{
    for (const char* version : {"2.0", "3.0"}) {
        SCOPED_TRACE(version);
        AccountsNas h(version);
        const NasRecord& nas = h.nas;
        ASSERT_NE(h.List(), nullptr);
        const std::vector<Account_Info> accounts = {
            {0, "files.example", "u", "p", 1, ACCOUNT_OP_ADD}};
        std::vector<wxString> reloaded;
        const auto reload = [&](CServer* server, const std::vector<Account_Info>&) {
            ASSERT_NE(server, nullptr);
            for (int i = 0; i < server->m_AccountInfoArray.GetCount(); ++i)
                reloaded.push_back(
                    wxString::Format("%u %s", server->m_AccountInfoArray.GetAt(i)->ID,
                                     GetRecordText(server->m_AccountInfoArray.GetAt(i)->Host)));
        };
        const auto withAccounts = [&](auto request) {
            request.strHost = nas.host;
            request.nPort = static_cast<int>(nas.port);
            request.bAccountsChanged = true;
            request.accounts = accounts;
            request.onApplied = reload;
            return request;
        };
        Commands change;
        if (std::string(version) == "2.0") {
            EXPECT_EQ(Answer(h,
                             [&](RequestDone done) {
                                 CSettingsCommand::ApplyV2(*h.core,
                                                           withAccounts(V2SettingsRequest()), done);
                             }),
                      0u);
            change = {IPCCMD_ADD_ACCOUNT};
        } else {
            EXPECT_EQ(Answer(h,
                             [&](RequestDone done) {
                                 CSettingsCommand::ApplyV3(*h.core,
                                                           withAccounts(V3SettingsRequest()), done);
                             }),
                      0u);
            change = {IPCCMD_SET_V3_SETTINGS, IPCCMD_ADD_ACCOUNT};
        }
        Commands queued;
        for (uint32_t c : h.link.Commands())
            if (c != IPCCMD_QUERY_SERVER)
                queued.push_back(c);
        change.insert(change.end(), {IPCCMD_QUERY_ACCOUNT, IPCCMD_REFRESH_SERVER});
        EXPECT_EQ(queued, change);
        EXPECT_EQ(reloaded, (std::vector<wxString>{"7 files.example"}));
    }
}

// The connection to the server program drops while Apply sends an added account: nothing tells
// whether the NAS took it, so the account page drops its pending changes and shows the accounts the
// NAS last gave. The next Apply, once connected again, sends none of them again and reads the
// NAS's accounts back for the page, for either generation.
TEST(FrameRequests, AnApplyThatLostTheConnectionIsNotSentAgainAndTheNextReadsTheAccountsBack)
{
    for (const char* version : {"2.0", "3.0"}) {
        SCOPED_TRACE(version);
        AccountsNas h(version);
        CServer* listed = h.List();
        ASSERT_NE(listed, nullptr);
        CAccountListModel page;
        page.Load(&listed->m_AccountInfoArray);
        page.Add("files.example", "u", "p", true);
        h.dropAt = IPCCMD_ADD_ACCOUNT;
        const auto apply = [&] {
            const auto fill = [&](auto request) {
                request.strHost = h.nas.host;
                request.nPort = static_cast<int>(h.nas.port);
                request.bAccountsChanged = page.Modified();
                request.accounts = page.Entries();
                request.bReloadAccounts = page.NeedsReload();
                request.onApplied = [&](CServer* server, const std::vector<Account_Info>& unsent) {
                    page.AfterApply(server ? &server->m_AccountInfoArray : nullptr, unsent);
                };
                return request;
            };
            if (h.IsV2())
                return Answer(h, [&](RequestDone done) {
                    CSettingsCommand::ApplyV2(*h.core, fill(V2SettingsRequest()), done);
                });
            V3SettingsRequest request = fill(V3SettingsRequest());
            request.nSettingsChanged = 0;
            return Answer(
                h, [&](RequestDone done) { CSettingsCommand::ApplyV3(*h.core, request, done); });
        };
        const auto sentAccountCommands = [&] {
            Commands sent;
            for (uint32_t c : h.link.TakeCommands())
                if (c == IPCCMD_ADD_ACCOUNT || c == IPCCMD_QUERY_ACCOUNT)
                    sent.push_back(c);
            return sent;
        };

        EXPECT_NE(apply(), 0u);
        h.Pump();
        EXPECT_EQ(sentAccountCommands(), (Commands{IPCCMD_ADD_ACCOUNT}));
        EXPECT_EQ(page.RowCount(), 0u) << "the pending add is gone with the connection";
        EXPECT_TRUE(page.NeedsReload());

        h.dropAt = 0;
        h.Advance(1000);
        ASSERT_TRUE(h.core->Session().IsConnected());
        ASSERT_NE(h.List(), nullptr);
        EXPECT_EQ(apply(), 0u);
        EXPECT_EQ(sentAccountCommands(), (Commands{IPCCMD_QUERY_ACCOUNT}));
        ASSERT_EQ(page.RowCount(), 1u);
        EXPECT_EQ(page.Row(0).nId, 7u) << "the account as the NAS holds it";
        EXPECT_EQ(page.Row(0).nOperation, static_cast<int>(ACCOUNT_OP_NONE));
        EXPECT_FALSE(page.NeedsReload());
    }
}

// OK in a settings dialog whose requests the connection to the server program failed: the user
// is told once, and the apply answers that it was not carried out, so the dialog stays with what
// the user set, on every generation that has a settings dialog. Nothing having gone out, the
// account page keeps its changes; an answered apply lets the dialog end.
TEST(FrameRequests, ASettingsApplyTheConnectionFailedKeepsItsDialogOnEveryGeneration)
{
    enum class Lost { Never, BeforeOk, AtTheNas };
    struct Case {
        const char* version;
        Lost lost;
        uint32_t answered;
        const char* told; // the box's beginning; empty: no box
    } cases[] = {
        {"0.0", Lost::Never, 0, ""},
        {"0.0", Lost::BeforeOk, kRequestNotCarriedOut, "\"Set Config\" was not carried out"},
        {"0.5", Lost::AtTheNas, kRequestNotCarriedOut, "\"Set Config\" may not have been"},
        {"1.0", Lost::BeforeOk, kRequestNotCarriedOut, "\"Set Config\" was not carried out"},
        {"1.0", Lost::AtTheNas, kRequestNotCarriedOut, "\"Set Config\" may not have been"},
        {"2.0", Lost::Never, 0, ""},
        {"2.0", Lost::BeforeOk, kRequestNotCarriedOut, "\"Set Config\" was not carried out"},
        // The settings went and the account change after them did not: the box tells each.
        {"2.0", Lost::AtTheNas, kRequestNotCarriedOut, "\"Set Config\" on the NAS nas: the con"},
        {"3.0", Lost::Never, 0, ""},
        {"3.0", Lost::BeforeOk, kRequestNotCarriedOut, "\"Set Config\" was not carried out"},
        {"3.0", Lost::AtTheNas, kRequestNotCarriedOut, "\"Set Config\" on the NAS nas: the con"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " lost " + std::to_string(static_cast<int>(c.lost)));
        AccountsNas h(c.version);
        CServer* listed = h.List();
        ASSERT_NE(listed, nullptr);
        const NasGeneration generation = listed->Generation();
        const LegacyValues values = LegacyValuesOf(listed->m_V1Setting);
        h.link.onRequest = [&](const SentRequest& r) {
            if (r.command == IPCCMD_QUERY_SERVER)
                return;
            if (c.lost == Lost::AtTheNas)
                h.link.Drop();
            else
                h.link.ReplyResult(r.command, 0);
        };
        if (c.lost == Lost::BeforeOk) {
            h.link.Drop();
            h.Pump();
            ASSERT_FALSE(h.core->Session().IsConnected());
        }
        h.link.TakeCommands();
        int applied = 0;
        const auto fill = [&](auto request) {
            request.strHost = h.nas.host;
            request.nPort = static_cast<int>(h.nas.port);
            request.bAccountsChanged = true;
            request.accounts = {{0, "files.example", "u", "p", 1, ACCOUNT_OP_ADD}};
            request.onApplied = [&](CServer*, const std::vector<Account_Info>&) { ++applied; };
            return request;
        };
        uint32_t answer = 0;
        if (generation.IsLegacy()) {
            CSettingsCommand command(*h.core);
            answer = Answer(h, [&](RequestDone done) {
                command.ApplyLegacy(generation, h.nas.host, static_cast<int>(h.nas.port), values,
                                    nullptr, done);
            });
        } else if (generation.Is20()) {
            V2SettingsRequest request = fill(V2SettingsRequest());
            request.bGlobalChanged = true;
            answer = Answer(
                h, [&](RequestDone done) { CSettingsCommand::ApplyV2(*h.core, request, done); });
        } else {
            answer = Answer(h, [&](RequestDone done) {
                CSettingsCommand::ApplyV3(*h.core, fill(V3SettingsRequest()), done);
            });
        }
        EXPECT_EQ(answer, c.answered);
        if (*c.told == 0) {
            EXPECT_TRUE(h.dialogs.shown.empty());
        } else {
            ASSERT_EQ(h.dialogs.shown.size(), 1u) << "one box for the lost connection";
            EXPECT_TRUE(h.dialogs.shown[0].text.StartsWith(c.told)) << h.dialogs.shown[0].text;
        }
        // The account page reloads only after requests that went out.
        if (!generation.IsLegacy()) {
            EXPECT_EQ(applied, c.lost == Lost::BeforeOk ? 0 : 1);
        }
        EXPECT_EQ(h.link.TakeCommands().empty(), c.lost == Lost::BeforeOk);
    }
}

// A link the NAS refuses stops none after it: the add is one command under one wait.
TEST(FrameRequests, EveryLinkIsSentWhateverTheNasAnsweredTheOneBefore)
{
    Connected h;
    h.ServerListReply({NasRecord{}});
    h.link.TakeCommands();
    h.link.onRequest = [&](const SentRequest& r) {
        if (r.command == IPCCMD_ADD_V2_HTTP_TASK)
            h.link.ReplyResult(
                r.command, r.Text(88) == "http://b/" ? uint32_t(IPCRESULT_OPERATION_FAILED) : 0u);
        else if (r.command == IPCCMD_REFRESH_SERVER)
            h.link.ReplyResult(r.command, 0u);
    };
    AddTasksRequest request;
    request.strHost = "10.0.0.2";
    request.nPort = 8080;
    request.links = {"http://a/", "http://b/", "http://c/"};
    request.strFolder = "Download";
    EXPECT_EQ(
        Answer(h,
               [&](RequestDone done) {
                   CAddTaskCommands::AddRequested(
                       *h.core, request, true, nullptr,
                       [done](uint32_t result, const std::vector<wxString>&) { done(result); });
               }),
        IPCRESULT_OPERATION_FAILED);
    // The three adds, then the lists read at once so that the new rows show.
    EXPECT_EQ(h.dialogs.waitEnds, (std::vector<int>{WAIT_END_OK}));
    ASSERT_FALSE(h.link.sent.empty());
    EXPECT_EQ(h.link.sent.back().command, IPCCMD_REFRESH_SERVER);
    std::vector<wxString> links;
    for (const SentRequest& r : h.link.sent)
        if (r.command == IPCCMD_ADD_V2_HTTP_TASK) {
            links.push_back(r.Text(88));
            EXPECT_EQ(r.Text(92), "Download");
            EXPECT_EQ(r.UInt(93), 0xFFFFFFFFu);
        }
    EXPECT_EQ(links, (std::vector<wxString>{"http://a/", "http://b/", "http://c/"}));
}

TEST(FrameRequests, TorrentsBeyondTheLimitAreRefused)
{
    Connected h;
    NasRecord nas;
    nas.version = "9.9"; // no generation the limits know
    h.ServerListReply({nas});
    AddTasksRequest request;
    request.strHost = nas.host;
    request.nPort = static_cast<int>(nas.port);
    request.torrents = {"/tmp/a.torrent"};
    h.link.TakeCommands();
    EXPECT_NE(
        Answer(h,
               [&](RequestDone done) {
                   CAddTaskCommands::AddRequested(
                       *h.core, request, false, nullptr,
                       [done](uint32_t result, const std::vector<wxString>&) { done(result); });
               }),
        0u);
    EXPECT_TRUE(h.link.sent.empty());
    ASSERT_EQ(h.dialogs.shown.size(), 2u);
    EXPECT_TRUE(h.dialogs.shown[0].text.StartsWith("The number of current download tasks"));
    EXPECT_EQ(h.dialogs.shown[1].text, "Too many tasks to add");
    EXPECT_EQ(h.dialogs.shown[1].title, "ERROR");
}

} // namespace

namespace {

TEST(BTSearch, EnginesAreSearchedOneAfterAnotherWithoutDisturbingARunningQueue)
{
    Connected h;
    NasRecord nas;
    nas.version = "9.9";
    h.ServerListReply({nas});
    CServer& copy = *h.core->GetTreeModel().GetAt(0);
    copy.m_BTSearchEngineArray.SetCount(3);
    const bool checked[] = {true, false, true};
    for (int i = 0; i < 3; ++i) {
        _TrevloV3_Search_Engine* e = copy.m_BTSearchEngineArray.GetAt(i);
        e->checked = checked[i];
        SetRecordText(e->name, wxString::Format("e%d", i));
    }
    copy.BeginBTSearch(1, "ubuntu");

    // Someone else's request is on the wire: the step waits instead of dropping it.
    h.core->Session().AppendCommand(EntryOfType(IPCCMD_QUERY_ACCOUNT));
    h.core->Session().OnSendNextCommand();
    h.link.TakeCommands();
    h.core->Search().RunStep();
    EXPECT_TRUE(h.link.sent.empty());
    EXPECT_EQ(h.timers.IntervalOf(TIMER_BT_SEARCH), 100u);
    h.link.ReplyResult(IPCCMD_QUERY_ACCOUNT, 9);
    h.Pump();

    std::vector<wxString> engines;
    h.link.onRequest = [&](const SentRequest& r) {
        if (r.command != IPCCMD_DO_BT_SEARCH_V3)
            return;
        engines.push_back(r.Text(195));
        EXPECT_EQ(r.Text(194), "ubuntu");
        h.link.ReplyResult(r.command, 0);
    };
    h.Advance(1000);
    EXPECT_EQ(engines, (std::vector<wxString>{"e0", "e2"}));
    EXPECT_EQ(copy.m_nSearching, 0) << "no engine left";
    EXPECT_FALSE(h.timers.IsRunning(TIMER_BT_SEARCH));
}

TEST(BTSearch, SeveralNasSearchingAtOnceEachAskAllTheirEngines)
{
    Connected h;
    NasRecord a, b;
    a.version = b.version = "9.9";
    b.host = "10.0.0.3";
    h.ServerListReply({a, b});
    const std::vector<std::vector<wxString>> names = {{"a0", "a1", "a2"}, {"b0", "b1"}};
    for (int n = 0; n < 2; ++n) {
        CServer& copy = *h.core->GetTreeModel().GetAt(n);
        copy.m_BTSearchEngineArray.SetCount(static_cast<int>(names[n].size()));
        for (size_t i = 0; i < names[n].size(); ++i) {
            _TrevloV3_Search_Engine* e = copy.m_BTSearchEngineArray.GetAt(static_cast<int>(i));
            e->checked = 1;
            SetRecordText(e->name, names[n][i]);
        }
        copy.BeginBTSearch(1, "debian");
    }
    std::map<wxString, std::vector<wxString>> asked; // by host
    h.link.onRequest = [&](const SentRequest& r) {
        if (r.command != IPCCMD_DO_BT_SEARCH_V3)
            return;
        asked[r.Text(IPCKEY_HOST)].push_back(r.Text(195));
        h.link.ReplyResult(r.command, 0);
    };
    h.link.TakeCommands();
    h.core->OnTimer(TIMER_BT_SEARCH);
    h.Advance(5000);
    EXPECT_EQ(asked["10.0.0.2"], names[0]);
    EXPECT_EQ(asked["10.0.0.3"], names[1]);
    for (int n = 0; n < 2; ++n)
        EXPECT_EQ(h.core->GetTreeModel().GetAt(n)->m_nSearching, 0);
}

} // namespace
