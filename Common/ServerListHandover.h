#pragma once
// Reading server-list replies on the connection's reader thread instead of the GUI thread.
//
// The reader reads each successful server-list reply (QueryServer's, and those of RefreshServer
// and RefreshAllServers, which carry the same list), before it posts it, into a server list of
// its own and keeps that list beside the reply. When the GUI thread handles the reply in its turn
// among the others, it takes the list whole (a pointer changes hands under a lock; a list is
// never seen half-read), lets the server tree take its task lists, and gives it back: the list
// then holds the tree's previous lists, which the reader brings up to date with the next reply at
// the cost of what changed. So the GUI thread reads nothing; the two sets of lists hold one
// record of each task that did not change between them (CServer::TakeStateFrom).
#include "Common/IPCCmd.h"
#include "Common/Server.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CServerListHandover {
public:
    CServerListHandover();
    ~CServerListHandover();
    CServerListHandover(const CServerListHandover&) = delete;
    CServerListHandover& operator=(const CServerListHandover&) = delete;

    // Reader thread, for every received message before it is posted: a successful server-list
    // reply (result 0 with a server count) is read into the list given back last, or a new one,
    // and kept for Take.
    void Read(const CIPCCmd& reply);

    // GUI thread, while it handles the reply: the list read from it and ReadServerList's answer
    // for it; null when the reader did not read this reply. Lists kept for earlier replies are
    // dropped: their replies were handled, or dropped, before this one.
    std::unique_ptr<CServerArray> Take(const CIPCCmd& reply, int& read);
    // Gives a taken list back for the next reply to be read into.
    void GiveBack(std::unique_ptr<CServerArray> list);
    // Drops the lists kept for replies (their connection has ended); the list given back stays.
    void Clear();

    // Lists read and not yet taken (for tests).
    size_t WaitingCount() const;

private:
    struct Waiting {
        const CIPCCmd* pReply = nullptr;
        std::unique_ptr<CServerArray> list;
        int nRead = 0;
    };

    mutable std::mutex m_csLists;
    std::vector<Waiting> m_Waiting; // in the order the replies came
    std::unique_ptr<CServerArray> m_pSpare;
    // The least free heap seen by Read since it last gave free memory back (reader thread).
    size_t m_nFreeHeapLow = SIZE_MAX;
};
