#pragma once
// What the test NAS answers about itself for download services of generations 0.0 to 2.0: the
// generation query, the NAS name, the 2.0 login and the download-service configuration.
//  - "cfg.cgi?type=getgmver": the generation (404 when the NAS speaks 3.0);
//  - "cfg.cgi?type=get&section=System&field=Server Name": the NAS name;
//  - "/cgi-bin/authLogin.cgi" (POST user, pwd = Base64 of the password, admin): the 2.0 session;
//  - "DL_Config_bt.cgi?todo=get" (0.0-1.0) and "GM_Config_bt.cgi?todo=get" (2.0).
// Generations 0.0 to 1.0 check HTTP Basic authorization; 2.0 checks the session id.
#include "tests/fakenas/FakeNas.h"

#include <string>

namespace trevlo::fakenas {

struct LegacyService {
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
    // The download service.
    bool serviceEnabled = true;
    std::string shareFolder = "Downloads";
    int taskMaxCount = 5;
};

// Routes the programs above to the NAS's LegacyService state.
void InstallLegacyService(FakeNas& nas);

// The Basic token of the service's user and password.
std::string LegacyBasicToken(const LegacyService& service);

} // namespace trevlo::fakenas
