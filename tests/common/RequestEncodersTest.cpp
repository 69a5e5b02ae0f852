/*
 * Pins down the bytes the IPC client writes for each request. CapturingClient replaces Transmit so
 * that each message is kept and never sent, and Expected builds the expected bytes by its own
 * code. Signature parses a message back into a "key+type" list and checks the header's arithmetic
 * along the way. The tests compare golden bytes, the key order of every command in the table, the
 * tick stamp the encoder adds, refusals of requests that cannot be built or are too large, the
 * named encoders against their rows, result codes, and one real loopback send.
 */
#include "Common/IpcCommands.h"
#include "Common/IpcRequest.h"
#include "Common/TaskRecords.h"
#include "Common/TrevloIpcClient.h"
#include "platform/Socket.h"
#include "platform/Tick.h"
#include "tests/support/LoopbackClient.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kKey = 0x4C565254; // "TRVL"

using Bytes = std::vector<uint8_t>;

// Keeps each request instead of sending it.
class CapturingClient : public CTrevloIpcClient {
public:
    // Start gives the client a port and key but never connects, so Send reaches Transmit without a
    // socket.
    CapturingClient() { Start(kIpcFirstPort, kKey); }
    std::vector<Bytes> sent;
    bool transmitSucceeds = true;

protected:
    bool Transmit(const CIPCCmd& message) override
    {
        // The buffer must be sized to the message exactly, with no spare capacity.
        EXPECT_EQ(message.GetCapacity(), message.GetUsed()) << "buffer larger than the message";
        sent.emplace_back(message.GetBuffer(), message.GetBuffer() + message.GetUsed());
        // Tests set transmitSucceeds to false to see how a failed send is reported.
        return transmitSucceeds;
    }
};

// Writes the value low byte first, whatever the host's byte order.
void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t Get32(const Bytes& b, size_t at)
{
    uint32_t v = 0;
    // memcpy reads in host order, so Get32 reads back what Put32 wrote only on a little-endian
    // host.
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Writes the expected wire bytes of a request, independently of the code under test.
class Expected {
public:
    // An integer argument is its key, a length of 4 and the value.
    Expected& U(uint32_t key, uint32_t value)
    {
        Put32(m_args, key);
        Put32(m_args, 4);
        Put32(m_args, value);
        ++m_count;
        return *this;
    }
    // A text argument is UTF-16 little-endian units followed by one zero unit, so its length is 2
    // bytes per unit plus 2: u"nas" gives 8.
    Expected& S(uint32_t key, std::u16string_view text)
    {
        Put32(m_args, key);
        Put32(m_args, static_cast<uint32_t>(text.size() * 2 + 2));
        for (char16_t c : text) {
            m_args.push_back(static_cast<uint8_t>(c & 0xFF));
            m_args.push_back(static_cast<uint8_t>(c >> 8));
        }
        m_args.push_back(0);
        m_args.push_back(0);
        ++m_count;
        return *this;
    }
    // A block argument is its key, its size and its bytes unchanged.
    Expected& B(uint32_t key, const void* bytes, uint32_t size)
    {
        Put32(m_args, key);
        Put32(m_args, size);
        const auto* p = static_cast<const uint8_t*>(bytes);
        m_args.insert(m_args.end(), p, p + size);
        ++m_count;
        return *this;
    }
    // The header is five 32-bit words: key, a length counting the arguments plus the three words
    // after it, command, argument count and argument bytes. For Nas() the arguments take 16 + 12 =
    // 28 bytes, so the length word is 40 and the message is 48 bytes.
    Bytes Message(uint32_t command) const
    {
        Bytes b;
        Put32(b, kKey);
        Put32(b, static_cast<uint32_t>(m_args.size() + 12));
        Put32(b, command);
        Put32(b, m_count);
        Put32(b, static_cast<uint32_t>(m_args.size()));
        b.insert(b.end(), m_args.begin(), m_args.end());
        return b;
    }

private:
    Bytes m_args;
    uint32_t m_count = 0;
};

// Host "nas" and port 8080 begin most requests, under IPCKEY_HOST and IPCKEY_PORT.
Expected Nas() { return Expected().S(IPCKEY_HOST, u"nas").U(IPCKEY_PORT, 8080); }

// "key+type" per argument ("1s 2u 10b"): a 4-byte value is an integer, a 1008-byte one the
// settings block, anything else a text (which must end in its zero unit). Checks the header's
// arithmetic on the way.
std::string Signature(const Bytes& m, uint32_t& command)
{
    // Without this guard the reads of the header words below would run past the buffer.
    if (m.size() < kIpcHeaderSize) {
        ADD_FAILURE() << "message shorter than its header";
        return {};
    }
    EXPECT_EQ(Get32(m, 0), kKey);
    // The length word counts everything after the key and the length word itself, so it is the
    // size minus 8.
    EXPECT_EQ(Get32(m, 4), m.size() - 8);
    EXPECT_EQ(Get32(m, 16), m.size() - kIpcHeaderSize);
    command = Get32(m, 8);
    std::ostringstream out;
    uint32_t count = 0;
    for (size_t at = kIpcHeaderSize; at < m.size(); ++count) {
        // The test subtracts from what is left instead of adding offsets, so a huge stated length
        // cannot wrap around and pass.
        if (m.size() - at < kIpcArgHeadSize || m.size() - at - kIpcArgHeadSize < Get32(m, at + 4)) {
            ADD_FAILURE() << "argument runs past the message";
            return out.str();
        }
        uint32_t key = Get32(m, at), len = Get32(m, at + 4);
        char type = 's';
        // The type is inferred from the length alone, so a one-character text (4 bytes) would read
        // as 'u'. This is why the rows pass the four-character T, whose 10 bytes read as 's'.
        if (len == 4)
            type = 'u';
        else if (len == sizeof(tagV3SettingInfo))
            type = 'b';
        else
            EXPECT_TRUE(len >= 2 && len % 2 == 0 && m[at + 8 + len - 1] == 0 &&
                        m[at + 8 + len - 2] == 0)
                << "key " << key << " is not a terminated text";
        out << (count ? " " : "") << key << type;
        at += kIpcArgHeadSize + len;
    }
    // The count word must equal the number of arguments that were actually parsed.
    EXPECT_EQ(Get32(m, 12), count);
    return out.str();
}

// Sends one request through `send` and returns its bytes (empty when nothing was sent).
Bytes Capture(const std::function<int(CTrevloIpcClient&)>& send)
{
    // A fresh client for each capture keeps earlier messages out of the result.
    CapturingClient c;
    // A successful send returns 1 and hands exactly one message to Transmit.
    EXPECT_EQ(send(c), 1);
    EXPECT_EQ(c.sent.size(), 1u);
    return c.sent.empty() ? Bytes() : c.sent.front();
}

// The bytes of one request as the one writer writes it.
Bytes Written(const IpcRequest& request)
{
    // Goes through the generic Send, the path every encoder is compared against below.
    return Capture([&](CTrevloIpcClient& c) { return c.Send(request); });
}

} // namespace

TEST(RequestEncoders, GoldenBytes)
{
    // A request without arguments is the bare header: dwLength 12, no arguments.
    EXPECT_EQ(Written(MakeServerRequest<IPCCMD_QUERY_SERVER>()),
              (Bytes{0x54, 0x52, 0x56, 0x4C, 12, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // Written out in full once, so the expected-bytes writer is itself pinned down. The user
    // name holds a character outside the BMP (a surrogate pair); the empty password is still
    // written, as one zero unit.
    EXPECT_EQ(
        Written(
            MakeIpcRequest<IPCCMD_ADD_SERVER>("nas", 8080, 1u, wxString(L"\u00E9\U0001D11E"), "")),
        (Bytes{0x54, 0x52, 0x56, 0x4C, 78, 0, 0, 0, 1,    0,    0,   0, 5,   0, 0,    0, 66,   0,
               0,    0,    1,    0,    0,  0, 8, 0, 0,    0,    'n', 0, 'a', 0, 's',  0, 0,    0,
               2,    0,    0,    0,    4,  0, 0, 0, 0x90, 0x1F, 0,   0, 49,  0, 0,    0, 4,    0,
               0,    0,    1,    0,    0,  0, 3, 0, 0,    0,    8,   0, 0,   0, 0xE9, 0, 0x34, 0xD8,
               0x1E, 0xDD, 0,    0,    4,  0, 0, 0, 2,    0,    0,   0, 0,   0}));

    // The arguments after host and port are written in the order they are passed.
    EXPECT_EQ(Written(MakeIpcRequest<IPCCMD_PAUSE_TASK>("nas", 8080, "op", "run", 7u)),
              Nas().S(6, u"op").S(83, u"run").U(84, 7).Message(IPCCMD_PAUSE_TASK));

    // The wire order follows the argument order, not the key numbers: key 15 comes after 17
    // because its value is passed after the five texts.
    EXPECT_EQ(Written(MakeIpcRequest<IPCCMD_SET_V1_SETTINGS>("nas", 8080, "3", "100", "50", "6881",
                                                             "6889", 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u,
                                                             9u, 10u, 11u, 12u, 13u, 14u)),
              Nas()
                  .S(11, u"3")
                  .S(12, u"100")
                  .S(13, u"50")
                  .S(16, u"6881")
                  .S(17, u"6889")
                  .U(15, 1)
                  .U(18, 2)
                  .U(19, 3)
                  .U(20, 4)
                  .U(21, 5)
                  .U(22, 6)
                  .U(23, 7)
                  .U(24, 8)
                  .U(25, 9)
                  .U(26, 10)
                  .U(27, 11)
                  .U(28, 12)
                  .U(29, 13)
                  .U(30, 14)
                  .Message(IPCCMD_SET_V1_SETTINGS));

    tagV3SettingInfo settings;
    auto* raw = reinterpret_cast<uint8_t*>(&settings);
    for (size_t i = 0; i < sizeof settings; ++i)
        raw[i] = static_cast<uint8_t>(i * 7 + 1);
    // The block's size goes out first as its own integer under key 50, then the block itself.
    EXPECT_EQ(
        Written(MakeIpcRequest<IPCCMD_SET_V3_SETTINGS>("nas", 8080, 1008u,
                                                       IpcBlock(&settings, sizeof settings))),
        Nas().U(50, 1008).B(IPCKEY_SETTINGS, &settings, 1008).Message(IPCCMD_SET_V3_SETTINGS));

    // Each id gets its own key, counting up from 12032, after the count under key 108. The values
    // 0 and 0xFFFFFFFF check that the ends of the range pass through unchanged.
    const std::vector<uint32_t> ids{42, 0, 0xFFFFFFFF};
    EXPECT_EQ(Written(MakeIpcRequest<IPCCMD_EDIT_RSS_FEED>("nas", 8080, "t", ids)),
              Nas()
                  .S(96, u"t")
                  .U(108, 3)
                  .U(12032, 42)
                  .U(12033, 0)
                  .U(12034, 0xFFFFFFFF)
                  .Message(IPCCMD_EDIT_RSS_FEED));
    // No ids: the count alone.
    EXPECT_EQ(
        Written(MakeIpcRequest<IPCCMD_EDIT_RSS_FEED>("nas", 8080, "t", std::vector<uint32_t>())),
        Nas().S(96, u"t").U(108, 0).Message(IPCCMD_EDIT_RSS_FEED));
}

// Every row of the command table: the keys its request carries, in the order the server reads
// them, as the one writer writes them.
TEST(RequestEncoders, EveryCommandWritesTheServersKeyOrder)
{
    const wxString H = "nas", T = "text";
    const int P = 8080;
    // A zero-filled block of exactly the settings size, which is the only size that row accepts.
    const IpcBlock settings(std::vector<uint8_t>(sizeof(tagV3SettingInfo)).data(),
                            sizeof(tagV3SettingInfo));
    const std::vector<uint32_t> ids{5, 6};
    const uint32_t u = 1;
    // The command number, the expected Signature text, and a request built with arguments of the
    // row's types.
    struct Row {
        uint32_t command;
        const char* keys;
        IpcRequest request;
    };
    const std::vector<Row> rows = {
        {1, "1s 2u 49u 3s 4s", MakeIpcRequest<1>(H, P, u, T, T)},
        {2, "1s 2u", MakeIpcRequest<2>(H, P)},
        {3, "1s 2u 7s 8u 49u", MakeIpcRequest<3>(H, P, T, u, u)},
        {4, "", MakeServerRequest<4>()},
        {5, "1s 2u 80s 81s 82s 112u", MakeIpcRequest<5>(H, P, T, T, T, u)},
        {6, "1s 2u 88s 89s 90s 91s", MakeIpcRequest<6>(H, P, T, T, T, T)},
        {7, "1s 2u 3s 4s 5u", MakeIpcRequest<7>(H, P, T, T, u)},
        {8, "1s 2u 3s 4s 5u", MakeIpcRequest<8>(H, P, T, T, u)},
        {9, "1s 2u 83s 84u 85u", MakeIpcRequest<9>(H, P, T, u, u)},
        {10, "1s 2u 6s 83s 84u", MakeIpcRequest<10>(H, P, T, T, u)},
        {11, "1s 2u 6s 83s 84u", MakeIpcRequest<11>(H, P, T, T, u)},
        {12, "1s 2u 6s 83s 84u", MakeIpcRequest<12>(H, P, T, T, u)},
        {13, "1s 2u 6s 83s 84u", MakeIpcRequest<13>(H, P, T, T, u)},
        {14, "1s 2u 6s 83s 84u", MakeIpcRequest<14>(H, P, T, T, u)},
        {15, "1s 2u", MakeIpcRequest<15>(H, P)},
        {16, "1s 2u 11s 12s 13s 16s 17s 15u", MakeIpcRequest<16>(H, P, T, T, T, T, T, u)},
        {17, "1s 2u 11s 12s 13s 16s 17s 15u 18u 19u 20u 21u 22u 23u 24u 25u 26u 27u 28u 29u 30u",
         MakeIpcRequest<17>(H, P, T, T, T, T, T, u, u, u, u, u, u, u, u, u, u, u, u, u, u)},
        {18, "1s 2u 11s 12s 13s 14s 15u", MakeIpcRequest<18>(H, P, T, T, T, T, u)},
        {19, "1s 2u", MakeIpcRequest<19>(H, P)},
        {20, "1s 2u 31u 83s 84u 14s", MakeIpcRequest<20>(H, P, u, T, u, T)},
        {21, "1s 2u 31u 83s 84u 32u", MakeIpcRequest<21>(H, P, u, T, u, u)},
        {22, "1s 2u 83s 84u", MakeIpcRequest<22>(H, P, T, u)},
        {23, "1s 2u", MakeIpcRequest<23>(H, P)},
        {24, "1s 2u 83s 84u", MakeIpcRequest<24>(H, P, T, u)},
        {25, "1s 2u 94s 98u", MakeIpcRequest<25>(H, P, T, u)},
        {26, "1s 2u 6s 83s 84u", MakeIpcRequest<26>(H, P, T, T, u)},
        {27, "1s 2u", MakeIpcRequest<27>(H, P)},
        {28, "1s 2u 88s 90s 91s 92s 93u", MakeIpcRequest<28>(H, P, T, T, T, T, u)},
        {29, "1s 2u 95s 96s 97s", MakeIpcRequest<29>(H, P, T, T, T)},
        {30, "1s 2u 95s 96s", MakeIpcRequest<30>(H, P, T, T)},
        {31, "1s 2u 96s 108u 12032u 12033u", MakeIpcRequest<31>(H, P, T, ids)},
        {32, "1s 2u 95s 96s", MakeIpcRequest<32>(H, P, T, T)},
        {33, "1s 2u", MakeIpcRequest<33>(H, P)},
        {34, "1s 2u 99s 97s 100s 95s 101u 102u 103u 104s",
         MakeIpcRequest<34>(H, P, T, T, T, T, u, u, u, T)},
        {35, "1s 2u 98u", MakeIpcRequest<35>(H, P, u)},
        {36, "1s 2u 98u 99s", MakeIpcRequest<36>(H, P, u, T)},
        {37, "1s 2u 98u 99s 97s 100s 95s 101u 102u 103u 104s",
         MakeIpcRequest<37>(H, P, u, T, T, T, T, u, u, u, T)},
        {38, "1s 2u 20u 21u 22u 23u 24u 25u 26u 27u 28u 29u 30u",
         MakeIpcRequest<38>(H, P, u, u, u, u, u, u, u, u, u, u, u)},
        {39, "1s 2u 11s 35s 36u 37s 38s 15u 16s 17s 13s 12s 48s 39s 40s 41s 32u 19u 42s",
         MakeIpcRequest<39>(H, P, T, T, u, T, T, u, T, T, T, T, T, T, T, T, u, u, T)},
        {40, "1s 2u 11s 36u 37s 38s 12s", MakeIpcRequest<40>(H, P, T, u, T, T, T)},
        {41, "1s 2u 44s 45s 46s 47u", MakeIpcRequest<41>(H, P, T, T, T, u)},
        {42, "1s 2u 43u", MakeIpcRequest<42>(H, P, u)},
        {43, "1s 2u 43u 44s 45s 46s 47u", MakeIpcRequest<43>(H, P, u, T, T, T, u)},
        {44, "1s 2u 84u 105u 106u", MakeIpcRequest<44>(H, P, u, u, u)},
        {45, "1s 2u 84u 9u", MakeIpcRequest<45>(H, P, u, u)},
        {46, "1s 2u 84u 83s 107u", MakeIpcRequest<46>(H, P, u, T, u)},
        {47, "1s 2u", MakeIpcRequest<47>(H, P)},
        {48, "", MakeServerRequest<48>()},
        {49, "", MakeServerRequest<49>()},
        {50, "", MakeServerRequest<50>()},
        {51, "1s 2u 50u 10b",
         MakeIpcRequest<51>(H, P, uint32_t(sizeof(tagV3SettingInfo)), settings)},
        {52, "1s 2u 84u 109s 110s 111s", MakeIpcRequest<52>(H, P, u, T, T, T)},
        {53, "1s 2u", MakeIpcRequest<53>(H, P)},
        {54, "1s 2u 192u", MakeIpcRequest<54>(H, P, u)},
        {55, "1s 2u 192u", MakeIpcRequest<55>(H, P, u)},
        {56, "1s 2u 84u 83s 32s 36u", MakeIpcRequest<56>(H, P, u, T, T, u)},
        {57, "", MakeServerRequest<57>()},
        {58, "1s 2u", MakeIpcRequest<58>(H, P)},
        {59, "1s 2u 110s 111s", MakeIpcRequest<59>(H, P, T, T)},
        {60, "1s 2u 195s 194s", MakeIpcRequest<60>(H, P, T, T)},
        {61, "1s 2u 94s 99s", MakeIpcRequest<61>(H, P, T, T)},
    };

    std::set<uint32_t> covered;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        // The set rejects a command listed twice. With the first command at 1, the three checks
        // after the loop mean the rows cover IPCCMD_FIRST to IPCCMD_LAST with no gap.
        EXPECT_TRUE(covered.insert(row.command).second) << "row listed twice";
        Bytes m = Written(row.request);
        uint32_t command = 0;
        EXPECT_EQ(Signature(m, command), row.keys);
        EXPECT_EQ(command, row.command);
    }
    EXPECT_EQ(covered.size(), size_t(IPCCMD_LAST));
    EXPECT_EQ(*covered.begin(), uint32_t(IPCCMD_FIRST));
    EXPECT_EQ(*covered.rbegin(), uint32_t(IPCCMD_LAST));
}

TEST(RequestEncoders, ValuesTheEncoderSupplies)
{
    // The server drops a detail query older than 3 s: the stamp is the tick at build time.
    uint32_t before = trevlo::GetTickMs();
    // The stamp is the last four bytes of the detail query.
    Bytes m = Capture([](CTrevloIpcClient& c) { return c.QueryBTDetail("nas", 8080, 1, "bt"); });
    uint32_t after = trevlo::GetTickMs();
    ASSERT_GE(m.size(), 4u);
    uint32_t stamp = Get32(m, m.size() - 4);
    // Unsigned subtraction keeps the comparison right even if the tick counter wraps between
    // before and after: the stamp must lie within that window modulo 2^32.
    EXPECT_LE(stamp - before, after - before);
}

TEST(RequestEncoders, NothingIsSentWhenARequestCannotBeBuilt)
{
    CapturingClient c;
    // A run-time choice among the task operations that is none of them is never written.
    for (uint32_t command : {0u, 9u, 15u, 27u, 62u})
        EXPECT_EQ(
            c.Send(MakeIpcRequestOneOf<IPCCMD_START_V1_TASK, IPCCMD_PAUSE_TASK, IPCCMD_STOP_TASK>(
                command, "nas", 8080, "op", "run", 1u)),
            0)
            << command;
    // Arguments that are not the row's, a command outside the protocol, a settings block of
    // another size.
    EXPECT_EQ(c.Send(IpcRequest("nas", 8080, IPCCMD_DEL_TASK)), 0);
    // IPCCMD_DEL_TASK with no arguments does not match its row, so it is refused just like the
    // command outside the range.
    EXPECT_EQ(c.Send(IpcRequest("nas", 8080, IPCCMD_LAST + 1)), 0);
    // The settings row accepts only a block of exactly sizeof(tagV3SettingInfo) bytes, so this
    // 4-byte block is refused.
    const uint8_t shortBlock[4] = {};
    EXPECT_EQ(
        c.Send(MakeIpcRequest<IPCCMD_SET_V3_SETTINGS>("nas", 8080, 4u, IpcBlock(shortBlock, 4))),
        0);

    // Larger than the server accepts (it would drop the connection), so it never leaves; the
    // same host without the further arguments is exactly the largest request that goes out.
    wxString host(L'x', (kIpcMaxRequestBytes - kIpcHeaderSize - 2 * kIpcArgHeadSize - 4 - 2) / 2);
    // Adding server arguments to that host pushes the request over the limit.
    EXPECT_EQ(c.Send(MakeIpcRequest<IPCCMD_ADD_SERVER>(host, 8080, 0u, "u", "p")), 0);
    // Each id costs 12 bytes, so this many ids alone exceed the limit.
    std::vector<uint32_t> manyIds(kIpcMaxRequestBytes / 12 + 1, 1);
    EXPECT_EQ(c.Send(MakeIpcRequest<IPCCMD_EDIT_RSS_FEED>("nas", 8080, "t", manyIds)), 0);
    // None of the refused requests reached Transmit.
    EXPECT_TRUE(c.sent.empty());

    EXPECT_EQ(c.Send(MakeIpcRequest<IPCCMD_DEL_SERVER>(host, 8080)), 1);
    ASSERT_EQ(c.sent.size(), 1u);
    // Host plus port alone come to exactly the limit, and a request of that size is still sent.
    EXPECT_EQ(c.sent[0].size(), kIpcMaxRequestBytes);
}

// The encoders are the rows' requests under the names the protocol gives them.
TEST(RequestEncoders, EncodersWriteTheirRowsRequest)
{
    // Each named encoder must produce the same bytes as its table row, with int arguments becoming
    // the row's unsigned values.
    EXPECT_EQ(
        Capture([](CTrevloIpcClient& c) { return c.AddBTTask("nas", 8080, "mv", "t", "x", 1); }),
        Written(MakeIpcRequest<IPCCMD_ADD_BT_TASK>("nas", 8080, "mv", "t", "x", 1u)));
    EXPECT_EQ(
        Capture([](CTrevloIpcClient& c) {
            return c.ChangePriorityV3("nas", 8080, 4, "run", "high", 1);
        }),
        Written(MakeIpcRequest<IPCCMD_CHANGE_PRIORITY_V3>("nas", 8080, 4u, "run", "high", 1u)));
    EXPECT_EQ(Capture([](CTrevloIpcClient& c) {
                  return c.TaskOperation(IPCCMD_STOP_TASK, "nas", 8080, "op", "run", 3);
              }),
              Written(MakeIpcRequest<IPCCMD_STOP_TASK>("nas", 8080, "op", "run", 3u)));
    EXPECT_EQ(Capture([](CTrevloIpcClient& c) { return c.RefreshAllServers(); }),
              Written(MakeServerRequest<IPCCMD_REFRESH_ALL_SERVERS>()));
}

TEST(RequestEncoders, ResultFollowsTheSend)
{
    CapturingClient c;
    // The message is built and handed to Transmit, but the encoder reports the failed transmit as
    // 0.
    c.transmitSucceeds = false;
    EXPECT_EQ(c.DelServer("nas", 8080), 0);
    EXPECT_EQ(c.sent.size(), 1u);

    // A real client that never connected sends nothing and says so.
    CTrevloIpcClient idle;
    // A client that was never started sends nothing. After Start, a client that has not called
    // Connect still returns 0.
    EXPECT_EQ(idle.QueryServer(), 0);
    idle.Start(kIpcFirstPort, kKey);
    EXPECT_EQ(idle.AddServer("nas", 8080, 1, "u", "p"), 0);
}

TEST(RequestEncoders, ConnectedClientSendsTheWholeMessage)
{
    int err = 0;
    // Port 0 lets the system pick a free port, which LocalPort then reports to the client.
    trevlo::Socket listener = trevlo::ListenLoopback(0, 4, err);
    ASSERT_TRUE(listener.IsValid());
    CTrevloIpcClient client;
    client.Start(trevlo::LocalPort(listener), kKey);
    ASSERT_EQ(client.Connect(), 1);
    trevlo::Socket peer = trevlo::AcceptConnection(listener, err);
    ASSERT_TRUE(peer.IsValid());

    const std::vector<uint32_t> ids{1, 2, 3};
    const IpcRequest edit = MakeIpcRequest<IPCCMD_EDIT_RSS_FEED>("nas", 80, "t", ids);
    Bytes expected = Written(edit);
    Bytes header = Capture([](CTrevloIpcClient& c) { return c.QueryServer(); });
    // The peer should see both messages back to back in the order they were sent, with nothing
    // between them.
    expected.insert(expected.end(), header.begin(), header.end());

    EXPECT_EQ(client.Send(edit), 1);
    EXPECT_EQ(client.QueryServer(), 1);
    Bytes got(expected.size());
    ASSERT_TRUE(trevlo::RecvAll(peer.Get(), got.data(), got.size(), 10000));
    EXPECT_EQ(got, expected);
    // Stop ends the client's connection before the sockets go out of scope.
    client.Stop();
}
