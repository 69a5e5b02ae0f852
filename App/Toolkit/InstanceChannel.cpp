#include "App/Toolkit/InstanceChannel.h"

#include "platform/SingleInstance.h"
#include "platform/Socket.h"

#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const char kAck[] = "OK\n";
// Begins a line whose sender waits for the acknowledgement.
const char kConfirmMark = '\x06';
// How long a reader waits for a line, and a confirmed sender for its acknowledgement.
constexpr auto kLineTime = std::chrono::milliseconds(500);
constexpr auto kAckTime = std::chrono::seconds(5);

bool MakeAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

int RemainingMs(std::chrono::steady_clock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads up to a newline within a short, fixed time: a peer that sends nothing cannot hold the
// GUI thread. Empty when no whole line came.
std::string ReadLine(int fd, size_t maxLine, std::chrono::milliseconds limit)
{
    std::string line;
    char buffer[4096];
    const auto until = std::chrono::steady_clock::now() + limit;
    while (line.size() <= maxLine) {
        if (trevlo::WaitReadable(fd, static_cast<uint32_t>(RemainingMs(until))) !=
            trevlo::WaitResult::Ready)
            break;
        const ssize_t n = trevlo::RecvSome(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        line.append(buffer, static_cast<size_t>(n));
        size_t end = line.find('\n');
        if (end != std::string::npos) {
            line.resize(end);
            return line.size() < maxLine ? line : std::string();
        }
    }
    return std::string();
}

// The whole line, or nothing more once the peer is gone.
bool SendText(int fd, const std::string& text)
{
    return trevlo::SendAll(fd, text.data(), text.size());
}

// The peer has not closed its end.
bool PeerStillThere(int fd)
{
    char c = 0;
    const ssize_t n = recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
}

} // namespace

class CInstanceChannel::CReadWaiting final : public wxEventLoopSourceHandler {
public:
    CReadWaiting(CInstanceChannel& channel, std::function<void(const std::string&)> onLine)
        : m_Channel(channel), m_OnLine(std::move(onLine))
    {
    }
    void OnReadWaiting() override
    {
        // A line's handler may close the channel, and this object with it: the handler runs
        // from a copy, and nothing here is touched after it.
        const std::function<void(const std::string&)> onLine = m_OnLine;
        m_Channel.Poll(onLine);
    }
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override {}

private:
    CInstanceChannel& m_Channel;
    std::function<void(const std::string&)> m_OnLine;
};

CInstanceChannel::CInstanceChannel() = default;

CInstanceChannel::~CInstanceChannel() { Close(); }

std::string CInstanceChannel::PathBeside(const trevlo::SingleInstanceLock& lock,
                                         const std::string& name)
{
    const std::string& lockPath = lock.Path();
    const size_t slash = lockPath.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return lockPath.substr(0, slash + 1) + name + ".sock";
}

bool CInstanceChannel::Listen(const std::string& path)
{
    sockaddr_un address;
    if (m_fd >= 0 || !MakeAddress(path, address))
        return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        chmod(path.c_str(), 0600) != 0 || listen(fd, 8) != 0) {
        close(fd);
        return false;
    }
    m_fd = fd;
    m_path = path;
    return true;
}

bool CInstanceChannel::Watch(std::function<void(const std::string&)> onLine)
{
    if (m_fd < 0 || m_pSource)
        return false;
    auto waiting = std::make_unique<CReadWaiting>(*this, std::move(onLine));
    m_pSource.reset(wxEventLoopBase::AddSourceForFD(m_fd, waiting.get(), wxEVENT_SOURCE_INPUT));
    if (!m_pSource)
        return false;
    m_pWaiting = std::move(waiting);
    return true;
}

void CInstanceChannel::StopWatching()
{
    // The source goes first: it must not report a socket that is closed, or one that reuses its
    // number.
    m_pSource.reset();
    m_pWaiting.reset();
}

void CInstanceChannel::Close()
{
    if (m_fd < 0)
        return;
    StopWatching();
    close(m_fd);
    unlink(m_path.c_str());
    m_fd = -1;
    m_path.clear();
}

void CInstanceChannel::Poll(const std::function<void(const std::string&)>& onLine)
{
    if (m_fd < 0)
        return;
    for (int accepted = 0; accepted < 8; ++accepted) {
        int client = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        ucred peer{};
        socklen_t size = sizeof peer;
        std::string line;
        if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid())
            line = ReadLine(client, kMaxLine + 1, kLineTime);
        const bool confirmed = !line.empty() && line.front() == kConfirmMark;
        if (confirmed)
            line.erase(0, 1);
        if (line.size() >= kMaxLine)
            line.clear();
        if (confirmed) {
            // A sender that gave up waiting and went has told its user that the line was not
            // taken: it is not taken now either.
            if (!PeerStillThere(client) || !SendText(client, kAck))
                line.clear();
        } else if (!line.empty()) {
            SendText(client, kAck);
        }
        close(client);
        if (!line.empty())
            onLine(line);
    }
}

bool CInstanceChannel::Send(const std::string& path, const std::string& line, bool confirmed)
{
    sockaddr_un address;
    if (!MakeAddress(path, address) || line.empty() || line.size() >= kMaxLine ||
        line.find('\n') != std::string::npos)
        return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool sent =
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        SendText(fd, (confirmed ? std::string(1, kConfirmMark) : std::string()) + line + "\n");
    if (sent && confirmed)
        sent = ReadLine(fd, sizeof kAck, kAckTime) == std::string(kAck, sizeof kAck - 2);
    close(fd);
    return sent;
}
