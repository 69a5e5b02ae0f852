#include "Common/ServerListHandover.h"

#include "Common/IpcCommandTable.h"
#include "Common/IpcCommands.h"
#include "Common/ServerStateDecoder.h"
#include "platform/Memory.h"

#include <algorithm>
#include <utility>

namespace {
// Replies read and not yet handled; a GUI thread that falls further behind reads the older ones
// itself rather than have the reader hold one more set of task records for each.
constexpr size_t kMaxWaiting = 3;
// Free heap that grows beyond this is given back to the system before a list is read. Ten
// thousand tasks take a few megabytes in their compact form, so a free heap of tens of megabytes
// would be most of what the program holds for them.
constexpr size_t kFreeHeapKept = size_t(8) << 20;
} // namespace

CServerListHandover::CServerListHandover() = default;
CServerListHandover::~CServerListHandover() = default;

void CServerListHandover::Read(const CIPCCmd& reply)
{
    // Lists are freed outside the lock: a large one takes a while.
    std::vector<Waiting> dropped;
    std::unique_ptr<CServerArray> list;
    uint32_t result = 0, count = 0;
    // QueryServer's reply and the refreshes', which carry the same list.
    const IpcCommandInfo* row = FindIpcCommand(reply.GetCommand());
    const bool serverList = row && row->reply == IpcReplyShape::ServerList &&
                            reply.GetParamUInt(IPCKEY_RESULT, result) &&
                            result == IPCRESULT_SUCCESS &&
                            reply.GetParamUInt(IPCKEY_SERVER_COUNT, count);
    {
        std::lock_guard lock(m_csLists);
        // A message at the address of one read earlier means that one has been freed: what was
        // kept for it is stale.
        for (auto it = m_Waiting.begin(); it != m_Waiting.end();) {
            if (it->pReply == &reply) {
                dropped.push_back(std::move(*it));
                it = m_Waiting.erase(it);
            } else {
                ++it;
            }
        }
        if (serverList)
            list = std::move(m_pSpare);
    }
    if (!serverList)
        return;
    // When every task had changed and then stood still, or a NAS went, the GUI thread has since
    // let go of a whole set of records. They were allocated here, so their memory stays in this
    // thread's heap: give it back once the free heap has grown that much since it was lowest.
    const size_t freeHeap = trevlo::FreeHeapBytes();
    m_nFreeHeapLow = std::min(m_nFreeHeapLow, freeHeap);
    if (freeHeap - m_nFreeHeapLow > kFreeHeapKept) {
        trevlo::ReturnFreeHeapMemory();
        m_nFreeHeapLow = freeHeap; // still counted free, no longer held
    }
    if (!list)
        list = std::make_unique<CServerArray>();
    Waiting read;
    read.pReply = &reply;
    read.nRead = ReadServerList(reply, *list);
    read.list = std::move(list);
    std::lock_guard lock(m_csLists);
    m_Waiting.push_back(std::move(read));
    while (m_Waiting.size() > kMaxWaiting) {
        dropped.push_back(std::move(m_Waiting.front()));
        m_Waiting.erase(m_Waiting.begin());
    }
}

std::unique_ptr<CServerArray> CServerListHandover::Take(const CIPCCmd& reply, int& read)
{
    std::vector<Waiting> dropped;
    std::unique_ptr<CServerArray> list;
    std::lock_guard lock(m_csLists);
    for (size_t i = 0; i < m_Waiting.size(); ++i) {
        if (m_Waiting[i].pReply != &reply)
            continue;
        list = std::move(m_Waiting[i].list);
        read = m_Waiting[i].nRead;
        for (size_t k = 0; k <= i; ++k)
            dropped.push_back(std::move(m_Waiting[k]));
        m_Waiting.erase(m_Waiting.begin(), m_Waiting.begin() + static_cast<std::ptrdiff_t>(i + 1));
        break;
    }
    return list;
}

void CServerListHandover::GiveBack(std::unique_ptr<CServerArray> list)
{
    std::lock_guard lock(m_csLists);
    if (!m_pSpare)
        m_pSpare = std::move(list);
}

void CServerListHandover::Clear()
{
    std::vector<Waiting> dropped;
    std::lock_guard lock(m_csLists);
    dropped.swap(m_Waiting);
}

size_t CServerListHandover::WaitingCount() const
{
    std::lock_guard lock(m_csLists);
    return m_Waiting.size();
}
