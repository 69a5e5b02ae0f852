#pragma once
// A worker thread that is stopped cooperatively: a stop flag plus a manual-reset stop event,
// then a bounded wait for the thread to end.
#include "platform/Event.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace trevlo {

// What the worker sees of its own stop request. It stays valid for the whole run of the worker,
// even after the StoppableThread that started it is gone.
class StopToken {
public:
    bool StopRequested() const;
    // Manual-reset; put it in the worker's WaitForAny lists so a stop ends any wait.
    Event& StopEvent();
    // Sleeps up to ms; true when a stop was requested (at once or during the sleep).
    bool WaitForStop(uint32_t ms);

private:
    friend class StoppableThread;
    struct State;
    explicit StopToken(State& state) : m_state(state) {}
    State& m_state;
};

class StoppableThread {
public:
    StoppableThread();
    // Requests a stop and waits for the worker without limit: call Join with a time first where
    // the wait must be bounded.
    ~StoppableThread();
    StoppableThread(const StoppableThread&) = delete;
    StoppableThread& operator=(const StoppableThread&) = delete;

    // False while the current worker runs (a worker Join gave up on no longer counts). A finished
    // worker is joined first.
    bool Start(std::function<void(StopToken&)> work);
    void RequestStop();
    // Waits up to ms for the worker to end and joins it; true when it ended (or none ran). When it
    // does not end in time it is detached and false is returned: the worker keeps running on its
    // own, so it must touch only what it owns (values captured by copy, shared_ptr-owned state)
    // and never this object or anything the caller may free.
    bool Join(uint32_t ms);
    // The last worker started has not ended yet (also when Join gave up on it).
    bool IsRunning() const;
    // The current (or next) worker's stop event.
    Event& StopEvent();

private:
    std::shared_ptr<StopToken::State> m_state;
    std::thread m_thread;
    bool m_started = false;
};

} // namespace trevlo
