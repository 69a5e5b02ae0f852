#pragma once
// The download schedule of generations 1.0 and 2.0 as the clients send it: the arguments of
// IPCCMD_SET_GLOBAL_SETTINGS under the keys IPCKEY_SCHEDULE to IPCKEY_SCHEDULE + 10, and the
// last eleven of IPCCMD_SET_V1_SETTINGS, both in the order of the fields below.
#include <cstdint>

struct ScheduleSetting {
    uint32_t schedule = 0; // the schedule's type: 2 is daily windows, anything else continuous
    uint32_t s1 = 0;       // whether the first window is on
    uint32_t s1StartHour = 0;
    uint32_t s1StartMin = 0;
    uint32_t s1EndHour = 0;
    uint32_t s1EndMin = 0;
    uint32_t s2 = 0; // whether the second window is on
    uint32_t s2StartHour = 0;
    uint32_t s2StartMin = 0;
    uint32_t s2EndHour = 0;
    uint32_t s2EndMin = 0;

    bool operator==(const ScheduleSetting&) const = default;
};
