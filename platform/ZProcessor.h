#pragma once
// Processor state switches and facts the library needs from the machine.

namespace platform
{
// Sets flush-to-zero and denormals-are-zero on the calling thread's floating-point unit.
void SetFlushToZero();

// True when both flush-to-zero and denormals-are-zero are set on the calling thread.
bool IsFlushToZeroSet();

// Number of hardware threads; at least 1.
int HardwareThreadCount();

// Asks for the cache line holding address ahead of a read; only a hint (a no-op where the compiler has none).
inline void Prefetch(const void* address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

// Asks for the cache line holding address ahead of a write; only a hint (a no-op where the compiler has none).
inline void PrefetchForWrite(const void* address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address, 1);
#else
    (void)address;
#endif
}
}
