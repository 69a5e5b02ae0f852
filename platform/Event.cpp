#include "platform/Event.h"

#include <algorithm>
#include <chrono>

namespace trevlo {

// One blocked WaitForAny. It lives on the waiting thread's stack and is registered with each of
// its events under that event's lock, so a Set either happens before the wait looks at the event
// or finds the waiter registered and wakes it: no wake-up can be lost in between.
struct Event::Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    bool notified = false;
};

Event::Event(bool manualReset, bool initiallySet) : m_manualReset(manualReset), m_set(initiallySet)
{
}

void Event::Set()
{
    std::lock_guard lock(m_mutex);
    m_set = true;
    if (m_manualReset)
        m_cv.notify_all();
    else
        m_cv.notify_one();
    // Every multiple wait is woken: one of them may take an auto-reset event and the others then
    // find it reset and sleep again.
    for (Waiter* waiter : m_waiters) {
        std::lock_guard waiterLock(waiter->mutex);
        waiter->notified = true;
        waiter->cv.notify_one();
    }
}

void Event::Reset()
{
    std::lock_guard lock(m_mutex);
    m_set = false;
}

bool Event::IsSet() const
{
    std::lock_guard lock(m_mutex);
    return m_set;
}

bool Event::TakeLocked()
{
    if (!m_set)
        return false;
    if (!m_manualReset)
        m_set = false;
    return true;
}

bool Event::Wait(uint32_t ms)
{
    std::unique_lock lock(m_mutex);
    auto isSet = [this] { return m_set; };
    if (ms == kInfinite)
        m_cv.wait(lock, isSet);
    else if (!m_cv.wait_for(lock, std::chrono::milliseconds(ms), isSet))
        return false;
    return TakeLocked();
}

int WaitForAny(std::span<Event* const> events, uint32_t ms)
{
    if (std::none_of(events.begin(), events.end(), [](Event* e) { return e != nullptr; }))
        return kWaitTimeout;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    Event::Waiter waiter;
    bool registered = false;
    int result = kWaitTimeout;

    for (;;) {
        for (size_t i = 0; i < events.size() && result == kWaitTimeout; ++i) {
            Event* event = events[i];
            if (!event)
                continue;
            std::lock_guard lock(event->m_mutex);
            if (event->TakeLocked())
                result = static_cast<int>(i);
            else if (!registered)
                event->m_waiters.push_back(&waiter);
        }
        registered = true;
        if (result != kWaitTimeout)
            break;

        std::unique_lock lock(waiter.mutex);
        auto notified = [&waiter] { return waiter.notified; };
        if (ms == kInfinite)
            waiter.cv.wait(lock, notified);
        else if (!waiter.cv.wait_until(lock, deadline, notified))
            break;
        waiter.notified = false;
    }

    // Once it is out of every list no Set can reach the waiter, and it may go.
    for (Event* event : events) {
        if (!event)
            continue;
        std::lock_guard lock(event->m_mutex);
        std::erase(event->m_waiters, &waiter);
    }
    return result;
}

} // namespace trevlo
