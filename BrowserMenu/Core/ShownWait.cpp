/*
 * Shows one wait dialog at a time and reports its end once, from the message loop, to the step
 * that showed it. Each Show raises the serial, so End drops the ends of older waits and of waits
 * already reported, and the weak pointer to m_pAlive drops ends that arrive after the owner is
 * gone.
 */
#include "BrowserMenu/Core/ShownWait.h"

#include <utility>

void CShownWait::Show(int what, std::function<void(int)> done)
{
    const uint64_t serial = ++m_nSerial;
    m_nWhat = what;
    m_Done = std::move(done);
    m_pWait = m_Dialogs.CreateWaitDialog(WaitParent::Frame, nullptr);
    auto ended = [this, alive = std::weak_ptr<const bool>(m_pAlive), serial](int code) {
        if (!alive.expired())
            End(serial, code);
    };
    if (!m_pWait) {
        // With no dialog the end is posted with code 0 rather than run here, so `done` still runs
        // from the loop after Show returns.
        m_Poster.PostCall([ended] { ended(0); });
        return;
    }
    // Only shown: the loop goes on, and the wait's end comes back there.
    m_pWait->Show(ended);
}

void CShownWait::Close(int what, int code)
{
    if (m_pWait && m_nWhat == what)
        m_pWait->PostClose(code);
}

void CShownWait::End(uint64_t serial, int code)
{
    if (serial != m_nSerial || !m_Done)
        return;
    if (std::unique_ptr<IWaitDialog> wait = std::move(m_pWait))
        wait->Close(code);
    // std::exchange clears m_Done before calling it, so a second end for the same serial finds no
    // callback.
    std::exchange(m_Done, nullptr)(code);
}
