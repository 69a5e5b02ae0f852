#pragma once
// One client connection's requests, run off its reader thread so that a NAS that answers slowly
// holds only the replies that must follow its own. A client matches a reply to its request by
// the command id alone, and a reply that shows the whole NAS list shows the effects of every
// request answered before it. So a request starts only when no earlier unanswered request of the
// connection has the same command id or names the same NAS; a request that names no single NAS,
// whose reply shows every NAS, or that changes the NAS list, waits for every earlier one and holds
// every later one. The replies a client can tell apart therefore come in the order it asked.
#include "Common/IPCCmd.h"

#include <wx/string.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// What a request touches, for the order above.
struct RequestScope {
    uint32_t command = 0;
    // Holds every earlier and every later request of the connection.
    bool barrier = true;
    // The NAS named (host in lower case, then the port); empty for a barrier.
    wxString nas;

    // True when `later` must wait for this earlier request's reply.
    bool Holds(const RequestScope& later) const;
};

// The scope of a request the program has a handler for, read from its command's row and its host
// and port arguments.
RequestScope ScopeOfRequest(const CIPCCmd& request);

class CConnectionRequests {
public:
    // Runs one request, sends its reply and frees the message.
    using Runner = std::function<void(CIPCCmd* message)>;
    // The requests that run at once, each on a worker of the connection's own.
    static constexpr size_t kMaxRunning = 4;
    // The requests a connection may have unanswered; its reader waits for room beyond them, so a
    // client that sends without reading its replies is held as it was when one request ran at a
    // time.
    static constexpr size_t kMaxUnanswered = 32;

    explicit CConnectionRequests(Runner runner);
    ~CConnectionRequests();
    CConnectionRequests(const CConnectionRequests&) = delete;
    CConnectionRequests& operator=(const CConnectionRequests&) = delete;

    // On the reader: queues the request, taking the message, and starts it when its turn allows;
    // waits first while the connection has kMaxUnanswered requests unanswered. When stopped, or
    // when no worker can be started, the message is freed, or run on the reader as a last resort.
    void Add(CIPCCmd* message, const RequestScope& scope);
    // The connection ended: requests not yet started are dropped, and `then` runs once no request
    // of it runs any more (on the caller at once, or on the worker that ends the last one).
    void End(std::function<void()> then);
    // Waits for the workers after End's `then` ran, and makes the object ready for the next
    // connection of the slot.
    void Join();
    // The program ends (its nodes are stopped already): drops what waits, wakes a reader that
    // waits for room and waits for the running requests.
    void Stop();

private:
    struct Entry {
        CIPCCmd* message;
        RequestScope scope;
        // Tells entries apart when a freed message's address comes again.
        uint64_t id = 0;
        bool running = false;
    };

    void WorkerLoop();
    // The first request whose turn it is, or end(); under the lock.
    std::deque<Entry>::iterator NextRunnable();
    size_t RunnableCount();
    // Starts workers while requests wait for one and the cap allows; under the lock. False when
    // none exists and none could be started.
    bool StartWorkers();
    // Takes an answered request out; under the lock.
    void Forget(uint64_t id);
    void DropWaiting();
    std::vector<std::thread> TakeWorkers();

    Runner m_Run;
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<Entry> m_Entries;
    std::vector<std::thread> m_Workers;
    size_t m_nRunning = 0;
    uint64_t m_nLastId = 0;
    bool m_bEnding = false;
    bool m_bStopped = false;
    std::function<void()> m_AfterEnd;
};
