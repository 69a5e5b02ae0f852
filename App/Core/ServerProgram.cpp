/*
 * Starts the server program found beside this executable, and reads the port the server stored
 * under its registry key.
 */
#include "App/Core/ServerProgram.h"

#include "Common/MorvaneRegistry.h"
#include "platform/Process.h"

#include <string>

void LaunchServerProgram()
{
    std::string path;
    if (trevlo::ProgramBesideExecutable("TrevloServer", path))
        trevlo::SpawnProgram(path, {"/min"});
}

uint32_t ReadServerSocketPort(uint32_t fallback)
{
    CMorvaneRegistry serverStore;
    serverStore.Open(trevlo::HKEY_CURRENT_USER, "Morvane\\Trevlo", "TrevloServer");
    uint32_t port = serverStore.GetInt("", "SocketPort", fallback);
    // A stored 0 or 70000 is out of range, so `fallback` is returned; 9556 is returned as it is.
    return port >= 1 && port <= 65535 ? port : fallback;
}
