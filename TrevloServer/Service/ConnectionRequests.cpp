/*
 * Keeps one connection's requests in arrival order and runs each on one of up to kMaxRunning
 * worker threads once no earlier unanswered request holds it. Add queues an Entry and StartWorkers
 * adds threads. Each worker loops in WorkerLoop: it takes NextRunnable under m_Mutex, runs it
 * unlocked and then Forget-s it by id. One condition variable, m_Changed, wakes every waiter, both
 * a reader waiting for room and idle workers. End followed by Join readies the object for the next
 * connection, and Stop ends it for good.
 */
#include "TrevloServer/Service/ConnectionRequests.h"

#include "Common/IpcCommandTable.h"
#include "Common/IpcCommands.h"

#include <algorithm>
#include <system_error>

namespace {

bool ChangesNasList(uint32_t command)
{
    return command == IPCCMD_ADD_SERVER || command == IPCCMD_DEL_SERVER ||
           command == IPCCMD_MODIFY_SERVER;
}

bool ShowsEveryNas(IpcReplyShape shape)
{
    return shape == IpcReplyShape::ServerList || shape == IpcReplyShape::ShortServerList;
}

} // namespace

// A barrier on either side holds; otherwise a shared command id or NAS holds. For example, command
// 7 on "nas:80" does not hold command 9 on "box:80", but it holds command 9 on "nas:80" and
// command 7 on "box:80".
bool RequestScope::Holds(const RequestScope& later) const
{
    return barrier || later.barrier || command == later.command || nas == later.nas;
}

RequestScope ScopeOfRequest(const CIPCCmd& request)
{
    RequestScope scope;
    scope.command = request.GetCommand();
    const IpcCommandInfo* row = FindIpcCommand(scope.command);
    // The request stays a barrier when its command has no row, is not aimed at one NAS, changes
    // the NAS list or answers with every NAS.
    if (!row || row->target != IpcTarget::Nas || ChangesNasList(scope.command) ||
        ShowsEveryNas(row->reply))
        return scope;
    wxString host;
    uint32_t port = 0;
    // Without them the request is refused at once; it may as well keep its place.
    if (!request.GetParamString(IPCKEY_HOST, host) || !request.GetParamUInt(IPCKEY_PORT, port))
        return scope;
    scope.barrier = false;
    // The node array finds a NAS by its host as given; a request that differs only in case waits
    // too, which costs only time.
    scope.nas = host.Lower() + wxString::Format(":%u", port);
    return scope;
}

CConnectionRequests::CConnectionRequests(Runner runner) : m_Run(std::move(runner)) {}

CConnectionRequests::~CConnectionRequests() { Stop(); }

std::deque<CConnectionRequests::Entry>::iterator CConnectionRequests::NextRunnable()
{
    // An entry is runnable when it is not running and no earlier entry holds it, whether that
    // entry is running or still waiting. Counting waiting entries means a later request never
    // overtakes one it must follow.
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it) {
        if (it->running)
            continue;
        const bool held = std::any_of(m_Entries.begin(), it, [&](const Entry& earlier) {
            return earlier.scope.Holds(it->scope);
        });
        if (!held)
            return it;
    }
    return m_Entries.end();
}

size_t CConnectionRequests::RunnableCount()
{
    size_t count = 0;
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
        if (!it->running && std::none_of(m_Entries.begin(), it, [&](const Entry& earlier) {
                return earlier.scope.Holds(it->scope);
            }))
            ++count;
    return count;
}

bool CConnectionRequests::StartWorkers()
{
    // A worker that runs no request takes the next one whose turn it is; one is started only
    // when every worker is busy.
    const size_t wanted = std::min(RunnableCount(), kMaxRunning);
    // Workers not running a request are idle and already waiting for a turn, so only the shortfall
    // is started, up to kMaxRunning threads in all. For example, with 3 runnable and 2 workers
    // both busy, the loop starts 2 more and the cap stops it at 4. A failed thread start ends the
    // loop, and the notify_all below lets the existing idle workers claim what they can.
    while (m_Workers.size() - m_nRunning < wanted && m_Workers.size() < kMaxRunning) {
        try {
            m_Workers.emplace_back(&CConnectionRequests::WorkerLoop, this);
        } catch (const std::system_error&) {
            break;
        }
    }
    m_Changed.notify_all();
    return !m_Workers.empty();
}

void CConnectionRequests::Add(CIPCCmd* message, const RequestScope& scope)
{
    std::unique_lock lock(m_Mutex);
    m_Changed.wait(lock,
                   [this] { return m_bStopped || m_bEnding || m_Entries.size() < kMaxUnanswered; });
    if (m_bStopped || m_bEnding) {
        lock.unlock();
        DeleteIpcCmd(message);
        return;
    }
    m_Entries.push_back({message, scope, ++m_nLastId, false});
    if (StartWorkers())
        return;
    // No thread could be started and none runs: the reader answers in order, as it would with
    // one request at a time.
    for (auto next = NextRunnable(); next != m_Entries.end(); next = NextRunnable()) {
        next->running = true;
        const uint64_t id = next->id;
        CIPCCmd* taken = next->message;
        lock.unlock();
        m_Run(taken);
        lock.lock();
        Forget(id);
    }
}

void CConnectionRequests::Forget(uint64_t id)
{
    // The entry is looked up by id because the runner has already freed the message. The
    // notify_all wakes a reader waiting for room and any workers whose turn may have come.
    auto it = std::find_if(m_Entries.begin(), m_Entries.end(),
                           [id](const Entry& entry) { return entry.id == id; });
    if (it != m_Entries.end())
        m_Entries.erase(it);
    m_Changed.notify_all();
}

void CConnectionRequests::WorkerLoop()
{
    std::unique_lock lock(m_Mutex);
    while (true) {
        // Once stopped, a worker takes nothing more and leaves. While ending, it leaves as soon as
        // nothing is runnable, since DropWaiting has already removed what waited.
        auto next = m_bStopped ? m_Entries.end() : NextRunnable();
        if (next == m_Entries.end()) {
            if (m_bStopped || m_bEnding)
                return;
            m_Changed.wait(lock);
            continue;
        }
        next->running = true;
        ++m_nRunning;
        const uint64_t id = next->id;
        CIPCCmd* taken = next->message;
        lock.unlock();
        m_Run(taken);
        lock.lock();
        --m_nRunning;
        Forget(id);
        if (!m_bStopped && !m_bEnding)
            StartWorkers();
        if (m_bEnding && m_nRunning == 0 && m_AfterEnd) {
            // The callback is moved out and cleared under the lock, so only one worker, the one
            // that finds nothing running, calls it, and it calls it outside the lock.
            auto then = std::move(m_AfterEnd);
            m_AfterEnd = nullptr;
            lock.unlock();
            then();
            return;
        }
    }
}

void CConnectionRequests::DropWaiting()
{
    for (auto it = m_Entries.begin(); it != m_Entries.end();) {
        if (it->running) {
            ++it;
            continue;
        }
        // Only entries not yet started are freed; running ones stay so their worker can still
        // Forget them by id.
        DeleteIpcCmd(it->message);
        it = m_Entries.erase(it);
    }
    m_Changed.notify_all();
}

void CConnectionRequests::End(std::function<void()> then)
{
    std::unique_lock lock(m_Mutex);
    m_bEnding = true;
    DropWaiting();
    if (m_nRunning == 0) {
        lock.unlock();
        then();
        return;
    }
    m_AfterEnd = std::move(then);
}

std::vector<std::thread> CConnectionRequests::TakeWorkers()
{
    std::vector<std::thread> workers;
    // The threads are swapped out under the lock so they can be joined without it, because a
    // worker needs m_Mutex to finish its loop.
    workers.swap(m_Workers);
    return workers;
}

void CConnectionRequests::Join()
{
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_Mutex);
        workers = TakeWorkers();
    }
    for (std::thread& worker : workers)
        worker.join();
    std::lock_guard lock(m_Mutex);
    m_bEnding = false;
    m_AfterEnd = nullptr;
}

void CConnectionRequests::Stop()
{
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_Mutex);
        m_bStopped = true;
        DropWaiting();
        workers = TakeWorkers();
    }
    for (std::thread& worker : workers)
        worker.join();
}
