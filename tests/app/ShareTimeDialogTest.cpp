// The task-property dialogs' reading and writing of a task's share time and DHT use through the
// requests of the command that opens them, including a NAS that does not answer.
#include "App/Core/Dialogs/ShareTimeDialog.h"

#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Base/FrameRequests.h"
#include "Common/Server.h"
#include "tests/app/AddTaskTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// The requests the dialog sends.
enum SentCode : int { kAccessShare, kAccessDht };

// Each request the frame receives is kept with its code, so tests can check both the order and the
// contents of what the dialog sent.
struct Sent {
    int code;
    ShareTimeRequest request;
};

// A frame that answers the two requests from a NAS's state, or fails them.
struct FakeFrame final : IShareTimeRequests {
    // Holds the NAS state that the lookup hands back. A successful read fills in its share time
    // and DHT, just as an answer from the NAS would.
    CServer server;
    // A zero result means the request succeeded, and any other value fails it. The tests use 3 and
    // 9 as failures.
    uint32_t shareResult = 0, dhtResult = 0;
    wxString nasShareTime = "24";
    uint32_t nasDht = 1;
    std::vector<Sent> sent;

    // Sets the server's host and port to the same values given to the core, so the lookup finds
    // it. Any other host or port would get nullptr.
    CShareTimeDialogCore Core(bool withDht)
    {
        server.m_strHost = "10.0.0.5";
        server.m_nPort = 8080;
        return CShareTimeDialogCore(withDht, "10.0.0.5", 8080, TRVCAT_PAUSED, 7, this,
                                    [this](const wxString& host, int port) -> CServer* {
                                        return host == server.m_strHost && port == server.m_nPort
                                                   ? &server
                                                   : nullptr;
                                    });
    }
    // One call can ask for both values, and share is recorded before DHT, so the sent list is
    // always ordered share then DHT. Only a successful get (nGet 1) fills the server, so a write
    // leaves it unchanged. The done callback runs before this returns.
    void AccessProperties(const ShareTimeRequest& r, const ShareTimeAsk& ask,
                          ShareTimeDone done) override
    {
        ShareTimeResults results;
        if (ask.share) {
            sent.push_back({kAccessShare, r});
            if (shareResult == 0 && r.nGet == 1)
                server.m_strShareTime = nasShareTime;
            results.share = shareResult;
        }
        if (ask.dht) {
            sent.push_back({kAccessDht, r});
            if (dhtResult == 0 && r.nGet == 1)
                server.m_dwDHT = nasDht;
            results.dht = dhtResult;
        }
        done(results);
    }
};

// The dialog's read and write, each ended by the time the call returns here.
CShareTimeDialogCore::Shown ShareTimeRead(CShareTimeDialogCore& core)
{
    CShareTimeDialogCore::Shown shown;
    // The callback fires inside Read because the fake frame calls done at once. If it never did,
    // shown would keep its default values.
    core.Read([&shown](const CShareTimeDialogCore::Shown& s) { shown = s; });
    return shown;
}

std::optional<CShareTimeDialogCore::WriteEnd> ShareTimeWrite(CShareTimeDialogCore& core,
                                                             const wxString& shareTime, bool typed,
                                                             bool dht, bool clicked)
{
    // Stays empty if Write never calls back, so the comparison with an expected end would fail.
    std::optional<CShareTimeDialogCore::WriteEnd> end;
    core.Write(shareTime, typed, dht, clicked,
               [&end](CShareTimeDialogCore::WriteEnd e) { end = e; });
    return end;
}

TEST(ShareTimeDialog, ReadsAndWritesBackWhatTheUserLeft)
{
    FakeFrame frame;
    CShareTimeDialogCore core = frame.Core(true);
    const CShareTimeDialogCore::Shown shown = ShareTimeRead(core);
    EXPECT_EQ("24", shown.shareTime);
    EXPECT_TRUE(shown.dht);
    ASSERT_EQ(2u, frame.sent.size());
    EXPECT_EQ(kAccessShare, frame.sent[0].code);
    EXPECT_EQ(kAccessDht, frame.sent[1].code);
    for (const Sent& s : frame.sent) {
        EXPECT_EQ(1, s.request.nGet);
        EXPECT_EQ(TRVCAT_PAUSED, s.request.nCategory);
        EXPECT_EQ(7, s.request.nTaskId);
        EXPECT_EQ("", s.request.strShareTime);
    }
    // Clears the read's two requests so the write's requests start at index zero.
    frame.sent.clear();
    // An empty share time that was typed, with DHT turned off by a click, should send both values.
    EXPECT_EQ(ShareTimeWrite(core, "", true, false, true), CShareTimeDialogCore::WriteEnd::Written);
    ASSERT_EQ(2u, frame.sent.size());
    EXPECT_EQ(0, frame.sent[0].request.nGet);
    EXPECT_EQ("", frame.sent[0].request.strShareTime); // an empty share time goes as it is
    // An unticked DHT box goes out as 0.
    EXPECT_EQ(0, frame.sent[1].request.nDHT);
}

TEST(ShareTimeDialog, AValueThatCouldNotBeReadIsNeitherShownNorWrittenBack)
{
    struct Case {
        const char* name;
        uint32_t shareResult, dhtResult;
        bool withDht;
        bool typed, clicked;
        std::vector<int> written; // the codes OK sends
        const char* shown;
        bool dhtShown;
    };
    // Trace for "only dht failed": the read shows "24" but no DHT. OK then writes back only the
    // share time, because a value that failed to read is sent only if the user touched it. In "0.0
    // failed" there is no DHT at all and the share read fails, so nothing is sent.
    const Case cases[] = {
        {"nas gone, untouched", 3, 3, true, false, false, {}, "", false},
        {"nas gone, typed", 3, 3, true, true, false, {kAccessShare}, "", false},
        {"nas gone, clicked", 3, 3, true, false, true, {kAccessDht}, "", false},
        {"only dht failed", 0, 9, true, false, false, {kAccessShare}, "24", false},
        {"only share failed", 9, 0, true, false, false, {kAccessDht}, "", true},
        {"0.0 failed", 3, 0, false, false, false, {}, "", false},
    };
    for (const Case& c : cases) {
        FakeFrame frame;
        frame.shareResult = c.shareResult, frame.dhtResult = c.dhtResult;
        CShareTimeDialogCore core = frame.Core(c.withDht);
        const CShareTimeDialogCore::Shown shown = ShareTimeRead(core);
        EXPECT_EQ(wxString(c.shown), shown.shareTime) << c.name;
        EXPECT_EQ(c.dhtShown, shown.dht) << c.name;
        frame.sent.clear();
        // Lets every write succeed, so only the dialog's choice of what to send is tested.
        frame.shareResult = frame.dhtResult = 0;
        // A typed case writes "5", and the clicked flag doubles as the DHT value.
        EXPECT_EQ(ShareTimeWrite(core, c.typed ? "5" : "", c.typed, c.clicked, c.clicked),
                  CShareTimeDialogCore::WriteEnd::Written)
            << c.name;
        std::vector<int> codes;
        for (const Sent& s : frame.sent)
            codes.push_back(s.code);
        EXPECT_EQ(c.written, codes) << c.name;
    }
}

TEST(ShareTimeDialog, AFailedWriteIsReported)
{
    FakeFrame frame;
    CShareTimeDialogCore core = frame.Core(true);
    ShareTimeRead(core);
    // Fails only the DHT write. The share time is still sent, and the result reads Failed.
    frame.dhtResult = 3;
    EXPECT_EQ(ShareTimeWrite(core, "12", true, true, false),
              CShareTimeDialogCore::WriteEnd::Failed);
    // Two read requests plus two write requests make four, so the writes sit at indices 2 and 3.
    ASSERT_EQ(4u, frame.sent.size()); // both are written all the same
    EXPECT_EQ("12", frame.sent[2].request.strShareTime);
    EXPECT_EQ(1, frame.sent[3].request.nDHT);
}

} // namespace
