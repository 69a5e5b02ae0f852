// The frame's RSS commands and the download manager's apply request: what each one sends to the
// server program for a NAS of generation 2.0 or 3.0, the feed-name check, and the filter texts
// reaching the server whole.
#include "tests/app/AppTestSupport.h"

#include "App/Core/Base/CommandIds.h"
#include "App/Core/Base/FrameMessages.h"
#include "App/Core/Dialogs/RssFeeds.h"
#include "App/Core/Frame/RssCommands.h"
#include "App/Core/Tree/SvrTreeController.h"
#include "Common/IpcCommands.h"

#include <gtest/gtest.h>

#include <functional>

using namespace apptest;

namespace {

class FakeRssDialogs final : public IRssDialogs {
public:
    // As a user would: each label in turn is typed and OK pressed, until one is taken (the dialog
    // closes) or none is left (the user gives up); what was typed stays meanwhile.
    bool RunAddFeed(wxString& url, wxString& label, const LabelCheck& labelFree) override
    {
        ++addShown;
        addOpenedWith.push_back(url + "|" + label);
        url = addUrl;
        const bool ok = TryLabels(addLabels, label, labelFree);
        if (whileAdding)
            whileAdding();
        return ok;
    }
    bool RunEditFeed(const wxString& url, wxString& label, const LabelCheck& labelFree) override
    {
        editedUrl = url;
        editedLabel = label;
        return TryLabels(newLabels, label, labelFree);
    }
    bool TryLabels(const std::vector<wxString>& labels, wxString& label,
                   const LabelCheck& labelFree)
    {
        for (const wxString& typed : labels) {
            label = typed;
            if (labelFree(typed))
                return answerOk;
            ++refusedInDialog;
        }
        return false;
    }
    void RunManager(const wxString&, int, const wxArrayString& names, CServer&,
                    IRssFilterRequests& requests) override
    {
        managerFeeds = names;
        managerRequests = &requests;
        ++managerShown;
    }
    std::vector<FeedItemRow> SelectedFeedItems() override { return selectedItems; }

    bool answerOk = true;
    int addShown = 0;
    wxString addUrl = "http://feeds.example/new.rss";
    std::vector<wxString> addLabels = {"New"};
    // What each Add RSS Feed dialog opened with ("link|label").
    std::vector<wxString> addOpenedWith;
    // Runs as OK is pressed in Add RSS Feed.
    std::function<void()> whileAdding;
    wxString editedUrl, editedLabel;
    std::vector<wxString> newLabels = {"Renamed"};
    int refusedInDialog = 0;
    wxArrayString managerFeeds;
    IRssFilterRequests* managerRequests = nullptr;
    int managerShown = 0;
    std::vector<FeedItemRow> selectedItems;
};

// A connected frame whose tree shows one NAS of the given generation with two feeds, the first
// ("News") with three items; the server answers every request with success.
struct RssFixture : Harness {
    explicit RssFixture(const char* version)
    {
        Create();
        NasRecord nas;
        nas.version = "9.9";
        ServerListReply({nas});
        server = core->GetTreeModel().GetAt(0);
        server->m_strVersion = version;
        CTaskInfoArray& tasks = server->m_TaskInfoArray;
        tasks.SetRSSUserTitleCount(2);
        const char* titles[] = {"News", "Linux"};
        for (int f = 0; f < 2; ++f) {
            tagRSSUser_Title* feed = tasks.GetRSSUserTitle(f);
            SetRecordText(feed->User_Title, titles[f]);
            SetRecordText(feed->URL, wxString::Format("http://feeds.example/%d.rss", f));
            feed->nItemCount = f == 0 ? 3 : 0;
            for (uint32_t i = 0; i < feed->nItemCount; ++i)
                feed->Items[i].ID = 70 + i;
        }
        Select("News");
        link.TakeCommands();
        link.sent.clear();
        link.onRequest = [this](const SentRequest& r) {
            if (r.command != IPCCMD_QUERY_SERVER && r.command != IPCCMD_QUERY_TREVLO_UPDATE)
                link.ReplyResult(r.command, 0);
        };
        commands = std::make_unique<CRssCommands>(*core, dialogs, rss);
    }

    // A feed item (the feed's name) or, with none, "All Feeds".
    void Select(const std::optional<wxString>& feed)
    {
        core->GetTreeModel().SetSelection(TREE_LEVEL_FEED, server, TRVCAT_RSS, feed);
    }

    // The requests sent, without the polls that follow each successful reply.
    std::vector<SentRequest> Requests()
    {
        std::vector<SentRequest> out;
        for (const SentRequest& r : link.sent)
            if (r.command != IPCCMD_QUERY_SERVER)
                out.push_back(r);
        return out;
    }
    std::vector<uint32_t> Commands()
    {
        std::vector<uint32_t> out;
        for (const SentRequest& r : Requests())
            out.push_back(r.command);
        return out;
    }

    CServer* server = nullptr;
    FakeRssDialogs rss;
    std::unique_ptr<CRssCommands> commands;
};

using Commands = std::vector<uint32_t>;

TEST(RssCommands, AFeedTheLostConnectionFailedComesBackInItsDialogAndGoesOnceConnected)
{
    RssFixture f("3.0");
    int shown = 0;
    f.rss.whileAdding = [&] {
        if (++shown == 1) {
            // The background program ends as OK is pressed.
            f.link.Drop();
            f.Pump();
            return;
        }
        // By the second OK the window has connected again and lists the NAS.
        f.server = f.ComeBack("3.0");
        f.link.sent.clear();
    };
    f.commands->Run(IDC_TB_ADD_RSS);
    ASSERT_EQ(f.dialogs.shown.size(), 1u);
    EXPECT_TRUE(f.dialogs.shown[0].text.Contains("was not carried out")) << f.dialogs.shown[0].text;
    EXPECT_EQ(f.rss.addOpenedWith, (std::vector<wxString>{"|", "http://feeds.example/new.rss|New"}))
        << "the typed feed comes back";
    ASSERT_FALSE(f.Requests().empty());
    const SentRequest add = f.Requests().front();
    EXPECT_EQ(add.command, IPCCMD_ADD_RSS_FEED);
}

TEST(RssCommands, FeedCommandsSendTheFeedAndARefreshOnBothGenerations)
{
    for (const char* version : {"2.0", "3.0"}) {
        SCOPED_TRACE(version);
        {
            // Each command runs by its row's id (or its button's).
            RssFixture f(version);
            EXPECT_TRUE(f.commands->Run(IDC_TB_ADD_RSS));
            ASSERT_EQ(f.Commands(), (Commands{IPCCMD_ADD_RSS_FEED, IPCCMD_REFRESH_SERVER}));
            const SentRequest add = f.Requests()[0];
            EXPECT_EQ(add.Text(IPCKEY_FEED_URL), "http://feeds.example/new.rss");
            EXPECT_EQ(add.Text(IPCKEY_FEED_TITLE), "New");
            EXPECT_EQ(add.Text(IPCKEY_KEYWORD), "");
            EXPECT_FALSE(f.core->IsBusy());
        }
        {
            RssFixture f(version);
            EXPECT_TRUE(f.commands->Run(IDC_TB_UPDATE_FEED));
            ASSERT_EQ(f.Commands(), (Commands{IPCCMD_UPDATE_RSS_FEED, IPCCMD_REFRESH_SERVER}));
            EXPECT_EQ(f.Requests()[0].Text(IPCKEY_FEED_URL), "http://feeds.example/0.rss");
            EXPECT_EQ(f.Requests()[0].Text(IPCKEY_FEED_TITLE), "News");
        }
        {
            // Renaming names the feed by its items' ids, in the feed's order.
            RssFixture f(version);
            EXPECT_TRUE(f.commands->Run(ID_RSS_EDIT));
            EXPECT_EQ(f.rss.editedUrl, "http://feeds.example/0.rss");
            EXPECT_EQ(f.rss.editedLabel, "News");
            ASSERT_EQ(f.Commands(), (Commands{IPCCMD_EDIT_RSS_FEED, IPCCMD_REFRESH_SERVER}));
            const SentRequest edit = f.Requests()[0];
            EXPECT_EQ(edit.Text(IPCKEY_FEED_TITLE), "Renamed");
            ASSERT_EQ(edit.UInt(IPCKEY_ID_COUNT), 3u);
            for (uint32_t i = 0; i < 3; ++i)
                EXPECT_EQ(edit.UInt(12032 + i), 70 + i);
        }
        {
            RssFixture f(version);
            EXPECT_TRUE(f.commands->Run(ID_RSS_DELETE));
            ASSERT_EQ(f.Commands(), (Commands{IPCCMD_DEL_RSS_FEED, IPCCMD_REFRESH_SERVER}));
            EXPECT_EQ(f.Requests()[0].Text(IPCKEY_FEED_URL), "http://feeds.example/0.rss");
            EXPECT_EQ(f.Requests()[0].Text(IPCKEY_FEED_TITLE), "News");
            ASSERT_FALSE(f.dialogs.shown.empty()) << "deleting asks first";
        }
        {
            RssFixture f(version);
            EXPECT_TRUE(f.commands->Run(ID_RSS_MANAGER));
            EXPECT_EQ(f.Commands(), (Commands{IPCCMD_QUERY_RSS_MANAGER}));
            ASSERT_EQ(f.rss.managerShown, 1);
            // The manager applies its changes through the commands that opened it.
            EXPECT_EQ(f.rss.managerRequests, f.commands.get());
            EXPECT_EQ(f.rss.managerFeeds[0], "News - http://feeds.example/0.rss");
            EXPECT_EQ(f.rss.managerFeeds[1], "Linux - http://feeds.example/1.rss");
        }
    }
}

TEST(RssCommands, ItemsSelectedInTheListAreDownloadedInOrderAndOtherCommandsAreNotTheirs)
{
    for (const char* version : {"2.0", "3.0"}) {
        SCOPED_TRACE(version);
        RssFixture f(version);
        f.rss.selectedItems = {{"b", "http://feeds.example/b.torrent", 71},
                               {"a", "http://feeds.example/a.torrent", 70}};
        EXPECT_TRUE(f.commands->Run(IDC_TB_DOWNLOAD));
        EXPECT_EQ(f.Commands(),
                  (Commands{IPCCMD_DOWN_FEED, IPCCMD_DOWN_FEED, IPCCMD_REFRESH_SERVER}));
        ASSERT_EQ(f.Requests().size(), 3u);
        EXPECT_EQ(f.Requests()[0].Text(IPCKEY_ENCLOSURE), "http://feeds.example/b.torrent");
        EXPECT_EQ(f.Requests()[1].Text(IPCKEY_ENCLOSURE), "http://feeds.example/a.torrent");
        EXPECT_EQ(f.Requests()[1].UInt(IPCKEY_FEED_ID), 70u);

        // Nothing selected: nothing is sent, the user is told.
        RssFixture none(version);
        EXPECT_TRUE(none.commands->Run(ID_FEED_DOWNLOAD));
        EXPECT_TRUE(none.Requests().empty());
        EXPECT_FALSE(none.dialogs.shown.empty());

        // The ids of other handlers' rows and of no row are not these commands'.
        for (int id : {int(ID_TASK_PAUSE), int(ID_NAS_ADD), 0, 12345})
            EXPECT_FALSE(none.commands->Run(id)) << id;
        EXPECT_TRUE(none.Requests().empty());
    }
}

// The tree's items over the frame's own NAS copy, without lists to refresh.
class NoListsHost final : public ISvrTreeHost {
public:
    void SwitchListFrame(int, int) override {}
    void CategorySelected(int, int) override {}
    IJobListView* GetJobList(ListFrameKind) override { return nullptr; }
};

struct FixtureTree {
    explicit FixtureTree(RssFixture& f) : tree(f.core->GetTreeModel(), host)
    {
        tree.Create();
        tree.Rebuild();
    }
    // The user selects the item of the first NAS's RSS group that shows `text`.
    bool SelectFeedItem(const wxString& text)
    {
        for (const auto& item : tree.GetRoot()->FirstChild()->children.at(1)->children)
            if (item->strText == text) {
                tree.OnSelectionChanged(item.get());
                return true;
            }
        return false;
    }
    NoListsHost host;
    CSvrTreeController tree;
};

TEST(RssCommands, TheFeedOfTheSelectedTreeItemIsTheOneChanged)
{
    // "News (old)"'s item reads "News (old) (0)", which once named the feed "News".
    using Command = void (CRssCommands::*)();
    const std::pair<Command, uint32_t> commands[] = {
        {&CRssCommands::UpdateFeed, IPCCMD_UPDATE_RSS_FEED},
        {&CRssCommands::EditFeed, IPCCMD_EDIT_RSS_FEED},
        {&CRssCommands::DeleteFeed, IPCCMD_DEL_RSS_FEED},
    };
    for (auto [command, sent] : commands) {
        SCOPED_TRACE(sent);
        RssFixture f("3.0");
        SetRecordText(f.server->m_TaskInfoArray.GetRSSUserTitle(1)->User_Title, "News (old)");
        FixtureTree tree(f);
        ASSERT_TRUE(tree.SelectFeedItem("News (old) (0)"));

        ((*f.commands).*command)();
        ASSERT_EQ(f.Commands(), (Commands{sent, IPCCMD_REFRESH_SERVER}));
        if (sent == IPCCMD_EDIT_RSS_FEED) {
            EXPECT_EQ(f.rss.editedUrl, "http://feeds.example/1.rss");
            EXPECT_EQ(f.rss.editedLabel, "News (old)");
        } else {
            EXPECT_EQ(f.Requests()[0].Text(IPCKEY_FEED_URL), "http://feeds.example/1.rss");
            EXPECT_EQ(f.Requests()[0].Text(IPCKEY_FEED_TITLE), "News (old)");
        }
    }

    // With no feed "News" the command once did nothing at all.
    RssFixture f("2.0");
    SetRecordText(f.server->m_TaskInfoArray.GetRSSUserTitle(0)->User_Title, "A (b)");
    FixtureTree tree(f);
    ASSERT_TRUE(tree.SelectFeedItem("A (b) (3)"));
    f.commands->DeleteFeed();
    ASSERT_EQ(f.Commands(), (Commands{IPCCMD_DEL_RSS_FEED, IPCCMD_REFRESH_SERVER}));
    EXPECT_EQ(f.Requests()[0].Text(IPCKEY_FEED_TITLE), "A (b)");
}

TEST(RssCommands, NothingIsSentForOlderGenerationsACancelOrAnAnswerOfNo)
{
    {
        RssFixture f("1.0");
        f.commands->AddFeed();
        f.commands->Manager();
        EXPECT_EQ(f.rss.addShown, 0);
        EXPECT_EQ(f.rss.managerShown, 0);
        EXPECT_TRUE(f.Requests().empty());
    }
    {
        RssFixture f("3.0");
        f.rss.answerOk = false;
        f.commands->AddFeed();
        f.commands->EditFeed();
        f.dialogs.boxAnswer = kDialogCancel;
        f.commands->DeleteFeed();
        EXPECT_TRUE(f.Requests().empty());
    }
    {
        // "All Feeds" names no feed: nothing to update, rename or delete.
        RssFixture f("2.0");
        f.Select(std::nullopt);
        f.commands->UpdateFeed();
        f.commands->EditFeed();
        f.commands->DeleteFeed();
        EXPECT_TRUE(f.Requests().empty());
    }
}

TEST(RssCommands, AFeedLabelIsCheckedAgainstTheOthersAsTheNasGroupsFeeds)
{
    // The NAS tells feeds apart by their whole label, letter case included.
    RssFixture f("3.0");
    const CTaskInfoArray& tasks = f.server->m_TaskInfoArray;
    EXPECT_FALSE(CRssCommands::IsFeedNameUnique("News", f.server, nullptr));
    EXPECT_TRUE(CRssCommands::IsFeedNameUnique("news", f.server, nullptr));
    EXPECT_TRUE(CRssCommands::IsFeedNameUnique("News ", f.server, nullptr));
    EXPECT_TRUE(CRssCommands::IsFeedNameUnique("News", f.server, tasks.GetRSSUserTitle(0)));
    EXPECT_FALSE(CRssCommands::IsFeedNameUnique("", f.server, nullptr));
    EXPECT_FALSE(CRssCommands::IsFeedNameUnique("Other", nullptr, nullptr));

    // A taken label is refused with a message while the dialog is still open, and sends
    // nothing.
    f.rss.addLabels = {"Linux"};
    f.commands->AddFeed();
    f.rss.newLabels = {"Linux"};
    f.commands->EditFeed();
    EXPECT_TRUE(f.Requests().empty());
    EXPECT_EQ(f.dialogs.shown.size(), 2u);
    EXPECT_EQ(f.rss.refusedInDialog, 2);
    // A feed keeps its own label.
    f.rss.newLabels = {"News"};
    f.commands->EditFeed();
    EXPECT_EQ(f.Commands(), (Commands{IPCCMD_EDIT_RSS_FEED, IPCCMD_REFRESH_SERVER}));
}

// The link typed with a taken label is not lost: the user corrects the label in the same dialog
// and the feed is added with both.
TEST(RssCommands, ATakenLabelKeepsTheTypedLinkForTheCorrectedOne)
{
    RssFixture f("2.0");
    f.rss.addUrl = "http://feeds.example/typed.rss";
    f.rss.addLabels = {"Linux", "Fresh"};
    f.commands->AddFeed();
    EXPECT_EQ(f.rss.addShown, 1);
    EXPECT_EQ(f.rss.refusedInDialog, 1);
    EXPECT_EQ(f.dialogs.shown.size(), 1u);
    ASSERT_EQ(f.Commands(), (Commands{IPCCMD_ADD_RSS_FEED, IPCCMD_REFRESH_SERVER}));
    EXPECT_EQ(f.Requests()[0].Text(IPCKEY_FEED_URL), "http://feeds.example/typed.rss");
    EXPECT_EQ(f.Requests()[0].Text(IPCKEY_FEED_TITLE), "Fresh");
}

RSS_Job_Info Filter(int state, uint32_t id, const wxString& name)
{
    RSS_Job_Info f;
    f.strHost = "10.0.0.2";
    f.nPort = 8080;
    f.nState = state;
    f.nId = id;
    f.strName = name;
    f.strFilter = "keyword of " + name;
    f.strExclusion = "cam";
    f.strFeedUrl = "http://feeds.example/0.rss";
    f.nQuality = 14;
    f.nInterval = 24;
    f.nEpisodeSwitch = 1;
    f.strEpisode = "1x12-14";
    return f;
}

TEST(RssFilterRequests, EachChangedFilterSendsItsRequestInOrderThenTheReload)
{
    for (const char* version : {"2.0", "3.0"}) {
        SCOPED_TRACE(version);
        RssFixture f(version);
        RssFiltersRequest request;
        request.strHost = "10.0.0.2";
        request.nPort = 8080;
        // A keyword longer than any edit allows still reaches the server whole: the server cuts
        // it to its record field, not the GUI on the way.
        RSS_Job_Info added = Filter(RSS_FILTER_ADDED, 0xFFFFFFFFu, "Added");
        added.strFilter = wxString(300, 'k') + wxString::FromUTF8("\xF0\x9F\x93\xBA");
        request.changed = {
            added, Filter(RSS_FILTER_DELETED, 5, "Gone"), Filter(RSS_FILTER_RENAMED, 6, "Renamed"),
            Filter(RSS_FILTER_CHANGED, 7, "Changed"), Filter(RSS_FILTER_UNCHANGED, 8, "Same")};
        request.nReload = 1;
        wxArrayString reloadedFeeds;
        CServer* reloadedFrom = nullptr;
        request.onReloaded = [&](const wxArrayString& feeds, CServer* server,
                                 const std::vector<RSS_Job_Info>&) {
            reloadedFeeds = feeds;
            reloadedFrom = server;
        };
        EXPECT_EQ(ApplyFiltersNow(*f.core, request, f.loop).nResult, 0u);
        // A 3.0 NAS takes a new name only with the filter's settings (the server has no
        // rename alone for it); a 2.0 NAS gets the rename alone.
        const bool v3 = std::string(version) == "3.0";
        ASSERT_EQ(f.Commands(),
                  (Commands{IPCCMD_ADD_RSS_FILTER, IPCCMD_DEL_RSS_FILTER,
                            v3 ? IPCCMD_UPDATE_RSS_FILTER_SETTINGS : IPCCMD_UPDATE_RSS_FILTER_NAME,
                            IPCCMD_UPDATE_RSS_FILTER_SETTINGS, IPCCMD_QUERY_RSS_MANAGER}));
        const std::vector<SentRequest> sent = f.Requests();
        EXPECT_EQ(sent[0].Text(IPCKEY_FILTER_NAME), "Added");
        EXPECT_EQ(sent[0].Text(IPCKEY_KEYWORD), added.strFilter);
        EXPECT_EQ(sent[0].Text(IPCKEY_EXCLUSION), "cam");
        EXPECT_EQ(sent[0].Text(IPCKEY_FEED_URL), "http://feeds.example/0.rss");
        EXPECT_EQ(sent[0].UInt(IPCKEY_QUALITY), 14u);
        EXPECT_EQ(sent[0].UInt(IPCKEY_INTERVAL), 24u);
        EXPECT_EQ(sent[0].UInt(IPCKEY_ENABLE_EPISODE), 1u);
        EXPECT_EQ(sent[0].Text(IPCKEY_EPISODE), "1x12-14");
        EXPECT_FALSE(sent[0].Has(IPCKEY_FILTER_ID));
        EXPECT_EQ(sent[1].UInt(IPCKEY_FILTER_ID), 5u);
        EXPECT_EQ(sent[2].UInt(IPCKEY_FILTER_ID), 6u);
        EXPECT_EQ(sent[2].Text(IPCKEY_FILTER_NAME), "Renamed");
        EXPECT_EQ(sent[2].Has(IPCKEY_KEYWORD), v3);
        if (v3) {
            EXPECT_EQ(sent[2].Text(IPCKEY_KEYWORD), "keyword of Renamed");
            EXPECT_EQ(sent[2].Text(IPCKEY_FEED_URL), "http://feeds.example/0.rss");
            EXPECT_EQ(sent[2].UInt(IPCKEY_INTERVAL), 24u);
            EXPECT_EQ(sent[2].Text(IPCKEY_EPISODE), "1x12-14");
        }
        EXPECT_EQ(sent[3].UInt(IPCKEY_FILTER_ID), 7u);
        EXPECT_EQ(sent[3].Text(IPCKEY_FILTER_NAME), "Changed");
        EXPECT_EQ(sent[3].Text(IPCKEY_KEYWORD), "keyword of Changed");
        EXPECT_EQ(sent[3].UInt(IPCKEY_QUALITY), 14u);
        EXPECT_EQ(f.dialogs.waitEnds.size(), 1u) << "one wait for the whole run";
        EXPECT_EQ(reloadedFrom, f.server);
        ASSERT_EQ(reloadedFeeds.size(), 2u);
        EXPECT_EQ(reloadedFeeds[0], "News - http://feeds.example/0.rss");
        EXPECT_FALSE(f.core->IsBusy());
    }
}

TEST(RssFilterRequests, OkSendsItsChangesAtOnceWithoutAReload)
{
    RssFixture f("2.0");
    RssFiltersRequest request;
    request.strHost = "10.0.0.2";
    request.nPort = 8080;
    request.changed = {Filter(RSS_FILTER_DELETED, 5, "Gone")};
    bool reloaded = false;
    request.onReloaded = [&](const wxArrayString&, CServer*, const std::vector<RSS_Job_Info>&) {
        reloaded = true;
    };
    EXPECT_EQ(ApplyFiltersNow(*f.core, request, f.loop).nResult, 0u);
    EXPECT_EQ(f.Commands(), (Commands{IPCCMD_DEL_RSS_FILTER}));
    EXPECT_FALSE(reloaded);

    // Nothing changed, nothing sent, no wait.
    RssFiltersRequest none;
    none.strHost = "10.0.0.2";
    none.nPort = 8080;
    f.link.sent.clear();
    const size_t waits = f.dialogs.waitEnds.size();
    EXPECT_EQ(ApplyFiltersNow(*f.core, none, f.loop).nResult, 0u);
    EXPECT_TRUE(f.Requests().empty());
    EXPECT_EQ(f.dialogs.waitEnds.size(), waits);
}

TEST(RssFilterRequests, AChangeTheNasRefusesIsNamedAndKeptWhileTheRestIsReadBack)
{
    for (const int reload : {0, 1}) {
        SCOPED_TRACE(reload ? "Apply" : "OK");
        RssFixture f("2.0");
        // The NAS refuses the new filter and the changed one; it takes the deletion.
        f.link.onRequest = [&f](const SentRequest& r) {
            if (r.command == IPCCMD_QUERY_SERVER || r.command == IPCCMD_QUERY_TREVLO_UPDATE)
                return;
            const bool refused = r.command == IPCCMD_ADD_RSS_FILTER ||
                                 r.command == IPCCMD_UPDATE_RSS_FILTER_SETTINGS;
            f.link.ReplyResult(r.command,
                               refused ? uint32_t(IPCRESULT_OPERATION_FAILED) : uint32_t(0));
        };
        RssFiltersRequest request;
        request.strHost = "10.0.0.2";
        request.nPort = 8080;
        request.changed = {Filter(RSS_FILTER_ADDED, 0xFFFFFFFFu, "Fresh"),
                           Filter(RSS_FILTER_DELETED, 5, "Gone"),
                           Filter(RSS_FILTER_CHANGED, 7, "Changed")};
        request.nReload = reload;
        std::vector<wxString> keptOnReload;
        int reloads = 0;
        request.onReloaded = [&](const wxArrayString&, CServer* server,
                                 const std::vector<RSS_Job_Info>& failed) {
            ++reloads;
            EXPECT_EQ(server, f.server);
            for (const RSS_Job_Info& kept : failed)
                keptOnReload.push_back(kept.strName);
        };
        const RssFiltersOutcome outcome = ApplyFiltersNow(*f.core, request, f.loop);
        EXPECT_FALSE(outcome.Saved());
        EXPECT_EQ(outcome.nResult, uint32_t(IPCRESULT_OPERATION_FAILED));
        std::vector<wxString> failed;
        for (const RSS_Job_Info& row : outcome.failed)
            failed.push_back(row.strName);
        EXPECT_EQ(failed, (std::vector<wxString>{"Fresh", "Changed"}));
        // Even after OK the filters are read back, so the manager can stay open on them.
        EXPECT_EQ(f.Commands(),
                  (Commands{IPCCMD_ADD_RSS_FILTER, IPCCMD_DEL_RSS_FILTER,
                            IPCCMD_UPDATE_RSS_FILTER_SETTINGS, IPCCMD_QUERY_RSS_MANAGER}));
        EXPECT_EQ(reloads, 1);
        EXPECT_EQ(keptOnReload, failed);
        EXPECT_EQ(CRssFilterManager::FailureText(outcome.failed),
                  "The changes to the RSS filters Fresh, Changed could not be saved.");
        EXPECT_FALSE(f.core->IsBusy());
    }
}

} // namespace
