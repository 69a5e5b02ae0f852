// Feeds arbitrary datagrams, as any host on the local network can send them, to the discovery
// readers and to the finder behind them. The input is a sequence of datagrams, each a sender
// byte (which of four addresses sent it; the last is the machine's own), a length byte pair
// (little-endian) and the bytes. Whatever arrives: nothing is read or written outside the
// datagram or the caller's buffer, the machine's own datagrams are dropped, each sender is listed
// once with texts that fit their fields (the list read back through status answers), and every
// status request the finder sends is a 16-byte header of type 5 with the identity of the announce
// it answers.
#include "App/Core/Dialogs/NasDiscovery.h"
#include "App/Core/Dialogs/NasFinder.h"
#include "platform/Utf16.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace {

const char* const kSenders[] = {"192.168.1.20", "192.168.1.21", "10.0.0.7", "192.168.1.10"};
const char kOwnAddress[] = "192.168.1.10";

struct Sent {
    wxString via;
    std::vector<uint8_t> bytes;
};

class RecordingSocket final : public IDiscoverySocket {
public:
    explicit RecordingSocket(std::vector<Sent>& sent) : m_Sent(sent) {}
    bool Send(const DiscoveryInterface& via, const uint8_t* data, size_t length) override
    {
        m_Sent.push_back({via.strAddress, std::vector<uint8_t>(data, data + length)});
        return true;
    }
    int Receive(uint8_t*, size_t, size_t&, wxString&, wxString&, int) override { return 0; }

private:
    std::vector<Sent>& m_Sent;
};

class RecordingNetwork final : public IDiscoveryNetwork {
public:
    std::vector<Sent> sent;
    bool ListLocalInterfaces(std::vector<DiscoveryInterface>& interfaces) override
    {
        interfaces = {{kOwnAddress, "192.168.1.255"}, {"10.0.0.1", "10.0.0.255"}};
        return true;
    }
    std::unique_ptr<IDiscoverySocket> OpenSocket(uint16_t) override
    {
        return std::make_unique<RecordingSocket>(sent);
    }
};

bool FitsField(const wxString& text, size_t units) { return trevlo::ToUtf16(text).size() < units; }

// The item readers on one datagram, with a guard after the caller's buffer.
void CheckReaders(const uint8_t* data, size_t length, const wxString& sender)
{
    for (const uint8_t tag : {DISCOVERY_ITEM_NAME, DISCOVERY_ITEM_VERSION,
                              DISCOVERY_ITEM_CONFIGURED, DISCOVERY_ITEM_PORT}) {
        for (const size_t most : {size_t{1}, size_t{255}}) {
            uint8_t out[256 + 8];
            std::memset(out + most, 0xA5, sizeof out - most);
            const size_t n = ReadDiscoveryItem(data, length, tag, out, most);
            if (n > most || (n > 0 && n + kDiscoveryHeaderSize + 2 > length))
                __builtin_trap();
            for (size_t i = most; i < sizeof out; ++i)
                if (out[i] != 0xA5)
                    __builtin_trap();
        }
    }

    DiscoveryHeader header;
    const bool hasHeader = ReadDiscoveryHeader(data, length, header);
    if (hasHeader != (length >= kDiscoveryHeaderSize))
        __builtin_trap();
    tagRemoteNAS entry;
    if (ReadAnnounce(data, length, sender, entry)) {
        if (!hasHeader || header.wType != DISCOVERY_TYPE_DISCOVER || entry.szIP != sender ||
            !FitsField(entry.szName, kRemoteNasTextUnits) ||
            !FitsField(entry.szVersion, kRemoteNasTextUnits) || entry.bConfigured > 1 ||
            entry.dwPort == 0 || std::memcmp(entry.abHeader, data, sizeof entry.abHeader) != 0)
            __builtin_trap();
    }
    uint32_t value = 0;
    if (ReadStatusAnswer(data, length, value) &&
        (!hasHeader || header.wType != DISCOVERY_TYPE_STATUS))
        __builtin_trap();
    const std::vector<uint8_t> status = BuildStatusRequest(data, length);
    if (status.size() != (hasHeader ? kDiscoveryHeaderSize : 0))
        __builtin_trap();
}

void CheckStatusRequest(const Sent& sent, const std::vector<std::vector<uint8_t>>& announces)
{
    DiscoveryHeader header;
    if (sent.bytes.size() != kDiscoveryHeaderSize ||
        !ReadDiscoveryHeader(sent.bytes.data(), sent.bytes.size(), header) ||
        header.wType != DISCOVERY_TYPE_STATUS || header.wMagic != DISCOVERY_MAGIC ||
        header.wSequence >= 10000)
        __builtin_trap();
    for (const std::vector<uint8_t>& announce : announces)
        if (std::memcmp(announce.data(), header.abIdentity, sizeof header.abIdentity) == 0)
            return;
    __builtin_trap();
}

// A device's answer to a status request, saying it is configured.
std::vector<uint8_t> StatusAnswer()
{
    std::vector<uint8_t> answer(kDiscoveryHeaderSize, 0);
    answer[6] = DISCOVERY_MAGIC & 0xFF;
    answer[7] = DISCOVERY_MAGIC >> 8;
    answer[10] = DISCOVERY_TYPE_STATUS;
    answer.insert(answer.end(), {DISCOVERY_ITEM_CONFIGURED, 4, 1, 0, 0, 0});
    return answer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto network = std::make_shared<RecordingNetwork>();
    NasFinder finder(network, 18097);
    if (!finder.HasSockets())
        __builtin_trap();
    size_t callbacks = 0;
    std::set<wxString> reported;
    finder.SetCallback([&](const tagRemoteNAS& entry) {
        ++callbacks;
        reported.insert(entry.szIP);
    });

    std::set<wxString> senders;
    std::vector<std::vector<uint8_t>> announces;
    size_t pos = 0;
    while (pos + 3 <= size) {
        const wxString sender = kSenders[data[pos] % 4];
        size_t length =
            static_cast<size_t>(data[pos + 1]) | (static_cast<size_t>(data[pos + 2]) << 8);
        pos += 3;
        length = std::min({length, size - pos, kDiscoveryMaxDatagram});
        // A copy of exactly the datagram's bytes, so a read past it is caught.
        const std::vector<uint8_t> datagram(data + pos, data + pos + length);
        pos += length;
        CheckReaders(datagram.data(), datagram.size(), sender);
        if (sender != kOwnAddress) {
            senders.insert(sender);
            if (datagram.size() >= kDiscoveryHeaderSize)
                announces.push_back(datagram);
        }
        finder.OnDatagram(kOwnAddress, sender, datagram.data(), datagram.size());
    }

    if (reported.count(kOwnAddress) != 0)
        __builtin_trap();
    // The list as it stands: a status answer from each sender reports its entry when it is
    // listed, and nothing else.
    const std::vector<Sent> requests = network->sent;
    std::vector<tagRemoteNAS> entries;
    finder.SetCallback([&](const tagRemoteNAS& entry) { entries.push_back(entry); });
    const std::vector<uint8_t> status = StatusAnswer();
    for (const char* sender : kSenders)
        finder.OnDatagram(kOwnAddress, sender, status.data(), status.size());
    if (entries.size() > senders.size())
        __builtin_trap();
    std::set<wxString> listed;
    for (const tagRemoteNAS& entry : entries) {
        if (!senders.count(entry.szIP) || !listed.insert(entry.szIP).second ||
            entry.szName.empty() || !FitsField(entry.szName, kRemoteNasTextUnits) ||
            !FitsField(entry.szVersion, kRemoteNasTextUnits))
            __builtin_trap();
    }
    for (const wxString& ip : reported)
        if (!listed.count(ip))
            __builtin_trap();
    for (const Sent& sent : requests)
        CheckStatusRequest(sent, announces);
    return 0;
}
