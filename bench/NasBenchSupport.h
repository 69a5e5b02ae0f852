#pragma once
// What the benchmarks that run the real server against test NAS devices share: a field of the
// server's /proc status, a reply that never ends, and the request that adds a NAS.
#include "Common/IpcCommands.h"
#include "tests/fakenas/FakeNas.h"
#include "tests/support/IpcTestClient.h"

#include <sys/types.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace trevlo::bench {

// A field of /proc/<pid>/status in MiB; 0 when it cannot be read.
inline double StatusMiB(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::atof(line.c_str() + field.size() + 1) / 1024.0;
    return 0;
}

// A reply whose body never ends.
inline fakenas::FakeReply WithoutEnd()
{
    fakenas::FakeReply r = fakenas::FakeReply::Text("<?xml version=\"1.0\"?><Result>", "text/xml");
    r.framing = fakenas::Framing::UntilClose;
    r.endless = true;
    return r;
}

// AddServer of the NAS at 127.0.0.1:nasPort with the test NAS's credentials.
inline std::unique_ptr<CIPCCmd> AddServer(uint16_t nasPort)
{
    using test::TestArg;
    return test::MakeRequest(
        IPCCMD_ADD_SERVER, {TestArg::S(IPCKEY_HOST, "127.0.0.1"), TestArg::U(IPCKEY_PORT, nasPort),
                            TestArg::U(49, 0), TestArg::S(3, "admin"), TestArg::S(4, "secret")});
}

} // namespace trevlo::bench
