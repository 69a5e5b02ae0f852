#pragma once
// The real connection to the server program: the IPC client over local TCP. Its reader thread
// only posts: each received reply as WM_TRV_IPC_RECEIVED (wParam the connection's number,
// lParam the message, which stays in the connection's inbound queue until TakeMessage) and a
// lost connection as WM_TRV_IPC_DISCONNECTED. Server-list replies are read into the next server
// list on the reader thread before they are posted (CServerListHandover).
#include "App/Core/Base/FrameInterfaces.h"
#include "Common/IPCClient.h"
#include "Common/ServerListHandover.h"

#include <atomic>

class CIpcServerLink final : public IServerLink {
public:
    explicit CIpcServerLink(IMessagePoster& poster);
    ~CIpcServerLink() override;

    void Start(uint32_t port, uint32_t vendorKey) override;
    bool Connect() override;
    void Stop() override;
    bool Send(const CIPCCmd& request) override;
    bool TakeMessage(uintptr_t connection, CIPCCmd* message) override;
    std::unique_ptr<CServerArray> TakeServerList(const CIPCCmd& reply, int& read) override;
    void GiveBackServerList(std::unique_ptr<CServerArray> list) override;

    // The callbacks given to the IPC client; they run on its reader thread.
    static void IpcReceiveCallback(void* context, CSocketManager* connection, CIPCCmd* message);
    static int IpcStateCallback(void* context, CSocketManager* connection, int code);

private:
    IMessagePoster& m_Poster;
    CServerListHandover m_Lists;
    CIPCClient m_Client;
    // Numbers each connection, so a post of an earlier connection is recognised as stale.
    std::atomic<uintptr_t> m_nConnection{0};
};
