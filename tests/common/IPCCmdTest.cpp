/*
 * Exercises the message class both ways: built with Allocate, Begin, SetCommand and the AddParam
 * calls in that order and compared with golden bytes, then read back by loading a header, filling
 * ReceiveArea and calling CommitReceived, as a connection's reader does. The wire layout the
 * helpers write is five 32-bit little-endian header words (vendor key, length less the first 8
 * bytes, command, argument count, argument bytes), then per argument a 4-byte key, a 4-byte length
 * and the value. The readers must pick among repeated keys by their own rules and report malformed
 * input as a missing argument. The free raw-run helpers, a huge-page check on large receives and
 * the header-loading rules are covered too.
 */
#include "Common/IPCCmd.h"
#include "Common/SocketComm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Begin writes this as the first header word; the receive helpers copy it into every wire they
// build.
constexpr uint32_t kKey = 0x4C565254; // "TRVL"

std::vector<uint8_t> Bytes(const CIPCCmd& cmd)
{
    return {cmd.GetBuffer(), cmd.GetBuffer() + cmd.GetUsed()};
}

// The length the header gives the message (its size less the first 8 bytes).
uint32_t LengthField(const CIPCCmd& cmd)
{
    // Copied out with memcpy so the buffer's alignment does not matter.
    IpcMessageHeader header{};
    std::memcpy(&header, cmd.GetBuffer(), sizeof header);
    return header.dwLength;
}

// A message built with exactly the size its arguments need, as the encoders do.
struct Built {
    CIPCCmd cmd;
    explicit Built(uint32_t size, uint32_t command = 7)
    {
        EXPECT_TRUE(cmd.Allocate(size));
        EXPECT_TRUE(cmd.Begin(kKey));
        EXPECT_TRUE(cmd.SetCommand(command));
    }
};

// Loads raw wire bytes the way a connection's reader does.
std::unique_ptr<CIPCCmd> Receive(const std::vector<uint8_t>& wire, uint32_t capacity = 0)
{
    IpcMessageHeader h{};
    std::memcpy(&h, wire.data(), sizeof h);
    auto cmd = std::make_unique<CIPCCmd>();
    EXPECT_TRUE(cmd->Allocate(capacity ? capacity : static_cast<uint32_t>(wire.size())));
    EXPECT_TRUE(cmd->LoadHeader(h));
    uint32_t room = 0;
    uint8_t* area = cmd->ReceiveArea(room);
    // Copies no more than the room ReceiveArea reports, so a capacity below the wire's size leaves
    // the body shorter than the header claims.
    uint32_t n = std::min<uint32_t>(room, static_cast<uint32_t>(wire.size() - sizeof h));
    std::memcpy(area, wire.data() + sizeof h, n);
    cmd->CommitReceived(n);
    return cmd;
}

void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    // Low byte first, matching the golden bytes.
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// Wire bytes of a header plus raw argument bytes, with header fields as given.
std::vector<uint8_t> Wire(uint32_t count, const std::vector<uint8_t>& args, int lengthDelta = 0)
{
    std::vector<uint8_t> v;
    Put32(v, kKey);
    // The length excludes the first 8 bytes: 20 header bytes less 8 leaves 12, plus the argument
    // bytes; lengthDelta lets a test make it lie.
    Put32(v, static_cast<uint32_t>(args.size() + 12 + lengthDelta));
    Put32(v, 3);
    Put32(v, count);
    Put32(v, static_cast<uint32_t>(args.size()));
    v.insert(v.end(), args.begin(), args.end());
    return v;
}

std::vector<uint8_t> Arg(uint32_t key, std::vector<uint8_t> value, int lenDelta = 0)
{
    std::vector<uint8_t> v;
    Put32(v, key);
    // lenDelta makes the length lie: -5 on a 4-byte value gives -1, which as uint32 becomes
    // 0xFFFFFFFF.
    Put32(v, static_cast<uint32_t>(value.size() + lenDelta));
    v.insert(v.end(), value.begin(), value.end());
    return v;
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> v;
    for (auto& p : parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

} // namespace

TEST(IPCCmd, MessageWithoutArgumentsIsTheBareHeader)
{
    // 20 bytes is exactly the bare header, so the message is complete with no argument: length 12,
    // command 61, count 0 and argument bytes 0.
    Built b(20, 61);
    EXPECT_TRUE(b.cmd.IsComplete());
    const std::vector<uint8_t> golden = {0x54, 0x52, 0x56, 0x4C, 12, 0, 0, 0, 61, 0,
                                         0,    0,    0,    0,    0,  0, 0, 0, 0,  0};
    EXPECT_EQ(Bytes(b.cmd), golden);

    uint32_t v = 0, len = 0, size = 4;
    wxString s;
    uint8_t dst[4];
    EXPECT_FALSE(b.cmd.GetParamUInt(IPCKEY_HOST, v));
    EXPECT_FALSE(b.cmd.GetParamString(IPCKEY_HOST, s));
    EXPECT_FALSE(b.cmd.GetParamLength(IPCKEY_HOST, len));
    EXPECT_FALSE(b.cmd.GetParamBytes(IPCKEY_HOST, dst, size));
    EXPECT_EQ(b.cmd.FindParam(IPCKEY_HOST, size), nullptr);
}

TEST(IPCCmd, TextAndIntegerArgumentsHaveTheirGoldenBytes)
{
    // "abc" takes an 8-byte head plus four UTF-16 units including the zero, so 16; an integer
    // takes 8 + 4 = 12, so 48 in all, with length field 40 and argument bytes 28.
    uint32_t size = 20 + IpcTextArgSize(u"abc") + IpcIntArgSize();
    ASSERT_EQ(size, 20u + 16u + 12u);
    Built b(size, 5);
    ASSERT_TRUE(b.cmd.AddParamString(IPCKEY_HOST, u"abc"));
    ASSERT_TRUE(b.cmd.AddParamUInt(IPCKEY_PORT, 8080));
    const std::vector<uint8_t> golden = {
        0x54, 0x52, 0x56, 0x4C, 40, 0, 0, 0, 5,    0,    0,   0, 2,   0, 0, 0,
        28,   0,    0,    0,                                                   // header
        1,    0,    0,    0,    8,  0, 0, 0, 'a',  0,    'b', 0, 'c', 0, 0, 0, // host "abc"
        2,    0,    0,    0,    4,  0, 0, 0, 0x90, 0x1F, 0,   0};              // port 8080
    EXPECT_EQ(Bytes(b.cmd), golden);
    EXPECT_EQ(b.cmd.GetUsed(), b.cmd.GetCapacity());

    auto r = Receive(golden);
    wxString host;
    uint32_t port = 0;
    EXPECT_TRUE(r->GetParamString(IPCKEY_HOST, host));
    EXPECT_TRUE(r->GetParamUInt(IPCKEY_PORT, port));
    EXPECT_EQ(host, "abc");
    EXPECT_EQ(port, 8080u);
}

TEST(IPCCmd, EmptyTextIsOneZeroUnit)
{
    // Even empty text carries its zero unit, so its stored length is 2.
    Built b(20 + IpcTextArgSize(u""));
    ASSERT_TRUE(b.cmd.AddParamString(9, u""));
    uint32_t len = 0;
    EXPECT_TRUE(b.cmd.GetParamLength(9, len));
    EXPECT_EQ(len, 2u);
    wxString s = "x";
    EXPECT_TRUE(b.cmd.GetParamString(9, s));
    EXPECT_TRUE(s.empty());
}

TEST(IPCCmd, BuildingOrderAndCapacityAreEnforced)
{
    CIPCCmd none;
    EXPECT_FALSE(none.Begin(kKey)); // no buffer
    CIPCCmd small;
    ASSERT_TRUE(small.Allocate(7));
    // Begin needs room for at least the header.
    EXPECT_FALSE(small.Begin(kKey));

    CIPCCmd c;
    ASSERT_TRUE(c.Allocate(20 + 12));
    // SetCommand and arguments are refused before Begin; Begin and SetCommand each succeed only
    // once.
    EXPECT_FALSE(c.SetCommand(1)); // before Begin
    EXPECT_FALSE(c.AddParamUInt(1, 1));
    ASSERT_TRUE(c.Begin(kKey));
    EXPECT_FALSE(c.Begin(kKey));
    ASSERT_TRUE(c.SetCommand(1));
    EXPECT_FALSE(c.SetCommand(2));

    // One byte past the capacity: fails and leaves the counts as they were.
    EXPECT_FALSE(c.AddParam(3, 5, "abcde"));
    EXPECT_FALSE(c.IsComplete());
    EXPECT_EQ(c.GetArgCount(), 0u);
    EXPECT_EQ(c.GetArgBytes(), 0u);
    EXPECT_EQ(LengthField(c), 12u);
    // Capacity 32 is the header plus one 12-byte integer argument, so a 4-byte value fills it
    // exactly and the length field becomes 24.
    EXPECT_TRUE(c.AddParam(3, 4, "abcd"));
    EXPECT_TRUE(c.IsComplete());
    EXPECT_EQ(LengthField(c), c.GetArgBytes() + 12);
}

TEST(IPCCmd, ReadersChooseAmongArgumentsOfOneKey)
{
    // key 4: first 8 bytes, then 4 bytes, then 2 bytes.
    auto wire = Wire(3, Cat({Arg(4, {'h', 0, 'i', 0, 0, 0, 'x', 0}), Arg(4, {7, 0, 0, 0}),
                             Arg(4, {0x34, 0x12})}));
    // Three arguments share key 4 so that each reader shows which one it chooses.
    auto r = Receive(wire);

    uint32_t v = 0;
    EXPECT_TRUE(r->GetParamUInt(4, v));
    EXPECT_EQ(v, 7u) << "the 8-byte argument is passed over";

    wxString s;
    EXPECT_TRUE(r->GetParamString(4, s));
    EXPECT_EQ(s, "hi") << "the text reader takes the first, whatever its length";

    uint32_t len = 0;
    EXPECT_TRUE(r->GetParamLength(4, len));
    EXPECT_EQ(len, 8u);

    uint8_t buf[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    uint32_t size = 3;
    // A size of 3 passes over the 8- and 4-byte arguments and takes the 2-byte one; size is
    // rewritten to 2 and buf[2] stays untouched.
    EXPECT_TRUE(r->GetParamBytes(4, buf, size));
    EXPECT_EQ(size, 2u) << "the first argument that fits";
    EXPECT_EQ(buf[0], 0x34);
    EXPECT_EQ(buf[2], 0xEE);

    uint32_t limit = 4;
    // FindParam returns the 4-byte value, the first within the limit, and sets the limit to its
    // length.
    const uint8_t* p = r->FindParam(4, limit);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(limit, 4u);
    EXPECT_EQ(p[0], 7);
}

TEST(IPCCmd, ShortIntegerFillsOnlyLowBytes)
{
    auto r = Receive(Wire(1, Arg(4, {0x34, 0x12})));
    // Only the two received bytes are written, replacing the low half: 0xAABBCCDD becomes
    // 0xAABB1234.
    uint32_t v = 0xAABBCCDD;
    EXPECT_TRUE(r->GetParamUInt(4, v));
    EXPECT_EQ(v, 0xAABB1234u);
}

TEST(IPCCmd, BytesReaderLeavesBufferUntouchedWhenNothingFits)
{
    auto r = Receive(Wire(1, Arg(4, {1, 2, 3, 4, 5, 6})));
    uint8_t buf[4] = {9, 9, 9, 9};
    uint32_t size = 4;
    EXPECT_FALSE(r->GetParamBytes(4, buf, size));
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(buf[0], 9);
}

// Malformed messages: every reader reports "missing" and stays inside the buffer (ASan checks).
TEST(IPCCmd, MalformedMessagesReadAsMissing)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> wire;
        uint32_t capacity; // 0: exactly the wire size
    };
    // A count above what the bytes hold, fewer bytes than one 8-byte head, and a count of zero
    // over real bytes must all read as missing.
    const std::vector<Case> cases = {
        {"length runs past the end", Wire(1, Arg(4, {1, 2, 3, 4}, +100)), 0},
        {"length wraps around", Wire(1, Arg(4, {1, 2, 3, 4}, -5)), 0},
        {"count lies high, second head cut", Wire(5, Cat({Arg(9, {1, 0, 0, 0}), {4, 0, 0}})), 0},
        {"truncated argument", Wire(1, {4, 0, 0, 0, 8, 0, 0, 0, 'a', 0}), 0},
        {"header claims more bytes than received", Wire(1, Arg(4, {1, 2, 3, 4}), 0), 26},
        {"argument bytes below one head", Wire(1, {4, 0, 0, 0}), 0},
        {"count zero", Wire(0, Arg(4, {1, 2, 3, 4})), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = Receive(c.wire, c.capacity);
        // Every size is generous, so a failure cannot come from a small destination.
        uint32_t v = 0, len = 0, size = 64, limit = 64;
        uint8_t buf[64];
        wxString s;
        EXPECT_FALSE(r->GetParamUInt(4, v));
        EXPECT_FALSE(r->GetParamString(4, s));
        EXPECT_FALSE(r->GetParamLength(4, len));
        EXPECT_FALSE(r->GetParamBytes(4, buf, size));
        EXPECT_EQ(r->FindParam(4, limit), nullptr);
    }
}

TEST(IPCCmd, CountBoundsTheWalk)
{
    // Two well-formed arguments but a count of one: the second is not looked at.
    auto r = Receive(Wire(1, Cat({Arg(1, {1, 0, 0, 0}), Arg(2, {2, 0, 0, 0})})));
    uint32_t v = 0;
    EXPECT_TRUE(r->GetParamUInt(1, v));
    EXPECT_FALSE(r->GetParamUInt(2, v));
}

TEST(IPCCmd, TextWithoutTerminatorReadsAllUnits)
{
    auto r = Receive(Wire(1, Arg(4, {'o', 0, 'k', 0})));
    wxString s;
    EXPECT_TRUE(r->GetParamString(4, s));
    EXPECT_EQ(s, "ok");
}

TEST(IPCCmd, LoadHeaderRules)
{
    // Key, length 12, command 1, no arguments: a bare 20-byte header, so 19 bytes cannot take it
    // and a second load is refused.
    IpcMessageHeader h{kKey, 12, 1, 0, 0};
    CIPCCmd small;
    ASSERT_TRUE(small.Allocate(19));
    EXPECT_FALSE(small.LoadHeader(h));
    CIPCCmd c;
    ASSERT_TRUE(c.Allocate(20));
    EXPECT_TRUE(c.LoadHeader(h));
    EXPECT_FALSE(c.LoadHeader(h));
    EXPECT_EQ(c.GetCommand(), 1u);
    EXPECT_EQ(c.GetVendorKey(), kKey);
}

// The kernel's flags of the mapping that holds `address` (the VmFlags line of /proc/self/smaps);
// empty when none holds it.
std::string MappingFlags(const void* address)
{
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        uintptr_t start = 0, end = 0;
        char dash = 0;
        std::istringstream head(line);
        // Only the range lines of smaps parse as "hex-hex"; every other line leaves `inside` as
        // the last range set it, so the VmFlags line found belongs to that range.
        if (head >> std::hex >> start >> dash >> end && dash == '-') {
            inside = start <= at && at < end;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0)
            return line;
    }
    return {};
}

TEST(IPCCmd, ALargeMessageIsReceivedIntoHugePages)
{
    if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"))
        GTEST_SKIP() << "this kernel has no transparent huge pages";
    // A state reply of many tasks, received the way a connection's reader receives it: the
    // buffer grows as its bytes arrive, and every page of it is fresh.
    const uint32_t total = 24u << 20;
    // The length excludes the first 8 bytes and the argument bytes exclude the whole header; the
    // callback fills every byte, faulting in each page.
    const IpcMessageHeader header{kKey, total - 8, 1, 0, total - kIpcHeaderSize};
    CIPCCmd* message = ReceiveIpcBody(header, [](uint32_t count, void* into) {
        std::memset(into, 0x5A, count);
        return true;
    });
    ASSERT_NE(message, nullptr);
    ASSERT_EQ(message->GetUsed(), total);
    // Read before DeleteIpcCmd, while the mapping still holds the buffer.
    const std::string flags = MappingFlags(message->GetBuffer() + total / 2);
    DeleteIpcCmd(message);
    // The space added after the flags lets " hg " match even as the last token.
    EXPECT_NE((flags + " ").find(" hg "), std::string::npos)
        << "the received bytes lie in pages of 4 KiB, each one faulted in by itself: " << flags;
}

TEST(RawParams, FirstEntryOfTheKeyDecides)
{
    // Key 1 first has a 6-byte entry and later a 2-byte one, so a 4-byte buffer fails; the message
    // readers above would take the later fitting entry instead.
    auto run = Cat({Arg(1, {1, 2, 3, 4, 5, 6}), Arg(2, {9}), Arg(1, {7, 7})});
    uint32_t len = 0;
    EXPECT_TRUE(FindRawParamLength(run.data(), static_cast<uint32_t>(run.size()), 2, len));
    EXPECT_EQ(len, 1u);

    uint8_t buf[4] = {};
    uint32_t size = 4;
    EXPECT_FALSE(FindRawParamBytes(run.data(), static_cast<uint32_t>(run.size()), 1, buf, size))
        << "a later entry that would fit does not count";
    size = 8;
    uint8_t big[8] = {};
    EXPECT_TRUE(FindRawParamBytes(run.data(), static_cast<uint32_t>(run.size()), 1, big, size));
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(big[5], 6);

    size = 4;
    EXPECT_FALSE(FindRawParamBytes(nullptr, 10, 1, buf, size));
    // The first entry needs 8 + 6 = 14 bytes, so a run of 11 ends inside it.
    EXPECT_FALSE(FindRawParamLength(run.data(), 11, 2, len)) << "the run ends inside entry one";
}
