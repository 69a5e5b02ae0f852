// A link's command in the browser menu program never waits inside a loop of its own: every wait
// (the first connection, the NAS list, the dialog's share folders and accounts, each add request)
// only shows, and the command goes on from the program's one loop once it ends. The waits here
// run no loop (the test's loop runs them), so a wait that still ran one would be counted, and a
// step that ran the loop inside another would raise its depth.
#include "tests/browsermenu/IEMenuExtFlow.h"

#include "App/Core/Base/GuiStrings.h"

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
    EXPECT_EQ(Shown(), std::vector<wxString>{
                           LinkUnansweredText("http://files.lan/a.iso", "NAS-2.0[10.0.0.2:8080]")});
    EXPECT_EQ(core->NotTaken(), std::vector<wxString>{LinkUnansweredText(
                                    "http://files.lan/a.iso", "NAS-2.0[10.0.0.2:8080]")});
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

// A batch of three links for NAS A, with NAS B beside it, under each fault: nothing goes to B,
// and each link is told as what it became: added, may have been (its request went and no answer
// came), or not added (nothing went), in the program's one place for it.
TEST_F(IEMenuExtFlow, EachFaultTellsEachLinkOfABatchAsWhatItBecame)
{
    enum class Fault { NasGone, LostBeforeFirst, LostInSecond, StopSecond, ServerEndsAfterFirst };
    const wxString p1 = "http://files.lan/part1.rar", p2 = "http://files.lan/part2.rar",
                   p3 = "http://files.lan/part3.rar", typed = "http://files.lan/part(*).rar";
    const wxString noAnswer = IEMenuExtString(IDS_IE_NO_ANSWER);
    const wxString lost = IEMenuExtString(IDS_IE_CONNECTION_LOST);
    struct Case {
        Fault fault;
        const char* name;
        std::vector<wxString> sent;     // the links whose add request went out, all to A
        std::vector<wxString> notTaken; // what is said of each link not added
    };
    const Case cases[] = {
        {Fault::NasGone,
         "A leaves while the dialog is up",
         {},
         {LinkNotAddedText(typed, GuiString(IDS_NAS_LEFT))}},
        {Fault::LostBeforeFirst,
         "the connection goes before the first request",
         {},
         {LinkNotAddedText(typed, lost)}},
        {Fault::LostInSecond,
         "the connection goes once the second request went",
         {p1, p2},
         {LinkMayNotBeAddedText(p2, "NAS-1.0[10.0.0.2:8080]"), LinkNotAddedText(p3, noAnswer)}},
        // The third waits behind the second, which the NAS holds, until its wait is stopped too.
        {Fault::StopSecond,
         "the user stops the wait for the second",
         {p1, p2},
         {LinkUnansweredText(p2, "NAS-1.0[10.0.0.2:8080]"),
          LinkNotAddedText(p3, IEMenuExtString(IDS_IE_WAIT_STOPPED))}},
        {Fault::ServerEndsAfterFirst,
         "the server program ends after the first answer",
         {p1},
         {LinkNotAddedText(p2, lost), LinkNotAddedText(p3, noAnswer)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core.reset();
        link.Stop();
        link.listening = true;
        added.clear();
        dialogs.shown.clear();
        listed = {Nas{"10.0.0.2", 8080, 1, "1.0"}, Nas{"10.0.0.3", 8080, 1, "1.0"}};
        core = std::make_unique<CTrevloIEMenuExtCore>(link, timers, dialogs, loop, ui);
        core->SetListFolder([this](wxString*) { return wxString::FromUTF8(listDir.Path()); });
        Start();
        ui.script = [&](CUrlTaskDlgCore& d) {
            ThreePartBatch(d);
            if (c.fault == Fault::NasGone) {
                listed = {Nas{"10.0.0.3", 8080, 1, "1.0"}};
                core->Session().Requests().QueryServer2();
                loop.RunAll();
            } else if (c.fault == Fault::LostBeforeFirst) {
                link.listening = false;
                link.Drop();
                loop.RunAll();
            }
            return true;
        };
        link.onRequest = [&](const SentRequest& r) {
            const bool isAdd = r.command == IPCCMD_ADD_V1_HTTP_TASK;
            if (isAdd && added.size() == 1 && c.fault == Fault::LostInSecond) {
                added.push_back(r);
                link.listening = false;
                link.Drop();
                return;
            }
            if (isAdd && added.size() == 1 && c.fault == Fault::StopSecond) {
                added.push_back(r); // held: the wait is stopped
                return;
            }
            script(r);
            if (isAdd && c.fault == Fault::ServerEndsAfterFirst) {
                link.listening = false;
                link.Drop();
            }
        };
        core->AddUrl(typed);
        loop.RunAll();
        EXPECT_EQ(AddedLinks(), c.sent);
        for (const SentRequest& r : added)
            EXPECT_EQ(r.Text(IPCKEY_HOST), "10.0.0.2") << "nothing goes to another NAS";
        EXPECT_EQ(core->NotTaken(), c.notTaken);
        // The user was told: the NAS gone by the dialog itself, the rest by the program.
        EXPECT_TRUE(c.fault == Fault::NasGone || !dialogs.shown.empty());
        EXPECT_FALSE(core->IsBusy());
    }
}

} // namespace linkroad
