#pragma once
// The numbered timers of a window (SetTimer / KillTimer): each expiry reaches the owner as a
// wxEVT_TIMER with the timer's number as its id.
#include <wx/timer.h>

#include <cstdint>
#include <map>
#include <memory>

class CTimerSet {
public:
    explicit CTimerSet(wxEvtHandler* owner) : m_pOwner(owner) {}

    // Starts the timer, or restarts a running one with the new interval.
    void Start(int id, uint32_t intervalMs)
    {
        std::unique_ptr<wxTimer>& timer = m_Timers[id];
        if (!timer)
            timer = std::make_unique<wxTimer>(m_pOwner, id);
        timer->Start(static_cast<int>(intervalMs));
    }
    void Stop(int id)
    {
        auto found = m_Timers.find(id);
        if (found != m_Timers.end())
            found->second->Stop();
    }
    void StopAll()
    {
        for (auto& [id, timer] : m_Timers)
            timer->Stop();
    }

private:
    wxEvtHandler* m_pOwner;
    std::map<int, std::unique_ptr<wxTimer>> m_Timers;
};
