/*
 * Reads and writes the discovery datagrams: the 16-byte header is copied field by field in
 * little-endian order, then come tag-length items. Both request builders go through
 * BuildDiscoveryDatagram. On the reading side, FindItem is the one scanner behind
 * ReadDiscoveryItem, ReadAnnounce and ReadStatusAnswer, so no read goes past the received bytes.
 * Received texts are decoded leniently from UTF-8 and cut by FitField to the widths of a found
 * device's fields.
 */
#include "App/Core/Dialogs/NasDiscovery.h"

#include "platform/Utf16.h"

#include <algorithm>
#include <cstring>

namespace {

// Low byte first: the bytes 0x43, 0x6C read as 0x6C43.
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void PutU16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// Cuts a text to a field of `units` UTF-16 units with its terminating zero, on a character
// boundary.
wxString FitField(const wxString& text, size_t units)
{
    // The round trip through a zero-filled buffer of `units` leaves only what such a field can
    // hold.
    std::vector<char16_t> field(units);
    trevlo::CopyToUtf16Field(field.data(), field.size(), text);
    return trevlo::FromUtf16(field.data(), field.size());
}

wxString DecodeUtf8Leniently(const uint8_t* bytes, size_t length)
{
    return trevlo::FromUtf8Leniently(reinterpret_cast<const char*>(bytes), length);
}

// The first item with `tag`, bounded by the received bytes.
bool FindItem(const uint8_t* data, size_t length, uint8_t tag, const uint8_t*& item,
              size_t& itemLength)
{
    if (!data || length < kDiscoveryHeaderSize)
        return false;
    size_t pos = kDiscoveryHeaderSize;
    // Each item needs its two header bytes. The bounds check comes before the tag test, so a
    // matching item whose data would run past `length` is never returned. Example: length 20, an
    // item at 16 with size 5: start 18, 18 + 5 > 20, so false.
    while (pos + 2 <= length) {
        const size_t size = data[pos + 1];
        const size_t start = pos + 2;
        if (start + size > length)
            return false;
        if (data[pos] == tag) {
            item = data + start;
            itemLength = size;
            return true;
        }
        pos = start + size;
    }
    return false;
}

} // namespace

bool ReadDiscoveryHeader(const uint8_t* data, size_t length, DiscoveryHeader& header)
{
    if (!data || length < kDiscoveryHeaderSize)
        return false;
    // Identity at offsets 0-5, then five u16 fields at offsets 6 to 14, filling the 16 header
    // bytes.
    std::memcpy(header.abIdentity, data, sizeof header.abIdentity);
    header.wMagic = ReadU16(data + 6);
    header.wSequence = ReadU16(data + 8);
    header.wType = ReadU16(data + 10);
    header.wReserved = ReadU16(data + 12);
    header.wVariant = ReadU16(data + 14);
    return true;
}

std::vector<uint8_t> BuildDiscoveryDatagram(const DiscoveryHeader& header,
                                            const std::vector<DiscoveryItem>& items)
{
    std::vector<uint8_t> out(header.abIdentity, header.abIdentity + sizeof header.abIdentity);
    PutU16(out, header.wMagic);
    PutU16(out, header.wSequence);
    PutU16(out, header.wType);
    PutU16(out, header.wReserved);
    PutU16(out, header.wVariant);
    for (const DiscoveryItem& item : items) {
        // The length byte can only say 255, so longer data is cut to that.
        const size_t n = std::min<size_t>(item.data.size(), 255);
        out.push_back(item.nTag);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), item.data.begin(), item.data.begin() + static_cast<ptrdiff_t>(n));
    }
    return out;
}

std::vector<uint8_t> BuildDiscoverRequest()
{
    // Every other field keeps its default: zero identity, the magic, sequence 0 and the request
    // variant.
    DiscoveryHeader header;
    header.wType = DISCOVERY_TYPE_DISCOVER;
    return BuildDiscoveryDatagram(header);
}

std::vector<uint8_t> BuildStatusRequest(const uint8_t* announce, size_t length)
{
    DiscoveryHeader received;
    if (!ReadDiscoveryHeader(announce, length, received))
        return {};
    DiscoveryHeader header;
    std::memcpy(header.abIdentity, received.abIdentity, sizeof header.abIdentity);
    // The +1u makes the sum unsigned before the modulo: 41 gives 42, 9999 gives 0, 65535 gives
    // 65536 % 10000 = 5536.
    header.wSequence = static_cast<uint16_t>((received.wSequence + 1u) % 10000u);
    header.wType = DISCOVERY_TYPE_STATUS;
    return BuildDiscoveryDatagram(header);
}

size_t ReadDiscoveryItem(const uint8_t* data, size_t length, uint8_t tag, uint8_t* out,
                         size_t maxBytes)
{
    const uint8_t* item = nullptr;
    size_t itemLength = 0;
    if (!FindItem(data, length, tag, item, itemLength))
        return 0;
    // The return counts the bytes copied, not the item's length. It is the same when `out` is
    // null, though nothing is then written.
    const size_t n = std::min(itemLength, maxBytes);
    if (n > 0 && out)
        std::memcpy(out, item, n);
    return n;
}

wxString FormatFirmwareVersion(const uint8_t* data, size_t length, bool wPrefix)
{
    if (!data || length == 0)
        return wxString();
    // Bytes the item lacks read as zero.
    uint8_t item[8] = {};
    std::memcpy(item, data, std::min<size_t>(length, sizeof item));
    // Example: byte 0 is 0x43 and byte 1 is 2, giving "4.32"; byte 1 of 0xFE gives "4.3".
    const int major = item[0] >> 4;
    const int minor = item[0] & 0x0F;
    const bool noPatch = item[1] == 0xFE;
    const int patch = item[1];
    wxString text;
    // Any length other than 8, longer ones included, takes the short form without prefix or
    // suffix.
    if (length != 8) {
        if (noPatch)
            text.Printf("%d.%d", major, minor);
        else
            text.Printf("%d.%d%d", major, minor, patch);
    } else {
        // The suffix ends at its first zero byte or after 6 bytes. Example: 0x43, 0x02, "ab" gives
        // "4.32ab", or "w4.32ab" with the prefix.
        const size_t suffixLength = strnlen(reinterpret_cast<const char*>(item + 2), 6);
        const wxString suffix = DecodeUtf8Leniently(item + 2, suffixLength);
        const char* prefix = wPrefix ? "w" : "";
        if (noPatch)
            text.Printf("%s%d.%d.%s", prefix, major, minor, suffix);
        else
            text.Printf("%s%d.%d%d%s", prefix, major, minor, patch, suffix);
    }
    return FitField(text, kRemoteNasTextUnits);
}

bool ReadAnnounce(const uint8_t* data, size_t length, const wxString& sender, tagRemoteNAS& entry)
{
    DiscoveryHeader header;
    if (!ReadDiscoveryHeader(data, length, header) || header.wType != DISCOVERY_TYPE_DISCOVER)
        return false;
    // Reset first, so no field of an earlier entry survives a missing item.
    entry = tagRemoteNAS{};
    entry.szIP = FitField(sender, kRemoteNasIpUnits);
    std::memcpy(entry.abHeader, data, sizeof entry.abHeader);

    uint8_t name[kRemoteNasTextUnits] = {};
    const size_t nameBytes =
        ReadDiscoveryItem(data, length, DISCOVERY_ITEM_NAME, name, sizeof name);
    // A name is cut at its first zero byte, and at 101 bytes before decoding; FitField then bounds
    // the decoded text too.
    const size_t nameLength = strnlen(reinterpret_cast<const char*>(name), nameBytes);
    entry.szName = FitField(DecodeUtf8Leniently(name, nameLength), kRemoteNasTextUnits);

    uint8_t port[4] = {};
    ReadDiscoveryItem(data, length, DISCOVERY_ITEM_PORT, port, sizeof port);
    // A shorter port item fills only the low bytes. A missing item leaves 0, which becomes the
    // default web port.
    entry.dwPort = static_cast<uint32_t>(port[0]) | (static_cast<uint32_t>(port[1]) << 8) |
                   (static_cast<uint32_t>(port[2]) << 16) | (static_cast<uint32_t>(port[3]) << 24);
    if (entry.dwPort == 0)
        entry.dwPort = kDefaultNasWebPort;

    uint8_t configured = 0;
    ReadDiscoveryItem(data, length, DISCOVERY_ITEM_CONFIGURED, &configured, 1);
    // Only the item's first byte counts; any nonzero value marks the device as configured.
    entry.bConfigured = configured != 0 ? 1 : 0;

    const uint8_t* version = nullptr;
    size_t versionLength = 0;
    // Without a version item szVersion stays empty.
    if (FindItem(data, length, DISCOVERY_ITEM_VERSION, version, versionLength))
        entry.szVersion = FormatFirmwareVersion(version, versionLength, header.wVariant == 1);
    return true;
}

bool ReadStatusAnswer(const uint8_t* data, size_t length, uint32_t& value)
{
    DiscoveryHeader header;
    if (!ReadDiscoveryHeader(data, length, header) || header.wType != DISCOVERY_TYPE_STATUS)
        return false;
    // Bytes the item lacks stay 0xFF. A 1-byte item of 0x00 gives 0xFFFFFF00 and is accepted; only
    // an all-ones result is refused.
    uint8_t bytes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    if (ReadDiscoveryItem(data, length, DISCOVERY_ITEM_CONFIGURED, bytes, sizeof bytes) == 0)
        return false;
    value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
            (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return value != 0xFFFFFFFFu;
}
