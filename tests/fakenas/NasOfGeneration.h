#pragma once
// A whole test NAS of one generation: every program of its CGI routed and its version set, so that
// the server program finds its generation, logs in and polls it.
#include "tests/fakenas/FakeNas.h"

#include <string>

namespace trevlo::fakenas {

// `version` is "1.0", "2.0" or "3.0". A 1.0 NAS takes its service's Basic token, a 2.0 NAS's lists
// its login session; the lists are left empty.
void InstallNasOfGeneration(FakeNas& nas, const std::string& version);

} // namespace trevlo::fakenas
