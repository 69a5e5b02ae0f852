#pragma once
// The RSS cases' set-up: a test NAS of the run's generation (2.0 or 3.0) that follows one feed
// and has one download filter, the server program knowing it and the window; the steps the cases
// share (the tree's menus, the download manager's filters) and what they read back from the NAS.
#include "tests/fakenas/FakeNas.h"
#include "tests/fakenas/LegacyRssAndFolders.h"
#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/LegacyTaskLists.h"
#include "tests/fakenas/LegacyTaskOptions.h"
#include "tests/fakenas/Protocol30Service.h"
#include "tests/support/NasGuiSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using trevlo::fakenas::FakeNas;
using trevlo::fakenas::LegacyRssAndFolders;
using trevlo::fakenas::LegacyService;
using trevlo::fakenas::LegacyTaskLists;
using trevlo::fakenas::Protocol30Service;
using trevlo::test::AtspiBox;
using trevlo::test::AtspiDriver;
using trevlo::test::AtspiNode;
using trevlo::test::AtspiQuery;
using trevlo::test::AtspiTable;

const char kAddFeed[] = "Add RSS Feed";
const char kManager[] = "RSS Download Manager";
const AtspiQuery kTasks{"table", "Tasks"};

// The feed the NAS already follows, and the one the tests add.
const char kOldFeedUrl[] = "http://feeds.example/news.rss";
const char kNewFeedUrl[] = "http://feeds.example/shows.rss";
const char kKeyword[] = "linux 100% S\xC3\xA9rie + BSD";

// A filter as the NAS keeps it, whatever its generation.
struct NasFilter {
    std::string name, filter, exclusion, urlApplied, quality, interval;
};

// What a test reads back from the NAS, whatever its generation.
struct NasFeed {
    std::string title, url;
    std::vector<std::string> itemTitles;
};

class RssGui : public ::testing::TestWithParam<const char*>, protected trevlo::test::NasGuiSession {
protected:
    RssGui() : NasGuiSession("rss_failure") {}

    bool V3() const { return std::string(GetParam()) == "3.0"; }

    void SetUp() override
    {
        if (V3()) {
            trevlo::fakenas::InstallLegacyService(nas);
            trevlo::fakenas::InstallProtocol30Service(nas);
        } else {
            trevlo::fakenas::InstallLegacyTaskOptions(nas);
        }
        {
            auto lock = nas.LockState();
            LegacyService& service = nas.State<LegacyService>();
            service.version = GetParam();
            if (V3()) {
                Protocol30Service& s = nas.State<Protocol30Service>();
                s.name = "NAS-3.0";
                s.feeds = {{7,
                            "News",
                            kOldFeedUrl,
                            "",
                            {{71, "Headline 1", "http://feeds.example/h1.torrent", false}}}};
                s.published[kNewFeedUrl] = {
                    {81, "Episode 1", "http://feeds.example/ep1.torrent", false},
                    {82, "Episode 2", "http://feeds.example/ep2.torrent", false}};
                s.jobs = {{5, "Old Filter", "old", "", kOldFeedUrl, "", 0, 24, 0}};
            } else {
                service.name = "NAS-2.0";
                nas.State<LegacyTaskLists>().sessionId = service.sessionId;
                LegacyRssAndFolders& rss = nas.State<LegacyRssAndFolders>();
                rss.sessionId = service.sessionId;
                rss.feeds = {{"News", kOldFeedUrl, "", "71", "Headline 1",
                              "http://feeds.example/h1.torrent", "0"}};
                rss.published[kNewFeedUrl] = {
                    {"", "", "", "81", "Episode 1", "http://feeds.example/ep1.torrent", "0"},
                    {"", "", "", "82", "Episode 2", "http://feeds.example/ep2.torrent", "0"}};
                LegacyRssAndFolders::Job old;
                old.id = "5";
                old.name = "Old Filter";
                old.filter = "old";
                old.urlApplied = kOldFeedUrl;
                old.quality = "0";
                old.interval = "24";
                rss.jobs = {old};
                rss.nextJobId = 10;
            }
        }
        StartAll({"/DEBUGLOG"});
    }

    std::string Name() const
    {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        return name;
    }

    std::vector<NasFeed> Feeds()
    {
        auto lock = nas.LockState();
        std::vector<NasFeed> out;
        auto feed = [&](const std::string& title, const std::string& url) -> NasFeed& {
            for (NasFeed& f : out)
                if (f.url == url)
                    return f;
            out.push_back({title, url, {}});
            return out.back();
        };
        if (V3()) {
            for (const auto& f : nas.State<Protocol30Service>().feeds) {
                NasFeed& n = feed(f.title, f.url);
                for (const auto& item : f.items)
                    n.itemTitles.push_back(item.title);
            }
        } else {
            for (const auto& entry : nas.State<LegacyRssAndFolders>().feeds) {
                NasFeed& n = feed(entry.userTitle, entry.url);
                if (!entry.title.empty())
                    n.itemTitles.push_back(entry.title);
            }
        }
        return out;
    }

    std::vector<NasFilter> Filters()
    {
        auto lock = nas.LockState();
        std::vector<NasFilter> out;
        if (V3()) {
            for (const auto& j : nas.State<Protocol30Service>().jobs)
                out.push_back({j.name, j.filter, j.exclusion, j.urlApplied,
                               std::to_string(j.quality), std::to_string(j.intervalHours)});
        } else {
            for (const auto& j : nas.State<LegacyRssAndFolders>().jobs)
                out.push_back({j.name, j.filter, j.exclusion, j.urlApplied, j.quality, j.interval});
        }
        return out;
    }

    // The links (3.0) or names (2.0) of the NAS's tasks.
    std::vector<std::string> TaskLinks()
    {
        auto lock = nas.LockState();
        std::vector<std::string> out;
        if (V3()) {
            for (const auto& t : nas.State<Protocol30Service>().tasks)
                out.push_back(t.url);
        } else {
            for (const auto& t : nas.State<LegacyTaskLists>().tasks)
                out.push_back(t.url);
        }
        return out;
    }

    bool WaitFor(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = trevlo::test::kExpectedWithin)
    {
        return trevlo::test::WaitUntil(done, limit);
    }

    // Selects the tree row whose text begins with `text` once it shows; its full text.
    std::string SelectInTree(const std::string& text)
    {
        AtspiNode item;
        EXPECT_TRUE(driver->WaitFor(AtspiQuery("table cell", text).Containing(), 60000, &item))
            << driver->Dump();
        if (item.name.empty())
            return "";
        EXPECT_TRUE(
            WaitFor([&] { return driver->SelectRow(AtspiQuery("tree table").Nth(0), item.name); },
                    trevlo::test::kExpectedWithin))
            << driver->Error();
        return item.name;
    }

    // The tree's context menu on the item with this text, then one of its commands.
    void TreeMenu(const std::string& item, const std::string& command)
    {
        const std::string full = SelectInTree(item);
        ASSERT_FALSE(full.empty());
        ASSERT_TRUE(WaitFor([&] {
            return driver->MouseClick(AtspiQuery("table cell", full), true) &&
                   driver->WaitFor(AtspiQuery("menu item", command).OnScreen(), 3000);
        })) << driver->Error()
            << "\n"
            << driver->Dump();
        ASSERT_TRUE(driver->Click(AtspiQuery("menu item", command).OnScreen())) << driver->Error();
    }

    // `manager`: the manager's name in the run's language.
    void OpenManager(const std::string& manager = kManager)
    {
        ASSERT_NO_FATAL_FAILURE(TreeMenu("RSS", manager));
        ASSERT_TRUE(driver->WaitFor(AtspiQuery("window", manager), 60000)) << driver->Dump();
    }

    // Letters, digits and blanks as keys to the focused control, then Return.
    void TypeKeys(const std::string& text)
    {
        ASSERT_TRUE(driver->Keys(text)) << driver->Error();
        ASSERT_TRUE(driver->Key("Return")) << driver->Error();
    }

    // In the open manager that lists only "Old Filter": a new filter named `name`. Add starts
    // editing the new row's name: typed over, and taken with Return.
    void AddFilterAfterOldFilter(const std::string& name)
    {
        ASSERT_TRUE(driver->Click(AtspiQuery("push button", "Add", kManager))) << driver->Error();
        ASSERT_TRUE(
            WaitFor([&] { return ManagerRows().size() == 2; }, trevlo::test::kExpectedWithin))
            << driver->Dump();
        ASSERT_NO_FATAL_FAILURE(TypeKeys(name));
        ASSERT_TRUE(WaitFor(
            [&] {
                return ManagerRows() == std::vector<std::string>{"Old Filter", name};
            },
            trevlo::test::kExpectedWithin))
            << driver->Dump();
    }

    // Selects the manager's filter `name`; its keyword then shows `expected`.
    void SelectedFilterShowsKeyword(const std::string& name, const std::string& expected)
    {
        ASSERT_TRUE(driver->SelectRow(AtspiQuery("table", "", kManager), name)) << driver->Error();
        AtspiNode keyword;
        EXPECT_TRUE(WaitFor(
            [&] {
                return driver->EntryAfterLabel("Keyword:", keyword, kManager) &&
                       keyword.text == expected;
            },
            trevlo::test::kExpectedWithin))
            << keyword.text;
    }

    // From now on the NAS refuses every new download filter, as one does that cannot store it.
    void RefuseNewFilters()
    {
        const std::string path =
            V3() ? "/cgi-bin/Pelnor/gmReq.cgi" : "/cgi-bin/Pelnor/GM_RSS_Job.cgi";
        const trevlo::fakenas::Handler served = nas.RouteOf(path);
        ASSERT_TRUE(served) << path;
        const bool v3 = V3();
        nas.Route(path, [served, v3](const trevlo::fakenas::RecordedRequest& r) {
            if (v3 && r.Param("operation") == "addRssJob")
                return trevlo::fakenas::FakeReply::Json(
                    R"({"result":"fail","errCode":2,"errMsg":"error 2"})");
            if (!v3 && r.Param("todo") == "add")
                return trevlo::fakenas::FakeReply::Text(
                    trevlo::fakenas::FormatFailureXml(2, "Invalid parameter"), "text/xml");
            return served(r);
        });
    }

    // The names the manager's filter list shows.
    std::vector<std::string> ManagerRows()
    {
        AtspiTable table;
        std::vector<std::string> names;
        if (driver->ReadTable(AtspiQuery("table", "", kManager), table))
            for (const auto& row : table.rows)
                if (!row.empty())
                    names.push_back(row[0]);
        return names;
    }
};

} // namespace
