// The frame's add commands end to end inside the GUI logic: the dialogs are scripted, the server
// program is the scripted link, and the test reads the requests that went out.
#include "tests/app/AddTaskTestSupport.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Dialogs/BTTaskDlgCore.h"
#include "App/Core/Dialogs/TaskDialogSupport.h"
#include "App/Core/Dialogs/UrlTaskDlg2Core.h"
#include "App/Core/Dialogs/UrlTaskDlgCore.h"
#include "App/Core/Frame/AddTaskCommands.h"
#include "Common/IpcCommands.h"
#include "Common/Server.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace apptest;

namespace {

TEST(AddLinkTasks, BatchOnAGeneration10NasAddsEachLinkThenRefreshes)
{
    AddFixture f(std::vector<Nas>{{"one", "1.0"}});
    f.ui.url = TypeLink("HTTP://files.lan/file(*).bin", 2, 1, 3);
    EXPECT_EQ(f.commands.AddLinkTasks(0), 1);
    const auto adds = f.Sent({IPCCMD_ADD_V1_HTTP_TASK, IPCCMD_REFRESH_SERVER});
    ASSERT_EQ(adds.size(), 4u);
    Links links;
    for (size_t i = 0; i < 3; ++i) {
        links.push_back(adds[i].Text(88));
        EXPECT_EQ(adds[i].Text(89), "/Download"); // the NAS's own share
        EXPECT_EQ(adds[i].Text(IPCKEY_HOST), "one.lan");
    }
    EXPECT_EQ(links, (Links{"http://files.lan/file01.bin", "http://files.lan/file02.bin",
                            "http://files.lan/file03.bin"}));
    EXPECT_EQ(adds[3].command, IPCCMD_REFRESH_SERVER);
}

TEST(AddLinkTasks, ChooseNasModeSendsTheKindOfEachLinkAndA30NasGetsItsShare)
{
    AddFixture f(std::vector<Nas>{{"two", "2.0"}, {"three", "3.0"}});
    f.ui.url = TypeLink("http://a/get?next=magnet:x");
    EXPECT_EQ(f.commands.AddLinkTasks(1), 1);
    auto adds = f.Sent({IPCCMD_ADD_V2_HTTP_TASK});
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(adds[0].Text(92), "add_magnet_link");
    EXPECT_EQ(adds[0].UInt(93), 0xFFFFFFFFu);

    // A 3.0 NAS chosen in the link dialog gets the link with its share, then a refresh, and the
    // flow ends (the chooser does not come back).
    f.link.sent.clear();
    f.ui.url = [](CUrlTaskDlgCore& d) {
        d.OnInitDialog("");
        d.OnDeferredInit();
        d.SelectNas(1);
        d.SetUrl("http://a/b");
        return d.OnOK().step == DialogStep::EndOk;
    };
    EXPECT_EQ(f.commands.AddLinkTasks(1), 1);
    adds = f.Sent({IPCCMD_ADD_V2_HTTP_TASK, IPCCMD_ADD_V1_HTTP_TASK, IPCCMD_REFRESH_SERVER});
    ASSERT_EQ(adds.size(), 2u);
    EXPECT_EQ(adds[0].command, IPCCMD_ADD_V2_HTTP_TASK);
    EXPECT_EQ(adds[0].Text(88), "http://a/b");
    EXPECT_EQ(adds[0].Text(IPCKEY_HOST), "three.lan");
    EXPECT_FALSE(adds[0].Text(92).empty()) << "the share of a 3.0 NAS";
    EXPECT_EQ(adds[1].command, IPCCMD_REFRESH_SERVER);
    EXPECT_FALSE(f.core->IsBusy());
}

TEST(AddLinkTasks, Generation20DialogSendsTypeAndNoClearedCredentials)
{
    AddFixture f(std::vector<Nas>{{"two", "2.0"}});
    f.ui.url2 = [](CUrlTaskDlg2Core& d) {
        d.OnInitDialog("");
        d.OnDeferredInit();
        d.SetUrlText("magnet:?xt=1\nmagnet:?xt=2");
        d.SetDownloadType(CUrlTaskDlg2Core::kTypeMagnet);
        d.SetUseCredentials(true);
        d.SetUser("typed");
        d.SetPassword("secret");
        d.SetUseCredentials(false);
        return d.OnOK().step == DialogStep::EndOk;
    };
    EXPECT_EQ(f.commands.AddLinkTasks(0), 1);
    const auto adds = f.Sent({IPCCMD_ADD_V2_HTTP_TASK});
    ASSERT_EQ(adds.size(), 2u);
    for (const SentRequest& r : adds) {
        EXPECT_EQ(r.Text(92), "add_magnet_link");
        EXPECT_EQ(r.Text(90), "");
        EXPECT_EQ(r.Text(91), "");
        EXPECT_EQ(r.UInt(93), 0xFFFFFFFFu);
    }
    EXPECT_EQ(adds[1].Text(88), "magnet:?xt=2");
}

TEST(AddLinkTasks, ABatchBeyondTheTaskLimitIsRefusedWhole)
{
    AddFixture f(std::vector<Nas>{{"two", "2.0"}});
    f.At(0).m_dwBTAllCount = 495;
    f.ui.url2 = [](CUrlTaskDlg2Core& d) {
        d.OnInitDialog("");
        d.OnDeferredInit();
        d.SetUrlText("http://a/(*).iso");
        d.SetBatch(true);
        d.Batch().SetDigits(2);
        d.Batch().SetEnd(20);
        return d.OnOK().step == DialogStep::EndOk;
    };
    EXPECT_EQ(f.commands.AddLinkTasks(0), 0);
    EXPECT_TRUE(f.Sent({IPCCMD_ADD_V2_HTTP_TASK, IPCCMD_REFRESH_SERVER}).empty());
    ASSERT_EQ(f.dialogs.shown.size(), 1u);
    EXPECT_EQ(f.dialogs.shown[0].text, GuiString(IDS_TASK_LIMIT_REACHED));
}

// The connection to the server program is lost while the NAS works on the third of five links,
// on each road that adds several links at once: one box says how many the NAS added and names the
// link whose request had gone out, and the dialog comes back holding only the two links never
// sent, which OK adds once connected again. No link is sent twice.
TEST(AddLinkTasks, LinksALostConnectionCutShortComeBackWithoutThoseAlreadySent)
{
    enum class Road { V10Batch, V20Lines, ChooserBatch, V30Dialog };
    struct Case {
        const char* what;
        Road road;
        const char* version;
        uint32_t command;
    } cases[] = {
        {"a 1.0 batch", Road::V10Batch, "1.0", IPCCMD_ADD_V1_HTTP_TASK},
        {"2.0 lines", Road::V20Lines, "2.0", IPCCMD_ADD_V2_HTTP_TASK},
        {"the chooser's batch", Road::ChooserBatch, "2.0", IPCCMD_ADD_V2_HTTP_TASK},
        {"the 3.0 dialog", Road::V30Dialog, "3.0", IPCCMD_ADD_V2_HTTP_TASK},
    };
    const Links all = {"http://a/f1.bin", "http://a/f2.bin", "http://a/f3.bin", "http://a/f4.bin",
                       "http://a/f5.bin"};
    const wxString rest =
        "\n\nCarried out: \"http://a/f1.bin\", \"http://a/f2.bin\".\n\nMay still be carried "
        "out, or may not have been, as its request had gone out: \"http://a/f3.bin\".\n\nNot "
        "carried out, as its request was never sent: \"http://a/f4.bin\", \"http://a/f5.bin\".";
    // The connection goes as the third link is sent, or the user stops the wait for its answer.
    for (const Case& c : cases)
        for (const bool stop : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (stop ? ", stopped" : ", lost"));
            // The command's one box tells each link as what it was.
            const wxString told =
                (stop ? "\"Add\" on the NAS one: the wait for the answers was stopped."
                      : "\"Add\" on the NAS one: the connection to the background program "
                        "TrevloServer was lost before the NAS answered.") +
                rest;
            AddFixture f(std::vector<Nas>{{"one", c.version}});
            int adds = 0;
            f.link.onRequest = [&](const SentRequest& r) {
                if (r.command == c.command && ++adds == 3) {
                    if (!stop)
                        f.link.Drop();
                } else {
                    f.Answer(r);
                }
            };
            // The dialog again: what it holds, then OK once the program and the NAS are back.
            Links offeredAgain;
            int dialogs = 0;
            const auto comeBack = [&] {
                // The stopped request's answer comes late, and makes room for the next.
                if (stop)
                    f.link.ReplyResult(c.command, 0);
                f.Pump();
                f.Advance(kReconnectIntervalMs);
                f.Reconnect();
                f.link.onRequest = [&](const SentRequest& r) { f.Answer(r); };
                f.link.sent.clear();
            };
            f.ui.url = [&](CUrlTaskDlgCore& d) {
                if (++dialogs == 1)
                    return TypeLink("http://a/f(*).bin", 1, 1, 5)(d);
                offeredAgain = d.Links();
                comeBack();
                d.OnInitDialog("");
                return d.OnDeferredInit().step == DialogStep::Continue &&
                       d.OnOK().step == DialogStep::EndOk;
            };
            f.ui.url2 = [&](CUrlTaskDlg2Core& d) {
                d.OnInitDialog("");
                if (++dialogs == 1) {
                    d.OnDeferredInit();
                    d.SetUrlText("http://a/f1.bin\nhttp://a/f2.bin\nhttp://a/f3.bin\nhttp://a/"
                                 "f4.bin\nhttp://a/f5.bin");
                    return d.OnOK().step == DialogStep::EndOk;
                }
                offeredAgain = d.Links();
                comeBack();
                return d.OnDeferredInit().step == DialogStep::Continue &&
                       d.OnOK().step == DialogStep::EndOk;
            };
            switch (c.road) {
            case Road::V10Batch:
            case Road::V20Lines: EXPECT_EQ(f.commands.AddLinkTasks(0), 1); break;
            case Road::ChooserBatch: EXPECT_EQ(f.commands.AddLinkTasks(1), 1); break;
            case Road::V30Dialog: {
                AddTasksRequest request;
                request.strHost = "one.lan";
                request.nPort = 8080;
                request.links = all;
                AddEnd first;
                CAddTaskCommands::AddRequested(*f.core, request, true, nullptr, first.Done());
                f.Pump();
                EXPECT_EQ(first.result, kAddTasksNotCarriedOut);
                offeredAgain = first.back;
                request.links = first.back;
                comeBack();
                AddEnd again;
                CAddTaskCommands::AddRequested(*f.core, request, true, nullptr, again.Done());
                f.Pump();
                EXPECT_TRUE(again.ended);
                EXPECT_EQ(again.result, 0u);
                break;
            }
            }
            ASSERT_EQ(f.dialogs.shown.size(), 1u) << "one box for the lost connection";
            EXPECT_EQ(f.dialogs.shown[0].text, told);
            EXPECT_EQ(offeredAgain, (Links{"http://a/f4.bin", "http://a/f5.bin"}));
            Links sentAgain;
            for (const SentRequest& r : f.Sent({c.command}))
                sentAgain.push_back(r.Text(88));
            EXPECT_EQ(sentAgain, offeredAgain) << "only the links never sent go, once";
            EXPECT_FALSE(f.core->IsBusy());
        }
}

// The connection to the server program goes while a link dialog is open, or while its one link
// is added: each OK says so in one box. Lost while open, the dialog comes back on its NAS holding
// the link (and the 2.0 dialog the type chosen), whatever the tree shows meanwhile, as often as OK
// finds no program; lost during the add, the link had gone out and does not come back.
TEST(AddLinkTasks, ALinkDialogKeepsItsLinksWhenTheConnectionFails)
{
    enum class When { WhileOpen, DuringTheAdd };
    struct Case {
        const char* what;
        const char* version;
        int chooseNas;
        When when;
        uint32_t command;
    } cases[] = {
        {"2.0, lost while open", "2.0", 0, When::WhileOpen, IPCCMD_ADD_V2_HTTP_TASK},
        {"2.0, lost during the add", "2.0", 0, When::DuringTheAdd, IPCCMD_ADD_V2_HTTP_TASK},
        {"1.0, lost while open", "1.0", 0, When::WhileOpen, IPCCMD_ADD_V1_HTTP_TASK},
        {"the chooser's, lost while open", "2.0", 1, When::WhileOpen, IPCCMD_ADD_V2_HTTP_TASK},
    };
    const wxString link = "magnet:?xt=1";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AddFixture f(std::vector<Nas>{{"two", c.version}});
        if (c.when == When::DuringTheAdd)
            f.link.onRequest = [&](const SentRequest& r) {
                if (r.command == c.command)
                    f.link.Drop();
                else
                    f.Answer(r);
            };
        std::vector<wxString> held;
        std::vector<int> types;
        // The first showing: the link typed, OK; the third: the user gives up.
        const auto play = [&](auto& d, wxString& text, auto type) {
            if (d.OnDeferredInit().step != DialogStep::Continue)
                return false;
            held.push_back(text);
            if (held.size() == 1) {
                type();
                if (c.when == When::WhileOpen) {
                    f.link.Drop();
                    f.Pump();
                }
            }
            return held.size() < 3 && d.OnOK().step == DialogStep::EndOk;
        };
        f.ui.url2 = [&](CUrlTaskDlg2Core& d) {
            d.OnInitDialog("");
            const bool ok = play(d, d.m_strUrlText, [&] {
                d.SetUrlText(link);
                d.SetDownloadType(CUrlTaskDlg2Core::kTypeMagnet);
            });
            types.push_back(d.GetDownloadType());
            return ok;
        };
        f.ui.url = [&](CUrlTaskDlgCore& d) {
            d.OnInitDialog("");
            return play(d, d.m_strUrl, [&] { d.SetUrl(link); });
        };
        const int confirmed = f.commands.AddLinkTasks(c.chooseNas);
        if (c.when == When::DuringTheAdd) {
            EXPECT_EQ(confirmed, 1);
            EXPECT_EQ(held, (std::vector<wxString>{""}));
            ASSERT_EQ(f.dialogs.shown.size(), 1u);
            EXPECT_TRUE(f.dialogs.shown[0].text.StartsWith("\"Add\" may not have been carried out"))
                << f.dialogs.shown[0].text;
            EXPECT_EQ(f.Sent({c.command}).size(), 1u);
            continue;
        }
        EXPECT_EQ(confirmed, 0);
        EXPECT_EQ(held, (std::vector<wxString>{"", link, link}));
        if (std::string(c.version) == "2.0" && c.chooseNas == 0) {
            EXPECT_EQ(types, (std::vector<int>{CUrlTaskDlg2Core::kTypeMagnet,
                                               CUrlTaskDlg2Core::kTypeMagnet,
                                               CUrlTaskDlg2Core::kTypeMagnet}));
        }
        ASSERT_EQ(f.dialogs.shown.size(), 2u);
        for (const ShownMessage& m : f.dialogs.shown)
            EXPECT_TRUE(m.text.StartsWith("\"Add\" was not carried out on the NAS two")) << m.text;
        EXPECT_TRUE(f.Sent({c.command}).empty());
        EXPECT_FALSE(f.core->IsBusy());
    }
}

TEST(AddDownloadTask, ChooserFlowsByGeneration)
{
    // "0.5": straight to the open-file dialog; three torrents in order, then one refresh.
    AddFixture old(std::vector<Nas>{{"half", "0.5"}});
    old.ui.torrents = {"/t/a.torrent", "/t/b.torrent", "/t/c.torrent"};
    old.commands.OnAddDownloadTask();
    EXPECT_EQ(old.ui.choosers, 0);
    const auto sent = old.Sent({IPCCMD_ADD_BT_TASK, IPCCMD_REFRESH_SERVER});
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].Text(81), "/t/a.torrent");
    EXPECT_EQ(sent[2].Text(81), "/t/c.torrent");
    EXPECT_EQ(sent[3].command, IPCCMD_REFRESH_SERVER);
}

// The menu's chooser and the tray's follow one rule: a kind whose dialog is cancelled shows the
// chooser again, added links end it, and the chooser's own Cancel ends the addition.
TEST(AddDownloadTask, ACancelledKindShowsTheChooserAgainFromTheMenuAndTheTray)
{
    const struct {
        const char* road;
        std::function<void(CAddTaskCommands&)> run;
    } roads[] = {
        {"menu", [](CAddTaskCommands& c) { c.OnAddDownloadTask(); }},
        {"tray", [](CAddTaskCommands& c) { c.ChooseTaskKind(1); }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        // "2.0": the link dialog cancelled, then the torrent dialog cancelled, then links added.
        AddFixture two(std::vector<Nas>{{"two", "2.0"}});
        two.ui.choices = {NEWJOB_LINK, NEWJOB_BT, NEWJOB_LINK, NEWJOB_LINK};
        // The menu's link dialog is the 2.0 one; the tray's offers any NAS.
        int round = 0;
        two.ui.url2 = [&round](CUrlTaskDlg2Core& d) {
            if (++round == 1)
                return false;
            d.OnInitDialog("");
            d.OnDeferredInit();
            d.SetUrlText("http://a/1");
            return d.OnOK().step == DialogStep::EndOk;
        };
        two.ui.url = [&round](CUrlTaskDlgCore& d) {
            if (++round == 1)
                return false;
            d.OnInitDialog("");
            d.OnDeferredInit();
            d.SetUrl("http://a/1");
            return d.OnOK().step == DialogStep::EndOk;
        };
        road.run(two.commands);
        EXPECT_EQ(two.ui.choosers, 3);
        EXPECT_EQ(two.Sent({IPCCMD_ADD_V1_HTTP_TASK, IPCCMD_ADD_V2_HTTP_TASK}).size(), 1u);
        EXPECT_EQ(two.ui.choices.size(), 1u) << "added links end the chooser";
        // The chooser's Cancel ends it at once.
        two.link.sent.clear();
        two.ui.choices.clear();
        road.run(two.commands);
        EXPECT_EQ(two.ui.choosers, 4);
        EXPECT_TRUE(two.Sent({IPCCMD_ADD_V1_HTTP_TASK, IPCCMD_ADD_V2_HTTP_TASK}).empty());
    }
}

TEST(AddTorrents, FileChoiceOfA30NasSendsTheTickedIndexes)
{
    AddFixture f(std::vector<Nas>{{"three", "3.0"}});
    f.ui.add = [&f](CAddTaskDlgCore& d) {
        EXPECT_FALSE(d.IsReady()); // the dialog fetches the NAS data itself
        d.OnUpload({"/t/Album.torrent"});
        d.SetShowTorrent(true);
        AddTasksRequest request = d.BuildRequest();
        EXPECT_EQ(request.strHost, "three.lan");
        f.host->SubmitAddTasks(request, nullptr);
        return true;
    };
    f.ui.files = [](CBTFileChoice& c) {
        c.ApplyRows({true, false, true});
        return true;
    };
    f.commands.OnAddDownloadTask();
    // The NAS's lists are read again at once, so the new row shows without waiting for a poll.
    const auto added = f.Sent({IPCCMD_ADD_BT_TASK, IPCCMD_REFRESH_SERVER});
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[1].command, IPCCMD_REFRESH_SERVER);
    EXPECT_EQ(added[1].Text(IPCKEY_HOST), "three.lan");
    const auto bt = f.Sent({IPCCMD_ADD_BT_TASK});
    ASSERT_EQ(bt.size(), 1u);
    EXPECT_EQ(bt[0].Text(81), "/t/Album.torrent");
    EXPECT_EQ(bt[0].UInt(112), 1u);
    EXPECT_TRUE(bt[0].Has(80));
    EXPECT_TRUE(bt[0].Has(82));
    const auto state = f.Sent({IPCCMD_SET_BT_FILE_STATE_V3});
    ASSERT_EQ(state.size(), 1u);
    EXPECT_EQ(f.ui.offered, (std::vector<size_t>{3}));
    EXPECT_EQ(state[0].Text(IPCKEY_HOST), "three.lan");
    // Task id -1, the torrent's name and the two index lists.
    EXPECT_EQ(state[0].UInt(84), 0xFFFFFFFFu);
    EXPECT_EQ(state[0].Text(109), "Album");
    EXPECT_EQ(state[0].Text(110), "0,2,");
    EXPECT_EQ(state[0].Text(111), "1,");
    EXPECT_FALSE(f.core->IsBusy());
    // The background fetch's queries were queued for the dialog and left nothing behind.
    EXPECT_TRUE(f.core->Session().GetQueue().IsEmpty());
}

TEST(AddTorrents, TheAddTaskDialogOfANasThatLeftSendsNothingAndNamesTheNas)
{
    const struct {
        std::vector<wxString> torrents;
        const char* links;
        const char* told;
    } cases[] = {
        {{"/t/a.torrent"}, "", "a.torrent was not added."},
        {{"/t/a.torrent", "/t/b.torrent"}, "", "2 torrent files were not added."},
        {{}, "http://a/1.iso", "http://a/1.iso was not added."},
        {{}, "http://a/1.iso\nhttp://a/2.iso\nhttp://a/3.iso", "3 links were not added."},
    };
    for (const auto& c : cases) {
        AddFixture f(std::vector<Nas>{{"three", "3.0"}});
        f.ui.add = [&f, &c](CAddTaskDlgCore& d) {
            d.OnUpload(c.torrents);
            if (c.torrents.empty()) {
                EXPECT_EQ(d.OnAddLinks(c.links).nMessage, 0);
            }
            // The NAS leaves the list while the dialog is open.
            f.SyncTree({});
            AddTasksRequest request = d.BuildRequest();
            AddEnd end;
            f.host->SubmitAddTasks(request, end.Done());
            f.Pump();
            // The dialog stays with all it holds: nothing went.
            EXPECT_EQ(end.result, kAddTasksNotCarriedOut);
            return true;
        };
        f.commands.OnAddDownloadTask();
        EXPECT_TRUE(f.Sent({IPCCMD_ADD_BT_TASK, IPCCMD_ADD_V2_HTTP_TASK}).empty()) << c.told;
        ASSERT_EQ(f.dialogs.shown.size(), 1u) << c.told;
        EXPECT_EQ(f.dialogs.shown[0].text,
                  wxString("The NAS three[three.lan:8080] is no longer in Trevlo. ") + c.told);
        EXPECT_EQ(f.dialogs.shown[0].title, GuiString(IDS_ALERT));
        EXPECT_FALSE(f.core->IsBusy());
    }
}

TEST(AddTorrents, NamesOfAnEarlierAdditionOrAnotherNasAreNeverOffered)
{
    AddFixture f(std::vector<Nas>{{"threeA", "3.0"}, {"threeB", "3.0"}});
    // An addition to A without a file choice leaves its torrent's name behind.
    f.ui.add = [&f](CAddTaskDlgCore& d) {
        d.OnUpload({"/t/First.torrent"});
        AddTasksRequest request = d.BuildRequest();
        f.host->SubmitAddTasks(request, nullptr);
        return true;
    };
    f.commands.OnAddDownloadTask();
    ASSERT_EQ(f.Sent({IPCCMD_ADD_BT_TASK}).size(), 1u);
    EXPECT_TRUE(f.ui.offered.empty());

    // The next addition, to B, offers only its own torrent and sends only its name.
    f.Select(1);
    f.ui.add = [&f](CAddTaskDlgCore& d) {
        d.OnUpload({"/t/Second.torrent"});
        d.SetShowTorrent(true);
        AddTasksRequest request = d.BuildRequest();
        f.host->SubmitAddTasks(request, nullptr);
        return true;
    };
    f.ui.files = [](CBTFileChoice&) { return true; };
    f.commands.OnAddDownloadTask();
    EXPECT_EQ(f.ui.offered, (std::vector<size_t>{3}));
    EXPECT_EQ(f.ui.offeredNames.front(), "Second/f0");
    const auto state = f.Sent({IPCCMD_SET_BT_FILE_STATE_V3});
    ASSERT_EQ(state.size(), 1u);
    EXPECT_EQ(state[0].Text(IPCKEY_HOST), "threeB.lan");
}

TEST(AddTorrents, AListCutByTheReplyIsCompletedFromTheTorrentFile)
{
    trevlo::test::TempDir dir;
    const std::string path = dir.File("Big.torrent");
    std::ofstream(path) << "d4:infod5:filesld4:pathl1:aeed4:pathl1:beed4:pathl1:ceed4:pathl1:"
                           "deee4:name3:Bigee";
    EXPECT_EQ(FilesOfAddedTorrent(wxString::FromUTF8(path.c_str()), {"Big/a", "Big/b"}),
              (Links{"a", "b", "c", "d"}));
    EXPECT_EQ(FilesOfAddedTorrent(wxString::FromUTF8(path.c_str()), {}), Links{});
    EXPECT_EQ(FilesOfAddedTorrent("/missing.torrent", {"x"}), Links{"x"});

    // A torrent of a legacy code page is still the torrent's own list, with U+FFFD for the bytes
    // that are not UTF-8, never an empty name.
    const std::string legacy = dir.File("Alt.torrent");
    std::ofstream(legacy) << "d4:infod5:filesld4:pathl1:\xe9"
                             "1:aeed4:pathl1:beed4:pathl1:ceee"
                             "4:name4:Alt\xe4"
                             "ee";
    const wxString r(wxUniChar(0xFFFD));
    EXPECT_EQ(FilesOfAddedTorrent(wxString::FromUTF8(legacy.c_str()), {"Alt/a", "Alt/b"}),
              (Links{r + "/a", "b", "c"}));
}

// ----- the lists a task dialog offers

// A task dialog's controller as the test drives it, and what it asks the NAS for as it opens.
struct ListDialog {
    std::function<DialogOutcome()> open;
    std::function<DialogOutcome()> ok;
    std::function<bool()> coming;
    std::function<void(CListAsks::Later)> later;
    // The folders it offers once its lists came (none for a dialog without any).
    std::function<std::vector<wxString>()> folders;
};

enum class ListKind { Torrent, Link, Link2 };

ListDialog MakeListDialog(ListKind kind, ITaskDialogHost& host)
{
    switch (kind) {
    case ListKind::Torrent: {
        auto d = std::make_shared<CBTTaskDlgCore>(host);
        d->m_strTorrentPath = "/t/a.torrent";
        return {[d] { return d->OnDeferredInit(); }, [d] { return d->OnOK(); },
                [d] { return d->ListsComing(); },
                [d](CListAsks::Later later) { d->SetListsLater(std::move(later)); },
                [d] { return d->GetFolders(); }};
    }
    case ListKind::Link: {
        auto d = std::make_shared<CUrlTaskDlgCore>(host);
        d->OnInitDialog("");
        return {[d] { return d->OnDeferredInit(); }, [d] { return d->OnOK(); },
                [d] { return d->ListsComing(); },
                [d](CListAsks::Later later) { d->SetListsLater(std::move(later)); },
                [d] { return d->GetShareFolders(); }};
    }
    case ListKind::Link2: break;
    }
    auto d = std::make_shared<CUrlTaskDlg2Core>(host);
    return {[d] { return d->OnDeferredInit(); }, [d] { return d->OnOK(); },
            [d] { return d->ListsComing(); },
            [d](CListAsks::Later later) { d->SetListsLater(std::move(later)); },
            [] { return std::vector<wxString>(); }};
}

// A task dialog asks for the lists it offers with a completion: its step returns while the
// frame's wait shows, which runs no loop of its own, OK waits for the lists, and they fill the
// dialog from the program's one loop. A NAS that leaves while they are read is told once, by
// the name the tree gave it, and the dialog ends.
TEST(AddTaskLists, ADialogAsksForItsListsWithoutALoopOfItsOwn)
{
    const struct {
        const char* what;
        const char* version;
        ListKind kind;
        std::vector<uint32_t> asks;
        std::vector<wxString> folders;
    } cases[] = {
        {"the torrent dialog of a 3.0 NAS",
         "3.0",
         ListKind::Torrent,
         {IPCCMD_GET_SHARE_FOLDER},
         {"Public", "Download"}},
        {"the link dialog of a 3.0 NAS",
         "3.0",
         ListKind::Link,
         {IPCCMD_QUERY_ACCOUNT, IPCCMD_GET_SHARE_FOLDER},
         {"Public", "Download"}},
        {"the link dialog of a 1.0 NAS",
         "1.0",
         ListKind::Link,
         {IPCCMD_GET_SHARE_FOLDER},
         {"Public", "Download"}},
        {"the link dialog of a 2.0 NAS", "2.0", ListKind::Link2, {IPCCMD_QUERY_ACCOUNT}, {}},
    };
    for (const auto& c : cases) {
        for (const bool leaves : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (leaves ? ", the NAS leaves meanwhile" : ""));
            AddFixture f(std::vector<Nas>{{"MyNas", c.version}});
            f.dialogs.waitsRunTheLoop = false;
            f.link.sent.clear();
            ListDialog d = MakeListDialog(c.kind, *f.host);
            std::vector<DialogOutcome> later;
            d.later([&later](const DialogOutcome& out) { later.push_back(out); });

            EXPECT_EQ(d.open().step, DialogStep::Continue);
            EXPECT_TRUE(d.coming());
            EXPECT_EQ(f.dialogs.shownWaits.size(), 1u) << "the step returned with its wait up";
            EXPECT_EQ(d.ok().step, DialogStep::Continue) << "OK waits for the lists";
            if (leaves)
                f.SyncTree({{"Other", c.version}});
            f.Pump();

            EXPECT_EQ(f.loop.maxDepth, 1) << "no loop ran inside another";
            EXPECT_TRUE(f.dialogs.shownWaits.empty());
            EXPECT_FALSE(d.coming());
            ASSERT_FALSE(later.empty()) << "the lists never reached the dialog";
            if (leaves) {
                EXPECT_EQ(later.back().step, DialogStep::EndCancel);
                ASSERT_EQ(f.dialogs.shown.size(), 1u) << "told once";
                EXPECT_TRUE(
                    f.dialogs.shown[0].text.StartsWith("The NAS MyNas is no longer in Trevlo."))
                    << f.dialogs.shown[0].text;
                continue;
            }
            EXPECT_EQ(later.back().step, DialogStep::Continue);
            EXPECT_TRUE(f.dialogs.shown.empty());
            EXPECT_EQ(d.folders(), c.folders);
            std::vector<uint32_t> asked;
            for (const SentRequest& r : f.Sent({IPCCMD_QUERY_ACCOUNT, IPCCMD_GET_SHARE_FOLDER}))
                asked.push_back(r.command);
            EXPECT_EQ(asked, c.asks);
        }
    }
}

} // namespace
