#pragma once
// The texts of the frame's status bar panes.
#include <wx/string.h>

#include <cstdint>

// Pane 1: the remaining pause time; empty for 0.
wxString FormatPauseTime(uint32_t seconds);
// Pane 2: "▼ second  ▲ first"; empty when either is negative.
wxString FormatTransferTotals(int64_t first, int64_t second);
