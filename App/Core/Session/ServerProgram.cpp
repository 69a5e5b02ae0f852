#include "App/Core/Session/ServerProgram.h"

#include "App/Core/Base/FrameInterfaces.h"
#include "Common/IPCCmd.h"
#include "Common/MorvaneRegistry.h"
#include "Common/TrevloIpcClient.h"
#include "platform/Process.h"
#include "platform/Tick.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

ServerProgramLaunch LaunchServerProgram(int stderrFd, pid_t* pid)
{
    ServerProgramLaunch launch;
    launch.strPath = trevlo::PathBesideExecutable("TrevloServer");
    std::string path;
    launch.bStarted = trevlo::ProgramBesideExecutable("TrevloServer", path) &&
                      trevlo::SpawnProgram(path, {"/min"}, pid, {true, {}, stderrFd});
    return launch;
}

namespace {

// How much of what a failed copy wrote is shown.
constexpr size_t kMaxSaid = 2000;

// An unnamed file for a copy's standard error: it grows only with what the server writes there,
// which is a line for each failure, and goes with the last descriptor.
int OpenUnnamedFile()
{
    const char* tmp = std::getenv("TMPDIR");
    for (const char* folder : {tmp && *tmp ? tmp : "/tmp", "/tmp"}) {
        const int fd = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
    }
    return ::memfd_create("TrevloServer-stderr", MFD_CLOEXEC);
}

} // namespace

struct CServerProgramKeeper::Copy {
    ~Copy()
    {
        if (nErrFd >= 0)
            ::close(nErrFd);
    }
    int nErrFd = -1;
    bool bServed = false; // GUI thread only
    int nStatus = 0;      // the waitpid status, set before bEnded
    std::atomic<bool> bEnded{false};
};

void CServerProgramKeeper::Start()
{
    if (m_pCopy && !m_pCopy->bEnded.load(std::memory_order_acquire))
        return;
    auto copy = std::make_shared<Copy>();
    copy->nErrFd = OpenUnnamedFile();
    pid_t pid = 0;
    if (!LaunchServerProgram(copy->nErrFd, &pid).bStarted) {
        m_pCopy.reset();
        return;
    }
    m_pCopy = copy;
    // Reaped as soon as it ends, whether or not anyone asks.
    std::thread([copy, pid] {
        int status = 0;
        copy->nStatus = trevlo::WaitProgram(pid, &status, trevlo::kInfinite) ? status : -1;
        copy->bEnded.store(true, std::memory_order_release);
    }).detach();
}

std::optional<ServerProgramEnd> CServerProgramKeeper::TakeFailedStart()
{
    if (!m_pCopy || !m_pCopy->bEnded.load(std::memory_order_acquire))
        return std::nullopt;
    const std::shared_ptr<Copy> copy = std::move(m_pCopy);
    const int status = copy->nStatus;
    if (copy->bServed || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        return std::nullopt;
    ServerProgramEnd end;
    end.nExitCode = WIFEXITED(status)     ? WEXITSTATUS(status)
                    : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                          : -1;
    if (copy->nErrFd >= 0) {
        std::string said(kMaxSaid, '\0');
        const ssize_t n = ::pread(copy->nErrFd, said.data(), said.size(), 0);
        said.resize(n > 0 ? static_cast<size_t>(n) : 0);
        // Whole lines only, so a character is never cut.
        if (said.size() == kMaxSaid && said.rfind('\n') != std::string::npos)
            said.resize(said.rfind('\n'));
        end.strSaid = wxString::FromUTF8(said.data(), said.size()).Trim(true).Trim(false);
    }
    return end;
}

void CServerProgramKeeper::Served()
{
    if (m_pCopy)
        m_pCopy->bServed = true;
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
