// Every link the browser menu program was given and did not add is owned up to, headless: what
// is said of each, the one box for the links a lost connection kept from the NAS, and the file
// that lists them.
#include "tests/browsermenu/IEMenuExtFlow.h"

#include <gtest/gtest.h>

namespace {

using namespace iemenutest;

// What the program ends with for a link that was not added: the link and what was said of it.
wxString NotAdded(const wxString& link, const wxString& said)
{
    return "\"" + link + "\" was not added. " + said;
}

TEST_F(IEMenuExtFlow, EachLinkNotAddedIsNotedWithWhyAndTheUsersCancelIsNot)
{
    const wxString a = "http://files.lan/a.iso";
    const wxString stopped = "The wait for Trevlo's background program was stopped.";
    const wxString refused = "Failed to create a new HTTP/FTP download. The disk is full. Please "
                             "check the settings and try again.";
    // No empty sentence where the NAS gave no text.
    const wxString refusedPlain = "Failed to create a new HTTP/FTP download. Please check the "
                                  "settings and try again.";
    // The request went out: whether the NAS adds it is not known.
    const wxString unanswered =
        "No answer came for \"" + a +
        "\": the wait for Trevlo's background program was stopped after "
        "the link was sent to the NAS NAS-2.0[10.0.0.2:8080], which may still add it.";
    // The request went out, and the connection went before the answer.
    const wxString mayNotBeAdded = "\"" + a +
                                   "\" may not have been added: the connection to Trevlo's "
                                   "background program was lost after its request to the NAS "
                                   "NAS-2.0[10.0.0.2:8080] had gone out.";
    // The NAS refuses the link with this text of its own.
    auto refusing = [this](const char* text) {
        return [this, text] {
            addResults = {IPCRESULT_OPERATION_FAILED};
            addRefusal = text;
        };
    };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::vector<wxString> notTaken;
        std::vector<wxString> shown; // besides the NAS's own error dialog
    };
    const Case cases[] = {
        {"the user stops the wait for the NAS list",
         [&] { answering = false; },
         {NotAdded(a, stopped)},
         {}},
        {"no server program answers",
         [&] {
             link.listening = false;
             dialogs.onIdle = [this] {
                 timers.Advance(kIEFirstConnectMs);
                 return true;
             };
         },
         {NotAdded(a, "Trevlo's background program does not answer.")},
         {IEMenuExtString(IDS_IE_NOT_CONNECTED)}},
        {"no NAS can be used",
         [&] {
             listed = {Nas{"10.0.0.2", 8080, 4, "3.0"}};
         },
         {NotAdded(a, IEMenuExtString(IDS_IE_NO_ACTIVE_SERVER))},
         {IEMenuExtString(IDS_IE_NO_ACTIVE_SERVER)}},
        {"the NAS refuses it and the user skips",
         [&] { addResults = {IPCRESULT_OPERATION_FAILED}; },
         {NotAdded(a, refused)},
         {refused}},
        {"the NAS refuses it without a text of its own",
         refusing(" "),
         {NotAdded(a, refusedPlain)},
         {refusedPlain}},
        {"the NAS refuses it with a text that ends its sentence",
         refusing("The disk is full."),
         {NotAdded(a, refused)},
         {refused}},
        {"the NAS refuses it and the user cancels",
         [&] {
             addResults = {IPCRESULT_OPERATION_FAILED};
             dialogs.errorDialogAnswer = kDialogCancel;
         },
         {NotAdded(a, refused)},
         {refused}},
        {"the user stops the wait for the NAS's answer",
         [&] {
             link.onRequest = [this, script = link.onRequest](const SentRequest& r) {
                 if (r.command != IPCCMD_ADD_V2_HTTP_TASK)
                     script(r);
             };
         },
         {unanswered},
         {unanswered}},
        {"the server program ends while the dialog is open, then OK",
         [&] {
             ui.script = [this](CUrlTaskDlgCore&) {
                 link.listening = false;
                 link.Drop();
                 loop.RunAll();
                 return true;
             };
         },
         {NotAdded(a, "The connection to Trevlo's background program was lost.")},
         {IEMenuExtString(IDS_IE_NOT_CONNECTED) + "\n\n" +
          NotAdded(a, "The connection to Trevlo's background program was lost.")}},
        {"the connection goes while the NAS adds it",
         [&] { dropOnAdd = true; },
         {mayNotBeAdded},
         {IEMenuExtString(IDS_IE_NOT_CONNECTED) + "\n\n" + mayNotBeAdded}},
        {"the request cannot be sent",
         [&] {
             link.onRequest = [this, script = link.onRequest](const SentRequest& r) {
                 script(r);
                 if (r.command == IPCCMD_QUERY_SERVER2)
                     link.sendSucceeds = false;
             };
         },
         {NotAdded(a, "The connection to Trevlo's background program was lost.")},
         {IEMenuExtString(IDS_IE_NOT_CONNECTED) + "\n\n" +
          NotAdded(a, "The connection to Trevlo's background program was lost.")}},
        {"the user cancels the dialog",
         [&] { ui.script = [](CUrlTaskDlgCore&) { return false; }; },
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core.reset();
        link.Stop();
        link.listening = true;
        link.sendSucceeds = true;
        link.onRequest = script;
        answering = true;
        dropOnAdd = false;
        addResults.clear();
        addRefusal = "The disk is full";
        listed = {Nas{"10.0.0.2", 8080, 1, "2.0"}};
        dialogs.shown.clear();
        dialogs.onIdle = nullptr;
        dialogs.errorDialogAnswer = kDialogOk;
        ui.script = nullptr;
        core = std::make_unique<CTrevloIEMenuExtCore>(link, timers, dialogs, loop, ui);
        c.arrange();
        Start();
        AddUrl(a);
        EXPECT_EQ(core->NotTaken(), c.notTaken);
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_FALSE(core->IsBusy());
    }
}

TEST_F(IEMenuExtFlow, EachLinkOfABatchThatWasNotAddedIsNoted)
{
    listed = {Nas{"10.0.0.2", 8080, 1, "2.0"}};
    Start();
    addResults = {0, IPCRESULT_OPERATION_FAILED, 0};
    ui.script = ThreePartBatch;
    AddUrl("http://files.lan/part(*).rar");
    EXPECT_EQ(AddedLinks().size(), 3u);
    EXPECT_EQ(core->NotTaken(),
              std::vector<wxString>{NotAdded(
                  "http://files.lan/part2.rar",
                  "Failed to create a new HTTP/FTP download. The disk is full. Please check the "
                  "settings and try again.")});

    // The connection goes with the first link of the next batch, whose request had gone out:
    // the others are not sent, and each is noted; the user is told once, the link in flight
    // named as one that may not have been added, and the file lists all three.
    addResults.clear();
    dropOnAdd = true;
    dialogs.shown.clear();
    AddUrl("http://files.lan/part(*).rar");
    EXPECT_EQ(AddedLinks().size(), 4u);
    const wxString inFlight = "\"http://files.lan/part1.rar\" may not have been added: the "
                              "connection to Trevlo's background program was lost after its "
                              "request to the NAS NAS-2.0[10.0.0.2:8080] had gone out.";
    const std::vector<wxString> noted(core->NotTaken().begin() + 1, core->NotTaken().end());
    EXPECT_EQ(noted,
              (std::vector<wxString>{inFlight,
                                     NotAdded("http://files.lan/part2.rar",
                                              "Trevlo's background program does not answer."),
                                     NotAdded("http://files.lan/part3.rar",
                                              "Trevlo's background program does not answer.")}));
    ASSERT_EQ(Shown().size(), 1u);
    const wxString lead = IEMenuExtString(IDS_IE_NOT_CONNECTED) + "\n\n" + inFlight +
                          "\n\n3 links were not added or may not have been. They are listed in "
                          "the file ";
    ASSERT_TRUE(Shown()[0].StartsWith(lead + wxString::FromUTF8(listDir.Path())) &&
                Shown()[0].EndsWith(".txt."))
        << Shown()[0];
    const wxString file = Shown()[0].Mid(lead.length()).BeforeLast('.');
    EXPECT_EQ(
        trevlo::test::ReadFileBytes(file.utf8_string()),
        "http://files.lan/part1.rar\nhttp://files.lan/part2.rar\nhttp://files.lan/part3.rar\n");
}

// Links that wait behind one whose request the lost connection took: the one box tells them
// all, the one in flight first, and the file lists every one of them in the order they came.
TEST_F(IEMenuExtFlow, ALinkLostInFlightIsInTheOneBoxAndTheFileWithTheLinksAfterIt)
{
    listed = {Nas{"10.0.0.2", 8080, 1, "2.0"}};
    Start();
    dropOnAdd = true;
    std::vector<wxString> links;
    for (int i = 0; i < 5; ++i)
        links.push_back(wxString::Format("http://files.lan/%05d.iso", i));
    for (const wxString& l : links)
        core->AddUrl(l);
    loop.RunAll();
    EXPECT_EQ(AddedLinks(), std::vector<wxString>{links[0]});
    ASSERT_EQ(Shown().size(), 1u);
    const wxString lead = IEMenuExtString(IDS_IE_NOT_CONNECTED) + "\n\n" +
                          LinkMayNotBeAddedText(links[0], "NAS-2.0[10.0.0.2:8080]") +
                          "\n\n5 links were not added or may not have been. They are listed in "
                          "the file ";
    ASSERT_TRUE(Shown()[0].StartsWith(lead) && Shown()[0].EndsWith(".txt.")) << Shown()[0];
    const wxString file = Shown()[0].Mid(lead.length()).BeforeLast('.');
    wxString listedLinks;
    for (const wxString& l : links)
        listedLinks += l + "\n";
    EXPECT_EQ(wxString::FromUTF8(trevlo::test::ReadFileBytes(file.utf8_string())), listedLinks);
    ASSERT_EQ(core->NotTaken().size(), links.size());
    EXPECT_EQ(core->NotTaken()[0], LinkMayNotBeAddedText(links[0], "NAS-2.0[10.0.0.2:8080]"));

    // Without a folder for the list, the box says so in the same words.
    core->SetListFolder([](wxString* why) {
        *why = "/nowhere: No such file or directory";
        return wxString();
    });
    link.listening = true;
    timers.Advance(kReconnectIntervalMs);
    ASSERT_TRUE(core->IsConnected());
    core->AddUrl(links[0]);
    core->AddUrl(links[1]);
    loop.RunAll();
    ASSERT_EQ(Shown().size(), 2u);
    EXPECT_EQ(Shown()[1], IEMenuExtString(IDS_IE_NOT_CONNECTED) + "\n\n" +
                              LinkMayNotBeAddedText(links[0], "NAS-2.0[10.0.0.2:8080]") +
                              "\n\n2 links were not added or may not have been. They could not be "
                              "listed in a file (/nowhere: No such file or directory); "
                              "TrevloIEMenuExt names each of them on its standard error as it "
                              "ends.");
}

// The server program ends while the dialog of one link is up and more links wait: OK sends
// nothing, and the one box names that link (the one the user was adding) and counts it with the
// others, which the file lists in the order they came; the dialog says nothing of its own.
TEST_F(IEMenuExtFlow, ALinkWhoseDialogTheLostConnectionEndedIsInTheOneBoxAndTheFile)
{
    listed = {Nas{"10.0.0.2", 8080, 1, "2.0"}};
    Start();
    const std::vector<wxString> links = {"http://files.lan/1.iso", "http://files.lan/2.iso",
                                         "http://files.lan/3.iso"};
    // What the dialog's OK shows of its own, besides the program's boxes.
    int endMessage = -1;
    ui.script = [&](CUrlTaskDlgCore& d) {
        link.listening = false;
        link.Drop();
        loop.RunAll();
        const DialogOutcome ok = d.OnOK();
        endMessage = ok.nMessage;
        return ok.step == DialogStep::EndOk;
    };
    for (const wxString& l : links)
        core->AddUrl(l);
    loop.RunAll();
    EXPECT_EQ(ui.shown, 1);
    EXPECT_EQ(endMessage, 0) << "the dialog's own box would not name the link";
    EXPECT_TRUE(added.empty());
    ASSERT_EQ(Shown().size(), 1u);
    const wxString lead =
        IEMenuExtString(IDS_IE_NOT_CONNECTED) + "\n\n" +
        NotAdded(links[0], "The connection to Trevlo's background program was lost.") +
        "\n\n3 links were not added. They are listed in the file ";
    ASSERT_TRUE(Shown()[0].StartsWith(lead) && Shown()[0].EndsWith(".txt.")) << Shown()[0];
    const wxString file = Shown()[0].Mid(lead.length()).BeforeLast('.');
    EXPECT_EQ(trevlo::test::ReadFileBytes(file.utf8_string()),
              "http://files.lan/1.iso\nhttp://files.lan/2.iso\nhttp://files.lan/3.iso\n");
    EXPECT_EQ(core->NotTaken().size(), links.size());
    EXPECT_FALSE(core->IsBusy());
}

// A later start whose running copy does not take its first link tells all of its links in one
// box, and the file that lists them, rather than one box for each.
TEST_F(IEMenuExtFlow, LinksNotHandedOverAreToldInOneBoxWithTheFileThatListsThem)
{
    const LinkListFolder folder = [this](wxString*) { return wxString::FromUTF8(listDir.Path()); };
    const std::vector<wxString> links = {"http://files.lan/a.iso", "http://files.lan/b.iso",
                                         "ftp://files.lan/c.iso"};
    const wxString first = "\"http://files.lan/a.iso\" was not added: the running TrevloIEMenuExt "
                           "did not take it within 10 seconds.";
    EXPECT_EQ(NotHandedOverText({links[0]}, 10, folder), first);
    const wxString text = NotHandedOverText(links, 10, folder);
    const wxString lead = first + "\n\n3 links were not added. They are listed in the file ";
    ASSERT_TRUE(text.StartsWith(lead) && text.EndsWith(".txt.")) << text;
    EXPECT_EQ(trevlo::test::ReadFileBytes(text.Mid(lead.length()).BeforeLast('.').utf8_string()),
              "http://files.lan/a.iso\nhttp://files.lan/b.iso\nftp://files.lan/c.iso\n");
    // Only the first was offered to the running copy; standard error says so of each.
    const wxString notTried = "It was not handed over: the running TrevloIEMenuExt did not take "
                              "the link before it.";
    EXPECT_EQ(
        NotHandedOverLines(links, 10),
        (std::vector<wxString>{first, NotAdded(links[1], notTried), NotAdded(links[2], notTried)}));
}

// The program is asked to end (a log-out) while a link's dialog is open and more links wait:
// every one of them is noted, and nothing more is asked of the server.
TEST_F(IEMenuExtFlow, EndingNotesTheLinkBeingAddedAndEveryLinkWaiting)
{
    listed = {Nas{"10.0.0.2", 8080, 1, "2.0"}};
    Start();
    std::vector<wxString> waiting;
    for (int i = 0; i < 2000; ++i)
        waiting.push_back(wxString::Format("http://files.lan/%d.iso", i));
    ui.script = [&](CUrlTaskDlgCore&) {
        for (const wxString& w : waiting)
            core->AddUrl(w);
        loop.RunAll();
        core->EndFlows();
        // The dialog is ended as cancelled by the program's end.
        return false;
    };
    AddUrl("http://files.lan/open.iso");
    const size_t sent = link.sent.size();
    core->AddUrl("http://files.lan/late.iso");
    loop.RunAll();
    const wxString ended = "TrevloIEMenuExt was asked to end first.";
    std::vector<wxString> expected;
    for (const wxString& w : waiting)
        expected.push_back(NotAdded(w, ended));
    expected.push_back(NotAdded("http://files.lan/open.iso", ended));
    expected.push_back(NotAdded("http://files.lan/late.iso", ended));
    EXPECT_EQ(core->NotTaken(), expected);
    EXPECT_EQ(ui.shown, 1) << "no other dialog opened";
    EXPECT_EQ(link.sent.size(), sent);
    EXPECT_TRUE(added.empty());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_FALSE(core->IsBusy());
}

} // namespace
