#pragma once
#include <cstdint>

// Monotonic clock; never goes back when the wall clock is set.
namespace platform
{
uint64_t MonotonicMilliseconds();
uint64_t MonotonicMicroseconds();
}
