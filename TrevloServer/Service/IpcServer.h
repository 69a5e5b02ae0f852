#pragma once
// The server end of the local protocol: ten connection slots, at most one of them listening at a
// time. The listening slot's reader accepts one client and becomes that client's reader; the
// owner then lets the next free slot listen. One listening socket serves the program's whole run
// and is never closed in between: clients that connect while the role passes on wait in its
// backlog, and the port never changes. While all ten slots are taken, newcomers are accepted and
// closed at once, so they learn it at once instead of waiting in the backlog.
//
// Each slot's reader reads, runs and answers its client's requests one after another
// (CTrevloServerDlg::RunRequest). What that costs: a request that waits holds every later reply of
// its connection as long. A NAS holding a task operation holds them up to that request's deadline
// (110 s, 140 s on 3.0), a release host holding an update check up to the check's 30 s; so a
// client keeps at most one list poll unanswered instead of piling polls up behind such a request.
#include "Common/IPCClient.h"
#include "platform/Socket.h"

#include <array>
#include <memory>
#include <thread>

class CIPCServer : public CIPCBase {
public:
    using ConnectionCallback = int (*)(void* context, CSocketManager* slot, int event);
    static constexpr size_t kSlotCount = 10;

    CIPCServer();
    ~CIPCServer() override;

    int Start(uint32_t port, uint32_t vendorKey) override;
    void Stop() override;
    // Ends every connection's sends and receives under way at once, without waiting for its
    // threads; Stop then closes them.
    void BeginStop();
    void SetConnectionCallback(ConnectionCallback callback, void* context) override;
    void SetReceiveCallback(CSocketManager::ReceiveCallback callback, void* context) override;

    // The first time: binds the first free port from the port field on (ten tries, one port
    // further each time) and listens. Then lets the listening slot's reader accept. Runs on the
    // owner's thread.
    bool Listen(uint32_t& port);
    // Sends a reply on a slot: every byte, or nothing more after kIpcSendTimeoutMs.
    int Send(CSocketManager* slot, const void* bytes, uint32_t count);
    // The same for a message in pieces, sent with gather writes.
    int SendPieces(CSocketManager* slot, const iovec* pieces, size_t count);
    // The listening-role bookkeeping after a slot's connection event; on the owner's thread.
    // Returns true when the caller should try Listen again later (accept keeps failing, or no
    // listening socket could be made again).
    bool HandleConnectionEvent(int event, CSocketManager* slot);
    // Lets the first free slot listen again after a failure.
    bool ResumeListening(uint32_t& port);

    bool IsSlot(const CSocketManager* slot) const;
    CSocketManager* GetListenSlot() const { return m_pListenSlot; }
    CSocketManager* GetSlot(size_t index) { return m_Slots[index].get(); }
    uint32_t GetPort() const { return m_dwPort; }
    // True while every slot is taken and newcomers are turned away.
    bool IsTurningAway() const { return m_TurnAway.joinable(); }

private:
    // Listens on the chosen slot; true when that failed and a retry must be scheduled.
    bool ListenOrRetry(uint32_t& port);
    static int RelayConnectionEvent(void* server, CSocketManager* slot, int event);
    void ChooseListenSlot();
    void CloseSlot(CSocketManager* slot);
    bool Bind();
    // While no slot is free, a thread of its own accepts and closes every newcomer.
    void StartTurningAway();
    void StopTurningAway();
    static void TurnAwayLoop(int listenFd, int wakeFd);

    uint32_t m_dwVendorKey = 0;
    uint32_t m_dwPort = 0;
    ConnectionCallback m_pfnConnection = nullptr;
    void* m_pConnectionContext = nullptr;
    std::array<std::unique_ptr<CSocketManager>, kSlotCount> m_Slots;
    CSocketManager* m_pListenSlot = nullptr;
    trevlo::Socket m_Listener;
    std::thread m_TurnAway;
    int m_hTurnAwayWake = -1;
};

class CTrevloIpcServer : public CIPCServer {};
