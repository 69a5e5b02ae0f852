/*
 * Gives milliseconds of CLOCK_MONOTONIC cut to 32 bits, and sleeps with nanosleep, which writes
 * the unslept remainder back into left.
 */
#include "platform/Tick.h"

#include <cerrno>
#include <ctime>

namespace trevlo {

uint32_t GetTickMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms =
        static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

void SleepMs(uint32_t ms)
{
    timespec left{static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

} // namespace trevlo
