#pragma once
// The live transports of one NAS node, so that a thread that stops the node can abort them while
// other threads run their requests. A transport is added when it is made and removed before it is
// deleted; Remove waits while AbortAll is walking the list, so an Abort never reaches a
// transport that is being deleted.
#include <mutex>
#include <vector>

class VkHttpTran;

class CTransportList {
public:
    void Add(VkHttpTran& transport);
    // False when the transport was not in the list.
    bool Remove(VkHttpTran& transport);
    // Aborts every listed transport (they stay listed until their owners remove them).
    void AbortAll();
    size_t Count() const;

private:
    mutable std::mutex m_mutex;
    std::vector<VkHttpTran*> m_transports;
};
