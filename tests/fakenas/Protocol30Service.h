#pragma once
// What the test NAS answers for a download service of generation 3.0: the JSON requests of
// "/cgi-bin/Pelnor/gmReq.cgi" (login, generation, name, folders, settings, accounts, tasks,
// RSS feeds and download filters, torrent uploads) and "/cgi-bin/Pelnor/gmSearch.cgi" (search
// engines, search, download of a found torrent), over in-memory state.
//
// Every login that succeeds hands out a fresh session id; every other request (but the
// generation query) must carry the current one, else the reply is NAS error 903. The generation
// query of the older CGI programs answers 404 through LegacyService when its version is "3.0".
// Misbehaviour on demand: HTTP 401 for the next n requests, a NAS error code for every session
// request, a disabled download service (error 907), a refused login, a user without
// administrator rights.
#include "tests/fakenas/FakeNas.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace trevlo::fakenas {

struct V30File {
    int index = 0;
    bool checked = true;
    std::string path;
};

struct V30Task {
    int id = 0;
    std::string name;
    std::string type = "bt";            // "bt", "http" or "ftp"
    std::string status = "downloading"; // "downloading", "paused", "completed", "seeding"
    int64_t size = 0;                   // KB, as the lists report it
    int progress = 0;
    int dlRate = 0;
    std::string url{};
    std::string moveFolder{};
    std::string user = "admin";
    std::string comment = "test torrent"; // the torrent's own comment
    std::vector<V30File> files{};
    std::string torrentFile{}; // the uploaded torrent's file name, by which its files are chosen
};

struct V30Account {
    int id = 0;
    std::string host, user, pass;
    bool enable = true;
};

struct V30FeedItem {
    int id = 0;
    std::string title;
    std::string enclosureUrl;
    bool downloaded = false;
};

struct V30Feed {
    int id = 0;
    std::string title, url, keyword;
    std::vector<V30FeedItem> items;
};

struct V30RssJob {
    int id = 0;
    std::string name, filter, exclusion, urlApplied, episode;
    int quality = 0;
    int intervalHours = 0;
    int enableEpisode = 0;
};

struct V30Engine {
    std::string name, version;
    bool checked = true;
};

struct Protocol30Service {
    Protocol30Service();

    std::string user = "admin";
    std::string password = "secret";
    std::string name = "TestNAS3";
    bool isAdmin = true;
    // A refused login: errorValue -1 whatever the password.
    bool refuseLogin = false;
    // False: every task, RSS, settings, account and search request fails with NAS error 907.
    // Switched on and off through LegacyService's "appRequest.cgi".
    bool serviceEnabled = true;
    // The service cannot be switched: "appRequest.cgi" leaves serviceEnabled as it is (and says
    // so with "GMWorkable" 0 while it is off).
    bool refuseEnabling = false;
    // The next n requests (of either program) are answered with HTTP 401.
    int unauthorizedReplies = 0;
    // Not 0: every request that needs a session fails with this NAS error code.
    int forcedErrCode = 0;
    // Not 0: the detail query of the task of this id fails (as for a task the NAS lost).
    int refuseDetailOf = 0;
    // Not 0: the detail query of the task of this id is answered after slowDetailMs, as by a
    // busy NAS.
    int slowDetailOf = 0;
    int slowDetailMs = 0;

    // The current session; empty until a login. Session ids are "S30-<n>" with n counting the
    // good logins.
    std::string sessionId;
    int logins = 0;

    // Remaining time of a "pause all", in minutes.
    int pauseAllTime = 0;
    // Settings by their key; integer keys hold decimal text.
    std::map<std::string, std::string> settings;
    std::vector<std::string> shares{"Download", "Public", "Multimedia"};
    std::vector<V30Task> tasks;
    std::vector<V30Account> accounts;
    std::vector<V30Feed> feeds;
    // The items each feed link offers: a feed added with that link starts with them, as the NAS
    // reads a feed as soon as it follows it.
    std::map<std::string, std::vector<V30FeedItem>> published;
    std::vector<V30RssJob> jobs;
    std::vector<V30Engine> engines;
    int nextId = 100;
    // How long a torrent search takes to answer, as with a slow search engine.
    int searchDelayMs = 0;
    // Results every torrent search finds after its numbered ones: name and link (two results
    // may share a name and differ in their links). The n-th (from 1) is n thousand bytes.
    std::vector<std::pair<std::string, std::string>> alsoFound;
    // The name of the torrent behind each link a search found, by which a download of that
    // link is named.
    std::map<std::string, std::string> foundTorrents;

    // What the last requests of some kinds carried, for tests.
    std::string lastSearchWord;
    std::string lastSearchEngine;
    std::vector<std::string> uploadedNames;
    std::vector<std::string> uploadedContents;
    // The files an uploaded torrent holds, as the NAS reports them; empty: those the torrent names.
    std::vector<std::string> uploadFiles;
    int lastDeleteFiles = -1;

    V30Task* FindTask(int id);
};

// Routes both programs to the NAS's Protocol30Service state.
void InstallProtocol30Service(FakeNas& nas);

// The login token the service expects: the password's Base64 form.
std::string Protocol30PasswordToken(const Protocol30Service& service);

} // namespace trevlo::fakenas
