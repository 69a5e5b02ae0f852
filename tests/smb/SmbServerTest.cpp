// The SMB checks against a real Samba server: the credential check and the folder check of one
// module, what they answer for every kind of login and location, how long they take when the
// server does not answer, and many of them at once from several threads.
#include "App/Core/Shares/SmbShareConnector.h"
#include "Common/Server.h"
#include "platform/Smb/SmbShareAccess.h"
#include "tests/support/SambaServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace trevlo;
using trevlo::test::SambaServer;

namespace {

// Bound() passes this as the time limit of every check against the fixture's server; the timing
// test uses its own bounds of 1000 and 300 ms instead.
constexpr int kBoundMs = 20000; // generous: the sanitizer build is slow, nothing here waits on it
// Every check aims at the loopback address. With a port of 0 in the options it reaches the
// fixture's server; the timing test puts its own listeners' ports there.
const char* const kHost = "127.0.0.1";
const std::string kAlice = "trvsmb_alice";
const std::string kAlicePassword = "S3cret-alice";
const std::string kBob = "trvsmb_bob";
// A multi-byte UTF-8 password, so the checks must carry non-ASCII bytes to the server unchanged
// for Bob's login to succeed.
const std::string kBobPassword =
    "P\xC3\xA4ssw\xC3\xB6rd-\xE2\x82\xAC-\xE6\x97\xA5\xE6\x9C\xAC"; // "Pässwörd-€-日本"

// A server with two users, a download share with a folder tree, and a share only Bob may use.
struct SambaFixture {
    // The guest-mapping setting, users and shares are all configured before Start. A failed start
    // is reported through ADD_FAILURE and the started flag, so each test stops with
    // ASSERT_TRUE(f.started) instead of reading every case as a login failure.
    explicit SambaFixture(const std::string& mapToGuest = "Never")
    {
        samba.SetMapToGuest(mapToGuest);
        samba.AddUser(kAlice, kAlicePassword);
        samba.AddUser(kBob, kBobPassword);
        samba.AddShare("Download", "download");
        samba.MakeFolder("download/movies/film");
        // The extra share line restricts this share to Bob, which gives the folder check a case
        // where valid credentials still meet kNetErrorAccessDenied.
        samba.AddShare("bobonly", "bobonly", {"valid users = " + kBob});
        std::string why;
        // On failure Start leaves its reason in why, which the failure message reports.
        started = samba.Start(why);
        if (!started)
            ADD_FAILURE() << "the Samba server of the test cannot be started: " << why;
    }
    SambaServer samba;
    bool started = false;
};

// The second field of SmbCheckOptions is the port, as the timing test's options{c.boundMs, c.port}
// show. Here it is 0, so only the time bound changes.
SmbCheckOptions Bound(int ms = kBoundMs) { return {ms, 0}; }

// Whole milliseconds since since on the monotonic clock, truncated toward zero and narrowed to
// int, which is ample for bounds of tens of seconds.
int ElapsedMs(std::chrono::steady_clock::time_point since)
{
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - since)
                                .count());
}

} // namespace

// An expected value of 0 means accepted; any other value is the exact error code the check must
// give. Empty, 300-character and NUL-carrying names and passwords must all come back as
// kNetErrorLogonFailure, never as success or another error.
TEST(SmbServer, CredentialsAreAcceptedOnlyWhenTheServerVerifiedThem)
{
    SambaFixture f;
    ASSERT_TRUE(f.started);
    struct Case {
        const char* what;
        std::string user, password;
        int expected;
    } cases[] = {
        {"right", kAlice, kAlicePassword, 0},
        {"right, non-ASCII password", kBob, kBobPassword, 0},
        {"wrong password", kAlice, "wrong", kNetErrorLogonFailure},
        {"another user's password", kAlice, kBobPassword, kNetErrorLogonFailure},
        {"unknown user", "trvsmb_nobody", "x", kNetErrorLogonFailure},
        {"empty user and password", "", "", kNetErrorLogonFailure},
        {"empty user", "", kAlicePassword, kNetErrorLogonFailure},
        {"too long user, empty password", std::string(300, 'u'), "", kNetErrorLogonFailure},
        {"too long password", kAlice, std::string(300, 'p'), kNetErrorLogonFailure},
        {"user with a NUL", kAlice + std::string(1, '\0') + "x", kAlicePassword,
         kNetErrorLogonFailure},
        {"password with a NUL", kAlice, kAlicePassword + std::string(1, '\0'),
         kNetErrorLogonFailure},
    };
    // The case label in the failure message names the failing row, since every row goes through
    // the same call.
    for (const Case& c : cases)
        EXPECT_EQ(SmbCheckCredentials(kHost, c.user, c.password, Bound()), c.expected) << c.what;
}

// With "Bad User" the server turns an unknown user into a guest, and with "Bad Password" it also
// does so for a known user with a wrong password. Such sessions must come back as
// kNetErrorGuestLogon, not 0, from the credential check and the folder check alike. Over-long
// names or passwords still fail as kNetErrorLogonFailure.
TEST(SmbServer, GuestSessionsAreNoAcceptedCredentials)
{
    struct Case {
        const char* mapToGuest;
        const char* what;
        std::string user, password;
        int expected;
    } cases[] = {
        {"Bad User", "right", kAlice, kAlicePassword, 0},
        {"Bad User", "right, non-ASCII password", kBob, kBobPassword, 0},
        {"Bad User", "unknown user", "trvsmb_nobody", "x", kNetErrorGuestLogon},
        {"Bad User", "wrong password", kAlice, "wrong", kNetErrorLogonFailure},
        {"Bad User", "empty user", "", "", kNetErrorLogonFailure},
        {"Bad User", "too long user", std::string(300, 'u'), "", kNetErrorLogonFailure},
        {"Bad Password", "right", kAlice, kAlicePassword, 0},
        {"Bad Password", "unknown user", "trvsmb_nobody", "x", kNetErrorGuestLogon},
        {"Bad Password", "wrong password", kAlice, "wrong", kNetErrorGuestLogon},
        {"Bad Password", "too long password", kAlice, std::string(300, 'p'), kNetErrorLogonFailure},
    };
    // The setting of the running server. Rows are grouped by setting, so the server restarts only
    // twice, once per group.
    std::string current;
    std::unique_ptr<SambaFixture> f;
    for (const Case& c : cases) {
        if (current != c.mapToGuest) {
            // The old server is destroyed before the new one is built, so two never run at once.
            f.reset();
            f = std::make_unique<SambaFixture>(c.mapToGuest);
            current = c.mapToGuest;
            // A failed restart aborts the whole test, because the remaining rows of that group
            // would all fail for the same reason.
            ASSERT_TRUE(f->started) << c.mapToGuest;
        }
        EXPECT_EQ(SmbCheckCredentials(kHost, c.user, c.password, Bound()), c.expected)
            << c.mapToGuest << ": " << c.what;
        EXPECT_EQ(SmbCheckFolder(kHost, c.user, c.password, "Download", Bound()), c.expected)
            << c.mapToGuest << ": " << c.what;
    }
}

// The folder path is the share name, optionally followed by folders inside it. A missing share or
// folder gives kNetErrorFileNotFound, and a share the user may not use gives
// kNetErrorAccessDenied. Percent-encoded dots or slashes, a literal "..", and a leading slash must
// all be refused as kNetErrorBadNetName rather than resolved to another place.
TEST(SmbServer, FolderCheckFindsWhatIsOnTheShare)
{
    SambaFixture f;
    ASSERT_TRUE(f.started);
    struct Case {
        const char* path;
        std::string user, password;
        int expected;
    } cases[] = {
        {"Download", kAlice, kAlicePassword, 0},
        {"Download/movies", kAlice, kAlicePassword, 0},
        {"Download/movies/film", kBob, kBobPassword, 0},
        {"download/MOVIES", kAlice, kAlicePassword, 0}, // names compare without case
        {"Download/nothere", kAlice, kAlicePassword, kNetErrorFileNotFound},
        {"Download/movies/film/nothere", kAlice, kAlicePassword, kNetErrorFileNotFound},
        {"nothere", kAlice, kAlicePassword, kNetErrorFileNotFound},
        {"bobonly", kBob, kBobPassword, 0},
        {"bobonly", kAlice, kAlicePassword, kNetErrorAccessDenied},
        {"Download", kAlice, "wrong", kNetErrorLogonFailure},
        {"Download", "", "", kNetErrorLogonFailure},
        {"Download/%2E%2E", kAlice, kAlicePassword, kNetErrorBadNetName},
        {"Download/a%2Fb", kAlice, kAlicePassword, kNetErrorBadNetName},
        {"Download/../bobonly", kAlice, kAlicePassword, kNetErrorBadNetName},
        {"/Download", kAlice, kAlicePassword, kNetErrorBadNetName},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SmbCheckFolder(kHost, c.user, c.password, c.path, Bound()), c.expected)
            << c.path << " as " << c.user;

    // The GUI's locations, with the user name in them as the file manager gets them.
    EXPECT_EQ(SmbCheckLocation("smb://trvsmb_alice@127.0.0.1/Download/movies", kAlice,
                               kAlicePassword, Bound()),
              0);
    // The location carries no user name here; the check still uses the credentials it is given,
    // and finds no folder.
    EXPECT_EQ(SmbCheckLocation("smb://127.0.0.1/Download/nothere", kAlice, kAlicePassword, Bound()),
              kNetErrorFileNotFound);
    // A location with a host but no share names nothing to check and gets kNetErrorBadNetName.
    EXPECT_EQ(SmbCheckLocation("smb://127.0.0.1", kAlice, kAlicePassword, Bound()),
              kNetErrorBadNetName);
}

// The same check as a NAS record runs it: through the connector installed with SetShareConnector,
// on the record's own thread.
TEST(SmbServer, CredentialCheckOfANasRecordAgainstTheServer)
{
    SambaFixture f;
    ASSERT_TRUE(f.started);
    struct Case {
        std::string user, password;
        int expected;
    } cases[] = {{kAlice, kAlicePassword, 0}, {kAlice, "wrong", kNetErrorLogonFailure}};
    for (const Case& c : cases) {
        CServer server;
        server.SetShareConnector(MakeSmbShareConnector(Bound()));
        server.SetHost(wxString::FromUTF8(kHost));
        server.SetUserName(wxString::FromUTF8(c.user));
        server.SetPassword(wxString::FromUTF8(c.password));
        server.m_nState = 1;
        server.StartCredentialCheck();
        // The result is read only after the check thread has been joined, so the check has
        // finished and its result is set.
        server.m_pCheckThread->join();
        EXPECT_EQ(server.GetCredentialCheckResult(), c.expected) << c.password;
    }
}

// Nothing to log in to: the reason, within the bound.
TEST(SmbServer, ServersThatDoNotAnswerEndWithinTheBound)
{
    // A listener whose queue is full: the kernel drops further connection attempts unanswered.
    const int full = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(full, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(full, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // A backlog of 0, and the listener never accepts.
    ASSERT_EQ(::listen(full, 0), 0);
    socklen_t length = sizeof(address);
    // The bind used port 0, so the kernel chose a free port; getsockname reads it back.
    ASSERT_EQ(::getsockname(full, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const uint16_t droppingPort = ntohs(address.sin_port);
    // With a backlog of 0 the queue holds one connection.
    const int queued = ::socket(AF_INET, SOCK_STREAM, 0);
    // This connection fills the queue, so the checks' later connection attempts get no reply and
    // must end at their bound as timeouts.
    ASSERT_EQ(::connect(queued, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // A listener that takes connections and never says anything.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    // This second listener accepts connections into its queue of 8 but never reads or writes, so a
    // check connects and then waits for an answer that never comes.
    sockaddr_in silentAddress{};
    silentAddress.sin_family = AF_INET;
    silentAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&silentAddress), sizeof(silentAddress)),
              0);
    ASSERT_EQ(::listen(silent, 8), 0);
    length = sizeof(silentAddress);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&silentAddress), &length), 0);
    const uint16_t silentPort = ntohs(silentAddress.sin_port);

    // No fixture runs in this test, so with port 0 nothing listens at kHost. The reserved .invalid
    // domain never resolves, which must give kNetErrorBadNetPath rather than a timeout.
    struct Case {
        const char* what;
        const char* host;
        uint16_t port;
        int boundMs;
        int expected;
    } cases[] = {
        {"nothing listening", kHost, 0, 1000, kNetErrorRefused},
        {"no such host", "nosuchhost.invalid", 0, 1000, kNetErrorBadNetPath},
        {"dropped connection attempts", kHost, droppingPort, 1000, kNetErrorTimeout},
        {"dropped connection attempts, short bound", kHost, droppingPort, 300, kNetErrorTimeout},
        {"silent server", kHost, silentPort, 1000, kNetErrorTimeout},
        {"silent server, short bound", kHost, silentPort, 300, kNetErrorTimeout},
    };
    for (const Case& c : cases) {
        // Each case runs through both checks, since each has its own connect and login path that
        // must respect the bound.
        for (bool folder : {false, true}) {
            const auto start = std::chrono::steady_clock::now();
            const SmbCheckOptions options{c.boundMs, c.port};
            const int result =
                folder ? SmbCheckFolder(c.host, kAlice, kAlicePassword, "Download", options)
                       : SmbCheckCredentials(c.host, kAlice, kAlicePassword, options);
            const int elapsed = ElapsedMs(start);
            EXPECT_EQ(result, c.expected) << c.what << (folder ? " (folder)" : "");
            // About the bound, never the network's own several seconds per port.
            EXPECT_LT(elapsed, c.boundMs + 700) << c.what << (folder ? " (folder)" : "");
        }
    }
    // Checks left behind at their bound are still inside the library: the silent server now
    // hangs up on everyone, and one more check takes its turn after them, so none is left when
    // the program ends.
    std::atomic<bool> stop{false};
    // It polls every 20 ms so it notices stop. It accepts and closes every connection on the
    // silent listener, including those that earlier timed-out checks left queued.
    std::thread hangUp([&] {
        while (!stop) {
            pollfd waiting{silent, POLLIN, 0};
            if (::poll(&waiting, 1, 20) > 0) {
                const int connection = ::accept(silent, nullptr, nullptr);
                if (connection >= 0)
                    ::close(connection);
            }
        }
    });
    // This runs with the full bound, so it can only end once the silent server hangs up. Any
    // non-zero answer passes; only its ending matters.
    EXPECT_NE(SmbCheckCredentials(kHost, kAlice, kAlicePassword, {kBoundMs, silentPort}), 0);
    // Stop is set only after that check has returned, so the hang-up thread serves it to the end.
    stop = true;
    hangUp.join();
    ::close(queued);
    ::close(full);
    ::close(silent);
}

// The library keeps global state it does not guard: credential checks of several NAS devices and
// folder checks beside them, all at once and many times over, each with its right answer.
TEST(SmbServer, ManyChecksAtOnceEachGetTheirOwnAnswer)
{
    // Eight threads of ten rounds each make 80 checks. In every round, (t + round) % 4 gives each
    // of the four kinds of check to exactly two threads; for round 1, threads 0 to 7 pick
    // 1,2,3,0,1,2,3,0. So all four always run side by side.
    SambaFixture f;
    ASSERT_TRUE(f.started);
    constexpr int kRounds = 10;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int round = 0; round < kRounds; ++round) {
                int result = 0;
                int expected = 0;
                switch ((t + round) % 4) {
                case 0:
                    // The 60 s bound leaves room for the many sessions that the one server serves
                    // at the same time.
                    result = SmbCheckCredentials(kHost, kAlice, kAlicePassword, Bound(60000));
                    break;
                case 1:
                    result = SmbCheckCredentials(kHost, kBob, "wrong", Bound(60000));
                    expected = kNetErrorLogonFailure;
                    break;
                case 2:
                    result = SmbCheckFolder(kHost, kBob, kBobPassword, "Download/movies/film",
                                            Bound(60000));
                    break;
                default:
                    result = SmbCheckFolder(kHost, kAlice, kAlicePassword, "Download/nothere",
                                            Bound(60000));
                    expected = kNetErrorFileNotFound;
                    break;
                }
                // Mismatches are counted in an atomic and asserted once after every thread has
                // joined, instead of inside the threads.
                if (result != expected)
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
