/*
 * Sets up a complete test NAS for one generation. A 3.0 NAS gets the legacy service plus the 3.0
 * programs; older generations get the task options. The version and the lists' authorization are
 * then set under the state lock.
 */
#include "tests/fakenas/NasOfGeneration.h"

#include "tests/fakenas/LegacyService.h"
#include "tests/fakenas/LegacyTaskLists.h"
#include "tests/fakenas/LegacyTaskOptions.h"
#include "tests/fakenas/Protocol30Service.h"

namespace trevlo::fakenas {

void InstallNasOfGeneration(FakeNas& nas, const std::string& version)
{
    if (version == "3.0") {
        // Its generation query is answered by the older programs' 404.
        InstallLegacyService(nas);
        InstallProtocol30Service(nas);
    } else {
        InstallLegacyTaskOptions(nas);
    }
    auto lock = nas.LockState();
    LegacyService& service = nas.State<LegacyService>();
    service.version = version;
    LegacyTaskLists& lists = nas.State<LegacyTaskLists>();
    // Only 1.0 and 2.0 lists check authorization; a 3.0 NAS leaves both empty.
    if (version == "1.0")
        lists.basicToken = LegacyBasicToken(service);
    else if (version == "2.0")
        lists.sessionId = service.sessionId;
}

} // namespace trevlo::fakenas
