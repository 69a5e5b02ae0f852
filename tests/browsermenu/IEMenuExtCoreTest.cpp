// The browser menu program's add-link flow, headless: a scripted server behind the link, waits
// and message boxes that record what they were asked to show, and the URL task dialog's logic
// driven as the dialog drives it. Each case is one transcript of what the user would see and
// what reached the server.
#include "tests/browsermenu/IEMenuExtFlow.h"

#include <gtest/gtest.h>

namespace {

using namespace iemenutest;

// ----- server found

TEST_F(IEMenuExtFlow, ServerFoundALinkBecomesATaskOnTheChosenNasOfEachGeneration)
{
    struct Case {
        wxString version;
        std::vector<uint32_t> requests; // after QueryServer2
        uint32_t addCommand;
    };
    const Case cases[] = {
        {"3.0", {IPCCMD_QUERY_ACCOUNT, IPCCMD_GET_SHARE_FOLDER}, IPCCMD_ADD_V2_HTTP_TASK},
        {"2.0", {}, IPCCMD_ADD_V2_HTTP_TASK},
        {"1.0", {IPCCMD_GET_SHARE_FOLDER}, IPCCMD_ADD_V1_HTTP_TASK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version.ToStdString());
        core.reset();
        link.Stop();
        link.sent.clear();
        added.clear();
        dialogs.shown.clear();
        dialogs.waitEnds.clear();
        listed = {Nas{"10.0.0.2", 8080, 1, c.version}};
        core = std::make_unique<CTrevloIEMenuExtCore>(link, timers, dialogs, loop, ui);
        Start();
        EXPECT_TRUE(link.sent.empty()) << "nothing is asked before a link comes";

        AddUrl("http://files.lan/file.iso");
        std::vector<uint32_t> expected{IPCCMD_QUERY_SERVER2};
        expected.insert(expected.end(), c.requests.begin(), c.requests.end());
        expected.push_back(c.addCommand);
        EXPECT_EQ(link.Commands(), expected);
        ASSERT_EQ(added.size(), 1u);
        const SentRequest& add = added[0];
        EXPECT_EQ(add.Text(88), "http://files.lan/file.iso");
        EXPECT_EQ(add.Text(IPCKEY_HOST), "10.0.0.2");
        EXPECT_EQ(add.UInt(IPCKEY_PORT), 8080u);
        if (c.version == "1.0") {
            EXPECT_EQ(add.Text(89), "/Download") << "the NAS's own share folder is preselected";
        } else if (c.version == "2.0") {
            EXPECT_EQ(add.Text(92), "add_http_ftp");
            EXPECT_EQ(add.UInt(93), 0xFFFFFFFFu);
        } else {
            EXPECT_EQ(add.Text(92), "Download");
            EXPECT_EQ(add.UInt(93), 0xFFFFFFFFu) << "no site account chosen";
        }
        for (int end : dialogs.waitEnds)
            EXPECT_EQ(end, WAIT_END_OK);
        EXPECT_TRUE(dialogs.shown.empty());
        EXPECT_FALSE(core->IsBusy());
    }
    EXPECT_EQ(ui.maxDepth, 1);
    EXPECT_EQ(ui.languages, 3) << "the language is applied again for each link";
}

TEST_F(IEMenuExtFlow, TheServerRecordedPortIsUsedAndReadAgainAtEachAttempt)
{
    CMorvaneRegistry serverStore;
    serverStore.Open(trevlo::HKEY_CURRENT_USER, "Morvane\\Trevlo", "TrevloServer");
    serverStore.WriteInt("", "SocketPort", 0);
    link.listening = false;
    Start();
    EXPECT_EQ(link.port, 9556u) << "no usable recorded port: the default one";
    // The server starts after us and records the port it got.
    serverStore.WriteInt("", "SocketPort", 9561);
    link.listening = true;
    timers.Advance(kReconnectIntervalMs);
    EXPECT_EQ(link.port, 9561u);
    EXPECT_TRUE(core->IsConnected());
}

// ----- no server, or no NAS to use

TEST_F(IEMenuExtFlow, NoServerALinkWaitsForTheFirstConnectionThenIsTold)
{
    link.listening = false;
    Start();
    EXPECT_TRUE(timers.IsRunning(IETIMER_RECONNECT));
    // The link waits under a wait dialog; the server never comes.
    dialogs.onIdle = [this] {
        timers.Advance(kIEFirstConnectMs);
        return true;
    };
    AddUrl("http://files.lan/a.iso");
    EXPECT_EQ(Shown(), std::vector<wxString>{IEMenuExtString(IDS_IE_NOT_CONNECTED)});
    EXPECT_EQ(dialogs.shown[0].title, "TrevloIEMenuExt");
    EXPECT_EQ(ui.shown, 0);
    EXPECT_GT(link.connectAttempts, 10) << "it kept trying every second meanwhile";

    // After the start-up, a link without a connection is told at once, without waiting.
    dialogs.onIdle = nullptr;
    const size_t waits = dialogs.waitEnds.size();
    AddUrl("http://files.lan/b.iso");
    EXPECT_EQ(dialogs.waitEnds.size(), waits);
    EXPECT_EQ(dialogs.shown.size(), 2u);
    EXPECT_TRUE(added.empty());
}

TEST_F(IEMenuExtFlow, WithoutAServerProgramToStartALinkIsToldWhereItWasLookedForAtOnce)
{
    link.listening = false;
    core->SetServerProgramMissing("/opt/alone/TrevloServer");
    Start();
    AddUrl("http://files.lan/a.iso");
    const wxString said = "The server program could not be found or started: TrevloIEMenuExt "
                          "looked for it at \"/opt/alone/TrevloServer\". The link was not added.";
    EXPECT_EQ(Shown(), std::vector<wxString>{said});
    EXPECT_TRUE(dialogs.waitEnds.empty()) << "nothing is waited for";
    EXPECT_EQ(ui.shown, 0);
    EXPECT_EQ(core->NotTaken(), std::vector<wxString>{said}) << "the run fails";

    // A server program started from elsewhere that runs all the same takes the next link.
    link.listening = true;
    timers.Advance(kReconnectIntervalMs);
    AddUrl("http://files.lan/b.iso");
    EXPECT_EQ(AddedLinks(), std::vector<wxString>{"http://files.lan/b.iso"});
    EXPECT_EQ(core->NotTaken().size(), 1u);
}

TEST_F(IEMenuExtFlow, AServerThatStartsMeanwhileTakesTheLinkGivenAtStartUp)
{
    link.listening = false;
    Start();
    int idles = 0;
    dialogs.onIdle = [&] {
        // The server program comes up after three seconds; the NAS are reached a second later.
        if (++idles == 3) {
            link.listening = true;
            // The reconnection's list and the link's own one still show it connecting.
            listed = {Nas{"10.0.0.2", 8080, 2, "2.0"}};
            nextListed = {Nas{"10.0.0.2", 8080, 1, "2.0"}};
            listsBeforeNext = 2;
        }
        timers.Advance(1000);
        return true;
    };
    AddUrl("http://files.lan/late.iso");
    EXPECT_TRUE(dialogs.shown.empty()) << Shown()[0];
    EXPECT_EQ(AddedLinks(), std::vector<wxString>{"http://files.lan/late.iso"});
    const std::vector<uint32_t> commands = link.Commands();
    EXPECT_GE(std::count(commands.begin(), commands.end(), IPCCMD_QUERY_SERVER2), 3)
        << "the list was asked for again while its NAS was being reached";
}

TEST_F(IEMenuExtFlow, NoUsableNasIsToldAfterTheListCameAndNoDialogOpens)
{
    listed = {Nas{"10.0.0.2", 8080, 4, "3.0"}, Nas{"10.0.0.3", 8080, 3, "2.0"}};
    Start();
    AddUrl("http://files.lan/a.iso");
    EXPECT_EQ(link.Commands(), std::vector<uint32_t>{IPCCMD_QUERY_SERVER2});
    // This program speaks of servers where the GUI speaks of NAS devices.
    EXPECT_EQ(Shown(), std::vector<wxString>{"No active server exists in Trevlo. Please check the "
                                             "settings of Trevlo or the server status."});
    EXPECT_EQ(ui.shown, 0);
    EXPECT_EQ(dialogs.waitEnds, std::vector<int>{WAIT_END_OK});
}

// The server program is gone under many links: one box tells them all, with how many and the
// file that lists them, rather than one box after each OK; each is owned up to.
TEST_F(IEMenuExtFlow, LinksWithoutAConnectionAreToldInOneBoxThatSaysWhereTheyAreListed)
{
    link.listening = false;
    Start();
    dialogs.onIdle = [this] {
        timers.Advance(kIEFirstConnectMs);
        return true;
    };
    std::vector<wxString> links;
    for (int i = 0; i < 5; ++i)
        links.push_back(wxString::Format("http://files.lan/part%d.iso", i));
    for (const wxString& l : links)
        core->AddUrl(l);
    loop.RunAll();
    ASSERT_EQ(Shown().size(), 1u);
    const wxString box = Shown()[0];
    const wxString lead = IEMenuExtString(IDS_IE_NOT_CONNECTED) +
                          "\n\n5 links were not added. They are listed in the file ";
    ASSERT_TRUE(box.StartsWith(lead) && box.EndsWith(".txt.")) << box;
    const wxString file = box.Mid(lead.length()).BeforeLast('.');
    EXPECT_EQ(file.BeforeLast('/'), wxString::FromUTF8(listDir.Path()));
    wxString listed;
    for (const wxString& l : links)
        listed += l + "\n";
    EXPECT_EQ(wxString::FromUTF8(trevlo::test::ReadFileBytes(file.utf8_string())), listed);
    std::vector<wxString> notTaken;
    for (const wxString& l : links)
        notTaken.push_back(LinkNotAddedText(l, IEMenuExtString(IDS_IE_NO_ANSWER)));
    EXPECT_EQ(core->NotTaken(), notTaken);

    // Without a folder for the list, the box says why, and where else the links are named.
    core->SetListFolder([](wxString* why) {
        *why = "/nowhere: No such file or directory";
        return wxString();
    });
    for (int i = 0; i < 2; ++i)
        core->AddUrl(links[static_cast<size_t>(i)]);
    loop.RunAll();
    ASSERT_EQ(Shown().size(), 2u);
    EXPECT_EQ(Shown()[1], IEMenuExtString(IDS_IE_NOT_CONNECTED) +
                              "\n\n2 links were not added. They could not be listed in a file "
                              "(/nowhere: No such file or directory); TrevloIEMenuExt names each "
                              "of them on its standard error as it ends.");
}

// The program ends once nothing is left to do and its last box is closed, whenever that box
// came: a box that comes after the link's dialog closed (a help page that failed late) and is up
// when the wait ends holds the end back only until it is closed.
TEST_F(IEMenuExtFlow, TheProgramEndsOnceItsLastBoxIsClosedWheneverItCame)
{
    Start();
    ui.script = [](CUrlTaskDlgCore&) { return false; };
    AddUrl("http://files.lan/a.iso");
    EXPECT_EQ(ui.idles, 0) << "another link may still come for a moment";
    ui.boxUp = true;
    timers.Advance(kIEIdleExitMs * 3);
    EXPECT_EQ(ui.idles, 0) << "not under a box";
    ui.boxUp = false;
    timers.Advance(kIEIdleExitMs);
    EXPECT_EQ(ui.idles, 1);

    // A link that comes during the wait puts the end off until it is done.
    ui.idles = 0;
    core->WaitIdle();
    timers.Advance(kIEIdleExitMs / 2);
    AddUrl("http://files.lan/b.iso");
    timers.Advance(kIEIdleExitMs / 2);
    EXPECT_EQ(ui.idles, 0);
    timers.Advance(kIEIdleExitMs / 2);
    EXPECT_EQ(ui.idles, 1);
}

// ----- what is no link

TEST_F(IEMenuExtFlow, WhatANasCannotDownloadIsRefusedAndEachLinkIsOneLine)
{
    Start();
    const wxString refused[] = {"javascript:alert(1)", "file:///etc/passwd", "   ", "",
                                "http://files.lan/a.iso\nhttp://files.lan/b.iso",
                                "https://files.lan/c.iso",
                                // Control characters are refused as a line end is.
                                "http://files.lan/a\x01"
                                "b.iso",
                                "http://files.lan/\x1b[31mred.iso", "http://files.lan/del\x7f.iso"};
    for (const wxString& text : refused)
        AddUrl(text);
    std::vector<wxString> said;
    for (const wxString& text : refused)
        said.push_back(NotALinkText(text));
    EXPECT_EQ(Shown(), said);
    EXPECT_EQ(said[0], "\"javascript:alert(1)\" is no link a NAS can download, and was not added. "
                       "TrevloIEMenuExt takes links that begin with http://, ftp:// or magnet:, "
                       "one link to a line.");
    EXPECT_TRUE(said[4].StartsWith("\"http://files.lan/a.iso\\nhttp://files.lan/b.iso\""))
        << said[4];
    EXPECT_EQ(core->NotTaken(), said);
    EXPECT_EQ(ui.shown, 0) << "no dialog opens for them";
    EXPECT_TRUE(link.sent.empty()) << "nothing is asked of the server";

    // A link given with its line end, or with its scheme in capitals, is one link.
    dialogs.shown.clear();
    AddUrl("MAGNET:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567\r\n");
    AddUrl("Ftp://files.lan/d.iso");
    EXPECT_TRUE(Shown().empty()) << Shown()[0];
    EXPECT_EQ(ui.links,
              (std::vector<wxString>{"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567",
                                     "ftp://files.lan/d.iso"}));
    EXPECT_EQ(AddedLinks(), ui.links);
}

TEST_F(IEMenuExtFlow, ALongNoLinkIsShownCut)
{
    Start();
    const wxString text = "data:" + wxString('x', 5000);
    AddUrl(text);
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_LT(Shown()[0].length(), 400u);
    EXPECT_NE(Shown()[0].Find(wxString('x', 195) + "...\""), wxNOT_FOUND);
}

// ----- lost mid-flow

TEST_F(IEMenuExtFlow, ConnectionLostWhileAddingEndsTheWaitAndTheNextLinkIsTold)
{
    listed = {Nas{"10.0.0.2", 8080, 1, "2.0"}};
    Start();
    dropOnAdd = true;
    AddUrl("http://files.lan/a.iso");
    EXPECT_EQ(added.size(), 1u);
    ASSERT_EQ(dialogs.waitEnds.size(), 2u);
    EXPECT_EQ(dialogs.waitEnds[1], WAIT_END_CANCEL) << "the wait ended with the connection";
    EXPECT_EQ(core->GetConnectionState(), CONNECTION_LOST);
    EXPECT_EQ(core->GetServerCount(), 0) << "the list goes with the connection";
    EXPECT_TRUE(timers.IsRunning(IETIMER_RECONNECT));
    // Its request had gone out: the user is told it may not have been added.
    EXPECT_EQ(Shown(), std::vector<wxString>{IEMenuExtString(IDS_IE_NOT_CONNECTED) + "\n\n" +
                                             LinkMayNotBeAddedText("http://files.lan/a.iso",
                                                                   "NAS-2.0[10.0.0.2:8080]")});

    link.listening = false;
    dialogs.shown.clear();
    AddUrl("http://files.lan/b.iso");
    EXPECT_EQ(Shown(), std::vector<wxString>{IEMenuExtString(IDS_IE_NOT_CONNECTED)});

    // Back again: the reconnection asks for the list at once, and links go through.
    link.listening = true;
    dropOnAdd = false;
    link.sent.clear();
    timers.Advance(kReconnectIntervalMs);
    EXPECT_EQ(link.Commands(), std::vector<uint32_t>{IPCCMD_QUERY_SERVER2});
    EXPECT_EQ(core->GetServerCount(), 1);
    AddUrl("http://files.lan/c.iso");
    EXPECT_EQ(AddedLinks().back(), "http://files.lan/c.iso");
}

TEST_F(IEMenuExtFlow, AFailedSendEndsTheWaitAtOnce)
{
    listed = {Nas{"10.0.0.2", 8080, 1, "2.0"}};
    Start();
    link.onRequest = [this, script = link.onRequest](const SentRequest& r) {
        script(r);
        if (r.command == IPCCMD_QUERY_SERVER2)
            link.sendSucceeds = false;
    };
    AddUrl("http://files.lan/a.iso");
    EXPECT_EQ(ui.shown, 1);
    ASSERT_EQ(dialogs.waitEnds.size(), 2u);
    EXPECT_EQ(dialogs.waitEnds[1], WAIT_END_CANCEL);
    EXPECT_TRUE(added.empty());
}

TEST_F(IEMenuExtFlow, AShareFolderRequestWithoutReplyIsAFailureNotAnEarlierSuccess)
{
    listed = {Nas{"10.0.0.2", 8080, 1, "1.0"}};
    Start();
    // What the dialog reads of the NAS's share folders, fetched before it opened.
    std::vector<intptr_t> read;
    ui.script = [&](CUrlTaskDlgCore&) {
        read.push_back(core->RequestShareFolders("10.0.0.2", 8080));
        return false;
    };
    // The first request succeeds; the second is never answered and its wait is stopped.
    AddUrl("http://files.lan/a.iso");
    link.onRequest = [this](const SentRequest& r) {
        if (r.command != IPCCMD_GET_SHARE_FOLDER)
            script(r);
    };
    AddUrl("http://files.lan/b.iso");
    EXPECT_EQ(read, (std::vector<intptr_t>{0, IPCRESULT_UNKNOWN}));
    // Its late reply belongs to nobody and does not answer the next request.
    link.ReplyResult(IPCCMD_GET_SHARE_FOLDER, 0);
    link.onRequest = [this](const SentRequest& r) {
        if (r.command == IPCCMD_GET_SHARE_FOLDER)
            link.ReplyResult(r.command, IPCRESULT_SERVER_DISCONNECT);
        else
            script(r);
    };
    AddUrl("http://files.lan/c.iso");
    EXPECT_EQ(read, (std::vector<intptr_t>{0, IPCRESULT_UNKNOWN, IPCRESULT_SERVER_DISCONNECT}));
}

// ----- the NAS refuses

TEST_F(IEMenuExtFlow, TheNasRefusingShowsItsReasonAndSkipOrCancelEndsThatLinkOnly)
{
    listed = {Nas{"10.0.0.2", 8080, 1, "1.0"}};
    Start();
    addResults = {IPCRESULT_OPERATION_FAILED};
    AddUrl("http://files.lan/a.iso");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "error-dialog");
    EXPECT_EQ(dialogs.shown[0].text,
              "Failed to create a new HTTP/FTP download. The disk is full. Please check the "
              "settings and try again.");
    EXPECT_EQ(dialogs.shown[0].title, "TrevloIEMenuExt");
    EXPECT_TRUE(dialogs.shown[0].ownedByWait);
    EXPECT_EQ(dialogs.waitEnds.back(), WAIT_END_OK) << "Skip goes on, and the queue is empty";

    // A batch of three whose second link is refused and cancelled: the third still goes.
    dialogs.shown.clear();
    dialogs.waitEnds.clear();
    dialogs.errorDialogAnswer = kDialogCancel;
    addResults = {0, IPCRESULT_OPERATION_FAILED, 0};
    added.clear();
    ui.script = ThreePartBatch;
    AddUrl("http://files.lan/part(*).rar");
    EXPECT_EQ(AddedLinks(),
              (std::vector<wxString>{"http://files.lan/part1.rar", "http://files.lan/part2.rar",
                                     "http://files.lan/part3.rar"}));
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.waitEnds, (std::vector<int>{WAIT_END_OK, WAIT_END_OK, WAIT_END_OK,
                                                  WAIT_END_CANCEL, WAIT_END_OK}));
}

TEST_F(IEMenuExtFlow, AReplyToAStoppedWaitShowsNothing)
{
    listed = {Nas{"10.0.0.2", 8080, 1, "2.0"}};
    Start();
    answering = true;
    link.onRequest = [this, script = link.onRequest](const SentRequest& r) {
        if (r.command == IPCCMD_ADD_V2_HTTP_TASK)
            added.push_back(r); // no reply while the wait runs: the user stops it
        else
            script(r);
    };
    AddUrl("http://files.lan/a.iso");
    ASSERT_EQ(added.size(), 1u);
    // The stop itself is told: the request had gone out.
    EXPECT_EQ(Shown(), std::vector<wxString>{
                           LinkUnansweredText("http://files.lan/a.iso", "NAS-2.0[10.0.0.2:8080]")});
    link.ReplyResult(IPCCMD_ADD_V2_HTTP_TASK, IPCRESULT_OPERATION_FAILED);
    loop.RunAll();
    EXPECT_EQ(dialogs.shown.size(), 1u) << "the late reply shows nothing";
    EXPECT_TRUE(loop.queue.empty());
}

// ----- batches

TEST_F(IEMenuExtFlow, ABatchKeepsItsDigitWidthAndSendsEachLinkUnderItsOwnWait)
{
    listed = {Nas{"10.0.0.2", 8080, 1, "2.0"}};
    Start();
    ui.script = [](CUrlTaskDlgCore& d) {
        d.SetUrl("MAGNET:?xt=urn:btih:abc&dn=file(*).zip");
        d.SetBatch(true);
        d.Batch().SetDigits(2);
        d.Batch().SetEnd(10);
        d.Batch().SetStart(8);
        return true;
    };
    AddUrl("http://files.lan/x");
    EXPECT_EQ(AddedLinks(), (std::vector<wxString>{"magnet:?xt=urn:btih:abc&dn=file08.zip",
                                                   "magnet:?xt=urn:btih:abc&dn=file09.zip",
                                                   "magnet:?xt=urn:btih:abc&dn=file10.zip"}));
    for (const SentRequest& r : added)
        EXPECT_EQ(r.Text(92), "add_magnet_link");
    EXPECT_EQ(dialogs.waitEnds.size(), 4u) << "the list's wait, then one per link";

    // Start equal to end: one link under one wait.
    added.clear();
    dialogs.waitEnds.clear();
    ui.script = [](CUrlTaskDlgCore& d) {
        d.SetUrl("ftp://files.lan/disc(*).iso");
        d.SetBatch(true);
        d.Batch().SetDigits(3);
        d.Batch().SetEnd(7);
        d.Batch().SetStart(7);
        return true;
    };
    AddUrl("http://files.lan/x");
    EXPECT_EQ(AddedLinks(), std::vector<wxString>{"ftp://files.lan/disc007.iso"});
    EXPECT_EQ(added[0].Text(92), "add_http_ftp");
    EXPECT_EQ(dialogs.waitEnds.size(), 2u);

    // The kind looks for "magnet:" anywhere, in any letter case.
    EXPECT_EQ(LinkKindOfV2Link("http://a.lan/get?u=MAGNET:?xt=1", FileHostLinks::Plain),
              "add_magnet_link");
    EXPECT_EQ(LinkKindOfV2Link("http://rapidshare.com/files/1", FileHostLinks::Plain),
              "add_http_ftp");
}

// "Wildcard Setting" ticked while a 2.0 NAS was chosen stays set when the 3.0 NAS is chosen,
// whose layout has no batch: that batch is refused whole and the user told why, rather than its
// pattern sent as one link, and the dialog comes back with what was typed, on that NAS, its tick
// shown so that it can be cleared.
TEST_F(IEMenuExtFlow, ABatchLeftTickedForA30NasSaysWhyAndTheDialogComesBackWithIt)
{
    listed = {Nas{"10.0.0.2", 8080, 1, "2.0"}, Nas{"10.0.0.3", 8080, 1, "3.0"}};
    const wxString said = "The NAS NAS-3.0[10.0.0.3:8080] does not take numbered batch links "
                          "(Wildcard Setting). No task was added: add the links one by one, or "
                          "choose another NAS for the batch.";
    const wxString pattern = "http://files.lan/part(*).rar";
    Start();
    struct Case {
        const char* what;
        bool clearTheTick; // else Cancel
        std::vector<wxString> added;
    } cases[] = {
        {"the tick cleared and the link typed anew", true, {"http://files.lan/part1.rar"}},
        {"the user cancels", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        added.clear();
        dialogs.shown.clear();
        int runs = 0;
        ui.script = [&](CUrlTaskDlgCore& d) {
            if (++runs == 1) {
                ThreePartBatch(d);
                EXPECT_TRUE(d.ShowsBatchFields());
                return d.SelectNas(1).step == DialogStep::Continue;
            }
            // Back with the pattern and the tick, on the 3.0 NAS, which shows the tick alone.
            EXPECT_EQ(d.m_strUrl, pattern);
            EXPECT_TRUE(d.m_bBatch);
            EXPECT_EQ(d.GetNasChoice(), 1);
            EXPECT_FALSE(d.ShowsBatchFields());
            EXPECT_TRUE(d.ShowsBatchCheck());
            if (!c.clearTheTick)
                return false;
            d.SetBatch(false);
            d.SetUrl("http://files.lan/part1.rar");
            return true;
        };
        AddUrl("http://files.lan/x");
        EXPECT_EQ(runs, 2);
        EXPECT_EQ(AddedLinks(), c.added);
        EXPECT_EQ(Shown(), std::vector<wxString>{said});
        // The refusal was the dialog's, as a wrong field is: the user's Cancel after it is no
        // failure.
        EXPECT_TRUE(core->NotTaken().empty());
    }
}

// ----- links while a flow runs

TEST_F(IEMenuExtFlow, ALinkThatComesDuringAFlowWaitsForItAndBothAreAdded)
{
    listed = {Nas{"10.0.0.2", 8080, 1, "2.0"}};
    Start();
    bool handedOver = false;
    ui.script = [&](CUrlTaskDlgCore&) {
        if (!handedOver) {
            handedOver = true;
            core->AddUrl("http://files.lan/second.iso");
            // The dialog's own loop runs meanwhile: the second link must not open a dialog of
            // its own inside this one.
            loop.RunAll();
        }
        return true;
    };
    AddUrl("http://files.lan/first.iso");
    EXPECT_EQ(ui.maxDepth, 1);
    EXPECT_EQ(ui.links,
              (std::vector<wxString>{"http://files.lan/first.iso", "http://files.lan/second.iso"}));
    EXPECT_EQ(AddedLinks(),
              (std::vector<wxString>{"http://files.lan/first.iso", "http://files.lan/second.iso"}));
    EXPECT_FALSE(core->IsBusy());
    timers.Advance(kIEIdleExitMs);
    EXPECT_EQ(ui.idles, 1) << "idle only once both are done";
}

TEST_F(IEMenuExtFlow, CancelInTheDialogSendsNothing)
{
    Start();
    ui.script = [](CUrlTaskDlgCore&) { return false; };
    AddUrl("http://files.lan/a.iso");
    EXPECT_EQ(ui.shown, 1);
    EXPECT_TRUE(added.empty());
}

// Longer than the dialog's entry holds whole, a link would be cut there and another one added.
TEST_F(IEMenuExtFlow, ALinkLongerThanTheEntryHoldsIsRefusedBeforeAnyDialog)
{
    listed = {Nas{"10.0.0.2", 8080, 1, "2.0"}};
    Start();
    const wxString head = "http://files.lan/";
    const wxString longest = head + wxString('a', kMaxLinkBytes - head.length());
    // Two bytes of UTF-8 to a character: the bytes count, not the characters.
    const wxString wide = head + wxString(wxUniChar(0xE9), 40000);
    AddUrl(head + wxString('a', 120 * 1024));
    AddUrl(wide);
    ASSERT_EQ(Shown().size(), 2u);
    EXPECT_EQ(Shown()[0], "A link of 122897 bytes is too long, and was not added: Trevlo takes "
                          "links of at most 65534 bytes. The link begins \"" +
                              head + wxString('a', 80 - head.length()) + "...\".");
    EXPECT_NE(Shown()[1].Find("80017 bytes"), wxNOT_FOUND) << Shown()[1];
    EXPECT_EQ(core->NotTaken(), Shown());
    EXPECT_EQ(ui.shown, 0);
    EXPECT_TRUE(link.sent.empty());

    AddUrl(longest);
    EXPECT_EQ(AddedLinks(), std::vector<wxString>{longest}) << "the longest the entry holds";
}

// ----- the NAS list

TEST_F(IEMenuExtFlow, TheListFollowsEachReplyWithGoneNasRemoved)
{
    Start();
    listed = {Nas{"10.0.0.2", 8080, 1, "2.0"}, Nas{"10.0.0.3", 8080, 4, "1.0"}};
    ASSERT_TRUE(Refresh());
    ASSERT_EQ(core->GetServerCount(), 2);
    CServer* kept = core->FindServer("10.0.0.2", 8080);
    ASSERT_NE(kept, nullptr);

    // As many NAS as before, one of them another: the one gone is gone, the other updated in
    // place (a dialog that holds it keeps a valid record).
    listed = {Nas{"10.0.0.4", 8080, 1, "3.0"}, Nas{"10.0.0.2", 8080, 5, "2.0"}};
    ASSERT_TRUE(Refresh());
    EXPECT_EQ(core->GetServerCount(), 2);
    EXPECT_EQ(core->FindServer("10.0.0.3", 8080), nullptr);
    EXPECT_EQ(core->FindServer("10.0.0.2", 8080), kept);
    EXPECT_EQ(kept->m_nState.load(), 5);
    EXPECT_EQ(core->CountUsableServers(), 2);

    // A failed reply keeps the list.
    link.onRequest = [this](const SentRequest& r) {
        if (r.command == IPCCMD_QUERY_SERVER2)
            link.ReplyResult(r.command, IPCRESULT_MEMORY_ERROR);
    };
    EXPECT_TRUE(Refresh());
    EXPECT_EQ(core->GetServerCount(), 2);
}

} // namespace
