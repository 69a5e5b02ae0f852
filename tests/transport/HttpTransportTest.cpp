// The transports' own operations, one level below the session node.
#include "TrevloServer/Transport/HttpReplyRead.h"
#include "TrevloServer/Transport/VkHttpTran.h"
#include "TrevloServer/Transport/VkSSLTran.h"
#include "tests/fakenas/FakeNas.h"
#include "tests/transport/TransportTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using trevlo::fakenas::FakeNas;
using trevlo::fakenas::FakeReply;
using trevlo::test::NasOptions;
using trevlo::test::TestOwner;

class TransportTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(nas.Start(NasOptions(GetParam())));
        owner = std::make_unique<TestOwner>(nas.Port(), GetParam());
        tran = MakeNasTransport(*owner);
    }
    // Connects and sends a request whose reply is the given raw bytes.
    void Exchange(const std::string& replyBytes)
    {
        FakeReply reply;
        reply.raw = replyBytes;
        nas.ForceReply(reply);
        ASSERT_TRUE(tran->Create());
        ASSERT_TRUE(tran->Connect("127.0.0.1", nas.Port(), nullptr));
        const std::string request = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
        int budget = 10000;
        ASSERT_TRUE(tran->Send(request.data(), static_cast<int>(request.size()), &budget));
        if (!GetParam()) { // the plain transport charges a slice for every step, ready or not
            EXPECT_EQ(budget, 10000 - VkHttpTran::kSliceMs);
        }
    }

    // Connects and sends a request whose reply comes a byte every 20 ms.
    void ExchangeDripping(FakeReply reply)
    {
        reply.dripBytes = 1;
        reply.dripMs = 20;
        nas.ForceReply(reply);
        ASSERT_TRUE(tran->Create());
        ASSERT_TRUE(tran->Connect("127.0.0.1", nas.Port(), nullptr));
        ASSERT_TRUE(tran->Send("GET / HTTP/1.1\r\n\r\n", 18, nullptr));
    }

    FakeNas nas;
    std::unique_ptr<TestOwner> owner;
    std::unique_ptr<VkHttpTran> tran;
};

TEST_P(TransportTest, ReadSomeTakesWhatCameUntilTheClose)
{
    const std::string replyBytes =
        "HTTP/1.1 200 OK\r\nX: " + std::string(3000, 'v') + "\r\n\r\ntail";
    ASSERT_NO_FATAL_FAILURE(Exchange(replyBytes));
    std::string got;
    char buffer[512];
    int budget = 30000;
    while (const int n = tran->ReadSome(buffer, sizeof buffer, &budget))
        got.append(buffer, static_cast<size_t>(n));
    EXPECT_EQ(got, replyBytes);
    EXPECT_EQ(tran->LastReadEnd(), TranReadEnd::Closed);
}

TEST_P(TransportTest, OperationsNeedASocketAndSomethingToSend)
{
    char c = 'x';
    EXPECT_FALSE(tran->Send(&c, 1, nullptr));
    EXPECT_EQ(tran->ReadSome(&c, 1, nullptr), 0);
    EXPECT_EQ(tran->LastReadEnd(), TranReadEnd::Failed);
    if (!GetParam()) { // the plain transport has no socket before Create
        EXPECT_FALSE(tran->Connect("127.0.0.1", nas.Port(), nullptr));
    }

    ASSERT_TRUE(tran->Create());
    EXPECT_FALSE(tran->Connect(nullptr, nas.Port(), nullptr));
    EXPECT_FALSE(tran->Connect("127.0.0.1\r\nX: y", nas.Port(), nullptr));
    ASSERT_TRUE(tran->Connect("127.0.0.1", nas.Port(), nullptr));
    EXPECT_FALSE(tran->Send(&c, 0, nullptr));
    EXPECT_FALSE(tran->Send(nullptr, 1, nullptr));
    tran->Close();
    EXPECT_EQ(tran->GetError(), kTranErrNone);
}

TEST_P(TransportTest, SpentBudgetEndsAWaitWithoutData)
{
    FakeReply reply;
    reply.hang = true;
    nas.ForceReply(reply);
    ASSERT_TRUE(tran->Create());
    ASSERT_TRUE(tran->Connect("127.0.0.1", nas.Port(), nullptr));
    ASSERT_TRUE(tran->Send("GET / HTTP/1.1\r\n\r\n", 18, nullptr));
    char c;
    int budget = 500; // two slices
    EXPECT_EQ(tran->ReadSome(&c, 1, &budget), 0);
    EXPECT_EQ(tran->LastReadEnd(), TranReadEnd::BudgetSpent);
    EXPECT_EQ(budget, 0);
    EXPECT_EQ(tran->ReadSome(&c, 1, &budget), 0);
    EXPECT_EQ(tran->LastReadEnd(), TranReadEnd::BudgetSpent);
}

TEST_P(TransportTest, DeadlineEndsAReplyThatTricklesWhateverTheBudgets)
{
    // A byte every 20 ms, without end: each read would find its budget renewed for ever.
    FakeReply reply = FakeReply::Text("x");
    reply.framing = trevlo::fakenas::Framing::UntilClose;
    reply.endless = true;
    reply.endlessPiece = 1;
    ASSERT_NO_FATAL_FAILURE(ExchangeDripping(reply));
    const auto start = std::chrono::steady_clock::now();
    tran->SetDeadlineIn(1500);
    HttpReplyReader reader;
    const HttpReplyBudgets budgets;
    HttpReadResult result = ReadHttpStatusLine(*tran, reader, budgets);
    if (result == HttpReadResult::Ok)
        result = ReadHttpRest(*tran, reader, budgets);
    EXPECT_EQ(result, HttpReadResult::TimedOut);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(tran->LastReadEnd(), TranReadEnd::DeadlinePassed);
    EXPECT_GE(took, std::chrono::milliseconds(1400));
    EXPECT_LT(took, std::chrono::milliseconds(1500 + 2 * VkHttpTran::kSliceMs));
}

TEST_P(TransportTest, AHeadThatKeepsComingIsReadWholeWhateverItsLinesTake)
{
    // A byte every 20 ms: each read of the long header line costs a slice, so its line would
    // spend a budget of one slice many times over were the budget not renewed by what comes.
    FakeReply reply;
    reply.raw = "HTTP/1.1 200 OK\r\nX-Slow: " + std::string(40, 's') + "\r\n\r\nbody";
    reply.keepOpen = true;
    ASSERT_NO_FATAL_FAILURE(ExchangeDripping(reply));
    HttpReplyReader reader;
    const HttpReplyBudgets budgets{30000, VkHttpTran::kSliceMs, VkHttpTran::kSliceMs};
    ASSERT_EQ(ReadHttpStatusLine(*tran, reader, budgets), HttpReadResult::Ok);
    // The body has no length and the NAS keeps the connection: its last read ends it.
    EXPECT_EQ(ReadHttpRest(*tran, reader, budgets), HttpReadResult::Ok);
    EXPECT_TRUE(reader.IsHeadComplete());
    EXPECT_EQ(reader.Body(), "body");
}

INSTANTIATE_TEST_SUITE_P(Transports, TransportTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "Https" : "Http");
});

TEST(HttpTransport, CreateTwiceFailsAndCloseAllowsAnother)
{
    VkHttpTran tran(nullptr);
    EXPECT_TRUE(tran.Create());
    EXPECT_FALSE(tran.Create());
    tran.Close();
    EXPECT_TRUE(tran.Create());
}

} // namespace
