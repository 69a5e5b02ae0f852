#pragma once
// One TCP connection of the local protocol with its own reader thread. CSocketManager cuts the
// byte stream into messages and hands each one, with its ownership, to a receive callback on the
// reader thread; connection events go to a state callback. Clients connect with it; the server uses
// the same class for each of its connection slots, whose reader first accepts on the server's
// listening socket.
#include "Common/IPCCmd.h"

#include <wx/string.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct sockaddr_in;
struct iovec;
namespace trevlo {
class Event;
}

// Connection events passed to the state callback.
constexpr int SOCKEVT_ACCEPTED = 0;
constexpr int SOCKEVT_ACCEPT_FAILED = 1;
constexpr int SOCKEVT_LOST = 2;

// Largest message a server takes from a client, and largest reply a client takes from the
// server (a state reply of many NAS with large task lists is big).
constexpr uint32_t kIpcMaxRequestBytes = 16u << 20;
constexpr uint32_t kIpcMaxReplyBytes = 1u << 30;

// Buffer a received message starts with; it grows as its bytes arrive.
constexpr uint32_t kIpcFirstChunkBytes = 64 * 1024;

// The acceptance rule of a received header: the expected vendor key, lengths that agree with
// each other, and at most maxMessage bytes in all. Anything else ends the connection.
bool IpcHeaderAcceptable(const IpcMessageHeader& header, uint32_t vendorKey, uint32_t maxMessage);
// Reads the body behind an accepted header. `receive` delivers exactly the bytes asked for or
// fails; the buffer starts at firstChunk bytes and doubles as bytes arrive, so a header that
// claims much but brings little costs little. Null when the source failed or memory ran out.
CIPCCmd* ReceiveIpcBody(const IpcMessageHeader& header,
                        const std::function<bool(uint32_t count, void* destination)>& receive,
                        uint32_t firstChunk = kIpcFirstChunkBytes);

// Budget of one send before the connection counts as lost.
constexpr uint32_t kIpcSendTimeoutMs = 30000;
// Time the server gives a message from its first byte to its last: what a client gives itself to
// send one. A connection that started a message and stalls would otherwise hold its slot for
// ever, and a few such connections lock every client out.
constexpr uint32_t kIpcMessageTimeoutMs = kIpcSendTimeoutMs;

// Waits for the next connection on a non-blocking listening socket, or until wakeFd (an eventfd)
// is signalled: the accepted socket (blocking, close-on-exec), or -1 when woken or when accept
// fails for the listening socket itself. Errors of a single incoming connection are passed over.
int AcceptOrWake(int listenFd, int wakeFd);

class CSocketComm {
public:
    CSocketComm() = default;
    virtual ~CSocketComm();
    CSocketComm(const CSocketComm&) = delete;
    CSocketComm& operator=(const CSocketComm&) = delete;

    // Connects to the port (decimal text) of "localhost"; fails when a socket is already open or
    // when the peer does not belong to this user.
    bool Connect(const wxString& port, int type);
    // Sends every byte or gives up after kIpcSendTimeoutMs: returns count, 0 on time-out and -1
    // on failure. A send that fails or times out shuts the connection down, so the reader reports
    // it as lost.
    int Send(const void* bytes, uint32_t count);
    // Sends the pieces one after the other as one byte stream (a gather write where the socket
    // takes it), with Send's budget and results; count is what the pieces hold in all. A
    // connection sends from one thread at a time, so messages never interleave: the server's
    // reader answers each request itself, and a client's owner sends from its own thread.
    int SendPieces(const iovec* pieces, size_t count);
    // Receives exactly count bytes, waiting as long as it takes (or, when `deadline` is set, until
    // then); -1 when the peer closes, a receive fails or the deadline passes.
    int Receive(uint32_t count, void* destination,
                std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
    // Waits until bytes arrive or the peer closes (as long as it takes); false when the wait
    // fails.
    bool WaitForBytes();
    // Set each time the reader begins to wait for the connection's next bytes, so a test can know
    // that this reader, not some other thread, is waiting. Given before the reader starts.
    void SetWaitingSignal(trevlo::Event* waiting) { m_pWaiting = waiting; }
    // Shuts the socket down, waits for the reader thread and closes the socket. Safe to call when
    // nothing is open. Only the owner's thread opens and closes a connection.
    void Close();
    // The first half of Close: shuts the socket down and wakes the reader, so that a send or a
    // receive under way on any thread ends at once, but waits for nothing and keeps the socket
    // open until Close.
    void BeginClose();

    // Starts the reader thread on this connection; false when one exists already.
    bool StartReader();
    bool HasReader() const { return m_thread.joinable(); }
    bool HasSocket() const { return m_hSocket.load() != -1; }
    // The port the peer's end of the connection has; 0 without a connection.
    uint16_t GetPeerPort() const;

    // Starts the reader waiting in accept on a listening socket that stays its owner's: the
    // reader takes one connection of this user and goes on as its reader, and the listening
    // socket is never closed or shut down here (only made non-blocking), so connections that
    // wait in its backlog for the next reader stay intact. False when this connection is open or
    // has a reader.
    bool StartAccepting(int listenFd);
    void SetListening(bool listening) { m_bListening = listening; }
    bool IsListening() const { return m_bListening; }
    // Ends the connection from the reader's side (a message that is not ours, a request that
    // cannot be answered): the reader takes nothing more of it and reports it lost.
    void ShutdownSocket();

protected:
    virtual void OnBytesReceived(const uint8_t* /*bytes*/, size_t /*count*/) {}
    virtual void OnConnectionEvent(int /*code*/, const sockaddr_in* /*peer*/) {}
    virtual void Run();
    // Waits in accept until a connection of this user arrives; false when accept fails or the
    // connection is being closed.
    bool AcceptOne();
    // True while Close is under way: the reader then reports nothing.
    bool IsClosing() const { return m_bClosing.load(); }
    // True once the socket was shut down (a failed send, a foreign message, the end of the
    // program): the reader takes no further message of it, though bytes may still be queued.
    bool IsShutDown() const { return m_bShutDown.load(); }

private:
    static void ThreadProc(CSocketComm* self);

    std::atomic<int> m_hSocket{-1};
    std::thread m_thread;
    std::atomic<bool> m_bListening{false};
    // While accepting: the borrowed listening socket, and an event that Close signals to end the
    // wait (the listening socket itself must not be disturbed, other readers use it next).
    int m_hListen = -1;
    int m_hWake = -1;
    std::atomic<bool> m_bClosing{false};
    std::atomic<bool> m_bShutDown{false};
    // Guards swaps and shutdowns of the socket handle between the owner and the reader.
    std::mutex m_csSocket;
    trevlo::Event* m_pWaiting = nullptr;
};

class CSocketManager : public CSocketComm {
public:
    using StateCallback = int (*)(void* context, CSocketManager* connection, int event);
    // The callback owns the message; the reader reads the next one once it returns.
    using ReceiveCallback = void (*)(void* context, CSocketManager* connection,
                                     OwnedIpcCmd message);

    CSocketManager() = default;
    ~CSocketManager() override;

    void SetExpectedVendorKey(uint32_t key) { m_dwVendorKey = key; }
    void SetMaxMessageBytes(uint32_t bytes) { m_dwMaxMessage = bytes; }
    // A message that is not whole within this time of its first byte ends the connection
    // (0: it may take as long as it takes).
    void SetMessageTimeout(uint32_t ms) { m_dwMessageTimeoutMs = ms; }
    void SetStateCallback(StateCallback callback, void* context);
    void SetReceiveCallback(ReceiveCallback callback, void* context);

protected:
    void OnConnectionEvent(int code, const sockaddr_in* peer) override;
    void Run() override;

private:
    void ReportLost();

    std::atomic<uint32_t> m_dwVendorKey{0};
    uint32_t m_dwMaxMessage = kIpcMaxReplyBytes;
    uint32_t m_dwMessageTimeoutMs = 0;

    std::mutex m_csCallbacks;
    StateCallback m_pfnState = nullptr;
    void* m_pStateContext = nullptr;
    ReceiveCallback m_pfnReceive = nullptr;
    void* m_pReceiveContext = nullptr;
};
