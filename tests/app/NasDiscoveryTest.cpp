// The search datagrams byte for byte, and the finder's list of devices over a scripted network
// and over real sockets on loopback against the test NAS's responder.
#include "App/Core/Dialogs/NasDiscovery.h"
#include "App/Core/Dialogs/NasFinder.h"
#include "tests/fakenas/DiscoveryResponder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

namespace {

using Bytes = std::vector<uint8_t>;

// Lays out the 16-byte header the other helpers start from: the 6-byte identity, the two fixed
// bytes 0x43 0x6C, the sequence low byte first, the type as one byte followed by three zeros, then
// the variant low byte first. The type is cast to one byte, so only its low byte lands at offset
// 10. For example, Header(1, 300) puts 0x2C, 0x01 at offsets 8 and 9.
Bytes Header(uint16_t type, uint16_t sequence = 0, uint16_t variant = 0,
             Bytes identity = {1, 2, 3, 4, 5, 6})
{
    Bytes out = identity;
    out.insert(out.end(),
               {0x43, 0x6C, static_cast<uint8_t>(sequence & 0xFF),
                static_cast<uint8_t>(sequence >> 8), static_cast<uint8_t>(type), 0, 0, 0,
                static_cast<uint8_t>(variant & 0xFF), static_cast<uint8_t>(variant >> 8)});
    return out;
}

// Appends one tag-length-value item. The length is a single byte, so the callers here keep every
// item at 255 bytes or fewer. It returns the same vector, so a call can stand alone or be used as
// the result.
Bytes& Item(Bytes& out, uint8_t tag, const Bytes& data)
{
    out.push_back(tag);
    out.push_back(static_cast<uint8_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Copies the characters without the terminating zero, so a name item holds exactly the text's
// bytes.
Bytes Text(const char* text) { return Bytes(text, text + strlen(text)); }

// A device's answer to a status request: configured (1) or not.
Bytes StatusAnswer(uint8_t configured)
{
    // The configured flag is sent as four bytes with the value in the low byte, which is the form
    // the status reader expects for a full value.
    Bytes d = Header(DISCOVERY_TYPE_STATUS);
    return Item(d, DISCOVERY_ITEM_CONFIGURED, {configured, 0, 0, 0});
}

// An announce of a device named `name`, configured or not.
Bytes Announce(const char* name, bool configured = false, uint16_t sequence = 7)
{
    Bytes d = Header(DISCOVERY_TYPE_DISCOVER, sequence);
    Item(d, DISCOVERY_ITEM_NAME, Text(name));
    Item(d, DISCOVERY_ITEM_CONFIGURED, {static_cast<uint8_t>(configured ? 1 : 0)});
    return d;
}

TEST(DiscoveryCodec, RequestsAreTheGoldenBytes)
{
    // The discover request carries an all-zero identity, sequence 0 and type 1. Its last two bytes
    // are 0x25 0x04, where Header would put the variant, so the request is compared against
    // literal bytes rather than built with Header.
    EXPECT_EQ(BuildDiscoverRequest(),
              (Bytes{0, 0, 0, 0, 0, 0, 0x43, 0x6C, 0, 0, 0x01, 0, 0, 0, 0x25, 0x04}));

    // The status request echoes the identity and counts the sequence on modulo 10000.
    const Bytes announce =
        Header(DISCOVERY_TYPE_DISCOVER, 9999, 1, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5});
    // The 6 identity bytes come from the announce, the type becomes 5, and sequence 9999 plus one
    // wraps to 0 at offsets 8 and 9. The announce's variant of 1 is not echoed: the request ends
    // in 0x25 0x04 like the discover request.
    EXPECT_EQ(
        BuildStatusRequest(announce.data(), announce.size()),
        (Bytes{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0x43, 0x6C, 0, 0, 0x05, 0, 0, 0, 0x25, 0x04}));
    const Bytes second = Header(DISCOVERY_TYPE_DISCOVER, 0x1234);
    const Bytes status = BuildStatusRequest(second.data(), second.size());
    ASSERT_EQ(status.size(), 16u);
    // 0x1234 is 4660, and one more is 4661 (0x1235), still below 10000, so no wrap applies.
    EXPECT_EQ(status[8] | (status[9] << 8), 0x1235);
    // Fifteen bytes is one short of a full header, so no status request can be built and the
    // result is empty.
    EXPECT_TRUE(BuildStatusRequest(second.data(), 15).empty());
}

TEST(DiscoveryCodec, BuiltDatagramsReadBackItemByItem)
{
    DiscoveryHeader header;
    header.wType = DISCOVERY_TYPE_DISCOVER;
    header.wSequence = 300;
    const Bytes d = BuildDiscoveryDatagram(
        header, {{DISCOVERY_ITEM_NAME, Text("Shelf")}, {DISCOVERY_ITEM_PORT, {0x50, 0x00}}});
    // A header with only type and sequence set still produces 0x25 0x04 in its last two bytes.
    // Sequence 300 is 0x012C, written as 0x2C 0x01.
    Bytes expected = {0, 0, 0, 0, 0, 0, 0x43, 0x6C, 0x2C, 0x01, 0x01, 0, 0, 0, 0x25, 0x04};
    Item(expected, 1, Text("Shelf"));
    // Comparing against literal tags 1 and 53 also checks that the name and port item constants
    // have exactly these values.
    Item(expected, 53, {0x50, 0x00});
    EXPECT_EQ(d, expected);

    DiscoveryHeader read;
    ASSERT_TRUE(ReadDiscoveryHeader(d.data(), d.size(), read));
    EXPECT_EQ(read.wSequence, 300);
    EXPECT_EQ(read.wType, DISCOVERY_TYPE_DISCOVER);
    uint8_t port[4] = {};
    // The return value is the number of bytes copied: the port item holds 2. The absent version
    // item returns 0.
    EXPECT_EQ(ReadDiscoveryItem(d.data(), d.size(), DISCOVERY_ITEM_PORT, port, 4), 2u);
    EXPECT_EQ(port[0], 0x50);
    EXPECT_EQ(ReadDiscoveryItem(d.data(), d.size(), DISCOVERY_ITEM_VERSION, port, 4), 0u);
}

TEST(DiscoveryCodec, AnnounceIsReadIntoAnEntry)
{
    Bytes d = Header(DISCOVERY_TYPE_DISCOVER, 5, 0, {9, 8, 7, 6, 5, 4});
    Item(d, DISCOVERY_ITEM_NAME, Text("Attic NAS"));
    Item(d, DISCOVERY_ITEM_VERSION, {0x31, 0x05});
    Item(d, DISCOVERY_ITEM_CONFIGURED, {1});
    Item(d, DISCOVERY_ITEM_PORT, {0x50, 0x00});
    tagRemoteNAS entry;
    ASSERT_TRUE(ReadAnnounce(d.data(), d.size(), "192.168.1.20", entry));
    EXPECT_EQ(entry.szIP, "192.168.1.20");
    EXPECT_EQ(entry.szName, "Attic NAS");
    // The first version byte gives "3.1" from its high and low nibbles, and the second byte adds
    // the patch number 5.
    EXPECT_EQ(entry.szVersion, "3.15");
    EXPECT_EQ(entry.bConfigured, 1);
    // The port bytes 0x50 0x00 are read low byte first, which gives 80.
    EXPECT_EQ(entry.dwPort, 80u);
    // abHeader keeps the first 8 header bytes: the identity followed by the two fixed bytes.
    EXPECT_EQ(Bytes(entry.abHeader, entry.abHeader + 8), (Bytes{9, 8, 7, 6, 5, 4, 0x43, 0x6C}));

    // Defaults: no port item or a port of 0 is 8080; no configured item is not configured.
    Bytes bare = Header(DISCOVERY_TYPE_DISCOVER);
    Item(bare, DISCOVERY_ITEM_NAME, Text("x"));
    // A port item of four zero bytes reads as port 0, which falls back to the 8080 default.
    Item(bare, DISCOVERY_ITEM_PORT, {0, 0, 0, 0});
    ASSERT_TRUE(ReadAnnounce(bare.data(), bare.size(), "10.0.0.1", entry));
    EXPECT_EQ(entry.dwPort, 8080u);
    // The same entry is reused from the first announce, which was configured and had a version.
    // These checks therefore show that ReadAnnounce resets those fields rather than leaving the
    // earlier values.
    EXPECT_EQ(entry.bConfigured, 0);
    EXPECT_TRUE(entry.szVersion.empty());

    // Not an announce.
    const Bytes status = Header(DISCOVERY_TYPE_STATUS);
    EXPECT_FALSE(ReadAnnounce(status.data(), status.size(), "10.0.0.1", entry));
    // A 15-byte prefix of a valid announce is shorter than the header and is rejected.
    EXPECT_FALSE(ReadAnnounce(d.data(), 15, "10.0.0.1", entry));
}

TEST(DiscoveryCodec, FirmwareVersionTexts)
{
    struct Case {
        Bytes item;
        bool variant1;
        const char* text;
    } cases[] = {
        {{0x31, 0x05}, false, "3.15"},
        {{0x40, 0xFE}, false, "4.0"},
        {{0x40, 0xFE}, true, "4.0"}, // the "w" belongs to 8-byte items only
        {{0x21, 0xFE, 'b', 'e', 't', 'a', 0, 0}, false, "2.1.beta"},
        {{0x21, 0xFE, 'b', 'e', 't', 'a', 0, 0}, true, "w2.1.beta"},
        {{0x21, 0x03, 'R', 'C', '1', 0, 0, 0}, false, "2.13RC1"},
        {{0x21, 0x03, 'R', 'C', '1', 0, 0, 0}, true, "w2.13RC1"},
        {{0x21, 0x03, 'a', 'b', 'c', 'd', 'e', 'f'}, false, "2.13abcdef"},
        {{0x21, 0x03, 'x'}, false, "2.13"}, // not 8 bytes: no suffix
        {{0x12}, false, "1.20"},            // a missing patch byte reads as 0
        {{}, false, ""},
    };
    // In this table a second byte of 0xFE means no patch number. Only an 8-byte item adds the
    // suffix text, up to its first zero byte, and only then does variant1 add the leading "w".
    for (const Case& c : cases)
        EXPECT_EQ(FormatFirmwareVersion(c.item.data(), c.item.size(), c.variant1), c.text)
            << c.text;

    // In an announce the variant field chooses the "w".
    Bytes d = Header(DISCOVERY_TYPE_DISCOVER, 0, 1);
    Item(d, DISCOVERY_ITEM_NAME, Text("n"));
    // Header's variant argument of 1 (offsets 14 and 15) is what makes ReadAnnounce pass variant1
    // to the formatter.
    Item(d, DISCOVERY_ITEM_VERSION, {0x21, 0xFE, 'b', 0, 0, 0, 0, 0});
    tagRemoteNAS entry;
    ASSERT_TRUE(ReadAnnounce(d.data(), d.size(), "10.0.0.1", entry));
    EXPECT_EQ(entry.szVersion, "w2.1.b");
}

TEST(DiscoveryCodec, ItemsAreReadOnlyWithinTheReceivedBytes)
{
    // The name item claims 40 bytes but the datagram ends after 5 of them.
    Bytes cut = Header(DISCOVERY_TYPE_DISCOVER);
    // The bytes are written directly, not through Item, so the length byte can claim 40 bytes
    // while only 5 follow.
    cut.insert(cut.end(), {DISCOVERY_ITEM_NAME, 40, 'a', 'b', 'c', 'd', 'e'});
    tagRemoteNAS entry;
    // The announce is still accepted. Only the name item, which overruns the datagram, is ignored.
    ASSERT_TRUE(ReadAnnounce(cut.data(), cut.size(), "10.0.0.1", entry));
    EXPECT_TRUE(entry.szName.empty());

    // An item header cut in half, and an item after a cut one, are not found either.
    Bytes half = Announce("ok");
    // A lone tag byte with no length byte after it is not read as an item.
    half.push_back(DISCOVERY_ITEM_PORT);
    uint8_t out[4] = {};
    EXPECT_EQ(ReadDiscoveryItem(half.data(), half.size(), DISCOVERY_ITEM_PORT, out, 4), 0u);
    Bytes behind = Header(DISCOVERY_TYPE_DISCOVER);
    // The version item claims 200 bytes but only 2 follow. The item walk stops there, so the name
    // item placed after it is never reached.
    behind.insert(behind.end(), {DISCOVERY_ITEM_VERSION, 200, 1, 2});
    Item(behind, DISCOVERY_ITEM_NAME, Text("hidden"));
    EXPECT_EQ(ReadDiscoveryItem(behind.data(), behind.size(), DISCOVERY_ITEM_NAME, out, 4), 0u);

    // The first matching item counts; a copy is capped at the field's size.
    Bytes two = Header(DISCOVERY_TYPE_DISCOVER);
    Item(two, DISCOVERY_ITEM_PORT, {1, 2, 3, 4, 5, 6});
    Item(two, DISCOVERY_ITEM_PORT, {9});
    // The first port item wins even though a later one exists. Its 6 bytes are cut to the 4-byte
    // output, and the count returned is 4.
    EXPECT_EQ(ReadDiscoveryItem(two.data(), two.size(), DISCOVERY_ITEM_PORT, out, 4), 4u);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{1, 2, 3, 4}));
}

TEST(DiscoveryCodec, OversizedNamesAreCutToTheirField)
{
    // A 255-byte name: 101 bytes are read, 100 characters kept.
    Bytes d = Header(DISCOVERY_TYPE_DISCOVER);
    // 255 is the largest length a one-byte item length can state.
    Item(d, DISCOVERY_ITEM_NAME, Bytes(255, 'N'));
    tagRemoteNAS entry;
    ASSERT_TRUE(ReadAnnounce(d.data(), d.size(), "10.0.0.1", entry));
    EXPECT_EQ(entry.szName, wxString(100, 'N'));

    // Multi-byte UTF-8 stays whole; a character cut at the 101-byte edge becomes U+FFFD.
    Bytes utf;
    for (int i = 0; i < 50; ++i)
        utf.insert(utf.end(), {0xC3, 0xA9});   // é, 100 bytes
    utf.insert(utf.end(), {0xE2, 0x82, 0xAC}); // €, cut after its first byte
    Bytes e = Header(DISCOVERY_TYPE_DISCOVER);
    Item(e, DISCOVERY_ITEM_NAME, utf);
    ASSERT_TRUE(ReadAnnounce(e.data(), e.size(), "10.0.0.1", entry));
    // The 50 two-byte characters fill 100 bytes. The 101st byte is the first byte of the 3-byte
    // euro sign, so it decodes to one replacement character, for 51 characters in all.
    ASSERT_EQ(entry.szName.length(), 51u);
    EXPECT_EQ(entry.szName[0], wxUniChar(0xE9));
    EXPECT_EQ(entry.szName[50], wxUniChar(0xFFFD));

    // A name ends at its first zero byte.
    Bytes z = Header(DISCOVERY_TYPE_DISCOVER);
    // The name is taken only up to the zero byte, so "c" is dropped.
    Item(z, DISCOVERY_ITEM_NAME, {'a', 'b', 0, 'c'});
    ASSERT_TRUE(ReadAnnounce(z.data(), z.size(), "10.0.0.1", entry));
    EXPECT_EQ(entry.szName, "ab");
}

TEST(DiscoveryCodec, StatusAnswerValues)
{
    struct Case {
        Bytes item;
        bool read;
        uint32_t value;
    } cases[] = {
        {{1, 0, 0, 0}, true, 1},
        {{0, 0, 0, 0}, true, 0},
        {{1}, true, 0xFFFFFF01}, // the high bytes of the all-ones start stay: not configured
        {{0xFF, 0xFF, 0xFF, 0xFF}, false, 0},
        {{}, false, 0},
    };
    for (const Case& c : cases) {
        Bytes d = Header(DISCOVERY_TYPE_STATUS);
        Item(d, DISCOVERY_ITEM_CONFIGURED, c.item);
        uint32_t value = 0;
        // The table shows that the value starts as all ones and the item bytes overwrite it from
        // the low end. The answer counts as read only if the result is not still all ones: an
        // empty item or four 0xFF bytes return false, while a one-byte item leaves 0xFFFFFF01.
        EXPECT_EQ(ReadStatusAnswer(d.data(), d.size(), value), c.read);
        if (c.read) {
            EXPECT_EQ(value, c.value);
        }
    }
    uint32_t value = 0;
    const Bytes none = Header(DISCOVERY_TYPE_STATUS);
    // With no configured item at all, nothing is read and the call returns false.
    EXPECT_FALSE(ReadStatusAnswer(none.data(), none.size(), value));
}

// ----- the finder over a scripted network

struct Sent {
    wxString from, to;
    Bytes bytes;
};

struct Incoming {
    wxString sender, arrivedOn;
    Bytes bytes;
};

// Socket handed out by ScriptedNetwork. Sends are recorded and receives are served from the
// network's queues, both under the network's mutex.
class ScriptedSocket final : public IDiscoverySocket {
public:
    // Holds a reference to the network. The finder receives the network through a shared_ptr,
    // which keeps it alive for as long as its sockets.
    explicit ScriptedSocket(struct ScriptedNetwork& net) : m_Net(net) {}
    bool Send(const DiscoveryInterface& via, const uint8_t* data, size_t length) override;
    int Receive(uint8_t* buffer, size_t capacity, size_t& received, wxString& sender,
                wxString& arrivedOn, int timeoutMs) override;

private:
    struct ScriptedNetwork& m_Net;
};

// Network whose interface list and bind outcome are set by each test. It records every datagram
// sent and serves queued incoming datagrams to the finder's socket.
struct ScriptedNetwork final : IDiscoveryNetwork {
    bool ListLocalInterfaces(std::vector<DiscoveryInterface>& out) override
    {
        out = interfaces;
        return listOk;
    }
    std::unique_ptr<IDiscoverySocket> OpenSocket(uint16_t p) override
    {
        port = p;
        // With bindOk false no socket is returned, and the finder reports HasSockets() as false.
        return bindOk ? std::make_unique<ScriptedSocket>(*this) : nullptr;
    }
    void Deliver(Incoming datagram)
    {
        std::lock_guard<std::mutex> lock(mutex);
        incoming.push_back(std::move(datagram));
    }
    std::vector<Sent> TakeSent()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Swapping in an empty vector means each call returns only what was sent since the
        // previous call.
        return std::exchange(sent, {});
    }

    std::vector<DiscoveryInterface> interfaces;
    bool listOk = true;
    bool bindOk = true;
    uint16_t port = 0;
    // Guards incoming and sent, since the finder's receiving thread and the test thread both reach
    // them.
    std::mutex mutex;
    std::deque<Incoming> incoming;
    std::vector<Sent> sent;
};

bool ScriptedSocket::Send(const DiscoveryInterface& via, const uint8_t* data, size_t length)
{
    std::lock_guard<std::mutex> lock(m_Net.mutex);
    // Each record keeps the sending interface's address and the destination it was sent to.
    m_Net.sent.push_back({via.strAddress, via.strDestination, Bytes(data, data + length)});
    return true;
}

int ScriptedSocket::Receive(uint8_t* buffer, size_t capacity, size_t& received, wxString& sender,
                            wxString& arrivedOn, int timeoutMs)
{
    {
        std::lock_guard<std::mutex> lock(m_Net.mutex);
        if (!m_Net.incoming.empty()) {
            Incoming next = std::move(m_Net.incoming.front());
            m_Net.incoming.pop_front();
            // A datagram larger than the buffer is cut to the capacity, and the rest is lost. This
            // is how the finder's 1024-byte read limit is exercised.
            received = std::min(capacity, next.bytes.size());
            std::copy_n(next.bytes.begin(), received, buffer);
            sender = next.sender;
            arrivedOn = next.arrivedOn;
            return 1;
        }
    }
    // With nothing queued it waits at most 5 ms and returns 0, so a receive loop neither spins nor
    // waits out long timeouts.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 5)));
    return 0;
}

std::shared_ptr<ScriptedNetwork> TwoInterfaces()
{
    auto net = std::make_shared<ScriptedNetwork>();
    // Both interfaces send to the limited broadcast address, and the tests check that address on
    // every sent datagram.
    net->interfaces = {{"192.168.1.5", "255.255.255.255"}, {"10.0.0.5", "255.255.255.255"}};
    return net;
}

TEST(NasFinder, SearchBroadcastsFromEveryInterfaceOnThePort)
{
    auto net = TwoInterfaces();
    NasFinder finder(net, 18097);
    ASSERT_TRUE(finder.HasSockets());
    // The port passed to the constructor is the one the socket is opened on.
    EXPECT_EQ(net->port, 18097);
    EXPECT_TRUE(finder.Search());
    const std::vector<Sent> sent = net->TakeSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].from, "192.168.1.5");
    // One discover request per interface, in the order the interfaces were listed.
    EXPECT_EQ(sent[1].from, "10.0.0.5");
    for (const Sent& s : sent) {
        EXPECT_EQ(s.to, "255.255.255.255");
        EXPECT_EQ(s.bytes, BuildDiscoverRequest());
    }
}

TEST(NasFinder, WithoutInterfacesOrABoundSocketThereIsNoSearch)
{
    auto none = std::make_shared<ScriptedNetwork>();
    EXPECT_FALSE(NasFinder(none).HasSockets());
    auto failed = TwoInterfaces();
    failed->listOk = false;
    EXPECT_FALSE(NasFinder(failed).HasSockets());
    auto busy = TwoInterfaces();
    busy->bindOk = false;
    NasFinder finder(busy);
    EXPECT_FALSE(finder.HasSockets());
    // Search returns true even when no socket exists and nothing was sent.
    EXPECT_TRUE(finder.Search()) << "always reports success";
    EXPECT_TRUE(busy->TakeSent().empty());

    // More than 20 interfaces: the first 20 are searched from.
    auto many = std::make_shared<ScriptedNetwork>();
    // Twenty-five interfaces are offered, but only 20 requests are sent.
    for (int i = 0; i < 25; ++i)
        many->interfaces.push_back({wxString::Format("10.1.0.%d", i + 1), "255.255.255.255"});
    NasFinder wide(many);
    wide.Search();
    EXPECT_EQ(many->TakeSent().size(), 20u);
}

TEST(NasFinder, ListKeepsOneEntryPerAddressAndDropsOwnDatagrams)
{
    auto net = TwoInterfaces();
    NasFinder finder(net);
    std::vector<tagRemoteNAS> called;
    finder.SetCallback([&](const tagRemoteNAS& e) { called.push_back(e); });

    const Bytes a = Announce("First");
    finder.OnDatagram("192.168.1.5", "192.168.1.30", a.data(), a.size());
    // Our own request, heard back on the other interface.
    const Bytes own = BuildDiscoverRequest();
    // The sender address equals a local interface address, so the datagram is dropped even though
    // it arrived on the other interface.
    finder.OnDatagram("10.0.0.5", "192.168.1.5", own.data(), own.size());
    const Bytes ownAnnounce = Announce("Me");
    finder.OnDatagram("10.0.0.5", "10.0.0.5", ownAnnounce.data(), ownAnnounce.size());
    // The same device again under another name: renamed, no callback.
    const Bytes renamed = Announce("Renamed");
    // The sender address is already listed, so the entry takes the new name without another
    // callback.
    finder.OnDatagram("192.168.1.5", "192.168.1.30", renamed.data(), renamed.size());
    // Nameless, short and foreign datagrams.
    const Bytes nameless = Header(DISCOVERY_TYPE_DISCOVER);
    // An announce without a name item is not listed: the status answer from .31 later reports
    // nothing.
    finder.OnDatagram("192.168.1.5", "192.168.1.31", nameless.data(), nameless.size());
    finder.OnDatagram("192.168.1.5", "192.168.1.32", a.data(), 15);
    Bytes other = Announce("Other");
    // Offset 10 holds the type. A value of 3 is neither an announce nor a status answer, so the
    // datagram is ignored.
    other[10] = 3;
    finder.OnDatagram("192.168.1.5", "192.168.1.33", other.data(), other.size());
    const Bytes b = Announce("Second");
    finder.OnDatagram("10.0.0.5", "10.0.0.40", b.data(), b.size());

    ASSERT_EQ(called.size(), 2u);
    EXPECT_EQ(called[0].szName, "First");
    EXPECT_EQ(called[1].szName, "Second");
    // Both announces set configured to 0, so no status request goes out.
    EXPECT_TRUE(net->TakeSent().empty()) << "unconfigured devices are not asked for status";

    // A status answer reports a listed device's entry as it stands, and nothing for an address
    // that is not listed: the list holds the two devices, the first under its new name.
    called.clear();
    const Bytes status = StatusAnswer(0);
    for (const char* sender :
         {"192.168.1.30", "192.168.1.31", "192.168.1.32", "192.168.1.33", "10.0.0.5", "10.0.0.40"})
        finder.OnDatagram("192.168.1.5", sender, status.data(), status.size());
    ASSERT_EQ(called.size(), 2u);
    EXPECT_EQ(called[0].szIP, "192.168.1.30");
    EXPECT_EQ(called[0].szName, "Renamed");
    EXPECT_EQ(called[1].szIP, "10.0.0.40");
    EXPECT_EQ(called[1].szName, "Second");
}

TEST(NasFinder, ConfiguredDevicesAreAskedForTheirStatusThroughTheirInterface)
{
    auto net = TwoInterfaces();
    NasFinder finder(net);
    std::vector<tagRemoteNAS> called;
    finder.SetCallback([&](const tagRemoteNAS& e) { called.push_back(e); });
    const Bytes a = Announce("Configured", true, 41);
    finder.OnDatagram("10.0.0.5", "10.0.0.77", a.data(), a.size());
    std::vector<Sent> sent = net->TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].from, "10.0.0.5");
    EXPECT_EQ(sent[0].bytes, BuildStatusRequest(a.data(), a.size()));
    EXPECT_EQ(sent[0].bytes[8], 42);

    // A status answer of 1 keeps it configured; a one-byte item makes it not configured; one
    // from an unknown address or without the item changes nothing.
    const Bytes yes = StatusAnswer(1);
    Bytes oneByte = Header(DISCOVERY_TYPE_STATUS);
    Item(oneByte, DISCOVERY_ITEM_CONFIGURED, {1});
    const Bytes empty = Header(DISCOVERY_TYPE_STATUS);
    finder.OnDatagram("10.0.0.5", "10.0.0.77", yes.data(), yes.size());
    // No entry exists for .99, so no report is made.
    finder.OnDatagram("10.0.0.5", "10.0.0.99", yes.data(), yes.size());
    finder.OnDatagram("10.0.0.5", "10.0.0.77", empty.data(), empty.size());
    // A one-byte item reads as 0xFFFFFF01, which is not 1, so the entry becomes not configured.
    // The three reports are the announce, the answer of 1, and this one.
    finder.OnDatagram("10.0.0.5", "10.0.0.77", oneByte.data(), oneByte.size());
    ASSERT_EQ(called.size(), 3u);
    EXPECT_EQ(called[1].bConfigured, 1);
    // Each report is a copy of the listed entry as the answer left it.
    EXPECT_EQ(called[2].bConfigured, 0);
}

TEST(NasFinder, ParsersOnSeveralThreadsShareTheListSafely)
{
    auto net = TwoInterfaces();
    NasFinder finder(net);
    std::atomic<int> calls{0};
    finder.SetCallback([&](const tagRemoteNAS&) { ++calls; });
    std::vector<std::thread> threads;
    // t % 2 makes threads 0 and 2 announce 10.2.0.x and threads 1 and 3 announce 10.2.1.x. Each of
    // the 200 addresses is therefore announced twice at once, and must still be reported exactly
    // once.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&finder, t] {
            for (int i = 0; i < 100; ++i) {
                // Every thread announces the same 100 devices.
                const Bytes a = Announce("dev");
                finder.OnDatagram("10.0.0.5", wxString::Format("10.2.%d.%d", t % 2, i), a.data(),
                                  a.size());
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(calls.load(), 200);
    // Each device is listed: a status answer from each reports its entry.
    calls = 0;
    const Bytes status = StatusAnswer(0);
    // A status answer from each of the 200 addresses produces one report, which shows that every
    // one of them was listed.
    for (int half = 0; half < 2; ++half)
        for (int i = 0; i < 100; ++i)
            finder.OnDatagram("10.0.0.5", wxString::Format("10.2.%d.%d", half, i), status.data(),
                              status.size());
    EXPECT_EQ(calls.load(), 200);
}

TEST(NasFinder, ListenerReadsAtMost1024BytesOfADatagram)
{
    auto net = TwoInterfaces();
    NasFinder finder(net);
    std::atomic<int> calls{0};
    std::mutex m;
    std::vector<tagRemoteNAS> found;
    finder.SetCallback([&](const tagRemoteNAS& e) {
        std::lock_guard<std::mutex> lock(m);
        found.push_back(e);
        ++calls;
    });
    // 1100 bytes: the name item starts beyond the 1024 read, so this device has no name.
    Bytes big = Header(DISCOVERY_TYPE_DISCOVER);
    // The 16-byte header plus four items of 2 + 250 bytes end exactly at byte 1024, so the name
    // item lies wholly past the read.
    for (int i = 0; i < 4; ++i)
        Item(big, 99, Bytes(250, 0));
    Item(big, DISCOVERY_ITEM_NAME, Text("beyond"));
    ASSERT_GT(big.size(), 1024u);
    // Both datagrams are queued before Search, so the receiving side finds them waiting in this
    // order.
    net->Deliver({"10.0.0.60", "10.0.0.5", big});
    net->Deliver({"10.0.0.61", "10.0.0.5", Announce("after")});
    finder.Search();
    // Waits up to 2000 × 5 ms, 10 s, for the first report. The oversized datagram was queued
    // first, so it has already been handled when "after" is reported.
    for (int i = 0; i < 2000 && calls.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::lock_guard<std::mutex> lock(m);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].szName, "after");
}

// ----- real sockets on loopback

TEST(NasFinderLoopback, FindsTheTestNasResponderOnAnInjectedPort)
{
    trevlo::fakenas::DiscoveryDevice device;
    device.name = "Loopback NAS";
    device.configured = true;
    device.webPort = 8081;
    trevlo::fakenas::DiscoveryResponder responder(device, "127.0.0.2");
    ASSERT_TRUE(responder.Ok());

    // The finder "broadcasts" from 127.0.0.1 to the responder's address: nothing leaves
    // loopback.
    NasFinder finder(MakeSystemDiscoveryNetwork({{"127.0.0.1", "127.0.0.2"}}), responder.Port());
    ASSERT_TRUE(finder.HasSockets());
    std::mutex m;
    std::vector<tagRemoteNAS> found;
    finder.SetCallback([&](const tagRemoteNAS& e) {
        std::lock_guard<std::mutex> lock(m);
        found.push_back(e);
    });
    finder.Search();
    // Waits up to 1000 × 10 ms, 10 s, for the announce report and the status report.
    for (int i = 0; i < 1000; ++i) {
        {
            std::lock_guard<std::mutex> lock(m);
            if (found.size() >= 2)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard<std::mutex> lock(m);
    ASSERT_EQ(found.size(), 2u) << "the announce, then the status answer";
    EXPECT_EQ(found[0].szIP, "127.0.0.2");
    EXPECT_EQ(found[0].szName, "Loopback NAS");
    EXPECT_EQ(found[0].dwPort, 8081u);
    EXPECT_EQ(found[0].szVersion, "3.15");
    // The second report follows the responder's status answer for the configured device.
    EXPECT_EQ(found[1].bConfigured, 1);
    EXPECT_EQ(responder.DiscoverRequests(), 1);
    EXPECT_EQ(responder.StatusRequests(), 1);
    // Keeps a copy of the bytes of the status request the responder received, so the sequence the
    // finder sent can be checked.
    const Bytes status = responder.LastStatusRequest();
    ASSERT_EQ(status.size(), 16u);
    EXPECT_EQ(status[8], 42) << "the announce's sequence plus one";
}

} // namespace
