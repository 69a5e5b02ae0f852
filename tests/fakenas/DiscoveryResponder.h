#pragma once
// The test NAS's answer to the network search of the GUI: a UDP socket on a loopback address
// that answers a discover request (16 bytes or more, type 1) with an announce carrying the
// device's name, firmware version, configured flag and web port, and a status request (type 5)
// with its configured value. Written from the datagram format as devices send it, independently
// of the GUI's own reader.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trevlo::fakenas {

struct DiscoveryDevice {
    uint8_t identity[6] = {0x00, 0x11, 0x32, 0x0A, 0x0B, 0x0C};
    uint16_t sequence = 41;
    uint16_t variant = 0;
    std::string name = "TestNAS";
    std::vector<uint8_t> version = {0x31, 0x05}; // "3.15"
    bool configured = false;
    // The status answer's configured item: 1 configured, other values not.
    std::vector<uint8_t> statusValue = {1, 0, 0, 0};
    uint32_t webPort = 0; // 0: no port item (the finder reads 8080)
    // The source address of its answers (one of the host's); empty: the one the route gives.
    std::string answerFrom;
};

class DiscoveryResponder {
public:
    // Binds `address` (a loopback address) on `port`, 0 for a free one; Port() tells which.
    explicit DiscoveryResponder(DiscoveryDevice device, const std::string& address = "127.0.0.2",
                                uint16_t port = 0);
    ~DiscoveryResponder();
    DiscoveryResponder(const DiscoveryResponder&) = delete;
    DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

    bool Ok() const { return m_nFd >= 0; }
    uint16_t Port() const { return m_nPort; }
    // The requests received so far, by type.
    int DiscoverRequests() const { return m_nDiscover; }
    int StatusRequests() const { return m_nStatus; }
    // The last status request's bytes.
    std::vector<uint8_t> LastStatusRequest() const;

private:
    void Serve();
    std::vector<uint8_t> Announce() const;
    std::vector<uint8_t> StatusAnswer(const uint8_t* request) const;

    DiscoveryDevice m_Device;
    int m_nFd = -1;
    uint16_t m_nPort = 0;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nDiscover{0};
    std::atomic<int> m_nStatus{0};
    mutable std::mutex m_Lock;
    std::vector<uint8_t> m_LastStatus;
    std::thread m_Thread;
};

} // namespace trevlo::fakenas
