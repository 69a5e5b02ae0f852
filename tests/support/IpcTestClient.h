#pragma once
// A client for tests: sends requests over the real transport and waits for each reply.
#include "Common/IPCClient.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace trevlo::test {

class IpcTestClient {
public:
    IpcTestClient();
    ~IpcTestClient();

    bool Connect(uint32_t port);
    // Connects and waits for the answer to a QueryServer, trying again for up to timeoutMs (the
    // server may still be starting, or have all its slots taken).
    bool ConnectServed(uint32_t port, uint32_t timeoutMs = 5000);
    // Sends raw bytes as they are (for malformed input).
    bool SendRaw(const void* bytes, size_t size);
    bool Send(const CIPCCmd& message);
    // The next reply, or null after timeoutMs.
    std::unique_ptr<CIPCCmd> WaitReply(uint32_t timeoutMs = 10000);
    // True once the server closed the connection (waits up to timeoutMs).
    bool WaitLost(uint32_t timeoutMs = 10000);
    CIPCClient& Client() { return m_client; }

private:
    static void OnReceive(void* ctx, CSocketManager* conn, OwnedIpcCmd message);
    static int OnState(void* ctx, CSocketManager* conn, int event);

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<CIPCCmd*> m_replies;
    bool m_lost = false;
    CIPCClient m_client;
};

// A request with the program's key: the command and the given u32 and text arguments in order.
struct TestArg {
    uint32_t key;
    bool isText;
    uint32_t value;
    wxString text;
    static TestArg U(uint32_t key, uint32_t v) { return {key, false, v, wxString()}; }
    static TestArg S(uint32_t key, const wxString& t) { return {key, true, 0, t}; }
};
std::unique_ptr<CIPCCmd> MakeRequest(uint32_t command, const std::vector<TestArg>& args = {},
                                     uint32_t vendorKey = 0 /* 0: the program's key */);

// The arguments of a message in order: key and value bytes.
using ReplyArgs = std::vector<std::pair<uint32_t, std::vector<uint8_t>>>;
ReplyArgs ArgsOf(const CIPCCmd& message);

} // namespace trevlo::test
