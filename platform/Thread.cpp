/*
 * Runs one cooperatively stopped worker at a time. Owner and worker share a State through a
 * shared_ptr, and the worker's lambda keeps its own copy, so a detached worker still has its
 * State. The worker sets finished after its work returns, and Join waits on that event with a time
 * limit before calling std::thread::join, which has none.
 */
#include "platform/Thread.h"

namespace trevlo {

// Shared by the owner and the worker, so a detached worker never outlives what it uses.
struct StopToken::State {
    std::atomic<bool> stopRequested{false};
    Event stopEvent{true};
    Event finished{true};
};

bool StopToken::StopRequested() const { return m_state.stopRequested.load(); }

Event& StopToken::StopEvent() { return m_state.stopEvent; }

// The flag is checked after the wait as well, so a stop requested before this call returns true
// even when the event wait reports nothing.
bool StopToken::WaitForStop(uint32_t ms) { return m_state.stopEvent.Wait(ms) || StopRequested(); }

StoppableThread::StoppableThread() : m_state(std::make_shared<StopToken::State>()) {}

StoppableThread::~StoppableThread()
{
    RequestStop();
    Join(kInfinite);
}

bool StoppableThread::Start(std::function<void(StopToken&)> work)
{
    if (m_thread.joinable()) {
        if (!m_state->finished.IsSet())
            return false;
        m_thread.join();
    }
    // Each worker gets a fresh State, so an earlier stop request does not stop it, and a detached
    // earlier worker keeps its own flag and events.
    m_state = std::make_shared<StopToken::State>();
    m_started = true;
    m_thread = std::thread([state = m_state, work = std::move(work)]() {
        StopToken token(*state);
        work(token);
        state->finished.Set();
    });
    return true;
}

void StoppableThread::RequestStop()
{
    m_state->stopRequested = true;
    m_state->stopEvent.Set();
}

bool StoppableThread::Join(uint32_t ms)
{
    if (!m_thread.joinable())
        return true;
    // A worker that ends its own owner cannot join itself.
    if (m_thread.get_id() == std::this_thread::get_id()) {
        m_thread.detach();
        return false;
    }
    // Joining only after finished is set keeps this wait bounded; on timeout the worker is
    // detached, so the thread object becomes free again.
    if (!m_state->finished.Wait(ms)) {
        m_thread.detach();
        return false;
    }
    m_thread.join();
    return true;
}

bool StoppableThread::IsRunning() const { return m_started && !m_state->finished.IsSet(); }

Event& StoppableThread::StopEvent() { return m_state->stopEvent; }

} // namespace trevlo
