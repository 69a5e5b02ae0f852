#pragma once
// The millisecond tick shared by all our programs. It comes from CLOCK_MONOTONIC, which is
// system-wide, so a tick one process sends can be compared with another process's tick.
#include <cstdint>

namespace trevlo {

// A wait with this many milliseconds never times out.
inline constexpr uint32_t kInfinite = UINT32_MAX;

// Milliseconds of CLOCK_MONOTONIC, truncated to 32 bits: compare ticks by unsigned difference
// (now - then), which stays right across the wrap every ~49.7 days.
uint32_t GetTickMs();

// Sleeps the full time even when a signal interrupts it.
void SleepMs(uint32_t ms);

} // namespace trevlo
