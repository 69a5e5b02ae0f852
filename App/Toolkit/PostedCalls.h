#pragma once
// A window's queue of posted calls (IMessagePoster::PostCall): any thread queues, the GUI thread
// runs each call later, unless the window has stopped taking posts or has shut down by then.
#include <wx/event.h>

#include <atomic>
#include <functional>
#include <utility>

// False, and nothing queued, once `accepting` is off; a queued call does nothing when `stopped`
// is set by the time it runs. Both flags belong to `window`, whose pending calls go with it.
inline bool PostWindowCall(wxEvtHandler& window, const std::atomic<bool>& accepting,
                           const bool& stopped, std::function<void()> call)
{
    if (!accepting)
        return false;
    window.CallAfter([&stopped, call = std::move(call)] {
        if (!stopped)
            call();
    });
    return true;
}
