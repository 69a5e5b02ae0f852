// The settings, folder, site account, RSS feed and filter and torrent search commands as the
// server dispatches them, against the test NAS of each generation: what a client writes reads
// back equal, every command answers success, a NAS failure, a refused authorization, an unknown
// NAS and a missing argument with its own codes, and the list replies carry their records byte
// for byte.
#include "Common/IpcCommandTable.h"
#include "Common/IpcCommands.h"
#include "Common/IpcReplyShape.h"
#include "Common/MorvaneRegistry.h"
#include "Common/TaskRecords.h"
#include "Common/TextHelpers.h"
#include "Common/VendorKey.h"
#include "TrevloServer/Service/TrevloServerDlg.h"
#include "platform/MessageLoop.h"
#include "platform/Utf16.h"
#include "tests/fakenas/LegacyRssAndFolders.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/LegacySiteAccounts.h"
#include "tests/fakenas/LegacyTaskLists.h"
#include "tests/fakenas/LegacyTaskOptions.h"
#include "tests/fakenas/Protocol30Service.h"
#include "tests/service/DispatchedReply.h"
#include "tests/support/IpcTestClient.h"
#include "tests/support/PrivateServerStore.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace trevlo::fakenas;
using trevlo::test::ArgsOf;
using trevlo::test::ReplyArgs;
using trevlo::test::TempDir;

namespace {

// Short names for the result codes the cases compare; kGone is also the answer to a command a
// generation lacks.
constexpr uint32_t kOk = IPCRESULT_SUCCESS;
constexpr uint32_t kFailed = IPCRESULT_OPERATION_FAILED;
constexpr uint32_t kAuth = IPCRESULT_AUTH_FAILED;
constexpr uint32_t kGone = IPCRESULT_SERVER_DISCONNECT;

// kNewsUrl is the address of the feed and filter the test NAS starts with; kTechUrl is only added
// or used to change a filter.
const char kNewsUrl[] = "http://feeds.example/news.rss";
const char kTechUrl[] = "http://feeds.example/tech.rss";

// Converts from UTF-8, so literals with "ünï" compare equal to the texts the server decodes.
wxString W(const char* utf8) { return wxString::FromUTF8(utf8); }

// One request argument: a u32, a text or a block.
struct Arg {
    // kind picks which of value, text and bytes is written; the other two stay empty. B copies the
    // bytes, so the argument owns them once the source is gone.
    uint32_t key;
    enum { UInt, Text, Block } kind;
    uint32_t value = 0;
    wxString text;
    std::vector<uint8_t> bytes;
    static Arg U(uint32_t key, uint32_t v) { return {key, UInt, v, {}, {}}; }
    static Arg S(uint32_t key, const char* utf8) { return {key, Text, 0, W(utf8), {}}; }
    static Arg B(uint32_t key, const void* data, size_t size)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        return {key, Block, 0, {}, std::vector<uint8_t>(p, p + size)};
    }
};
using Args = std::vector<Arg>;

std::unique_ptr<CIPCCmd> MakeRequest(uint32_t command, const Args& args)
{
    // Every argument is sized first so Allocate gets the whole buffer before anything is written;
    // a text is sized by its UTF-16 form, the same conversion AddParamString writes.
    uint32_t size = kIpcHeaderSize;
    for (const Arg& a : args)
        size += a.kind == Arg::Text    ? IpcTextArgSize(trevlo::ToUtf16(a.text))
                : a.kind == Arg::Block ? IpcBlockArgSize(static_cast<uint32_t>(a.bytes.size()))
                                       : IpcIntArgSize();
    auto request = std::make_unique<CIPCCmd>();
    // A failed setup step is recorded as a test failure, but the request is still returned and
    // sent.
    EXPECT_TRUE(request->Allocate(size) && request->Begin(ReadVendorKey()) &&
                request->SetCommand(command));
    for (const Arg& a : args) {
        if (a.kind == Arg::Text)
            request->AddParamString(a.key, trevlo::ToUtf16(a.text));
        else if (a.kind == Arg::Block)
            request->AddParam(a.key, static_cast<uint32_t>(a.bytes.size()), a.bytes.data());
        else
            request->AddParamUInt(a.key, a.value);
    }
    // The lengths are set once, after every argument is in, so the header covers them all.
    request->UpdateLengths();
    return request;
}

std::optional<uint32_t> ReplyUInt(const CIPCCmd& reply, uint32_t key)
{
    // nullopt tells an absent key from a value of 0; Expect relies on that to skip a detail the
    // reply does not carry.
    uint32_t value = 0;
    if (!reply.GetParamUInt(key, value))
        return std::nullopt;
    return value;
}

// The records a list reply carries under base + i, as many as its count says.
template <typename Record>
std::vector<Record> Records(const CIPCCmd& reply, uint32_t countKey, uint32_t base)
{
    // Sized from the count argument, or empty when the reply has none; records come from the
    // consecutive keys base, base + 1 and on.
    std::vector<Record> out(ReplyUInt(reply, countKey).value_or(0));
    for (size_t i = 0; i < out.size(); ++i) {
        // size goes in as the room in out[i] and comes back as the length read; anything but
        // exactly sizeof(Record) fails, so a shorter or longer layout is caught.
        uint32_t size = sizeof(Record);
        EXPECT_TRUE(reply.GetParamBytes(base + static_cast<uint32_t>(i), &out[i], size) &&
                    size == sizeof(Record))
            << "record " << i;
    }
    return out;
}

// A record laid out by hand, field by field at its offset, to hold the server's against.
struct Golden {
    // Starts all zero, so fields not set, padding and text terminators compare as zero bytes;
    // bytes.at throws for an offset outside the record.
    std::vector<uint8_t> bytes;
    explicit Golden(size_t size) : bytes(size) {}
    Golden& U32(size_t offset, uint32_t v)
    {
        // Copied in host byte order, as the record's u32 fields are stored.
        std::memcpy(&bytes.at(offset), &v, 4);
        return *this;
    }
    Golden& U8(size_t offset, uint8_t v)
    {
        bytes.at(offset) = v;
        return *this;
    }
    Golden& Text(size_t offset, const std::u16string& text)
    {
        // The text and its terminator lie inside the record.
        if (offset + 2 * text.size() + 2 > bytes.size())
            throw std::out_of_range("golden text");
        // Only the characters are copied; the terminator is the zero already there. For
        // "files.example" at offset 4, 4 + 26 + 2 = 32 bytes must fit.
        std::memcpy(&bytes.at(offset), text.data(), 2 * text.size());
        return *this;
    }
};

// The bytes of one u32 argument as ArgsOf lists it.
std::vector<uint8_t> U32Bytes(uint32_t v) { return Golden(4).U32(0, v).bytes; }

std::vector<uint8_t> TextBytes(const std::u16string& text)
{
    return Golden(2 * text.size() + 2).Text(0, text).bytes;
}

// A test NAS of one generation with a few tasks, accounts, feeds and filters, and a server
// that knows it (its worker not running unless a test starts it).
struct TestNas {
    // Members are built in declaration order: dlg takes loop and store, which come before it.
    FakeNas nas;
    trevlo::MessageLoop loop;
    PrivateServerStore store;
    CTrevloServerDlg dlg{loop, store};
    std::string generation;
    bool workerStarted = false;

    explicit TestNas(const std::string& version) : generation(version)
    {
        // Every generation gets the legacy task options; 3.0 adds the protocol 3.0 service on top.
        InstallLegacyTaskOptions(nas);
        if (V30())
            InstallProtocol30Service(nas);
        {
            // The seed state is set under the fake NAS's lock and before Start, so no request sees
            // it half done.
            auto lock = nas.LockState();
            LegacyService& service = nas.State<LegacyService>();
            service.version = version;
            auto& lists = nas.State<LegacyTaskLists>();
            auto& rss = nas.State<LegacyRssAndFolders>();
            auto& accounts = nas.State<LegacySiteAccounts>();
            // Each legacy part gets the service's token and session id, so one login is accepted
            // by all of them.
            lists.basicToken = rss.basicToken = LegacyBasicToken(service);
            lists.sessionId = rss.sessionId = accounts.sessionId = service.sessionId;
            lists.run = {MakeRunRow("movie", version)};
            lists.tasks = {MakeV2Task(5, "file.iso", false)};
            // The seed account has id 1 and nextId 2, the seed filter id "1" and nextJobId 2, so
            // records a test adds get ids after the seeded ones.
            accounts.accounts = {{1, "files.example", "fileuser", "filepass", true}};
            accounts.nextId = 2;
            rss.feeds = {
                {"News", kNewsUrl, "", "71", "Episode 1", "http://feeds.example/e1.torrent"}};
            rss.jobs = {{"1", "Shows", "show", "cam", kNewsUrl, "1", "6", "2024/01/01 00:00", "0",
                         "S01E01"}};
            rss.nextJobId = 2;
        }
        EXPECT_TRUE(nas.Start());
        int code = 0;
        EXPECT_GE(dlg.GetNodeArray().AddServer("127.0.0.1", nas.Port(), "admin", "secret", 0, code,
                                               nullptr, nullptr, 0, 0),
                  0);
        // The node's version matching the seeded one shows the server read the generation from the
        // NAS when adding it.
        EXPECT_EQ(Node().GetVersion(), W(version.c_str()));
    }

    bool V30() const { return generation == "3.0"; }
    // The only NAS added, at index 0.
    CSvrNodeBase& Node() { return *dlg.GetNodeArray().GetAt(0); }

    std::unique_ptr<CIPCCmd> Run(uint32_t command, Args args, uint32_t port = 0)
    {
        // Host and port go first, as every per-NAS request carries them; port 0 means the fake's
        // own port, and any other port names a NAS the server was never given.
        args.insert(args.begin(), {Arg::S(IPCKEY_HOST, "127.0.0.1"),
                                   Arg::U(IPCKEY_PORT, port ? port : nas.Port())});
        auto reply = std::make_unique<CIPCCmd>();
        // No connection slot is passed; the reply is returned whatever its result.
        DispatchWhole(*reply, dlg, *MakeRequest(command, args), nullptr);
        return reply;
    }
    uint32_t Result(uint32_t command, const Args& args)
    {
        // ~0u marks a reply that carries no result at all.
        return ReplyUInt(*Run(command, args), IPCKEY_RESULT).value_or(~0u);
    }

    // Lets the node's worker run one whole cycle (the feeds and, for 3.0, the settings are read
    // there), as a client's refresh does.
    void Refresh()
    {
        // The worker is started on the first refresh only, and workerStarted remembers whether
        // that succeeded.
        if (!workerStarted)
            workerStarted = Node().StartThread() != 0;
        Run(IPCCMD_REFRESH_SERVER, {});
    }
};

// ---------------------------------------------------------------------------------------------
// Reply codes

struct Outcome {
    // The result and detail expected for one scenario; Expect compares detail only when the reply
    // carries one.
    uint32_t result;
    uint32_t detail;
};

struct CodeCase {
    const char* name;
    const char* generation;
    uint32_t command;
    // After host and port. Success comes from the test NAS itself; the last argument (the port
    // when there is none) is left out for the missing-argument run.
    Args args;
    Outcome nasFailure;
    Outcome unauthorized;
};

class ReplyCodes : public ::testing::TestWithParam<CodeCase> {};

void Expect(const CIPCCmd& reply, Outcome expected, const char* scenario)
{
    EXPECT_EQ(ReplyUInt(reply, IPCKEY_RESULT), expected.result) << scenario;
    if (auto detail = ReplyUInt(reply, IPCKEY_DETAIL)) {
        EXPECT_EQ(*detail, expected.detail) << scenario;
    }
}

TEST_P(ReplyCodes, SuccessNasFailureRefusalUnknownNasAndMissingArgument)
{
    // Each case runs five scenarios against a fresh test NAS: success, a forced NAS failure, a
    // forced 401, an unknown NAS and a missing argument.
    const CodeCase& c = GetParam();
    TestNas t(c.generation);
    Expect(*t.Run(c.command, c.args), {kOk, 0}, "success");

    // The forced failure takes the form the generation answers in, JSON for 3.0 and failure XML
    // for the rest; its code 5 is the detail legacyFailure expects.
    t.nas.ForceReply(t.V30() ? FakeReply::Json(R"({"result":"failure","errCode":5,"errMsg":"no"})")
                             : FakeReply::Text(FormatFailureXml(5, "refused"), "text/xml"));
    Expect(*t.Run(c.command, c.args), c.nasFailure, "NAS failure");
    t.nas.ForceReply(FakeReply::Status(401));
    Expect(*t.Run(c.command, c.args), c.unauthorized, "401");

    // Nothing below reaches the NAS.
    t.nas.ClearForcedReply();
    // Clearing the recorded requests here lets the final count show that neither of the last two
    // scenarios sent anything.
    t.nas.ClearRequests();
    // Port 1 unless the fake itself listens on 1, then port 2, so the port never matches the known
    // NAS.
    Expect(*t.Run(c.command, c.args, t.nas.Port() == 1 ? 2 : 1), {IPCRESULT_SERVER_NOT_EXIST, 0},
           "unknown NAS");
    // With no arguments after host and port, the port itself is the argument dropped.
    if (c.args.empty()) {
        auto reply = std::make_unique<CIPCCmd>();
        DispatchWhole(*reply, t.dlg, *MakeRequest(c.command, {Arg::S(IPCKEY_HOST, "127.0.0.1")}),
                      nullptr);
        Expect(*reply, {IPCRESULT_WRONG_FORMAT, 0}, "missing argument");
    } else {
        Args shorter(c.args.begin(), c.args.end() - 1);
        Expect(*t.Run(c.command, shorter), {IPCRESULT_WRONG_FORMAT, 0}, "missing argument");
    }
    EXPECT_EQ(t.nas.RequestCount(), 0u);
}

Args FilterArgs(const char* name, const char* filter, uint32_t quality)
{
    // The same eight keys every time; only the name, the filter text and the u32 under key 101
    // vary between callers.
    return {Arg::S(99, name),     Arg::S(97, filter), Arg::S(100, "cam"), Arg::S(95, kNewsUrl),
            Arg::U(101, quality), Arg::U(102, 12),    Arg::U(103, 1),     Arg::S(104, "S01E02")};
}

Args Schedule()
{
    Args out;
    // Key 20 gets 2 and every other key gets key - 20, so key 25 gets 5 and key 30 gets 10.
    for (uint32_t key = 20; key <= 30; ++key)
        out.push_back(Arg::U(key, key == 20 ? 2 : key - 20));
    return out;
}

Args V0Texts()
{
    return {Arg::S(11, "4"),    Arg::S(12, "100"),  Arg::S(13, "50"),
            Arg::S(16, "7000"), Arg::S(17, "7010"), Arg::U(15, 1)};
}

Args V1Values()
{
    // V0Texts, then two more u32 arguments, then the Schedule arguments.
    Args out = V0Texts();
    out.push_back(Arg::U(18, 1));
    out.push_back(Arg::U(19, 1));
    for (const Arg& a : Schedule())
        out.push_back(a);
    return out;
}

Args BTValues(const char* folder)
{
    // The folder is a parameter so the 2.0 test can send one with non-ASCII text and "&".
    return {Arg::S(11, "7"),    Arg::S(35, "2.5"), Arg::U(36, 1),      Arg::S(37, folder),
            Arg::S(38, "Done"), Arg::U(15, 1),     Arg::S(16, "7000"), Arg::S(17, "7010"),
            Arg::S(13, "40"),   Arg::S(12, "80"),  Arg::S(48, "20"),   Arg::S(39, "200"),
            Arg::S(40, "60"),   Arg::S(41, "5"),   Arg::U(32, 0),      Arg::U(19, 1),
            Arg::S(42, "7100")};
}

Args HttpValues(const char* folder)
{
    return {Arg::S(11, "2"), Arg::U(36, 1), Arg::S(37, folder), Arg::S(38, "Web/done"),
            Arg::S(12, "30")};
}

tagV3SettingInfo V3Block()
{
    // Zero-initialised, so every field not set below, notifyIM among them, is sent as 0.
    tagV3SettingInfo s{};
    s.scheduleEnable = 1;
    char16_t* rows[] = {s.schedule0, s.schedule1, s.schedule2, s.schedule3,
                        s.schedule4, s.schedule5, s.schedule6};
    // Each day's 24 hour slots get '0', '1' or '2' from (day + hour) % 3: day 1, hour 4 gives '2'.
    for (int day = 0; day < 7; ++day)
        for (int hour = 0; hour < 24; ++hour)
            rows[day][hour] = static_cast<char16_t>(u'0' + (day + hour) % 3);
    s.notifyEmail = 1;
    s.notifyDesktop = 1;
    SetRecordText(s.dlFolder, W("Download/tv ünï & co"));
    s.dht = 1;
    s.dhtPort = 7100;
    s.portFrom = 7000;
    s.portTo = 7010;
    s.encrypt = 1;
    s.btMaxNum = 7;
    s.btMaxDownRate = 80;
    s.btMaxUpRate = 40;
    SetRecordText(s.btRatio, W("2.5"));
    s.btRatioTime = 90;
    s.btMaxConn = 200;
    s.btTorrentMaxConn = 60;
    s.btTorrentMaxUp = 5;
    s.btUpnpPortForward = 1;
    s.httpEnable = 1;
    s.httpMaxNum = 2;
    s.httpMaxDownRate = 30;
    s.httpRetry = 4;
    s.ftpEnable = 1;
    s.ftpMaxNum = 3;
    s.ftpMaxDownRate = 20;
    s.ftpRetry = 6;
    s.rssEnable = 1;
    s.rssCheckUpdateTime = 45;
    s.addonEnable = 1;
    s.btSearchEnable = 1;
    return s;
}

Args V3SettingsArgs()
{
    // Built once and kept, so every call sends the same bytes; the block's size goes as a u32
    // ahead of the block itself.
    static const tagV3SettingInfo block = V3Block();
    return {Arg::U(50, sizeof block), Arg::B(IPCKEY_SETTINGS, &block, sizeof block)};
}

std::vector<CodeCase> CodeCases()
{
    // Legacy generations pass the NAS's code through as the detail: 5 from the forced failure, 0
    // for a refused login.
    const Outcome legacyFailure{kFailed, 5};
    const Outcome legacyAuth{kAuth, 0};
    // Protocol 3.0 operations report every failure, a refused session too, as a failed
    // operation without the NAS's code.
    const Outcome v30{kFailed, 0};
    const Outcome lost{kGone, 0};
    const Args account{Arg::S(44, "mirror.example"), Arg::S(45, "bob"), Arg::S(46, "pw"),
                       Arg::U(47, 1)};
    // Puts an id in front of an argument list, so the id is never the last argument the
    // missing-argument scenario drops.
    auto withId = [](uint32_t key, uint32_t id, Args rest) {
        rest.insert(rest.begin(), Arg::U(key, id));
        return rest;
    };
    const Args newFeed{Arg::S(95, kTechUrl), Arg::S(96, "Tech"), Arg::S(97, "linux")};
    const Args news{Arg::S(95, kNewsUrl), Arg::S(96, "News")};
    // The ids come first so that leaving out the last argument leaves out the id count.
    const Args edit{Arg::U(IPCKEY_ID_ITEM, 71), Arg::S(96, "Daily"), Arg::U(108, 1)};
    return {
        {"V1QuerySettings", "1.0", IPCCMD_QUERY_SETTINGS, {}, legacyFailure, legacyAuth},
        {"V0SetSettings", "0.0", IPCCMD_SET_V0_SETTINGS, V0Texts(), legacyFailure, legacyAuth},
        {"V1SetSettings", "1.0", IPCCMD_SET_V1_SETTINGS, V1Values(), legacyFailure, legacyAuth},
        {"V05SetSettings",
         "0.5",
         IPCCMD_SET_V2_SETTINGS,
         {Arg::S(11, "4"), Arg::S(12, "100"), Arg::S(13, "50"), Arg::S(14, "12"), Arg::U(15, 1)},
         legacyFailure,
         legacyAuth},
        {"V1Reset", "1.0", IPCCMD_RESET_BSD, {}, legacyFailure, legacyAuth},
        {"V1ShareTime",
         "1.0",
         IPCCMD_ACCESS_SHARE,
         {Arg::U(31, 0), Arg::S(83, "run"), Arg::U(84, 0), Arg::S(14, "24")},
         legacyFailure,
         legacyAuth},
        {"V1Dht",
         "1.0",
         IPCCMD_ACCESS_DHT,
         {Arg::U(31, 0), Arg::S(83, "run"), Arg::U(84, 0), Arg::U(32, 1)},
         legacyFailure,
         legacyAuth},
        {"V1JobFolder",
         "1.0",
         IPCCMD_QUERY_JOB_FOLDER,
         {Arg::S(83, "run"), Arg::U(84, 0)},
         legacyFailure,
         legacyAuth},
        {"V1ShareFolders", "1.0", IPCCMD_GET_SHARE_FOLDER, {}, legacyFailure, legacyAuth},

        {"V2QuerySettings", "2.0", IPCCMD_QUERY_SETTINGS, {}, legacyFailure, legacyAuth},
        {"V2JobFolder",
         "2.0",
         IPCCMD_QUERY_JOB_FOLDER,
         {Arg::S(83, "http_ftp"), Arg::U(84, 5)},
         legacyFailure,
         legacyAuth},
        {"V2ShareFolders", "2.0", IPCCMD_GET_SHARE_FOLDER, {}, legacyFailure, legacyAuth},
        {"V2Accounts", "2.0", IPCCMD_QUERY_ACCOUNT, {}, legacyFailure, legacyAuth},
        {"V2AddFeed", "2.0", IPCCMD_ADD_RSS_FEED, newFeed, legacyFailure, legacyAuth},
        {"V2DelFeed", "2.0", IPCCMD_DEL_RSS_FEED, news, legacyFailure, legacyAuth},
        {"V2EditFeed", "2.0", IPCCMD_EDIT_RSS_FEED, edit, legacyFailure, legacyAuth},
        {"V2UpdateFeed", "2.0", IPCCMD_UPDATE_RSS_FEED, news, legacyFailure, legacyAuth},
        {"V2Filters", "2.0", IPCCMD_QUERY_RSS_MANAGER, {}, legacyFailure, legacyAuth},
        {"V2AddFilter", "2.0", IPCCMD_ADD_RSS_FILTER, FilterArgs("New", "x", 1), legacyFailure,
         legacyAuth},
        {"V2DelFilter", "2.0", IPCCMD_DEL_RSS_FILTER, {Arg::U(98, 1)}, legacyFailure, legacyAuth},
        {"V2RenameFilter",
         "2.0",
         IPCCMD_UPDATE_RSS_FILTER_NAME,
         {Arg::U(98, 1), Arg::S(99, "Renamed")},
         legacyFailure,
         legacyAuth},
        {"V2UpdateFilter", "2.0", IPCCMD_UPDATE_RSS_FILTER_SETTINGS,
         withId(98, 1, FilterArgs("Shows", "y", 2)), legacyFailure, legacyAuth},
        {"V2Global", "2.0", IPCCMD_SET_GLOBAL_SETTINGS, Schedule(), legacyFailure, legacyAuth},
        {"V2BT", "2.0", IPCCMD_SET_BT_SETTINGS, BTValues("Downloads"), legacyFailure, legacyAuth},
        {"V2Http", "2.0", IPCCMD_SET_HTTP_SETTINGS, HttpValues("Web"), legacyFailure, legacyAuth},
        {"V2AddAccount", "2.0", IPCCMD_ADD_ACCOUNT, account, legacyFailure, legacyAuth},
        {"V2DelAccount", "2.0", IPCCMD_DEL_ACCOUNT, {Arg::U(43, 1)}, legacyFailure, legacyAuth},
        {"V2UpdateAccount", "2.0", IPCCMD_UPDATE_ACCOUNT, withId(43, 1, account), legacyFailure,
         legacyAuth},

        // The 3.0 job folder lookup answers every failure as a request that could not be made.
        {"V3JobFolder",
         "3.0",
         IPCCMD_QUERY_JOB_FOLDER,
         {Arg::S(83, "bt"), Arg::U(84, 12)},
         lost,
         lost},
        {"V3ShareFolders", "3.0", IPCCMD_GET_SHARE_FOLDER, {}, v30, v30},
        {"V3Accounts", "3.0", IPCCMD_QUERY_ACCOUNT, {}, v30, v30},
        {"V3AddFeed", "3.0", IPCCMD_ADD_RSS_FEED, newFeed, v30, v30},
        {"V3DelFeed", "3.0", IPCCMD_DEL_RSS_FEED, news, v30, v30},
        {"V3EditFeed", "3.0", IPCCMD_EDIT_RSS_FEED, edit, v30, v30},
        {"V3UpdateFeed", "3.0", IPCCMD_UPDATE_RSS_FEED, news, v30, v30},
        {"V3Filters", "3.0", IPCCMD_QUERY_RSS_MANAGER, {}, v30, v30},
        {"V3AddFilter", "3.0", IPCCMD_ADD_RSS_FILTER, FilterArgs("New", "x", 1), v30, v30},
        {"V3DelFilter", "3.0", IPCCMD_DEL_RSS_FILTER, {Arg::U(98, 5)}, v30, v30},
        {"V3UpdateFilter", "3.0", IPCCMD_UPDATE_RSS_FILTER_SETTINGS,
         withId(98, 5, FilterArgs("Shows", "y", 2)), v30, v30},
        {"V3AddAccount", "3.0", IPCCMD_ADD_ACCOUNT, account, v30, v30},
        {"V3DelAccount", "3.0", IPCCMD_DEL_ACCOUNT, {Arg::U(43, 3)}, v30, v30},
        {"V3UpdateAccount", "3.0", IPCCMD_UPDATE_ACCOUNT, withId(43, 3, account), v30, v30},
        {"V3Settings", "3.0", IPCCMD_SET_V3_SETTINGS, V3SettingsArgs(), v30, v30},
        {"V3ResumeAll", "3.0", IPCCMD_RESUME_ALL_V3, {}, v30, v30},
        {"V3PauseAll", "3.0", IPCCMD_PAUSE_ALL_V3, {Arg::U(192, 30)}, v30, v30},
        {"V3RemoveAll", "3.0", IPCCMD_REMOVE_ALL_V3, {Arg::U(192, 0)}, v30, v30},
        {"V3ChangePriority",
         "3.0",
         IPCCMD_CHANGE_PRIORITY_V3,
         {Arg::U(84, 12), Arg::S(32, "down"), Arg::S(83, "bt"), Arg::U(36, 1)},
         v30,
         v30},
        {"V3Engines", "3.0", IPCCMD_GET_SEARCH_ENGINES_V3, {}, v30, v30},
        {"V3SetEngines",
         "3.0",
         IPCCMD_SET_SEARCH_ENGINES_V3,
         {Arg::S(110, "checkedName=piratebay&"), Arg::S(111, "uncheckedName=mininova&")},
         v30,
         v30},
        {"V3Search",
         "3.0",
         IPCCMD_DO_BT_SEARCH_V3,
         {Arg::S(195, "mininova"), Arg::S(194, "ubuntu")},
         v30,
         v30},
        {"V3DownloadFound",
         "3.0",
         IPCCMD_DOWNLOAD_SEARCHED_BT,
         {Arg::S(94, "http://torrents.example/1.torrent"), Arg::S(99, "ubuntu 1")},
         v30,
         v30},
    };
}

// Each case's name becomes its test name, so a failure names the generation and command.
INSTANTIATE_TEST_SUITE_P(EveryGeneration, ReplyCodes, ::testing::ValuesIn(CodeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A command that a generation has no request for is answered as a lost NAS, without a request.
TEST(NasCommandsGeneration, CommandsAGenerationLacksSendNothing)
{
    const struct {
        const char* generation;
        uint32_t command;
        Args args;
    } cases[] = {
        {"1.0", IPCCMD_QUERY_ACCOUNT, {}},
        {"1.0", IPCCMD_ADD_RSS_FEED, {Arg::S(95, kTechUrl), Arg::S(96, "T"), Arg::S(97, "")}},
        {"1.0", IPCCMD_QUERY_RSS_MANAGER, {}},
        {"1.0", IPCCMD_SET_GLOBAL_SETTINGS, Schedule()},
        {"2.0", IPCCMD_SET_V0_SETTINGS, V0Texts()},
        {"2.0", IPCCMD_RESET_BSD, {}},
        {"3.0", IPCCMD_QUERY_SETTINGS, {}},
        {"3.0", IPCCMD_UPDATE_RSS_FILTER_NAME, {Arg::U(98, 5), Arg::S(99, "R")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.generation) + " command " + std::to_string(c.command));
        TestNas t(c.generation);
        // Setting up the test NAS sends requests of its own; clearing them leaves the count to
        // this command alone.
        t.nas.ClearRequests();
        EXPECT_EQ(t.Result(c.command, c.args), kGone);
        EXPECT_EQ(t.nas.RequestCount(), 0u);
    }
}

// ---------------------------------------------------------------------------------------------
// Settings: written, then read back

int32_t I32(const std::vector<uint8_t>& block, size_t offset)
{
    // Reads the 4-byte signed field at offset in host byte order.
    int32_t v = 0;
    std::memcpy(&v, &block.at(offset), 4);
    return v;
}

std::vector<uint8_t> QuerySettingsBlock(TestNas& t)
{
    auto reply = t.Run(IPCCMD_QUERY_SETTINGS, {});
    EXPECT_EQ(ReplyUInt(*reply, IPCKEY_RESULT), kOk);
    // The block must come back exactly 96 bytes: size goes in as the room and comes back as the
    // length read.
    std::vector<uint8_t> block(96);
    uint32_t size = static_cast<uint32_t>(block.size());
    EXPECT_TRUE(reply->GetParamBytes(IPCKEY_SETTINGS, block.data(), size) && size == 96);
    return block;
}

TEST(NasCommandsSettings, Generations0To1WriteWhatTheNextQueryReads)
{
    // The 96-byte block by its offsets: 4-byte numbers, 1-byte flags.
    const std::map<size_t, int32_t> common{{4, 4}, {28, 100}, {32, 50}, {48, 1}};
    // Expected values build on one another: 0.0 adds two ports to the common ones, 1.0 adds flags
    // and schedule values to those, 0.5 adds offset 36 to the common ones.
    std::map<size_t, int32_t> ports = common;
    ports.insert({{40, 7000}, {44, 7010}});
    std::map<size_t, int32_t> v1 = ports;
    v1.insert({{24, 1},
               {49, 1},
               {52, 2},
               {56, 1},
               {57, 6},
               {60, 2},
               {64, 3},
               {68, 4},
               {72, 5},
               {76, 7},
               {80, 8},
               {84, 9},
               {88, 10}});
    std::map<size_t, int32_t> v05 = common;
    v05[36] = 12;
    const struct {
        const char* generation;
        uint32_t command;
        Args args;
        std::map<size_t, int32_t> expected;
    } cases[] = {
        {"0.0", IPCCMD_SET_V0_SETTINGS, V0Texts(), ports},
        {"0.5",
         IPCCMD_SET_V2_SETTINGS,
         {Arg::S(11, "4 tasks"), Arg::S(12, "100"), Arg::S(13, "50"), Arg::S(14, "12"),
          Arg::U(15, 1)},
         v05},
        {"1.0", IPCCMD_SET_V1_SETTINGS, V1Values(), v1},
    };
    // These offsets hold one-byte flags; every other expected offset holds a 4-byte number.
    const std::vector<size_t> flags{24, 48, 49, 56, 57};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.generation);
        TestNas t(c.generation);
        const std::vector<uint8_t> before = QuerySettingsBlock(t);
        ASSERT_EQ(t.Result(c.command, c.args), kOk);
        const std::vector<uint8_t> after = QuerySettingsBlock(t);
        for (const auto& [offset, value] : c.expected) {
            const bool flag = std::find(flags.begin(), flags.end(), offset) != flags.end();
            // A flag is compared as a byte against value != 0, so offset 57 expecting 6 needs the
            // byte 1; a number is compared whole.
            EXPECT_EQ(flag ? after.at(offset) : I32(after, offset), flag ? value != 0 : value)
                << "offset " << offset;
        }
        // The list counts and the task limit are the NAS's own.
        EXPECT_EQ(I32(after, 12), 1);
        EXPECT_EQ(I32(after, 92), 5);

        // The reset that follows every write restarts the service with what was written.
        ASSERT_EQ(t.Result(IPCCMD_RESET_BSD, {}), kOk);
        EXPECT_EQ(QuerySettingsBlock(t), after) << "the reset must keep the settings";
        EXPECT_NE(after, before);
        auto lock = t.nas.LockState();
        // Each generation has a fresh test NAS, so the count of 1 is the restart from this reset.
        EXPECT_EQ(t.nas.State<LegacyService>().serviceRestarts, 1);
    }
}

TEST(NasCommandsSettings, Generation2SectionsShowInTheNextConfigurationRead)
{
    TestNas t("2.0");
    const char* folder = "Downloads/tv ünï & co";
    ASSERT_EQ(t.Result(IPCCMD_SET_GLOBAL_SETTINGS, Schedule()), kOk);
    ASSERT_EQ(t.Result(IPCCMD_SET_BT_SETTINGS, BTValues(folder)), kOk);
    ASSERT_EQ(t.Result(IPCCMD_SET_HTTP_SETTINGS, HttpValues("Web ünï")), kOk);

    auto reply = t.Run(IPCCMD_QUERY_SETTINGS, {});
    EXPECT_EQ(ReplyUInt(*reply, IPCKEY_RESULT), kOk);
    // length starts at 1 so a 0 can only come from GetParamLength.
    uint32_t length = 1;
    EXPECT_TRUE(reply->GetParamLength(IPCKEY_SETTINGS, length) && length == 0)
        << "2.0 sends no block";

    CSvrNodeBase& node = t.Node();
    // The node's caches stay locked while every field below is read.
    const auto caches = node.State().Locked();
    const ConfigurationXml& cfg = caches.Configuration();
    EXPECT_EQ(cfg.V2Global.Type, 2);
    EXPECT_EQ(cfg.V2Global.S1, 1);
    EXPECT_EQ(cfg.V2Global.S1_Start_Hour, 2);
    EXPECT_EQ(cfg.V2Global.S1_End_Min, 5);
    EXPECT_EQ(cfg.V2Global.S2, 1);
    EXPECT_EQ(cfg.V2Global.S2_Start_Hour, 7);
    EXPECT_EQ(cfg.V2Global.S2_End_Min, 10);

    const tagV2BTSettingInfo& bt = cfg.V2BT;
    EXPECT_EQ(bt.Task_Max_Count, 7);
    EXPECT_FLOAT_EQ(bt.Desired_Ratio, 2.5f);
    EXPECT_EQ(bt.Move_Completed_Task, 1);
    EXPECT_EQ(GetRecordText(bt.Download_Folder), W(folder));
    EXPECT_EQ(GetRecordText(bt.Move_Completed_Task_Folder), W("Done"));
    EXPECT_EQ(bt.UPnP_Port_Forward, 1);
    EXPECT_EQ(bt.Port_Range_From, 7000);
    EXPECT_EQ(bt.Port_Range_To, 7010);
    EXPECT_EQ(bt.Max_Upload_Rate, 40);
    EXPECT_EQ(bt.Max_Download_Rate, 80);
    EXPECT_EQ(bt.Torrent_Upload_Rate, 20);
    EXPECT_EQ(bt.Max_Connections, 200);
    EXPECT_EQ(bt.Torrent_Max_Connections, 60);
    EXPECT_EQ(bt.Torrent_Max_Uploads, 5);
    EXPECT_EQ(bt.DHT, 0);
    EXPECT_EQ(bt.Protocol_Encryption, 1);
    EXPECT_EQ(bt.DHT_Port, 7100);
    // The BT download folder is also taken as the node's share folder.
    EXPECT_EQ(node.State().GetShareFolder(), W(folder)) << "the BT folder is the share folder";

    EXPECT_EQ(cfg.V2Http.Task_Max_Count, 2);
    EXPECT_EQ(cfg.V2Http.Move_Completed_Task, 1);
    EXPECT_EQ(GetRecordText(cfg.V2Http.Download_Folder), W("Web ünï"));
    EXPECT_EQ(GetRecordText(cfg.V2Http.Move_Completed_Task_Folder), W("Web/done"));
    EXPECT_EQ(cfg.V2Http.Max_Download_Rate, 30);
}

TEST(NasCommandsSettings, Generation3BlockShowsInTheNextConfigurationRead)
{
    TestNas t("3.0");
    ASSERT_EQ(t.Result(IPCCMD_SET_V3_SETTINGS, V3SettingsArgs()), kOk);
    // 3.0 settings reach the node's caches only through a worker cycle, so the refresh must come
    // before the checks.
    t.Refresh();

    const tagV3SettingInfo sent = V3Block();
    CSvrNodeBase& node = t.Node();
    const auto caches = node.State().Locked();
    const ConfigurationXml& cfg = caches.Configuration();
    EXPECT_EQ(cfg.V3Global.scheduleEnable, 1);
    EXPECT_EQ(std::memcmp(cfg.V3Global.schedule[0], sent.schedule0, sizeof sent.schedule0), 0);
    EXPECT_EQ(std::memcmp(cfg.V3Global.schedule[6], sent.schedule6, sizeof sent.schedule6), 0);
    EXPECT_EQ(cfg.V3Global.notifyEmail, 1);
    EXPECT_EQ(cfg.V3Global.notifyIM, 0);
    EXPECT_EQ(cfg.V3Global.notifyDesktop, 1);
    EXPECT_EQ(GetRecordText(cfg.V3Global.dlFolder), GetRecordText(sent.dlFolder));

    const tagV2BTSettingInfo& bt = cfg.V2BT;
    EXPECT_EQ(bt.DHT, 1);
    EXPECT_EQ(bt.DHT_Port, 7100);
    EXPECT_EQ(bt.Port_Range_From, 7000);
    EXPECT_EQ(bt.Port_Range_To, 7010);
    EXPECT_EQ(bt.Protocol_Encryption, 1);
    EXPECT_EQ(bt.Task_Max_Count, 7);
    EXPECT_EQ(bt.Max_Download_Rate, 80);
    EXPECT_EQ(bt.Max_Upload_Rate, 40);
    EXPECT_FLOAT_EQ(bt.Desired_Ratio, 2.5f);
    EXPECT_EQ(bt.Max_Connections, 200);
    EXPECT_EQ(bt.Torrent_Max_Connections, 60);
    EXPECT_EQ(bt.Torrent_Max_Uploads, 5);
    EXPECT_EQ(bt.UPnP_Port_Forward, 1);
    EXPECT_EQ(bt.btRatioTime, 90);

    // The HTTP and FTP blocks are checked alike as enable, task count, download rate and retry,
    // with the values V3Block set for each.
    for (const auto& [block, limits] : {std::pair{&cfg.V2Http, std::vector<int32_t>{1, 2, 30, 4}},
                                        std::pair{&cfg.V3Ftp, std::vector<int32_t>{1, 3, 20, 6}}}) {
        EXPECT_EQ(block->Enable, limits[0]);
        EXPECT_EQ(block->Task_Max_Count, limits[1]);
        EXPECT_EQ(block->Max_Download_Rate, limits[2]);
        EXPECT_EQ(block->Retry, limits[3]);
    }
    EXPECT_EQ(cfg.V3Rss.rssEnable, 1);
    EXPECT_EQ(cfg.V3Rss.rssCheckUpdateTime, 45);
    EXPECT_EQ(cfg.V3Addon.addonEnable, 1);
    EXPECT_EQ(cfg.V3Addon.btSearchEnable, 1);
}

TEST(NasCommandsSettings, ShareTimeAndDhtOfATaskReadBackAndFoldersAreTheNasOwn)
{
    TestNas t("1.0");
    const Args task{Arg::S(83, "run"), Arg::U(84, 0)};
    // Sends selector, task and one value: selector 0 writes, selector 1 reads back and ignores its
    // value argument, as the 7 and 0 sent with the reads below show.
    auto access = [&](uint32_t command, uint32_t selector, Arg value) {
        Args args{Arg::U(31, selector)};
        args.insert(args.end(), task.begin(), task.end());
        args.push_back(value);
        auto reply = t.Run(command, args);
        EXPECT_EQ(ReplyUInt(*reply, IPCKEY_RESULT), kOk);
        return reply;
    };
    access(IPCCMD_ACCESS_SHARE, 0, Arg::S(14, "36"));
    wxString hours;
    EXPECT_TRUE(access(IPCCMD_ACCESS_SHARE, 1, Arg::S(14, ""))->GetParamString(14, hours));
    EXPECT_EQ(hours, "36");
    access(IPCCMD_ACCESS_DHT, 0, Arg::U(32, 0));
    // Writing 0 reads back 0 and writing 2 reads back 1: a nonzero DHT value is stored as 1.
    EXPECT_EQ(ReplyUInt(*access(IPCCMD_ACCESS_DHT, 1, Arg::U(32, 7)), 32), 0u);
    access(IPCCMD_ACCESS_DHT, 0, Arg::U(32, 2));
    EXPECT_EQ(ReplyUInt(*access(IPCCMD_ACCESS_DHT, 1, Arg::U(32, 0)), 32), 1u);

    wxString folder;
    EXPECT_TRUE(t.Run(IPCCMD_QUERY_JOB_FOLDER, task)->GetParamString(87, folder));
    EXPECT_EQ(folder, "Download");

    for (const char* generation : {"1.0", "2.0", "3.0"}) {
        SCOPED_TRACE(generation);
        TestNas n(generation);
        auto reply = n.Run(IPCCMD_GET_SHARE_FOLDER, {});
        EXPECT_EQ(ReplyUInt(*reply, IPCKEY_RESULT), kOk);
        // The folder count comes under key 33 and each folder under IPCKEY_TEXT_ITEM + i; all
        // three generations list the same three folders.
        std::vector<wxString> shares(ReplyUInt(*reply, 33).value_or(0));
        for (size_t i = 0; i < shares.size(); ++i)
            EXPECT_TRUE(
                reply->GetParamString(IPCKEY_TEXT_ITEM + static_cast<uint32_t>(i), shares[i]));
        EXPECT_EQ(shares, (std::vector<wxString>{"Download", "Public", "Multimedia"}));
    }
}

// ---------------------------------------------------------------------------------------------
// Accounts, feeds, filters: added, changed, deleted

std::vector<tagAccountInfo> Accounts(TestNas& t)
{
    auto reply = t.Run(IPCCMD_QUERY_ACCOUNT, {});
    EXPECT_EQ(ReplyUInt(*reply, IPCKEY_RESULT), kOk);
    // Accounts come counted under key 30, one record per IPCKEY_ACCOUNT_ITEM + i.
    return Records<tagAccountInfo>(*reply, 30, IPCKEY_ACCOUNT_ITEM);
}

const tagAccountInfo* AccountOf(const std::vector<tagAccountInfo>& list, uint32_t id)
{
    // The pointer is into list, valid only while that list lives and is not replaced.
    for (const auto& a : list)
        if (a.ID == id)
            return &a;
    return nullptr;
}

TEST(NasCommandsLists, AccountIsAddedChangedAndDeleted)
{
    for (const char* generation : {"2.0", "3.0"}) {
        SCOPED_TRACE(generation);
        TestNas t(generation);
        const size_t before = Accounts(t).size();
        // User and password carry non-ASCII text and "&", "=" and "%" to show they reach the NAS
        // and come back unchanged.
        ASSERT_EQ(
            t.Result(IPCCMD_ADD_ACCOUNT, {Arg::S(44, "mirror.example"), Arg::S(45, "ünï user"),
                                          Arg::S(46, "p&ss=1 %"), Arg::U(47, 2)}),
            kOk);
        auto list = Accounts(t);
        ASSERT_EQ(list.size(), before + 1);
        // Copied by value, since list is replaced by the next read.
        const tagAccountInfo added = list.back();
        EXPECT_EQ(GetRecordText(added.Host), W("mirror.example"));
        EXPECT_EQ(GetRecordText(added.User), W("ünï user"));
        EXPECT_EQ(GetRecordText(added.Pass), W("p&ss=1 %"));
        EXPECT_EQ(added.Enable, 1);

        ASSERT_EQ(
            t.Result(IPCCMD_UPDATE_ACCOUNT, {Arg::U(43, added.ID), Arg::S(44, "mirror2.example"),
                                             Arg::S(45, "bob"), Arg::S(46, "new"), Arg::U(47, 0)}),
            kOk);
        list = Accounts(t);
        const tagAccountInfo* changed = AccountOf(list, added.ID);
        ASSERT_TRUE(changed);
        EXPECT_EQ(GetRecordText(changed->Host), W("mirror2.example"));
        EXPECT_EQ(GetRecordText(changed->User), W("bob"));
        EXPECT_EQ(GetRecordText(changed->Pass), W("new"));
        EXPECT_EQ(changed->Enable, 0);

        ASSERT_EQ(t.Result(IPCCMD_DEL_ACCOUNT, {Arg::U(43, added.ID)}), kOk);
        list = Accounts(t);
        EXPECT_EQ(list.size(), before);
        EXPECT_FALSE(AccountOf(list, added.ID));
    }
}

// Feed title -> (address, number of items) as the node's last cycle read them.
std::map<wxString, std::pair<wxString, uint32_t>> Feeds(TestNas& t)
{
    // Feeds are read in the worker's cycle, so each call refreshes first; a title listed twice
    // keeps only its last entry.
    t.Refresh();
    CSvrNodeBase& node = t.Node();
    const auto caches = node.State().Locked();
    std::map<wxString, std::pair<wxString, uint32_t>> out;
    for (int i = 0; i < caches.Feeds().GetCount(); ++i) {
        const tagRSSUser_Title* feed = caches.Feeds().GetAt(i);
        out[GetRecordText(feed->User_Title)] = {GetRecordText(feed->URL), feed->nItemCount};
    }
    return out;
}

// The ids a client sends to retitle the feed of this title: those the NAS listed with it.
Args RetitleArgs(TestNas& t, const wxString& title, const char* newTitle)
{
    // Collects the item ids of every feed with this title; the caches are locked only for this
    // block.
    std::vector<uint32_t> ids;
    {
        const auto caches = t.Node().State().Locked();
        for (int i = 0; i < caches.Feeds().GetCount(); ++i) {
            const tagRSSUser_Title* feed = caches.Feeds().GetAt(i);
            if (GetRecordText(feed->User_Title) == title)
                for (uint32_t k = 0; k < feed->FilledItemCount(); ++k)
                    ids.push_back(feed->Items[k].ID);
        }
    }
    // The new title, the id count, then one IPCKEY_ID_ITEM argument per id; a feed with no items
    // sends a count of 0 and no ids.
    Args args{Arg::S(96, newTitle), Arg::U(108, static_cast<uint32_t>(ids.size()))};
    for (uint32_t id : ids)
        args.push_back(Arg::U(IPCKEY_ID_ITEM, id));
    return args;
}

// A feed is added, retitled by its address and by the ids its items have, and deleted by its
// address; on 3.0 a feed the NAS has no items of yet is named by what the NAS lists of it.
TEST(NasCommandsLists, FeedIsAddedRetitledAndDeleted)
{
    for (const char* generation : {"2.0", "3.0"}) {
        SCOPED_TRACE(generation);
        TestNas t(generation);
        auto feeds = Feeds(t);
        ASSERT_TRUE(feeds.count("News"));
        // At least one News item is needed so retitling News by its item ids has ids to send.
        const uint32_t newsItems = feeds["News"].second;
        ASSERT_GE(newsItems, 1u);

        const char* tech = "Tech & ünï";
        ASSERT_EQ(t.Result(IPCCMD_ADD_RSS_FEED,
                           {Arg::S(95, kTechUrl), Arg::S(96, tech), Arg::S(97, "linux")}),
                  kOk);
        feeds = Feeds(t);
        ASSERT_TRUE(feeds.count(W(tech)));
        EXPECT_EQ(feeds[W(tech)].first, W(kTechUrl));

        // A title by the feed's address, and by the ids of its items.
        ASSERT_EQ(t.Result(IPCCMD_UPDATE_RSS_FEED,
                           {Arg::S(95, feeds[W(tech)].first.utf8_str()), Arg::S(96, "Technik")}),
                  kOk);
        ASSERT_EQ(t.Result(IPCCMD_EDIT_RSS_FEED, RetitleArgs(t, "News", "Daily")), kOk);
        feeds = Feeds(t);
        EXPECT_FALSE(feeds.count(W(tech)));
        EXPECT_FALSE(feeds.count("News"));
        EXPECT_EQ(feeds["Technik"].first, W(kTechUrl));
        // Retitling keeps the feed's address and its item count.
        EXPECT_EQ(feeds["Daily"], std::make_pair(W(kNewsUrl), newsItems));
        // On 3.0, Technik has no items yet; it is retitled by ids to Tech and then back by
        // address, so the delete below still finds it as Technik.
        if (t.V30()) {
            ASSERT_EQ(t.Result(IPCCMD_EDIT_RSS_FEED, RetitleArgs(t, "Technik", "Tech")), kOk);
            feeds = Feeds(t);
            ASSERT_TRUE(feeds.count("Tech"));
            ASSERT_EQ(t.Result(IPCCMD_UPDATE_RSS_FEED,
                               {Arg::S(95, feeds["Tech"].first.utf8_str()), Arg::S(96, "Technik")}),
                      kOk);
        }

        feeds = Feeds(t);
        ASSERT_EQ(t.Result(IPCCMD_DEL_RSS_FEED,
                           {Arg::S(95, feeds["Technik"].first.utf8_str()), Arg::S(96, "Technik")}),
                  kOk);
        feeds = Feeds(t);
        EXPECT_FALSE(feeds.count("Technik"));
        EXPECT_TRUE(feeds.count("Daily"));
    }
}

// The three priority changes the clients send a 3.0 NAS ("Set As First Priority" is "top") each
// move the task where they say.
TEST(NasCommandsLists, APriorityChangeMovesTheTaskOn30)
{
    TestNas t("3.0");
    {
        auto lock = t.nas.LockState();
        auto& tasks = t.nas.State<Protocol30Service>().tasks;
        // The fake's task list is replaced by ids 1 to 4, in that order, under its lock.
        tasks.clear();
        for (int id : {1, 2, 3, 4})
            tasks.push_back(V30Task{id, "t" + std::to_string(id)});
    }
    auto order = [&] {
        auto lock = t.nas.LockState();
        std::vector<int> ids;
        for (const V30Task& task : t.nas.State<Protocol30Service>().tasks)
            ids.push_back(task.id);
        return ids;
    };
    // Each step starts from the order the last one left: top 4 on 1,2,3,4 gives 4,1,2,3; down
    // moves 1 back to 4,2,1,3; up moves 3 forward to 4,2,3,1; top 1 gives 1,4,2,3.
    const struct {
        uint32_t id;
        const char* priority;
        std::vector<int> order;
    } steps[] = {
        {4, "top", {4, 1, 2, 3}},
        {1, "down", {4, 2, 1, 3}},
        {3, "up", {4, 2, 3, 1}},
        {1, "top", {1, 4, 2, 3}},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(
            t.Result(IPCCMD_CHANGE_PRIORITY_V3, {Arg::U(84, step.id), Arg::S(32, step.priority),
                                                 Arg::S(83, "bt"), Arg::U(36, 1)}),
            kOk)
            << step.priority << " " << step.id;
        EXPECT_EQ(order(), step.order) << step.priority << " " << step.id;
    }
}

std::vector<tagRSSJobInfo> Filters(TestNas& t)
{
    auto reply = t.Run(IPCCMD_QUERY_RSS_MANAGER, {});
    EXPECT_EQ(ReplyUInt(*reply, IPCKEY_RESULT), kOk);
    // Filters come counted under key 31, one record per IPCKEY_RSSJOB_ITEM + i.
    return Records<tagRSSJobInfo>(*reply, 31, IPCKEY_RSSJOB_ITEM);
}

const tagRSSJobInfo* FilterOf(const std::vector<tagRSSJobInfo>& list, uint32_t id)
{
    for (const auto& f : list)
        if (f.ID == id)
            return &f;
    return nullptr;
}

TEST(NasCommandsLists, FilterIsAddedChangedRenamedAndDeleted)
{
    for (const char* generation : {"2.0", "3.0"}) {
        SCOPED_TRACE(generation);
        TestNas t(generation);
        const size_t before = Filters(t).size();
        // Name and filter carry "&" and non-ASCII text; every other field comes from FilterArgs.
        ASSERT_EQ(t.Result(IPCCMD_ADD_RSS_FILTER, FilterArgs("Shows & ünï", "s01 720p", 2)), kOk);
        auto list = Filters(t);
        ASSERT_EQ(list.size(), before + 1);
        const tagRSSJobInfo added = list.back();
        EXPECT_EQ(GetRecordText(added.Name), W("Shows & ünï"));
        EXPECT_EQ(GetRecordText(added.Filter), W("s01 720p"));
        EXPECT_EQ(GetRecordText(added.Exclusion_Filter), W("cam"));
        EXPECT_EQ(GetRecordText(added.URL_Applied), W(kNewsUrl));
        EXPECT_EQ(added.Quality, 2u);
        EXPECT_EQ(added.Interval, 12u);
        EXPECT_EQ(added.Enable_Episode, 1);
        EXPECT_EQ(GetRecordText(added.Episode), W("S01E02"));

        // Changes every field, empty texts included, to show an empty exclusion filter and episode
        // are written and not skipped.
        Args update{Arg::U(98, added.ID), Arg::S(99, "Shows"),  Arg::S(97, "s02"),
                    Arg::S(100, ""),      Arg::S(95, kTechUrl), Arg::U(101, 3),
                    Arg::U(102, 24),      Arg::U(103, 0),       Arg::S(104, "")};
        ASSERT_EQ(t.Result(IPCCMD_UPDATE_RSS_FILTER_SETTINGS, update), kOk);
        list = Filters(t);
        const tagRSSJobInfo* changed = FilterOf(list, added.ID);
        ASSERT_TRUE(changed);
        EXPECT_EQ(GetRecordText(changed->Name), W("Shows"));
        EXPECT_EQ(GetRecordText(changed->Filter), W("s02"));
        EXPECT_EQ(GetRecordText(changed->Exclusion_Filter), W(""));
        EXPECT_EQ(GetRecordText(changed->URL_Applied), W(kTechUrl));
        EXPECT_EQ(changed->Quality, 3u);
        EXPECT_EQ(changed->Interval, 24u);
        EXPECT_EQ(changed->Enable_Episode, 0);

        // Renaming alone exists on generation 2.0 only.
        if (std::string(generation) == "2.0") {
            ASSERT_EQ(t.Result(IPCCMD_UPDATE_RSS_FILTER_NAME,
                               {Arg::U(98, added.ID), Arg::S(99, "Renamed")}),
                      kOk);
            list = Filters(t);
            changed = FilterOf(list, added.ID);
            ASSERT_TRUE(changed);
            EXPECT_EQ(GetRecordText(changed->Name), W("Renamed"));
            // Renaming leaves the filter text from the update in place.
            EXPECT_EQ(GetRecordText(changed->Filter), W("s02"));
        }

        ASSERT_EQ(t.Result(IPCCMD_DEL_RSS_FILTER, {Arg::U(98, added.ID)}), kOk);
        list = Filters(t);
        EXPECT_EQ(list.size(), before);
        EXPECT_FALSE(FilterOf(list, added.ID));
    }
}

TEST(NasCommandsLists, SearchEnginesSearchAndDownloadOfAResult)
{
    TestNas t("3.0");
    auto engines = [&] {
        auto reply = t.Run(IPCCMD_GET_SEARCH_ENGINES_V3, {});
        EXPECT_EQ(ReplyUInt(*reply, IPCKEY_RESULT), kOk);
        std::map<wxString, uint32_t> out;
        // Maps each engine's name to its checked flag from the records under key 196.
        for (const auto& e : Records<_TrevloV3_Search_Engine>(*reply, 196, IPCKEY_SEARCH_ITEM))
            out[GetRecordText(e.name)] = e.checked;
        return out;
    };
    EXPECT_EQ(engines(), (std::map<wxString, uint32_t>{{"mininova", 1}, {"piratebay", 0}}));
    // The two runs check piratebay and uncheck mininova, swapping the flags the NAS started with.
    ASSERT_EQ(t.Result(IPCCMD_SET_SEARCH_ENGINES_V3, {Arg::S(110, "checkedName=piratebay&"),
                                                      Arg::S(111, "uncheckedName=mininova&")}),
              kOk);
    EXPECT_EQ(engines(), (std::map<wxString, uint32_t>{{"mininova", 0}, {"piratebay", 1}}));

    auto reply =
        t.Run(IPCCMD_DO_BT_SEARCH_V3, {Arg::S(195, "piratebay"), Arg::S(194, "ubuntu & ünï")});
    EXPECT_EQ(ReplyUInt(*reply, IPCKEY_RESULT), kOk);
    const auto results = Records<_TrevloV3_Search_Result_Info>(*reply, 196, IPCKEY_SEARCH_ITEM);
    // Three results come back, named after the keyword; results[2] carries the keyword and the
    // engine the search used.
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(GetRecordText(results[0].name), W("ubuntu & ünï 1"));
    EXPECT_EQ(GetRecordText(results[2].keyword), W("ubuntu & ünï"));
    EXPECT_EQ(GetRecordText(results[2].engine), W("piratebay"));
    {
        auto lock = t.nas.LockState();
        // The word reaches the NAS as sent, with "&" and non-ASCII text intact.
        EXPECT_EQ(t.nas.State<Protocol30Service>().lastSearchWord, "ubuntu & ünï");
    }

    const wxString found = GetRecordText(results[1].enclosure_url);
    // Downloads the second result by its enclosure address; the reply echoes the name, and the NAS
    // then has a task with that address.
    reply = t.Run(IPCCMD_DOWNLOAD_SEARCHED_BT,
                  {Arg::S(94, found.utf8_str().data()), Arg::S(99, "ubuntu 2")});
    EXPECT_EQ(ReplyUInt(*reply, IPCKEY_RESULT), kOk);
    wxString echo;
    EXPECT_TRUE(reply->GetParamString(99, echo) && echo == "ubuntu 2");
    auto lock = t.nas.LockState();
    const auto& tasks = t.nas.State<Protocol30Service>().tasks;
    EXPECT_TRUE(std::any_of(tasks.begin(), tasks.end(),
                            [&](const V30Task& task) { return task.url == found.ToStdString(); }));
}

// A list of `count` records with ids 1 to count: its last record is read whole and deleted.
template <typename Record, typename Text>
void LastOfALongList(TestNas& t, std::vector<Record> (*read)(TestNas&), uint32_t count,
                     uint32_t deleteCommand, uint32_t idKey, Text textOf, const char* lastText)
{
    // The records must have ids 1 to count in order, so the last one has ID count; read is one of
    // the list readers, and textOf picks the field that names a record.
    std::vector<Record> list = read(t);
    ASSERT_EQ(list.size(), count);
    EXPECT_EQ(textOf(list.back()), W(lastText));
    // Deleting the last id shows the server can address a record from the far end of the list.
    ASSERT_EQ(t.Result(deleteCommand, {Arg::U(idKey, count)}), kOk);
    list = read(t);
    EXPECT_EQ(list.size(), count - 1);
    EXPECT_TRUE(
        std::none_of(list.begin(), list.end(), [&](const Record& r) { return r.ID == count; }));
}

// Every record the server reads from the NAS travels in the list reply: the last of a long list
// can be seen and deleted like the first.
TEST(NasCommandsLists, ListRepliesCarryEveryRecordTheServerRead)
{
    TestNas t("2.0");
    // More than the replies once carried.
    constexpr uint32_t kAccounts = 1100, kFilters = 600;
    {
        // The fake's accounts and filters are replaced under its lock, and nextId and nextJobId
        // are moved past the new ids.
        auto lock = t.nas.LockState();
        auto& accounts = t.nas.State<LegacySiteAccounts>();
        accounts.accounts.clear();
        for (uint32_t id = 1; id <= kAccounts; ++id)
            accounts.accounts.push_back(
                {static_cast<int>(id), "files.example", "user" + std::to_string(id), "pass", true});
        accounts.nextId = kAccounts + 1;
        auto& rss = t.nas.State<LegacyRssAndFolders>();
        rss.jobs.clear();
        for (uint32_t id = 1; id <= kFilters; ++id)
            rss.jobs.push_back({std::to_string(id), "Filter " + std::to_string(id), "show", "",
                                kNewsUrl, "1", "6", "2024/01/01 00:00", "0", ""});
        rss.nextJobId = kFilters + 1;
    }
    LastOfALongList<tagAccountInfo>(
        t, Accounts, kAccounts, IPCCMD_DEL_ACCOUNT, 43,
        [](const tagAccountInfo& a) { return GetRecordText(a.User); }, "user1100");
    LastOfALongList<tagRSSJobInfo>(
        t, Filters, kFilters, IPCCMD_DEL_RSS_FILTER, 98,
        [](const tagRSSJobInfo& f) { return GetRecordText(f.Name); }, "Filter 600");
}

// Engine names are the NAS's own texts: the runs the client builds carry any of them, so a name
// with "&", "=" or "%" reaches the NAS as that engine and changes no other.
TEST(NasCommandsLists, EngineNamesWithQueryDelimitersChangeOnlyTheirEngine)
{
    TestNas t("3.0");
    // The names hold "&", "=" and "%", one shaped like a second pair; every engine starts checked
    // except "b".
    const std::vector<std::string> names{"a&checkedName=b", "x=y", "100%25", "b", "mininova"};
    {
        auto lock = t.nas.LockState();
        auto& engines = t.nas.State<Protocol30Service>().engines;
        engines.clear();
        for (const std::string& name : names)
            engines.push_back({name, "1.0", name != "b"});
    }
    // As the settings page sends them: the odd names change, "b" and "mininova" keep their choice.
    wxString checked, unchecked;
    // The two runs are built as the settings page builds them: x=y and mininova checked, the other
    // three unchecked.
    AppendQueryPair(checked, "checkedName", "x=y");
    AppendQueryPair(checked, "checkedName", "mininova");
    AppendQueryPair(unchecked, "uncheckedName", "a&checkedName=b");
    AppendQueryPair(unchecked, "uncheckedName", "100%25");
    AppendQueryPair(unchecked, "uncheckedName", "b");
    // Kept as std::string so the c_str pointers below outlive the conversion.
    const std::string on = checked.utf8_str().data(), off = unchecked.utf8_str().data();
    ASSERT_EQ(
        t.Result(IPCCMD_SET_SEARCH_ENGINES_V3, {Arg::S(110, on.c_str()), Arg::S(111, off.c_str())}),
        kOk);
    std::map<std::string, bool> now;
    {
        auto lock = t.nas.LockState();
        for (const V30Engine& e : t.nas.State<Protocol30Service>().engines)
            now[e.name] = e.checked;
    }
    // Each engine took the choice sent for its own name, so "a&checkedName=b" did not check "b".
    EXPECT_EQ(now, (std::map<std::string, bool>{{"a&checkedName=b", false},
                                                {"x=y", true},
                                                {"100%25", false},
                                                {"b", false},
                                                {"mininova", true}}));

    // A run with a broken escape is refused whole: nothing reaches the NAS.
    EXPECT_NE(t.Result(IPCCMD_SET_SEARCH_ENGINES_V3,
                       {Arg::S(110, "checkedName=b&checkedName=50%&"), Arg::S(111, "")}),
              kOk);
    auto lock = t.nas.LockState();
    for (const V30Engine& e : t.nas.State<Protocol30Service>().engines)
        EXPECT_EQ(e.checked, now[e.name]) << e.name;
}

// The reply's text list holds exactly these texts.
void ExpectTexts(const CIPCCmd& reply, const std::vector<std::string>& expected)
{
    // An ASSERT ends this helper at the first mismatch, so later texts are not compared.
    const uint32_t count = ReplyUInt(reply, IPCKEY_TEXT_COUNT).value_or(0);
    ASSERT_EQ(count, expected.size());
    const std::vector<wxString> texts = reply.GetParamStrings(IPCKEY_TEXT_ITEM, count);
    ASSERT_EQ(texts.size(), count);
    for (size_t i = 0; i < texts.size(); ++i)
        ASSERT_EQ(texts[i], W(expected[i].c_str())) << i;
}

std::vector<std::string> Numbered(const std::string& prefix, uint32_t count)
{
    std::vector<std::string> out;
    // Gives prefix0 to prefix(count - 1).
    for (uint32_t i = 0; i < count; ++i)
        out.push_back(prefix + std::to_string(i));
    return out;
}

// The text lists too: every file of an added torrent and every share folder the server reads
// travels in the reply, as many as it reads at most (once only the first 512 did).
TEST(NasCommandsLists, TextListRepliesCarryEveryItemTheServerRead)
{
    {
        TestNas t("3.0");
        // The 3.0 fake is given kMaxTorrentFiles file names for an uploaded torrent and
        // kMaxShareFolders shares.
        const std::vector<std::string> files = Numbered("big/file", kMaxTorrentFiles);
        const std::vector<std::string> shares = Numbered("Share", kMaxShareFolders);
        {
            auto lock = t.nas.LockState();
            t.nas.State<Protocol30Service>().uploadFiles = files;
            t.nas.State<Protocol30Service>().shares = shares;
        }
        TempDir dir;
        const std::string torrent = dir.File("big.torrent");
        // A minimal torrent file is written; the temporary stream closes at the end of the
        // statement, before the request reads the file.
        std::ofstream(torrent, std::ios::binary)
            << "d4:infod6:lengthi1e4:name3:big12:piece lengthi1e6:pieces0:ee";
        auto added = t.Run(IPCCMD_ADD_BT_TASK, {Arg::S(80, ""), Arg::S(81, torrent.c_str()),
                                                Arg::S(82, ""), Arg::U(112, 0)});
        ASSERT_EQ(ReplyUInt(*added, IPCKEY_RESULT), kOk);
        ExpectTexts(*added, files);
        auto folders = t.Run(IPCCMD_GET_SHARE_FOLDER, {});
        ASSERT_EQ(ReplyUInt(*folders, IPCKEY_RESULT), kOk);
        ExpectTexts(*folders, shares);
    }
    // The legacy generations are checked for share folders only.
    for (const char* generation : {"1.0", "2.0"}) {
        SCOPED_TRACE(generation);
        TestNas t(generation);
        const std::vector<std::string> shares = Numbered("Share", kMaxShareFolders);
        {
            auto lock = t.nas.LockState();
            t.nas.State<LegacyRssAndFolders>().shares = shares;
        }
        auto folders = t.Run(IPCCMD_GET_SHARE_FOLDER, {});
        ASSERT_EQ(ReplyUInt(*folders, IPCKEY_RESULT), kOk);
        ExpectTexts(*folders, shares);
    }
}

// ---------------------------------------------------------------------------------------------
// List replies byte for byte

struct GoldenCase {
    // Which command goes to which generation, where the reply puts its count and records, and the
    // bytes each record must have.
    const char* name;
    const char* generation;
    uint32_t command;
    Args args;
    uint32_t countKey;
    uint32_t itemBase;
    std::vector<std::vector<uint8_t>> records;
};

class ListReplyLayout : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(ListReplyLayout, HostPortCountRecordsThenResult)
{
    const GoldenCase& c = GetParam();
    TestNas t(c.generation);
    auto reply = t.Run(c.command, c.args);
    // The reply must hold exactly the request's host and port, the count, each record in order,
    // then the result; key and bytes of every argument are compared.
    ReplyArgs expected{{3, TextBytes(u"127.0.0.1")},
                       {4, U32Bytes(t.nas.Port())},
                       {c.countKey, U32Bytes(static_cast<uint32_t>(c.records.size()))}};
    for (size_t i = 0; i < c.records.size(); ++i)
        expected.emplace_back(c.itemBase + static_cast<uint32_t>(i), c.records[i]);
    expected.emplace_back(IPCKEY_RESULT, U32Bytes(kOk));
    const ReplyArgs actual = ArgsOf(*reply);
    // A different argument count stops the test before the pairs are compared.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].first, expected[i].first) << "argument " << i;
        EXPECT_EQ(actual[i].second, expected[i].second) << "argument " << i;
    }
}

std::vector<uint8_t> AccountRecord(uint32_t id)
{
    // A 1544-byte account record: id at 0, texts at 4, 518 and 1030, and a one-byte flag at 516
    // set from the seeded account's enable; every other byte is zero.
    return Golden(1544)
        .U32(0, id)
        .Text(4, u"files.example")
        .U8(516, 1)
        .Text(518, u"fileuser")
        .Text(1030, u"filepass")
        .bytes;
}

std::vector<uint8_t> FilterRecord(uint32_t id, const std::u16string& lastCheck)
{
    // A 6744-byte filter record from the seeded filter; only the last-check text differs by
    // generation.
    return Golden(6744)
        .U32(0, id)
        .Text(4, u"Shows")
        .Text(516, u"show")
        .Text(1028, u"cam")
        .Text(1540, u"http://feeds.example/news.rss")
        .U32(5708, 1)
        .U32(5712, 6)
        .Text(5716, lastCheck)
        .U8(6228, 0)
        .Text(6230, u"S01E01")
        .bytes;
}

std::vector<uint8_t> EngineRecord(uint32_t checked, const std::u16string& name,
                                  const std::u16string& version)
{
    // A 1548-byte engine record: checked flag at 0, name at 4, version at 516.
    return Golden(1548).U32(0, checked).Text(4, name).Text(516, version).bytes;
}

std::vector<uint8_t> ResultRecord(int i)
{
    // i is one digit; the numbers scale with it, so result 2 has 2000, 20 and 2 at offsets 1540,
    // 1544 and 1548.
    const std::u16string n(1, static_cast<char16_t>(u'0' + i));
    return Golden(3620)
        .Text(0, u"linux " + n)
        .U32(512, 1700000000)
        .Text(516, u"Video")
        .Text(1028, u"mininova")
        .U32(1540, 1000 * i)
        .U32(1544, 10 * i)
        .U32(1548, i)
        .Text(1552, u"http://torrents.example/" + n + u".torrent")
        .Text(2064, u"http://torrents.example/" + n)
        .U32(2576, 0)
        .Text(2580, u"mininova")
        .Text(3100, u"linux")
        .bytes;
}

// The 3.0 cases expect ids 3 and 5, the ids the 3.0 code cases also use, and a last-check text
// written with dashes.
INSTANTIATE_TEST_SUITE_P(
    Records, ListReplyLayout,
    ::testing::Values(GoldenCase{"V2Accounts",
                                 "2.0",
                                 IPCCMD_QUERY_ACCOUNT,
                                 {},
                                 30,
                                 IPCKEY_ACCOUNT_ITEM,
                                 {AccountRecord(1)}},
                      GoldenCase{"V3Accounts",
                                 "3.0",
                                 IPCCMD_QUERY_ACCOUNT,
                                 {},
                                 30,
                                 IPCKEY_ACCOUNT_ITEM,
                                 {AccountRecord(3)}},
                      GoldenCase{"V2Filters",
                                 "2.0",
                                 IPCCMD_QUERY_RSS_MANAGER,
                                 {},
                                 31,
                                 IPCKEY_RSSJOB_ITEM,
                                 {FilterRecord(1, u"2024/01/01 00:00")}},
                      GoldenCase{"V3Filters",
                                 "3.0",
                                 IPCCMD_QUERY_RSS_MANAGER,
                                 {},
                                 31,
                                 IPCKEY_RSSJOB_ITEM,
                                 {FilterRecord(5, u"2024-01-01 00:00")}},
                      GoldenCase{"V3Engines",
                                 "3.0",
                                 IPCCMD_GET_SEARCH_ENGINES_V3,
                                 {},
                                 196,
                                 IPCKEY_SEARCH_ITEM,
                                 {EngineRecord(1, u"mininova", u"1.0"),
                                  EngineRecord(0, u"piratebay", u"2.1")}},
                      GoldenCase{"V3Results",
                                 "3.0",
                                 IPCCMD_DO_BT_SEARCH_V3,
                                 {Arg::S(195, "mininova"), Arg::S(194, "linux")},
                                 196,
                                 IPCKEY_SEARCH_ITEM,
                                 {ResultRecord(1), ResultRecord(2), ResultRecord(3)}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// ---------------------------------------------------------------------------------------------
// The command table

// Every per-NAS handler reads what its command's row names, no more and no less: with every
// argument of the row an unknown NAS is reported as unknown, and without the last one the
// request is WrongFormat.
TEST(NasCommandsTable, EveryHandlerReadsItsRowWhole)
{
    trevlo::MessageLoop loop;
    PrivateServerStore store;
    // No NAS is added, so a request that reads its whole row gets as far as the NAS lookup and is
    // told the NAS is unknown.
    CTrevloServerDlg dlg{loop, store};
    // One zeroed block serves every block argument; its size goes under IPCKEY_BLOCK_SIZE so size
    // and block agree.
    const tagV3SettingInfo block{};
    for (const IpcCommandInfo& row : ipc_table::kIpcCommands) {
        // Adding a NAS needs none, and a refresh without one still answers with the list.
        if (row.target != IpcTarget::Nas || row.id == IPCCMD_ADD_SERVER ||
            row.id == IPCCMD_REFRESH_SERVER)
            continue;
        Args args{Arg::S(IPCKEY_HOST, "10.0.0.9"), Arg::U(IPCKEY_PORT, 80)};
        for (const IpcArgField& field : row.args.Fields()) {
            switch (field.kind) {
            case IpcArgKind::UInt:
                args.push_back(Arg::U(field.key, field.key == IPCKEY_BLOCK_SIZE
                                                     ? static_cast<uint32_t>(sizeof block)
                                                     : 1));
                break;
            case IpcArgKind::Text: args.push_back(Arg::S(field.key, "x")); break;
            case IpcArgKind::Block: args.push_back(Arg::B(field.key, &block, sizeof block)); break;
            // An id list is sent as a count of 0 with no id arguments after it.
            case IpcArgKind::IdList: args.push_back(Arg::U(field.key, 0)); break;
            }
        }
        CIPCCmd whole;
        DispatchWhole(whole, dlg, *MakeRequest(row.id, args), nullptr);
        EXPECT_EQ(ReplyUInt(whole, IPCKEY_RESULT), IPCRESULT_SERVER_NOT_EXIST) << row.pszName;
        // Dropping the last argument, or the port for a row with no fields, must be refused as a
        // format error before any lookup.
        args.pop_back();
        CIPCCmd shorter;
        DispatchWhole(shorter, dlg, *MakeRequest(row.id, args), nullptr);
        EXPECT_EQ(ReplyUInt(shorter, IPCKEY_RESULT), IPCRESULT_WRONG_FORMAT) << row.pszName;
    }
}
