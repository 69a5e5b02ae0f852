#pragma once
// The event loop of a program's main thread: other threads post work to it, and it runs that work
// in the order it was posted. It plays the part of a window's message queue.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace trevlo {

class MessageLoop {
public:
    // False once the loop has quit: the work is dropped and the caller keeps what it owns.
    bool Post(std::function<void()> work);
    // Runs the work on the loop once `ms` milliseconds have passed (a one-shot timer).
    bool PostDelayed(uint32_t ms, std::function<void()> work);
    // Runs posted work until Quit is called.
    void Run();
    void Quit();
    // Runs everything already posted, without waiting for more.
    void ProcessPending();

private:
    bool TakeOne(std::function<void()>& work, bool wait);

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_queue;
    struct Timer {
        std::chrono::steady_clock::time_point due;
        std::function<void()> work;
    };
    std::deque<Timer> m_timers;
    bool m_quit = false;
};

} // namespace trevlo
