// The frame's add commands end to end inside the GUI logic: the dialogs are scripted, the server
// program is the scripted link, and the test reads the requests that went out.
#include "tests/app/AddTaskTestSupport.h"

#include "App/Core/Base/GuiStrings.h"
#include "App/Core/Frame/AddTaskCommands.h"
#include "Common/IpcCommands.h"
#include "Common/Server.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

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
        f.host->SubmitAddTasks(request);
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
            EXPECT_EQ(f.host->SubmitAddTasks(request), IPCRESULT_OPERATION_FAILED);
            return true;
        };
        f.commands.OnAddDownloadTask();
        EXPECT_TRUE(f.Sent({IPCCMD_ADD_BT_TASK, IPCCMD_ADD_V2_HTTP_TASK}).empty()) << c.told;
        ASSERT_EQ(f.dialogs.shown.size(), 1u) << c.told;
        EXPECT_EQ(f.dialogs.shown[0].text,
                  wxString("The NAS three[three.lan:8080] is no longer in Trevlo. ") + c.told);
        EXPECT_EQ(f.dialogs.shown[0].icon, BoxIcon::Error);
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
        f.host->SubmitAddTasks(request);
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
        f.host->SubmitAddTasks(request);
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

} // namespace
