#pragma once
// How a client program finds the server program and talks to it: starting it from the client's
// own folder, the port it recorded when it began to listen, one connection attempt, and taking a
// reply the link posted. Both client programs use these.
#include "Common/IPCCmd.h"

#include <wx/string.h>

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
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
// (started from elsewhere) still serves the client when none could be started here. With
// `stderrFd` (a descriptor of the caller's, left open) the server writes its standard error
// there; with `pid` the caller owns the child and reaps it (trevlo::WaitProgram).
ServerProgramLaunch LaunchServerProgram(int stderrFd = -1, pid_t* pid = nullptr);

// A copy of the server program that ended as soon as it started, before it served anyone, with a
// failure.
struct ServerProgramEnd {
    wxString strSaid;  // what it wrote on standard error, trimmed; may be empty
    int nExitCode = 0; // its exit code, 128 + n when signal n ended it
};

// The server program as the GUI starts it: at its own start and whenever a reconnection finds
// none listening.
class IServerProgram {
public:
    virtual ~IServerProgram() = default;
    // Starts a copy unless the one started last still runs (it may not listen yet).
    virtual void Start() = 0;
    // The copy started last, when it has ended as soon as it started with a failure; asked once
    // for each copy.
    virtual std::optional<ServerProgramEnd> TakeFailedStart() = 0;
    // A connection was made: the copy running now has served, and its end is no failed start.
    virtual void Served() = 0;
};

// The real one: each copy's standard error goes to an unnamed file, read only when it failed.
class CServerProgramKeeper final : public IServerProgram {
public:
    void Start() override;
    std::optional<ServerProgramEnd> TakeFailedStart() override;
    void Served() override;

private:
    struct Copy;
    // Shared with the thread that waits for the copy to end, which may outlive the keeper.
    std::shared_ptr<Copy> m_pCopy;
};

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
