/*
 * Post and PostDelayed append work under the mutex and wake the loop. TakeOne, shared by Run and
 * ProcessPending, moves due timers into the queue, hands out the front item, and otherwise sleeps
 * until the nearest timer or a notify. Quit stops Run and refuses new posts, but ProcessPending
 * still drains what is queued.
 */
#include "platform/MessageLoop.h"

namespace trevlo {

bool MessageLoop::Post(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_quit)
            return false;
        m_queue.push_back(std::move(work));
    }
    // The notify comes after the lock is released, so the woken loop does not block at once on the
    // mutex.
    m_cv.notify_one();
    return true;
}

bool MessageLoop::PostDelayed(uint32_t ms, std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_quit)
            return false;
        m_timers.push_back(
            {std::chrono::steady_clock::now() + std::chrono::milliseconds(ms), std::move(work)});
    }
    // The sleeping loop must wake to reckon its deadline again; with no timer before this one it
    // was waiting with no time limit and would miss this one.
    m_cv.notify_one();
    return true;
}

bool MessageLoop::TakeOne(std::function<void()>& work, bool wait)
{
    std::unique_lock lock(m_mutex);
    while (true) {
        // Only a waiting caller stops on Quit; ProcessPending, which passes false, keeps running
        // whatever is queued.
        if (wait && m_quit)
            return false;
        // A timer that is due becomes ordinary work, behind what was posted before it.
        auto now = std::chrono::steady_clock::now();
        auto next = std::chrono::steady_clock::time_point::max();
        // Due timers join the queue in the order they were posted, not the order of their due
        // times.
        for (auto it = m_timers.begin(); it != m_timers.end();) {
            if (it->due <= now) {
                m_queue.push_back(std::move(it->work));
                it = m_timers.erase(it);
            } else {
                next = std::min(next, it->due);
                ++it;
            }
        }
        if (!m_queue.empty()) {
            work = std::move(m_queue.front());
            m_queue.pop_front();
            return true;
        }
        if (!wait)
            return false;
        // A wake-up with nothing due just goes round the loop again.
        if (next == std::chrono::steady_clock::time_point::max())
            m_cv.wait(lock);
        else
            m_cv.wait_until(lock, next);
    }
}

void MessageLoop::Run()
{
    std::function<void()> work;
    // work runs after TakeOne has released the lock, so it may Post to this same loop.
    while (TakeOne(work, true))
        work();
}

void MessageLoop::Quit()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_cv.notify_all();
}

void MessageLoop::ProcessPending()
{
    std::function<void()> work;
    while (TakeOne(work, false))
        work();
}

} // namespace trevlo
