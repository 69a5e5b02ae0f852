#pragma once
// Finds NAS devices on the local network: a discover request goes out as a broadcast from every
// local IPv4 interface, the devices' announces come back, configured devices are asked for
// their status, and each device reaches the caller through a callback (on the finder's listener
// thread) as a copy of its entry.
//
// The network is an interface of its own so that tests run on loopback with a port and an
// interface list of their choosing. On Linux a socket bound to one interface's address does not
// receive broadcasts, so the system network receives on one socket bound to the wildcard address
// and the port, learns for each datagram the local address it arrived on (IP_PKTINFO), and sends
// through the same socket with the interface's address as the source.
#include "App/Core/Dialogs/NasDiscovery.h"

#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// One local interface the finder broadcasts from.
struct DiscoveryInterface {
    wxString strAddress;                         // its IPv4 address, dotted
    wxString strDestination = "255.255.255.255"; // where its requests go
};

class IDiscoverySocket {
public:
    virtual ~IDiscoverySocket() = default;
    // Sends the bytes from `via`'s address to its destination on the socket's port.
    virtual bool Send(const DiscoveryInterface& via, const uint8_t* data, size_t length) = 0;
    // Waits at most `timeoutMs` for one datagram: 1 with its bytes (at most `capacity`), the
    // sender's dotted address and the local address it arrived on; 0 when none came; -1 when
    // the socket failed.
    virtual int Receive(uint8_t* buffer, size_t capacity, size_t& received, wxString& sender,
                        wxString& arrivedOn, int timeoutMs) = 0;
};

class IDiscoveryNetwork {
public:
    virtual ~IDiscoveryNetwork() = default;
    // The interfaces to search from (never loopback or point-to-point ones); false when they
    // cannot be listed.
    virtual bool ListLocalInterfaces(std::vector<DiscoveryInterface>& interfaces) = 0;
    // A datagram socket on `port` that may broadcast; null when it cannot be made or bound.
    virtual std::unique_ptr<IDiscoverySocket> OpenSocket(uint16_t port) = 0;
};

// The machine's own network: UDP sockets and the IPv4 interfaces that are up.
std::shared_ptr<IDiscoveryNetwork> MakeSystemDiscoveryNetwork();
// UDP sockets of the machine with a fixed interface list (tests search on loopback this way).
std::shared_ptr<IDiscoveryNetwork>
MakeSystemDiscoveryNetwork(std::vector<DiscoveryInterface> interfaces);

// At most this many interfaces are searched from.
constexpr size_t kMaxDiscoveryInterfaces = 20;

class NasFinder {
public:
    using Callback = std::function<void(const tagRemoteNAS& entry)>;

    // Lists the interfaces and opens the socket; the listener starts with the first Search.
    NasFinder(std::shared_ptr<IDiscoveryNetwork> network, uint16_t port = DISCOVERY_PORT);
    // Stops and joins the listener.
    ~NasFinder();
    NasFinder(const NasFinder&) = delete;
    NasFinder& operator=(const NasFinder&) = delete;

    // False when there is no interface to search from or the socket could not be bound.
    bool HasSockets() const { return m_pSocket != nullptr && !m_Interfaces.empty(); }
    // Set before Search; called on the listener thread.
    void SetCallback(Callback callback) { m_Callback = std::move(callback); }

    // Sends the discover request from every interface.
    bool Search();
    // Sends a status request for an announce from the interface whose address is `arrivedOn`
    // (the first one when none matches).
    void RequestStatus(const wxString& arrivedOn, const uint8_t* announce, size_t length);
    // One received datagram (the listener calls it; tests may call it directly). Datagrams from
    // the machine's own addresses are dropped.
    void OnDatagram(const wxString& arrivedOn, const wxString& sender, const uint8_t* data,
                    size_t length);

private:
    void Listen();
    bool IsOwnAddress(const wxString& address) const;

    std::shared_ptr<IDiscoveryNetwork> m_pNetwork;
    std::vector<DiscoveryInterface> m_Interfaces;
    std::unique_ptr<IDiscoverySocket> m_pSocket;
    Callback m_Callback;

    std::mutex m_Lock; // the entry list; several parsers may run at once
    std::vector<tagRemoteNAS> m_Entries;
    std::mutex m_SendLock;

    std::atomic<bool> m_bStop{false};
    std::thread m_Listener;
};
