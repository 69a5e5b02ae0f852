/*
 * Builds and reads messages of the local protocol in one growable buffer. A message is an 8-byte
 * head of vendor key and length, then a command block of command, argument count and argument
 * bytes, then entries of key, length and value. A sender calls Allocate, Begin, SetCommand, then
 * AddParam for each entry, and each call rewrites the counts. A receiver calls LoadHeader, then
 * ReceiveArea and CommitReceived. Readers walk entries within bounds taken from both the header
 * and the capacity. Large freed buffers go to one process-wide spare that Grow can reuse.
 */
#include "Common/IPCCmd.h"

#include "Common/RawWords.h"
#include "platform/Memory.h"
#include "platform/Utf16.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

namespace {

// Byte offsets in the head: vendor key at 0, length at 4, command at 8, argument count at 12,
// argument bytes at 16.
constexpr uint32_t kOffLength = 4;
constexpr uint32_t kOffCommand = 8;
constexpr uint32_t kOffArgCount = 12;
constexpr uint32_t kOffArgBytes = 16;

using trevlo::Load32;
using trevlo::Store32;

// Finds the first entry in [pos, end) that `stop(key, length, value)` takes, looking at no more
// than `maxEntries` entries. An entry whose head or value runs past `end` ends the walk: the rest
// of the run cannot be trusted.
template <typename Fn>
const uint8_t* WalkEntries(const uint8_t* pos, const uint8_t* end, uint64_t maxEntries, Fn&& stop)
{
    // The count bounds the walk by the header's argument count even when bytes remain.
    for (uint64_t i = 0; i < maxEntries; ++i) {
        // Fewer bytes are left than an entry head needs.
        if (end - pos < static_cast<ptrdiff_t>(kIpcArgHeadSize))
            return nullptr;
        uint32_t k = Load32(pos);
        uint32_t len = Load32(pos + 4);
        const uint8_t* value = pos + kIpcArgHeadSize;
        // The check is done in 64 bits against the bytes after the head, so a huge len cannot wrap
        // a pointer sum.
        if (static_cast<uint64_t>(end - value) < len)
            return nullptr;
        if (stop(k, len, value))
            return pos;
        // Entries sit back to back with no padding.
        pos = value + len;
    }
    return nullptr;
}

// The first entry of `key` that `accept` takes.
template <typename Fn>
const uint8_t* WalkRun(const uint8_t* pos, const uint8_t* end, uint64_t maxEntries, uint32_t key,
                       Fn&& accept)
{
    return WalkEntries(pos, end, maxEntries, [&](uint32_t k, uint32_t len, const uint8_t* value) {
        return k == key && accept(len, value);
    });
}

// One freed large message buffer is kept for the next message that grows past its old size: a
// client reads a state reply of many megabytes every two seconds, and a buffer made afresh for
// each has every page of it faulted in and zeroed by the kernel again.
constexpr size_t kSpareMinBytes = 1u << 20;

// A buffer this large (a state reply of many tasks) is backed by huge pages as its bytes arrive:
// a client that has not received one that large before faults every page of it in.
constexpr size_t kHugePagesMinBytes = 4u << 20;

void AdviseIfLarge(uint8_t* bytes, size_t size)
{
    if (size >= kHugePagesMinBytes)
        trevlo::AdviseHugePages(bytes, size);
}

struct SpareBuffer {
    std::mutex lock;
    uint8_t* bytes = nullptr;
    size_t size = 0;
};

// Never destroyed, so that a message freed during exit still finds it.
SpareBuffer& Spare()
{
    static SpareBuffer* spare = new SpareBuffer;
    return *spare;
}

// Cleared by KeepLargeIpcBuffers(false). Relaxed order is enough, because the spare itself is
// guarded by its own lock.
std::atomic<bool> g_keepSpare{true};

// Keeps the larger of the kept buffer and this one; frees the other.
void GiveSpare(uint8_t* bytes, size_t size)
{
    if (!g_keepSpare.load(std::memory_order_relaxed)) {
        std::free(bytes);
        return;
    }
    SpareBuffer& spare = Spare();
    std::unique_lock lock(spare.lock);
    // For example, with 2 MB kept and 8 MB freed, the 8 MB stays and the 2 MB is freed; with equal
    // sizes, the new one is freed.
    if (size > spare.size) {
        std::swap(bytes, spare.bytes);
        std::swap(size, spare.size);
    }
    // Unlocked before free, so the lock covers only the swap.
    lock.unlock();
    std::free(bytes);
}

// The kept buffer when it holds at least size bytes.
uint8_t* TakeSpare(size_t size, size_t& taken)
{
    SpareBuffer& spare = Spare();
    std::lock_guard lock(spare.lock);
    // A spare that is too small stays kept. taken reports the spare's real size, which may exceed
    // size.
    if (!spare.bytes || spare.size < size)
        return nullptr;
    uint8_t* bytes = std::exchange(spare.bytes, nullptr);
    taken = std::exchange(spare.size, 0);
    return bytes;
}

} // namespace

// With keep false, later freed buffers are not kept and the current spare is released at once.
void KeepLargeIpcBuffers(bool keep)
{
    g_keepSpare.store(keep, std::memory_order_relaxed);
    if (keep)
        return;
    SpareBuffer& spare = Spare();
    std::unique_lock lock(spare.lock);
    uint8_t* bytes = std::exchange(spare.bytes, nullptr);
    spare.size = 0;
    lock.unlock();
    std::free(bytes);
}

// The bytes one argument takes, head included: 4 value bytes for a number.
uint32_t IpcIntArgSize() { return kIpcArgHeadSize + 4; }

// Two bytes per unit plus one zero unit; for example, a 5-unit text takes the head plus 12 bytes.
uint32_t IpcTextArgSize(std::u16string_view units)
{
    return kIpcArgHeadSize + static_cast<uint32_t>(units.size() * 2 + 2);
}

uint32_t IpcBlockArgSize(uint32_t bytes) { return kIpcArgHeadSize + bytes; }

CIPCCmd::~CIPCCmd() { Free(); }

CIPCCmd::CIPCCmd(CIPCCmd&& other) noexcept { *this = std::move(other); }

// Frees this buffer, then takes every field and leaves other empty, so other's destructor frees no
// buffer.
CIPCCmd& CIPCCmd::operator=(CIPCCmd&& other) noexcept
{
    if (this == &other)
        return *this;
    Free();
    m_bComplete = std::exchange(other.m_bComplete, 0);
    m_dwCapacity = std::exchange(other.m_dwCapacity, 0);
    m_nAllocated = std::exchange(other.m_nAllocated, 0);
    m_pBuffer = std::exchange(other.m_pBuffer, nullptr);
    m_pWritePos = std::exchange(other.m_pWritePos, nullptr);
    m_dwUsed = std::exchange(other.m_dwUsed, 0);
    m_pHeader = std::exchange(other.m_pHeader, nullptr);
    m_pCommandBlock = std::exchange(other.m_pCommandBlock, nullptr);
    return *this;
}

bool CIPCCmd::Allocate(uint32_t size)
{
    // Works only on an empty message. calloc zero-fills, and capacity and allocated start equal.
    if (m_pBuffer || size == 0)
        return false;
    m_pBuffer = static_cast<uint8_t*>(std::calloc(size, 1));
    if (!m_pBuffer)
        return false;
    AdviseIfLarge(m_pBuffer, size);
    m_dwCapacity = size;
    m_nAllocated = size;
    return true;
}

bool CIPCCmd::Grow(uint32_t size)
{
    // Shrinking or asking for the same size never touches the buffer; the result is true only when
    // size equals the capacity.
    if (!m_pBuffer || size <= m_dwCapacity)
        return m_pBuffer != nullptr && size == m_dwCapacity;
    // When the allocation already holds size bytes (a larger spare taken earlier), only the
    // capacity moves.
    if (size <= m_nAllocated) {
        m_dwCapacity = size;
        return true;
    }
    // Pointers are kept as offsets, with -1 for null, because the buffer may move.
    auto offset = [&](uint8_t* p) { return p ? p - m_pBuffer : ptrdiff_t(-1); };
    const ptrdiff_t header = offset(m_pHeader), command = offset(m_pCommandBlock),
                    write = offset(m_pWritePos);
    size_t allocated = 0;
    // A spare of at least size bytes is tried before realloc; only the old capacity's bytes are
    // copied into it.
    uint8_t* bigger = TakeSpare(size, allocated);
    if (bigger) {
        std::memcpy(bigger, m_pBuffer, m_dwCapacity);
        std::free(m_pBuffer);
    } else {
        // realloc moves a large buffer by remapping its pages rather than copying them.
        bigger = static_cast<uint8_t*>(std::realloc(m_pBuffer, size));
        // A failed realloc leaves the old buffer and every pointer unchanged.
        if (!bigger)
            return false;
        allocated = size;
        AdviseIfLarge(bigger, allocated);
    }
    auto rebase = [&](ptrdiff_t at) { return at < 0 ? nullptr : bigger + at; };
    m_pHeader = rebase(header);
    m_pCommandBlock = rebase(command);
    m_pWritePos = rebase(write);
    m_pBuffer = bigger;
    m_dwCapacity = size;
    // Allocated can exceed capacity when the spare taken was larger.
    m_nAllocated = allocated;
    return true;
}

uint32_t CIPCCmd::HeaderField(uint32_t offset) const
{
    // Reads 0 while no header exists.
    return m_pHeader ? Load32(m_pHeader + offset) : 0;
}

void CIPCCmd::SetHeaderField(uint32_t offset, uint32_t value)
{
    // Writes without a header check, so callers must set m_pHeader first.
    Store32(m_pHeader + offset, value);
}

uint32_t CIPCCmd::GetVendorKey() const { return HeaderField(0); }
// Command fields read 0 until SetCommand or LoadHeader sets the command block.
uint32_t CIPCCmd::GetCommand() const { return m_pCommandBlock ? HeaderField(kOffCommand) : 0; }
uint32_t CIPCCmd::GetArgCount() const { return m_pCommandBlock ? HeaderField(kOffArgCount) : 0; }
uint32_t CIPCCmd::GetArgBytes() const { return m_pCommandBlock ? HeaderField(kOffArgBytes) : 0; }

// An upper bound on arguments: no more than the count, nor than the argument bytes held divided by
// one entry head. For example, a count of 50 with room for only 12 heads gives 12.
uint32_t CIPCCmd::GetArgsHeld() const
{
    if (!m_pCommandBlock || m_dwCapacity <= kIpcHeaderSize)
        return 0;
    // Argument bytes are taken as no more than the buffer holds past the header.
    const uint32_t bytes = std::min(m_dwCapacity - kIpcHeaderSize, GetArgBytes());
    return std::min(GetArgCount(), bytes / kIpcArgHeadSize);
}

// Starts a message with the vendor key and a length of 0. It works once per buffer, and the buffer
// must hold these 8 bytes.
bool CIPCCmd::Begin(uint32_t vendorKey)
{
    if (m_pHeader || !m_pBuffer || m_dwCapacity < 8)
        return false;
    m_pHeader = m_pBuffer;
    Store32(m_pHeader, vendorKey);
    SetHeaderField(kOffLength, 0);
    m_dwUsed = 8;
    m_pWritePos = m_pBuffer + 8;
    return true;
}

bool CIPCCmd::SetCommand(uint32_t command)
{
    // Needs Begin first and works only once; the capacity must hold the whole header.
    if (!m_pHeader || m_pCommandBlock || !m_pBuffer || m_dwCapacity < kIpcHeaderSize)
        return false;
    m_pCommandBlock = m_pHeader + kOffCommand;
    SetHeaderField(kOffCommand, command);
    SetHeaderField(kOffArgCount, 0);
    m_dwUsed = kIpcHeaderSize;
    m_pWritePos = m_pBuffer + kIpcHeaderSize;
    UpdateLengths();
    // A command with no arguments is already a complete message.
    m_bComplete = 1;
    return true;
}

bool CIPCCmd::AddParam(uint32_t key, uint32_t length, const void* value)
{
    // A length with no value marks the message incomplete, so SendMessage refuses it.
    if (length > 0 && !value) {
        m_bComplete = 0;
        return false;
    }
    uint8_t* area = AddParamArea(key, length);
    if (!area)
        return false;
    if (length > 0)
        std::memcpy(area, value, length);
    return true;
}

uint8_t* CIPCCmd::AddParamArea(uint32_t key, uint32_t length)
{
    // Cleared first, so any failure below leaves the message incomplete; it is set again only
    // after the entry is written.
    m_bComplete = 0;
    if (!m_pHeader || !m_pCommandBlock || !m_pBuffer)
        return nullptr;
    // The sum is taken in 64 bits, so a length near UINT32_MAX stays above the capacity instead of
    // wrapping to a small number.
    uint64_t end = static_cast<uint64_t>(m_dwUsed) + kIpcArgHeadSize + length;
    if (end > m_dwCapacity)
        return nullptr;
    // Returns the value area for the caller to fill.
    uint8_t* area = m_pWritePos + kIpcArgHeadSize;
    Store32(m_pWritePos, key);
    Store32(m_pWritePos + 4, length);
    m_pWritePos += kIpcArgHeadSize + length;
    m_dwUsed = static_cast<uint32_t>(end);
    SetHeaderField(kOffArgCount, HeaderField(kOffArgCount) + 1);
    UpdateLengths();
    m_bComplete = 1;
    return area;
}

bool CIPCCmd::AddParamUInt(uint32_t key, uint32_t value) { return AddParam(key, 4, &value); }

bool CIPCCmd::AddParamString(uint32_t key, const std::u16string& units)
{
    // Two bytes per unit plus the zero unit, checked in 64 bits before narrowing.
    uint64_t bytes = units.size() * 2 + 2;
    if (bytes > UINT32_MAX) {
        m_bComplete = 0;
        return false;
    }
    // c_str() is followed by a zero unit, which travels with the text.
    return AddParam(key, static_cast<uint32_t>(bytes), units.c_str());
}

void CIPCCmd::UpdateLengths()
{
    // Argument bytes count everything past the header; the length counts everything past the first
    // 8 bytes.
    if (m_pCommandBlock)
        SetHeaderField(kOffArgBytes, m_dwUsed - kIpcHeaderSize);
    if (m_pHeader)
        SetHeaderField(kOffLength, m_dwUsed - 8);
}

bool CIPCCmd::LoadHeader(const IpcMessageHeader& header)
{
    // Works only on a buffer with no header yet; received argument bytes then follow the copied
    // header.
    if (m_pHeader || m_pCommandBlock || !m_pBuffer || m_dwCapacity < kIpcHeaderSize)
        return false;
    std::memcpy(m_pBuffer, &header, kIpcHeaderSize);
    m_pHeader = m_pBuffer;
    m_pCommandBlock = m_pBuffer + kOffCommand;
    m_pWritePos = m_pBuffer + kIpcHeaderSize;
    m_dwUsed = kIpcHeaderSize;
    return true;
}

uint8_t* CIPCCmd::ReceiveArea(uint32_t& room)
{
    // Room is 0 until Begin or LoadHeader sets the write position.
    room = m_pWritePos ? m_dwCapacity - m_dwUsed : 0;
    return m_pWritePos;
}

void CIPCCmd::CommitReceived(uint32_t bytes)
{
    // A count larger than the room is ignored whole, not clamped.
    if (!m_pWritePos || bytes > m_dwCapacity - m_dwUsed)
        return;
    m_pWritePos += bytes;
    m_dwUsed += bytes;
}

template <typename Fn> const uint8_t* CIPCCmd::WalkAll(Fn&& stop) const
{
    if (!m_pHeader || !m_pCommandBlock || !m_pBuffer)
        return nullptr;
    uint32_t argBytes = GetArgBytes();
    uint32_t count = GetArgCount();
    // Needs at least one entry head of bytes and at least one counted entry; otherwise there is
    // nothing to walk.
    if (argBytes < kIpcArgHeadSize || count == 0 || m_dwCapacity <= kIpcHeaderSize)
        return nullptr;
    // The header's own byte count may not be trusted beyond the buffer we really have.
    uint64_t limit = std::min<uint64_t>(m_dwCapacity, uint64_t(kIpcHeaderSize) + argBytes);
    return WalkEntries(m_pBuffer + kIpcHeaderSize, m_pBuffer + limit, count,
                       std::forward<Fn>(stop));
}

template <typename Fn> const uint8_t* CIPCCmd::Walk(uint32_t key, Fn&& accept) const
{
    return WalkAll([&](uint32_t k, uint32_t len, const uint8_t* value) {
        return k == key && accept(len, value);
    });
}

bool CIPCCmd::GetParamLength(uint32_t key, uint32_t& length) const
{
    // The first entry of the key, whatever its length.
    const uint8_t* entry = Walk(key, [](uint32_t, const uint8_t*) { return true; });
    if (!entry)
        return false;
    length = Load32(entry + 4);
    return true;
}

bool CIPCCmd::GetParamBytes(uint32_t key, void* destination, uint32_t& size) const
{
    if (!destination)
        return false;
    uint32_t room = size;
    // Entries of the key longer than size are passed over for a later one that fits; size comes
    // back as the found length.
    const uint8_t* entry = Walk(key, [room](uint32_t len, const uint8_t*) { return len <= room; });
    if (!entry)
        return false;
    size = Load32(entry + 4);
    std::memcpy(destination, entry + kIpcArgHeadSize, size);
    return true;
}

const uint8_t* CIPCCmd::FindParam(uint32_t key, uint32_t& limit) const
{
    uint32_t max = limit;
    // limit goes in as the longest value accepted and comes back as the found value's length. The
    // returned pointer points into this buffer, which Grow or Free can move or release.
    const uint8_t* entry = Walk(key, [max](uint32_t len, const uint8_t*) { return len <= max; });
    if (!entry)
        return nullptr;
    limit = Load32(entry + 4);
    return entry + kIpcArgHeadSize;
}

bool CIPCCmd::GetParamUInt(uint32_t key, uint32_t& value) const
{
    // A value of 0 to 4 bytes is taken; a longer value under the key is skipped for a later one.
    const uint8_t* entry = Walk(key, [](uint32_t len, const uint8_t*) { return len <= 4; });
    if (!entry)
        return false;
    // Only the bytes present are copied; the caller's other bytes stay as they were.
    std::memcpy(&value, entry + kIpcArgHeadSize, Load32(entry + 4));
    return true;
}

bool CIPCCmd::GetParamString(uint32_t key, wxString& text) const
{
    const uint8_t* entry = Walk(key, [](uint32_t, const uint8_t*) { return true; });
    if (!entry)
        return false;
    // The whole value goes to FromUtf16Bytes, including any trailing zero unit sent with it.
    text = trevlo::FromUtf16Bytes(entry + kIpcArgHeadSize, Load32(entry + 4));
    return true;
}

std::vector<wxString> CIPCCmd::GetParamStrings(uint32_t base, uint32_t count) const
{
    // A list has no more items than the message holds arguments.
    count = std::min(count, GetArgsHeld());
    // The first value of each item's key, as GetParamString finds it.
    std::vector<std::pair<const uint8_t*, uint32_t>> values(count, {nullptr, 0});
    WalkAll([&](uint32_t key, uint32_t len, const uint8_t* value) {
        // Item i holds key base + i; for example, with base 100, key 103 fills item 3.
        const uint32_t i = key - base;
        if (key >= base && i < count && !values[i].first)
            values[i] = {value, len};
        // Returning false makes the walk visit every entry.
        return false;
    });
    std::vector<wxString> texts;
    for (const auto& [value, len] : values) {
        // The list stops at the first missing item; for example, keys base, base+1 and base+3 give
        // two texts.
        if (!value)
            break;
        texts.push_back(trevlo::FromUtf16Bytes(value, len));
    }
    return texts;
}

void CIPCCmd::Free()
{
    // A buffer whose allocation is 1 MiB or more goes to the spare instead of to free.
    if (m_nAllocated >= kSpareMinBytes)
        GiveSpare(m_pBuffer, m_nAllocated);
    else
        std::free(m_pBuffer);
    m_pBuffer = nullptr;
    m_dwCapacity = 0;
    m_nAllocated = 0;
    m_pHeader = nullptr;
    m_pCommandBlock = nullptr;
    m_pWritePos = nullptr;
    m_dwUsed = 0;
    m_bComplete = 0;
}

void DeleteIpcCmd(CIPCCmd* cmd) { delete cmd; }

// Walks raw entries from start for size bytes, with no header and no count limit, stopping only at
// the key or at an entry that runs past the end.
bool FindRawParamLength(const void* start, uint32_t size, uint32_t key, uint32_t& length)
{
    if (!start)
        return false;
    const auto* p = static_cast<const uint8_t*>(start);
    const uint8_t* entry =
        WalkRun(p, p + size, UINT64_MAX, key, [](uint32_t, const uint8_t*) { return true; });
    if (!entry)
        return false;
    length = Load32(entry + 4);
    return true;
}

bool FindRawParamBytes(const void* start, uint32_t size, uint32_t key, void* destination,
                       uint32_t& destSize)
{
    if (!start || !destination)
        return false;
    const auto* p = static_cast<const uint8_t*>(start);
    // Only the first entry of the key counts, whether or not it fits.
    const uint8_t* entry =
        WalkRun(p, p + size, UINT64_MAX, key, [](uint32_t, const uint8_t*) { return true; });
    if (!entry)
        return false;
    uint32_t len = Load32(entry + 4);
    // A first entry too long for destSize fails the lookup, and destSize then stays unchanged.
    if (len > destSize)
        return false;
    std::memcpy(destination, entry + kIpcArgHeadSize, len);
    destSize = len;
    return true;
}

bool ReserveReply(CIPCCmd& reply, uint32_t size)
{
    // An unused buffer that is large enough is kept. One that holds a header or is too small is
    // freed and replaced by a fresh zeroed buffer of exactly size.
    if (reply.GetBuffer() && reply.GetCapacity() >= size && !reply.HasHeader())
        return true;
    reply.Free();
    return reply.Allocate(size);
}
