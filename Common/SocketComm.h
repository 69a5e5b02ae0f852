#pragma once
// One TCP connection of the local protocol with its own reader thread. CSocketManager cuts the
// byte stream into messages, queues each one and hands it to a receive callback; connection
// events go to a state callback. Clients connect with it; the server uses the same class for each
// of its connection slots, whose reader first accepts on a listening socket.
#include "Common/IPCCmd.h"

#include <wx/string.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

struct sockaddr_in;
struct iovec;

// Connection events passed to the state callback.
constexpr int SOCKEVT_ACCEPTED = 0;
constexpr int SOCKEVT_ACCEPT_FAILED = 1;
constexpr int SOCKEVT_LOST = 2;

// Largest message a server takes from a client, and largest reply a client takes from the
// server (a state reply of many NAS with large task lists is big).
constexpr uint32_t kIpcMaxRequestBytes = 16u << 20;
constexpr uint32_t kIpcMaxReplyBytes = 1u << 30;

// Budget of one send before the connection counts as lost.
constexpr uint32_t kIpcSendTimeoutMs = 30000;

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
    // takes it), with Send's budget and results; count is what the pieces hold in all.
    int SendPieces(const iovec* pieces, size_t count);
    // Receives exactly count bytes, waiting as long as it takes; -1 when the peer closes or a
    // receive fails.
    int Receive(uint32_t count, void* destination);
    // Shuts the socket down, waits for the reader thread and closes the socket. Safe to call when
    // nothing is open. Only the owner's thread opens and closes a connection.
    void Close();

    // Starts the reader thread on this connection; false when one exists already.
    bool StartReader();
    bool HasReader() const { return m_thread.joinable(); }
    bool HasSocket() const { return m_hSocket.load() != -1; }

    // Adopts a socket that is already bound and listening; the reader then accepts on it.
    bool AdoptListeningSocket(int fd);
    void SetListening(bool listening) { m_bListening = listening; }
    bool IsListening() const { return m_bListening; }

protected:
    virtual void OnBytesReceived(const uint8_t* /*bytes*/, size_t /*count*/) {}
    virtual void OnConnectionEvent(int /*code*/, const sockaddr_in* /*peer*/) {}
    virtual void Run();
    // Waits in accept until a connection of this user arrives; false when accept fails or the
    // connection is being closed.
    bool AcceptOne();
    // True while Close is under way: the reader then reports nothing.
    bool IsClosing() const { return m_bClosing.load(); }
    // Ends the connection from the reader's side (e.g. on a message that is not ours).
    void ShutdownSocket();

private:
    static void ThreadProc(CSocketComm* self);

    std::atomic<int> m_hSocket{-1};
    std::thread m_thread;
    bool m_bListening = false;
    std::atomic<bool> m_bClosing{false};
    // Guards swaps and shutdowns of the socket handle between the owner and the reader.
    std::mutex m_csSocket;
};

class CSocketManager : public CSocketComm {
public:
    using StateCallback = int (*)(void* context, CSocketManager* connection, int event);
    using ReceiveCallback = void (*)(void* context, CSocketManager* connection, CIPCCmd* message);

    CSocketManager() = default;
    ~CSocketManager() override;

    void SetExpectedVendorKey(uint32_t key) { m_dwVendorKey = key; }
    uint32_t GetExpectedVendorKey() const { return m_dwVendorKey; }
    void SetMaxMessageBytes(uint32_t bytes) { m_dwMaxMessage = bytes; }
    void SetStateCallback(StateCallback callback, void* context);
    void SetReceiveCallback(ReceiveCallback callback, void* context);

    // The received-message queue: the reader appends, the owner takes messages out.
    bool QueueMessage(CIPCCmd* message);
    // Takes the message out of the queue without freeing it; false when it is not there.
    bool RemoveMessage(CIPCCmd* message);
    // Frees every message nobody took.
    void ClearMessages();
    size_t QueuedMessageCount() const;

protected:
    void OnConnectionEvent(int code, const sockaddr_in* peer) override;
    void Run() override;

private:
    // Reads one message after its header; null when the connection ended or must end.
    CIPCCmd* ReceiveBody(const IpcMessageHeader& header, bool& lost);
    void ReportLost();

    std::atomic<uint32_t> m_dwVendorKey{0};
    uint32_t m_dwMaxMessage = kIpcMaxReplyBytes;

    mutable std::mutex m_csMessages;
    std::vector<CIPCCmd*> m_arrMessages;

    std::mutex m_csCallbacks;
    StateCallback m_pfnState = nullptr;
    void* m_pStateContext = nullptr;
    ReceiveCallback m_pfnReceive = nullptr;
    void* m_pReceiveContext = nullptr;
};
