/*
 * Searches the local network for NAS devices over UDP and keeps a list of the devices found. The
 * constructor lists the interfaces and opens one socket. The first Search starts a listener
 * thread; each Search then broadcasts a discover request from every interface. The listener waits
 * on the socket in short slices and hands each datagram to OnDatagram. OnDatagram records
 * announces in m_Entries under m_Lock, asks configured devices for their status, and passes a copy
 * of each new or updated entry to the callback. Sends from the caller's thread and from the
 * listener are serialized by m_SendLock, and the destructor stops and joins the listener.
 */
#include "App/Core/Dialogs/NasFinder.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// How long the listener waits for a datagram before it looks at its stop flag again.
constexpr int kListenSliceMs = 100;

// Only a well-formed dotted IPv4 text makes inet_pton return 1, so empty or IPv6 text gives false.
bool ParseIPv4(const wxString& text, in_addr& address)
{
    const wxScopedCharBuffer ascii = text.ToAscii();
    return inet_pton(AF_INET, ascii.data(), &address) == 1;
}

wxString DottedOf(const in_addr& address)
{
    // INET_ADDRSTRLEN has room for the longest dotted quad and its terminator.
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return wxString::FromAscii(text);
}

// Owns the descriptor and closes it on destruction. The socket is bound to m_nPort, and every send
// goes to that same port at the destination.
class SystemDiscoverySocket final : public IDiscoverySocket {
public:
    SystemDiscoverySocket(int fd, uint16_t port) : m_nFd(fd), m_nPort(port) {}
    ~SystemDiscoverySocket() override { close(m_nFd); }

    // False when strDestination does not parse or the kernel takes fewer than `length` bytes. When
    // strAddress does not parse, no control message is attached and routing picks the source.
    bool Send(const DiscoveryInterface& via, const uint8_t* data, size_t length) override
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(m_nPort);
        if (!ParseIPv4(via.strDestination, to.sin_addr))
            return false;
        // iovec has a non-const pointer, but sendmsg only reads the bytes.
        iovec iov{const_cast<uint8_t*>(data), length};
        msghdr msg{};
        msg.msg_name = &to;
        msg.msg_namelen = sizeof to;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        // The interface's address as the source: for the limited broadcast the kernel then
        // also sends it out of that interface.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        in_pktinfo info{};
        if (ParseIPv4(via.strAddress, info.ipi_spec_dst)) {
            msg.msg_control = control;
            msg.msg_controllen = sizeof control;
            cmsghdr* c = CMSG_FIRSTHDR(&msg);
            c->cmsg_level = IPPROTO_IP;
            c->cmsg_type = IP_PKTINFO;
            c->cmsg_len = CMSG_LEN(sizeof info);
            std::memcpy(CMSG_DATA(c), &info, sizeof info);
        }
        const ssize_t sent = sendmsg(m_nFd, &msg, MSG_NOSIGNAL);
        return sent == static_cast<ssize_t>(length);
    }

    // Polls first and then reads without blocking. EINTR and a vanished datagram count as "nothing
    // came", so the listener loops and looks at its stop flag again instead of ending.
    int Receive(uint8_t* buffer, size_t capacity, size_t& received, wxString& sender,
                wxString& arrivedOn, int timeoutMs) override
    {
        pollfd p{m_nFd, POLLIN, 0};
        const int ready = poll(&p, 1, timeoutMs);
        if (ready < 0)
            return errno == EINTR ? 0 : -1;
        if (ready == 0)
            return 0;
        // An error or invalid descriptor returns -1, which ends the listener loop.
        if (p.revents & (POLLERR | POLLNVAL))
            return -1;
        sockaddr_in from{};
        iovec iov{buffer, capacity};
        // Room for the IP_PKTINFO control message that OpenSocket enabled.
        alignas(cmsghdr) char control[256] = {};
        msghdr msg{};
        msg.msg_name = &from;
        msg.msg_namelen = sizeof from;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(m_nFd, &msg, MSG_DONTWAIT);
        if (n < 0)
            return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
        // A UDP datagram longer than `capacity` is cut to `capacity` bytes; the rest is discarded.
        received = static_cast<size_t>(n);
        sender = DottedOf(from.sin_addr);
        // Stays empty when no IP_PKTINFO message came; RequestStatus then uses the first
        // interface.
        arrivedOn.clear();
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info{};
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                // ipi_spec_dst is the local address, not the header destination, so it compares
                // equal to an interface's strAddress.
                arrivedOn = DottedOf(info.ipi_spec_dst);
            }
        }
        return 1;
    }

private:
    int m_nFd;
    uint16_t m_nPort;
};

class SystemDiscoveryNetwork final : public IDiscoveryNetwork {
public:
    SystemDiscoveryNetwork() = default;
    explicit SystemDiscoveryNetwork(std::vector<DiscoveryInterface> fixed)
        : m_bFixed(true), m_Fixed(std::move(fixed))
    {
    }

    // A fixed list is returned unchanged on every call. Otherwise getifaddrs gives one entry per
    // address, so an interface with two IPv4 addresses yields two entries, up to
    // kMaxDiscoveryInterfaces.
    bool ListLocalInterfaces(std::vector<DiscoveryInterface>& interfaces) override
    {
        if (m_bFixed) {
            interfaces = m_Fixed;
            return true;
        }
        interfaces.clear();
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0)
            return false;
        for (const ifaddrs* i = list; i && interfaces.size() < kMaxDiscoveryInterfaces;
             i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
                continue;
            if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & (IFF_LOOPBACK | IFF_POINTOPOINT)))
                continue;
            // strDestination keeps its default, the limited broadcast.
            DiscoveryInterface entry;
            entry.strAddress =
                DottedOf(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr);
            interfaces.push_back(entry);
        }
        // The addresses were already copied into wxStrings, so the list can be freed here.
        freeifaddrs(list);
        return true;
    }

    std::unique_ptr<IDiscoverySocket> OpenSocket(uint16_t port) override
    {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return nullptr;
        const int one = 1;
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(port);
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        // SO_REUSEADDR lets other sockets that also set it bind the same port. SO_BROADCAST
        // permits sending to 255.255.255.255. IP_PKTINFO makes Receive learn the arrival address.
        // If any step fails, the descriptor is closed and null is returned, so HasSockets is
        // false.
        if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
            setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0 ||
            setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &one, sizeof one) != 0 ||
            bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
            close(fd);
            return nullptr;
        }
        return std::make_unique<SystemDiscoverySocket>(fd, port);
    }

private:
    bool m_bFixed = false;
    std::vector<DiscoveryInterface> m_Fixed;
};

} // namespace

std::shared_ptr<IDiscoveryNetwork> MakeSystemDiscoveryNetwork()
{
    return std::make_shared<SystemDiscoveryNetwork>();
}

std::shared_ptr<IDiscoveryNetwork>
MakeSystemDiscoveryNetwork(std::vector<DiscoveryInterface> interfaces)
{
    return std::make_shared<SystemDiscoveryNetwork>(std::move(interfaces));
}

NasFinder::NasFinder(std::shared_ptr<IDiscoveryNetwork> network, uint16_t port)
    : m_pNetwork(std::move(network))
{
    // A null network or a failed listing leaves no interfaces. The resize bounds a fixed list,
    // which ListLocalInterfaces does not cut.
    if (!m_pNetwork || !m_pNetwork->ListLocalInterfaces(m_Interfaces))
        m_Interfaces.clear();
    if (m_Interfaces.size() > kMaxDiscoveryInterfaces)
        m_Interfaces.resize(kMaxDiscoveryInterfaces);
    // Without interfaces no socket is opened, so HasSockets stays false.
    if (!m_Interfaces.empty())
        m_pSocket = m_pNetwork->OpenSocket(port);
}

NasFinder::~NasFinder()
{
    // Receive waits at most kListenSliceMs, so the listener sees the flag within one slice. The
    // members, the socket among them, are destroyed only after this join.
    m_bStop = true;
    if (m_Listener.joinable())
        m_Listener.join();
}

bool NasFinder::Search()
{
    // With nothing to search from, nothing is sent but the result is still true; the result also
    // ignores each Send's outcome.
    if (!HasSockets())
        return true;
    // Only the first call starts the listener; later calls only broadcast again.
    if (!m_Listener.joinable())
        m_Listener = std::thread([this] { Listen(); });
    const std::vector<uint8_t> request = BuildDiscoverRequest();
    // RequestStatus sends from the listener thread, so the shared socket's sends are serialized
    // here.
    std::lock_guard<std::mutex> lock(m_SendLock);
    for (const DiscoveryInterface& via : m_Interfaces)
        m_pSocket->Send(via, request.data(), request.size());
    return true;
}

void NasFinder::RequestStatus(const wxString& arrivedOn, const uint8_t* announce, size_t length)
{
    if (!HasSockets())
        return;
    const std::vector<uint8_t> request = BuildStatusRequest(announce, length);
    // An announce that gives no status request sends nothing.
    if (request.empty())
        return;
    // The front interface is the fallback. The loop keeps the last interface whose address
    // matches.
    const DiscoveryInterface* via = &m_Interfaces.front();
    for (const DiscoveryInterface& i : m_Interfaces)
        if (i.strAddress == arrivedOn)
            via = &i;
    std::lock_guard<std::mutex> lock(m_SendLock);
    m_pSocket->Send(*via, request.data(), request.size());
}

bool NasFinder::IsOwnAddress(const wxString& address) const
{
    for (const DiscoveryInterface& i : m_Interfaces)
        if (i.strAddress == address)
            return true;
    return false;
}

void NasFinder::Listen()
{
    uint8_t buffer[kDiscoveryMaxDatagram];
    while (!m_bStop) {
        size_t received = 0;
        wxString sender, arrivedOn;
        const int got =
            m_pSocket->Receive(buffer, sizeof buffer, received, sender, arrivedOn, kListenSliceMs);
        // A socket failure ends the thread. m_Listener stays joinable, so a later Search does not
        // start another listener.
        if (got < 0)
            break;
        // Empty datagrams are skipped.
        if (got > 0 && received > 0)
            OnDatagram(arrivedOn, sender, buffer, received);
    }
}

void NasFinder::OnDatagram(const wxString& arrivedOn, const wxString& sender, const uint8_t* data,
                           size_t length)
{
    // Drops this machine's own broadcasts when they come back to it.
    if (IsOwnAddress(sender))
        return;
    DiscoveryHeader header;
    if (!ReadDiscoveryHeader(data, length, header))
        return;

    tagRemoteNAS found;
    if (header.wType == DISCOVERY_TYPE_DISCOVER) {
        tagRemoteNAS entry;
        // Announces that do not parse or carry no name are ignored.
        if (!ReadAnnounce(data, length, sender, entry) || entry.szName.empty())
            return;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            // Devices are keyed by IP. A repeat announce only refreshes the name and returns at
            // once, without a status request or a callback.
            for (tagRemoteNAS& listed : m_Entries) {
                if (listed.szIP == entry.szIP) {
                    listed.szName = entry.szName;
                    return;
                }
            }
            m_Entries.push_back(entry);
        }
        // Sent after m_Lock is released, so m_Lock and m_SendLock are never held together.
        if (entry.bConfigured)
            RequestStatus(arrivedOn, data, length);
        found = entry;
    } else if (header.wType == DISCOVERY_TYPE_STATUS) {
        uint32_t value = 0;
        if (!ReadStatusAnswer(data, length, value))
            return;
        std::lock_guard<std::mutex> lock(m_Lock);
        auto it = m_Entries.begin();
        // A status answer is matched to an entry by its sender; an answer from an unlisted sender
        // is dropped.
        while (it != m_Entries.end() && it->szIP != sender)
            ++it;
        if (it == m_Entries.end())
            return;
        // Only the value 1 counts as configured; anything else stores 0.
        it->bConfigured = value == 1 ? 1 : 0;
        found = *it;
    } else {
        return;
    }
    // Runs on the listener thread with no lock held, since both lock scopes have ended.
    if (m_Callback)
        m_Callback(found);
}
