#pragma once
// Manual- and auto-reset events with single and multiple waits, in place of the Windows
// kernel events the threads of our programs signal each other with.
#include "platform/Tick.h"

#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <span>
#include <vector>

namespace trevlo {

// WaitForAny's result when no event was set in time.
inline constexpr int kWaitTimeout = -1;

class Event {
public:
    // A manual-reset event stays set until Reset and releases every waiter; an auto-reset event
    // releases one waiter per Set and is reset by the wait that took it.
    explicit Event(bool manualReset, bool initiallySet = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // Looks without consuming, even for an auto-reset event.
    bool IsSet() const;
    // True when the event was (or became) set within ms; kInfinite waits for ever.
    bool Wait(uint32_t ms);

private:
    friend int WaitForAny(std::span<Event* const> events, uint32_t ms);
    struct Waiter;

    bool TakeLocked();

    const bool m_manualReset;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_set;
    // The multiple waits currently blocked on this event among others.
    std::vector<Waiter*> m_waiters;
};

// Waits until one of the events is set and returns its index (the first set one in list order),
// consuming it when it is auto-reset; kWaitTimeout when none was set within ms. kInfinite waits
// for ever, so put a stop event in the list of any wait that must be ended from outside. Null
// entries are never set; an empty list times out at once. An event must outlive the wait.
int WaitForAny(std::span<Event* const> events, uint32_t ms);
inline int WaitForAny(std::initializer_list<Event*> events, uint32_t ms)
{
    return WaitForAny(std::span<Event* const>(events.begin(), events.size()), ms);
}

} // namespace trevlo
