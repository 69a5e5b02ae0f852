#pragma once
// How a client program finds the server program and talks to it: starting it from the client's
// own folder, the port it recorded when it began to listen, one connection attempt, and taking a
// reply the link posted. Both client programs use these.
#include "Common/IPCCmd.h"

#include <cstdint>
#include <string>

class CTrevloIpcClient;
class IServerLink;

// The default port of the local protocol.
inline constexpr uint32_t kDefaultServerPort = 9556;

// What became of starting the server program.
struct ServerProgramLaunch {
    // Where it was looked for: "TrevloServer" in the folder of the running program.
    std::string strPath;
    // A program was found there and started.
    bool bStarted = false;
};

// Starts "TrevloServer" from the folder of the running program with "/min", without waiting, as a
// background program of its own (its log is where it tells what it does).
// The server refuses to run twice, so this is done on every start. A server that runs already
// (started from elsewhere) still serves the client when none could be started here.
ServerProgramLaunch LaunchServerProgram();

// The port the client connects to: the "SocketPort" the server program wrote into its own store
// when it started listening, else `fallback`. Values outside 1 to 65535 count as missing.
uint32_t ReadServerSocketPort(uint32_t fallback);

// One connection attempt on the port the server program recorded, else on `port`, which is set
// to the port tried. The link and the request encoders both get the port and the vendor key.
bool ConnectToServer(IServerLink& link, CTrevloIpcClient& requests, uint32_t& port,
                     uint32_t vendorKey);

// The reply the link handed over with a post of WM_TRV_IPC_RECEIVED: null when it came from an
// earlier connection or carries another vendor key.
OwnedIpcCmd TakeServerReply(IServerLink& link, uintptr_t connection, uint32_t vendorKey);
