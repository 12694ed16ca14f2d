#pragma once
// The clock of the benchmarks that time single audio blocks.
#include <chrono>
#include <ctime>

namespace benchclock
{
// Microseconds of this thread's processor time where the system offers it (a block preempted by other load
// does not count), else of the wall clock.
inline double ThreadMicroseconds()
{
#if defined(CLOCK_THREAD_CPUTIME_ID)
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) * 1e-3;
#else
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
#endif
}
}  // namespace benchclock
