/*
 * Builds two tables of protocol 3.0 commands, each created once on the first call and returned by
 * const reference. CommandTable rows pair a name, which is also the key of the test's expected
 * request, with a factory that builds a new command for any node and torrent path. They also
 * record whether the test NAS should accept the command. HostileTable rows name a single free-text
 * parameter, and their factory places the caller's text in that parameter only, keeping every
 * other argument plain. SampleSettings and SampleJob supply the fixed record values that both
 * tables use, with single fields swapped where a row needs it.
 */
#pragma once
// Every protocol 3.0 command class with fixed arguments, in an order the test NAS can follow one
// after another (its seeded tasks 12, 13 and 14, account 3, feed 7 and filter 5), and every free
// text parameter with a way to fill it.
#include "Common/TextHelpers.h"
#include "TrevloServer/Protocol30/AccountCommands.h"
#include "TrevloServer/Protocol30/ConfigurationCommands.h"
#include "TrevloServer/Protocol30/LoginCommand.h"
#include "TrevloServer/Protocol30/RssCommands.h"
#include "TrevloServer/Protocol30/SearchCommands.h"
#include "TrevloServer/Protocol30/ServerInfoCommands.h"
#include "TrevloServer/Protocol30/TaskCommands.h"

#include <functional>
#include <memory>
#include <vector>

namespace v30test {

using Node = CFunctionNodeBaseV30*;
using Command = std::unique_ptr<TrevloFunction>;

// The make callback builds a new command on every call, so one row can run against the recording
// node and against a live node.
struct CommandRow {
    const char* name;
    // Only the two addTaskFile rows use torrentPath; factories built by Row ignore it.
    std::function<Command(Node, const wxString& torrentPath)> make;
    // Whether the test NAS accepts it (it answers every one).
    bool nasTakesIt = true;
};

// Fills a settings record with fixed values. The three parameters are the texts the hostile rows
// replace. Day 0 gets row0, and days 1 to 6 repeat the digit day % 3, so day 1 gives "1"×24, day 2
// gives "2"×24 and day 3 gives "0"×24. This matches schedule0..schedule6 in the expected
// SetConfiguration request.
inline tagV3SettingInfo SampleSettings(const wxString& folder = "Download/tv",
                                       const wxString& ratio = "1.5",
                                       const wxString& row0 = wxString(24, '0'))
{
    // Value-initialization zeroes every field not set below; the expected request shows notifyIM=0
    // and ftpEnable=0.
    tagV3SettingInfo s{};
    s.scheduleEnable = 1;
    for (int day = 0; day < 7; ++day)
        CopyToUtf16FieldUnterminated(s.ScheduleRow(day), tagV3SettingInfo::kScheduleRowUnits,
                                     day == 0 ? row0 : wxString(24, wxUniChar('0' + day % 3)));
    s.notifyEmail = 1;
    s.notifyDesktop = 1;
    SetRecordText(s.dlFolder, folder);
    SetRecordText(s.btRatio, ratio);
    s.dht = 1;
    s.dhtPort = 6881;
    s.portFrom = 6881;
    s.portTo = 6889;
    s.encrypt = 1;
    s.btMaxNum = 3;
    s.btMaxDownRate = 100;
    s.btMaxUpRate = 50;
    s.btRatioTime = 24;
    s.btMaxConn = 200;
    s.btTorrentMaxConn = 60;
    s.btTorrentMaxUp = 4;
    s.btUpnpPortForward = 1;
    s.btMaxRunningLimit = 77; // the running limits are not sent
    s.httpEnable = 1;
    s.httpMaxNum = 2;
    s.httpMaxDownRate = 300;
    s.httpMaxRunningLimit = 77;
    s.httpRetry = 5;
    s.ftpMaxNum = 2;
    s.ftpMaxDownRate = 400;
    s.ftpMaxRunningLimit = 77;
    s.ftpRetry = 3;
    s.rssEnable = 1;
    s.rssCheckUpdateTime = 30;
    s.addonEnable = 1;
    // The expected request sends btSearchEnable=-1, so a negative value is passed through as is.
    s.btSearchEnable = -1;
    return s;
}

// Fixed RSS job values. In the expected requests, interval 6 is sent as "6h" and enableEpisode as
// enable_episode=1.
inline RssJobValues SampleJob()
{
    RssJobValues v;
    v.name = "Shows";
    v.filter = "show";
    v.exclusion = "cam";
    v.urlApplied = "http://feeds.example/news.rss";
    v.quality = 1;
    v.interval = 6;
    v.enableEpisode = 1;
    v.episode = "S01E01";
    return v;
}

// The lambda captures args by value, so each call to make constructs a new C from copies.
// nasTakesIt keeps its default of true.
template <class C, class... A> CommandRow Row(const char* name, A... args)
{
    return {name,
            [=](Node n, const wxString&) -> Command { return std::make_unique<C>(n, args...); }};
}

// Rows run one after another against one NAS state. For example, AddAccount adds "bob", then
// UpdateAccount and DelAccount both act on id 3, and DelRssJob removes job 5 after UpdateRssJob
// changed it.
inline const std::vector<CommandRow>& CommandTable()
{
    using W = wxString;
    static const std::vector<CommandRow> table = [] {
        // The expected requests show how the arguments are used. setTaskFileList with id 12 drops
        // the name, and with id 0 it sends fileName. An index list like "1,,2" becomes one
        // checkedIndex per number. addTaskURL with account -1 sends an empty accID. DelAll with 1
        // adds delFile=1. stopAll sends time=30, and resumeAll sends no time.
        std::vector<CommandRow> t = {
            Row<GetGMVerCommand>("GetGMVer"),
            Row<LoginCommand>("Login", W("admin"), W("c2VjcmV0")),
            Row<GetServerNameCommand>("GetServerName"),
            Row<GetFolderListCommand>("GetFolderList"),
            Row<GetConfigurationCommand>("GetConfiguration"),
            Row<SetConfigurationCommand>("SetConfiguration", SampleSettings()),
            Row<GetAccountAllCommand>("GetAccountAll"),
            Row<AddAccountCommand>("AddAccount", W("files.example"), W("bob"), W("pw"), 1),
            Row<UpdateAccountCommand>("UpdateAccount", int64_t{3}, W("files.example"), W("bob"),
                                      W("pw2"), 0),
            Row<DelAccountCommand>("DelAccount", int64_t{3}),
            Row<GetEngineListCommand>("GetEngineList"),
            Row<SetEngineListCommand>("SetEngineList", W("checkedName=piratebay&"),
                                      W("uncheckedName=mininova&")),
            Row<SearchBTSeedCommand>("SearchBTSeed", W("ubuntu iso"), W("mininova")),
            Row<DownloadSearchedCommand>("DownloadSearched",
                                         W("http://torrents.example/1.torrent")),
            Row<GetTaskList>("GetTaskList paused", W("getTaskListEx"), W("all"), W("paused"), -1,
                             -1),
            Row<GetTaskList>("GetTaskList range", W("getTaskListEx"), W("all"), W("all"), 0, 99),
            Row<GeneralTaskCommand>("GeneralTask getTaskInfo", W("getTaskInfo"), W("bt"), 12),
            Row<GeneralTaskCommand>("GeneralTask getTaskInfo -1", W("getTaskInfo"), W("bt"), -1),
            Row<setTaskFileList>("setTaskFileList id", W("bt"), 12, W("ignored"), W("0, 1,2"),
                                 W("")),
            Row<setTaskFileList>("setTaskFileList name", W("bt"), 0, W("Ubuntu ISO"), W("1,,2"),
                                 W("0, ,2")),
            Row<ChangePriorityCommand>("ChangePriority", W("bt"), int64_t{12}, W("up"), 1),
            Row<GeneralTaskIDCommand>("GeneralTaskID stopTask", W("stopTask"), W("http"),
                                      int64_t{12}, 1),
            Row<GeneralTaskCommand>("GeneralTask stopAll", W("stopAll"), W("all"), 30),
            Row<GeneralTaskCommand>("GeneralTask resumeAll", W("resumeAll"), W("all"), 5),
            Row<addTaskURL>("addTaskURL", W("all"), W("http://a.example/f.zip"), W("Downloads"),
                            W("bob"), W("pw"), int64_t{3}),
            Row<addTaskURL>("addTaskURL no account", W("all"), W("magnet:?xt=urn"), W(""), W(""),
                            W(""), int64_t{-1}),
            Row<GeneralTaskIDCommand>("GeneralTaskID delTask", W("delTask"), W("bt"), int64_t{13},
                                      1),
            Row<DelAllCommand>("DelAll keep data", W("all"), W("completed"), 0),
            Row<DelAllCommand>("DelAll with data", W("all"), W("completed"), 1),
            Row<GetUserDefTitleListCommand>("GetUserDefTitleList", W("")),
            Row<GetRssFeedCommand>("GetRssFeed all", W("")),
            Row<GetRssFeedCommand>("GetRssFeed title", W("News")),
            Row<AddRssFeedCommand>("AddRssFeed", W("Daily"), W("http://feeds.example/daily.rss")),
            Row<UpdateRssFeedCommand>("UpdateRssFeed", W("World"),
                                      W("http://feeds.example/news.rss")),
            Row<UpdateRssFeedTitleCommand>("UpdateRssFeedTitle", W("Daily News"),
                                           std::vector<int32_t>{7, 8}),
            Row<DownloadRssFeedCommand>("DownloadRssFeed", W("http://feeds.example/e1.torrent"),
                                        int64_t{7}),
            Row<DelRssFeedCommand>("DelRssFeed", W("Daily"), W("http://feeds.example/daily.rss")),
            Row<GetRssJobListCommand>("GetRssJobList"),
            Row<AddRssJobCommand>("AddRssJob", SampleJob()),
            Row<UpdateRssJobCommand>("UpdateRssJob", 5, SampleJob()),
            Row<DelRssJobCommand>("DelRssJob", int64_t{5}),
        };
        // The addTaskFile rows take the torrent path from the caller. The first sends mvFolder TV
        // and showTorrent 1, and the second sends an empty folder, showTorrent 0 and upForm 1.
        t.push_back({"addTaskFile", [](Node n, const W& path) -> Command {
                         return std::make_unique<addTaskFile>(n, "bt", path, "TV", 1, "");
                     }});
        t.push_back({"addTaskFile upForm", [](Node n, const W& path) -> Command {
                         return std::make_unique<addTaskFile>(n, "bt", path, "", 0, "1");
                     }});
        // Only the getTaskInfo row with id -1, which sends no id, is expected to return false from
        // Execute against the test NAS.
        for (auto& row : t)
            if (std::string(row.name) == "GeneralTask getTaskInfo -1")
                row.nasTakesIt = false;
        return t;
    }();
    return table;
}

// One free-text parameter: make fills it with the text (in a client's "name=value" run, escaped
// as the client escapes it).
struct HostileRow {
    const char* name;
    const char* param;
    // make builds the command with the text in the parameter named by param. Fixed plain values
    // fill every other argument, so the decoded parameter names match between a plain run and a
    // hostile run.
    std::function<Command(Node, const wxString& text)> make;
};

// Each param must equal the exact name the command sends, as the test looks it up after decoding
// (for example "url_applied", "e_url", "schedule0").
inline const std::vector<HostileRow>& HostileTable()
{
    using W = wxString;
    using Make = std::function<Command(Node, const W&)>;
    // job(field) returns a factory that replaces one text field of SampleJob by its index: 0 name,
    // 1 filter, 2 exclusion, 3 urlApplied, 4 episode. field must be in 0..4.
    auto job = [](int field) -> Make {
        return [field](Node n, const W& x) -> Command {
            RssJobValues v = SampleJob();
            W* fields[] = {&v.name, &v.filter, &v.exclusion, &v.urlApplied, &v.episode};
            *fields[field] = x;
            return std::make_unique<AddRssJobCommand>(n, v);
        };
    };
    static const std::vector<HostileRow> table = {
        {"AddAccount", "host",
         [](Node n, const W& x) -> Command {
             return std::make_unique<AddAccountCommand>(n, x, "u", "p", 1);
         }},
        {"AddAccount", "user",
         [](Node n, const W& x) -> Command {
             return std::make_unique<AddAccountCommand>(n, "h", x, "p", 1);
         }},
        {"AddAccount", "pass",
         [](Node n, const W& x) -> Command {
             return std::make_unique<AddAccountCommand>(n, "h", "u", x, 1);
         }},
        {"UpdateAccount", "host",
         [](Node n, const W& x) -> Command {
             return std::make_unique<UpdateAccountCommand>(n, 1, x, "u", "p", 1);
         }},
        {"UpdateAccount", "pass",
         [](Node n, const W& x) -> Command {
             return std::make_unique<UpdateAccountCommand>(n, 1, "h", "u", x, 1);
         }},
        {"Login", "user",
         [](Node n, const W& x) -> Command {
             return std::make_unique<LoginCommand>(n, x, "c2VjcmV0");
         }},
        {"SearchBTSeed", "word",
         [](Node n, const W& x) -> Command {
             return std::make_unique<SearchBTSeedCommand>(n, x, "e");
         }},
        {"SearchBTSeed", "engine",
         [](Node n, const W& x) -> Command {
             return std::make_unique<SearchBTSeedCommand>(n, "w", x);
         }},
        {"SetEngineList", "checkedName",
         [](Node n, const W& x) -> Command {
             // SetEngineList takes ready-made "name=value&" runs, so the text first goes through
             // AppendQueryPair and is escaped as a caller would escape it.
             W run;
             AppendQueryPair(run, "checkedName", x);
             return std::make_unique<SetEngineListCommand>(n, run, "");
         }},
        {"SetEngineList", "uncheckedName",
         [](Node n, const W& x) -> Command {
             W run;
             AppendQueryPair(run, "uncheckedName", x);
             return std::make_unique<SetEngineListCommand>(n, "", run);
         }},
        {"DownloadSearched", "url",
         [](Node n, const W& x) -> Command {
             return std::make_unique<DownloadSearchedCommand>(n, x);
         }},
        {"addTaskFile", "mvFolder",
         [](Node n, const W& x) -> Command {
             return std::make_unique<addTaskFile>(n, "bt", "/t", x, 0, "");
         }},
        {"addTaskFile", "upForm",
         [](Node n, const W& x) -> Command {
             return std::make_unique<addTaskFile>(n, "bt", "/t", "", 0, x);
         }},
        {"setTaskFileList", "fileName",
         [](Node n, const W& x) -> Command {
             // Task id 0 makes the command go by file name, so fileName is sent.
             return std::make_unique<setTaskFileList>(n, "bt", 0, x, "1", "");
         }},
        {"setTaskFileList", "checkedIndex",
         [](Node n, const W& x) -> Command {
             // A non-zero task id makes the command send taskID, leaving the index list as the
             // only varied text.
             return std::make_unique<setTaskFileList>(n, "bt", 1, "", x, "");
         }},
        {"setTaskFileList", "uncheckedIndex",
         [](Node n, const W& x) -> Command {
             return std::make_unique<setTaskFileList>(n, "bt", 1, "", "", x);
         }},
        {"addTaskURL", "url",
         [](Node n, const W& x) -> Command {
             return std::make_unique<addTaskURL>(n, "all", x, "f", "u", "p", 1);
         }},
        {"addTaskURL", "mvFolder",
         [](Node n, const W& x) -> Command {
             return std::make_unique<addTaskURL>(n, "all", "l", x, "u", "p", 1);
         }},
        {"addTaskURL", "user",
         [](Node n, const W& x) -> Command {
             return std::make_unique<addTaskURL>(n, "all", "l", "f", x, "p", 1);
         }},
        {"addTaskURL", "pwd",
         [](Node n, const W& x) -> Command {
             return std::make_unique<addTaskURL>(n, "all", "l", "f", "u", x, 1);
         }},
        {"ChangePriority", "priority",
         [](Node n, const W& x) -> Command {
             return std::make_unique<ChangePriorityCommand>(n, "bt", 1, x, 1);
         }},
        {"GetRssFeed", "ud_title",
         [](Node n, const W& x) -> Command { return std::make_unique<GetRssFeedCommand>(n, x); }},
        {"GetUserDefTitleList", "ud_title",
         [](Node n, const W& x) -> Command {
             return std::make_unique<GetUserDefTitleListCommand>(n, x);
         }},
        {"UpdateRssFeed", "url",
         [](Node n, const W& x) -> Command {
             return std::make_unique<UpdateRssFeedCommand>(n, "t", x);
         }},
        {"UpdateRssFeed", "title",
         [](Node n, const W& x) -> Command {
             return std::make_unique<UpdateRssFeedCommand>(n, x, "u");
         }},
        {"DelRssFeed", "url",
         [](Node n, const W& x) -> Command {
             return std::make_unique<DelRssFeedCommand>(n, "t", x);
         }},
        {"AddRssFeed", "url",
         [](Node n, const W& x) -> Command {
             return std::make_unique<AddRssFeedCommand>(n, "t", x);
         }},
        {"AddRssFeed", "title",
         [](Node n, const W& x) -> Command {
             return std::make_unique<AddRssFeedCommand>(n, x, "u");
         }},
        {"UpdateRssFeedTitle", "title",
         [](Node n, const W& x) -> Command {
             return std::make_unique<UpdateRssFeedTitleCommand>(n, x, std::vector<int32_t>{1});
         }},
        {"DownloadRssFeed", "e_url",
         [](Node n, const W& x) -> Command {
             return std::make_unique<DownloadRssFeedCommand>(n, x, 1);
         }},
        {"AddRssJob", "name", job(0)},
        {"AddRssJob", "filter", job(1)},
        {"AddRssJob", "exclusion", job(2)},
        {"AddRssJob", "url_applied", job(3)},
        {"AddRssJob", "episode", job(4)},
        {"UpdateRssJob", "name",
         [](Node n, const W& x) -> Command {
             RssJobValues v = SampleJob();
             v.name = x;
             return std::make_unique<UpdateRssJobCommand>(n, 5, v);
         }},
        {"SetConfiguration", "dlFolder",
         [](Node n, const W& x) -> Command {
             // The SetConfiguration rows vary one field through SampleSettings' parameters. The
             // later rows fix the folder to "f" (and the ratio to "1") so that only the chosen
             // field changes.
             return std::make_unique<SetConfigurationCommand>(n, SampleSettings(x));
         }},
        {"SetConfiguration", "btRatio",
         [](Node n, const W& x) -> Command {
             return std::make_unique<SetConfigurationCommand>(n, SampleSettings("f", x));
         }},
        {"SetConfiguration", "schedule0",
         [](Node n, const W& x) -> Command {
             return std::make_unique<SetConfigurationCommand>(n, SampleSettings("f", "1", x));
         }},
    };
    return table;
}

} // namespace v30test
