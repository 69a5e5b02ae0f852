// The task operations of the test NAS, driven with plain HTTP requests: what an operation does
// must show in the NAS's next list, file or configuration reply, since the node and end-to-end
// tests rely on that.
#include <gtest/gtest.h>

#include "TrevloServer/Node/DLListParser.h"
#include "TrevloServer/Xml/CgiResultXml.h"
#include "platform/Utf16.h"
#include "tests/fakenas/FakeNas.h"
#include "tests/fakenas/LegacyRssAndFolders.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/LegacyTaskOptions.h"
#include "tests/fakenas/Protocol30Service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

using namespace trevlo::fakenas;

// Status 0 with an empty body means no readable HTTP/1.1 reply came back.
struct HttpReply {
    int status = 0;
    std::string body;
};

// One request on a fresh connection; the test NAS closes it after the reply.
HttpReply Exchange(uint16_t port, const std::string& request)
{
    // This empty reply is returned on every socket or parse failure.
    HttpReply reply;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return reply;
    // A 10 s receive timeout keeps a NAS that never closes from hanging the test; recv then
    // returns -1 and the read loop ends.
    timeval limit{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string received;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        size_t sent = 0;
        while (sent < request.size()) {
            // MSG_NOSIGNAL keeps a peer that closes early from raising SIGPIPE in the test
            // process; the loop resends the rest after a partial write.
            const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        char buffer[4096];
        ssize_t n = 0;
        // Reads until the NAS closes the connection; Content-Length is never consulted.
        while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0)
            received.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    // The status is read at the fixed offset after "HTTP/1.1 ", so "HTTP/1.1 401 Unauthorized"
    // gives 401; the body is everything after the blank line, taken as raw bytes.
    const size_t headEnd = received.find("\r\n\r\n");
    if (received.compare(0, 9, "HTTP/1.1 ") != 0 || headEnd == std::string::npos)
        return reply;
    reply.status = std::atoi(received.c_str() + 9);
    reply.body = received.substr(headEnd + 4);
    return reply;
}

// Result and Errcode of a reply's result head; these tests expect 1 for success and -1 for a
// refusal.
struct Head {
    int result = 0;
    int errcode = 0;
};

// A parse failure is recorded as a test failure, yet the fields are still returned as the parser
// left them.
Head ReadHead(const HttpReply& reply)
{
    CgiResultXml xml;
    EXPECT_EQ(xml.Parse(reply.body.c_str()), 1) << reply.body;
    return {xml.Result, xml.Errcode};
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The same boundary has to appear in the Content-Type header and in the body that Multipart
// builds.
constexpr char kBoundary[] = "--TREVLO--MULTI-PARTS-FORM-DATA-BOUNDARY---";

// One file part named F_NAME, closed by the boundary with a trailing "--".
std::string Multipart(const std::string& fileName, const std::string& content)
{
    return std::string("--") + kBoundary +
           "\r\nContent-Disposition: form-data; name=\"F_NAME\"; "
           "filename=\"" +
           fileName + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content + "\r\n--" +
           kBoundary + "--\r\n";
}

// A torrent of one file of 1 byte, named "ubuntu".
const std::string kUbuntuTorrent =
    "d4:infod6:lengthi1e4:name6:ubuntu12:piece lengthi1e6:pieces0:ee";

class FakeNasTaskOptions : public testing::Test {
protected:
    void SetUp() override
    {
        // The task routes and their state are installed once the NAS has started.
        ASSERT_TRUE(nas.Start());
        InstallLegacyTaskOptions(nas);
    }

    // Runs fn on the NAS state of type T under the state lock, so reads and edits do not race the
    // NAS threads.
    template <class T, class Fn> void With(Fn fn)
    {
        auto lock = nas.LockState();
        fn(nas.State<T>());
    }

    // Each extra header must end in CRLF; the final CRLF ends the head.
    HttpReply Get(const std::string& target, const std::string& headers = std::string())
    {
        return Exchange(nas.Port(),
                        "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n");
    }

    // Content-Length is taken from the body's size; extra headers come before Content-Type.
    HttpReply Post(const std::string& target, const std::string& contentType,
                   const std::string& body, const std::string& headers = std::string())
    {
        return Exchange(nas.Port(), "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                        headers + "Content-Type: " + contentType +
                                        "\r\nContent-Length: " + std::to_string(body.size()) +
                                        "\r\n\r\n" + body);
    }

    FakeNas nas;
};

// ---------------------------------------------------------------------------------------------
// Generations 0.0 to 1.0

class LegacyV1Options : public FakeNasTaskOptions {
protected:
    // The same token goes into the Authorization header and into LegacyTaskLists, so the list
    // route and the option route both accept it.
    void SetUp() override
    {
        FakeNasTaskOptions::SetUp();
        auto lock = nas.LockState();
        auth = "Authorization: Basic " + LegacyBasicToken(nas.State<LegacyService>()) + "\r\n";
        nas.State<LegacyTaskLists>().basicToken = LegacyBasicToken(nas.State<LegacyService>());
    }

    HttpReply Option(const std::string& query)
    {
        return Get("/cgi-bin/Pelnor/DL_Task_Option.cgi?" + query, auth);
    }

    // The names of a list's tasks as the node's reader sees them.
    std::vector<std::string> Names(const char* status, int kind)
    {
        const HttpReply reply =
            Get(std::string("/cgi-bin/Pelnor/Get_DL_List.cgi?status=") + status, auth);
        // The parser reads the list the way a 1.0 node does.
        DLListParser parser("1.0");
        parser.Parse(DLListParser::TextFromBody(reply.body), kind);
        std::vector<std::string> names;
        for (int i = 0; i < parser.GetCount(kind); ++i) {
            // Rows of the run list and rows of the pause list are read through different
            // accessors.
            const char16_t* name = kind == DLListParser::LIST_RUN ? parser.GetRun(i)->szName
                                                                  : parser.GetPause(i)->szName;
            names.push_back(Text(name));
        }
        return names;
    }

    // The running tasks as the node's reader sees them: name, size and DHT use of each.
    std::vector<std::string> RunRows()
    {
        const HttpReply reply = Get("/cgi-bin/Pelnor/Get_DL_List.cgi?status=run", auth);
        DLListParser parser("1.0");
        parser.Parse(DLListParser::TextFromBody(reply.body), DLListParser::LIST_RUN);
        std::vector<std::string> rows;
        for (int i = 0; i < parser.GetCount(DLListParser::LIST_RUN); ++i) {
            const tagTaskInfo_Run* run = parser.GetRun(i);
            // One row per task, such as "a.iso|1.00 MB|on".
            rows.push_back(Text(run->szName) + "|" + Text(run->szSize) + "|" + Text(run->szDht));
        }
        return rows;
    }

    // Converts a UTF-16 field of a parsed row to UTF-8 for comparison.
    static std::string Text(const char16_t* field)
    {
        return std::string(trevlo::FromUtf16(field, 256).utf8_str());
    }

    HttpReply Upload(const std::string& fileName, const std::string& bytes)
    {
        return Post("/cgi-bin/Pelnor/DL_Task_Option.cgi?todo=add",
                    std::string("multipart/form-data; boundary=") + kBoundary,
                    Multipart(fileName, bytes), auth);
    }

    // The link must already be URL-encoded; saveto is left empty.
    HttpReply AddLink(const std::string& encodedLink)
    {
        return Post("/cgi-bin/Pelnor/DL_Task_Option.cgi?todo=add_trevlo",
                    "application/x-www-form-urlencoded",
                    "pwd=p&user=u&url=" + encodedLink + "&saveto=", auth);
    }

    std::string auth;
};

TEST_F(LegacyV1Options, AddedTasksShowInTheListsAndFollowPauseResumeAndDelete)
{
    using V = std::vector<std::string>;
    // Without the Basic header the add is refused with HTTP 401.
    EXPECT_EQ(Post("/cgi-bin/Pelnor/DL_Task_Option.cgi?todo=add_trevlo",
                   "application/x-www-form-urlencoded",
                   "pwd=p%26w&user=u&url=http%3A%2F%2Ffiles.example%2Fdir%2Fmovie.mkv%3Fx%3D1"
                   "&saveto=Download%2Fnew")
                  .status,
              401);
    // With the header the same add succeeds; the URL is decoded and the task is named by its last
    // path segment, without the query: movie.mkv.
    Head head = ReadHead(Post("/cgi-bin/Pelnor/DL_Task_Option.cgi?todo=add_trevlo",
                              "application/x-www-form-urlencoded",
                              "pwd=p%26w&user=u&url=http%3A%2F%2Ffiles.example%2Fdir%2Fmovie.mkv"
                              "%3Fx%3D1&saveto=Download%2Fnew",
                              auth));
    EXPECT_EQ(head.result, 1);
    head = ReadHead(Upload("ubuntu.torrent", kUbuntuTorrent));
    EXPECT_EQ(head.result, 1);
    // The run list keeps the order in which tasks were added.
    EXPECT_EQ(Names("run", DLListParser::LIST_RUN), (V{"movie.mkv", "ubuntu"}));
    // The NAS recorded the uploaded file name and its bytes; the diagnosis set here is what the
    // next diagnostic call reports.
    With<LegacyTaskOptions>([](LegacyTaskOptions& o) {
        EXPECT_EQ(o.uploadedNames, V{"ubuntu.torrent"});
        EXPECT_EQ(o.uploadedContents, V{kUbuntuTorrent});
        o.diagnosis = "Tracker said no";
    });

    // Index 1 is "ubuntu"; the diagnosis comes back on its own ErrMsg line.
    EXPECT_TRUE(Contains(Option("status=run&todo=diagnostic&task_index=1").body,
                         "\n<ErrMsg>Tracker said no</ErrMsg>\n"));

    // Pausing index 0 moves movie.mkv from the run list to the pause list.
    EXPECT_EQ(ReadHead(Option("status=run&todo=pause&task_index=0")).result, 1);
    EXPECT_EQ(Names("run", DLListParser::LIST_RUN), V{"ubuntu"});
    EXPECT_EQ(Names("pause", DLListParser::LIST_PAUSE), V{"movie.mkv"});

    // Resume appends movie.mkv after ubuntu, so "up" on index 1 is what restores the order
    // movie.mkv, ubuntu.
    EXPECT_EQ(ReadHead(Option("status=pause&todo=resume&task_index=0")).result, 1);
    EXPECT_EQ(ReadHead(Option("status=run&todo=up&task_index=1")).result, 1);
    EXPECT_EQ(Names("run", DLListParser::LIST_RUN), (V{"movie.mkv", "ubuntu"}));
    EXPECT_TRUE(Names("pause", DLListParser::LIST_PAUSE).empty());

    // delete_file=1 is recorded in lastDeleteFile.
    EXPECT_EQ(ReadHead(Option("status=run&todo=delete&task_index=0&delete_file=1")).result, 1);
    EXPECT_EQ(Names("run", DLListParser::LIST_RUN), V{"ubuntu"});
    With<LegacyTaskOptions>([](LegacyTaskOptions& o) { EXPECT_EQ(o.lastDeleteFile, 1); });
}

TEST_F(LegacyV1Options, RefusedRequestsAnswerAFailedHeadAndChangeNothing)
{
    // One running task, "a", which none of the refused requests may touch.
    With<LegacyTaskLists>([](LegacyTaskLists& s) { s.run = {MakeRunRow("a", "1.0")}; });
    const struct {
        const char* query;
        int errcode;
    } cases[] = {
        {"status=all&todo=pause&task_index=0", kTaskErrBadParameter},
        {"status=run&todo=pause&task_index=x", kTaskErrBadParameter},
        {"status=run&todo=delete&task_index=0", kTaskErrBadParameter}, // no delete_file
        {"status=run&todo=pause&task_index=1", kTaskErrNoSuchTask},
        {"status=pause&todo=resume&task_index=0", kTaskErrNoSuchTask},
        {"status=run&todo=start&task_index=0", kTaskErrUnknownRequest},
    };
    // Each refused query answers Result -1 with the errcode of its case.
    for (const auto& c : cases) {
        const Head head = ReadHead(Option(c.query));
        EXPECT_EQ(head.result, -1) << c.query;
        EXPECT_EQ(head.errcode, c.errcode) << c.query;
    }
    // forcedErrcode makes an otherwise valid pause fail with 55.
    With<LegacyTaskOptions>([](LegacyTaskOptions& o) { o.forcedErrcode = 55; });
    EXPECT_EQ(ReadHead(Option("status=run&todo=pause&task_index=0")).errcode, 55);
    // With no diagnosis set, the diagnostic reply carries no ErrMsg.
    EXPECT_FALSE(Contains(Option("status=run&todo=diagnostic&task_index=0").body, "<ErrMsg>"));
    // "a" is still running, since every pause above failed.
    EXPECT_EQ(Names("run", DLListParser::LIST_RUN), std::vector<std::string>{"a"});
}

// A new task is named and sized as the NAS knows it: an upload by its torrent, a link by its
// last path segment, a magnet link by its "dn" (its info hash without one); each shows its DHT
// use as the NAS's own rows do, and a change of it shows there.
TEST_F(LegacyV1Options, NewTasksAreNamedAndSizedByWhatTheyDownload)
{
    using V = std::vector<std::string>;
    // 3,050,004 bytes in two files.
    const std::string torrent =
        "d4:infod5:filesld6:lengthi3050000e4:pathl5:a.bineed6:lengthi4e4:"
        "pathl5:b.bineee4:name13:Ubuntu Server12:piece lengthi1e6:pieces0:ee";
    // Named by the torrent's info name "Ubuntu Server", not by the uploaded file name; its
    // 3,050,000 + 4 = 3,050,004 bytes are 3,050,004 / 1,048,576 ≈ 2.91 MB.
    EXPECT_EQ(ReadHead(Upload("downloaded-file.torrent", torrent)).result, 1);
    // A torrent the NAS cannot read becomes no task.
    EXPECT_EQ(ReadHead(Upload("bad.torrent", "d8:announce4:abcde")).errcode, kTaskErrBadParameter);
    EXPECT_EQ(ReadHead(AddLink("http%3A%2F%2Ffiles.example%2Fdir%2Fa.iso%3Fx%3D1")).result, 1);
    // The dn value is encoded twice: form decoding turns %2520 into %20 and magnet decoding turns
    // that into a space, which gives "Debian 12 DVD".
    EXPECT_EQ(
        ReadHead(AddLink("magnet%3A%3Fxt%3Durn%3Abtih%3A0123456789abcdef0123456789abcdef01234567"
                         "%26dn%3DDebian%252012%2520DVD%26tr%3Dhttp%3A%2F%2Ft.example"))
            .result,
        1);
    // A magnet link without dn is named by its info hash.
    EXPECT_EQ(
        ReadHead(AddLink("magnet%3A%3Fxt%3Durn%3Abtih%3Aabcdef0123456789abcdef0123456789abcdef01"))
            .result,
        1);
    // Tasks of unknown size show as 1.00 MB, and DHT is on for every new task.
    const V added{"Ubuntu Server|2.91 MB|on", "a.iso|1.00 MB|on", "Debian 12 DVD|1.00 MB|on",
                  "abcdef0123456789abcdef0123456789abcdef01|1.00 MB|on"};
    EXPECT_EQ(RunRows(), added);

    // value=0 switches DHT off for index 1, a.iso.
    EXPECT_EQ(ReadHead(Option("status=run&todo=dht&task_index=1&value=0")).result, 1);
    EXPECT_EQ(RunRows().at(1), "a.iso|1.00 MB|off");
    // Without value, the dht operation only reports the current setting, 0 or 1.
    EXPECT_TRUE(Contains(Option("status=run&todo=dht&task_index=1").body, "<DHT>0</DHT>"));
    EXPECT_TRUE(Contains(Option("status=run&todo=dht&task_index=0").body, "<DHT>1</DHT>"));
    // Paused and running again, a task keeps its DHT use.
    EXPECT_EQ(ReadHead(Option("status=run&todo=pause&task_index=1")).result, 1);
    // After the pause, a.iso is the only paused task, hence index 0; resumed, it goes to the end
    // of the run list, as back() shows.
    EXPECT_EQ(ReadHead(Option("status=pause&todo=resume&task_index=0")).result, 1);
    EXPECT_EQ(RunRows().back(), "a.iso|1.00 MB|off");
}

TEST(FakeNasTaskOptionsHttplib, UploadsAreReadFromTheFormPartsToo)
{
    FakeNas nas;
    FakeNas::Options options;
    // The same task routes, served by the httplib engine.
    options.engine = Engine::Httplib;
    ASSERT_TRUE(nas.Start(options));
    InstallLegacyTaskOptions(nas);
    // The name "a;b" has a semicolon and the pieces hold a NUL, CR and LF, so the string is built
    // from the array's size, minus only the terminator, rather than read as a C string.
    const char bytes[] = "d4:infod6:lengthi1e4:name3:a;b12:piece lengthi1e6:pieces3:\0\r\nee";
    const std::string torrent(bytes, sizeof bytes - 1);
    // The file name carries a slash and a semicolon; the task is still named by the torrent, not
    // by the file.
    const std::string body = Multipart("dir/a;b.torrent", torrent);
    // httplib keeps a connection open unless asked not to.
    const HttpReply reply = Exchange(
        nas.Port(), "POST /cgi-bin/Pelnor/DL_Task_Option.cgi?todo=add HTTP/1.1\r\nHost: x\r\n"
                    "Connection: close\r\nContent-Type: multipart/form-data; boundary=" +
                        std::string(kBoundary) +
                        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(ReadHead(reply).result, 1);
    auto lock = nas.LockState();
    // The upload is stored byte for byte, NUL included.
    EXPECT_EQ(nas.State<LegacyTaskOptions>().uploadedContents, std::vector<std::string>{torrent});
    ASSERT_EQ(nas.State<LegacyTaskLists>().run.size(), 1u);
    // The task is named by the info name "a;b", not by the file name "dir/a;b.torrent".
    EXPECT_EQ(nas.State<LegacyTaskLists>().run[0][0], "a;b");
}

// ---------------------------------------------------------------------------------------------
// Generation 2.0

class LegacyV2Options : public FakeNasTaskOptions {
protected:
    // Switches the NAS to generation 2.0 and sets the same session id in the state of both the
    // task and the feed routes.
    void SetUp() override
    {
        FakeNasTaskOptions::SetUp();
        auto lock = nas.LockState();
        nas.State<LegacyService>().version = "2.0";
        nas.State<LegacyTaskLists>().sessionId = "SID0001";
        nas.State<LegacyRssAndFolders>().sessionId = "SID0001";
    }

    // Every option request carries ver=2.0 and the valid session id.
    HttpReply Option(const std::string& query)
    {
        return Get("/cgi-bin/Pelnor/GM_Task_Option.cgi?" + query + "&ver=2.0&sid=SID0001");
    }

    std::string List(const std::string& status, const std::string& type)
    {
        return Get("/cgi-bin/Pelnor/GM_Get_List.cgi?status=" + status + "&type=" + type +
                   "&ver=2.0&sid=SID0001")
            .body;
    }
};

TEST_F(LegacyV2Options, AddedTasksShowInTheListsAndFollowTheOperations)
{
    // A request with a stale sid is refused with errcode 903.
    EXPECT_EQ(ReadHead(Get("/cgi-bin/Pelnor/GM_Task_Option.cgi?todo=pause&task_id=1&type=bt"
                           "&ver=2.0&sid=old"))
                  .errcode,
              903);

    const std::string link = "/cgi-bin/Pelnor/GM_Task_Option.cgi?todo=add_http_ftp&type=http_ftp"
                             "&ver=2.0&sid=SID0001";
    // The FTP link becomes task 1, named a.iso after its last path segment.
    EXPECT_EQ(ReadHead(Post(link, "application/x-www-form-urlencoded",
                            "pwd=p&user=u&acc_id=3&url=ftp%3A%2F%2Ffiles.example%2Fpub%2Fa.iso"))
                  .result,
              1);
    EXPECT_TRUE(Contains(List("all", "http_ftp"), "<ID>1</ID><Name>a.iso</Name>"));
    EXPECT_TRUE(Contains(List("downloading", "http_ftp"), "<Name>a.iso</Name>"));

    // The torrent becomes task 2, named "show" after its info name.
    EXPECT_EQ(ReadHead(Post("/cgi-bin/Pelnor/GM_Task_Option.cgi?todo=add&type=bt&ver=2.0"
                            "&sid=SID0001",
                            std::string("multipart/form-data; boundary=") + kBoundary,
                            Multipart("upload.torrent",
                                      "d4:infod5:filesld6:lengthi3050000e4:pathl9:part1.bin"
                                      "eed6:lengthi4e4:pathl9:part2.bineee4:name4:show12:piece "
                                      "lengthi1e6:pieces0:ee")))
                  .result,
              1);
    // A torrent the NAS cannot read becomes no task.
    EXPECT_EQ(ReadHead(Post("/cgi-bin/Pelnor/GM_Task_Option.cgi?todo=add&type=bt&ver=2.0"
                            "&sid=SID0001",
                            std::string("multipart/form-data; boundary=") + kBoundary,
                            Multipart("bad.torrent", "d4:infod4:name3:badee")))
                  .errcode,
              kTaskErrBadParameter);
    EXPECT_FALSE(Contains(List("all", "bt"), "<Name>bad"));
    // Named after the torrent, not the file, with its size in KB.
    EXPECT_TRUE(Contains(List("active", "bt"), "<ID>2</ID><Name>show</Name>"));
    // 3,050,004 bytes / 1024 ≈ 2978.5, listed as 2979 KB.
    EXPECT_TRUE(Contains(List("active", "bt"), "<Size>2979</Size>"));
    // File paths are prefixed with the torrent name, and each file starts checked.
    EXPECT_TRUE(Contains(Option("todo=get_file_list&task_id=2").body,
                         "<File><Checked>1</Checked><Index>0</Index><Path>show/part1.bin</Path>"));

    EXPECT_TRUE(Contains(Option("todo=get_file_list&task_id=2").body,
                         "<File><Checked>1</Checked><Index>1</Index><Path>show/part2.bin</Path>"));
    // unchecked_index=1 clears Checked on the second file only.
    EXPECT_EQ(ReadHead(Option("todo=set_download&task_id=2&unchecked_index=1")).result, 1);
    EXPECT_TRUE(Contains(Option("todo=get_file_list&task_id=2").body,
                         "<File><Checked>0</Checked><Index>1</Index>"));
    EXPECT_TRUE(Contains(Option("todo=get_info_data&task_id=2&type=bt").body,
                         "<Infohash>0123456789abcdef0123456789abcdef01234567</Infohash>"));

    // A paused task leaves the active list and shows in the inactive one with Is_Paused 1.
    EXPECT_EQ(ReadHead(Option("todo=pause&task_id=2&type=bt")).result, 1);
    EXPECT_FALSE(Contains(List("active", "bt"), "<Name>show</Name>"));
    EXPECT_TRUE(Contains(List("inactive", "bt"), "<Is_Paused>1</Is_Paused>"));
    EXPECT_EQ(ReadHead(Option("todo=resume&task_id=2&type=bt")).result, 1);
    EXPECT_TRUE(Contains(List("downloading", "bt"), "<Name>show</Name>"));

    // A task is found by its id among the tasks of the type the request names.
    EXPECT_EQ(ReadHead(Option("todo=delete&task_id=2&delete_file=0&type=http_ftp")).errcode,
              kTaskErrNoSuchTask);
    // The type must match exactly: "BT" is a bad parameter, not another spelling of bt.
    EXPECT_EQ(ReadHead(Option("todo=delete&task_id=2&delete_file=0&type=BT")).errcode,
              kTaskErrBadParameter);
    // Index 7 is past the torrent's two files.
    EXPECT_EQ(ReadHead(Option("todo=set_download&task_id=2&checked_index=7")).errcode,
              kTaskErrBadParameter);
    // Deleting the FTP task empties the http_ftp list while the bt task remains.
    EXPECT_EQ(ReadHead(Option("todo=delete&task_id=1&delete_file=1&type=http_ftp")).result, 1);
    EXPECT_FALSE(Contains(List("all", "http_ftp"), "<Task>"));
    EXPECT_TRUE(Contains(List("all", "bt"), "<Name>show</Name>"));
}

TEST_F(LegacyV2Options, AFeedItemDownloadAddsATaskAndMarksTheItem)
{
    With<LegacyRssAndFolders>([](LegacyRssAndFolders& s) {
        s.feeds = {{"News", "http://feeds.example/news.rss", "", "7", "Episode 1",
                    "http://feeds.example/e1.torrent", "0"}};
    });
    const std::string feed = "/cgi-bin/Pelnor/GM_RSS_Option.cgi?";
    // The download names the item by its feed id and its enclosure URL.
    EXPECT_EQ(ReadHead(Get(feed + "e_url=http%3A%2F%2Ffeeds.example%2Fe1.torrent&rss_id=7"
                                  "&todo=download&sid=SID0001&ver=2.0"))
                  .result,
              1);
    // Named as the item, whose torrent the enclosure is.
    EXPECT_TRUE(Contains(List("all", "bt"), "<Name>Episode 1</Name>"));
    // The task records the enclosure URL it downloads.
    With<LegacyTaskLists>([](LegacyTaskLists& s) {
        ASSERT_EQ(s.tasks.size(), 1u);
        EXPECT_EQ(s.tasks[0].url, "http://feeds.example/e1.torrent");
    });
    // The feed then reports the item as downloaded.
    EXPECT_TRUE(Contains(Get(feed + "todo=get_feed&ver=2.0&sid=SID0001").body,
                         "<Downloaded>1</Downloaded>"));
    // The same operation with another sid is refused with errcode 903.
    EXPECT_EQ(ReadHead(Get(feed + "e_url=x&rss_id=7&todo=download&sid=other&ver=2.0")).errcode,
              903);
}

// ---------------------------------------------------------------------------------------------
// Switching the download service on

TEST_F(FakeNasTaskOptions, EnablingTheServiceShowsInTheConfiguration)
{
    const std::string set = "/cgi-bin/Pelnor/cfg.cgi?type=set&section=BTDownload&field=Enable"
                            "&value=TRUE";
    std::string basic;
    // Service off, and the Basic header built from the NAS's own token.
    With<LegacyService>([&](LegacyService& s) {
        s.serviceEnabled = false;
        basic = "Authorization: Basic " + LegacyBasicToken(s) + "\r\n";
    });
    // Without the header the set is refused with HTTP 401; with it, it succeeds and the
    // configuration route then reports the service on.
    EXPECT_EQ(Get(set + "&ver=2.0").status, 401);
    EXPECT_EQ(ReadHead(Get(set + "&ver=2.0", basic)).result, 1);
    EXPECT_TRUE(Contains(Get("/cgi-bin/Pelnor/DL_Config_bt.cgi?todo=get", basic).body,
                         "<Enable>true</Enable>"));

    // Same check for generation 2.0, where the session, not the header, authenticates.
    With<LegacyService>([](LegacyService& s) {
        s.version = "2.0";
        s.serviceEnabled = false;
        s.sessionValid = true;
    });
    // A wrong sid is refused with errcode 903; the valid one switches the service on.
    EXPECT_EQ(ReadHead(Get(set + "&sid=wrong&ver=2.0")).errcode, 903);
    EXPECT_EQ(ReadHead(Get(set + "&sid=SID0001&ver=2.0")).result, 1);
    // Generation 2.0's configuration route reports the service as <Enabled>TRUE</Enabled>, while
    // the route used for 1.0 above reports <Enable>true</Enable>.
    EXPECT_TRUE(Contains(Get("/cgi-bin/Pelnor/GM_Config_bt.cgi?todo=get&sid=SID0001").body,
                         "<Enabled>TRUE</Enabled>"));
}

TEST_F(FakeNasTaskOptions, Generation30EnablingNeedsTheLoginSession)
{
    With<LegacyService>([](LegacyService& s) { s.version = "3.0"; });
    With<Protocol30Service>([](Protocol30Service& s) { s.serviceEnabled = false; });
    const std::string app = "/cgi-bin/application/appRequest.cgi?sid=";
    const std::string tail = "&subfunc=pelnor&apply=1&chk_Pelnor=1";

    CgiResultXml refused;
    // Before any login the request is refused in the document-root form, with Errcode 903.
    ASSERT_EQ(refused.ParseDocRoot(Get(app + "SID0001" + tail).body.c_str()), 1);
    EXPECT_EQ(refused.Errcode, 903);

    // The login posts the password through the Base64 helper together with admin=1, and hands out
    // SID0001 as authSid.
    const HttpReply login = Post("/cgi-bin/authLogin.cgi", "application/x-www-form-urlencoded",
                                 "user=admin&pwd=" + Base64("secret") + "&admin=1");
    ASSERT_TRUE(Contains(login.body, "<authSid>SID0001</authSid>"));
    CgiResultXml enabled;
    // The same request now succeeds and switches the service on in the 3.0 state.
    ASSERT_EQ(enabled.ParseDocRoot(Get(app + "SID0001" + tail).body.c_str()), 1);
    EXPECT_EQ(enabled.Result, 1);
    With<Protocol30Service>([](Protocol30Service& s) { EXPECT_TRUE(s.serviceEnabled); });
}

// ---------------------------------------------------------------------------------------------
// Generation 3.0

// A new task is named as the NAS knows it: a magnet link by its "dn" (its info hash without
// one), a found torrent by the search result, a feed item's enclosure by the item.
TEST(FakeNasProtocol30Tasks, NewTasksAreNamedByWhatTheyDownload)
{
    FakeNas nas;
    ASSERT_TRUE(nas.Start());
    InstallProtocol30Service(nas);
    {
        auto lock = nas.LockState();
        Protocol30Service& s = nas.State<Protocol30Service>();
        // The get helper appends this session id to every target.
        s.sessionId = "S30-1";
        // The task list starts empty, so the names below come in the order of the targets.
        s.tasks.clear();
        s.feeds = {{7,
                    "News",
                    "http://feeds.example/news.rss",
                    "",
                    {{71, "Episode 1", "http://feeds.example/e1.torrent", false}}}};
    }
    // The sid is appended after each target's own query.
    const auto get = [&](const std::string& target) {
        return Exchange(nas.Port(), "GET " + target + "&sid=S30-1 HTTP/1.1\r\nHost: x\r\n\r\n");
    };
    const std::string task = "/cgi-bin/Pelnor/gmReq.cgi?subfun=task&operation=addTaskUrl&type=all"
                             "&accID=-1&mvFolder=&url=";
    const std::string search = "/cgi-bin/Pelnor/gmSearch.cgi?subfun=search&operation=";
    const std::vector<std::string> targets = {
        task + "magnet%3A%3Fxt%3Durn%3Abtih%3A0123456789abcdef0123456789abcdef01234567%26dn%3D"
               "Debian%252012%2520DVD",
        task + "magnet%3A%3Fxt%3Durn%3Abtih%3Aabcdef0123456789abcdef0123456789abcdef01",
        task + "http%3A%2F%2Ffiles.example%2Fdir%2Fa.iso%3Fx%3D1",
        search + "torrent&word=ubuntu&limit=10&engine=all",
        search + "download&type=bt&url=http%3A%2F%2Ftorrents.example%2F1.torrent",
        search + "download&type=bt&url=http%3A%2F%2Ftorrents.example%2F2",
        "/cgi-bin/Pelnor/gmReq.cgi?subfun=rss&operation=downloadRssFeed&type=bt&rss_id=71"
        "&e_url=http%3A%2F%2Ffeeds.example%2Fe1.torrent",
    };
    // Each request must answer HTTP 200.
    for (const std::string& target : targets)
        EXPECT_EQ(get(target).status, 200) << target;
    auto lock = nas.LockState();
    std::vector<std::string> names;
    for (const V30Task& t : nas.State<Protocol30Service>().tasks)
        names.push_back(t.name);
    // The search adds no task, so seven requests give six names; the two search downloads are
    // named after the search word, "ubuntu 1" and "ubuntu 2", not after their URLs.
    EXPECT_EQ(names,
              (std::vector<std::string>{"Debian 12 DVD", "abcdef0123456789abcdef0123456789abcdef01",
                                        "a.iso", "ubuntu 1", "ubuntu 2", "Episode 1"}));
}

} // namespace
