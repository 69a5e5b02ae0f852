#pragma once
// The real connection to the server program: the IPC client over local TCP. Its reader thread
// takes each received reply out of the connection, keeps it for the GUI thread and posts
// WM_TRV_IPC_RECEIVED (wParam the connection's number), for which TakeReply hands it over; a
// lost connection is posted as WM_TRV_IPC_DISCONNECTED. Server-list replies are read into the
// next server list on the reader thread before they are posted (CServerListHandover).
#include "App/Core/Base/FrameInterfaces.h"
#include "App/Core/Session/KeptReplies.h"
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
    OwnedIpcCmd TakeReply(uintptr_t connection) override;
    std::unique_ptr<CServerArray> TakeServerList(const CIPCCmd& reply, int& read) override;
    void GiveBackServerList(std::unique_ptr<CServerArray> list) override;

    // The callbacks given to the IPC client; they run on its reader thread.
    static void IpcReceiveCallback(void* context, CSocketManager* connection, OwnedIpcCmd reply);
    static int IpcStateCallback(void* context, CSocketManager* connection, int code);

private:
    IMessagePoster& m_Poster;
    CServerListHandover m_Lists;
    CIPCClient m_Client;
    // Numbers each connection, so a post of an earlier connection is recognised as stale.
    std::atomic<uintptr_t> m_nConnection{0};
    // The replies the reader kept, in the order posted.
    CKeptReplies m_Kept;
};
