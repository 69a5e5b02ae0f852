// HTTPS specifics: trust on first use, the legacy retry, and stopping a handshake.
#include "TrevloServer/Protocol30/FunctionNodeBaseV30.h"
#include "TrevloServer/Records/NodeResult.h"
#include "TrevloServer/Transport/VkSSLTran.h"
#include "tests/fakenas/FakeNas.h"
#include "tests/transport/TransportTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

using trevlo::fakenas::Engine;
using trevlo::fakenas::FakeNas;
using trevlo::fakenas::FakeNasOptions;
using trevlo::fakenas::FakeReply;
using trevlo::test::Background;
using trevlo::test::NasOptions;
using trevlo::test::SendJoined;
using trevlo::test::TestOwner;

// Bound on how long a stopped handshake may take to end; it is generous so that a slow machine is
// not mistaken for a hang.
constexpr int kEndsWithinMs = 5000;

// Copies the fake NAS's 32-byte certificate hash into the pin store's fingerprint type, so it can
// be compared with the stored pins by ==.
CertFingerprint ToFingerprint(const std::array<uint8_t, 32>& bytes)
{
    CertFingerprint fp{};
    std::copy(bytes.begin(), bytes.end(), fp.begin());
    return fp;
}

std::string Request(uint16_t port)
{
    return "GET /cgi-bin/Pelnor/gmReq.cgi?operation=getgmver&ver=3.0 HTTP/1.1\r\n"
           "User-Agent: Trevlo3\r\nHost: 127.0.0.1:" +
           std::to_string(port) + "\r\n\r\n\r\n";
}

// Runs every pin test against both fake NAS engines. SetUp starts a TLS NAS that answers each
// request with a success JSON, then builds an owner aimed at that port and a V30 node over the
// owner.
class TofuTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        // The assertion ends the test here, so Send never runs without a server.
        ASSERT_TRUE(nas.Start(NasOptions(true, GetParam())));
        nas.ForceReply(FakeReply::Json("{\"result\":\"success\"}"));
        owner = std::make_unique<TestOwner>(nas.Port(), true);
        node = std::make_unique<CFunctionNodeBaseV30>(*owner);
    }
    // Each call is one whole exchange. The body is thrown away because these tests only check the
    // result code, the pins and the log.
    int Send()
    {
        std::string body;
        return SendJoined(*node, Request(nas.Port()), body);
    }

    // Declared first, so it is destroyed last, after the node and owner that were built from its
    // port.
    FakeNas nas;
    std::unique_ptr<TestOwner> owner;
    std::unique_ptr<CFunctionNodeBaseV30> node;
};

TEST_P(TofuTest, FirstHandshakePinsTheCertificate)
{
    ASSERT_EQ(Send(), NODE_RESULT_OK);
    EXPECT_EQ(owner->pins.GetPin(owner->PinKey()), ToFingerprint(nas.CertificateSha256()));
    ASSERT_EQ(owner->Log().size(), 1u);
    EXPECT_TRUE(owner->LogContains(wxS("pinned on first use")));
    EXPECT_TRUE(owner->LogContains(FingerprintToHex(ToFingerprint(nas.CertificateSha256()))));

    // A second handshake with the same certificate matches the stored pin, so the log stays at one
    // line.
    EXPECT_EQ(Send(), NODE_RESULT_OK);
    EXPECT_EQ(owner->Log().size(), 1u);
}

TEST_P(TofuTest, ChangedCertificateIsRefusedAndLoggedUntilThePinIsCleared)
{
    ASSERT_EQ(Send(), NODE_RESULT_OK);
    const CertFingerprint first = ToFingerprint(nas.CertificateSha256());
    nas.RotateCertificate();
    const CertFingerprint second = ToFingerprint(nas.CertificateSha256());
    // Guards that the rotation really produced a different fingerprint; otherwise the mismatch
    // path would never run.
    ASSERT_NE(first, second);
    const size_t answered = nas.RequestCount();

    // A mismatch fails the connect. The log names the new fingerprint, while the stored pin stays
    // the first one.
    EXPECT_EQ(Send(), NODE_RESULT_CONNECT_FAILED);
    EXPECT_EQ(nas.RequestCount(), answered); // nothing was sent to the impostor
    EXPECT_TRUE(owner->LogContains(wxS("certificate changed")));
    EXPECT_TRUE(owner->LogContains(FingerprintToHex(second)));
    EXPECT_EQ(owner->pins.GetPin(owner->PinKey()), first);

    // Clearing the pin makes the next handshake a first use again, so the rotated certificate is
    // pinned in its place.
    owner->pins.ClearPin(owner->PinKey());
    EXPECT_EQ(Send(), NODE_RESULT_OK);
    EXPECT_EQ(owner->pins.GetPin(owner->PinKey()), second);
}

// The name generator labels each instance Raw or Httplib instead of with a numeric index.
INSTANTIATE_TEST_SUITE_P(Engines, TofuTest, ::testing::Values(Engine::Raw, Engine::Httplib),
                         [](const auto& info) {
                             return std::string(info.param == Engine::Raw ? "Raw" : "Httplib");
                         });

// Whether this OpenSSL can make a TLS 1.0 connection at all (with both ends at the lowest
// security level): when it cannot, the legacy retry has nothing to reach.
bool Tls10Works(uint16_t port)
{
    // This probe opens its own connection, which the fake NAS counts; the retry test snapshots
    // ConnectionCount afterwards for that reason.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    // The receive timeout keeps a server that never answers from blocking the probe for good.
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    bool ok = false;
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    // Fixes both the minimum and maximum version to TLS 1.0, and lowers the security level to 0 so
    // that it does not rule that version out. If any setup step fails, ok stays false.
    if (ctx && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION) == 1 &&
        SSL_CTX_set_max_proto_version(ctx, TLS1_VERSION) == 1 &&
        SSL_CTX_set_cipher_list(ctx, "DEFAULT:@SECLEVEL=0") == 1) {
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        ok = SSL_connect(ssl) == 1;
        SSL_free(ssl);
    }
    // SSL_CTX_free accepts null, so a failed SSL_CTX_new needs no separate branch.
    SSL_CTX_free(ctx);
    ::close(fd);
    return ok;
}

TEST(TlsLegacy, Tls10OnlyNasIsReachedThroughTheRetry)
{
    FakeNasOptions options = NasOptions(true);
    options.tls10Only = true;
    FakeNas nas;
    ASSERT_TRUE(nas.Start(options));
    if (!Tls10Works(nas.Port()))
        GTEST_SKIP() << "this OpenSSL build cannot speak TLS 1.0 even at security level 0";
    const size_t probes = nas.ConnectionCount();
    nas.ForceReply(FakeReply::Json("{\"result\":\"success\"}"));
    TestOwner owner(nas.Port(), true);

    // Drives the transport directly rather than through a node, so that UsedLegacyHandshake and
    // the connection count can be checked. The logger forwards to the owner's log.
    VkSSLTran tran(&owner.stop, owner.pins, [&](const wxString& t) { owner.LogTransport(t); });
    ASSERT_TRUE(tran.Create());
    int budget = 10000;
    ASSERT_TRUE(tran.Connect("127.0.0.1", nas.Port(), &budget));
    EXPECT_TRUE(tran.UsedLegacyHandshake());
    EXPECT_EQ(nas.ConnectionCount() - probes, 2u); // the refused modern handshake, then the retry
    EXPECT_TRUE(owner.LogContains(wxS("legacy handshake")));
    tran.Close();

    // A full exchange through a node then checks that the legacy path also carries a request and
    // returns its reply body.
    CFunctionNodeBaseV30 node(owner);
    std::string body;
    EXPECT_EQ(SendJoined(node, Request(nas.Port()), body), NODE_RESULT_OK);
    EXPECT_EQ(body, "{\"result\":\"success\"}");
}

TEST(TlsLegacy, ModernNasNeedsNoRetry)
{
    FakeNas nas;
    ASSERT_TRUE(nas.Start(NasOptions(true)));
    TestOwner owner(nas.Port(), true);
    // Passes a null logger and a null budget, both of which Connect takes here.
    VkSSLTran tran(&owner.stop, owner.pins, nullptr);
    ASSERT_TRUE(tran.Create());
    ASSERT_TRUE(tran.Connect("127.0.0.1", nas.Port(), nullptr));
    EXPECT_FALSE(tran.UsedLegacyHandshake());
    // A single connection means the modern handshake succeeded without a retry.
    EXPECT_EQ(nas.ConnectionCount(), 1u);
    // A second connect without Create in between fails and leaves the transport disconnected.
    EXPECT_FALSE(tran.Connect("127.0.0.1", nas.Port(), nullptr));
    char c;
    // On a transport left disconnected, a read returns 0 and reports Failed.
    EXPECT_EQ(tran.ReadSome(&c, 1, nullptr), 0);
    EXPECT_EQ(tran.LastReadEnd(), TranReadEnd::Failed);
}

TEST(TlsLegacy, PlainHttpServerFailsBothHandshakesOnce)
{
    FakeNas nas;
    ASSERT_TRUE(nas.Start(NasOptions(false)));
    nas.ForceReply(FakeReply::Status(400));
    TestOwner owner(nas.Port(), true);
    CFunctionNodeBaseV30 node(owner);
    std::string body;
    // A TLS client against a plain HTTP server fails whatever that server would reply.
    EXPECT_EQ(SendJoined(node, Request(nas.Port()), body), NODE_RESULT_CONNECT_FAILED);
    // Two connections: the modern handshake, then exactly one legacy retry and no further
    // attempts.
    EXPECT_EQ(nas.ConnectionCount(), 2u);
    EXPECT_FALSE(owner.pins.GetPin(owner.PinKey()));
}

TEST(TlsStop, StopOrAbortEndsAHandshakeTheNasNeverAnswers)
{
    FakeNasOptions options = NasOptions(true);
    // The NAS accepts the connection but never completes the handshake.
    options.stallHandshake = true;
    FakeNas nas;
    ASSERT_TRUE(nas.Start(options));
    // Tries both ways of stopping, with a fresh owner and transport each round, against the same
    // stalled NAS.
    for (bool useAbort : {false, true}) {
        TestOwner owner(nas.Port(), true);
        VkSSLTran tran(&owner.stop, owner.pins, nullptr);
        ASSERT_TRUE(tran.Create());
        Background<bool> connect([&] { return tran.Connect("127.0.0.1", nas.Port(), nullptr); });
        // Checks that Connect is still blocked after 400 ms, so its later end comes from the stop
        // and not from an early failure.
        EXPECT_FALSE(connect.EndsWithin(400));
        if (useAbort)
            tran.Abort();
        else
            owner.stop = true;
        // Streaming useAbort into the message names the round that hung.
        ASSERT_TRUE(connect.EndsWithin(kEndsWithinMs)) << useAbort;
        EXPECT_FALSE(connect.Get());
        // A handshake that never finished leaves no pin behind.
        EXPECT_FALSE(owner.pins.GetPin(owner.PinKey()));
    }
}

} // namespace
