#pragma once
// One message of the local protocol: a 20-byte header and a run of tagged arguments, all integers
// little-endian u32. The same object builds requests and replies and reads received messages.
#include <wx/string.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

static_assert(std::endian::native == std::endian::little,
              "the wire format is little-endian and is read in place");

// Argument keys that many commands share.
constexpr uint32_t IPCKEY_HOST = 1;
constexpr uint32_t IPCKEY_PORT = 2;
constexpr uint32_t IPCKEY_SETTINGS = 10;
constexpr uint32_t IPCKEY_RESULT = 0x01010101;
constexpr uint32_t IPCKEY_DETAIL = 0x01010102;
constexpr uint32_t IPCKEY_ERROR_TEXT = 0x01010103;

struct IpcMessageHeader {
    uint32_t dwVendorKey;
    uint32_t dwLength; // total size - 8
    uint32_t dwCommand;
    uint32_t dwArgCount;
    uint32_t dwArgBytes; // total size - 20
};
static_assert(sizeof(IpcMessageHeader) == 20);

// The head of one argument; dwLen value bytes follow it, without alignment.
struct IpcArgument {
    uint32_t dwKey;
    uint32_t dwLen;
};
static_assert(sizeof(IpcArgument) == 8);

constexpr uint32_t kIpcHeaderSize = sizeof(IpcMessageHeader);
constexpr uint32_t kIpcArgHeadSize = sizeof(IpcArgument);

// Wire sizes of arguments, for computing a message's exact size before it is built. A text is
// given in its wire form, its UTF-16 units; the zero unit that ends it is counted here.
uint32_t IpcIntArgSize();
uint32_t IpcTextArgSize(std::u16string_view units);
uint32_t IpcBlockArgSize(uint32_t bytes);

class CIPCCmd {
public:
    CIPCCmd() = default;
    ~CIPCCmd();
    CIPCCmd(const CIPCCmd&) = delete;
    CIPCCmd& operator=(const CIPCCmd&) = delete;
    // The buffer goes with the object (its places into the buffer stay valid); the one moved
    // from is left empty.
    CIPCCmd(CIPCCmd&& other) noexcept;
    CIPCCmd& operator=(CIPCCmd&& other) noexcept;

    // Gives the object a zeroed buffer of exactly `size` bytes; fails when it already has one.
    bool Allocate(uint32_t size);
    // Enlarges the buffer to `size` bytes keeping its content (a message received piece by piece
    // grows as its bytes arrive, so a lying header cannot make us allocate much up front). The
    // bytes past the old size are not set: the receive that grew it fills them. A large buffer
    // freed earlier may be taken up again for it (see Free).
    bool Grow(uint32_t size);

    // Building: Begin, SetCommand, then any number of AddParam.
    bool Begin(uint32_t vendorKey);
    bool SetCommand(uint32_t command);
    bool AddParam(uint32_t key, uint32_t length, const void* value);
    // Adds an argument of length bytes and returns where its value goes, for a value that is put
    // together in place; null when it does not fit.
    uint8_t* AddParamArea(uint32_t key, uint32_t length);
    bool AddParamUInt(uint32_t key, uint32_t value);
    // The text's UTF-16 units and one zero unit.
    bool AddParamString(uint32_t key, const std::u16string& units);
    void UpdateLengths();

    // Receiving: copies a received header in; the argument bytes then go to ReceiveArea.
    bool LoadHeader(const IpcMessageHeader& header);
    uint8_t* ReceiveArea(uint32_t& room);
    void CommitReceived(uint32_t bytes);

    // Readers. A missing argument, or one that runs past the buffer, gives false (or null).
    bool GetParamLength(uint32_t key, uint32_t& length) const;
    bool GetParamBytes(uint32_t key, void* destination, uint32_t& size) const;
    const uint8_t* FindParam(uint32_t key, uint32_t& limit) const;
    bool GetParamUInt(uint32_t key, uint32_t& value) const;
    bool GetParamString(uint32_t key, wxString& text) const;
    // The texts under base, base + 1, ..., base + count - 1, up to the first one missing, read in
    // one walk over the message: a list of many thousand items costs no more than its bytes.
    std::vector<wxString> GetParamStrings(uint32_t base, uint32_t count) const;

    // Deletes the buffer; the object can be reused with a new Allocate. The last large buffer
    // freed in the process is kept for the next message that grows.
    void Free();

    bool IsComplete() const { return m_bComplete != 0; }
    uint32_t GetCapacity() const { return m_dwCapacity; }
    uint32_t GetUsed() const { return m_dwUsed; }
    const uint8_t* GetBuffer() const { return m_pBuffer; }
    bool HasHeader() const { return m_pHeader != nullptr; }
    // Zero when the header is missing.
    uint32_t GetVendorKey() const;
    uint32_t GetCommand() const;
    uint32_t GetArgCount() const;
    uint32_t GetArgBytes() const;
    // The most arguments the message really holds: its count, but no more than its bytes have
    // room for (a header may claim any count).
    uint32_t GetArgsHeld() const;

private:
    // Calls stop(dwKey, dwLen, value) for each argument inside the buffer until it returns true,
    // and gives that argument's entry; null when none did.
    template <typename Fn> const uint8_t* WalkAll(Fn&& stop) const;
    // The first argument of the key that accept(dwLen, value) takes.
    template <typename Fn> const uint8_t* Walk(uint32_t key, Fn&& accept) const;
    uint32_t HeaderField(uint32_t offset) const;
    void SetHeaderField(uint32_t offset, uint32_t value);

    int m_bComplete = 0;
    uint32_t m_dwCapacity = 0;
    // What the buffer really holds; a buffer taken up again may be larger than the capacity.
    size_t m_nAllocated = 0;
    uint8_t* m_pBuffer = nullptr;
    uint8_t* m_pWritePos = nullptr;
    uint32_t m_dwUsed = 0;
    uint8_t* m_pHeader = nullptr;
    uint8_t* m_pCommandBlock = nullptr;
};

// Frees a received (heap) message with its buffer.
void DeleteIpcCmd(CIPCCmd* cmd);

// A received message with one owner.
struct IpcCmdDeleter {
    void operator()(CIPCCmd* message) const { DeleteIpcCmd(message); }
};
using OwnedIpcCmd = std::unique_ptr<CIPCCmd, IpcCmdDeleter>;

// Whether the buffer of a large message freed is kept for the next large one (the default) or
// given back. The server builds a large reply for each of its clients' polls; a client that
// receives one every two seconds and sits idle in between keeps nothing.
void KeepLargeIpcBuffers(bool keep);

// Walks of a bare run of arguments (a record that is itself a run of entries, without a header).
bool FindRawParamLength(const void* start, uint32_t size, uint32_t key, uint32_t& length);
bool FindRawParamBytes(const void* start, uint32_t size, uint32_t key, void* destination,
                       uint32_t& destSize);

// Makes sure a message's buffer holds at least `size` bytes, keeping a large enough buffer
// that holds no message yet (replies are built again and again into the same buffer).
bool ReserveReply(CIPCCmd& reply, uint32_t size);
