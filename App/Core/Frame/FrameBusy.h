#pragma once
// Holds the main frame's busy flag for a scope, so that every way out of a command clears it.
#include "App/Core/Frame/MainFrameCore.h"

class CFrameBusy {
public:
    explicit CFrameBusy(CMainFrameCore& core) : m_Core(core) { m_Core.SetBusy(true); }
    ~CFrameBusy() { m_Core.SetBusy(false); }
    CFrameBusy(const CFrameBusy&) = delete;
    CFrameBusy& operator=(const CFrameBusy&) = delete;

private:
    CMainFrameCore& m_Core;
};
