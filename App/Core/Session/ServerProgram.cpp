#include "App/Core/Session/ServerProgram.h"

#include "App/Core/Base/FrameInterfaces.h"
#include "Common/IPCCmd.h"
#include "Common/MorvaneRegistry.h"
#include "Common/TrevloIpcClient.h"
#include "platform/Process.h"

#include <string>

ServerProgramLaunch LaunchServerProgram()
{
    ServerProgramLaunch launch;
    launch.strPath = trevlo::PathBesideExecutable("TrevloServer");
    std::string path;
    launch.bStarted = trevlo::ProgramBesideExecutable("TrevloServer", path) &&
                      trevlo::SpawnProgram(path, {"/min"}, nullptr, {true, {}});
    return launch;
}

uint32_t ReadServerSocketPort(uint32_t fallback)
{
    CMorvaneRegistry serverStore;
    serverStore.Open(trevlo::HKEY_CURRENT_USER, "Morvane\\Trevlo", "TrevloServer");
    uint32_t port = serverStore.GetInt("", "SocketPort", fallback);
    return port >= 1 && port <= 65535 ? port : fallback;
}

bool ConnectToServer(IServerLink& link, CTrevloIpcClient& requests, uint32_t& port,
                     uint32_t vendorKey)
{
    // The server program records the port it listens on when it starts, possibly after the
    // client, so every attempt reads it again.
    port = ReadServerSocketPort(port);
    link.Start(port, vendorKey);
    requests.Start(port, vendorKey);
    return link.Connect();
}

OwnedIpcCmd TakeServerReply(IServerLink& link, uintptr_t connection, uint32_t vendorKey)
{
    OwnedIpcCmd reply = link.TakeReply(connection);
    if (!reply || reply->GetVendorKey() != vendorKey)
        return nullptr;
    return reply;
}
