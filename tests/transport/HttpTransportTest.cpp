// The transports' own operations, one level below the session node.
#include "TrevloServer/Transport/VkHttpTran.h"
#include "TrevloServer/Transport/VkSSLTran.h"
#include "tests/fakenas/FakeNas.h"
#include "tests/transport/TransportTestSupport.h"

#include <gtest/gtest.h>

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

    FakeNas nas;
    std::unique_ptr<TestOwner> owner;
    std::unique_ptr<VkHttpTran> tran;
};

TEST_P(TransportTest, LineReadTakesLongLinesWholeAndCutsOnlyAtTheCallersLimit)
{
    const std::string longLine = "X-Long: " + std::string(3000, 'v') + "\r\n";
    ASSERT_NO_FATAL_FAILURE(Exchange("HTTP/1.1 200 OK\r\n" + longLine +
                                     "X: " + std::string(150, 'w') + "\r\n\r\ntail"));
    std::vector<char> buffer(8193);
    int length = 8192;
    int budget = 30000;
    ASSERT_TRUE(tran->ReadLineEx(buffer.data(), &length, &budget, nullptr));
    EXPECT_EQ(std::string(buffer.data(), length), "HTTP/1.1 200 OK\r\n");
    length = 8192;
    ASSERT_TRUE(tran->ReadLineEx(buffer.data(), &length, &budget, nullptr));
    EXPECT_EQ(std::string(buffer.data()), longLine);

    // A limit below the line's length gives the line in two parts.
    length = 100;
    budget = 30000;
    ASSERT_TRUE(tran->ReadLineEx(buffer.data(), &length, &budget, nullptr));
    EXPECT_EQ(length, 100);
    EXPECT_EQ(buffer[100], '\0');
    length = 640;
    ASSERT_TRUE(tran->ReadLineEx(buffer.data(), &length, &budget, nullptr));
    EXPECT_EQ(length, 155 - 100);
    length = 640;
    ASSERT_TRUE(tran->ReadLineEx(buffer.data(), &length, &budget, nullptr));
    EXPECT_STREQ(buffer.data(), "\r\n");

    // What the line reads took ahead reaches the body read; the close ends it short.
    char body[64];
    budget = 30000;
    EXPECT_EQ(tran->Read(body, sizeof body, &budget), 4);
    EXPECT_EQ(std::string(body, 4), "tail");
    EXPECT_EQ(tran->LastReadEnd(), TranReadEnd::Closed);
}

TEST_P(TransportTest, LineCutByTheCloseComesBackAsFarAsItGot)
{
    ASSERT_NO_FATAL_FAILURE(Exchange("HTTP/1.1 200 OK\r\npartial"));
    char buffer[641];
    int length = 640;
    ASSERT_TRUE(tran->ReadLineEx(buffer, &length, nullptr, nullptr));
    length = 640;
    ASSERT_TRUE(tran->ReadLineEx(buffer, &length, nullptr, nullptr));
    EXPECT_STREQ(buffer, "partial");
    length = 640;
    EXPECT_FALSE(tran->ReadLineEx(buffer, &length, nullptr, nullptr));
    EXPECT_EQ(length, 0);
}

TEST_P(TransportTest, OperationsNeedASocketAndSomethingToSend)
{
    char c = 'x';
    int length = 10;
    EXPECT_FALSE(tran->Send(&c, 1, nullptr));
    EXPECT_EQ(tran->Read(&c, 1, nullptr), 0);
    EXPECT_FALSE(tran->ReadLineEx(&c, &length, nullptr, nullptr));
    EXPECT_EQ(length, 10);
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
    budget = 0;
    EXPECT_EQ(tran->Read(&c, 1, &budget), 0);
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
