#pragma once
// The texts of the frame's status bar panes.
#include <wx/string.h>

#include <cstdint>

// Pane 1: the remaining pause time; empty for 0.
wxString FormatPauseTime(uint32_t seconds);
// Pane 2: "▼ second  ▲ first"; empty when either is negative.
wxString FormatTransferTotals(int64_t first, int64_t second);

// Panes 3 to 5: the keyboard's lock indicators, in the order of this enumeration.
enum class KeyLock : int { Caps, Num, Scroll };
inline constexpr int kFirstLockPane = 3;
inline constexpr int kLockCount = 3;
// A lock's pane: its indicator ("CAP", "NUM", "SCRL") while the lock is on, empty while off.
wxString LockIndicatorText(KeyLock lock, bool on);
