#include "platform/ZClock.h"

#include <time.h>

namespace platform
{
namespace
{
uint64_t NowMicroseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}
}

uint64_t MonotonicMilliseconds() { return NowMicroseconds() / 1000u; }

uint64_t MonotonicMicroseconds() { return NowMicroseconds(); }
}
