// The task commands as the server dispatches them, against a NAS of each generation: the reply's
// result and detail codes for success, a failure the NAS reports, a refused authorization, an
// unknown NAS and a missing argument.
#include "Common/IpcCommands.h"
#include "Common/IpcReplyShape.h"
#include "Common/MorvaneRegistry.h"
#include "TrevloServer/Protocol30/FunctionNodeBaseV30.h"
#include "TrevloServer/Service/IpcReply.h"
#include "TrevloServer/Service/TrevloServerDlg.h"
#include "platform/MessageLoop.h"
#include "tests/fakenas/LegacyRssAndFolders.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/LegacyTaskLists.h"
#include "tests/fakenas/Protocol30Service.h"
#include "tests/service/DispatchedReply.h"
#include "tests/support/IpcTestClient.h"
#include "tests/support/PrivateServerStore.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace trevlo::fakenas;
using trevlo::test::MakeRequest;
using trevlo::test::TempDir;
using trevlo::test::TestArg;

namespace {

// A legacy NAS's XML success reply, with Errcode 0 and an empty Errmsg; it is served as "text/xml"
// to the 1.0 and 2.0 cases.
const char kLegacySuccess[] = "<Gathermill><Version>2.0</Version><Result>success</Result>"
                              "<Errcode>0</Errcode><Errmsg></Errmsg></Gathermill>";
// Errcode 5 is the value the legacy cases expect back as the detail of a failed operation, through
// legacyFailure = {kFailed, 5}.
const char kLegacyFailure[] = "<Gathermill><Version>2.0</Version><Result>fail</Result>"
                              "<Errcode>5</Errcode><Errmsg>refused</Errmsg></Gathermill>";
// The 3.0 counterpart of kLegacySuccess, served as JSON.
const char kJsonSuccess[] = R"({"result":"success"})";
// A 3.0 failure with errCode 5; of the 3.0 cases only V3AddLink expects that 5 as its detail, and
// the others expect 0.
const char kJsonFailure[] = R"({"result":"fail","errCode":5,"errMsg":"refused"})";

// Reads one u32 argument of a reply; nullopt when it is missing.
std::optional<uint32_t> ReplyUInt(const CIPCCmd& reply, uint32_t key)
{
    // The 0 is never returned on a miss: an absent key gives nullopt, so EXPECT_EQ against an
    // Outcome fails on a missing result instead of matching a zero.
    uint32_t value = 0;
    if (!reply.GetParamUInt(key, value))
        return std::nullopt;
    return value;
}

// What one scenario must answer; detail is compared only when the reply carries a detail argument
// at all.
struct Outcome {
    uint32_t result;
    uint32_t detail;
};

// One command run against one NAS generation, with the outcomes that differ per case; success,
// unknown NAS and missing argument are the same for every case.
struct Case {
    const char* name;
    const char* generation;
    uint32_t command;
    // The arguments after host and port; the last one is left out for the missing-argument run.
    std::vector<TestArg> args;
    // What the forced kLegacyFailure or kJsonFailure reply must turn into.
    Outcome nasFailure;
    // What a forced HTTP 401 must turn into.
    Outcome unauthorized;
};

// Short names for the result codes the case table repeats.
constexpr uint32_t kOk = IPCRESULT_SUCCESS;
constexpr uint32_t kFailed = IPCRESULT_OPERATION_FAILED;
constexpr uint32_t kAuth = IPCRESULT_AUTH_FAILED;

// A small torrent file that lives as long as the test program.
wxString TorrentPath()
{
    // Both are static, so the directory and the file outlive every test that reads the path, and
    // the lambda writes the file only on the first call.
    static TempDir dir;
    static const std::string path = [] {
        std::string p = dir.File("ubuntu.torrent");
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before its path is handed out.
        std::ofstream(p, std::ios::binary)
            << "d4:infod6:lengthi1e4:name6:ubuntu12:piece lengthi1e6:pieces0:ee";
        return p;
    }();
    return wxString::FromUTF8(path);
}

// Each parameter gets a fresh fake NAS and dialog; SetUp registers the NAS as node 0, which the
// host and port in Args address.
class TaskHandlers : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        const std::string generation = GetParam().generation;
        // The RSS, folder and task-list handlers serve every generation; the 3.0 service is added
        // only when the case is 3.0.
        InstallLegacyRssAndFolders(nas);
        InstallLegacyTaskLists(nas);
        if (generation == "3.0")
            InstallProtocol30Service(nas);
        {
            // The state is changed under the NAS's lock, and the service's session id is copied so
            // that all three handler states share one session.
            auto lock = nas.LockState();
            LegacyService& service = nas.State<LegacyService>();
            service.version = generation;
            nas.State<LegacyTaskLists>().sessionId = service.sessionId;
            nas.State<LegacyRssAndFolders>().sessionId = service.sessionId;
        }
        // The NAS starts only once its state is set, so the dialog's first contact already sees
        // the chosen version.
        ASSERT_TRUE(nas.Start());
        int code = 0;
        // A negative return means the node was not added; the test needs it added, because every
        // scenario addresses it.
        ASSERT_GE(dlg.GetNodeArray().AddServer("127.0.0.1", nas.Port(), "admin", "secret", 0, code,
                                               nullptr, nullptr, 0, 0),
                  0);
        // Confirms that the dialog found the generation the NAS was set to; otherwise the case
        // would run its requests against another protocol.
        ASSERT_EQ(dlg.GetNodeArray().GetAt(0)->GetVersion(), wxString(generation));
    }

    // The reply is returned whatever DispatchWhole reports; the scenarios read only the reply's
    // arguments.
    std::unique_ptr<CIPCCmd> Run(const std::vector<TestArg>& args)
    {
        auto request = MakeRequest(GetParam().command, args);
        auto reply = std::make_unique<CIPCCmd>();
        DispatchWhole(*reply, dlg, *request, nullptr);
        return reply;
    }
    // Host and port come first, then the case's arguments. For example, V1Delete's three arguments
    // become five, or four when dropLast leaves out the trailing u32 1.
    std::vector<TestArg> Args(uint32_t port, bool dropLast = false) const
    {
        std::vector<TestArg> args{TestArg::S(IPCKEY_HOST, "127.0.0.1"),
                                  TestArg::U(IPCKEY_PORT, port)};
        const auto& rest = GetParam().args;
        args.insert(args.end(), rest.begin(), rest.end() - (dropLast ? 1 : 0));
        return args;
    }
    // A reply without a detail argument passes whatever expected.detail holds; only the result is
    // always compared.
    void Expect(const std::vector<TestArg>& args, Outcome expected, const char* scenario)
    {
        auto reply = Run(args);
        EXPECT_EQ(ReplyUInt(*reply, IPCKEY_RESULT), expected.result) << scenario;
        // Replies that carry a detail code carry the NAS's.
        if (auto detail = ReplyUInt(*reply, IPCKEY_DETAIL)) {
            EXPECT_EQ(*detail, expected.detail) << scenario;
        }
    }
    bool V30() const { return std::string(GetParam().generation) == "3.0"; }

    // loop and store are declared before dlg, which is built from them, so they are constructed
    // first; nas, declared last, is destroyed first.
    trevlo::MessageLoop loop;
    PrivateServerStore store;
    CTrevloServerDlg dlg{loop, store};
    FakeNas nas;
};

// Each run forces one reply per scenario, so the command's whole request sequence, whatever it is,
// gets the same canned answer.
TEST_P(TaskHandlers, ResultAndDetailCodes)
{
    const Case& c = GetParam();
    const uint16_t port = nas.Port();

    nas.ForceReply(V30() ? FakeReply::Json(kJsonSuccess)
                         : FakeReply::Text(kLegacySuccess, "text/xml"));
    Expect(Args(port), {kOk, 0}, "success");

    nas.ForceReply(V30() ? FakeReply::Json(kJsonFailure)
                         : FakeReply::Text(kLegacyFailure, "text/xml"));
    Expect(Args(port), c.nasFailure, "NAS failure");

    // The same bare 401 status is forced for every generation; what it turns into differs per
    // case.
    nas.ForceReply(FakeReply::Status(401));
    Expect(Args(port), c.unauthorized, "401");

    // Nothing below reaches the NAS.
    nas.ClearForcedReply();
    // Cleared so that the count checked below covers only the two scenarios that follow.
    nas.ClearRequests();
    // Port 1, or port 2 if the NAS happens to be on 1, is a port no registered node uses, so the
    // dispatcher answers SERVER_NOT_EXIST.
    Expect(Args(port == 1 ? 2 : 1), {IPCRESULT_SERVER_NOT_EXIST, 0}, "unknown NAS");
    // The known NAS, one argument short, is refused as WRONG_FORMAT.
    Expect(Args(port, true), {IPCRESULT_WRONG_FORMAT, 0}, "missing argument");
    EXPECT_EQ(nas.RequestCount(), 0u);
}

std::vector<Case> Cases()
{
    // Legacy failures pass the NAS's Errcode through as the detail; a 401 becomes AUTH_FAILED with
    // detail 0.
    const Outcome legacyFailure{kFailed, 5};
    const Outcome legacyAuth{kAuth, 0};
    // Protocol 3.0 commands report a refused session as a failed operation; only adding a link
    // hands the NAS's code back.
    const Outcome v30Failure{kFailed, 0};
    // The argument keys are bare numbers, and the same key carries the same argument in every
    // generation's case that uses it; the torrent path is the file TorrentPath writes.
    const auto addBT = std::vector<TestArg>{TestArg::S(81, TorrentPath()), TestArg::S(82, ""),
                                            TestArg::S(80, "Movies"), TestArg::U(112, 0)};
    const auto enable =
        std::vector<TestArg>{TestArg::S(3, "admin"), TestArg::S(4, "secret"), TestArg::U(5, 1)};
    const auto feed =
        std::vector<TestArg>{TestArg::S(94, "http://feeds.example/a.torrent"), TestArg::U(98, 3)};
    // The 2.0 case passes "add_http_ftp" in this slot and the 3.0 case passes "Movies".
    auto link = [](const char* operation) {
        return std::vector<TestArg>{TestArg::S(88, "http://files.example/a.iso"),
                                    TestArg::S(90, ""), TestArg::S(91, ""),
                                    TestArg::S(92, operation), TestArg::U(93, 0xFFFFFFFF)};
    };
    // The list name and task id as each generation's case gives them: "run" with 0 on 1.0, "bt"
    // with 17 on 2.0 and "bt" with 101 on 3.0.
    auto control = [](const char* list, uint32_t task) {
        return std::vector<TestArg>{TestArg::S(6, "echo"), TestArg::S(83, list),
                                    TestArg::U(84, task)};
    };
    // The trailing u32 1 is the argument that the missing-argument run drops.
    auto del = [](const char* list, uint32_t task) {
        return std::vector<TestArg>{TestArg::S(83, list), TestArg::U(84, task), TestArg::U(85, 1)};
    };
    // Each name becomes the test's suffix, so names must be unique and valid in a test name.
    return {
        {"V1AddBT", "1.0", IPCCMD_ADD_BT_TASK, addBT, legacyFailure, legacyAuth},
        {"V1AddLink",
         "1.0",
         IPCCMD_ADD_V1_HTTP_TASK,
         {TestArg::S(88, "http://files.example/a.iso"), TestArg::S(89, "Download"),
          TestArg::S(90, "u"), TestArg::S(91, "p")},
         legacyFailure,
         legacyAuth},
        {"V1Delete", "1.0", IPCCMD_DEL_TASK, del("finish", 3), legacyFailure, legacyAuth},
        {"V1Pause", "1.0", IPCCMD_PAUSE_TASK, control("run", 0), legacyFailure, legacyAuth},
        {"V1Feed", "1.0", IPCCMD_DOWN_FEED, feed, legacyFailure, legacyAuth},
        {"V1Enable", "1.0", IPCCMD_ENABLE_GMILL, enable, legacyFailure, legacyAuth},
        {"V2AddBT", "2.0", IPCCMD_ADD_BT_TASK, addBT, legacyFailure, legacyAuth},
        {"V2AddLink", "2.0", IPCCMD_ADD_V2_HTTP_TASK, link("add_http_ftp"), legacyFailure,
         legacyAuth},
        {"V2Delete", "2.0", IPCCMD_DEL_TASK, del("bt", 17), legacyFailure, legacyAuth},
        {"V2Resume", "2.0", IPCCMD_START_V2_TASK, control("bt", 17), legacyFailure, legacyAuth},
        {"V2FileState",
         "2.0",
         IPCCMD_SET_BT_FILE_STATE,
         {TestArg::U(84, 17), TestArg::U(105, 1), TestArg::U(106, 1)},
         legacyFailure,
         legacyAuth},
        {"V2Enable", "2.0", IPCCMD_ENABLE_GMILL, enable, legacyFailure, legacyAuth},
        {"V3AddBT", "3.0", IPCCMD_ADD_BT_TASK, addBT, v30Failure, v30Failure},
        {"V3AddLink", "3.0", IPCCMD_ADD_V2_HTTP_TASK, link("Movies"), {kFailed, 5}, v30Failure},
        {"V3Delete", "3.0", IPCCMD_DEL_TASK, del("HTTP", 101), v30Failure, v30Failure},
        {"V3Pause", "3.0", IPCCMD_PAUSE_TASK, control("bt", 101), v30Failure, v30Failure},
        {"V3Feed", "3.0", IPCCMD_DOWN_FEED, feed, v30Failure, v30Failure},
        {"V3FileState",
         "3.0",
         IPCCMD_SET_BT_FILE_STATE_V3,
         {TestArg::U(84, 101), TestArg::S(109, ""), TestArg::S(110, "0"), TestArg::S(111, "1")},
         v30Failure,
         v30Failure},
    };
}

} // namespace

// For example, the V2Delete row runs as
// EveryGeneration/TaskHandlers.ResultAndDetailCodes/V2Delete.
INSTANTIATE_TEST_SUITE_P(EveryGeneration, TaskHandlers, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A command that a generation has no request for is answered as a lost NAS, without a request.
TEST(TaskHandlersGeneration, LinkKindOfAnotherGenerationIsServerDisconnect)
{
    trevlo::MessageLoop loop;
    PrivateServerStore store;
    CTrevloServerDlg dlg{loop, store};
    FakeNas nas;
    // Only the RSS and folder handlers are installed and no version is set, so the node has
    // whatever generation the fake service reports by default.
    InstallLegacyRssAndFolders(nas);
    ASSERT_TRUE(nas.Start());
    int code = 0;
    ASSERT_GE(dlg.GetNodeArray().AddServer("127.0.0.1", nas.Port(), "admin", "secret", 0, code,
                                           nullptr, nullptr, 0, 0),
              0);
    // The requests from adding the server are cleared, so the zero count checked below refers to
    // the command alone.
    nas.ClearRequests();
    auto request = MakeRequest(
        IPCCMD_ADD_V2_HTTP_TASK,
        {TestArg::S(IPCKEY_HOST, "127.0.0.1"), TestArg::U(IPCKEY_PORT, nas.Port()),
         TestArg::S(88, "http://files.example/a.iso"), TestArg::S(90, ""), TestArg::S(91, ""),
         TestArg::S(92, "add_http_ftp"), TestArg::U(93, 0xFFFFFFFF)});
    CIPCCmd reply;
    // Here the value DispatchWhole returns is what gets checked, not an argument of the reply.
    EXPECT_EQ(DispatchWhole(reply, dlg, *request, nullptr),
              static_cast<uint32_t>(IPCRESULT_SERVER_DISCONNECT));
    EXPECT_EQ(nas.RequestCount(), 0u);
}

namespace {

// A server with one NAS of generation 3.0.
struct V30Server {
    trevlo::MessageLoop loop;
    PrivateServerStore store;
    CTrevloServerDlg dlg{loop, store};
    FakeNas nas;
    // Copied at construction, so Run still addresses the node after a case has stopped the NAS.
    uint16_t port = 0; // the NAS's, also after it stopped
    CSvrNodeBaseArray::NodePtr node;

    // Built like the fixture but fixed to 3.0; failures are only recorded, so callers check node
    // before they use it.
    V30Server()
    {
        InstallLegacyRssAndFolders(nas);
        InstallLegacyTaskLists(nas);
        InstallProtocol30Service(nas);
        {
            auto lock = nas.LockState();
            nas.State<LegacyService>().version = "3.0";
        }
        EXPECT_TRUE(nas.Start());
        port = nas.Port();
        int code = 0;
        dlg.GetNodeArray().AddServer("127.0.0.1", port, "admin", "secret", 0, code, nullptr,
                                     nullptr, 0, 0);
        node = dlg.GetNodeArray().GetAt(0);
        EXPECT_TRUE(node && node->GetVersion() == "3.0");
    }
    std::unique_ptr<CIPCCmd> Run(uint32_t command, std::vector<TestArg> args)
    {
        // Host and port are put in front, so callers pass only the command's own arguments.
        args.insert(args.begin(),
                    {TestArg::S(IPCKEY_HOST, "127.0.0.1"), TestArg::U(IPCKEY_PORT, port)});
        auto request = MakeRequest(command, args);
        auto reply = std::make_unique<CIPCCmd>();
        DispatchWhole(*reply, dlg, *request, nullptr);
        return reply;
    }
};

} // namespace

// A torrent of more files than the server reads is answered with every path it read: as many as
// the reply carries.
TEST(TaskHandlersGeneration, TorrentOfMoreFilesThanTheServerReadsIsAnsweredWithAllItRead)
{
    V30Server server;
    ASSERT_TRUE(server.node);
    std::string list;
    // The index runs to kMaxTorrentFiles inclusive, which gives kMaxTorrentFiles + 1 entries, one
    // more than the server reads.
    for (uint32_t i = 0; i <= kMaxTorrentFiles; ++i)
        list += (i ? "," : "") + std::string("{\"index\":") + std::to_string(i) +
                ",\"checked\":1,\"path\":\"big/file" + std::to_string(i) + ".bin\"}";
    server.nas.ForceReply(FakeReply::Json(R"({"result":"success","fileName":"big.torrent",)"
                                          R"("fileList":[)" +
                                          list + "]}"));
    auto reply = server.Run(IPCCMD_ADD_BT_TASK, {TestArg::S(81, TorrentPath()), TestArg::S(82, ""),
                                                 TestArg::S(80, "Movies"), TestArg::U(112, 0)});
    ASSERT_TRUE(reply->HasHeader()) << "the request is answered";
    EXPECT_EQ(ReplyUInt(*reply, IPCKEY_RESULT), static_cast<uint32_t>(IPCRESULT_SUCCESS));
    // Key 33 holds the capped count, not the kMaxTorrentFiles + 1 entries that the NAS listed.
    EXPECT_EQ(ReplyUInt(*reply, 33), kMaxTorrentFiles);
    wxString name;
    // The torrent's file name comes back under IPCKEY_HOST.
    EXPECT_TRUE(reply->GetParamString(IPCKEY_HOST, name));
    EXPECT_EQ(name, "big.torrent");
    // Asking for one more than the limit means that a surplus path would show up in the size.
    const std::vector<wxString> paths =
        reply->GetParamStrings(IPCKEY_TEXT_ITEM, kMaxTorrentFiles + 1);
    ASSERT_EQ(paths.size(), kMaxTorrentFiles);
    // The last path kept has index kMaxTorrentFiles - 1, so the paths keep their order and the
    // extra entry is the one dropped.
    EXPECT_EQ(paths.back(), wxString::Format("big/file%u.bin", kMaxTorrentFiles - 1));
}

// Stopping a task and moving it in the queue do not exist on 3.0: the client hears that the
// operation failed, nothing reaches the NAS, and the NAS's shown state stays as it was.
TEST(TaskHandlersGeneration, OperationThatGeneration3LacksFailsWithoutLosingTheNas)
{
    V30Server server;
    ASSERT_TRUE(server.node);
    // Set by hand so that each command can be seen to leave it unchanged.
    server.node->State().SetState(SVR_STATE_DOWNLOADING);
    server.nas.ClearRequests();
    for (uint32_t command : {IPCCMD_STOP_TASK, IPCCMD_UP_TASK, IPCCMD_DOWN_TASK}) {
        auto reply =
            server.Run(command, {TestArg::S(6, "echo"), TestArg::S(83, "bt"), TestArg::U(84, 101)});
        EXPECT_EQ(ReplyUInt(*reply, IPCKEY_RESULT),
                  static_cast<uint32_t>(IPCRESULT_OPERATION_FAILED))
            << IpcCommandNameOf(command);
        // The detail must be present and zero; an absent key gives nullopt, which fails against
        // 0u.
        EXPECT_EQ(ReplyUInt(*reply, IPCKEY_DETAIL), 0u);
        EXPECT_EQ(server.node->GetState(), SVR_STATE_DOWNLOADING);
    }
    EXPECT_EQ(server.nas.RequestCount(), 0u);
}

// A torrent that cannot be added on a 3.0 NAS, whatever step failed, is a failed operation to
// the client, never a lost NAS; only a request that could not even be formed is refused as the
// other 3.0 requests are.
TEST(TaskHandlersGeneration, FailedTorrentUploadIsAFailedOperation)
{
    // static, so the directory outlives each row's server.
    static TempDir dir;
    const std::string empty = dir.File("empty.torrent");
    // Leaves a zero-byte torrent file.
    std::ofstream(empty, std::ios::binary).flush();
    // Empty raw bytes: the NAS sends nothing back before the connection ends.
    FakeReply cut;
    cut.raw = "";
    FakeReply cutBody = FakeReply::Json(R"({"result":"success","fileList":[]})");
    // The body stops after five bytes, so the JSON never completes.
    cutBody.cutBodyAfter = 5;
    // reachesNas: whether any request arrived; endsSession: whether the endpoint's session id is
    // empty afterwards. Only the 401 row ends the session, and only the row with the unformable
    // host gives SERVER_DISCONNECT.
    struct Case {
        const char* name;
        wxString torrent;
        std::function<void(V30Server&)> misbehave;
        uint32_t result;
        bool reachesNas;
        bool endsSession;
    } cases[] = {
        {"missing file", wxString::FromUTF8(dir.File("missing.torrent")), nullptr,
         IPCRESULT_OPERATION_FAILED, false, false},
        {"empty file", wxString::FromUTF8(empty), nullptr, IPCRESULT_OPERATION_FAILED, false,
         false},
        {"connection refused", TorrentPath(), [](V30Server& s) { s.nas.Stop(); },
         IPCRESULT_OPERATION_FAILED, false, false},
        {"connection cut before the reply", TorrentPath(),
         [&](V30Server& s) { s.nas.ForceReply(cut); }, IPCRESULT_OPERATION_FAILED, true, false},
        {"reply cut in the body", TorrentPath(), [&](V30Server& s) { s.nas.ForceReply(cutBody); },
         IPCRESULT_OPERATION_FAILED, true, false},
        {"HTTP 500", TorrentPath(), [](V30Server& s) { s.nas.ForceReply(FakeReply::Status(500)); },
         IPCRESULT_OPERATION_FAILED, true, false},
        {"HTTP 401", TorrentPath(), [](V30Server& s) { s.nas.ForceReply(FakeReply::Status(401)); },
         IPCRESULT_OPERATION_FAILED, true, true},
        {"request that cannot be formed", TorrentPath(),
         [](V30Server& s) { s.node->State().SetWireHost("bad host"); }, IPCRESULT_SERVER_DISCONNECT,
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server for each row, so a stopped NAS or an ended session does not carry into
        // the next row.
        V30Server server;
        ASSERT_TRUE(server.node);
        // Taken before the row misbehaves, so the same endpoint's session can be checked
        // afterwards.
        CFunctionNodeBaseV30* endpoint = server.node->V30().Endpoint();
        ASSERT_TRUE(endpoint && !endpoint->GetSessionId().empty());
        server.nas.ClearRequests();
        if (c.misbehave)
            c.misbehave(server);
        auto reply = server.Run(IPCCMD_ADD_BT_TASK, {TestArg::S(81, c.torrent), TestArg::S(82, ""),
                                                     TestArg::S(80, "Movies"), TestArg::U(112, 0)});
        EXPECT_EQ(ReplyUInt(*reply, IPCKEY_RESULT), c.result);
        // Unlike in the success test, key 33 here must be zero.
        EXPECT_EQ(ReplyUInt(*reply, 33), 0u) << "no files of a torrent that was not added";
        EXPECT_EQ(server.nas.RequestCount() > 0, c.reachesNas);
        EXPECT_EQ(endpoint->GetSessionId().empty(), c.endsSession);
    }
}
