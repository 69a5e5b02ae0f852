#pragma once
// What the test NAS answers about itself for download services of generations 0.0 to 2.0: the
// generation query, the NAS name, the 2.0 login and the download-service configuration, which
// it lets clients change.
//  - "cfg.cgi?type=getgmver": the generation (404 when the NAS speaks 3.0);
//  - "cfg.cgi?type=get&section=System&field=Server Name": the NAS name;
//  - "/cgi-bin/authLogin.cgi" (POST user, pwd = Base64 of the password, admin): the 2.0 session;
//  - "DL_Config_bt.cgi" (0.0-1.0): "todo=get" the configuration as one flat "Configuration"
//    element (its "Port_Range" and "Schedule" children included; the three list counts are
//    those of LegacyTaskLists); "todo=set" with every value of the NAS's generation
//    ("0.0": maxnum, maxdownrate, maxuprate, portfrom, portto, upnpportforward; "0.5" sharetime
//    in place of the two ports; "1.0" the "0.0" values and overwritelist, encrypt, schedule,
//    s1, s2 and the eight start and end times), all decimal integers; "todo=reset" restarts
//    the BT download service so that it runs with what was written (clients send it right after
//    every write): the settings stay, serviceRestarts counts it;
//  - "GM_Config_bt.cgi" (2.0): "todo=get" the sections "Global", "BT" and "HTTP_FTP";
//    "todo=set&type=global|bt|http_ftp" with every value of that section (see kSettingFields in
//    the source for the names);
//  - "cfg.cgi?type=set&section=BTDownload&field=Enable&value=TRUE|FALSE": switches the
//    download service on or off (serviceEnabled, which the configuration replies show);
//  - "/cgi-bin/application/appRequest.cgi?sid=...&subfunc=pelnor&apply=1&chk_Pelnor=1|0"
//    (generation 3.0, with the session of the login above): switches the service of
//    Protocol30Service on or off; the reply's root is "VkDocRoot" ("authPassed" 0 for a session
//    id that is not the current one, else "func"/"ownContent"/"GMWorkable" 1 when the service
//    now works).
// A write is all or nothing: a missing or malformed value fails it with Errcode 2 and changes
// nothing; a later "todo=get" shows what a write stored. "cfg.cgi" hands "getdefshare" and
// "getsharelist" on to LegacyRssAndFolders.
// Generations 0.0 to 1.0 check HTTP Basic authorization; 2.0 checks the session id.
#include "tests/fakenas/FakeNas.h"

#include <map>
#include <string>

namespace trevlo::fakenas {

struct LegacyService {
    LegacyService();

    std::string version = "1.0";
    std::string name = "TestNAS";
    std::string user = "admin";
    std::string password = "secret";
    bool isAdmin = true;
    // A refused 2.0 login asks for a retry this many times (authMessageRet 1) before it says no
    // more; a good one after that still fails while the password is wrong.
    int loginRetries = 0;
    // Session id handed out by the 2.0 login; requests must carry the current one.
    std::string sessionId = "SID0001";
    bool sessionValid = false;
    // How often RestartNas restarted it.
    int restarts = 0;
    // The download service.
    bool serviceEnabled = true;
    // Not 0: switching the service on or off ("cfg.cgi?type=set") fails with this code.
    int enableErrcode = 0;
    // The configuration, one text per element as the replies show it, by "Section/Element":
    // "Configuration/..." for generations 0.0-1.0 (children of "Port_Range" and "Schedule" by
    // their own names, e.g. "Configuration/Port_Range_From"), "Global/...", "BT/..." and
    // "HTTP_FTP/..." for 2.0. Flags are "TRUE" or "FALSE". "Enable"/"Enabled" and the list
    // counts are not kept here. The 2.0 "BT/Download_Folder" is the NAS's share folder.
    std::map<std::string, std::string> settings;
    // Not 0: every settings write and the reset fail with this code.
    int settingsErrcode = 0;
    // How often "todo=reset" restarted the download service.
    int serviceRestarts = 0;
};

// The settings a fresh NAS has.
std::map<std::string, std::string> DefaultLegacySettings();

// Routes the programs above to the NAS's LegacyService state.
void InstallLegacyService(FakeNas& nas);

// The NAS restarts: every session it handed out (2.0 and 3.0) is forgotten, its data stay. Requests
// with an old session id get NAS error 903; the next 2.0 login hands out a new id, which the
// programs that checked the old one check from then on. Call with the state lock held.
void RestartNas(FakeNas& nas);

// The Basic token of the service's user and password.
std::string LegacyBasicToken(const LegacyService& service);

} // namespace trevlo::fakenas
