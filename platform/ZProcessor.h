#pragma once
// Processor state switches and facts the library needs from the machine.

#include <cstddef>

namespace platform
{
// Sets flush-to-zero and denormals-are-zero on the calling thread's floating-point unit.
void SetFlushToZero();

// True when both flush-to-zero and denormals-are-zero are set on the calling thread.
bool IsFlushToZeroSet();

// Number of hardware threads; at least 1.
int HardwareThreadCount();

// Asks for the cache line holding address ahead of a write; only a hint (a no-op where the compiler has none).
inline void PrefetchForWrite(const void* address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address, 1);
#else
    (void)address;
#endif
}

// PrefetchForWrite for every cache line of [address, address + bytes).
inline void PrefetchRangeForWrite(const void* address, std::size_t bytes)
{
    if (bytes == 0)
        return;
    const char* p = static_cast<const char*>(address);
    for (std::size_t offset = 0; offset < bytes; offset += 64)
        PrefetchForWrite(p + offset);
    PrefetchForWrite(p + bytes - 1);
}
}
