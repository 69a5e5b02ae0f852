#pragma once
// The datagrams with which NAS devices on the local network are found: a 16-byte header, then
// items of a tag byte, a length byte and that many data bytes. Multi-byte fields are
// little-endian. Nothing else in the system reads or writes this format.
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint16_t DISCOVERY_PORT = 8097;
constexpr uint16_t DISCOVERY_MAGIC = 0x6C43;
constexpr uint16_t DISCOVERY_TYPE_DISCOVER = 1;
constexpr uint16_t DISCOVERY_TYPE_STATUS = 5;
constexpr uint16_t DISCOVERY_REQUEST_VARIANT = 0x0425;

constexpr uint8_t DISCOVERY_ITEM_NAME = 1;
constexpr uint8_t DISCOVERY_ITEM_VERSION = 2;
constexpr uint8_t DISCOVERY_ITEM_CONFIGURED = 32;
constexpr uint8_t DISCOVERY_ITEM_PORT = 53;

constexpr size_t kDiscoveryHeaderSize = 16;
// The most a receiver reads of one datagram.
constexpr size_t kDiscoveryMaxDatagram = 1024;
// The widest text fields of a found device, in UTF-16 units with their terminating zero.
constexpr size_t kRemoteNasIpUnits = 16;
constexpr size_t kRemoteNasTextUnits = 101;
constexpr uint32_t kDefaultNasWebPort = 8080;

struct DiscoveryHeader {
    uint8_t abIdentity[6] = {};
    uint16_t wMagic = DISCOVERY_MAGIC;
    uint16_t wSequence = 0;
    uint16_t wType = 0;
    uint16_t wReserved = 0;
    uint16_t wVariant = DISCOVERY_REQUEST_VARIANT;
};

struct DiscoveryItem {
    uint8_t nTag = 0;
    std::vector<uint8_t> data; // at most 255 bytes travel
};

// One device that answered.
struct tagRemoteNAS {
    uint8_t bConfigured = 0;
    uint32_t dwPort = kDefaultNasWebPort;
    uint8_t abHeader[8] = {}; // bytes 0-7 of its announce: identity and magic
    wxString szIP;            // the sender's dotted address
    wxString szName;          // at most 100 UTF-16 units
    wxString szVersion;       // at most 100 UTF-16 units
};

// False when fewer than 16 bytes are given.
bool ReadDiscoveryHeader(const uint8_t* data, size_t length, DiscoveryHeader& header);
// The header followed by the items; an item's data beyond 255 bytes is cut.
std::vector<uint8_t> BuildDiscoveryDatagram(const DiscoveryHeader& header,
                                            const std::vector<DiscoveryItem>& items = {});
// The 16-byte request that asks every device to announce itself.
std::vector<uint8_t> BuildDiscoverRequest();
// The 16-byte status request answering an announce (at least 16 bytes): its identity, the next
// sequence number modulo 10000, type 5. Empty when the announce is too short.
std::vector<uint8_t> BuildStatusRequest(const uint8_t* announce, size_t length);

// Copies the data of the first item with `tag` (scanning from offset 16) into `out`, at most
// `maxBytes`; the number of bytes copied, 0 when there is none. Only the received bytes are
// read: the scan stops at an item whose header or data would run past `length`.
size_t ReadDiscoveryItem(const uint8_t* data, size_t length, uint8_t tag, uint8_t* out,
                         size_t maxBytes);

// The firmware version text of a version item (byte 0 major*16+minor, byte 1 the patch digit or
// 0xFE, bytes 2-7 of an 8-byte item a suffix text); `wPrefix` for announces of variant 1.
wxString FormatFirmwareVersion(const uint8_t* item, size_t length, bool wPrefix);

// An announce (type 1) read into an entry from `sender`; false when the datagram is not one (too
// short or another type). The name may come out empty.
bool ReadAnnounce(const uint8_t* data, size_t length, const wxString& sender, tagRemoteNAS& entry);
// A status answer (type 5): the configured value (a u32 starting as all ones, its low bytes
// from the item); false when the datagram is not one or carries no configured item.
bool ReadStatusAnswer(const uint8_t* data, size_t length, uint32_t& value);
