// The reply table: for each reply (command, result, detail, keys) the message the user sees, how
// the handling continues and whether the server list is polled again at once. Each row runs
// through the real dispatch in the flow its request is sent in: queued, sent at once under a
// wait dialog, or sent without waiting.
#include "tests/app/AppTestSupport.h"

#include "App/Core/Session/ReplyTable.h"
#include "App/Core/Session/SendCmdInfo.h"
#include "Common/IpcCommandTable.h"
#include "Common/IpcCommands.h"
#include "Common/TaskRecords.h"
#include "Common/TrevloIpcClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

using namespace apptest;

namespace {

// How the row's request is sent. Queued goes through the session's queue and a queue run. Direct
// goes through RunDirect under a wait dialog. Unsolicited is sent through the encoders without
// waiting, unless the session already awaits it.
enum class Flow { Queued, Direct, Unsolicited };
// What the handling does next. Next and Cancel are the queued wait ending with WAIT_END_OK or
// WAIT_END_CANCEL. Close is the direct wait ending with WAIT_END_OK. None means no wait is ended.
enum class Then { Next, Cancel, Close, None };

// One row of the reply table: how the request is sent, the reply to give, the answer the fake
// error dialog returns, and the message, continuation and re-poll expected.
struct ReplyCase {
    const char* label;
    Flow flow;
    uint32_t command;
    std::vector<IpcArg> reply; // after the result
    uint32_t result;
    // What the fake error dialog answers. kSkip is OK and lets the queue go on; kCancel ends the
    // run with WAIT_END_CANCEL, as the cancelled rows expect.
    int errorDialogAnswer;
    // Expected.
    const char* kind; // "" none, "box", "error-dialog"
    // kNoIcon where no message is expected, or where a box shows no icon, as the diagnosis text
    // does.
    BoxIcon icon;
    const char* text;
    // An empty title means the message is expected to carry none.
    const char* title;
    Then then;
    // True when IPCCMD_QUERY_SERVER is among the commands sent after the reply.
    bool repoll;
};

// gtest prints a failing parameter through PrintTo; printing the label names the row instead of
// dumping its bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.label; }

using U = IpcArg;
// The names say what each dialog answer does to the queue: OK skips the failed entry, Cancel stops
// the run.
constexpr int kSkip = kDialogOk;
constexpr int kCancel = kDialogCancel;
constexpr auto kNoIcon = BoxIcon::None;

// The rows are built once into a static and returned by reference, so ValuesIn and the name
// generator read the same rows. They run in three groups: Direct, then Queued, then Unsolicited.
// In the expected texts, the values of keys 1 and 2, or of keys 7 and 8, appear as "host:port".
// Rows that leave out the arguments a message names expect no message at all.
const std::vector<ReplyCase>& Cases()
{
    static const std::vector<ReplyCase> cases = {
        {"add NAS refused",
         Flow::Direct,
         IPCCMD_ADD_SERVER,
         {U::S(1, "10.0.0.9"), U::U(2, 8080)},
         9,
         kSkip,
         "box",
         BoxIcon::Warning,
         "Connecting to 10.0.0.9:8080 failed. Please check the settings.",
         "",
         Then::Close,
         false},
        {"add NAS without its address",
         Flow::Direct,
         IPCCMD_ADD_SERVER,
         {},
         9,
         kSkip,
         "",
         kNoIcon,
         "",
         "",
         Then::Close,
         false},
        {"add NAS",
         Flow::Direct,
         IPCCMD_ADD_SERVER,
         {U::S(1, "h"), U::U(2, 1)},
         0,
         kSkip,
         "",
         kNoIcon,
         "",
         "",
         Then::Close,
         true},
        {"edit NAS to an existing one",
         Flow::Direct,
         IPCCMD_MODIFY_SERVER,
         {U::S(7, "10.0.0.7"), U::U(8, 81)},
         3,
         kSkip,
         "box",
         BoxIcon::Question,
         "The NAS 10.0.0.7:81 has already existed in Trevlo.",
         "",
         Then::Close,
         false},
        {"edit NAS failed",
         Flow::Direct,
         IPCCMD_MODIFY_SERVER,
         {U::S(7, "10.0.0.7"), U::U(8, 81)},
         11,
         kSkip,
         "box",
         BoxIcon::Warning,
         "Connecting to 10.0.0.7:81 failed. Please check the settings.",
         "",
         Then::Close,
         false},
        // The server could not save its NAS list: it says why and where, beside the result.
        {"added NAS not saved",
         Flow::Direct,
         IPCCMD_ADD_SERVER,
         {U::S(1, "h"), U::U(2, 1), U::U(IPCKEY_DETAIL, ENOSPC),
          U::S(IPCKEY_ERROR_TEXT, "/cfg/trevlo/server.json.tmp")},
         9,
         kSkip,
         "box",
         BoxIcon::Error,
         "The NAS list could not be saved in /cfg/trevlo/server.json.tmp: No space left on "
         "device. The NAS was not added.",
         "",
         Then::Close,
         false},
        {"password not saved",
         Flow::Direct,
         IPCCMD_CONFIRM_PASS,
         {U::U(IPCKEY_DETAIL, EACCES), U::S(IPCKEY_ERROR_TEXT, "/cfg/trevlo/server.json.lock")},
         9,
         kSkip,
         "box",
         BoxIcon::Error,
         "The NAS list could not be saved in /cfg/trevlo/server.json.lock: Permission denied. "
         "The change holds only until TrevloServer ends; after that the NAS list is as it was "
         "saved before.",
         "",
         Then::Close,
         false},
        {"changed address not saved",
         Flow::Direct,
         IPCCMD_MODIFY_SERVER,
         {U::U(IPCKEY_DETAIL, EISDIR), U::S(1, "h"), U::U(2, 1), U::S(7, "n"), U::U(8, 2),
          U::S(6, ""), U::U(49, 0), U::S(IPCKEY_ERROR_TEXT, "/cfg/trevlo/server.json")},
         9,
         kSkip,
         "box",
         BoxIcon::Error,
         "The NAS list could not be saved in /cfg/trevlo/server.json: Is a directory. The "
         "change holds only until TrevloServer ends; after that the NAS list is as it was saved "
         "before.",
         "",
         Then::Close,
         false},
        {"password refused",
         Flow::Direct,
         IPCCMD_CONFIRM_PASS,
         {},
         10,
         kSkip,
         "box",
         BoxIcon::Error,
         "Authentication Failed",
         "Error",
         Then::Close,
         false},
        {"service not enabled",
         Flow::Direct,
         IPCCMD_ENABLE_GMILL,
         {U::S(6, "MyNas")},
         9,
         kSkip,
         "box",
         BoxIcon::Warning,
         "Failed to enable Gathermill of MyNas.",
         "",
         Then::Close,
         false},
        {"service reply without its name",
         Flow::Direct,
         IPCCMD_ENABLE_GMILL,
         {},
         9,
         kSkip,
         "",
         kNoIcon,
         "",
         "",
         Then::Close,
         false},
        {"diagnosis",
         Flow::Direct,
         IPCCMD_TASK_DIAGNOSIS,
         {U::S(IPCKEY_ERROR_TEXT, "all fine")},
         0,
         kSkip,
         "box",
         kNoIcon,
         "all fine",
         "Dump Diagnostic Information",
         Then::Close,
         true},
        {"diagnosis failed on the NAS",
         Flow::Direct,
         IPCCMD_TASK_DIAGNOSIS,
         {},
         9,
         kSkip,
         "box",
         BoxIcon::Error,
         "Failed to dump diagnostic information.",
         "",
         Then::Close,
         false},
        {"diagnosis failed otherwise",
         Flow::Direct,
         IPCCMD_TASK_DIAGNOSIS,
         {},
         8,
         kSkip,
         "box",
         BoxIcon::Error,
         "Failed to dump diagnostic information.",
         "Dump Diagnostic Information",
         Then::Close,
         false},
        {"share time read",
         Flow::Direct,
         IPCCMD_ACCESS_SHARE,
         {},
         0,
         kSkip,
         "",
         kNoIcon,
         "",
         "",
         Then::Close,
         true},

        {"delete task, NAS unreachable",
         Flow::Queued,
         IPCCMD_DEL_TASK,
         {U::U(84, 3)},
         11,
         kSkip,
         "error-dialog",
         BoxIcon::Error,
         "Failed to delete the download task t1.",
         "Delete Download Task",
         Then::Next,
         false},
        {"delete task failed, cancelled",
         Flow::Queued,
         IPCCMD_DEL_TASK,
         {U::U(84, 3)},
         9,
         kCancel,
         "error-dialog",
         BoxIcon::Error,
         "Failed to delete the download task t1.",
         "",
         Then::Cancel,
         false},
        {"delete task without its id",
         Flow::Queued,
         IPCCMD_DEL_TASK,
         {},
         9,
         kSkip,
         "",
         kNoIcon,
         "",
         "",
         Then::Next,
         false},
        {"pause, NAS unreachable",
         Flow::Queued,
         IPCCMD_PAUSE_TASK,
         {U::S(6, "op"), U::S(86, "pause"), U::U(84, 3)},
         11,
         kSkip,
         "error-dialog",
         BoxIcon::Error,
         "Failed to pause the download task t1.",
         "Pause Download Task",
         Then::Next,
         false},
        // The command says which operation failed, whatever its echoed verb reads.
        {"pause failed, echoing another verb",
         Flow::Queued,
         IPCCMD_PAUSE_TASK,
         {U::S(6, "op"), U::S(86, "up"), U::U(84, 3)},
         9,
         kSkip,
         "error-dialog",
         BoxIcon::Error,
         "Failed to pause the download task t1.",
         "",
         Then::Next,
         false},
        {"resume failed",
         Flow::Queued,
         IPCCMD_START_V2_TASK,
         {U::S(6, "op"), U::S(86, "resume"), U::U(84, 3)},
         9,
         kSkip,
         "error-dialog",
         BoxIcon::Error,
         "Operation resume failed.",
         "",
         Then::Next,
         false},
        {"up failed",
         Flow::Queued,
         IPCCMD_UP_TASK,
         {U::S(6, "op"), U::S(86, "UP"), U::U(84, 3)},
         9,
         kSkip,
         "error-dialog",
         BoxIcon::Error,
         "Failed to increase download priority.",
         "",
         Then::Next,
         false},
        {"stop without its verb",
         Flow::Queued,
         IPCCMD_STOP_TASK,
         {U::S(6, "op"), U::U(84, 3)},
         9,
         kSkip,
         "",
         kNoIcon,
         "",
         "",
         Then::Next,
         false},
        {"task started",
         Flow::Queued,
         IPCCMD_START_V1_TASK,
         {U::S(6, "op"), U::S(86, "restart"), U::U(84, 3)},
         0,
         kSkip,
         "",
         kNoIcon,
         "",
         "",
         Then::Next,
         true},
        {"torrent over the limit",
         Flow::Queued,
         IPCCMD_ADD_BT_TASK,
         {U::U(IPCKEY_DETAIL, 901)},
         9,
         kSkip,
         "error-dialog",
         BoxIcon::Error,
         "The number of current download tasks has reached the upper limit.  You cannot add or "
         "restart any download tasks.  Please wait for the running tasks to finish or delete "
         "them manually.",
         "Add new BT task",
         Then::Next,
         false},
        {"torrent failed",
         Flow::Queued,
         IPCCMD_ADD_BT_TASK,
         {},
         9,
         kCancel,
         "error-dialog",
         BoxIcon::Error,
         "Failed to create BT download task t1.",
         "Add new BT task",
         Then::Cancel,
         false},
        {"link failed",
         Flow::Queued,
         IPCCMD_ADD_V2_HTTP_TASK,
         {U::U(IPCKEY_DETAIL, 5), U::S(IPCKEY_ERROR_TEXT, "bad link")},
         9,
         kSkip,
         "error-dialog",
         BoxIcon::Error,
         "Failed to create a new HTTP/FTP download. bad link. Please check the settings and try "
         "again.",
         "Trevlo",
         Then::Next,
         false},
        // A refusal without the NAS's own text (an HTTP error, say) leaves no empty sentence.
        {"link failed without a text",
         Flow::Queued,
         IPCCMD_ADD_V2_HTTP_TASK,
         {U::U(IPCKEY_DETAIL, 5), U::S(IPCKEY_ERROR_TEXT, "")},
         9,
         kSkip,
         "error-dialog",
         BoxIcon::Error,
         "Failed to create a new HTTP/FTP download. Please check the settings and try again.",
         "Trevlo",
         Then::Next,
         false},
        {"link exists",
         Flow::Queued,
         IPCCMD_ADD_V1_HTTP_TASK,
         {U::U(IPCKEY_DETAIL, 8031)},
         9,
         kSkip,
         "error-dialog",
         BoxIcon::Error,
         "The task has already existed in the system.",
         "Trevlo",
         Then::Next,
         false},
        {"feed item failed",
         Flow::Queued,
         IPCCMD_DOWN_FEED,
         {},
         9,
         kSkip,
         "error-dialog",
         BoxIcon::Error,
         "Failed to download the torrent t1.",
         "",
         Then::Next,
         false},
        {"file choice failed",
         Flow::Queued,
         IPCCMD_SET_BT_FILE_STATE_V3,
         {},
         9,
         kSkip,
         "error-dialog",
         BoxIcon::Error,
         "Failed to add or remove the file t1.",
         "",
         Then::Next,
         false},
        {"old settings refused",
         Flow::Queued,
         IPCCMD_SET_V1_SETTINGS,
         {},
         9,
         kSkip,
         "box",
         BoxIcon::Error,
         "Failed to set configuration.",
         "Set Config",
         Then::Next,
         false},
        {"BT reset failed on the NAS",
         Flow::Queued,
         IPCCMD_RESET_BSD,
         {},
         9,
         kSkip,
         "box",
         BoxIcon::Error,
         "Failed to set configuration.",
         "",
         Then::Next,
         false},
        {"BT reset failed otherwise",
         Flow::Queued,
         IPCCMD_RESET_BSD,
         {},
         11,
         kSkip,
         "box",
         BoxIcon::Error,
         "Failed to set configuration.",
         "Set Config",
         Then::Next,
         false},
        {"schedule refused",
         Flow::Queued,
         IPCCMD_SET_GLOBAL_SETTINGS,
         {},
         9,
         kSkip,
         "box",
         BoxIcon::Error,
         "Failed to set configuration.",
         "Set Config",
         Then::Next,
         false},
        {"feed not added",
         Flow::Queued,
         IPCCMD_ADD_RSS_FEED,
         {},
         9,
         kSkip,
         "box",
         BoxIcon::Error,
         "Failed to add the RSS feed.",
         "",
         Then::Next,
         false},
        {"feed not edited",
         Flow::Queued,
         IPCCMD_EDIT_RSS_FEED,
         {},
         9,
         kSkip,
         "box",
         BoxIcon::Error,
         "Failed to edit the RSS feed.",
         "",
         Then::Next,
         false},
        {"engines refused",
         Flow::Queued,
         IPCCMD_SET_SEARCH_ENGINES_V3,
         {},
         9,
         kSkip,
         "box",
         BoxIcon::Error,
         "BT search engine setup failed.",
         "",
         Then::Next,
         false},
        {"remove all failed",
         Flow::Queued,
         IPCCMD_REMOVE_ALL_V3,
         {},
         9,
         kSkip,
         "box",
         BoxIcon::Error,
         "Operation Remove All failed.",
         "",
         Then::Next,
         false},
        {"search result not taken",
         Flow::Queued,
         IPCCMD_DOWNLOAD_SEARCHED_BT,
         {U::S(99, "ubuntu.torrent")},
         9,
         kSkip,
         "box",
         BoxIcon::Error,
         "Failed to download the torrent ubuntu.torrent.",
         "",
         Then::Next,
         false},
        {"accounts read",
         Flow::Queued,
         IPCCMD_QUERY_ACCOUNT,
         {},
         0,
         kSkip,
         "",
         kNoIcon,
         "",
         "",
         Then::Next,
         true},
        {"filter added",
         Flow::Queued,
         IPCCMD_ADD_RSS_FILTER,
         {},
         0,
         kSkip,
         "",
         kNoIcon,
         "",
         "",
         Then::Next,
         true},
        {"search step",
         Flow::Queued,
         IPCCMD_DO_BT_SEARCH_V3,
         {},
         9,
         kSkip,
         "",
         kNoIcon,
         "",
         "",
         Then::Next,
         false},
        {"NAS refreshed",
         Flow::Queued,
         IPCCMD_REFRESH_SERVER,
         {},
         0,
         kSkip,
         "",
         kNoIcon,
         "",
         "",
         Then::Next,
         false},
        {"3.0 settings sent",
         Flow::Queued,
         IPCCMD_SET_V3_SETTINGS,
         {},
         0,
         kSkip,
         "",
         kNoIcon,
         "",
         "",
         Then::Next,
         false},
        {"3.0 settings refused",
         Flow::Queued,
         IPCCMD_SET_V3_SETTINGS,
         {},
         9,
         kSkip,
         "box",
         BoxIcon::Error,
         "Failed to set configuration.",
         "Set Config",
         Then::Next,
         false},

        {"server list",
         Flow::Unsolicited,
         IPCCMD_QUERY_SERVER,
         {U::U(1, 0)},
         0,
         kSkip,
         "",
         kNoIcon,
         "",
         "",
         Then::None,
         false},
        {"all NAS refreshed",
         Flow::Unsolicited,
         IPCCMD_REFRESH_ALL_SERVERS,
         {},
         0,
         kSkip,
         "",
         kNoIcon,
         "",
         "",
         Then::None,
         false},
        {"task details",
         Flow::Unsolicited,
         IPCCMD_QUERY_BT_DETAIL,
         {},
         0,
         kSkip,
         "",
         kNoIcon,
         "",
         "",
         Then::None,
         true},
        {"task details failed",
         Flow::Unsolicited,
         IPCCMD_QUERY_BT_DETAIL,
         {},
         9,
         kSkip,
         "",
         kNoIcon,
         "",
         "",
         Then::None,
         false},
        {"connected, with a NAS list that could not be read",
         Flow::Unsolicited,
         IPCCMD_TREVLO_APP_CONNECTED,
         {U::S(IPCKEY_ERROR_TEXT, "/cfg/trevlo/server.json.corrupt-20261215-120000")},
         0,
         kSkip,
         "box",
         BoxIcon::Warning,
         "The saved NAS list could not be read completely. A copy of it is kept in "
         "/cfg/trevlo/server.json.corrupt-20261215-120000.",
         "",
         Then::None,
         true},
        {"connected, with a NAS list that cannot be read at all",
         Flow::Unsolicited,
         IPCCMD_TREVLO_APP_CONNECTED,
         {U::U(IPCKEY_DETAIL, EISDIR), U::S(IPCKEY_ERROR_TEXT, "/cfg/trevlo/server.json")},
         0,
         kSkip,
         "box",
         BoxIcon::Warning,
         "The saved NAS list in /cfg/trevlo/server.json could not be read: Is a directory. It is "
         "left as it is, and no change to the NAS list is saved until TrevloServer is started "
         "again with the file readable.",
         "",
         Then::None,
         true},
        {"connected",
         Flow::Unsolicited,
         IPCCMD_TREVLO_APP_CONNECTED,
         {},
         0,
         kSkip,
         "",
         kNoIcon,
         "",
         "",
         Then::None,
         true},
        {"no handler",
         Flow::Unsolicited,
         IPCCMD_QUERY_SERVER2,
         {},
         0,
         kSkip,
         "",
         kNoIcon,
         "",
         "",
         Then::None,
         false},
    };
    return cases;
}

class ReplyTable : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTable, MessageContinuationAndPoll)
{
    const ReplyCase& c = GetParam();
    // Each row gets a fresh harness, so no message, wait end or sent command from another row is
    // counted.
    Harness h;
    h.Create();
    // The connection's first list is answered: a re-poll is sent, not held behind it.
    h.link.Reply(IPCCMD_QUERY_SERVER, ServerListArgs({}));
    // Once the first list has been answered and pumped, TakeCommands drops everything sent so far.
    // The re-poll check at the end therefore sees only what this row's reply causes.
    h.Pump();
    h.link.TakeCommands();
    // The answer is set before the run, because the error dialog is shown during the run.
    h.dialogs.errorDialogAnswer = c.errorDialogAnswer;

    // The result comes first and the row's arguments follow it, as the row's reply field expects.
    std::vector<IpcArg> reply{IpcArg::U(IPCKEY_RESULT, c.result)};
    reply.insert(reply.end(), c.reply.begin(), c.reply.end());
    // Only the row's own command is answered; other requests, such as polls, get no reply. The
    // lambda captures c and reply by reference, and both outlive every dispatch in this test.
    h.link.onRequest = [&](const SentRequest& r) {
        if (r.command == c.command)
            h.link.Reply(c.command, reply);
    };

    switch (c.flow) {
    case Flow::Queued: {
        // A queued row must name a command of the queued table; ASSERT_NE ends the test here
        // rather than queueing an unknown command.
        const QueuedCommandInfo* row = FindQueuedCommand(c.command);
        ASSERT_NE(row, nullptr);
        // The queue entry comes from CompleteEntry for the command and is appended together with
        // the run, which RunQueue then drives to its end.
        SendCmd_Info info = CompleteEntry(c.command);
        CQueueRun run;
        h.core->Session().AppendCommand(std::move(info), &run);
        const uint32_t result = h.RunQueue(run).Result();
        // A queue run ends its wait exactly once, whatever the reply. Only a second end or none
        // fails here.
        ASSERT_EQ(h.dialogs.waitEnds.size(), 1u);
        const int end = h.dialogs.waitEnds[0];
        // Queued rows use only Next and Cancel. Any other value expects 0, so a queued row marked
        // Close or None would fail here.
        EXPECT_EQ(end, c.then == Then::Next     ? WAIT_END_OK
                       : c.then == Then::Cancel ? WAIT_END_CANCEL
                                                : 0);
        // The run's result is the result the row's reply carried, including failures such as 9 or
        // 11.
        EXPECT_EQ(result, c.result) << "the run reports its own reply";
        break;
    }
    case Flow::Direct: {
        // The request carries only IPCKEY_PORT; the row's reply, not the request, decides the
        // outcome. If building fails, && skips Send, and the lambda returns false.
        const uint32_t result =
            h.RunDirect(c.command, [&](CLinkRequestEncoder& ipc) {
                 CIPCCmd request;
                 const IpcArg none[] = {IpcArg::U(IPCKEY_PORT, 1)};
                 return BuildIpcRequest(request, ipc.GetVendorKey(), c.command, none) &&
                        ipc.Send(request);
             }).Result();
        ASSERT_EQ(h.dialogs.waitEnds.size(), 1u);
        // A direct request's wait is ended with WAIT_END_OK when the reply closes it, whatever the
        // result.
        EXPECT_EQ(h.dialogs.waitEnds[0], c.then == Then::Close ? WAIT_END_OK : 0);
        EXPECT_EQ(result, c.result);
        break;
    }
    case Flow::Unsolicited: {
        // A request sent at once, through the encoders: its reply takes the command's rule.
        // (The greeting went out with the connection.)
        if (!h.core->Session().IsAwaiting(c.command)) {
            CIPCCmd request;
            const IpcArg none[] = {IpcArg::U(IPCKEY_PORT, 1)};
            ASSERT_TRUE(
                BuildIpcRequest(request, h.core->Session().GetVendorKey(), c.command, none) &&
                h.core->Session().Requests().Send(request));
            // The request just sent is dropped from the record, so the re-poll check counts only
            // commands sent after the reply.
            h.link.TakeCommands();
        }
        // The session's next step is the only call the core posts.
        const size_t before = h.loop.CountPosted(0);
        h.link.Reply(c.command, reply);
        h.Pump();
        EXPECT_EQ(h.loop.CountPosted(0) - before, c.then == Then::Next ? 1u : 0u);
        break;
    }
    }

    // The message after << is evaluated only when the expectation fails, and then shown is not
    // empty, so front() is valid.
    if (*c.kind == '\0') {
        EXPECT_TRUE(h.dialogs.shown.empty()) << h.dialogs.shown.front().text;
    } else {
        // ASSERT_EQ ends the row when the count is wrong, so indexing shown[0] below is valid.
        ASSERT_EQ(h.dialogs.shown.size(), 1u);
        const ShownMessage& m = h.dialogs.shown[0];
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.icon, c.icon);
        // The expected texts are UTF-8 literals; they are converted with FromUTF8 before they are
        // compared with the wxString.
        EXPECT_EQ(m.text, wxString::FromUTF8(c.text));
        EXPECT_EQ(m.title, wxString::FromUTF8(c.title));
    }

    const std::vector<uint32_t> sent = h.link.Commands();
    // Any QUERY_SERVER sent since setup counts as a re-poll; how many were sent does not matter.
    const bool polled = std::count(sent.begin(), sent.end(), IPCCMD_QUERY_SERVER) > 0;
    EXPECT_EQ(polled, c.repoll);
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_'.
// "3.0 settings sent" becomes "3_0_settings_sent", and labels must stay distinct after this
// mapping. The cast to unsigned char keeps std::isalnum defined for bytes above 127.
INSTANTIATE_TEST_SUITE_P(Rows, ReplyTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ReplyCase>& info) {
                             std::string name;
                             for (const char* p = info.param.label; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(ReplyTableData, EveryCommandWithAHandlerHasOneRule)
{
    // Every command from IPCCMD_FIRST to IPCCMD_LAST must have a rule whose nCommand is that
    // command. The one exception is QUERY_SERVER2, which must have none, as the "no handler" row
    // expects.
    for (uint32_t command = IPCCMD_FIRST; command <= IPCCMD_LAST; ++command) {
        const ReplyRule* rule = FindReplyRule(command);
        if (command == IPCCMD_QUERY_SERVER2) {
            EXPECT_EQ(rule, nullptr);
            continue;
        }
        // ASSERT_NE stops at the first command without a rule, before rule->nCommand would be read
        // through a null pointer.
        ASSERT_NE(rule, nullptr) << command;
        EXPECT_EQ(rule->nCommand, command);
    }
}

// A queued request holds the queue until its reply lets the next one out, and a reply to a
// request sent at once must not let one out: the command table's queued rows are exactly the
// commands whose reply rule continues the queue.
TEST(ReplyTableData, QueuedCommandsAreThoseWhoseReplySendsTheNext)
{
    for (const IpcCommandInfo& row : ipc_table::kIpcCommands) {
        const ReplyRule* rule = FindReplyRule(row.id);
        // A rule continues the queue when its next is Next or NextNow; a command with no rule
        // never does.
        const bool sendsNext =
            rule && (rule->next == ReplyNext::Next || rule->next == ReplyNext::NextNow);
        // The command table's name for the row is printed on failure, so a mismatch names the
        // command.
        EXPECT_EQ(FindQueuedCommand(row.id) != nullptr, sendsNext) << row.pszName;
    }
}

TEST(ReplyTableData, SearchReplyArmsTheNextStepEvenOnFailure)
{
    Harness h;
    h.Create();
    // The search entry is appended and then sent with OnSendNextCommand, without a queue run. The
    // failed reply is then pumped through the session's own dispatch.
    h.core->Session().AppendCommand(CompleteEntry(IPCCMD_DO_BT_SEARCH_V3));
    h.core->Session().OnSendNextCommand();
    h.link.ReplyResult(IPCCMD_DO_BT_SEARCH_V3, IPCRESULT_OPERATION_FAILED);
    h.Pump();
    // The search timer is armed with an interval of 100 even though the reply reported
    // IPCRESULT_OPERATION_FAILED.
    EXPECT_EQ(h.timers.IntervalOf(TIMER_BT_SEARCH), 100u);
}

TEST(ReplyTableData, ErrorBoxesBelongToTheWaitDialogUnlessTheRowSaysTheFrame)
{
    Harness h;
    h.Create();
    // Both commands get the same reply: IPCRESULT_AUTH_FAILED and a value for key 6. Only the
    // command's rule decides who owns the box.
    h.link.onRequest = [&](const SentRequest& r) {
        if (r.command == IPCCMD_CONFIRM_PASS || r.command == IPCCMD_ENABLE_GMILL)
            h.link.Reply(r.command,
                         {IpcArg::U(IPCKEY_RESULT, IPCRESULT_AUTH_FAILED), IpcArg::S(6, "n")});
    };
    // Answered is true when the run got a reply, whatever its result.
    EXPECT_TRUE(h.RunDirect(IPCCMD_CONFIRM_PASS, [](CTrevloIpcClient& ipc) {
                     return ipc.ConfirmPass("h", 1, "u", "p", 0);
                 }).Answered());
    EXPECT_TRUE(h.RunDirect(IPCCMD_ENABLE_GMILL, [](CTrevloIpcClient& ipc) {
                     return ipc.EnableGMill("h", 1, "u", "p", 0);
                 }).Answered());
    // The two runs are sequential, so shown[0] is the password box and shown[1] the service box.
    ASSERT_EQ(h.dialogs.shown.size(), 2u);
    EXPECT_FALSE(h.dialogs.shown[0].ownedByWait) << "the password failure is the frame's";
    EXPECT_TRUE(h.dialogs.shown[1].ownedByWait);
}

} // namespace
