#pragma once
// What another client of the server program does to a NAS while the GUI under test shows it.
#include "tests/support/IpcTestClient.h"

#include <cstdint>
#include <vector>

namespace trevlo::test {

// `command` for the NAS at 127.0.0.1:`nasPort` with `args` after its address, sent to the server
// program listening on `serverPort` over a connection of its own, its reply waited for; the
// reply's result (UINT32_MAX without one).
uint32_t AsAnotherClient(uint32_t serverPort, uint32_t nasPort, uint32_t command,
                         std::vector<TestArg> args);

} // namespace trevlo::test
