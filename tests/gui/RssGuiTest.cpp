// RSS feeds and download filters through the real window, on a NAS of each generation that
// follows feeds (2.0 and 3.0): a feed added in the dialog reaches the NAS and shows in the RSS
// category with its items, an item downloaded becomes a task, and the filters changed in the
// RSS download manager are stored on the NAS and shown again when the manager reopens, once:
// a filter the lost background program may have added is not sent again.
#include "tests/gui/RssGuiFixture.h"

#include "Common/IpcCommands.h"
#include "tests/support/AnotherClient.h"
#include "tests/support/Catalogues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

namespace {

TEST_P(RssGui, AFeedAddedShowsWithItsItemsAndAnItemDownloadedBecomesATask)
{
    ASSERT_NO_FATAL_FAILURE(TreeMenu("RSS", "Add RSS feed"));
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", kAddFeed), 30000)) << driver->Dump();
    driver->Screenshot(std::string("rss_add_feed_") + Name() + ".png");
    // A URL longer than a feed URL may be is kept whole and said, and OK waits.
    const std::string tooLong = "http://feeds.example/" + std::string(300, 'a');
    ASSERT_TRUE(driver->TypeAfterLabel("Feed URL:", tooLong, kAddFeed)) << driver->Error();
    ASSERT_TRUE(driver->TypeAfterLabel("Label:", "Shows", kAddFeed)) << driver->Error();
    AtspiNode typed;
    ASSERT_TRUE(driver->EntryAfterLabel("Feed URL:", typed, kAddFeed)) << driver->Error();
    EXPECT_EQ(typed.text, tooLong);
    EXPECT_TRUE(driver->WaitFor(
        AtspiQuery("label", "The feed URL has 321 characters; a feed URL may have at most 128.",
                   kAddFeed),
        60000))
        << driver->Dump();
    EXPECT_FALSE(driver->Exists(AtspiQuery("push button", "OK", kAddFeed).Enabled()))
        << driver->Dump();
    driver->Screenshot(std::string("rss_add_feed_too_long_") + Name() + ".png");
    ASSERT_TRUE(driver->TypeAfterLabel("Feed URL:", kNewFeedUrl, kAddFeed)) << driver->Error();
    ASSERT_TRUE(driver->TypeAfterLabel("Label:", "Shows", kAddFeed)) << driver->Error();
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kAddFeed))) << driver->Error();
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", kAddFeed), 30000)) << driver->Dump();

    EXPECT_TRUE(WaitFor([&] {
        for (const NasFeed& f : Feeds())
            if (f.url == kNewFeedUrl && f.title == "Shows")
                return true;
        return false;
    })) << "the feed never reached the NAS";

    // The RSS category shows the feed with its two items.
    SelectInTree("Shows (2)");
    AtspiTable table;
    ASSERT_TRUE(WaitFor(
        [&] {
            AtspiTable read;
            if (!driver->ReadTable(AtspiQuery(kTasks).OnScreen(), read))
                return false;
            table = read;
            return read.rows.size() == 2;
        },
        trevlo::test::kExpectedWithin))
        << driver->Error() << "\n"
        << driver->Dump();
    driver->Screenshot(std::string("rss_feed_items_") + Name() + ".png");
    std::vector<std::string> titles;
    for (const auto& row : table.rows)
        titles.push_back(row.empty() ? "" : row[0]);
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Episode 1", "Episode 2"}));

    // "Download" on an item: the NAS gets a task for the item's link.
    ASSERT_TRUE(driver->SelectRow(AtspiQuery(kTasks).OnScreen(), "Episode 2")) << driver->Error();
    ASSERT_TRUE(WaitFor([&] {
        return driver->MouseClick(AtspiQuery("table cell", "Episode 2").OnScreen(), true) &&
               driver->WaitFor(AtspiQuery("menu item", "Download").OnScreen(), 3000);
    })) << driver->Error()
        << "\n"
        << driver->Dump();
    ASSERT_TRUE(driver->Click(AtspiQuery("menu item", "Download").OnScreen())) << driver->Error();
    EXPECT_TRUE(WaitFor([&] {
        const auto links = TaskLinks();
        return std::find_if(links.begin(), links.end(), [](const std::string& l) {
                   return l.find("ep2.torrent") != std::string::npos;
               }) != links.end();
    })) << "the item never became a task";
    EXPECT_EQ(gui.Stop(), 0);
}

TEST_P(RssGui, FiltersAddedAndRenamedAreStoredAndShownAgainAndADeletedOneGoes)
{
    ASSERT_NO_FATAL_FAILURE(OpenManager());
    driver->Screenshot(std::string("rss_manager_") + Name() + ".png");
    EXPECT_EQ(ManagerRows(), (std::vector<std::string>{"Old Filter"}));

    ASSERT_NO_FATAL_FAILURE(AddFilterAfterOldFilter("Tv 1"));
    // Texts with the characters of a query and beyond ASCII reach the NAS as typed.
    ASSERT_TRUE(driver->TypeAfterLabel("Keyword:", kKeyword, kManager)) << driver->Error();
    ASSERT_TRUE(driver->TypeAfterLabel("Doesn't contain:", "beta&rc=1", kManager))
        << driver->Error();
    ASSERT_TRUE(driver->ChooseAfterLabel("Quality:", "720p", kManager)) << driver->Error();
    ASSERT_TRUE(driver->ChooseAfterLabel("Check update every:", "1 day", kManager))
        << driver->Error();
    driver->Screenshot(std::string("rss_manager_new_filter_") + Name() + ".png");

    // The NAS's own filter renamed by a double click on its name.
    ASSERT_TRUE(driver->DoubleClick(AtspiQuery("table cell", "Old Filter", kManager)))
        << driver->Error();
    ASSERT_NO_FATAL_FAILURE(TypeKeys("Old"));
    EXPECT_TRUE(WaitFor(
        [&] {
            return ManagerRows() == std::vector<std::string>{"Old", "Tv 1"};
        },
        trevlo::test::kExpectedWithin))
        << driver->Dump();
    driver->Screenshot(std::string("rss_manager_renamed_") + Name() + ".png");
    // Apply sends them and reloads the list from the NAS; OK then has nothing left to send.
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "Apply", kManager))) << driver->Error();
    ASSERT_TRUE(WaitFor([&] { return Filters().size() == 2; }))
        << "the new filter never reached the NAS";
    AtspiNode apply;
    EXPECT_TRUE(WaitFor(
        [&] {
            return driver->WaitFor(AtspiQuery("push button", "Apply", kManager), 1000, &apply) &&
                   !apply.Enabled();
        },
        trevlo::test::kExpectedWithin));
    // The reloaded list shows the NAS's records: the new filter has the NAS's check date now.
    EXPECT_TRUE(WaitFor(
        [&] {
            AtspiTable table;
            return driver->ReadTable(AtspiQuery("table", "", kManager), table) &&
                   table.rows.size() == 2 && table.rows[0][0] == "Old" &&
                   table.rows[1][0] == "Tv 1" && table.rows[1].size() > 1 &&
                   table.rows[1][1] != "--";
        },
        trevlo::test::kExpectedWithin))
        << driver->Dump();
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kManager))) << driver->Error();
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", kManager), 30000)) << driver->Dump();
    EXPECT_TRUE(WaitFor([&] { return Filters()[0].name == "Old"; }))
        << "the NAS's filter kept its name " << Filters()[0].name;
    const NasFilter renamed = Filters()[0];
    EXPECT_EQ(renamed.filter, "old") << "a rename changes nothing else";
    EXPECT_EQ(renamed.interval, "24");
    const NasFilter added = Filters()[1];
    EXPECT_EQ(added.name, "Tv 1");
    EXPECT_EQ(added.filter, kKeyword);
    EXPECT_EQ(added.exclusion, "beta&rc=1");
    EXPECT_EQ(added.urlApplied, kOldFeedUrl);
    EXPECT_EQ(added.quality, "14");
    EXPECT_EQ(added.interval, "24");

    // Opened again, the manager shows both with their settings; then the old one is deleted.
    ASSERT_NO_FATAL_FAILURE(OpenManager());
    EXPECT_EQ(ManagerRows(), (std::vector<std::string>{"Old", "Tv 1"}));
    EXPECT_NO_FATAL_FAILURE(SelectedFilterShowsKeyword("Tv 1", kKeyword));
    ASSERT_TRUE(driver->SelectRow(AtspiQuery("table", "", kManager), "Old")) << driver->Error();
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "Delete", kManager))) << driver->Error();
    EXPECT_EQ(ManagerRows(), (std::vector<std::string>{"Tv 1"}));
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kManager))) << driver->Error();
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", kManager), 30000)) << driver->Dump();
    EXPECT_TRUE(WaitFor([&] {
        const auto filters = Filters();
        return filters.size() == 1 && filters[0].name == "Tv 1";
    })) << "the deleted filter is still on the NAS";

    ASSERT_NO_FATAL_FAILURE(OpenManager());
    EXPECT_EQ(ManagerRows(), (std::vector<std::string>{"Tv 1"}));
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "Cancel", kManager))) << driver->Error();
    EXPECT_EQ(gui.Stop(), 0);
}

// Without a filter, what is typed would be kept nowhere: the fields and Delete take no input
// until one is added, and the keyword then typed key by key is the new filter's.
TEST_P(RssGui, WithoutAFilterTheFieldsWaitForOneAndWhatIsTypedIntoItIsStored)
{
    {
        auto lock = nas.LockState();
        if (V3())
            nas.State<Protocol30Service>().jobs.clear();
        else
            nas.State<LegacyRssAndFolders>().jobs.clear();
    }
    ASSERT_NO_FATAL_FAILURE(OpenManager());
    EXPECT_TRUE(ManagerRows().empty());
    driver->Screenshot(std::string("rss_manager_no_filter_") + Name() + ".png");
    for (const char* label : {"Keyword:", "Doesn't contain:", "Feed:", "Check update every:"}) {
        AtspiNode field;
        ASSERT_TRUE(driver->EntryAfterLabel(label, field, kManager)) << driver->Error();
        EXPECT_FALSE(field.Enabled()) << label;
    }
    AtspiNode button;
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "Delete", kManager), 60000, &button));
    EXPECT_FALSE(button.Enabled());

    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "Add", kManager))) << driver->Error();
    ASSERT_TRUE(WaitFor([&] { return ManagerRows().size() == 1; }, trevlo::test::kExpectedWithin))
        << driver->Dump();
    ASSERT_NO_FATAL_FAILURE(TypeKeys("Tv 1"));
    ASSERT_TRUE(WaitFor([&] { return ManagerRows() == std::vector<std::string>{"Tv 1"}; },
                        trevlo::test::kExpectedWithin))
        << driver->Dump();
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("push button", "Delete", kManager).Enabled(), 60000))
        << driver->Dump();
    ASSERT_TRUE(driver->FocusAfterLabel("Keyword:", kManager)) << driver->Error();
    ASSERT_TRUE(driver->Keys("linux")) << driver->Error();
    AtspiNode keyword;
    EXPECT_TRUE(WaitFor(
        [&] {
            return driver->EntryAfterLabel("Keyword:", keyword, kManager) &&
                   keyword.text == "linux";
        },
        trevlo::test::kExpectedWithin))
        << keyword.text;
    driver->Screenshot(std::string("rss_manager_first_filter_") + Name() + ".png");
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kManager))) << driver->Error();
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", kManager), 30000)) << driver->Dump();
    EXPECT_TRUE(WaitFor([&] {
        const auto filters = Filters();
        return filters.size() == 1 && filters[0].name == "Tv 1" && filters[0].filter == "linux";
    })) << "the NAS holds "
        << Filters().size() << " filters";
    EXPECT_EQ(gui.Stop(), 0);
}

TEST_P(RssGui, AFilterTheNasRefusesIsNamedAndTheManagerStaysOpenWithIt)
{
    ASSERT_NO_FATAL_FAILURE(RefuseNewFilters());
    ASSERT_NO_FATAL_FAILURE(OpenManager());
    ASSERT_NO_FATAL_FAILURE(AddFilterAfterOldFilter("Tv 1"));
    ASSERT_TRUE(driver->TypeAfterLabel("Keyword:", "linux", kManager)) << driver->Error();

    // OK: the NAS refuses the filter; the user is told which, and the manager keeps it. With
    // the pointer: the button's accessible action would wait for the box's end.
    ASSERT_TRUE(driver->MouseClick(AtspiQuery("push button", "OK", kManager))) << driver->Error();
    AtspiNode told;
    ASSERT_TRUE(driver->WaitFor(
        AtspiQuery("label", "The changes to the RSS filter Tv 1 could not be saved."), 30000,
        &told))
        << driver->Dump();
    driver->Screenshot(std::string("rss_manager_refused_") + Name() + ".png");
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", told.window))) << driver->Error();
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("label", told.name), 60000)) << driver->Dump();
    EXPECT_TRUE(driver->Exists(AtspiQuery("window", kManager))) << driver->Dump();
    EXPECT_EQ(ManagerRows(), (std::vector<std::string>{"Old Filter", "Tv 1"}));
    EXPECT_NO_FATAL_FAILURE(SelectedFilterShowsKeyword("Tv 1", "linux"));
    EXPECT_EQ(Filters().size(), 1u);
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "Cancel", kManager))) << driver->Error();
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", kManager), 30000)) << driver->Dump();
    EXPECT_EQ(gui.Stop(), 0);
}

TEST_P(RssGui, ATakenLabelIsRefusedAndAFeedRenamedAndDeletedChangesOnTheNas)
{
    // The NAS tells feeds apart by their labels: a second "News" is refused before it is sent.
    ASSERT_NO_FATAL_FAILURE(TreeMenu("News (1)", "Add RSS feed"));
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", kAddFeed), 30000)) << driver->Dump();
    ASSERT_TRUE(driver->TypeAfterLabel("Feed URL:", kNewFeedUrl, kAddFeed)) << driver->Error();
    ASSERT_TRUE(driver->TypeAfterLabel("Label:", "News", kAddFeed)) << driver->Error();
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kAddFeed))) << driver->Error();
    AtspiNode refusal;
    ASSERT_TRUE(
        driver->WaitFor(AtspiQuery("label", "The entry has already existed."), 30000, &refusal))
        << driver->Dump();
    driver->Screenshot(std::string("rss_taken_label_") + Name() + ".png");
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", refusal.window))) << driver->Error();
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("label", "The entry has already existed."), 60000));
    EXPECT_EQ(Feeds().size(), 1u);
    // The dialog stays with both fields as typed, for the label to be corrected; Enter in the
    // label field then presses OK.
    ASSERT_TRUE(driver->Exists(AtspiQuery("window", kAddFeed))) << "the typed link was dropped";
    AtspiNode typed;
    ASSERT_TRUE(driver->EntryAfterLabel("Feed URL:", typed, kAddFeed)) << driver->Error();
    EXPECT_EQ(typed.text, kNewFeedUrl);
    ASSERT_TRUE(driver->EntryAfterLabel("Label:", typed, kAddFeed)) << driver->Error();
    EXPECT_EQ(typed.text, "News");
    ASSERT_TRUE(driver->TypeAfterLabel("Label:", "Shows", kAddFeed)) << driver->Error();
    ASSERT_TRUE(driver->FocusAfterLabel("Label:", kAddFeed)) << driver->Error();
    ASSERT_TRUE(driver->Key("Return")) << driver->Error();
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", kAddFeed), 30000)) << driver->Dump();
    EXPECT_TRUE(WaitFor([&] {
        const auto feeds = Feeds();
        return std::any_of(feeds.begin(), feeds.end(), [](const NasFeed& f) {
            return f.url == kNewFeedUrl && f.title == "Shows";
        });
    })) << "the corrected feed never reached the NAS";

    // Renamed: the dialog shows the link it cannot change, and the NAS takes the new label.
    ASSERT_NO_FATAL_FAILURE(TreeMenu("News (1)", "Edit RSS feed"));
    const char kEdit[] = "Edit RSS Feed";
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", kEdit), 30000)) << driver->Dump();
    AtspiNode url;
    ASSERT_TRUE(driver->EntryAfterLabel("Feed URL:", url, kEdit)) << driver->Error();
    EXPECT_EQ(url.text, kOldFeedUrl);
    EXPECT_FALSE(url.Enabled());
    ASSERT_TRUE(driver->TypeAfterLabel("Label:", "World", kEdit)) << driver->Error();
    driver->Screenshot(std::string("rss_edit_feed_") + Name() + ".png");
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kEdit))) << driver->Error();
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", kEdit), 30000)) << driver->Dump();
    EXPECT_TRUE(WaitFor([&] {
        const auto feeds = Feeds();
        return std::any_of(feeds.begin(), feeds.end(), [](const NasFeed& f) {
            return f.url == kOldFeedUrl && f.title == "World";
        });
    })) << "the new label never reached the NAS";

    // Deleted after the question: gone from the NAS and from the tree.
    ASSERT_NO_FATAL_FAILURE(TreeMenu("World (1)", "Delete RSS feed"));
    AtspiNode question;
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("label", "Are you sure you want to delete this feed?"),
                                30000, &question))
        << driver->Dump();
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", question.window))) << driver->Error();
    EXPECT_TRUE(WaitFor([&] {
        const auto feeds = Feeds();
        return feeds.size() == 1 && feeds[0].url == kNewFeedUrl;
    })) << "the feed is still on the NAS";
    EXPECT_TRUE(driver->WaitGone(AtspiQuery("table cell", "World").Containing(), 30000))
        << driver->Dump();
    EXPECT_EQ(gui.Stop(), 0);
}

// The feed asked about is the one deleted: when another client deletes it while "Are you sure"
// is up, the tree selects the next feed, and OK says the chosen one is gone instead of deleting
// that one.
TEST_P(RssGui, DeleteAsksAboutTheChosenFeedAndSaysSoWhenItLeftMeanwhile)
{
    const char kPodcasts[] = "http://feeds.example/podcasts.rss";
    const char kLinux[] = "http://feeds.example/linux.rss";
    {
        auto lock = nas.LockState();
        if (V3()) {
            auto& feeds = nas.State<Protocol30Service>().feeds;
            feeds.push_back({8, "Podcasts", kPodcasts, "", {{91, "Talk", "http://t/1", false}}});
            feeds.push_back({9, "Linux", kLinux, "", {{92, "Kernel", "http://t/2", false}}});
        } else {
            auto& feeds = nas.State<LegacyRssAndFolders>().feeds;
            feeds.push_back({"Podcasts", kPodcasts, "", "91", "Talk", "http://t/1", "0"});
            feeds.push_back({"Linux", kLinux, "", "92", "Kernel", "http://t/2", "0"});
        }
    }
    // The server reads them at once.
    ASSERT_EQ(trevlo::test::AsAnotherClient(serverPort, nas.Port(), IPCCMD_REFRESH_SERVER, {}), 0u);
    ASSERT_NO_FATAL_FAILURE(TreeMenu("Podcasts (1)", "Delete RSS feed"));
    AtspiNode question;
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("label", "Are you sure you want to delete this feed?"),
                                60000, &question))
        << driver->Dump();
    ASSERT_EQ(
        trevlo::test::AsAnotherClient(serverPort, nas.Port(), IPCCMD_DEL_RSS_FEED,
                                      {trevlo::test::TestArg::S(IPCKEY_FEED_URL, kPodcasts),
                                       trevlo::test::TestArg::S(IPCKEY_FEED_TITLE, "Podcasts")}),
        0u);
    // The tree has lost the feed (and selected the next one) under the box.
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("table cell", "Podcasts").Containing(), 90000))
        << driver->Dump();
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", question.window))) << driver->Error();
    AtspiNode gone;
    ASSERT_TRUE(driver->WaitFor(
        AtspiQuery("label", "\"Podcasts\" is no longer on the NAS").Containing(), 90000, &gone))
        << driver->Dump();
    driver->Screenshot(std::string("rss_chosen_feed_gone_") + Name() + ".png");
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", gone.window))) << driver->Error();
    std::vector<std::string> left;
    for (const NasFeed& f : Feeds())
        left.push_back(f.title);
    EXPECT_EQ(left, (std::vector<std::string>{"News", "Linux"}));
    EXPECT_TRUE(driver->Exists(AtspiQuery("table cell", "Linux").Containing())) << driver->Dump();
    EXPECT_EQ(gui.Stop(), 0);
}

// A filter whose period the list lacks shows it, and keeps it when another of its fields is
// changed; Escape closes the manager while its filter list has the keyboard.
TEST_P(RssGui, AFilterKeepsItsOwnPeriodAndEscapeClosesTheManager)
{
    {
        auto lock = nas.LockState();
        if (V3())
            nas.State<Protocol30Service>().jobs[0].intervalHours = 30;
        else
            nas.State<LegacyRssAndFolders>().jobs[0].interval = "30";
    }
    ASSERT_NO_FATAL_FAILURE(OpenManager());
    ASSERT_NO_FATAL_FAILURE(SelectedFilterShowsKeyword("Old Filter", "old"));
    AtspiNode period;
    EXPECT_TRUE(WaitFor([&] {
        return driver->EntryAfterLabel("Check update every:", period, kManager) &&
               period.name == "30 hours";
    })) << period.name;
    driver->Screenshot(std::string("rss_filter_own_period_") + Name() + ".png");
    ASSERT_TRUE(driver->TypeAfterLabel("Keyword:", "older", kManager)) << driver->Error();
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", kManager))) << driver->Error();
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("window", kManager), 30000)) << driver->Dump();
    EXPECT_TRUE(WaitFor([&] {
        const auto filters = Filters();
        return filters.size() == 1 && filters[0].filter == "older";
    })) << "the keyword never reached the NAS";
    const auto filters = Filters();
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].interval, "30");

    ASSERT_NO_FATAL_FAILURE(OpenManager());
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("table cell", "Old Filter", kManager), 30000))
        << driver->Dump();
    // A click on the row the manager opens with gives the list the keyboard, as a user does (the
    // toolkit's own click on a selected row would start editing its name, which took Escape).
    ASSERT_TRUE(driver->MouseClick(AtspiQuery("table cell", "Old Filter", kManager)))
        << driver->Error();
    ASSERT_TRUE(driver->Key("Escape")) << driver->Error();
    EXPECT_TRUE(driver->WaitGone(AtspiQuery("window", kManager), 60000))
        << "Escape in the filter list left the manager open";
    EXPECT_EQ(gui.Stop(), 0);
}

// A filter whose quality the list lacks shows none, not the quality of the filter shown before.
TEST_P(RssGui, AFilterWithAQualityTheListLacksShowsNone)
{
    {
        auto lock = nas.LockState();
        if (V3()) {
            auto& jobs = nas.State<Protocol30Service>().jobs;
            jobs[0].quality = 2;
            jobs.push_back(jobs[0]);
            jobs[1].id = 6;
            jobs[1].name = "Odd Filter";
            jobs[1].filter = "odd";
            jobs[1].quality = 99;
        } else {
            auto& jobs = nas.State<LegacyRssAndFolders>().jobs;
            jobs[0].quality = "2";
            jobs.push_back(jobs[0]);
            jobs[1].id = "6";
            jobs[1].name = "Odd Filter";
            jobs[1].filter = "odd";
            jobs[1].quality = "99";
        }
    }
    ASSERT_NO_FATAL_FAILURE(OpenManager());
    ASSERT_NO_FATAL_FAILURE(SelectedFilterShowsKeyword("Old Filter", "old"));
    AtspiNode quality;
    ASSERT_TRUE(driver->EntryAfterLabel("Quality:", quality, kManager)) << driver->Error();
    EXPECT_EQ(quality.name, "DVBrip");
    EXPECT_EQ(quality.chosen, 1);
    ASSERT_NO_FATAL_FAILURE(SelectedFilterShowsKeyword("Odd Filter", "odd"));
    EXPECT_TRUE(WaitFor(
        [&] {
            return driver->EntryAfterLabel("Quality:", quality, kManager) && quality.chosen == 0;
        },
        trevlo::test::kExpectedWithin))
        << "still shows " << quality.chosen << " item chosen: \"" << quality.name << "\"";
    driver->Screenshot(std::string("rss_filter_quality_none_") + Name() + ".png");
    EXPECT_EQ(gui.Stop(), 0);
}

// A long message wraps within a readable width, and stays one label holding the whole text: a
// screen reader reads it as the one sentence it is.
TEST_P(RssGui, ALongMessageWrapsWithinAReadableWidthAsOneLabel)
{
    const std::string text =
        "You have not specified any rules in this filter. The NAS might download all items in "
        "this RSS feed, and this would increase the system load. Do you want to contiune?";
    ASSERT_NO_FATAL_FAILURE(OpenManager());
    ASSERT_NO_FATAL_FAILURE(AddFilterAfterOldFilter("Tv 1"));
    // With the pointer: the button's accessible action would wait for the box's end.
    ASSERT_TRUE(driver->MouseClick(AtspiQuery("push button", "OK", kManager))) << driver->Error();
    AtspiNode label;
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("label", text), 30000, &label)) << driver->Dump();
    driver->Screenshot(std::string("rss_long_message_") + Name() + ".png");
    AtspiBox textBox, yesBox;
    ASSERT_TRUE(driver->Box(AtspiQuery("label", text), textBox)) << driver->Error();
    ASSERT_TRUE(driver->Box(AtspiQuery("push button", "Yes", label.window), yesBox))
        << driver->Error();
    // Half the test display's 1,280 pixels; on one line the text alone is over 1,000.
    EXPECT_LE(textBox.width, 640);
    EXPECT_LE(yesBox.x + yesBox.width - textBox.x, 640) << "the box is wider than a readable line";
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "No", label.window))) << driver->Error();
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("label", text), 60000)) << driver->Dump();
    EXPECT_TRUE(driver->Exists(AtspiQuery("window", kManager)));
    EXPECT_EQ(gui.Stop(), 0);
}

// Each dialog, walked control kind by control kind: Escape closes it whichever of its controls
// has the keyboard. (Enter pressing the default button is seen where a label is corrected.)
TEST_P(RssGui, EscapeClosesEachDialogFromAnyOfItsControls)
{
    struct Dialog {
        std::string title;
        std::function<void()> open;
    };
    const Dialog dialogs[] = {{kAddFeed, [&] { TreeMenu("RSS", "Add RSS feed"); }},
                              {kManager, [&] { OpenManager(); }}};
    for (const Dialog& dialog : dialogs) {
        for (const char* role : {"text", "combo box", "table", "check box", "push button"}) {
            SCOPED_TRACE(dialog.title + ": " + role);
            ASSERT_NO_FATAL_FAILURE(dialog.open());
            const AtspiQuery window("window", dialog.title);
            ASSERT_TRUE(driver->WaitFor(window, 30000)) << driver->Dump();
            const AtspiQuery control =
                AtspiQuery(role, "", dialog.title).Containing().OnScreen().Enabled();
            // Only a control that takes the keyboard can hand Escape on (a combo box of GTK's
            // takes it on its button, which is no node of its own).
            if (driver->Exists(control) && driver->Focus(control)) {
                ASSERT_TRUE(driver->Key("Escape")) << driver->Error();
                EXPECT_TRUE(driver->WaitGone(window, 60000)) << "Escape left it open";
            }
            if (driver->Exists(window)) {
                ASSERT_TRUE(driver->Click(AtspiQuery("push button", "Cancel", dialog.title)))
                    << driver->Error();
                ASSERT_TRUE(driver->WaitGone(window, 60000)) << driver->Dump();
            }
        }
    }
    EXPECT_EQ(gui.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Generations, RssGui, ::testing::Values("2.0", "3.0"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string("V") + info.param[0] + info.param[2];
                         });

// The manager in German: the run's texts reach their widgets whole, those beyond ASCII included.
class RssGuiGerman : public RssGui {
protected:
    RssGuiGerman() { gui.SetExtraEnvironment(de.Environment()); }

    const trevlo::test::CatalogueTexts de{"de_DE"};
};

TEST_P(RssGuiGerman, TheManagerShowsEveryFieldsGermanLabelWhole)
{
    const std::string manager = de(kManager);
    ASSERT_NO_FATAL_FAILURE(OpenManager(manager));
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("table cell", "Old Filter", manager), 30000))
        << driver->Dump();
    driver->Screenshot(std::string("rss_manager_german_") + Name() + ".png");
    for (const char* english :
         {"Keyword:", "Doesn't contain:", "Feed:", "Quality:", "Check update every:"}) {
        const std::string german = de(english);
        EXPECT_TRUE(driver->Exists(AtspiQuery("label", german, manager))) << german << "\n"
                                                                          << driver->Dump();
    }
    // No label of the manager is left blank.
    const std::vector<AtspiNode> labels =
        driver->Find(AtspiQuery("label", "", manager).Containing());
    EXPECT_FALSE(labels.empty());
    for (const AtspiNode& label : labels)
        EXPECT_FALSE(label.name.empty()) << driver->Dump();
    EXPECT_EQ(gui.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Generations, RssGuiGerman, ::testing::Values("2.0", "3.0"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string("V") + info.param[0] + info.param[2];
                         });

// The background program ends under the manager's Apply, after the NAS took the new filter: one
// box says the filter may not have been added, and it is pending no more, so Apply again once
// the window has the program back adds nothing twice. On one generation: the road is the same.
class RssGuiLostApply : public RssGui {};

TEST_P(RssGuiLostApply, AFilterThatMayHaveBeenAddedIsToldOnceAndNotAddedAgain)
{
    // Remembered, so that the copy the window starts logs in by itself.
    std::string error;
    ASSERT_TRUE(trevlo::test::RememberNasPassword(serverPort, "127.0.0.1", nas.Port(), "admin",
                                                  "secret", &error))
        << error;
    int adds = 0; // under the NAS's state lock
    const trevlo::fakenas::Handler served = nas.RouteOf("/cgi-bin/Pelnor/gmReq.cgi");
    ASSERT_TRUE(served);
    nas.Route("/cgi-bin/Pelnor/gmReq.cgi",
              [served, &adds](const trevlo::fakenas::RecordedRequest& r) {
                  trevlo::fakenas::FakeReply reply = served(r);
                  reply.held = r.Param("operation") == "addRssJob" && ++adds == 1;
                  return reply;
              });
    const auto addsAtNas = [&] {
        auto lock = nas.LockState();
        return adds;
    };
    ASSERT_NO_FATAL_FAILURE(OpenManager());
    ASSERT_NO_FATAL_FAILURE(AddFilterAfterOldFilter("Tv 1"));
    ASSERT_TRUE(driver->TypeAfterLabel("Keyword:", "linux", kManager)) << driver->Error();
    // With the pointer: the button's accessible action would wait for the box's end.
    ASSERT_TRUE(driver->MouseClick(AtspiQuery("push button", "Apply", kManager)))
        << driver->Error();
    ASSERT_TRUE(WaitFor([&] { return addsAtNas() == 1; }));
    server.Stop(SIGKILL);

    AtspiNode told;
    ASSERT_TRUE(driver->WaitFor(
        AtspiQuery("label", "may not have been carried out on the NAS NAS-3.0").Containing(), 90000,
        &told))
        << driver->Dump();
    driver->Screenshot("rss_manager_lost_apply.png");
    ASSERT_TRUE(driver->Click(AtspiQuery("push button", "OK", told.window))) << driver->Error();
    ASSERT_TRUE(driver->WaitGone(AtspiQuery("label", told.name), 90000)) << driver->Dump();
    // The window starts the program again and has the NAS back; Apply then sends nothing.
    ASSERT_TRUE(driver->WaitFor(AtspiQuery("table cell", "NAS-3.0").Containing(), 90000))
        << driver->Dump();
    ASSERT_TRUE(driver->Exists(AtspiQuery("window", kManager))) << driver->Dump();
    ASSERT_TRUE(driver->MouseClick(AtspiQuery("push button", "Apply", kManager)))
        << driver->Error();
    // Two reads of the NAS's task list later, the filter was not sent again.
    const auto listReads = [&] {
        size_t n = 0;
        for (const auto& request : nas.Requests())
            n += request.Param("operation") == "getTaskListEx";
        return n;
    };
    const size_t reads = listReads();
    ASSERT_TRUE(WaitFor([&] { return listReads() >= reads + 2; }));
    EXPECT_EQ(addsAtNas(), 1);
    EXPECT_FALSE(driver->Exists(AtspiQuery("label", "could not be saved").Containing()))
        << driver->Dump();
    EXPECT_FALSE(driver->Exists(AtspiQuery("label", "carried out").Containing())) << driver->Dump();
    const auto filters = Filters();
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[1].name, "Tv 1");
    EXPECT_EQ(gui.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Generations, RssGuiLostApply, ::testing::Values("3.0"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string("V") + info.param[0] + info.param[2];
                         });

} // namespace
