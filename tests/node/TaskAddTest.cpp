// Adding tasks on every generation: torrent uploads, links, feed items, and the diagnosis of a
// failed task, seen from the test NAS.
#include "TrevloServer/Node/SvrNodeBase.h"
#include "TrevloServer/Protocol30/FunctionNodeBaseV30.h"
#include "TrevloServer/Records/ServerBTFileInfoArray.h"
#include "tests/fakenas/FakeNas.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/Protocol30Service.h"
#include "tests/node/NodeTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

using namespace trevlo::fakenas;
using trevlo::test::AimLegacyNode;
using trevlo::test::ConnectV30Node;
using trevlo::test::LogPrefix;
using trevlo::test::LogSink;
using trevlo::test::TempDir;

namespace {

// Tests how a node adds download tasks to a fake NAS across protocol generations: torrent uploads,
// links, feed items and the diagnosis query for a failed task. The legacy fixture aims the node at
// the fake with a fixed token and session id, and compares the exact bytes of each request. It
// also checks result codes, error numbers, output text and log lines, and that nothing is sent
// when an input is refused. The 3.0 fixture connects through that protocol and reads the fake
// service's recorded state under its lock. Each case forces the fake's reply before calling the
// node, and most tests end by checking that no credential reached the log.
const std::string kBoundary = "--TREVLO--MULTI-PARTS-FORM-DATA-BOUNDARY---";
const char kToken[] = "YWRtaW46c2VjcmV0";

// Builds the XML envelope that legacy replies use. The node reads Result, Errcode and Errmsg from
// it, so a failure case only needs a non-"success" result, a code and an optional message.
FakeReply Xml(const std::string& result, int code = 0, const std::string& msg = "")
{
    return FakeReply::Text("<Gathermill><Version>2.0</Version><Result>" + result +
                               "</Result><Errcode>" + std::to_string(code) + "</Errcode><Errmsg>" +
                               msg + "</Errmsg></Gathermill>",
                           "text/xml");
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // The stream is a temporary that truncates and closes at the end of the statement. Binary mode
    // keeps NUL bytes and CRLF pairs exactly as given.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Shared setup for generations 0.0 to 2.0. Every test gets its own fake NAS, node, captured log
// and temporary folder.
struct TaskAddLegacyFixture : ::testing::Test {
    FakeNas nas;
    CSvrNodeBase node;
    LogSink log;
    TempDir dir;

    // Points the node at the fake with the token and session id "SID7". Tests that expect
    // "Authorization: Basic" headers or "sid=SID7" in a query rely on these two values.
    void SetUp() override { AimLegacyNode(node, nas, log, kToken, "SID7"); }
    // Must match the Host header the node writes. The fake listens on its own port, so the port is
    // read at run time.
    std::string HostLine() const { return "Host: 127.0.0.1:" + std::to_string(nas.Port()); }
    wxString Line(const wxString& text) const { return LogPrefix(nas) + text; }
    // Needs an exact match of a whole log line, including the prefix that names the fake. A
    // message that only contains the text does not count.
    bool Logged(const wxString& text)
    {
        for (const auto& l : log.lines)
            if (l == Line(text))
                return true;
        return false;
    }
    // Checks every captured line for the password text, the token and the session id. Tests call
    // it after requests that carried all three.
    void NoSecretsLogged()
    {
        for (const auto& l : log.lines) {
            EXPECT_EQ(l.Find("secret"), wxNOT_FOUND) << l;
            EXPECT_EQ(l.Find(kToken), wxNOT_FOUND) << l;
            EXPECT_EQ(l.Find("SID7"), wxNOT_FOUND) << l;
        }
    }
    std::string Torrent(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir.File(name);
        WriteFile(path, bytes);
        return path;
    }
};

// The multipart body expected for one file part named F_NAME. Its length is part head + file +
// close delimiter, as the length test below adds it up.
std::string UploadBody(const std::string& fileName, const std::string& bytes)
{
    return "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"F_NAME\"; filename=\"" +
           fileName + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n--" +
           kBoundary + "--\r\n";
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Torrent uploads of generations 0.0 to 2.0

TEST_F(TaskAddLegacyFixture, TorrentUploadIsExactlyTheMultipartPost)
{
    // The payload holds a NUL, a CRLF and a fake "--x--" delimiter. It must reach the NAS byte for
    // byte, with nothing cut off at the NUL and nothing escaped.
    const std::string bytes = std::string("d8:announce") + '\0' + "\r\n--x--\r\ne";
    const std::string path = Torrent("a \"b\".torrent", bytes);
    const std::string body = UploadBody("a b.torrent", bytes);
    // Generations 0.0 and 1.0 post to the same legacy script with Basic authorization. 2.0 posts
    // to its own script with the session id in the query and sends no Authorization header.
    struct Case {
        const char* version;
        std::string requestLine;
        std::string authLine;
    } cases[] = {
        {"1.0", "POST /cgi-bin/Pelnor/DL_Task_Option.cgi?todo=add HTTP/1.1",
         std::string("Authorization: Basic ") + kToken + "\r\n"},
        {"0.0", "POST /cgi-bin/Pelnor/DL_Task_Option.cgi?todo=add HTTP/1.1",
         std::string("Authorization: Basic ") + kToken + "\r\n"},
        {"2.0",
         "POST /cgi-bin/Pelnor/GM_Task_Option.cgi?todo=add&type=bt&ver=2.0&sid=SID7 HTTP/1.1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        nas.ClearRequests();
        node.SetVersion(c.version);
        nas.ForceReply(Xml("success"), 1);
        server::CBTFileInfoArray files;
        // Starts at -1 so the test can tell whether the node wrote it. A success leaves the error
        // number untouched.
        int err = -1;
        EXPECT_EQ(node.AddBTTask(path, "moved", 1, files, &err), NODE_RESULT_OK);
        EXPECT_EQ(err, -1);
        // The legacy upload reports no file list, so the array stays empty even on success.
        EXPECT_EQ(files.GetSize(), 0);
        const auto requests = nas.Requests();
        ASSERT_EQ(requests.size(), 1u);
        // Only the base name travels, without its quotes.
        EXPECT_EQ(requests[0].raw,
                  c.requestLine + "\r\nContent-Type: multipart/form-data; boundary=" + kBoundary +
                      "\r\nContent-Length: " + std::to_string(body.size()) +
                      "\r\nUser-Agent: Trevlo\r\n" + HostLine() + "\r\nConnection: Keep-Alive\r\n" +
                      c.authLine + "\r\n" + body);
    }
    NoSecretsLogged();
}

// Works through the Content-Length sum with a 43-character boundary and a 20-character name: 169
// bytes of part head, 1000 file bytes and 51 bytes of close delimiter give 1220. Both the header
// and the received body must agree on it.
TEST_F(TaskAddLegacyFixture, TorrentUploadLengthCountsPartHeadFileAndCloseDelimiter)
{
    // A 20-character name: a part head of 169 bytes and a close delimiter of 51.
    const std::string path = Torrent("0123456789ab.torrent", std::string(1000, 'x'));
    nas.ForceReply(Xml("success"), 1);
    server::CBTFileInfoArray files;
    EXPECT_EQ(node.Legacy().AddBTTask(path, "", 0, files, nullptr), NODE_RESULT_OK);
    const auto requests = nas.Requests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_NE(requests[0].Header("Content-Length"), nullptr);
    EXPECT_EQ(*requests[0].Header("Content-Length"), "1220");
    EXPECT_EQ(requests[0].body.size(), 1220u);
}

TEST_F(TaskAddLegacyFixture, TorrentUploadOutcomes)
{
    const std::string path = Torrent("t.torrent", "d4:infoe");
    struct Case {
        const char* name;
        const char* version;
        FakeReply reply;
        int result;
        int err;             // -1: untouched
        // Only the part after the operation name. The loop picks AddV1BTTask or AddV2BTTask from
        // the version.
        const char* logTail; // after "CSvrNodeBase::AddVnBTTask:"; null: no line
    } cases[] = {
        {"NAS failure", "1.0", Xml("fail", 12, "busy"), NODE_RESULT_OPERATION_FAILED, 12,
         " Check xml result failed[busy]"},
        {"903 on 1.0 is a plain failure", "1.0", Xml("fail", 903), NODE_RESULT_OPERATION_FAILED,
         903, " Check xml result failed[]"},
        {"903 on 2.0 is refused credentials", "2.0", Xml("fail", 903), NODE_RESULT_AUTH_FAILED, 903,
         " Check xml result failed[]"},
        {"other NAS failure on 2.0", "2.0", Xml("fail", 4), NODE_RESULT_OPERATION_FAILED, 4,
         " Check xml result failed[]"},
        {"401", "1.0", FakeReply::Status(401), NODE_RESULT_AUTH_FAILED, -1,
         " Check http status - Auth failed"},
        {"500", "2.0", FakeReply::Status(500), NODE_RESULT_REQUEST_FAILED, -1,
         "  Check http status - not OK [500]"},
        {"empty body", "1.0", FakeReply::Text(""), NODE_RESULT_OPERATION_FAILED, -1,
         " No readable reply"},
        {"HTML body", "2.0", FakeReply::Text("<html><body>oops</body></html>", "text/html"),
         NODE_RESULT_OPERATION_FAILED, -1, " No readable reply"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        node.SetVersion(c.version);
        nas.ForceReply(c.reply, 1);
        server::CBTFileInfoArray files;
        int err = -1;
        EXPECT_EQ(node.AddBTTask(path, "", 0, files, &err), c.result);
        EXPECT_EQ(err, c.err);
        // Whatever the outcome, the node must hold no transport once the call returns.
        EXPECT_EQ(node.Requests().m_Transports.Count(), 0u);
        if (c.logTail) {
            const wxString op = c.version == std::string("2.0") ? "CSvrNodeBase::AddV2BTTask:"
                                                                : "CSvrNodeBase::AddV1BTTask:";
            EXPECT_TRUE(Logged(op + c.logTail))
                << (log.lines.empty() ? wxString("no line") : log.lines.back());
        }
    }
    NoSecretsLogged();
}

TEST_F(TaskAddLegacyFixture, RefusedTorrentFilesSendNothing)
{
    WriteFile(dir.File("empty.torrent"), "");
    const std::string big = dir.File("big.torrent");
    {
        const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // Makes a sparse file one byte larger than 64 MiB (67108865 bytes) without writing it.
        // This is the oversized case.
        ASSERT_EQ(::ftruncate(fd, (64 << 20) + 1), 0);
        ::close(fd);
    }
    struct Case {
        std::string path;
        const char* line;
    } cases[] = {
        {dir.File("missing.torrent"), " get torrent file size failed - invalid handle"},
        {"", " get torrent file size failed - invalid handle"},
        {dir.File("empty.torrent"), " torrent info failed"},
        {dir.Path(), " get torrent file size failed"},
        {big, " get torrent file size failed"},
    };
    for (const char* version : {"1.0", "2.0"}) {
        node.SetVersion(version);
        const wxString op = version == std::string("2.0") ? "CSvrNodeBase::AddV2BTTask:"
                                                          : "CSvrNodeBase::AddV1BTTask:";
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(version) + " " + c.path);
            server::CBTFileInfoArray files;
            int err = -1;
            EXPECT_EQ(node.AddBTTask(c.path, "", 0, files, &err), NODE_RESULT_REQUEST_FAILED);
            EXPECT_EQ(err, -1);
            EXPECT_TRUE(Logged(op + c.line));
        }
    }
    EXPECT_EQ(nas.RequestCount(), 0u);
}

TEST_F(TaskAddLegacyFixture, DispatchersRefuseGenerationsTheyDoNotServe)
{
    const std::string path = Torrent("t.torrent", "d4:infoe");
    // Each lambda calls one entry point that serves only some generations. The cases outlive
    // nothing here, so holding the functions by reference is enough.
    const std::function<int(CSvrNodeBase&)> torrent = [&](CSvrNodeBase& n) {
        server::CBTFileInfoArray files;
        return n.AddBTTask(path, "", 0, files, nullptr);
    };
    const std::function<int(CSvrNodeBase&)> legacyLink = [](CSvrNodeBase& n) {
        return n.AddV1HttpTask("http://a/b", "Downloads", "", "", nullptr);
    };
    const std::function<int(CSvrNodeBase&)> link = [](CSvrNodeBase& n) {
        wxString text;
        return n.AddHttpTask("http://a/b", "", "", "add_http_ftp", -1, nullptr, text);
    };
    struct Case {
        const char* version;
        const std::function<int(CSvrNodeBase&)>& run;
    } cases[] = {
        {"", torrent},       {"4.0", torrent}, {"2.0", legacyLink},
        {"3.0", legacyLink}, {"1.0", link},    {"0.5", link},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        node.SetVersion(c.version);
        EXPECT_EQ(c.run(node), NODE_RESULT_REQUEST_FAILED);
    }
    EXPECT_EQ(nas.RequestCount(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Links of generations 0.0 to 2.0

TEST_F(TaskAddLegacyFixture, V1LinkIsExactlyTheFormPost)
{
    struct Case {
        const char* name;
        wxString url, folder, user, password;
        std::string body;
    } cases[] = {
        {"with credentials", "http://h/x y", "Down loads", "bob&co", "p=w",
         "pwd=p%3Dw&user=bob%26co&url=http%3A%2F%2Fh%2Fx%20y&saveto=Down%20loads"},
        // Credentials go along only as a pair; non-ASCII text reaches the NAS as raw UTF-8.
        {"user without password", wxString::FromUTF8("ftp://h/\xc3\xa9t\xc3\xa9"), "D", "bob", "",
         "url=ftp%3A%2F%2Fh%2F\xc3\xa9t\xc3\xa9&saveto=D"},
        {"a line end cannot add a field", "http://h/a\r\nsaveto=x", "D", "", "pw",
         "url=http%3A%2F%2Fh%2Fa%0D%0Asaveto%3Dx&saveto=D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nas.ClearRequests();
        nas.ForceReply(Xml("success"), 1);
        int err = -1;
        EXPECT_EQ(node.AddV1HttpTask(c.url, c.folder, c.user, c.password, &err), NODE_RESULT_OK);
        EXPECT_EQ(err, -1);
        const auto requests = nas.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].raw,
                  "POST /cgi-bin/Pelnor/DL_Task_Option.cgi?todo=add_trevlo HTTP/1.1\r\n"
                  "Content-Type: application/x-www-form-urlencoded\r\n"
                  "Content-Length: " +
                      std::to_string(c.body.size()) +
                      "\r\n"
                      "User-Agent: Trevlo\r\n" +
                      HostLine() +
                      "\r\n"
                      "Connection: Keep-Alive\r\n"
                      "Authorization: Basic " +
                      kToken + "\r\n\r\n" + c.body);
    }
    NoSecretsLogged();
}

TEST_F(TaskAddLegacyFixture, V2LinkRequestAndAccountField)
{
    node.SetVersion("2.0");
    struct Case {
        const char* name;
        wxString operation;
        int32_t account;
        std::string body;
    } cases[] = {
        {"no account", "add_http_ftp", -1, "pwd=pw&user=u&url=magnet%3A%3Fxt%3Dabc"},
        {"account 0", "add_magnet_link", 0, "pwd=pw&user=u&acc_id=0&url=magnet%3A%3Fxt%3Dabc"},
        {"account -7", "add_rs", -7, "pwd=pw&user=u&acc_id=-7&url=magnet%3A%3Fxt%3Dabc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nas.ClearRequests();
        nas.ForceReply(Xml("success"), 1);
        // A successful 2.0 link does not write the text output, so the preset value must survive.
        wxString text = "preset";
        int err = -1;
        EXPECT_EQ(node.AddHttpTask("magnet:?xt=abc", "u", "pw", c.operation, c.account, &err, text),
                  NODE_RESULT_OK);
        EXPECT_EQ(text, "preset");
        const auto requests = nas.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].raw,
                  "POST /cgi-bin/Pelnor/GM_Task_Option.cgi?todo=" + c.operation.utf8_string() +
                      "&type=http_ftp&ver=2.0&sid=SID7 HTTP/1.1\r\n"
                      "Content-Type: application/x-www-form-urlencoded\r\n"
                      "Content-Length: " +
                      std::to_string(c.body.size()) +
                      "\r\n"
                      "User-Agent: Trevlo\r\n" +
                      HostLine() +
                      "\r\n"
                      "Connection: Keep-Alive\r\n\r\n" +
                      c.body);
    }
    // A kind outside the set never reaches the NAS.
    nas.ClearRequests();
    // Only the known operation names pass. "add_bt", an empty name and a name carrying an extra
    // query field are refused before sending, with err untouched.
    for (const wxString& bad : {wxString("add_bt"), wxString(""), wxString("add_rs&x=1")}) {
        int err = -1;
        wxString text;
        EXPECT_EQ(node.AddHttpTask("http://a", "", "", bad, -1, &err, text),
                  NODE_RESULT_REQUEST_FAILED);
        EXPECT_EQ(err, -1);
    }
    EXPECT_EQ(nas.RequestCount(), 0u);
    NoSecretsLogged();
}

TEST_F(TaskAddLegacyFixture, LinkOutcomes)
{
    struct Case {
        const char* name;
        const char* version;
        FakeReply reply;
        int result;
        int err;
        // The whole log line, unlike the torrent cases. The operation name comes from the routine
        // the dispatcher picked for the version.
        const char* logTail;
    } cases[] = {
        {"NAS failure on 1.0", "1.0", Xml("fail", 7, "bad url"), NODE_RESULT_OPERATION_FAILED, 7,
         "CSvrNodeBase::AddV1HttpTask: Check xml result failed[bad url]"},
        {"903 on 1.0", "1.0", Xml("fail", 903), NODE_RESULT_OPERATION_FAILED, 903,
         "CSvrNodeBase::AddV1HttpTask: Check xml result failed[]"},
        {"903 on 2.0", "2.0", Xml("fail", 903), NODE_RESULT_AUTH_FAILED, 903,
         "CSvrNodeBase::AddV2HttpTask: Check xml result failed[]"},
        {"401", "2.0", FakeReply::Status(401), NODE_RESULT_AUTH_FAILED, -1,
         "CSvrNodeBase::AddV2HttpTask: Check http status - Auth failed"},
        {"404, one blank", "1.0", FakeReply::Status(404), NODE_RESULT_REQUEST_FAILED, -1,
         "CSvrNodeBase::AddV1HttpTask: Check http status - not OK [404]"},
        {"empty body", "2.0", FakeReply::Text(""), NODE_RESULT_OPERATION_FAILED, -1,
         "CSvrNodeBase::AddV2HttpTask: No readable reply"},
        {"HTML body", "1.0", FakeReply::Text("<html>", "text/html"), NODE_RESULT_OPERATION_FAILED,
         -1, "CSvrNodeBase::AddV1HttpTask: No readable reply"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        node.SetVersion(c.version);
        nas.ForceReply(c.reply, 1);
        int err = -1;
        wxString text;
        // On 1.0 the legacy link entry point is called directly. AddHttpTask would refuse that
        // generation.
        const int result =
            c.version == std::string("2.0")
                ? node.AddHttpTask("http://a", "", "", "add_http_ftp", -1, &err, text)
                : node.AddV1HttpTask("http://a", "D", "", "", &err);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(err, c.err);
        // No failure path of either link routine writes the text output.
        EXPECT_TRUE(text.empty());
        EXPECT_TRUE(Logged(c.logTail));
    }
}

// ---------------------------------------------------------------------------------------------
// Diagnosis

TEST_F(TaskAddLegacyFixture, DiagnosisRequestAndReplies)
{
    struct Case {
        const char* name;
        FakeReply reply;
        int result;
        wxString text;
    } cases[] = {
        {"message on its line",
         FakeReply::Text("<Gathermill>\n<Diag>\n<ErrMsg>Disk \xc3\xa9 full</ErrMsg>\r\n"
                         "<ErrMsg>second</ErrMsg>\n</Gathermill>"),
         NODE_RESULT_OK, wxString::FromUTF8("Disk \xc3\xa9 full")},
        {"opening tag alone does not count",
         FakeReply::Text("<ErrMsg>split\n</ErrMsg>\n</ErrMsg><ErrMsg>x\n"),
         NODE_RESULT_OPERATION_FAILED, "CSvrNodeBase::QueryTaskDiagnosis: Can't find diagnosis"},
        {"empty body", FakeReply::Text(""), NODE_RESULT_OPERATION_FAILED,
         "CSvrNodeBase::QueryTaskDiagnosis: Can't find diagnosis"},
        {"401", FakeReply::Status(401), NODE_RESULT_AUTH_FAILED,
         "CSvrNodeBase::QueryTaskDiagnosis: Check http status - Auth failed"},
        {"500, one blank", FakeReply::Status(500), NODE_RESULT_REQUEST_FAILED,
         "CSvrNodeBase::QueryTaskDiagnosis: Check http status - not OK [500]"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        nas.ClearRequests();
        nas.ForceReply(c.reply, 1);
        // On failure the node replaces this text with the message it logs. On success it replaces
        // it with the diagnosis.
        wxString text = "old";
        EXPECT_EQ(node.QueryTaskDiagnosis("pause", -3, text), c.result);
        EXPECT_EQ(text, c.text);
        const auto requests = nas.Requests();
        ASSERT_EQ(requests.size(), 1u);
        // A GET on the legacy script with user agent "Trevlo2" and Basic authorization. The
        // negative task index passes through unchanged.
        EXPECT_EQ(requests[0].raw,
                  "GET /cgi-bin/Pelnor/DL_Task_Option.cgi?status=pause&todo=diagnostic"
                  "&task_index=-3 HTTP/1.1\r\n"
                  "User-Agent: Trevlo2\r\n" +
                      HostLine() +
                      "\r\n"
                      "Connection: Keep-Alive\r\n"
                      "Authorization: Basic " +
                      kToken + "\r\n\r\n");
        // A failure is logged as it is returned; a found diagnosis is not logged.
        EXPECT_EQ(c.result == NODE_RESULT_OK ? log.lines.empty() : Logged(c.text), true);
    }

    // With the fake stopped, the connection itself fails. That is a REQUEST_FAILED with its own
    // message.
    nas.Stop();
    wxString text;
    EXPECT_EQ(node.QueryTaskDiagnosis("run", 0, text), NODE_RESULT_REQUEST_FAILED);
    EXPECT_EQ(text, "CSvrNodeBase::QueryTaskDiagnosis: Connect failed");
}

TEST_F(TaskAddLegacyFixture, DiagnosisRefusesAStatusOutsideTheSet)
{
    // Only known status names are accepted. A longer word, an empty status and one carrying an
    // extra query field are refused with a prefixed message and no request.
    for (const wxString& status : {wxString("running"), wxString(""), wxString("run&x=1")}) {
        wxString text;
        EXPECT_EQ(node.QueryTaskDiagnosis(status, 1, text), NODE_RESULT_REQUEST_FAILED);
        EXPECT_TRUE(text.StartsWith("CSvrNodeBase::QueryTaskDiagnosis:")) << text;
    }
    EXPECT_EQ(nas.RequestCount(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Feed items of generation 2.0

TEST_F(TaskAddLegacyFixture, DownloadFeedRequestAndOutcomes)
{
    node.SetVersion("2.0");
    struct Case {
        const char* name;
        FakeReply reply;
        int result;
        int err;
        wxString message;
    } cases[] = {
        {"success", Xml("success"), NODE_RESULT_OK, -1, "untouched"},
        {"NAS failure", Xml("fail", 903, "expired"), NODE_RESULT_OPERATION_FAILED, 903,
         "CSvrNodeBase::DownloadFeed: Check xml result failed[expired]"},
        {"401", FakeReply::Status(401), NODE_RESULT_AUTH_FAILED, -1,
         "CSvrNodeBase::DownloadFeed: Check http status - Auth failed"},
        {"503, one blank", FakeReply::Status(503), NODE_RESULT_REQUEST_FAILED, -1,
         "CSvrNodeBase::DownloadFeed: Check http status - not OK [503]"},
        {"empty body", FakeReply::Text(""), NODE_RESULT_OPERATION_FAILED, -1,
         "CSvrNodeBase::DownloadFeed: No readable reply"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        nas.ClearRequests();
        nas.ForceReply(c.reply, 1);
        // A success leaves the message and err as they were. A failure writes the message that is
        // also logged.
        wxString message = "untouched";
        int err = -1;
        EXPECT_EQ(node.DownloadFeed("http://f/a b.torrent?x=1&y=2", 42, message, &err), c.result);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(message, c.message);
        if (c.result != NODE_RESULT_OK) {
            EXPECT_TRUE(Logged(message));
        }
        const auto requests = nas.Requests();
        ASSERT_EQ(requests.size(), 1u);
        // The whole item URL is percent-encoded into e_url, including "?", "=" and "&", so its own
        // query cannot add fields. The session id goes in the query and no Authorization header is
        // sent.
        EXPECT_EQ(requests[0].raw,
                  "GET /cgi-bin/Pelnor/GM_RSS_Option.cgi?e_url=http%3A%2F%2Ff%2Fa%20b.torrent"
                  "%3Fx%3D1%26y%3D2&rss_id=42&todo=download&sid=SID7&ver=2.0 HTTP/1.1\r\n"
                  "User-Agent: Trevlo2\r\n" +
                      HostLine() +
                      "\r\n"
                      "Connection: Keep-Alive\r\n\r\n");
    }
    NoSecretsLogged();
}

// ---------------------------------------------------------------------------------------------
// Generation 3.0

namespace {

// Shared setup for generation 3.0. SetUp logs the node in through that protocol, which gives the
// session id "S30-1" checked below.
struct TaskAddV30Fixture : ::testing::Test {
    FakeNas nas;
    CSvrNodeBase node;
    LogSink log;
    TempDir dir;

    void SetUp() override { ConnectV30Node(node, nas, log); }
    // The fake's protocol-3.0 state. It is shared with the thread that serves requests, so tests
    // read it only while holding LockState.
    Protocol30Service& Service() { return nas.State<Protocol30Service>(); }
    std::string SessionId() { return node.V30().Endpoint()->GetSessionId(); }
    RecordedRequest OnlyRequest()
    {
        auto requests = nas.Requests();
        EXPECT_EQ(requests.size(), 1u);
        // Hands back an empty request when none arrived, so the later field checks fail instead of
        // indexing past the end.
        return requests.empty() ? RecordedRequest() : requests[0];
    }
};

} // namespace

TEST_F(TaskAddV30Fixture, TorrentUploadFillsTheFileList)
{
    const std::string path = dir.File("My Show.torrent");
    // A two-file torrent named "My Show". The fake's answer gives each file path relative to the
    // torrent name, which the node reports as "My Show/part2.bin".
    const std::string torrent = "d4:infod5:filesld6:lengthi1e4:pathl9:part1.bineed6:lengthi1e4:"
                                "pathl9:part2.bineee4:name7:My Show12:piece lengthi1e6:pieces0:ee";
    WriteFile(path, torrent);
    server::CBTFileInfoArray files;
    int err = -1;
    EXPECT_EQ(node.AddBTTask(path, "Movies/New & Good", 1, files, &err), NODE_RESULT_OK);
    EXPECT_EQ(err, -1);
    const RecordedRequest r = OnlyRequest();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.Param("operation"), "addTaskFile");
    EXPECT_EQ(r.Param("type"), "bt");
    EXPECT_EQ(r.Param("mvFolder"), "Movies/New & Good");
    EXPECT_EQ(r.Param("showTorrent"), "1");
    EXPECT_EQ(r.Param("sid"), "S30-1");
    {
        auto lock = nas.LockState();
        ASSERT_EQ(Service().uploadedNames.size(), 1u);
        EXPECT_EQ(Service().uploadedNames[0], "My Show.torrent");
        EXPECT_EQ(Service().uploadedContents[0], torrent);
    }
    EXPECT_EQ(GetRecordText(files.Detail().Name), "My Show.torrent");
    // Each file entry in the reply becomes one record. Indexes follow the list order and checked
    // takes the reply's value.
    ASSERT_EQ(files.GetSize(), 2);
    EXPECT_EQ(files.GetAt(1)->Index, 1u);
    EXPECT_EQ(files.GetAt(1)->Checked, 1);
    EXPECT_EQ(GetRecordText(files.GetAt(1)->Path), "My Show/part2.bin");
}

TEST_F(TaskAddV30Fixture, FileListShapes)
{
    const std::string path = dir.File("t.torrent");
    WriteFile(path, "d4:infoe");
    struct Case {
        const char* name;
        std::string reply;
        // A shape with count -1 leaves the array untouched: its detail name stays "old" and its
        // one record keeps index 99.
        int count; // -1: left as it was (one record named "old")
        const char* fileName;
    } cases[] = {
        {"three entries, numbers as text",
         R"({"result":"success","fileName":"T \u00e9","fileList":[)"
         R"({"index":"12","checked":"0","path":"a/1"},)"
         R"({"index":" -3x","checked":1,"path":"b/\u00e9"},)"
         R"({"index":5,"checked":"yes"},7]})",
         4, "T \xc3\xa9"},
        {"no list", R"({"result":"success","fileName":"T"})", 0, "T"},
        {"null list", R"({"result":"success","fileList":null})", 0, ""},
        {"list as object", R"({"result":"success","fileName":"T","fileList":{"index":1}})", -1,
         "old"},
        {"list as text", R"({"result":"success","fileName":"T","fileList":"x"})", -1, "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server::CBTFileInfoArray files;
        tagBTTaskDetail old{};
        SetRecordText(old.Name, "old");
        files.SetDetail(old);
        files.SetSize(1);
        files.GetAt(0)->Index = 99;
        nas.ForceReply(FakeReply::Json(c.reply), 1);
        EXPECT_EQ(node.V30().AddBTTask(path, "", 0, files, nullptr), NODE_RESULT_OK);
        EXPECT_EQ(GetRecordText(files.Detail().Name), wxString::FromUTF8(c.fileName));
        if (c.count < 0) {
            ASSERT_EQ(files.GetSize(), 1);
            EXPECT_EQ(files.GetAt(0)->Index, 99u);
            continue;
        }
        ASSERT_EQ(files.GetSize(), c.count);
        if (c.count == 4) {
            EXPECT_EQ(files.GetAt(0)->Index, 12u);
            EXPECT_EQ(files.GetAt(0)->Checked, 0);
            EXPECT_EQ(GetRecordText(files.GetAt(0)->Path), "a/1");
            EXPECT_EQ(static_cast<int32_t>(files.GetAt(1)->Index), -3);
            EXPECT_EQ(files.GetAt(1)->Checked, 1);
            EXPECT_EQ(GetRecordText(files.GetAt(1)->Path), wxString::FromUTF8("b/\xc3\xa9"));
            EXPECT_EQ(files.GetAt(2)->Index, 5u);
            EXPECT_EQ(files.GetAt(2)->Checked, 0);
            EXPECT_EQ(GetRecordText(files.GetAt(2)->Path), "");
            // An element that is no object gives a zeroed record.
            EXPECT_EQ(files.GetAt(3)->Index, 0u);
        }
    }
}

TEST_F(TaskAddV30Fixture, TorrentUploadFailures)
{
    const std::string path = dir.File("t.torrent");
    WriteFile(path, "d4:infoe");
    server::CBTFileInfoArray files;
    int err = -1;
    // A file that cannot be uploaded never reaches the NAS, and the operation failed.
    EXPECT_EQ(node.AddBTTask(dir.File("missing.torrent"), "", 0, files, &err),
              NODE_RESULT_OPERATION_FAILED);
    EXPECT_EQ(nas.RequestCount(), 0u);
    EXPECT_TRUE(log.Has("] Add BT Task FAIL"));

    nas.ForceReply(FakeReply::Json(R"({"result":"fail","errCode":5})"), 1);
    EXPECT_EQ(node.AddBTTask(path, "", 0, files, &err), NODE_RESULT_OPERATION_FAILED);
    // A NAS failure code in the JSON reply is not copied to err in 3.0, and the session stays
    // open.
    EXPECT_EQ(err, -1);
    EXPECT_EQ(SessionId(), "S30-1");
    // A 401 ends the session so that the next poll cycle logs in again.
    nas.ForceReply(FakeReply::Status(401), 1);
    EXPECT_EQ(node.AddBTTask(path, "", 0, files, &err), NODE_RESULT_OPERATION_FAILED);
    EXPECT_EQ(SessionId(), "");
    // After the 401 the file array is empty.
    EXPECT_EQ(files.GetSize(), 0);

    // A reply that cannot be read fails the upload and leaves the files as they were.
    const std::string replies[] = {
        R"({"result":"success","fileName":"T","fileList":[{"path":"a"},{"pa)",
        R"({"result":"success","fileList":[{"path":)" + std::string(64, '[') +
            std::string(64, ']') + "}]}",
        R"(["result","success"])",
    };
    for (const std::string& reply : replies) {
        SCOPED_TRACE(reply);
        nas.ForceReply(FakeReply::Json(reply), 1);
        EXPECT_EQ(node.AddBTTask(path, "", 0, files, &err), NODE_RESULT_OPERATION_FAILED);
        EXPECT_EQ(files.GetSize(), 0);
        EXPECT_EQ(GetRecordText(files.Detail().Name), "");
    }
}

TEST_F(TaskAddV30Fixture, LinkRequest)
{
    struct Case {
        const char* name;
        wxString url;
        int32_t account;
        std::string sentUrl, sentAccount;
    } cases[] = {
        {"trailing carriage returns dropped", "http://h/a b\r\r", -5, "http://h/a b", ""},
        {"account 0", "magnet:?xt=1&dn=x", 0, "magnet:?xt=1&dn=x", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nas.ClearRequests();
        int err = -1;
        wxString text = "preset";
        // The last text argument becomes mvFolder. User and password travel as given, including
        // the blank and the "&".
        EXPECT_EQ(node.AddHttpTask(c.url, "u s", "p&w", "Movies", c.account, &err, text),
                  NODE_RESULT_OK);
        EXPECT_EQ(err, -1);
        EXPECT_EQ(text, "preset");
        const RecordedRequest r = OnlyRequest();
        EXPECT_EQ(r.Param("operation"), "addTaskUrl");
        EXPECT_EQ(r.Param("type"), "all");
        EXPECT_EQ(r.Param("url"), c.sentUrl);
        EXPECT_TRUE(r.HasParam("accID"));
        EXPECT_EQ(r.Param("accID"), c.sentAccount);
        EXPECT_EQ(r.Param("user"), "u s");
        EXPECT_EQ(r.Param("pwd"), "p&w");
        EXPECT_EQ(r.Param("mvFolder"), "Movies");
    }
    // The password must not appear in the log, even in its raw form.
    for (const auto& l : log.lines)
        EXPECT_EQ(l.Find("p&w"), wxNOT_FOUND);
}

TEST_F(TaskAddV30Fixture, LinkFailuresReportTheNasReason)
{
    struct Case {
        const char* name;
        FakeReply reply;
        int err;
        wxString text;
    } cases[] = {
        {"NAS reason", FakeReply::Json(R"({"result":"fail","errCode":5,"errMsg":"bad \u00e9"})"), 5,
         wxString::FromUTF8("bad \xc3\xa9")},
        {"no reason given", FakeReply::Json(R"({"result":"fail"})"), 0, ""},
        {"no reply at all", FakeReply::Status(500), 0, ""},
        {"not JSON", FakeReply::Text("<html>"), 0, ""},
        {"cut off", FakeReply::Json(R"({"result":"fail","errCode":5,"errMsg":"bad)"), 0, ""},
        {"nested too deep",
         FakeReply::Json(R"({"result":"fail","errCode":5,"errMsg":"bad","x":)" +
                         std::string(64, '[') + std::string(64, ']') + "}"),
         0, ""},
        {"a reason of another type",
         FakeReply::Json(R"({"result":"fail","errCode":"5","errMsg":7})"), 5, ""},
        {"a reason past what a reader keeps of a text",
         FakeReply::Json(R"({"result":"fail","errMsg":")" + std::string(20000, 'r') + R"("})"), 0,
         wxString('r', 16384)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        nas.ForceReply(c.reply, 1);
        int err = -1;
        wxString text = "preset";
        EXPECT_EQ(node.AddHttpTask("http://a", "", "", "", -1, &err, text),
                  NODE_RESULT_OPERATION_FAILED);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(text, c.text);
    }
    EXPECT_TRUE(log.Has("] Add Task URL FAIL"));

    // A request that cannot be formed is refused before anything is sent.
    nas.ClearRequests();
    // A host with a blank cannot form a valid request. The call fails as REQUEST_FAILED, sets err
    // to 0, clears the text and sends nothing.
    node.State().SetWireHost("bad host");
    int err = -1;
    wxString text = "preset";
    EXPECT_EQ(node.AddHttpTask("http://a", "", "", "", -1, &err, text), NODE_RESULT_REQUEST_FAILED);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(nas.RequestCount(), 0u);
}

TEST_F(TaskAddV30Fixture, FeedItem)
{
    wxString message;
    {
        auto lock = nas.LockState();
        // Feed 3 with one not-yet-downloaded item whose URL holds a blank. The fake marks the item
        // when the node asks for it.
        Service().feeds.push_back({3, "Feed", "http://f", "", {{1, "Ep", "http://e/1 2", false}}});
    }
    EXPECT_EQ(node.V30().DownloadFeed("http://e/1 2", 3, message, nullptr), NODE_RESULT_OK);
    const RecordedRequest r = OnlyRequest();
    EXPECT_EQ(r.Param("operation"), "downloadRssFeed");
    EXPECT_EQ(r.Param("e_url"), "http://e/1 2");
    EXPECT_EQ(r.Param("rss_id"), "3");
    {
        auto lock = nas.LockState();
        // Read under the lock, since the serving thread wrote it.
        EXPECT_TRUE(Service().feeds.back().items[0].downloaded);
    }
    nas.ForceReply(FakeReply::Status(401), 1);
    // A 401 on a feed item fails the operation, logs the failure and ends the session, as with
    // uploads.
    EXPECT_EQ(node.V30().DownloadFeed("http://e/1 2", 3, message, nullptr),
              NODE_RESULT_OPERATION_FAILED);
    EXPECT_TRUE(log.Has("] Download Feed Job FAIL"));
    EXPECT_EQ(SessionId(), "");
}
