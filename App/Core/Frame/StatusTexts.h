#pragma once
// The texts of the frame's status bar panes.
#include "App/Core/Base/FrameInterfaces.h"

#include <wx/string.h>

#include <cstdint>

// The pause time pane: the remaining pause time; empty for 0.
wxString FormatPauseTime(uint32_t seconds);
// The transfer totals pane: "▼ second  ▲ first"; empty when either is negative.
wxString FormatTransferTotals(int64_t first, int64_t second);

// The message pane while connected: that the selected NAS's lists were cut at the server's
// limit, with how many tasks it holds and how many are shown; empty while they are whole.
wxString FormatTaskListCut(uint32_t held, uint32_t shown);

// The lock indicator panes, from StatusPane::FirstLock in the order of this enumeration.
enum class KeyLock : int { Caps, Num, Scroll };
inline constexpr int kFirstLockPane = static_cast<int>(StatusPane::FirstLock);
inline constexpr int kLockCount = 3;
// A lock's pane: its indicator ("CAP", "NUM", "SCRL") while the lock is on, empty while off.
wxString LockIndicatorText(KeyLock lock, bool on);
