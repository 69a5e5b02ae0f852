#pragma once
// Holds the main frame's busy flag for a scope, so that every way out of a command clears it.
#include "App/Core/Frame/FrameParts.h"

class CFrameBusy {
public:
    explicit CFrameBusy(IFrameState& frame) : m_Frame(frame) { m_Frame.SetBusy(true); }
    ~CFrameBusy() { m_Frame.SetBusy(false); }
    CFrameBusy(const CFrameBusy&) = delete;
    CFrameBusy& operator=(const CFrameBusy&) = delete;

private:
    IFrameState& m_Frame;
};
