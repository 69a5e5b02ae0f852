// A link's command in the browser menu program never waits inside a loop of its own: every wait
// (the first connection, the NAS list, the dialog's share folders and accounts, each add request)
// only shows, and the command goes on from the program's one loop once it ends. The waits here
// run no loop (the test's loop runs them), so a wait that still ran one would be counted, and a
// step that ran the loop inside another would raise its depth.
#include "tests/browsermenu/IEMenuExtFlow.h"

#include <gtest/gtest.h>

namespace linkroad {

using namespace iemenutest;

class LinkRoad : public IEMenuExtFlow {
protected:
    LinkRoad() { dialogs.waitsRunTheLoop = false; }

    // The loop reached no depth beyond its own, no wait ran a loop, and none is left showing.
    void ExpectNoLoopNested()
    {
        EXPECT_EQ(loop.maxDepth, 1) << "no step ran the loop inside another";
        EXPECT_EQ(dialogs.modalWaits, 0) << "no wait ran a loop of its own";
        EXPECT_TRUE(dialogs.shownWaits.empty());
        EXPECT_LE(ui.maxDepth, 1);
        EXPECT_FALSE(core->IsBusy());
    }
};

// A link to each generation, from a start before the server program listens: the wait for the
// first connection, then for the NAS list, then for the dialog's data, then for the add.
TEST_F(LinkRoad, EachWaitOfALinkShowsWhileTheOneLoopRunsItsSteps)
{
    for (const char* version : {"3.0", "2.0", "1.0"}) {
        SCOPED_TRACE(version);
        core.reset();
        link.Stop();
        link.sent.clear();
        added.clear();
        loop.maxDepth = 0;
        listed = {Nas{"10.0.0.2", 8080, 1, version}};
        core = std::make_unique<CTrevloIEMenuExtCore>(link, timers, dialogs, loop, ui);
        link.listening = false;
        core->OnInitDialog();
        core->AddUrl("http://files.lan/file.iso");
        loop.RunAll();
        ASSERT_EQ(dialogs.shownWaits.size(), 1u) << "the wait for the first connection shows";
        EXPECT_TRUE(link.sent.empty());

        // The server program listens: the next attempt connects, and the link goes on.
        link.listening = true;
        timers.Advance(kReconnectIntervalMs);
        loop.RunAll();
        EXPECT_EQ(AddedLinks(), std::vector<wxString>{"http://files.lan/file.iso"});
        EXPECT_TRUE(dialogs.shown.empty());
        ExpectNoLoopNested();
    }
}

// The NAS holds the add request: the command has returned with its wait up and the loop idle;
// the user's Stop ends it from there, told as a link that may still be added.
TEST_F(LinkRoad, TheStopOfAnAddTheNasHoldsEndsItFromTheLoop)
{
    listed = {Nas{"10.0.0.2", 8080, 1, "2.0"}};
    Start();
    link.onRequest = [this](const SentRequest& r) {
        if (r.command == IPCCMD_ADD_V2_HTTP_TASK)
            added.push_back(r); // the NAS holds it
        else
            script(r);
    };
    core->AddUrl("http://files.lan/a.iso");
    loop.RunAll();
    ASSERT_EQ(added.size(), 1u);
    ASSERT_EQ(dialogs.shownWaits.size(), 1u) << "the add's wait shows, the loop is idle";
    EXPECT_TRUE(core->IsBusy());
    EXPECT_TRUE(dialogs.shown.empty());

    dialogs.shownWaits[0]->Stop();
    loop.RunAll();
    EXPECT_EQ(Shown(), std::vector<wxString>{LinkUnansweredText("http://files.lan/a.iso")});
    EXPECT_EQ(core->NotTaken(),
              std::vector<wxString>{LinkUnansweredText("http://files.lan/a.iso")});
    ExpectNoLoopNested();
}

// A batch whose NAS another client removes once the first link was added: the NAS is found
// again before each request, so the links after it go nowhere, and are told.
TEST_F(LinkRoad, ABatchWhoseNasLeavesSendsNothingMoreAndTellsWhatWasNotAdded)
{
    listed = {Nas{"10.0.0.2", 8080, 1, "1.0"}, Nas{"10.0.0.3", 8080, 1, "1.0"}};
    Start();
    ui.script = ThreePartBatch;
    link.onRequest = [this](const SentRequest& r) {
        script(r);
        // The NAS leaves the list once its first add was answered.
        if (r.command == IPCCMD_ADD_V1_HTTP_TASK) {
            listed = {Nas{"10.0.0.3", 8080, 1, "1.0"}};
            core->Session().Requests().QueryServer2();
        }
    };
    core->AddUrl("http://files.lan/part(*).rar");
    loop.RunAll();
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].Text(IPCKEY_HOST), "10.0.0.2");
    const wxString gone = IEMenuExtString(IDS_IE_NAS_UNUSABLE);
    EXPECT_EQ(Shown(), std::vector<wxString>{gone}) << "one box";
    EXPECT_EQ(core->NotTaken(),
              (std::vector<wxString>{LinkNotAddedText("http://files.lan/part2.rar", gone),
                                     LinkNotAddedText("http://files.lan/part3.rar", gone)}));
    ExpectNoLoopNested();
}

// The program is asked to end while a link's add is on its way (its wait up, no dialog): that
// link and the one waiting are owned up to at once, since the program does not wait for the NAS.
TEST_F(LinkRoad, EndingWhileAnAddIsOnItsWayOwnsUpToItAtOnce)
{
    listed = {Nas{"10.0.0.2", 8080, 1, "2.0"}};
    Start();
    link.onRequest = [this](const SentRequest& r) {
        if (r.command != IPCCMD_ADD_V2_HTTP_TASK)
            script(r);
    };
    core->AddUrl("http://files.lan/a.iso");
    core->AddUrl("http://files.lan/b.iso");
    loop.RunAll();
    ASSERT_EQ(dialogs.shownWaits.size(), 1u);
    core->EndFlows();
    EXPECT_FALSE(core->IsBusy());
    const wxString ended = IEMenuExtString(IDS_IE_PROGRAM_ENDED);
    EXPECT_EQ(core->NotTaken(),
              (std::vector<wxString>{LinkNotAddedText("http://files.lan/b.iso", ended),
                                     LinkNotAddedText("http://files.lan/a.iso", ended)}));
    link.ReplyResult(IPCCMD_ADD_V2_HTTP_TASK, 0);
    loop.RunAll();
    EXPECT_EQ(core->NotTaken().size(), 2u) << "its late end tells nothing more";
    EXPECT_TRUE(dialogs.shown.empty());
}

} // namespace linkroad
