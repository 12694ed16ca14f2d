#pragma once

namespace platform
{
// One processor pause hint per count; keeps spin-wait loops friendly to the sibling hyper-thread.
inline void CpuPause(int count = 1)
{
    for (int i = 0; i < count; ++i)
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }
}

// Gives the rest of the time slice to another ready thread; returns at once when none is ready.
void YieldThread();
}
