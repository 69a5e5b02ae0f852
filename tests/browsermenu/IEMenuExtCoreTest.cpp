// The browser menu program's add-link flow, headless: a scripted server behind the link, waits
// and message boxes that record what they were asked to show, and the URL task dialog's logic
// driven as the dialog drives it. Each case is one transcript of what the user would see and
// what reached the server.
#include "App/Core/Dialogs/UrlTaskDlgCore.h"
#include "BrowserMenu/Core/IEMenuExtStrings.h"
#include "BrowserMenu/Core/NotAddedLinks.h"
#include "BrowserMenu/Core/TrevloIEMenuExtCore.h"
#include "Common/IpcCommands.h"
#include "Common/MorvaneRegistry.h"
#include "Common/Server.h"
#include "Common/ServerRecordTags.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// The link dialog's answer for a batch of three parts, part1.rar to part3.rar.
bool ThreePartBatch(CUrlTaskDlgCore& d)
{
    d.SetUrl("http://files.lan/part(*).rar");
    d.SetBatch(true);
    d.Batch().SetDigits(1);
    d.Batch().SetEnd(3);
    d.Batch().SetStart(1);
    return true;
}

using apptest::FakeDialogs;
using apptest::FakeLink;
using apptest::FakeLoop;
using apptest::FakeTimers;
using apptest::SentRequest;

void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutText(std::vector<uint8_t>& b, uint32_t tag, const wxString& text)
{
    Put32(b, tag);
    Put32(b, static_cast<uint32_t>((text.length() + 1) * 2));
    for (wxUniChar c : text) {
        b.push_back(static_cast<uint8_t>(c.GetValue() & 0xFF));
        b.push_back(static_cast<uint8_t>(c.GetValue() >> 8));
    }
    b.push_back(0);
    b.push_back(0);
}

void PutInt(std::vector<uint8_t>& b, uint32_t tag, uint32_t value)
{
    Put32(b, tag);
    Put32(b, 4);
    Put32(b, value);
}

struct Nas {
    wxString host = "10.0.0.2";
    uint32_t port = 8080;
    uint32_t state = 1;
    wxString version = "3.0";
};

// The short record of a QueryServer2 reply, in the server's order.
std::vector<uint8_t> ShortRecord(const Nas& nas)
{
    std::vector<uint8_t> b;
    PutText(b, SRT_NAME, "NAS-" + nas.version);
    PutText(b, SRT_HOST, nas.host);
    PutInt(b, SRT_PORT, nas.port);
    PutInt(b, SRT_STATE, nas.state);
    PutText(b, SRT_VERSION, nas.version);
    PutText(b, SRT_SHARE_FOLDER, "Download");
    if (nas.version == "2.0" || nas.version == "3.0") {
        PutInt(b, SRT_HTTP_COUNT, 0);
        Put32(b, SRT_HTTP_BLOCK);
        Put32(b, kHttpSettingSize);
        b.insert(b.end(), kHttpSettingSize, 0);
    } else {
        Put32(b, SRT_V1_BLOCK);
        Put32(b, kV1SettingSize);
        std::vector<uint8_t> block(kV1SettingSize, 0);
        block[24] = 1; // no task limit
        b.insert(b.end(), block.begin(), block.end());
    }
    return b;
}

// What the URL task dialog is told to do once it is laid out; true for OK.
using DialogScript = std::function<bool(CUrlTaskDlgCore&)>;

class FakeUi final : public IIEMenuExtUi {
public:
    bool RunUrlTaskDialog(CUrlTaskDlgCore& dialog) override
    {
        ++shown;
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        // As the window does: initialisation, then the deferred layout, then the user.
        dialog.OnInitDialog(wxString());
        links.push_back(dialog.m_strUrl);
        bool ok = false;
        const DialogOutcome laidOut = dialog.OnDeferredInit();
        if (laidOut.step == DialogStep::Continue) {
            ok = script ? script(dialog) : true;
            if (ok)
                ok = dialog.OnOK().step == DialogStep::EndOk;
        }
        --depth;
        return ok;
    }
    void ApplyLanguage() override { ++languages; }
    bool IsBoxUp() override { return boxUp; }
    void OnIdle() override { ++idles; }

    DialogScript script;
    std::vector<wxString> links; // the link each dialog showed
    int shown = 0;
    int depth = 0;
    int maxDepth = 0;
    int languages = 0;
    int idles = 0;
    bool boxUp = false;
};

class IEMenuExtFlow : public ::testing::Test {
protected:
    IEMenuExtFlow()
    {
        core = std::make_unique<CTrevloIEMenuExtCore>(link, timers, dialogs, loop, ui);
        core->SetListFolder([this](wxString*) { return wxString::FromUTF8(listDir.Path()); });
        loop.handler = [this](const apptest::Posted& p) {
            intptr_t result = 0;
            core->OnFrameMessage(p.message, p.wParam, p.lParam, result);
        };
        timers.onTimer = [this](int id) { core->OnTimer(id); };
        timers.loop = &loop;
        // The scripted server: the NAS list, share folders, no accounts, and the add requests'
        // results in order (success when none is left).
        script = [this](const SentRequest& r) {
            if (!answering)
                return;
            switch (r.command) {
            case IPCCMD_QUERY_SERVER2: ReplyList(); break;
            case IPCCMD_GET_SHARE_FOLDER:
                link.Reply(r.command, {IpcArg::U(IPCKEY_RESULT, 0),
                                       IpcArg::S(IPCKEY_HOST, r.Text(IPCKEY_HOST)),
                                       IpcArg::U(IPCKEY_PORT, r.UInt(IPCKEY_PORT)),
                                       IpcArg::U(33, 2), IpcArg::S(IPCKEY_TEXT_ITEM, "Public"),
                                       IpcArg::S(IPCKEY_TEXT_ITEM + 1, "Download")});
                break;
            case IPCCMD_QUERY_ACCOUNT:
                link.Reply(r.command, {IpcArg::U(IPCKEY_RESULT, 0), IpcArg::S(3, r.Text(1)),
                                       IpcArg::U(4, r.UInt(2)), IpcArg::U(30, 0)});
                break;
            case IPCCMD_ADD_V1_HTTP_TASK:
            case IPCCMD_ADD_V2_HTTP_TASK: {
                added.push_back(r);
                if (dropOnAdd) {
                    link.Drop();
                    break;
                }
                uint32_t result = 0;
                if (!addResults.empty()) {
                    result = addResults.front();
                    addResults.erase(addResults.begin());
                }
                link.Reply(r.command, {IpcArg::U(IPCKEY_RESULT, result),
                                       IpcArg::S(IPCKEY_ERROR_TEXT, addRefusal)});
                break;
            }
            default: break;
            }
        };
        link.onRequest = script;
    }

    ~IEMenuExtFlow() override
    {
        loop.queue.clear();
        core.reset();
    }

    void ReplyList()
    {
        std::vector<std::vector<uint8_t>> records;
        for (const Nas& n : listed)
            records.push_back(ShortRecord(n));
        link.Reply(IPCCMD_QUERY_SERVER2, apptest::ServerListArgs(records));
        if (listsBeforeNext > 0 && --listsBeforeNext == 0)
            listed = nextListed;
    }

    void Start()
    {
        core->OnInitDialog();
        loop.RunAll();
    }

    // A link handed to the program; everything it brings about runs.
    void AddUrl(const wxString& link_)
    {
        core->AddUrl(link_);
        loop.RunAll();
    }

    std::vector<wxString> AddedLinks() const
    {
        std::vector<wxString> links;
        for (const SentRequest& r : added)
            links.push_back(r.Text(88));
        return links;
    }

    std::vector<wxString> Shown() const
    {
        std::vector<wxString> texts;
        for (const apptest::ShownMessage& m : dialogs.shown)
            texts.push_back(m.text);
        return texts;
    }

    // Where links not added for want of a connection are listed.
    trevlo::test::TempDir listDir;
    FakeLoop loop;
    FakeTimers timers;
    FakeLink link{loop};
    FakeDialogs dialogs{loop};
    FakeUi ui;
    std::unique_ptr<CTrevloIEMenuExtCore> core;

    // The scripted server, kept for cases that start afresh.
    std::function<void(const SentRequest&)> script;
    bool answering = true;
    bool dropOnAdd = false;
    std::vector<Nas> listed{Nas{}};
    // After this many list replies, the list becomes nextListed.
    int listsBeforeNext = 0;
    std::vector<Nas> nextListed;
    std::vector<uint32_t> addResults;
    // The NAS's own text of a refusal.
    wxString addRefusal = "The disk is full";
    std::vector<SentRequest> added;
};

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
                                             LinkMayNotBeAddedText("http://files.lan/a.iso")});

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
    // The first request succeeds; the second is never answered and its wait is stopped.
    EXPECT_EQ(core->RequestShareFolders("10.0.0.2", 8080), 0);
    answering = false;
    EXPECT_EQ(core->RequestShareFolders("10.0.0.2", 8080), IPCRESULT_UNKNOWN);
    // Its late reply belongs to nobody and does not answer the next request.
    link.ReplyResult(IPCCMD_GET_SHARE_FOLDER, 0);
    answering = true;
    link.onRequest = [this, script = link.onRequest](const SentRequest& r) {
        if (r.command == IPCCMD_GET_SHARE_FOLDER)
            link.ReplyResult(r.command, IPCRESULT_SERVER_DISCONNECT);
        else
            script(r);
    };
    EXPECT_EQ(core->RequestShareFolders("10.0.0.2", 8080), IPCRESULT_SERVER_DISCONNECT);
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
    EXPECT_EQ(Shown(), std::vector<wxString>{LinkUnansweredText("http://files.lan/a.iso")});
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

// ----- every link that was not added is owned up to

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
    const wxString unanswered = "No answer came for \"" + a +
                                "\": the wait for Trevlo's background program was stopped after "
                                "the link was sent, and the NAS may still add it.";
    // The request went out, and the connection went before the answer.
    const wxString mayNotBeAdded = "\"" + a +
                                   "\" may not have been added: the connection to Trevlo's "
                                   "background program was lost after its request had gone out.";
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
                              "request had gone out.";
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
                          LinkMayNotBeAddedText(links[0]) +
                          "\n\n5 links were not added or may not have been. They are listed in "
                          "the file ";
    ASSERT_TRUE(Shown()[0].StartsWith(lead) && Shown()[0].EndsWith(".txt.")) << Shown()[0];
    const wxString file = Shown()[0].Mid(lead.length()).BeforeLast('.');
    wxString listedLinks;
    for (const wxString& l : links)
        listedLinks += l + "\n";
    EXPECT_EQ(wxString::FromUTF8(trevlo::test::ReadFileBytes(file.utf8_string())), listedLinks);
    ASSERT_EQ(core->NotTaken().size(), links.size());
    EXPECT_EQ(core->NotTaken()[0], LinkMayNotBeAddedText(links[0]));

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
                              LinkMayNotBeAddedText(links[0]) +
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
    ASSERT_TRUE(core->RefreshServersWithWait());
    ASSERT_EQ(core->GetServerCount(), 2);
    CServer* kept = core->FindServer("10.0.0.2", 8080);
    ASSERT_NE(kept, nullptr);

    // As many NAS as before, one of them another: the one gone is gone, the other updated in
    // place (a dialog that holds it keeps a valid record).
    listed = {Nas{"10.0.0.4", 8080, 1, "3.0"}, Nas{"10.0.0.2", 8080, 5, "2.0"}};
    ASSERT_TRUE(core->RefreshServersWithWait());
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
    EXPECT_TRUE(core->RefreshServersWithWait());
    EXPECT_EQ(core->GetServerCount(), 2);
}

} // namespace
