#pragma once
// The download-site accounts of the test NAS for a download service of generation 2.0:
// "GM_Account_Option.cgi" with "sid" and "ver=2.0" in the query:
//   todo=get_all   the common reply head and one "Account" element per account under
//                  "Account_List", each with "ID", "Host", "Enable" ("TRUE"/"FALSE"), "User"
//                  and "Pass";
//   todo=add       host, user, pass, enable (a decimal integer, any value but 0 enables): a new
//                  account with a new id;
//   todo=update    id and the values of "add": the account takes them;
//   todo=delete    id: the account is gone.
// An id the NAS does not have fails with Errcode 4, a missing or malformed value (also an empty
// host) with Errcode 2, an unknown "todo" with 1; a failed change changes nothing. The accounts
// live in the NAS's state (LegacySiteAccounts, taken with FakeNas::State under
// FakeNas::LockState).
#include "tests/fakenas/FakeNas.h"

#include <string>
#include <vector>

namespace trevlo::fakenas {

struct LegacySiteAccounts {
    struct Account {
        int id = 0;
        std::string host, user, pass;
        bool enable = true;
    };
    std::vector<Account> accounts;
    int nextId = 1;
    // When not empty, the session id the requests must carry; others get a failed head with
    // Errcode 903 (the session is no longer valid).
    std::string sessionId;
    // When not 0, every request fails with this code.
    int forcedErrcode = 0;
};

void InstallLegacySiteAccounts(FakeNas& nas);

} // namespace trevlo::fakenas
