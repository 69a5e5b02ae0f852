// The check for a newer release against a catalogue served on loopback.
#include "TrevloServer/Update/UpdateCheck.h"
#include "Common/IpcCommands.h"
#include "TrevloServer/Update/SoftwareReleaseXml.h"
#include "platform/Socket.h"
#include "tests/fakenas/FakeNas.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <sys/socket.h>

using trevlo::fakenas::FakeNas;
using trevlo::fakenas::FakeReply;
using trevlo::fakenas::Framing;
using trevlo::fakenas::RecordedRequest;

namespace {

// The program's stop flag in the cases where the program does not end.
const std::atomic<bool> kRunning{false};

// A catalogue whose Windows platform lists the given releases (version, link) in order.
std::string Catalogue(const std::vector<std::pair<std::string, std::string>>& releases,
                      const std::string& application = "Trevlo")
{
    // Ahead of the tested releases sit another application's Windows 99.0 and this application's
    // Mac 50.0; a check that matched the wrong application or platform would report one of those.
    std::string xml = "<?xml version=\"1.0\"?><docRoot><utility><application>"
                      "<applicationName>Other</applicationName><companyName>Morvane</companyName>"
                      "<platform><platformName>Windows</platformName><software><version>99.0"
                      "</version><downloadURL>http://x/other</downloadURL></software></platform>"
                      "</application></utility><utility><application><applicationName>" +
                      application +
                      "</applicationName><companyName>Morvane</companyName><platform>"
                      "<platformName>Mac</platformName><software><version>50.0</version>"
                      "</software></platform><platform><platformName>Windows</platformName>";
    // The releases are appended inside the Windows platform, in the order given, each with a build
    // number, a date and its link.
    for (const auto& [version, link] : releases)
        xml += "<software><version>" + version +
               "</version><buildNumber>7</buildNumber>"
               "<releaseDate>2026-01-01</releaseDate><downloadURL>" +
               link + "</downloadURL></software>";
    return xml + "</platform></application></utility></docRoot>";
}

// Serves /SoftwareRelease.xml from the body, framing and status fields; the route captures this,
// so every request sees the fields' current values.
struct CatalogueHost : ::testing::Test {
    FakeNas host;
    std::string body;
    Framing framing = Framing::ContentLength;
    int status = 200;

    void SetUp() override
    {
        host.Route("/SoftwareRelease.xml", [this](const RecordedRequest&) {
            // A new reply is built from the three fields on each request.
            FakeReply reply = FakeReply::Text(body, "text/xml");
            reply.framing = framing;
            reply.status = status;
            return reply;
        });
        ASSERT_TRUE(host.Start());
    }
    // The route reads the fixture's fields: the host's threads end before the fields go.
    void TearDown() override { host.Stop(); }
    // Changes what the route serves, under the lock it reads it under.
    void Serve(std::string newBody, Framing newFraming = Framing::ContentLength,
               int newStatus = 200)
    {
        // All three fields change under one lock, so a request never sees a new body with an old
        // framing or status.
        auto lock = host.LockState();
        body = std::move(newBody);
        framing = newFraming;
        status = newStatus;
    }
    // Only the host and the port are set; the other fields keep their defaults.
    UpdateSource Source() const
    {
        UpdateSource source;
        source.host = "127.0.0.1";
        source.port = host.Port();
        return source;
    }
    uint32_t Check(const wxString& installed, wxString& version, wxString& link)
    {
        // kRunning stays false, so in these tests the stop flag never ends a check.
        return UpdateCheck::Run(Source(), installed, version, link, &kRunning);
    }
};

} // namespace

TEST(UpdateVersions, ComparesPartsAsNumbers)
{
    // The rows show that parts compare as numbers (1.10 > 1.9), that missing parts count as zero
    // (1.2 == 1.2.0, "" == "0"), that suffixes order (1.3b > 1.3a), and that a 23-digit part still
    // beats 1.
    struct Row {
        const char* a;
        const char* b;
        int sign;
    } rows[] = {
        {"1.10", "1.9", 1},   {"1.9", "1.10", -1},
        {"1.2", "1.2.0", 0},  {"2", "1.99.99", 1},
        {"1.0.0", "0.0", 1},  {"1.3", "1.3", 0},
        {"1.3b", "1.3a", 1},  {"", "0", 0},
        {"1.3", "1.3.1", -1}, {"99999999999999999999999", "1", 1},
    };
    for (const auto& r : rows) {
        const int c = CompareVersions(r.a, r.b);
        // Only the sign counts: (c > 0) - (c < 0) maps any result to -1, 0 or 1.
        EXPECT_EQ((c > 0) - (c < 0), r.sign) << r.a << " vs " << r.b;
    }
}

TEST_F(CatalogueHost, FirstNewerWindowsReleaseInCatalogueOrder)
{
    struct Row {
        std::vector<std::pair<std::string, std::string>> releases;
        const char* installed;
        const char* version;
        const char* link;
    } rows[] = {
        {{{"1.1", "http://dl/1.1"}, {"1.3", "http://dl/1.3"}}, "1.2", "1.3", "http://dl/1.3"},
        {{{"1.3", "http://dl/1.3"}, {"1.4", "http://dl/1.4"}}, "1.2", "1.3", "http://dl/1.3"},
        {{{"1.10", "https://dl/1.10"}}, "1.9", "1.10", "https://dl/1.10"},
        {{{"1.9", "http://dl/1.9"}}, "1.10", "", ""},
        // Only a web link is handed to the client.
        {{{"2.0", "file:///etc/passwd"}}, "1.0", "2.0", ""},
        {{}, "1.0", "", ""},
    };
    // The first release newer than the installed one, in catalogue order, is reported, not the
    // highest: against 1.2, the list 1.3 then 1.4 yields 1.3. With nothing newer, SUCCESS comes
    // back with both texts empty.
    for (const auto& r : rows) {
        Serve(Catalogue(r.releases));
        wxString version, link;
        EXPECT_EQ(Check(r.installed, version, link), static_cast<uint32_t>(IPCRESULT_SUCCESS));
        EXPECT_EQ(version, r.version) << r.installed;
        EXPECT_EQ(link, r.link) << r.installed;
    }
    // Requests are recorded across every row; only the first is compared byte for byte.
    const auto requests = host.Requests();
    ASSERT_FALSE(requests.empty());
    // The host's port is not HTTP's own: the "Host:" line names it.
    EXPECT_EQ(requests[0].raw, "GET /SoftwareRelease.xml HTTP/1.1\r\nUser-Agent: Vksetup\r\n"
                               "Host: 127.0.0.1:" +
                                   std::to_string(host.Port()) +
                                   "\r\nConnection: Keep-Alive\r\n"
                                   "Cache-Control: no-cache\r\nPragma: no-cache\r\n\r\n");
}

TEST_F(CatalogueHost, BodyWithoutLengthIsReadUntilClose)
{
    // UntilClose sends no length, so the body ends when the host closes the connection.
    Serve(Catalogue({{"3.0", "http://dl/3"}}), Framing::UntilClose);
    wxString version, link;
    EXPECT_EQ(Check("1.0", version, link), static_cast<uint32_t>(IPCRESULT_SUCCESS));
    EXPECT_EQ(version, "3.0");
}

TEST_F(CatalogueHost, BadCataloguesAndRepliesFailWithoutTexts)
{
    struct Row {
        const char* name;
        std::string body;
        int status;
    } rows[] = {
        {"wrong root", "<catalogue><utility/></catalogue>", 200},
        {"not XML", "<html><body>maintenance", 200},
        {"empty", "", 200},
        {"not found", Catalogue({{"3.0", "http://dl/3"}}), 404},
    };
    for (const auto& r : rows) {
        Serve(r.body, Framing::ContentLength, r.status);
        // Pre-filled, so the test can see that a failure clears both.
        wxString version = "x", link = "y";
        EXPECT_EQ(Check("1.0", version, link), static_cast<uint32_t>(IPCRESULT_SERVER_DISCONNECT))
            << r.name;
        EXPECT_TRUE(version.empty() && link.empty()) << r.name;
    }
}

TEST_F(CatalogueHost, CatalogueBeyondItsLimitIsRefused)
{
    // The spaces alone reach kMaxCatalogueBytes, so the total goes over the limit by the
    // catalogue's own length, and it is refused although its XML is good.
    Serve(Catalogue({{"3.0", "http://dl/3"}}) + std::string(UpdateCheck::kMaxCatalogueBytes, ' '));
    wxString version, link;
    EXPECT_EQ(Check("1.0", version, link), static_cast<uint32_t>(IPCRESULT_SERVER_DISCONNECT));
}

TEST(UpdateCheckSource, NoHostMeansNoRequestAndACheckThatCouldNotRun)
{
    // Never a success: the client would say that nothing newer exists.
    wxString version = "x", link = "y";
    // An empty UpdateSource has no host; the result is kUpdateNotConfigured and both texts are
    // cleared.
    EXPECT_EQ(UpdateCheck::Run(UpdateSource{}, "1.0", version, link, &kRunning),
              kUpdateNotConfigured);
    EXPECT_TRUE(version.empty() && link.empty());
}

TEST(UpdateCheckSource, UnreachableOrMalformedHostFails)
{
    int err = 0;
    uint16_t dead;
    {
        // The listener takes an ephemeral loopback port and closes at the end of the scope,
        // leaving a port number that nothing listens on.
        trevlo::Socket s = trevlo::ListenLoopback(0, 1, err);
        dead = trevlo::LocalPort(s);
    }
    // The second host carries CR LF and an extra header line; it must fail like the unreachable
    // one.
    for (const char* host : {"127.0.0.1", "bad host\r\nX: y"}) {
        UpdateSource source;
        source.host = host;
        source.port = dead;
        wxString version, link;
        EXPECT_EQ(UpdateCheck::Run(source, "1.0", version, link, &kRunning),
                  static_cast<uint32_t>(IPCRESULT_SERVER_DISCONNECT))
            << host;
    }
}

TEST(UpdateCheckSource, AHostThatNeverAnswersHoldsTheCheckOnlyUntilTheProgramStops)
{
    // It takes the connection and the request, and says nothing.
    int err = 0;
    // This listener accepts one connection but never replies.
    trevlo::Socket listener = trevlo::ListenLoopback(0, 4, err);
    ASSERT_TRUE(listener.IsValid()) << err;
    UpdateSource source;
    source.host = "127.0.0.1";
    source.port = trevlo::LocalPort(listener);
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> result{0};
    std::atomic<bool> ended{false};
    // The check runs on its own thread; ended turns true once Run returns, whatever its result.
    std::thread check([&] {
        wxString version, link;
        result = UpdateCheck::Run(source, "1.0", version, link, &stop);
        ended = true;
    });
    // Waits up to 20 s for the check to connect, accepts it, then reads part of its request, so
    // the check is waiting for a reply when the flag is raised.
    ASSERT_EQ(trevlo::WaitReadable(listener.Get(), 20000), trevlo::WaitResult::Ready);
    trevlo::Socket held(::accept(listener.Get(), nullptr, nullptr));
    ASSERT_TRUE(held.IsValid());
    char request[64];
    ASSERT_EQ(trevlo::WaitReadable(held.Get(), 20000), trevlo::WaitResult::Ready);
    ASSERT_GT(trevlo::RecvSome(held.Get(), request, sizeof request), 0);

    const auto raised = std::chrono::steady_clock::now();
    stop = true;
    // Far less than the check's own budget, which is what ended it before the flag did.
    const auto bound = raised + std::chrono::milliseconds(UpdateCheck::kTotalBudgetMs / 3);
    // Polled every 10 ms until the check ends or the bound passes.
    while (!ended && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Read before join, which would wait for as long as the check takes.
    const bool endedInTime = ended;
    check.join();
    EXPECT_TRUE(endedInTime) << "the stop flag did not end the check";
    EXPECT_EQ(result.load(), static_cast<uint32_t>(IPCRESULT_SERVER_DISCONNECT));
}

TEST(SoftwareReleaseXml, KeepsTheCatalogueLimits)
{
    // An unnamed platform with version 9 comes before the Windows one.
    std::string xml = "<docRoot><utility><application><applicationName>Trevlo</applicationName>"
                      "<companyName>Morvane</companyName><platform><platformName/>"
                      "<software><version>9</version></software></platform>"
                      "<platform><platformName>Windows</platformName>";
    // Four releases, each with one empty link followed by four web links.
    for (int i = 1; i <= 4; ++i)
        xml += "<software><version>" + std::to_string(i) +
               "</version><downloadURL/><downloadURL>http://a</downloadURL>"
               "<downloadURL>http://b</downloadURL><downloadURL>http://c</downloadURL>"
               "<downloadURL>http://d</downloadURL></software>";
    xml += "</platform></application></utility></docRoot>";
    VkSoftwareReleaseXml catalogue;
    // Parse returns 1 when the document is read.
    ASSERT_EQ(catalogue.Parse(xml.c_str()), 1);
    const SoftwareApplication* app = catalogue.FindApplication("Trevlo", "Morvane");
    ASSERT_NE(app, nullptr);
    // The unnamed platform is not counted.
    ASSERT_EQ(app->platforms.size(), 1u);
    const SoftwarePlatform* windows = VkSoftwareReleaseXml::FindWindowsPlatform(*app);
    ASSERT_NE(windows, nullptr);
    // Four releases are written; the count kept equals kMaxReleases.
    ASSERT_EQ(windows->releases.size(), VkSoftwareReleaseXml::kMaxReleases);
    // The empty link is skipped and only the first three web links are kept, so d is dropped.
    EXPECT_EQ(windows->releases[0].downloadUrls,
              (std::vector<wxString>{"http://a", "http://b", "http://c"}));
    // The lookup is case-sensitive: the lowercase name finds nothing.
    EXPECT_EQ(catalogue.FindApplication("trevlo", "Morvane"), nullptr);
}

TEST(SoftwareReleaseXml, MalformedUtf8KeepsItsTextAndItsLinkSlot)
{
    // A link whose bytes are not UTF-8 is still a link (with replacement characters), not an
    // empty one.
    const std::string xml = "<docRoot><utility><application><applicationName>Trevlo"
                            "</applicationName><companyName>Morvane</companyName><platform>"
                            "<platformName>Windows</platformName><software><version>1.10</version>"
                            "<downloadURL>http://dl/\xCF\xD9"
                            "10</downloadURL></software>"
                            "</platform></application></utility></docRoot>";
    VkSoftwareReleaseXml catalogue;
    ASSERT_EQ(catalogue.Parse(xml.c_str()), 1);
    // The single link is reached straight through the parsed tree: first application, first
    // platform, first release.
    const auto& urls = catalogue.Applications().at(0).platforms.at(0).releases.at(0).downloadUrls;
    ASSERT_EQ(urls.size(), 1u);
    // Only the ASCII prefix and suffix are checked; the bytes between become whatever the decoder
    // puts in their place.
    EXPECT_TRUE(urls[0].StartsWith("http://dl/"));
    EXPECT_TRUE(urls[0].EndsWith("10"));
}
