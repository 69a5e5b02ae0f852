// The task commands against the real server program and a test NAS of generations 1.0, 2.0 and
// 3.0: what a client does to a task must show in the next state record it reads.
#include "Common/IpcCommands.h"
#include "Common/Server.h"
#include "Common/ServerStateDecoder.h"
#include "platform/Socket.h"
#include "platform/Tick.h"
#include "platform/Utf16.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/LegacyTaskLists.h"
#include "tests/fakenas/LegacyTaskOptions.h"
#include "tests/fakenas/NasOfGeneration.h"
#include "tests/fakenas/Protocol30Service.h"
#include "tests/support/IpcTestClient.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TaskRecordEdit.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <thread>

using namespace trevlo::test;
using namespace trevlo::fakenas;

namespace {

constexpr uint32_t kStateNotEnabled = 7;
constexpr int kStateAuthFailed = 3;
constexpr uint32_t kNoAccount = 0xFFFFFFFF;
const char kLink[] = "http://files.example/pub/alpha.iso";
const char kLinkTaskName[] = "alpha.iso";
const char kInfohash[] = "0123456789abcdef0123456789abcdef01234567";

struct Generation {
    const char* version;
    uint32_t addLinkCommand;
    // Key 92 of AddV2HttpTask: the "todo" of 2.0, the move folder of 3.0.
    const char* linkKind;
    // The list or type text of the link task while it runs and once it is paused.
    const char* runningList;
    const char* pausedList;
    // What the NAS calls the task of an uploaded "sample.torrent", whose torrent is named
    // "Sample Set".
    const char* torrentTaskName;
    // A BitTorrent task the NAS holds from the start, and the type text of a detail request
    // for it (empty: the generation has no details).
    const char* preloadedName;
    uint32_t preloadedId;
    const char* detailType;
};

const Generation kGenerations[] = {
    {"1.0", IPCCMD_ADD_V1_HTTP_TASK, "", "run", "pause", "Sample Set", "Preloaded", 0, ""},
    {"2.0", IPCCMD_ADD_V2_HTTP_TASK, "add_http_ftp", "http_ftp", "http_ftp", "Sample Set",
     "Preloaded", 5, "bt"},
    {"3.0", IPCCMD_ADD_V2_HTTP_TASK, "Download", "HTTP", "HTTP", "Sample Set", "Ubuntu ISO", 12,
     "BT"},
};

// Test names and messages show the generation, not the struct's bytes.
void PrintTo(const Generation& g, std::ostream* os) { *os << g.version; }

// Where a task stands in a decoded record. `number` is what the task commands send back: the
// position in its list before 2.0, the task id from 2.0 on.
struct TaskView {
    bool found = false;
    bool paused = false;
    uint32_t number = 0;
    // A copy of the task's whole record, rebuilt from what the client holds.
    std::shared_ptr<const tagBTTaskInfo> bt = nullptr;
};

template <size_t N> bool Named(const char16_t (&field)[N], const wxString& name)
{
    return trevlo::FromUtf16(field, N) == name;
}

TaskView FindTask(const CServer& s, const wxString& name)
{
    const CTaskInfoArray& t = s.m_TaskInfoArray;
    for (int i = 0; i < t.GetRunCount(); ++i)
        if (Named(t.GetRunTask(i)->szName, name))
            return {true, false, t.GetRunTask(i)->nId};
    for (int i = 0; i < t.GetPauseCount(); ++i)
        if (Named(t.GetPauseTask(i)->szName, name))
            return {true, true, t.GetPauseTask(i)->nId};
    for (int i = 0; i < t.GetFinishCount(); ++i)
        if (Named(t.GetFinishTask(i)->szName, name))
            return {true, false, t.GetFinishTask(i)->nId};
    for (int i = 0; i < t.GetHttpCount(); ++i)
        if (Named(t.GetHttpTask(i)->Name, name))
            return {true, t.GetHttpTask(i)->Is_Paused != 0, t.GetHttpTask(i)->ID};
    for (int i = 0; i < t.GetBTTaskCount(BT_LIST_ALL); ++i) {
        auto task = std::make_shared<tagBTTaskInfo>();
        if (GetBTTaskRecord(t, i, BT_LIST_ALL, *task) && Named(task->Name, name))
            return {true, task->Is_Paused != 0, task->ID, task};
    }
    return {};
}

bool IsDetailRequest(const RecordedRequest& r)
{
    return r.Param("todo") == "get_info_data" || r.Param("operation") == "getTaskInfo";
}

size_t DetailRequests(const FakeNas& nas)
{
    size_t n = 0;
    for (const RecordedRequest& r : nas.Requests())
        n += IsDetailRequest(r) ? 1 : 0;
    return n;
}

struct TaskProgram : ::testing::TestWithParam<Generation> {
    ServerProcess server;
    FakeNas nas;
    IpcTestClient client;
    uint32_t port = 0;

    bool V3() const { return std::string(GetParam().version) == "3.0"; }

    void SetUp() override
    {
        for (uint32_t p = kIpcFirstPort; p < kIpcFirstPort + kIpcPortCount; ++p) {
            int err = 0;
            // Each case has a network namespace of its own, so a busy port is a fault.
            ASSERT_TRUE(trevlo::ListenLoopback(static_cast<uint16_t>(p), 1, err).IsValid())
                << "port " << p << " is in use: the case must run in its own network namespace";
        }
        InstallNasOfGeneration(nas, GetParam().version);
        {
            auto lock = nas.LockState();
            const std::string version = GetParam().version;
            LegacyTaskLists& lists = nas.State<LegacyTaskLists>();
            if (version == "1.0")
                lists.run.push_back(MakeRunRow(GetParam().preloadedName, "1.0"));
            else if (version == "2.0")
                lists.tasks.push_back(
                    MakeV2Task(GetParam().preloadedId, GetParam().preloadedName, true));
        }
        ASSERT_TRUE(nas.Start());
        ASSERT_TRUE(server.Start());
        port = server.WaitListening();
        ASSERT_NE(port, 0u);
        ASSERT_TRUE(client.ConnectServed(port));
    }

    uint32_t Call(uint32_t command, std::vector<TestArg> args,
                  std::unique_ptr<CIPCCmd>* out = nullptr)
    {
        EXPECT_TRUE(client.Send(*MakeRequest(command, args)));
        auto reply = client.WaitReply(90000);
        uint32_t result = 0xFFFF;
        if (reply)
            reply->GetParamUInt(IPCKEY_RESULT, result);
        if (out)
            *out = std::move(reply);
        return result;
    }
    // A command for this NAS: host and port, then the command's own arguments.
    uint32_t CallNas(uint32_t command, std::vector<TestArg> args,
                     std::unique_ptr<CIPCCmd>* out = nullptr)
    {
        args.insert(args.begin(),
                    {TestArg::S(IPCKEY_HOST, "127.0.0.1"), TestArg::U(IPCKEY_PORT, nas.Port())});
        return Call(command, std::move(args), out);
    }
    uint32_t AddNas()
    {
        return CallNas(IPCCMD_ADD_SERVER,
                       {TestArg::U(49, 0), TestArg::S(3, "admin"), TestArg::S(4, "secret")});
    }

    // Adds kLink as a task, in the form of the NAS's generation.
    uint32_t AddLink()
    {
        const Generation& g = GetParam();
        std::vector<TestArg> add{TestArg::S(88, kLink)};
        if (g.addLinkCommand == IPCCMD_ADD_V1_HTTP_TASK)
            add.insert(add.end(),
                       {TestArg::S(89, "Download"), TestArg::S(90, ""), TestArg::S(91, "")});
        else
            add.insert(add.end(), {TestArg::S(90, ""), TestArg::S(91, ""),
                                   TestArg::S(92, g.linkKind), TestArg::U(93, kNoAccount)});
        return CallNas(g.addLinkCommand, add);
    }

    // Reads the state records until the NAS's one satisfies `want` (at most a minute and a half,
    // the suite's limit for what a test expects: a list of tens of thousands of tasks takes a
    // loaded machine more than half a minute). With `refresh` each read waits for a fresh poll
    // cycle (RefreshServer); without, the server answers from what it holds (QueryServer), so only
    // the node's own polling can change it.
    bool WaitForRecord(bool refresh, const std::function<bool(const CServer&)>& want)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        do {
            std::unique_ptr<CIPCCmd> reply;
            const uint32_t result = refresh ? CallNas(IPCCMD_REFRESH_SERVER, {}, &reply)
                                            : Call(IPCCMD_QUERY_SERVER, {}, &reply);
            if (result == 0 && reply) {
                servers.RemoveAll();
                if (ReadServerList(*reply, servers) == 1 && servers.GetCount() == 1 &&
                    want(*servers.GetAt(0)))
                    return true;
            }
            if (!refresh)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }
    bool WaitForTask(const wxString& name, const std::function<bool(const TaskView&)>& want)
    {
        return WaitForRecord(true, [&](const CServer& s) { return want(FindTask(s, name)); });
    }
    const CServer& Last() const { return *servers.GetAt(0); }
    TaskView LastTask(const wxString& name) const { return FindTask(Last(), name); }

    // The last records read.
    CServerArray servers;
};

} // namespace

TEST_P(TaskProgram, AddedLinkShowsPausesAndGoesWhenDeleted)
{
    const Generation& g = GetParam();
    ASSERT_EQ(AddNas(), 0u);
    ASSERT_EQ(AddLink(), 0u);
    ASSERT_TRUE(WaitForTask(kLinkTaskName, [](const TaskView& t) { return t.found; }));
    EXPECT_FALSE(LastTask(kLinkTaskName).paused);

    ASSERT_EQ(CallNas(IPCCMD_PAUSE_TASK, {TestArg::S(6, "echo"), TestArg::S(83, g.runningList),
                                          TestArg::U(84, LastTask(kLinkTaskName).number)}),
              0u);
    ASSERT_TRUE(WaitForTask(kLinkTaskName, [](const TaskView& t) { return t.found && t.paused; }));

    ASSERT_EQ(CallNas(IPCCMD_DEL_TASK,
                      {TestArg::S(83, g.pausedList), TestArg::U(84, LastTask(kLinkTaskName).number),
                       TestArg::U(85, 0)}),
              0u);
    ASSERT_TRUE(WaitForTask(kLinkTaskName, [](const TaskView& t) { return !t.found; }));
    EXPECT_TRUE(LastTask(g.preloadedName).found) << "only the deleted task goes";
}

TEST_P(TaskProgram, ANasThatRestartedIsUsedAgainWithTheSavedCredentials)
{
    const Generation& g = GetParam();
    ASSERT_EQ(AddNas(), 0u);
    ASSERT_TRUE(WaitForTask(g.preloadedName, [](const TaskView& t) { return t.found; }));
    const auto restart = [this] {
        auto lock = nas.LockState();
        RestartNas(nas);
    };
    // The poll is the first to find the old session refused...
    restart();
    ASSERT_TRUE(WaitForTask(g.preloadedName, [](const TaskView& t) { return t.found; }))
        << "state " << (servers.GetCount() ? Last().m_nState.load() : -1);
    EXPECT_NE(Last().m_nState.load(), kStateAuthFailed);
    // ...or a command is.
    restart();
    EXPECT_EQ(AddLink(), 0u);
    EXPECT_TRUE(WaitForTask(kLinkTaskName, [](const TaskView& t) { return t.found; }));
    EXPECT_NE(Last().m_nState.load(), kStateAuthFailed);
}

TEST_P(TaskProgram, UploadedTorrentShowsAsATask)
{
    const Generation& g = GetParam();
    TempDir dir;
    const std::string path = dir.File("sample.torrent");
    // 3,050,004 bytes: 2,979 KB, as the lists of 2.0 and 3.0 give a torrent's size.
    const std::string bytes = "d8:announce31:http://tracker.example/announce4:infod5:filesl"
                              "d6:lengthi3050000e4:pathl5:a.bineed6:lengthi4e4:pathl3:sub5:b.bineee"
                              "4:name10:Sample Set12:piece lengthi1e6:pieces0:ee";
    std::ofstream(path, std::ios::binary) << bytes;
    ASSERT_EQ(AddNas(), 0u);

    std::unique_ptr<CIPCCmd> reply;
    ASSERT_EQ(CallNas(IPCCMD_ADD_BT_TASK,
                      {TestArg::S(81, wxString::FromUTF8(path)), TestArg::S(82, ""),
                       TestArg::S(80, ""), TestArg::U(112, 0)},
                      &reply),
              0u);
    ASSERT_TRUE(reply);
    wxString name;
    uint32_t count = 0xFFFF;
    EXPECT_TRUE(reply->GetParamString(1, name));
    EXPECT_TRUE(reply->GetParamUInt(33, count));
    std::vector<wxString> paths;
    for (uint32_t i = 0; i < count && i < 16; ++i) {
        wxString p;
        EXPECT_TRUE(reply->GetParamString(IPCKEY_TEXT_ITEM + i, p)) << i;
        paths.push_back(p);
    }
    if (V3()) {
        // Only 3.0 tells which files the torrent holds, so the user can pick some.
        EXPECT_EQ(name, "sample.torrent");
        EXPECT_EQ(paths, (std::vector<wxString>{"Sample Set/a.bin", "Sample Set/sub/b.bin"}));
        // The files the user picks reach the task the upload made.
        EXPECT_EQ(
            CallNas(IPCCMD_SET_BT_FILE_STATE_V3, {TestArg::U(84, 0), TestArg::S(109, name),
                                                  TestArg::S(110, "1,"), TestArg::S(111, "0,")}),
            0u);
        auto lock = nas.LockState();
        const auto& tasks = nas.State<Protocol30Service>().tasks;
        const auto task = std::find_if(tasks.begin(), tasks.end(),
                                       [](const auto& t) { return t.name == "Sample Set"; });
        ASSERT_NE(task, tasks.end());
        ASSERT_EQ(task->files.size(), 2u);
        EXPECT_FALSE(task->files[0].checked);
        EXPECT_TRUE(task->files[1].checked);
    } else {
        EXPECT_EQ(name, "");
        EXPECT_EQ(count, 0u);
    }
    {
        auto lock = nas.LockState();
        const auto& uploaded = V3() ? nas.State<Protocol30Service>().uploadedContents
                                    : nas.State<LegacyTaskOptions>().uploadedContents;
        EXPECT_EQ(uploaded, std::vector<std::string>{bytes});
        if (std::string(g.version) == "2.0") {
            const auto& tasks = nas.State<LegacyTaskLists>().tasks;
            ASSERT_FALSE(tasks.empty());
            std::vector<std::string> files;
            for (const auto& f : tasks.back().files)
                files.push_back(f.path);
            EXPECT_EQ(files,
                      (std::vector<std::string>{"Sample Set/a.bin", "Sample Set/sub/b.bin"}));
        }
    }
    EXPECT_TRUE(WaitForTask(g.torrentTaskName, [](const TaskView& t) { return t.found; }));
    if (std::string(g.version) != "1.0") {
        const TaskView task = FindTask(Last(), g.torrentTaskName);
        ASSERT_TRUE(task.bt);
        EXPECT_EQ(task.bt->Size, 2979u);
    }
}

// A file that is no torrent the NAS can use (not bencoded, cut short, without a name or the
// lengths of its files) is refused by the NAS, and the NAS goes on serving.
TEST_P(TaskProgram, ABrokenTorrentIsRefusedAndTheNasServesOn)
{
    ASSERT_EQ(AddNas(), 0u);
    TempDir dir;
    const std::string deep(100000, 'l');
    const std::string broken[] = {
        "not a torrent",
        "d8:announce3:urle",
        "d4:infoe",
        "d4:infod6:lengthi1e4:name",
        "d4:infod4:name1:aee",
        "d4:infod6:lengthi-1e4:name1:aee",
        "d4:infod6:lengthi99999999999999999999e4:name1:aee",
        "d4:infod5:filesle4:name1:aee",
        "d4:infod5:filesld6:lengthi1e4:pathleee4:name1:aee",
        "d4:infod5:filesld4:pathl1:beee4:name1:aee",
        "d4:info" + deep + "e",
    };
    for (const std::string& bytes : broken) {
        SCOPED_TRACE(bytes.substr(0, 60));
        const std::string path = dir.File("broken.torrent");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        EXPECT_EQ(CallNas(IPCCMD_ADD_BT_TASK,
                          {TestArg::S(81, wxString::FromUTF8(path)), TestArg::S(82, ""),
                           TestArg::S(80, ""), TestArg::U(112, 0)}),
                  static_cast<uint32_t>(IPCRESULT_OPERATION_FAILED));
    }
    {
        auto lock = nas.LockState();
        const size_t uploads = V3() ? nas.State<Protocol30Service>().uploadedContents.size()
                                    : nas.State<LegacyTaskOptions>().uploadedContents.size();
        EXPECT_EQ(uploads, std::size(broken)) << "each reached the NAS";
    }
    EXPECT_EQ(AddLink(), 0u);
    EXPECT_TRUE(WaitForTask(kLinkTaskName, [](const TaskView& t) { return t.found; }));
}

TEST_P(TaskProgram, DisabledServiceShowsUntilEnableGMillSwitchesItOn)
{
    const Generation& g = GetParam();
    {
        auto lock = nas.LockState();
        if (V3())
            nas.State<Protocol30Service>().serviceEnabled = false;
        else
            nas.State<LegacyService>().serviceEnabled = false;
    }
    ASSERT_EQ(AddNas(), 0u);
    ASSERT_TRUE(WaitForRecord(
        false,
        [](const CServer& s) { return s.m_nState.load() == static_cast<int>(kStateNotEnabled); }))
        << "state " << (servers.GetCount() ? Last().m_nState.load() : -1);
    EXPECT_FALSE(LastTask(g.preloadedName).found);

    EXPECT_EQ(CallNas(IPCCMD_ENABLE_GMILL,
                      {TestArg::S(3, "admin"), TestArg::S(4, "secret"), TestArg::U(5, 1)}),
              0u);
    // No refresh from here: the node must poll again by itself.
    EXPECT_TRUE(WaitForRecord(false,
                              [&](const CServer& s) {
                                  return s.m_nState.load() != static_cast<int>(kStateNotEnabled) &&
                                         FindTask(s, g.preloadedName).found;
                              }))
        << "state " << (servers.GetCount() ? Last().m_nState.load() : -1);
}

// A list cut at the server's limit (32,768 records a list before 3.0, 20,000 on 3.0) tells how many
// tasks the NAS holds; once the service is switched off the lists are emptied, and those counts
// go with them: the record of a NAS that shows no list speaks of no tasks.
TEST_P(TaskProgram, ACutListsCountsGoWithItsListsWhenTheServiceIsSwitchedOff)
{
    const std::string version = GetParam().version;
    const int tasks = V3() ? 20002 : 32770;
    {
        auto lock = nas.LockState();
        LegacyTaskLists& lists = nas.State<LegacyTaskLists>();
        for (int i = 0; i < tasks; ++i) {
            const std::string name = "task" + std::to_string(i) + ".iso";
            if (V3())
                nas.State<Protocol30Service>().tasks.push_back(V30Task{1000 + i, name});
            else if (version == "1.0")
                lists.run.push_back(MakeRunRow(name, version));
            else
                lists.tasks.push_back(MakeV2Task(1000 + i, name, true));
        }
    }
    ASSERT_EQ(AddNas(), 0u);
    ASSERT_TRUE(WaitForRecord(true, [](const CServer& s) { return s.m_dwTasksHeld != 0; }));
    EXPECT_GT(Last().m_dwTasksHeld, Last().m_dwTasksShown);

    {
        auto lock = nas.LockState();
        if (V3())
            nas.State<Protocol30Service>().serviceEnabled = false;
        else
            nas.State<LegacyService>().serviceEnabled = false;
    }
    ASSERT_TRUE(WaitForRecord(true, [](const CServer& s) {
        return s.m_nState.load() == static_cast<int>(kStateNotEnabled);
    }));
    EXPECT_EQ(Last().m_dwTasksHeld, 0u);
    EXPECT_EQ(Last().m_dwTasksShown, 0u);
}

TEST_P(TaskProgram, StaleDetailRequestIsDroppedAndAFreshOneIsAnswered)
{
    const Generation& g = GetParam();
    ASSERT_EQ(AddNas(), 0u);
    ASSERT_TRUE(WaitForTask(g.preloadedName, [](const TaskView& t) { return t.found; }));
    const uint32_t id = LastTask(g.preloadedName).number;

    EXPECT_EQ(CallNas(IPCCMD_QUERY_BT_DETAIL, {TestArg::U(84, id), TestArg::S(83, g.detailType),
                                               TestArg::U(107, trevlo::GetTickMs() - 3000)}),
              static_cast<uint32_t>(IPCRESULT_OPERATION_DROPPED));
    EXPECT_EQ(DetailRequests(nas), 0u);

    if (*g.detailType == '\0')
        return;
    EXPECT_EQ(CallNas(IPCCMD_QUERY_BT_DETAIL, {TestArg::U(84, id), TestArg::S(83, g.detailType),
                                               TestArg::U(107, trevlo::GetTickMs())}),
              0u);
    EXPECT_GE(DetailRequests(nas), 1u);
    // The details travel with the task in the next record.
    ASSERT_TRUE(WaitForRecord(false, [&](const CServer& s) {
        const TaskView t = FindTask(s, g.preloadedName);
        return t.bt && Named(t.bt->Detail.Infohash, kInfohash);
    }));
}

INSTANTIATE_TEST_SUITE_P(Generations, TaskProgram, ::testing::ValuesIn(kGenerations),
                         [](const ::testing::TestParamInfo<Generation>& info) {
                             std::string name = std::string("V") + info.param.version;
                             name[2] = '_';
                             return name;
                         });

// A 2.0 NAS that restarted with another password: the poll finds its session refused, and the
// login with the saved credentials is refused too. That is one refused login for the cycle, not
// one for the request and another for the cycle: each brings the NAS's account lockout closer.
// A login is the attempts the NAS asks for (at most four), so a NAS that keeps asking for another
// try must not get twice that many.
using LoginProgram = TaskProgram;

TEST_P(LoginProgram, SavedCredentialsTheNasRefusesAreTriedOnceACycle)
{
    ASSERT_EQ(AddNas(), 0u);
    ASSERT_TRUE(WaitForTask(GetParam().preloadedName, [](const TaskView& t) { return t.found; }));
    {
        auto lock = nas.LockState();
        RestartNas(nas);
        nas.State<LegacyService>().password = "changed";
    }
    const auto authFailed = [](const CServer& s) { return s.m_nState.load() == kStateAuthFailed; };
    // Refused credentials hold the node at its gate, so from here on only a refresh runs a cycle,
    // and each runs exactly one.
    ASSERT_TRUE(WaitForRecord(true, authFailed));
    struct Cycle {
        // How many refusals in a row ask for another try.
        int retriesAsked;
        size_t loginAttempts;
    };
    for (const Cycle c : {Cycle{0, 1}, Cycle{7, 4}, Cycle{0, 1}}) {
        {
            auto lock = nas.LockState();
            nas.State<LegacyService>().loginRetries = c.retriesAsked;
            nas.ClearRequests();
        }
        std::unique_ptr<CIPCCmd> reply;
        ASSERT_EQ(CallNas(IPCCMD_REFRESH_SERVER, {}, &reply), 0u);
        servers.RemoveAll();
        ASSERT_TRUE(reply && ReadServerList(*reply, servers) == 1 && servers.GetCount() == 1);
        EXPECT_TRUE(authFailed(Last()));
        size_t logins = 0;
        for (const RecordedRequest& r : nas.Requests())
            logins += r.path == "/cgi-bin/authLogin.cgi" ? 1 : 0;
        EXPECT_EQ(logins, c.loginAttempts) << "the NAS asked for " << c.retriesAsked << " retries";
    }
}

// The NAS's password changed while the server was not running: the listed NAS connects on its own
// at start and its login is refused. The poll cycle that follows at once is the same attempt and
// does not try those credentials again.
TEST_P(LoginProgram, SavedCredentialsTheNasRefusesAtStartAreTriedOnce)
{
    ASSERT_EQ(AddNas(), 0u);
    ASSERT_TRUE(WaitForTask(GetParam().preloadedName, [](const TaskView& t) { return t.found; }));
    struct Start {
        int retriesAsked;
        size_t loginAttempts;
    };
    for (const Start c : {Start{0, 1}, Start{7, 4}}) {
        ASSERT_EQ(server.Stop(), 0);
        {
            auto lock = nas.LockState();
            RestartNas(nas);
            nas.State<LegacyService>().password = "changed";
            nas.State<LegacyService>().loginRetries = c.retriesAsked;
            nas.ClearRequests();
        }
        ASSERT_TRUE(server.Start());
        port = server.WaitListening();
        ASSERT_NE(port, 0u);
        ASSERT_TRUE(client.ConnectServed(port));
        // Only the node's own start and first cycle: no refresh opens its gate again.
        ASSERT_TRUE(WaitForRecord(
            false, [](const CServer& s) { return s.m_nState.load() == kStateAuthFailed; }));
        size_t logins = 0;
        for (const RecordedRequest& r : nas.Requests())
            logins += r.path == "/cgi-bin/authLogin.cgi" ? 1 : 0;
        EXPECT_EQ(logins, c.loginAttempts) << "the NAS asked for " << c.retriesAsked << " retries";
    }
}

// The NAS's password changed and the node waits at its gate; a task command's renewal is refused
// meanwhile. Once the old password is back, the user's one refresh (or one confirmed password)
// logs in once and the NAS is used again: what a request refused before does not rest the
// credentials of a cycle the user asked for.
TEST_P(LoginProgram, OneRefreshAfterARefusedRenewalLogsInOnce)
{
    const Generation& g = GetParam();
    ASSERT_EQ(AddNas(), 0u);
    ASSERT_TRUE(WaitForTask(g.preloadedName, [](const TaskView& t) { return t.found; }));
    const auto logins = [this] {
        size_t n = 0;
        for (const RecordedRequest& r : nas.Requests())
            n += r.path == "/cgi-bin/authLogin.cgi" ? 1 : 0;
        return n;
    };
    const auto authFailed = [](const CServer& s) { return s.m_nState.load() == kStateAuthFailed; };
    struct Retry {
        const char* name;
        std::function<uint32_t()> call;
    };
    const Retry retries[] = {
        {"refresh", [this] { return CallNas(IPCCMD_REFRESH_SERVER, {}); }},
        {"confirmed password",
         [this] {
             return CallNas(IPCCMD_CONFIRM_PASS,
                            {TestArg::S(3, "admin"), TestArg::S(4, "secret"), TestArg::U(5, 1)});
         }},
    };
    for (const Retry& retry : retries) {
        SCOPED_TRACE(retry.name);
        {
            auto lock = nas.LockState();
            RestartNas(nas);
            nas.State<LegacyService>().password = "changed";
        }
        ASSERT_TRUE(WaitForRecord(true, authFailed));
        nas.ClearRequests();
        EXPECT_NE(AddLink(), 0u);
        ASSERT_EQ(logins(), 1u) << "the command's renewal is the one refused login";
        {
            auto lock = nas.LockState();
            nas.State<LegacyService>().password = "secret";
            nas.ClearRequests();
        }
        EXPECT_EQ(retry.call(), 0u);
        EXPECT_EQ(logins(), 1u);
        // What the server holds once the command is answered, without another cycle.
        ASSERT_TRUE(WaitForRecord(false, [](const CServer&) { return true; }));
        EXPECT_FALSE(authFailed(Last())) << "state " << Last().m_nState.load();
    }
}

INSTANTIATE_TEST_SUITE_P(V2, LoginProgram, ::testing::Values(kGenerations[1]),
                         [](const ::testing::TestParamInfo<Generation>&) {
                             return std::string("V2_0");
                         });

// A detail reply that says less than the list leaves the list's values: an FTP task's detail is
// asked as a torrent's, and the NAS answers with the data of an HTTP task, which has no size.
using DetailProgram = TaskProgram;

TEST_P(DetailProgram, AnFtpTasksDetailKeepsTheSizeTheListGave)
{
    {
        auto lock = nas.LockState();
        nas.State<Protocol30Service>().tasks.push_back(V30Task{.id = 23,
                                                               .name = "dataset.csv",
                                                               .type = "ftp",
                                                               .status = "paused",
                                                               .size = 100000,
                                                               .progress = 5});
    }
    ASSERT_EQ(AddNas(), 0u);
    ASSERT_TRUE(
        WaitForTask("dataset.csv", [](const TaskView& t) { return t.bt && t.bt->Size == 100000; }));
    ASSERT_EQ(CallNas(IPCCMD_QUERY_BT_DETAIL, {TestArg::U(84, 23), TestArg::S(83, "FTP"),
                                               TestArg::U(107, trevlo::GetTickMs())}),
              0u);
    ASSERT_GE(DetailRequests(nas), 1u);
    // What the server holds right after the answer: a client that is not the GUI gets no poll
    // of its own, so no list read since has put the list's values back.
    ASSERT_TRUE(WaitForRecord(
        false, [](const CServer& s) { return FindTask(s, "dataset.csv").bt != nullptr; }));
    EXPECT_EQ(LastTask("dataset.csv").bt->Size, 100000u);
    EXPECT_EQ(LastTask("dataset.csv").bt->Progress, 5);
}

INSTANTIATE_TEST_SUITE_P(V3, DetailProgram, ::testing::Values(kGenerations[2]),
                         [](const ::testing::TestParamInfo<Generation>&) {
                             return std::string("V3_0");
                         });

// The server answers QueryServer from records it keeps encoded between polls: a change on the
// NAS must show in the first QueryServer after the poll cycle that read it has ended.
using FreshStateProgram = TaskProgram;

namespace {

// Index of the first request at or after `from` that satisfies `is`, or npos.
size_t FindRequest(const std::vector<RecordedRequest>& requests, size_t from,
                   const std::function<bool(const RecordedRequest&)>& is)
{
    for (size_t i = from; i < requests.size(); ++i)
        if (is(requests[i]))
            return i;
    return std::string::npos;
}

} // namespace

TEST_P(FreshStateProgram, ChangeOnTheNasShowsInTheNextQueryServerAfterOneCycle)
{
    const Generation& g = GetParam();
    // Announced as the GUI, so that the node polls on its own every period.
    ASSERT_EQ(Call(IPCCMD_TREVLO_APP_CONNECTED, {}), 0u);
    ASSERT_EQ(AddNas(), 0u);
    ASSERT_TRUE(WaitForRecord(false, [&](const CServer& s) {
        const TaskView t = FindTask(s, g.preloadedName);
        return t.bt && t.bt->Progress == 50;
    }));

    for (int progress : {51, 77}) {
        size_t changedAt = 0;
        {
            auto lock = nas.LockState();
            Protocol30Service& service = nas.State<Protocol30Service>();
            ASSERT_NE(service.FindTask(static_cast<int>(g.preloadedId)), nullptr);
            service.FindTask(static_cast<int>(g.preloadedId))->progress = progress;
            changedAt = nas.Requests().size();
        }
        // One whole cycle after the change: its request of the whole task list, its last request
        // (the feed list), and the first request of the cycle after it, by which time it has
        // ended.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        size_t next = std::string::npos;
        while (next == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const std::vector<RecordedRequest> requests = nas.Requests();
            size_t list = FindRequest(requests, changedAt, [](const RecordedRequest& r) {
                return r.Param("operation") == "getTaskListEx" && r.Param("status") == "all";
            });
            size_t last = list == std::string::npos
                              ? list
                              : FindRequest(requests, list, [](const RecordedRequest& r) {
                                    return r.Param("operation") == "getRssFeed";
                                });
            next = last == std::string::npos || last + 1 >= requests.size() ? std::string::npos
                                                                            : last + 1;
        }
        ASSERT_NE(next, std::string::npos) << "no whole poll cycle within 30 s";

        std::unique_ptr<CIPCCmd> reply;
        ASSERT_EQ(Call(IPCCMD_QUERY_SERVER, {}, &reply), 0u);
        servers.RemoveAll();
        ASSERT_EQ(ReadServerList(*reply, servers), 1);
        ASSERT_EQ(servers.GetCount(), 1);
        const TaskView t = LastTask(g.preloadedName);
        ASSERT_TRUE(t.bt);
        EXPECT_EQ(t.bt->Progress, progress);
    }
}

INSTANTIATE_TEST_SUITE_P(V3, FreshStateProgram, ::testing::Values(kGenerations[2]),
                         [](const ::testing::TestParamInfo<Generation>&) {
                             return std::string("V3_0");
                         });
