#pragma once
// The client end of the local protocol: one connection to the server program, a reader thread
// that hands every reply to a receive callback, and a state callback for a lost connection.
#include "Common/SocketComm.h"

// The endpoint interface shared by the clients and the server program.
class CIPCBase {
public:
    virtual ~CIPCBase() = default;
    virtual int Start(uint32_t port, uint32_t vendorKey) = 0;
    virtual void Stop() = 0;
    virtual void SetConnectionCallback(CSocketManager::StateCallback callback, void* context) = 0;
    virtual void SetReceiveCallback(CSocketManager::ReceiveCallback callback, void* context) = 0;
};

class CIPCClient : public CIPCBase {
public:
    CIPCClient();
    ~CIPCClient() override;

    // Keeps the port and the key; does not connect. Always 1.
    int Start(uint32_t port, uint32_t vendorKey) override;
    // 1 when connected and the reader runs; 0 otherwise (the owner may try again at once, after
    // Stop when a socket was left open).
    int Connect();
    void Stop() override;
    void SetConnectionCallback(CSocketManager::StateCallback callback, void* context) override;
    void SetReceiveCallback(CSocketManager::ReceiveCallback callback, void* context) override;

    // Sends a built message whole; false when it could not be sent.
    bool SendMessage(const CIPCCmd& message);

    uint32_t GetVendorKey() const { return m_dwVendorKey; }
    uint32_t GetPort() const { return m_dwPort; }
    CSocketManager& GetConnection() { return m_Connection; }

private:
    uint32_t m_dwVendorKey = 0;
    uint32_t m_dwPort = 0;
    CSocketManager m_Connection;
};
