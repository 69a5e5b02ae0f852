/*
 * Encodes each node's state as a record of the IPC server-list replies, in two ways. The short
 * form measures a record with a SizeSink and writes it with a WriteSink under one hold of the node
 * lock, then copies whole records into a CIPCCmd. ServerListReply keeps each record as a lead
 * (argument head plus head fields), a body from the node's record cache and a count of trailing
 * zeros, so a reply can be sent as a gather list through Pieces() or copied with CopyInto(). The
 * order is Begin, AddRecord per node, Finish, then Pieces or CopyInto; BuildServerListReply runs
 * it.
 */
#include "TrevloServer/Node/NodeStateRecord.h"

#include "Common/IpcCommands.h"
#include "Common/ServerStateEncoder.h"
#include "platform/Utf16.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <unordered_map>

using namespace state_record;

namespace {

// Key 1 of the list replies: how many records follow.
constexpr uint32_t kServerCountKey = 1;
// A "2.0" record is announced this much longer than its fields; clients size their reads by it.
constexpr uint64_t kV2SizeSurplus = 12;

// Keeps the bit pattern: -1 becomes 0xFFFFFFFF.
uint32_t AsU32(int value) { return static_cast<uint32_t>(value); }

// The node's head fields, taken once under the node lock.
struct HeadTexts {
    std::u16string name, host, user, password, version, share;
    uint32_t port = 0, secure = 0, state = 0;
    RecordForm form = RecordForm::HeadOnly;
};

// The node lock is held.
HeadTexts TakeHead(const CNodeState& node)
{
    // Each getter takes the node lock again; the caller's hold on the recursive lock makes all of
    // them one consistent reading.
    HeadTexts h;
    const CNodeState::LoginData login = node.GetLoginData();
    h.name = trevlo::ToUtf16(node.GetServerName());
    h.host = trevlo::ToUtf16(login.host);
    h.user = trevlo::ToUtf16(login.user);
    h.password = trevlo::ToUtf16(login.password);
    h.version = trevlo::ToUtf16(node.GetVersion());
    h.share = trevlo::ToUtf16(node.GetShareFolder());
    h.port = AsU32(node.GetPort());
    h.secure = node.IsSecure() ? 1 : 0;
    h.state = AsU32(node.GetState());
    h.form = RecordFormOf(node.Generation());
    return h;
}

template <class S> bool EmitHead(S& s, const HeadTexts& h)
{
    // The field order is the wire order; && stops at the first field the sink refuses, so a
    // WriteSink too short fails the whole head.
    return Txt(s, SRT_NAME, h.name) && Txt(s, SRT_HOST, h.host) && U32(s, SRT_PORT, h.port) &&
           U32(s, SRT_SECURE, h.secure) && U32(s, SRT_STATE, h.state) && Txt(s, SRT_USER, h.user) &&
           Txt(s, SRT_PASSWORD, h.password) && Txt(s, SRT_VERSION, h.version) &&
           Txt(s, SRT_SHARE_FOLDER, h.share);
}

template <class S, class N>
bool EmitShortRecord(S& s, const N& node, const HeadTexts& h, RecordForm form)
{
    // The short head leaves out secure, user and password.
    bool head = Txt(s, SRT_NAME, h.name) && Txt(s, SRT_HOST, h.host) && U32(s, SRT_PORT, h.port) &&
                U32(s, SRT_STATE, h.state) && Txt(s, SRT_VERSION, h.version) &&
                Txt(s, SRT_SHARE_FOLDER, h.share);
    if (!head)
        return false;
    // V1 adds its settings block, V2 and V3 the HTTP count and block, HeadOnly nothing.
    switch (form) {
    case RecordForm::V1: return Blk(s, SRT_V1_BLOCK, node.Configuration().V1Setting);
    case RecordForm::V2:
    case RecordForm::V3:
        return U32(s, SRT_HTTP_COUNT, AsU32(node.Tasks().GetHttpCount())) &&
               Blk(s, SRT_HTTP_BLOCK, node.Configuration().V2Http);
    case RecordForm::HeadOnly: break;
    }
    return true;
}

// Writes a record into [buffer, buffer + size) and zeroes what follows its last field.
template <class Emit> int WriteInto(uint8_t* buffer, uint64_t size, Emit&& emit)
{
    // A size above SIZE_MAX could not be a buffer length here.
    if (!buffer || size > SIZE_MAX)
        return 0;
    uint8_t* pos = buffer;
    size_t remaining = static_cast<size_t>(size);
    WriteSink sink(pos, remaining);
    bool ok = emit(sink);
    // The sink advances pos and remaining, so only the unused tail is zeroed; e.g. 70 bytes
    // written into 100 zero the last 30.
    std::memset(pos, 0, remaining);
    return ok ? 1 : 0;
}

struct RecordBuffer {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t size = 0;
};

// Sizes and writes one node's record in a single hold of its lock, so the two always agree.
template <class SizeFn, class WriteFn>
bool BuildRecord(CNodeState& node, RecordBuffer& out, SizeFn&& sizeOf, WriteFn&& write)
{
    // Sizing and writing under one hold: a change in between could make the record outgrow its
    // buffer.
    const auto hold = node.Locked();
    uint64_t size = sizeOf(node);
    if (size == 0 || size > kMaxRecordSize)
        return false;
    // nothrow turns a failed allocation into false instead of an exception.
    out.bytes.reset(new (std::nothrow) uint8_t[size]);
    if (!out.bytes || write(node, out.bytes.get(), size) != 1)
        return false;
    out.size = static_cast<uint32_t>(size);
    return true;
}

template <class SizeFn, class WriteFn>
bool WriteListReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command,
                    const std::vector<std::shared_ptr<CSvrNodeBase>>& nodes, SizeFn&& sizeOf,
                    WriteFn&& write)
{
    // Keys run from IPCKEY_SERVER_RECORD, one per node; this keeps the last key within 32 bits.
    if (nodes.size() > UINT32_MAX - IPCKEY_SERVER_RECORD)
        return false;
    try {
        std::vector<RecordBuffer> records(nodes.size());
        // The header plus the count and result arguments.
        uint64_t total = kIpcHeaderSize + 2 * uint64_t(IpcIntArgSize());
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (!nodes[i] || !BuildRecord(nodes[i]->State(), records[i], sizeOf, write))
                return false;
            // Checked after each record, so the sum can never wrap before the cast below.
            total += kIpcArgHeadSize + uint64_t(records[i].size);
            if (total > UINT32_MAX)
                return false;
        }
        // The reply is reserved at its exact final size before anything is written.
        if (!ReserveReply(reply, static_cast<uint32_t>(total)) || !reply.Begin(vendorKey) ||
            !reply.SetCommand(command) ||
            !reply.AddParamUInt(kServerCountKey, static_cast<uint32_t>(nodes.size())))
            return false;
        for (size_t i = 0; i < records.size(); ++i) {
            uint32_t key = IPCKEY_SERVER_RECORD + static_cast<uint32_t>(i);
            if (!reply.AddParam(key, records[i].size, records[i].bytes.get()))
                return false;
            // Each record's buffer is freed once the reply holds it, keeping fewer bytes alive at
            // a time.
            records[i].bytes.reset();
        }
        return reply.AddParamUInt(IPCKEY_RESULT, IPCRESULT_SUCCESS);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Appends a field sequence to a byte vector.
template <class Emit> bool AppendFields(std::vector<uint8_t>& out, Emit&& emit)
{
    // emit runs twice, measuring then writing into exactly that space; remaining == 0 proves both
    // passes gave the same length.
    SizeSink sizer;
    emit(sizer);
    size_t start = out.size();
    out.resize(start + static_cast<size_t>(sizer.Size()));
    uint8_t* pos = out.data() + start;
    size_t remaining = out.size() - start;
    WriteSink writer(pos, remaining);
    return emit(writer) && remaining == 0;
}

void Append32(std::vector<uint8_t>& out, uint32_t value)
{
    uint8_t bytes[4];
    Store32(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

// One node's record as pieces, in one hold of its lock: the argument head and the head fields,
// then the cached body and the zero bytes a "2.0" record is sized with.
bool TakeRecord(CNodeState& state, uint32_t key, ServerListReply::Record& out)
{
    const auto node = state.Locked();
    HeadTexts head = TakeHead(state);
    std::vector<uint8_t>& lead = out.lead;
    lead.clear();
    Append32(lead, key);
    // A placeholder, patched once the record size is known.
    Append32(lead, 0); // the length, set below
    if (!AppendFields(lead, [&](auto& s) { return EmitHead(s, head); }))
        return false;
    // The fields only, without the key and length.
    uint64_t headBytes = lead.size() - kIpcArgHeadSize;
    uint64_t size = headBytes;
    if (head.form == RecordForm::HeadOnly) {
        // Sized as the smallest generation, written as the head alone.
        const uint64_t bodySize = V1BodySize(node);
        out.body.reset();
        out.trailingZeros = 0;
        if (bodySize > kMaxRecordSize)
            return false;
        lead.resize(lead.size() + static_cast<size_t>(bodySize), 0);
        size += bodySize;
    } else {
        const NodeRecordCache& cache = node.RecordCache();
        // The cached body is reused only when one is stored for this same form; otherwise
        // MakeRecordBody builds it under the same hold.
        const bool lastWholePoll =
            cache.storing && cache.body && cache.form == static_cast<int>(head.form);
        if (!lastWholePoll && !MakeRecordBody(node, head.form))
            return false;
        out.body = node.RecordCache().body;
        // Example: 60 head bytes and a 200-byte V2 body are announced as 272 bytes.
        out.trailingZeros = head.form == RecordForm::V2 ? static_cast<uint32_t>(kV2SizeSurplus) : 0;
        size += out.body->size + out.trailingZeros;
    }
    if (size == 0 || size > kMaxRecordSize)
        return false;
    // The length goes after the 4-byte key.
    Store32(lead.data() + 4, static_cast<uint32_t>(size));
    return true;
}

} // namespace

// ----- the short record

uint64_t GetShortRecordSize(const CNodeState& state)
{
    const auto node = state.Locked();
    HeadTexts head = TakeHead(state);
    // A head-only node is sized as V1; WriteInto zeroes the space the shorter head-only write
    // leaves.
    RecordForm sizedAs = head.form == RecordForm::HeadOnly ? RecordForm::V1 : head.form;
    SizeSink sink;
    EmitShortRecord(sink, node, head, sizedAs);
    return sink.Size();
}

int WriteShortRecord(const CNodeState& state, uint64_t size, uint8_t* buffer)
{
    const auto node = state.Locked();
    HeadTexts head = TakeHead(state);
    return WriteInto(buffer, size,
                     [&](WriteSink& s) { return EmitShortRecord(s, node, head, head.form); });
}

// ----- the server-list replies

bool WriteShortServerListReply(CIPCCmd& reply, uint32_t vendorKey, uint32_t command,
                               const std::vector<std::shared_ptr<CSvrNodeBase>>& nodes)
{
    return WriteListReply(
        reply, vendorKey, command, nodes, [](CNodeState& n) { return GetShortRecordSize(n); },
        [](CNodeState& n, uint8_t* b, uint64_t size) { return WriteShortRecord(n, size, b); });
}

// ----- the server-list reply in pieces

namespace {
// The source of the trailing-zero pieces; the assert keeps the V2 surplus within it.
constexpr uint8_t kZeros[16] = {};
static_assert(kV2SizeSurplus <= sizeof kZeros);
} // namespace

uint64_t ServerListReply::Record::Size() const
{
    // The lead includes the argument head, so this is the argument's whole length on the wire.
    return lead.size() + (body ? body->size : 0) + trailingZeros;
}

void ServerListReply::Begin(uint32_t vendorKey, uint32_t command, uint32_t recordCount)
{
    m_head.clear();
    m_records.clear();
    m_tail.clear();
    // Header: vendor key, length, command, argument count, argument bytes; the zeros are patched
    // by Finish.
    Append32(m_head, vendorKey);
    Append32(m_head, 0); // length
    Append32(m_head, command);
    Append32(m_head, 0); // argument count
    Append32(m_head, 0); // argument bytes
    // The record-count argument: key, 4-byte length, value.
    Append32(m_head, kServerCountKey);
    Append32(m_head, 4);
    Append32(m_head, recordCount);
    m_records.reserve(recordCount);
}

void ServerListReply::AddRecord(Record record) { m_records.push_back(std::move(record)); }

bool ServerListReply::Finish()
{
    Append32(m_tail, IPCKEY_RESULT);
    Append32(m_tail, 4);
    Append32(m_tail, IPCRESULT_SUCCESS);
    uint64_t size = m_head.size() + m_tail.size();
    for (const Record& r : m_records)
        size += r.Size();
    // A Begin never called leaves the head empty and fails here, before the patches below.
    if (size > UINT32_MAX || m_head.size() < kIpcHeaderSize)
        return false;
    m_size = size;
    // The length leaves out the vendor key and itself; the arguments are the records plus the
    // count and result, so two records give 4.
    Store32(m_head.data() + 4, static_cast<uint32_t>(size - 8));
    Store32(m_head.data() + 12, static_cast<uint32_t>(m_records.size() + 2));
    Store32(m_head.data() + 16, static_cast<uint32_t>(size - kIpcHeaderSize));
    return true;
}

std::vector<iovec> ServerListReply::Pieces() const
{
    std::vector<iovec> pieces;
    // Head, tail, and per record its lead, its zeros and each body span.
    size_t count = 2 + 2 * m_records.size();
    for (const Record& r : m_records)
        count += r.body ? r.body->spans.size() : 0;
    pieces.reserve(count);
    auto add = [&](const void* bytes, size_t size) {
        // Empty pieces are left out, e.g. the zeros of a record without surplus.
        if (size > 0)
            pieces.push_back(iovec{const_cast<void*>(bytes), size});
    };
    add(m_head.data(), m_head.size());
    for (const Record& r : m_records) {
        add(r.lead.data(), r.lead.size());
        if (r.body)
            for (const RecordBytes::Span& span : r.body->spans)
                add(r.body->Bytes(span), span.size);
        add(kZeros, r.trailingZeros);
    }
    add(m_tail.data(), m_tail.size());
    return pieces;
}

bool ServerListReply::CopyInto(CIPCCmd& reply) const
{
    // m_size stays 0 until Finish has succeeded.
    if (m_size == 0 || m_size > UINT32_MAX || m_head.size() < kIpcHeaderSize)
        return false;
    uint32_t vendorKey, command;
    // Vendor key and command are read back from the head Begin wrote.
    std::memcpy(&vendorKey, m_head.data(), 4);
    std::memcpy(&command, m_head.data() + 8, 4);
    if (!ReserveReply(reply, static_cast<uint32_t>(m_size)) || !reply.Begin(vendorKey) ||
        !reply.SetCommand(command) ||
        !reply.AddParamUInt(kServerCountKey, static_cast<uint32_t>(m_records.size())))
        return false;
    for (const Record& r : m_records) {
        uint32_t key;
        std::memcpy(&key, r.lead.data(), 4);
        // The argument's length leaves out its head, which the reply writes itself; the lead's key
        // and length are skipped below.
        uint8_t* pos = reply.AddParamArea(key, static_cast<uint32_t>(r.Size() - kIpcArgHeadSize));
        if (!pos)
            return false;
        std::memcpy(pos, r.lead.data() + kIpcArgHeadSize, r.lead.size() - kIpcArgHeadSize);
        pos += r.lead.size() - kIpcArgHeadSize;
        if (r.body)
            for (const RecordBytes::Span& span : r.body->spans) {
                std::memcpy(pos, r.body->Bytes(span), span.size);
                pos += span.size;
            }
        // The surplus zeros are written in place, with no zeros buffer.
        std::memset(pos, 0, r.trailingZeros);
    }
    return reply.AddParamUInt(IPCKEY_RESULT, IPCRESULT_SUCCESS);
}

bool BuildServerListReply(ServerListReply& reply, uint32_t vendorKey, uint32_t command,
                          const std::vector<std::shared_ptr<CSvrNodeBase>>& nodes)
{
    // The same key bound as the short reply.
    if (nodes.size() > UINT32_MAX - IPCKEY_SERVER_RECORD)
        return false;
    try {
        // Begin clears any earlier content, so one reply object can be built again.
        reply.Begin(vendorKey, command, static_cast<uint32_t>(nodes.size()));
        for (size_t i = 0; i < nodes.size(); ++i) {
            ServerListReply::Record record;
            // A null node or a record that cannot be taken fails the whole reply.
            if (!nodes[i] || !TakeRecord(nodes[i]->State(),
                                         IPCKEY_SERVER_RECORD + static_cast<uint32_t>(i), record))
                return false;
            reply.AddRecord(std::move(record));
        }
        return reply.Finish();
    } catch (const std::bad_alloc&) {
        return false;
    }
}
