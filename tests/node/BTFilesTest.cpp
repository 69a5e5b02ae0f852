// Torrent task files and details: the two 2.0 reply classes, the 2.0 requests and how their
// replies fill the node's per-task cache, the 3.0 task info and file choice, and the node
// array's detail wrapper.
#include "TrevloServer/Node/SvrNodeBase.h"
#include "TrevloServer/Node/SvrNodeBaseArray.h"
#include "TrevloServer/Protocol30/FunctionNodeBaseV30.h"
#include "TrevloServer/Xml/TaskDetailXml.h"
#include "TrevloServer/Xml/TaskFileListXml.h"
#include "platform/Utf16.h"
#include "tests/fakenas/FakeNas.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/Protocol30Service.h"
#include "tests/node/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace trevlo::fakenas;
using trevlo::test::LogSink;
using trevlo::test::StartV30Nas;

namespace {

constexpr const char* kTaskOptionPath = "/cgi-bin/Pelnor/GM_Task_Option.cgi";

// Pastes each given string unescaped into its own <File> element of a successful 2.0 reply.
// Callers pass ready XML fragments, and an empty vector gives an empty File_List.
std::string FileListReply(const std::vector<std::string>& files)
{
    std::string body = "<Gathermill><Version>2.0</Version><Result>success</Result>"
                       "<Errcode>0</Errcode><Errmsg/><File_List>";
    for (const auto& f : files)
        body += "<File>" + f + "</File>";
    return body + "</File_List></Gathermill>";
}

// Builds the inner content of one <File>. For example, File(1, "0", "b.txt") gives
// "<Checked>0</Checked><Index>1</Index><Path>b.txt</Path>". The Checked text is passed through as
// given, so tests can try spellings other than "1".
std::string File(int index, const char* checked, const char* path)
{
    return "<Checked>" + std::string(checked) + "</Checked><Index>" + std::to_string(index) +
           "</Index><Path>" + path + "</Path>";
}

// Builds a successful detail reply whose Info_Data carries the given name, one tracker, a creation
// date and a dl_folder. The tests below check Name and Trackers after a detail query.
std::string DetailReply(const char* name)
{
    return std::string("<Gathermill><Version>2.0</Version><Result>success</Result><Errcode>0"
                       "</Errcode><Info_Data><Creation_Date>2024-02-03</Creation_Date><Name>") +
           name +
           "</Name><Trackers>udp://t.example:80</Trackers><dl_folder>Download</dl_folder>"
           "</Info_Data></Gathermill>";
}

// Builds a refusal with the given code and message. The readers report it as Result -1 and keep
// the code and text.
std::string FailureReply(int code, const char* message)
{
    return "<Gathermill><Version>2.0</Version><Result>failure</Result><Errcode>" +
           std::to_string(code) + "</Errcode><Errmsg>" + message + "</Errmsg></Gathermill>";
}

// A success head with no payload. The fixture answers set_download with it, and it is the "done"
// case of the file-state test.
const char kSuccess[] = "<Gathermill><Version>2.0</Version><Result>success</Result>"
                        "<Errcode>0</Errcode><Errmsg/></Gathermill>";

// Converts a UTF-16 record field of the given unit count to wxString. The comparisons with short
// texts rely on it ending at the text's terminator, not at the field's end.
wxString Text(const char16_t* field, size_t units) { return trevlo::FromUtf16(field, units); }
// Deduces the unit count from the array type, so the whole fixed field is handed over without a
// size at the call site.
template <size_t N> wxString Text(const char16_t (&field)[N]) { return Text(field, N); }

// ---------------------------------------------------------------------------------------------
// Reply classes

TEST(TaskFileListXml, ReadsEachFileAndItsValues)
{
    // One <File> body and what the reader must make of it.
    struct Case {
        const char* file; // content of one <File>
        // Only a case-insensitive "true" or an exact "1" give 1. "01" and "yes" read as 0.
        uint8_t checked;
        // Leading digits are read and the rest ignored: "12abc" gives 12. "-2" wraps to 2^32 - 2,
        // and an empty or missing element gives 0.
        uint32_t index;
        // The expected path as UTF-8. A missing Path element gives an empty text.
        const char* path;
    } cases[] = {
        {"<Checked>true</Checked><Index>12abc</Index><Path>a/b.iso</Path>", 1, 12, "a/b.iso"},
        {"<Checked>TRUE</Checked><Index>3</Index>", 1, 3, ""},
        {"<Checked>TrUe</Checked>", 1, 0, ""},
        {"<Checked>1</Checked><Index>-2</Index>", 1, static_cast<uint32_t>(-2), ""},
        {"<Checked>01</Checked>", 0, 0, ""},
        {"<Checked>yes</Checked><Index></Index>", 0, 0, ""},
        {"<Path>d\xC3\xA9j\xC3\xA0</Path>", 0, 0, "d\xC3\xA9j\xC3\xA0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TaskFileListXml reply;
        // Parse returns 1 for any reply it can read, and each case's reply holds exactly one file.
        ASSERT_EQ(reply.Parse(FileListReply({c.file}).c_str()), 1);
        ASSERT_EQ(reply.GetCount(), 1);
        EXPECT_EQ(reply.GetAt(0)->Checked, c.checked);
        EXPECT_EQ(reply.GetAt(0)->Index, c.index);
        // Comparing through FromUTF8 makes the multibyte path compare as text rather than as
        // bytes.
        EXPECT_EQ(Text(reply.GetAt(0)->Path), wxString::FromUTF8(c.path));
    }
}

TEST(TaskFileListXml, HeadListsAndBounds)
{
    // The same reader is reused across parses, so each Parse must drop whatever an earlier one
    // stored.
    TaskFileListXml reply;
    // A refusal is a readable reply without files; an earlier reply's files are gone.
    ASSERT_EQ(reply.Parse(FileListReply({File(0, "1", "x")}).c_str()), 1);
    ASSERT_EQ(reply.Parse(FailureReply(903, "no session").c_str()), 1);
    // A "failure" Result reads as -1, and success is checked elsewhere as 1.
    EXPECT_EQ(reply.Result, -1);
    EXPECT_EQ(reply.Errcode, 903);
    EXPECT_EQ(reply.ErrmsgText(), "no session");
    EXPECT_EQ(reply.GetCount(), 0);

    // The root name is matched by case, so a lowercase root makes the reply unreadable (-1), not
    // merely empty.
    EXPECT_EQ(reply.Parse("<gathermill><Result>success</Result></gathermill>"), -1);
    // A declaration with no root element is unreadable as well.
    EXPECT_EQ(reply.Parse("<?xml version=\"1.0\"?>"), -1);
    // Only "File" elements of the first "File_List" count.
    ASSERT_EQ(reply.Parse("<Gathermill><Result>success</Result><File_List><File/><Dir/><File/>"
                          "</File_List><File_List><File/></File_List></Gathermill>"),
              1);
    // The two <File/> of the first list count. <Dir/> and the second File_List's file are skipped.
    EXPECT_EQ(reply.GetCount(), 2);

    // A reply longer than the cap keeps the first files only.
    EXPECT_EQ(reply.GetRecordLimit(), TaskFileListXml::kDefaultRecordLimit);
    // Lowering the cap below the reply's size checks that surplus files are dropped, not that the
    // parse fails.
    reply.SetRecordLimit(2);
    ASSERT_EQ(reply.Parse(
                  FileListReply({File(0, "1", "a"), File(1, "1", "b"), File(2, "1", "c")}).c_str()),
              1);
    // Three files against a cap of 2 keep "a" and "b". The parse still succeeds.
    ASSERT_EQ(reply.GetCount(), 2);
    // The kept files stay in reply order: the second one is "b".
    EXPECT_EQ(Text(reply.GetAt(1)->Path), "b");
}

TEST(TaskDetailXml, FillsTheDetailBlockByElementName)
{
    TaskDetailXml reply;
    // 100 characters, longer than the movefilefolder field, to show the cut at the field's size.
    const std::string longFolder(100, 'f');
    // Version 2.5 rather than 2.0 shows that Version is read from the reply as a number, not
    // assumed.
    const std::string body =
        "<Gathermill><Version>2.5</Version><Result>success</Result><Info_Data>"
        "<Creation_Date>cd</Creation_Date><Name>nm</Name><Comment>co</Comment>"
        "<Creator>cr</Creator><Piece_Length>pl</Piece_Length><Num_Pieces>np</Num_Pieces>"
        "<Infohash>ih</Infohash><Trackers>tr</Trackers><Error>er</Error>"
        "<Next_Announce>na</Next_Announce><Active_Time>at</Active_Time>"
        "<Seeding_Time>st</Seeding_Time><movefilefolder>" +
        longFolder + "</movefilefolder></Info_Data></Gathermill>";
    ASSERT_EQ(reply.Parse(body.c_str()), 1);
    EXPECT_FLOAT_EQ(reply.Version, 2.5f);
    EXPECT_EQ(reply.Result, 1);
    const tagBTTaskDetail& d = reply.Detail;
    // Pairs each text field of the detail block with the text its element carried. The loop reads
    // each of them with a length of 256 units.
    const std::pair<const char16_t*, const char*> fields[] = {
        {d.Creation_Date, "cd"}, {d.Name, "nm"},         {d.Comment, "co"},
        {d.Creator, "cr"},       {d.Piece_Length, "pl"}, {d.Num_Pieces, "np"},
        {d.Infohash, "ih"},      {d.Trackers, "tr"},     {d.Error, "er"},
        {d.Next_Announce, "na"}, {d.Active_Time, "at"},  {d.Seeding_Time, "st"},
    };
    for (const auto& [field, text] : fields)
        EXPECT_EQ(Text(field, 256), text);
    // Cut to its field; a missing element stays empty.
    EXPECT_EQ(Text(d.movefilefolder), wxString(64, 'f'));
    // This body has no dl_folder element, so that field keeps its zeroed content.
    EXPECT_EQ(Text(d.dl_folder), "");

    // A refusal reads the head only.
    TaskDetailXml refused;
    // The refusal still carries an Info_Data block, which the reader must ignore.
    ASSERT_EQ(refused.Parse("<Gathermill><Result>failure</Result><Errcode>12</Errcode>"
                            "<Errmsg>busy</Errmsg><Info_Data><Name>x</Name></Info_Data>"
                            "</Gathermill>"),
              1);
    EXPECT_EQ(refused.Result, -1);
    EXPECT_EQ(refused.Errcode, 12);
    EXPECT_EQ(refused.ErrmsgText(), "busy");
    // The refusal's Info_Data Name "x" was not read.
    EXPECT_EQ(Text(refused.Detail.Name), "");
    // A document whose root is not the expected element returns -1.
    EXPECT_EQ(refused.Parse("<html>no</html>"), -1);
}

// ---------------------------------------------------------------------------------------------
// Generation 2.0

struct BTFilesV2 : ::testing::Test {
    // A local HTTP server standing in for the NAS. It records each request and answers through
    // routes or forced replies.
    FakeNas nas;
    CSvrNodeBase node;
    // Collects every line the node logs, so tests can require exact lines or none at all.
    LogSink log;
    // What the NAS answers, by "todo".
    std::string filesBody = FileListReply({File(0, "1", "a.iso"), File(1, "0", "b.txt")});
    std::string detailBody = DetailReply("Ubuntu");
    FakeReply setReply = FakeReply::Text(kSuccess, "text/xml");

    void SetUp() override
    {
        nas.Route(kTaskOptionPath, [this](const RecordedRequest& r) {
            const std::string todo = r.Param("todo");
            if (todo == "get_file_list")
                return FakeReply::Text(filesBody, "text/xml");
            if (todo == "get_info_data")
                return FakeReply::Text(detailBody, "text/xml");
            return setReply;
        });
        // The NAS must be listening before the node is pointed at its port.
        ASSERT_TRUE(nas.Start());
        node.SetConnectionInfo("127.0.0.1", "admin", "secret", nas.Port(), 0);
        node.State().SetWireHost("127.0.0.1");
        // The '&' in the session id checks its encoding: every expected query carries it as
        // "S2%26x".
        node.State().SetSessionId("S2&x");
        // Setting version 2.0 makes the node take the generation 2.0 paths tested here.
        node.SetVersion("2.0");
        node.SetLogCallback(&LogSink::Write, &log);
        // Gives the node three file-info slots. Fresh slots carry task id -1, as SlotIds shows
        // before any query.
        node.State().Locked().Tasks().SetBTFileInfoCount(3);
    }
    // The route reads the bodies above: the NAS's threads end before those do.
    void TearDown() override { nas.Stop(); }
    // The route reads the answers under the test NAS's state lock, so they change under it too.
    template <typename T> void Answer(T& field, T value)
    {
        // Holding the NAS state lock keeps the route from reading a half-assigned string.
        auto lock = nas.LockState();
        field = std::move(value);
    }
    // Returns slot i of the node's per-task file cache. Callers keep i below the slot count set in
    // SetUp or by the test.
    server::CBTFileInfoArray& Slot(int i)
    {
        return *node.State().Locked().Tasks().GetBTFileInfo(i);
    }
    // Lists each slot's task id in slot order, with -1 for a free slot. It is the compact way
    // tests check which task holds which slot.
    std::vector<int32_t> SlotIds()
    {
        std::vector<int32_t> ids;
        const auto caches = node.State().Locked();
        for (int i = 0; i < caches.Tasks().GetBTFileInfoCount(); ++i)
            ids.push_back(Slot(i).m_nTaskId);
        return ids;
    }
    // Builds a log line as the node writes it, with the "[host:port] " prefix of this NAS.
    wxString Line(const char* text) const
    {
        return wxString::Format("[127.0.0.1:%d] ", nas.Port()) + text;
    }
};

TEST_F(BTFilesV2, RequestsAreExactlyTheTaskOptionGets)
{
    // The exact headers after the request target. Every request must be a GET carrying these three
    // headers in this order and nothing else.
    const std::string tail =
        " HTTP/1.1\r\nUser-Agent: Trevlo2\r\nHost: 127.0.0.1:" + std::to_string(nas.Port()) +
        "\r\nConnection: Keep-Alive\r\n\r\n";
    struct Case {
        const char* name;
        std::function<int(CSvrNodeBase&)> run;
        std::string query;
    } cases[] = {
        {"file list", [](auto& n) { return n.V20().QueryBTFile(7, nullptr); },
         "todo=get_file_list&task_id=7&sid=S2%26x&ver=2.0"},
        {"details", [](auto& n) { return n.V20().QueryBTTaskDetail(7, nullptr); },
         "todo=get_info_data&task_id=7&type=bt&sid=S2%26x&ver=2.0"},
        {"download a file", [](auto& n) { return n.SetBTFileState(7, 3, 1, nullptr); },
         "todo=set_download&task_id=7&checked_index=3&sid=S2%26x&ver=2.0"},
        {"skip a file", [](auto& n) { return n.SetBTFileState(7, 3, 2, nullptr); },
         "todo=set_download&task_id=7&unchecked_index=3&sid=S2%26x&ver=2.0"},
        {"negative numbers", [](auto& n) { return n.SetBTFileState(-4, -1, 0, nullptr); },
         "todo=set_download&task_id=-4&unchecked_index=-1&sid=S2%26x&ver=2.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the record lets each case be checked against its own single request.
        nas.ClearRequests();
        EXPECT_EQ(c.run(node), NODE_RESULT_OK);
        const auto requests = nas.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].raw, "GET /cgi-bin/Pelnor/GM_Task_Option.cgi?" + c.query + tail);
    }
    // Successful requests log nothing.
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(BTFilesV2, FilesFillTheTasksOwnSlot)
{
    // On 2.0 the dispatcher sends the file-list query. Task 7 claims slot 0, the first free one.
    ASSERT_EQ(node.QueryBTFiles(7, nullptr), NODE_RESULT_OK);
    ASSERT_EQ(Slot(0).GetSize(), 2);
    EXPECT_EQ(Slot(0).GetAt(0)->Checked, 1);
    EXPECT_EQ(Text(Slot(0).GetAt(1)->Path), "b.txt");
    // The other slots stay empty.
    EXPECT_EQ(Slot(1).GetSize(), 0);

    // Three files, then two: the slot keeps two.
    Answer(filesBody, FileListReply({File(0, "1", "x"), File(1, "1", "y"), File(2, "1", "z")}));
    ASSERT_EQ(node.V20().QueryBTFile(7, nullptr), NODE_RESULT_OK);
    EXPECT_EQ(Slot(0).GetSize(), 3);
    Answer(filesBody, FileListReply({File(5, "0", "p"), File(6, "1", "q")}));
    ASSERT_EQ(node.V20().QueryBTFile(7, nullptr), NODE_RESULT_OK);
    // Three files and then two leave two, not three, so a new list replaces the slot's files
    // rather than merging with them.
    ASSERT_EQ(Slot(0).GetSize(), 2);
    EXPECT_EQ(Slot(0).GetAt(0)->Index, 5u);
    EXPECT_EQ(Text(Slot(0).GetAt(1)->Path), "q");
    // Repeated queries for task 7 reuse slot 0 and claim no other.
    EXPECT_EQ(SlotIds(), (std::vector<int32_t>{7, -1, -1}));

    // A second task takes the next free slot; the details of the first land in its slot.
    ASSERT_EQ(node.V20().QueryBTFile(8, nullptr), NODE_RESULT_OK);
    // The detail query looks up the slot task 7 already holds, not a new one.
    ASSERT_EQ(node.V20().QueryBTTaskDetail(7, nullptr), NODE_RESULT_OK);
    EXPECT_EQ(SlotIds(), (std::vector<int32_t>{7, 8, -1}));
    EXPECT_EQ(Text(Slot(0).Detail().Name), "Ubuntu");
    EXPECT_EQ(Text(Slot(0).Detail().Trackers), "udp://t.example:80");
    // Only files were asked for task 8, so its detail block stays empty.
    EXPECT_EQ(Text(Slot(1).Detail().Name), "");
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(BTFilesV2, NoSlotForTheTask)
{
    // All three slots are held by other tasks, so task 9 has nowhere to go.
    Slot(0).m_nTaskId = 1;
    Slot(1).m_nTaskId = 2;
    Slot(2).m_nTaskId = 3;
    // With no slot left the query fails and logs the lookup failure.
    EXPECT_EQ(node.V20().QueryBTFile(9, nullptr), NODE_RESULT_OPERATION_FAILED);
    EXPECT_TRUE(log.Has(Line("CSvrNodeBase::QueryBTFile: Can't find task id")));
    EXPECT_EQ(node.V20().QueryBTTaskDetail(9, nullptr), NODE_RESULT_OPERATION_FAILED);
    EXPECT_TRUE(log.Has(Line("CSvrNodeBase::QueryBTTaskDetail: Can't find task id")));

    // A negative id would pass for a free slot's mark: it claims none.
    Slot(2).m_nTaskId = -1;
    // Id -1 equals a free slot's mark, but the query fails instead of matching that slot.
    EXPECT_EQ(node.V20().QueryBTFile(-1, nullptr), NODE_RESULT_OPERATION_FAILED);
    EXPECT_EQ(SlotIds(), (std::vector<int32_t>{1, 2, -1}));
    // The refused id left slot 2 free and empty.
    EXPECT_EQ(Slot(2).GetSize(), 0);

    // No BitTorrent task at all: no slot.
    node.State().Locked().Tasks().SetBTFileInfoCount(0);
    log.lines.clear();
    // With zero slots, the dispatcher fails through the same 2.0 file query and its log line.
    EXPECT_EQ(node.QueryBTFiles(7, nullptr), NODE_RESULT_OPERATION_FAILED);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], Line("CSvrNodeBase::QueryBTFile: Can't find task id"));
}

TEST_F(BTFilesV2, FailedRepliesLeaveTheCacheAlone)
{
    // Slot 0 holds task 7 with a cached name and one file. The queries below ask for task 8, which
    // a success would put in slot 1.
    Slot(0).m_nTaskId = 7;
    tagBTTaskDetail cached{};
    trevlo::CopyToUtf16Field(cached.Name, 256, "cached");
    Slot(0).SetDetail(cached);
    Slot(0).SetSize(1);
    struct Case {
        const char* name;
        FakeReply reply;
        int result;
        // err starts at -1 before each call, so -1 afterwards shows that the call did not write
        // it.
        int errCode;         // -1: untouched
        const char* logTail; // null: no line
    } cases[] = {
        {"refused", FakeReply::Text(FailureReply(12, "busy")), NODE_RESULT_OPERATION_FAILED, 12,
         ": Check xml result failed[busy]"},
        {"refused, no session", FakeReply::Text(FailureReply(903, "sid")), NODE_RESULT_AUTH_FAILED,
         903, ": Check xml result failed[sid]"},
        {"empty body", FakeReply::Text(""), NODE_RESULT_OPERATION_FAILED, -1,
         ": No readable reply"},
        {"HTML body", FakeReply::Text("<html>oops</html>"), NODE_RESULT_OPERATION_FAILED, -1,
         ": No readable reply"},
        {"HTTP 401", FakeReply::Status(401), NODE_RESULT_AUTH_FAILED, -1,
         ": Check http status - Auth failed"},
        {"HTTP 500", FakeReply::Status(500), NODE_RESULT_REQUEST_FAILED, -1,
         ": Check http status - not OK [500]"},
    };
    // Each operation's name is also the prefix of its log lines. The one with the "Detail" suffix
    // is the detail query.
    for (const char* op : {"CSvrNodeBase::QueryBTTaskDetail", "CSvrNodeBase::QueryBTFile"}) {
        const bool detail = wxString(op).EndsWith("Detail");
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(op) + ": " + c.name);
            log.lines.clear();
            // The forced reply stands in for the route's answer to this case's query.
            nas.ForceReply(c.reply, 1);
            int err = -1;
            EXPECT_EQ(detail ? node.V20().QueryBTTaskDetail(8, &err)
                             : node.V20().QueryBTFile(8, &err),
                      c.result);
            EXPECT_EQ(err, c.errCode);
            if (c.logTail) {
                ASSERT_EQ(log.lines.size(), 1u);
                EXPECT_EQ(log.lines[0], Line(op) + c.logTail);
            } else {
                EXPECT_TRUE(log.lines.empty());
            }
            // A failed reply claims no slot, and slot 0 keeps its cached details and its one file.
            EXPECT_EQ(SlotIds(), (std::vector<int32_t>{7, -1, -1}));
            EXPECT_EQ(Text(Slot(0).Detail().Name), "cached");
            EXPECT_EQ(Slot(0).GetSize(), 1);
        }
    }
}

TEST_F(BTFilesV2, SetBTFileStateOutcomes)
{
    struct Case {
        const char* name;
        FakeReply reply;
        int result;
        int errCode;
    } cases[] = {
        {"done", FakeReply::Text(kSuccess), NODE_RESULT_OK, -1},
        // The NAS's 903 is a failure like any other here.
        {"refused", FakeReply::Text(FailureReply(903, "sid")), NODE_RESULT_OPERATION_FAILED, 903},
        {"empty body", FakeReply::Text(""), NODE_RESULT_OPERATION_FAILED, -1},
        {"unreadable", FakeReply::Text("<Gathermill>"), NODE_RESULT_OPERATION_FAILED, -1},
        {"HTTP 401", FakeReply::Status(401), NODE_RESULT_AUTH_FAILED, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // setReply is read by the route under the NAS lock, so it is changed through Answer.
        Answer(setReply, c.reply);
        int err = -1;
        // State 1 asks for file 0 to be downloaded. Each case only changes the NAS's answer.
        EXPECT_EQ(node.SetBTFileState(7, 0, 1, &err), c.result);
        // Success leaves err at -1, while a refusal copies the NAS code into it.
        EXPECT_EQ(err, c.errCode);
    }
    // The refusal's message is logged with the operation's name.
    EXPECT_TRUE(log.Has(Line("CSvrNodeBase::SetBTFileState: Check xml result failed[sid]")));
    // Setting a file's state never claims a file-info slot.
    EXPECT_EQ(SlotIds(), (std::vector<int32_t>{-1, -1, -1}));
}

TEST_F(BTFilesV2, TaskDetailAsksForDetailsThenFiles)
{
    int err = 0;
    // For a "bt" task on 2.0, the details are asked first and then the files. Both fill the same
    // slot.
    ASSERT_EQ(node.QueryTaskDetail(7, "bt", &err), NODE_RESULT_OK);
    auto requests = nas.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Param("todo"), "get_info_data");
    EXPECT_EQ(requests[1].Param("todo"), "get_file_list");
    EXPECT_EQ(Slot(0).m_nTaskId, 7);
    EXPECT_EQ(Text(Slot(0).Detail().Name), "Ubuntu");
    EXPECT_EQ(Slot(0).GetSize(), 2);

    // A refused detail query ends the operation before the file query, whatever the refusal.
    for (FakeReply refusal : {FakeReply::Status(401), FakeReply::Text(FailureReply(903, "sid"))}) {
        nas.ClearRequests();
        nas.ForceReply(refusal, 1);
        EXPECT_EQ(node.QueryTaskDetail(7, "bt", &err), NODE_RESULT_OPERATION_FAILED);
        // Only the detail request went out: the file query was skipped.
        EXPECT_EQ(nas.RequestCount(), 1u);
    }
    // A refused file query fails the whole.
    Answer(filesBody, FailureReply(5, "gone"));
    EXPECT_EQ(node.QueryTaskDetail(7, "bt", &err), NODE_RESULT_OPERATION_FAILED);
    // err carries the code of the file query that failed.
    EXPECT_EQ(err, 5);
}

TEST_F(BTFilesV2, OperationsOfOtherGenerationsSendNothing)
{
    struct Case {
        const char* version;
        std::function<int(CSvrNodeBase&)> run;
        int result;
        const char* logTail; // null: no line
    } cases[] = {
        {"3.0", [](auto& n) { return n.SetBTFileState(7, 0, 1, nullptr); },
         NODE_RESULT_REQUEST_FAILED, "CSvrNodeBase::SetBTFileState: Version failed"},
        {"3.0", [](auto& n) { return n.V20().QueryBTFile(7, nullptr); }, NODE_RESULT_REQUEST_FAILED,
         "CSvrNodeBase::QueryBTFile: Version failed"},
        {"1.0", [](auto& n) { return n.V20().QueryBTTaskDetail(7, nullptr); },
         NODE_RESULT_REQUEST_FAILED, "CSvrNodeBase::QueryBTTaskDetail: Version failed"},
        {"1.0", [](auto& n) { return n.QueryBTFiles(7, nullptr); }, NODE_RESULT_REQUEST_FAILED,
         nullptr},
        {"0.5", [](auto& n) { return n.QueryTaskDetail(7, "bt", nullptr); },
         NODE_RESULT_OPERATION_FAILED, nullptr},
    };
    for (const auto& c : cases) {
        // Several cases share a version, so the trace uses the log line where there is one.
        SCOPED_TRACE(c.logTail ? c.logTail : c.version);
        log.lines.clear();
        // Each case sets its own version, because the previous case's setting persists on the
        // node.
        node.SetVersion(c.version);
        EXPECT_EQ(c.run(node), c.result);
        if (c.logTail) {
            ASSERT_EQ(log.lines.size(), 1u);
            EXPECT_EQ(log.lines[0], Line(c.logTail));
        } else {
            EXPECT_TRUE(log.lines.empty());
        }
    }
    // No generation mismatch sent any request, whether it logged or not.
    EXPECT_EQ(nas.RequestCount(), 0u);
}

TEST_F(BTFilesV2, NodeArrayWrapperMapsTheResult)
{
    // The array wrapper maps node results to SVR_RESULT codes and handles missing nodes.
    CSvrNodeBaseArray array;
    int code = -1;
    // A return of 0 means the server was added. The test then drives the node the array holds.
    ASSERT_EQ(array.AddServer("127.0.0.1", nas.Port(), "admin", "secret", 0, code, nullptr, nullptr,
                              0, 1),
              0);
    auto added = array.GetAt(0);
    added->SetVersion("2.0");
    // One slot is enough for task 7's details and files.
    added->State().Locked().Tasks().SetBTFileInfoCount(1);

    // A node OK becomes SVR_RESULT_OK.
    EXPECT_EQ(array.QueryBTDetail(array.GetAt(0), 7, "bt", nullptr), SVR_RESULT_OK);
    // The detail request gets a 401, which ends the operation before the file query.
    nas.ForceReply(FakeReply::Status(401), 1);
    EXPECT_EQ(array.QueryBTDetail(array.GetAt(0), 7, "bt", nullptr), SVR_RESULT_OPERATION_FAILED);
    // An index past the one added node and a null node both give DISCONNECTED.
    EXPECT_EQ(array.QueryBTDetail(array.GetAt(1), 7, "bt", nullptr), SVR_RESULT_DISCONNECTED);
    EXPECT_EQ(array.QueryBTDetail(nullptr, 7, "bt", nullptr), SVR_RESULT_DISCONNECTED);
}

// ---------------------------------------------------------------------------------------------
// Generation 3.0

struct BTFilesV3 : ::testing::Test {
    FakeNas nas;
    CSvrNodeBase node;
    LogSink log;

    void SetUp() override
    {
        // Starts the fake NAS with its 3.0 service. A failure there stops the test before the
        // connection.
        ASSERT_NO_FATAL_FAILURE(StartV30Nas(nas));
        // Connecting logs in through the 3.0 service. The session it yields is checked in the
        // failure test.
        ASSERT_EQ(node.ConnectServer("127.0.0.1", "admin", nas.Port(), "secret", 0),
                  NODE_RESULT_OK);
        // The log is attached after connecting, so only the tests' own operations can add lines.
        node.SetLogCallback(&LogSink::Write, &log);
        // The tasks of the NAS as the task list would have left them.
        const auto caches = node.State().Locked();
        auto& tasks = caches.Tasks();
        // Three tasks in the all-tasks list and three file-info slots, as a task list reply would
        // have left them.
        tasks.SetAllBTCount(3);
        tasks.SetBTFileInfoCount(3);
        const uint32_t ids[] = {12, 13, 14};
        for (int i = 0; i < 3; ++i)
            tasks.EditBTTask(i, BT_LIST_ALL, [&](tagBTTaskInfo& t) {
                t.ID = ids[i];
                // The third task, id 14, is an HTTP task. Its detail lands in its task record
                // instead of a file slot.
                if (i == 2)
                    t.type = TASK_TYPE_HTTP;
            });
        // Clearing the login traffic means tests count only their own requests.
        nas.ClearRequests();
    }
    // The NAS's 3.0 state. Callers hold LockState while reading or changing it.
    Protocol30Service& Service() { return nas.State<Protocol30Service>(); }
};

TEST_F(BTFilesV3, TaskDetailReadsTheTaskInfoOfItsType)
{
    // Any text but "HTTP" asks for a BitTorrent task.
    for (const char* type : {"bt", "http", ""}) {
        SCOPED_TRACE(type);
        nas.ClearRequests();
        // The result is not checked here, because the test is about the request each type sends.
        node.QueryTaskDetail(12, type, nullptr);
        const auto requests = nas.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].Param("operation"), "getTaskInfo");
        EXPECT_EQ(requests[0].Param("type"), "bt");
        EXPECT_EQ(requests[0].Param("id"), "12");
    }
    // After the queries, task 12 holds slot 0 with its name and three files. The third file is
    // unchecked.
    server::CBTFileInfoArray& slot = *node.State().Locked().Tasks().GetBTFileInfo(0);
    EXPECT_EQ(slot.m_nTaskId, 12);
    EXPECT_EQ(Text(slot.Detail().Name), "Ubuntu ISO");
    ASSERT_EQ(slot.GetSize(), 3);
    EXPECT_EQ(slot.GetAt(2)->Checked, 0);

    nas.ClearRequests();
    // "HTTP" sends type=http. The reply fills task 14's record, the third in the all-tasks list.
    EXPECT_EQ(node.QueryTaskDetail(14, "HTTP", nullptr), NODE_RESULT_OK);
    EXPECT_EQ(nas.Requests().at(0).Param("type"), "http");
    auto http = std::make_unique<tagBTTaskInfo>();
    ASSERT_TRUE(node.State().Locked().Tasks().GetBTTask(2, BT_LIST_ALL, *http));
    EXPECT_EQ(Text(http->Name), "manual.pdf");
    EXPECT_EQ(Text(http->Time_Left), "00:10:00");

    // The dispatcher of the file query asks for the same.
    nas.ClearRequests();
    // On 3.0 the file query dispatcher sends the same getTaskInfo request as the detail query.
    EXPECT_EQ(node.QueryBTFiles(12, nullptr), NODE_RESULT_OK);
    EXPECT_EQ(nas.Requests().at(0).Param("operation"), "getTaskInfo");
}

TEST_F(BTFilesV3, TaskDetailFailuresKeepTheSession)
{
    // An id the NAS does not know fails the query.
    EXPECT_EQ(node.QueryTaskDetail(99, "bt", nullptr), NODE_RESULT_OPERATION_FAILED);
    {
        auto lock = nas.LockState();
        // The next request alone is answered as unauthorized.
        Service().unauthorizedReplies = 1;
    }
    EXPECT_EQ(node.QueryTaskDetail(12, "bt", nullptr), NODE_RESULT_OPERATION_FAILED);
    // The session from login is still in place after the unauthorized reply.
    EXPECT_EQ(node.V30().Endpoint()->GetSessionId(), "S30-1");
    // Neither failure logged a line.
    EXPECT_TRUE(log.lines.empty());
    // Without an id the NAS could name no task: nothing is sent.
    nas.ClearRequests();
    // Id -1 fails before any request is built.
    EXPECT_EQ(node.QueryTaskDetail(-1, "bt", nullptr), NODE_RESULT_OPERATION_FAILED);
    EXPECT_EQ(nas.RequestCount(), 0u);
}

// A detail reply that cannot be read fails the query and leaves the task's details, files and
// counters as they were; a text past what a reader keeps of one is cut to its field.
TEST_F(BTFilesV3, HostileDetailRepliesFailAndChangeNothing)
{
    // A first good read fills slot 0, so later failures can be checked against it.
    ASSERT_EQ(node.QueryTaskDetail(12, "bt", nullptr), NODE_RESULT_OK);
    // Snapshots slot 0's name and file count under the cache lock.
    const auto held = [&] {
        const auto caches = node.State().Locked();
        const server::CBTFileInfoArray& slot = *caches.Tasks().GetBTFileInfo(0);
        return std::make_pair(Text(slot.Detail().Name), slot.GetSize());
    };
    const auto before = held();
    // A valid start whose name "new" would show up if a partly read reply were stored.
    const std::string head = R"({"result":"success","taskInfo":{"infoData":{"name":"new"},)";
    const std::string replies[] = {
        // Cut off in the file list, in a group, after the root's first member.
        head + R"("fileList":[{"path":"a"},{"pa)",
        head + R"("btData":{"dlRate":)",
        R"({"result":"success",)",
        // A file list or task info of another type.
        head + R"("fileList":{"path":"a"}}})",
        R"({"result":"success","taskInfo":[1]})",
        // Nested past what a reply may nest.
        head + R"("fileList":[{"path":)" + std::string(64, '[') + std::string(64, ']') + "}]}}",
    };
    // Each reply must fail without touching the cached name or file count.
    for (const std::string& reply : replies) {
        SCOPED_TRACE(reply);
        nas.ForceReply(FakeReply::Json(reply), 1);
        EXPECT_EQ(node.QueryTaskDetail(12, "bt", nullptr), NODE_RESULT_OPERATION_FAILED);
        EXPECT_EQ(held(), before);
    }
    // A single path of 70000 characters, far longer than the path field.
    nas.ForceReply(
        FakeReply::Json(head + R"("fileList":[{"path":")" + std::string(70000, 'p') + R"("}]}})"),
        1);
    // An over-long text does not fail the reply. The new name and the one file are stored.
    EXPECT_EQ(node.QueryTaskDetail(12, "bt", nullptr), NODE_RESULT_OK);
    const auto caches = node.State().Locked();
    const server::CBTFileInfoArray& slot = *caches.Tasks().GetBTFileInfo(0);
    EXPECT_EQ(Text(slot.Detail().Name), "new");
    ASSERT_EQ(slot.GetSize(), 1);
    // The path is cut to 255 characters.
    EXPECT_EQ(Text(slot.GetAt(0)->Path), wxString('p', 255));
}

TEST_F(BTFilesV3, FileChoiceGoesToTheNas)
{
    // File indexes "0, 2" are checked and "1" is unchecked, as the NAS's task state then shows.
    ASSERT_EQ(node.SetBTFileList(12, "", "0, 2", "1"), NODE_RESULT_OK);
    auto request = nas.Requests().back();
    EXPECT_EQ(request.Param("operation"), "setTaskFileList");
    EXPECT_EQ(request.Param("type"), "bt");
    EXPECT_EQ(request.Param("taskID"), "12");
    {
        auto lock = nas.LockState();
        const V30Task& task = *Service().FindTask(12);
        EXPECT_TRUE(task.files[0].checked);
        EXPECT_FALSE(task.files[1].checked);
        EXPECT_TRUE(task.files[2].checked);
    }
    // Without an id the task is named by its torrent, encoded once.
    ASSERT_EQ(node.SetBTFileList(0, "Paused Movie", "", ""), NODE_RESULT_OK);
    request = nas.Requests().back();
    EXPECT_FALSE(request.HasParam("taskID"));
    EXPECT_EQ(request.Param("fileName"), "Paused Movie");
    // The raw target shows the space encoded once, as %20, so the NAS decodes it back to the plain
    // name.
    EXPECT_NE(request.target.find("fileName=Paused%20Movie"), std::string::npos);

    // An unknown id fails and logs "Operation FAIL".
    EXPECT_EQ(node.SetBTFileList(99, "", "0", ""), NODE_RESULT_OPERATION_FAILED);
    EXPECT_TRUE(log.Has("Operation FAIL"));
}

} // namespace
