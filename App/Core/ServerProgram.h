#pragma once
// How a client program finds the server program: starting it from the client's own folder, and
// the port it recorded when it began to listen. Both client programs use these.
#include <cstdint>

// The default port of the local protocol.
inline constexpr uint32_t kDefaultServerPort = 9556;

// Starts "TrevloServer" from the folder of the running program with "/min", without waiting.
// The server refuses to run twice, so this is done on every start; a missing file is no error,
// the client keeps trying to connect.
void LaunchServerProgram();

// The port the client connects to: the "SocketPort" the server program wrote into its own store
// when it started listening, else `fallback`. Values outside 1 to 65535 count as missing.
uint32_t ReadServerSocketPort(uint32_t fallback);
